/*
 * Keeps one mouse state that is worked from two sides. Program requests enter through call(),
 * which picks a function by AX and answers in the same registers; host events enter through
 * input(), which may end by running the program's handler. Both use the same members: ranges,
 * ratios and mask set by requests shape later events, and the counts those events leave are read
 * and cleared by requests. New positions, shapes and show counts reach the machine's cursor
 * through update_cursor().
 */
#include "mousedrv/driver.h"

#include <algorithm>
#include <utility>

#include "mousedrv/handler_call.h"

namespace pc {
namespace {

constexpr std::uint16_t kResetPresent = 0xFFFF;
constexpr std::uint16_t kButtonCount = 3;

std::uint16_t word(int value) { return static_cast<std::uint16_t>(value); }
int signed_word(std::uint16_t value) { return static_cast<std::int16_t>(value); }

std::uint8_t button_bit(MouseButton button) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(button));
}

// Motion in host pixels becomes mickeys at the driver's ratio (mickeys per 8 pixels), cut
// toward zero.
int to_mickeys(int pixels, int ratio) { return pixels * ratio / 8; }

}  // namespace

// The reset must come first: until it runs both ranges are 0 to 0, and an event would be clamped
// to the corner.
MouseDriver::MouseDriver(Machine& machine) : machine_(machine) {
  reset();
  machine_.set_mouse_sink([this](const MouseInput& event) { input(event); });
}

// The sink holds this object's address, so it has to be removed before the object goes away.
MouseDriver::~MouseDriver() {
  machine_.set_mouse_sink(nullptr);
  machine_.cursor().visible = false;
}

// buttons_ is left alone, so a button held across a reset still gets its release recorded.
void MouseDriver::reset() {
  x_range_ = {0, kScreenWidth - 1};
  y_range_ = {0, kScreenHeight - 1};
  x_ = kScreenWidth / 2;
  y_ = kScreenHeight / 2;
  show_counter_ = -1;
  image_ = kDefaultArrow;
  presses_ = {};
  releases_ = {};
  motion_x_ = motion_y_ = 0;
  ratio_x_ = 8;
  ratio_y_ = 16;
  speed_threshold_ = 64;
  handler_mask_ = 0;
  handler_ = {};
  update_cursor();
  machine_.host().pointer_placed(x_, y_);
}

void MouseDriver::call(Registers& regs) {
  // A driver call is a boundary where the machine may pump input and present.
  machine_.service();
  switch (regs.ax) {
    case 0x00:
      reset();
      regs.ax = kResetPresent;
      regs.bx = kButtonCount;
      break;
    case 0x01:
      // Hides add up: after a reset (-1) one hide gives -2, and two shows are then needed to reach
      // 0. Further shows stay at 0.
      if (show_counter_ < 0) ++show_counter_;
      update_cursor();
      break;
    case 0x02:
      --show_counter_;
      update_cursor();
      break;
    case 0x03:
      regs.bx = buttons_;
      regs.cx = word(x_);
      regs.dx = word(y_);
      break;
    case 0x04:
      move_to(signed_word(regs.cx), signed_word(regs.dx));
      break;
    case 0x05:
      report_buttons(regs, presses_);
      break;
    case 0x06:
      report_buttons(regs, releases_);
      break;
    case 0x07:
      set_range(x_range_, regs.cx, regs.dx);
      break;
    case 0x08:
      set_range(y_range_, regs.cx, regs.dx);
      break;
    case 0x09:
      // A null address leaves the old shape in place.
      if (const auto* words = static_cast<const std::uint16_t*>(far_data({regs.es, regs.dx}))) {
        image_.hot_x = signed_word(regs.bx);
        image_.hot_y = signed_word(regs.cx);
        std::copy_n(words, 16, image_.screen_mask.begin());
        std::copy_n(words + 16, 16, image_.cursor_mask.begin());
        update_cursor();
      }
      break;
    case 0x0A:
      text_cursor_ = {regs.bx, regs.cx, regs.dx};
      break;
    case 0x0B:
      // Negative motion goes out as two's complement: -5 mickeys is 0xFFFB.
      regs.cx = static_cast<std::uint16_t>(std::exchange(motion_x_, 0));
      regs.dx = static_cast<std::uint16_t>(std::exchange(motion_y_, 0));
      break;
    case 0x0F:
      ratio_x_ = regs.cx;
      ratio_y_ = regs.dx;
      break;
    case 0x13:
      speed_threshold_ = regs.dx;
      break;
    case 0x14: {
      // The new mask and handler are taken from the registers before the earlier ones overwrite
      // them.
      const std::uint16_t old_mask = std::exchange(handler_mask_, regs.cx);
      const FarAddress old_handler = std::exchange(handler_, FarAddress{regs.es, regs.dx});
      regs.cx = old_mask;
      regs.es = old_handler.segment;
      regs.dx = old_handler.offset;
      break;
    }
    case 0x24:
      regs.bx = word(kMajorVersion << 8 | kMinorVersion);
      regs.cx = word(kTypePs2 << 8 | kIrq);
      break;
    default:
      break;
  }
}

void MouseDriver::set_range(Range& range, std::uint16_t a, std::uint16_t b) {
  range = {std::min(signed_word(a), signed_word(b)), std::max(signed_word(a), signed_word(b))};
  // With x_ at 320, a new range of 0 to 200 moves the pointer to 200 and tells the host.
  if (x_range_.clamp(x_) != x_ || y_range_.clamp(y_) != y_) {
    move_to(x_, y_);  // the range moved the pointer
  } else {
    update_cursor();
  }
}

// The driver puts its pointer somewhere by itself: the host's pointer goes there too.
void MouseDriver::move_to(int x, int y) {
  x_ = x_range_.clamp(x);
  y_ = y_range_.clamp(y);
  update_cursor();
  machine_.host().pointer_placed(x_, y_);
}

// Functions 5 and 6 for button BX; an unknown button reports no presses or releases.
void MouseDriver::report_buttons(Registers& regs, std::array<ButtonLog, 3>& logs) {
  const std::uint16_t button = regs.bx;
  regs.ax = buttons_;
  if (button >= logs.size()) {
    regs.bx = regs.cx = regs.dx = 0;
    return;
  }
  ButtonLog& log = logs[button];
  // Only the count is cleared; asking again gives 0 with the same position.
  regs.bx = std::exchange(log.count, std::uint16_t{0});
  regs.cx = word(log.x);
  regs.dx = word(log.y);
}

void MouseDriver::input(const MouseInput& event) {
  const int old_x = x_, old_y = y_;
  x_ = x_range_.clamp(event.x);
  y_ = y_range_.clamp(event.y);
  const int mickeys_x = to_mickeys(event.mickeys_x, ratio_x_);
  const int mickeys_y = to_mickeys(event.mickeys_y, ratio_y_);
  // Motion counts even when the range stops the pointer. Each event is cut separately with no
  // remainder kept: 1 pixel at ratio 4 adds 0, 3 pixels at ratio 16 add 6.
  motion_x_ = static_cast<std::int16_t>(motion_x_ + mickeys_x);
  motion_y_ = static_cast<std::int16_t>(motion_y_ + mickeys_y);

  std::uint16_t conditions = 0;
  if (event.kind == MouseInput::Kind::motion || x_ != old_x || y_ != old_y) {
    conditions |= condition::moved;
  }
  const auto index = static_cast<std::size_t>(event.button);
  const std::uint8_t bit = button_bit(event.button);
  // Each button owns two neighbouring condition bits: for index 1, left_pressed 0x02 shifted by 2
  // is right_pressed 0x08.
  const auto shift = static_cast<unsigned>(2 * index);
  if (event.kind == MouseInput::Kind::press && !(buttons_ & bit)) {
    buttons_ |= bit;
    presses_[index] = {static_cast<std::uint16_t>(presses_[index].count + 1), x_, y_};
    conditions |= static_cast<std::uint16_t>(condition::left_pressed << shift);
  } else if (event.kind == MouseInput::Kind::release && (buttons_ & bit)) {
    buttons_ = static_cast<std::uint8_t>(buttons_ & ~bit);
    releases_[index] = {static_cast<std::uint16_t>(releases_[index].count + 1), x_, y_};
    conditions |= static_cast<std::uint16_t>(condition::left_released << shift);
  }
  if (conditions == 0) return;  // a press of a button already down, say: nothing happened

  update_cursor();
  // Stays last: the handler may call the driver again and change the state used above.
  call_handler(conditions, mickeys_x, mickeys_y);
}

void MouseDriver::call_handler(std::uint16_t conditions, int mickeys_x, int mickeys_y) {
  // The handler sees only what it asked for: moved and left pressed (0x03) under mask 0x02 arrive
  // as 0x02.
  const std::uint16_t wanted = conditions & handler_mask_;
  if (wanted == 0) return;
  const FarHandler handler = far_handler(handler_);
  if (handler == nullptr) return;
  Registers entry;
  entry.ax = wanted;
  entry.bx = buttons_;
  entry.cx = word(x_);
  entry.dx = word(y_);
  // These are this event's mickeys, not the running totals that function 0x0B reads.
  entry.di = word(mickeys_x);
  entry.si = word(mickeys_y);
  call_as_interrupt(machine_, handler, entry);
}

void MouseDriver::update_cursor() {
  Cursor shown = image_;
  shown.visible = show_counter_ == 0;
  shown.x = x_;
  shown.y = y_;
  Cursor& cursor = machine_.cursor();
  // Moving or reshaping a hidden cursor leaves the picture as it was.
  const bool changed = cursor.visible != shown.visible || (shown.visible && cursor != shown);
  // Stored even when no redraw is needed, so the machine's copy stays current while hidden.
  cursor = shown;
  if (changed) machine_.frame_changed();
}

}  // namespace pc
