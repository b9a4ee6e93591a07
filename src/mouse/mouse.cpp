// MOUSE: driver services, the event handler, the event ring and click counting.
#include "mouse/mouse.h"

#include "bios/bios.h"
#include "bios/interrupts.h"
#include "dos/dos.h"
#include "main/quarlix.h"
#include "mousedrv/mouse_driver.h"

namespace {

constexpr int kMouseInterrupt = 0x33;
constexpr int kKeyboardInterrupt = 0x16;

// Driver function numbers of the mouse interrupt.
enum : std::uint16_t {
  kReset = 0x00,
  kShowCursor = 0x01,
  kHideCursor = 0x02,
  kGetPosition = 0x03,
  kSetPosition = 0x04,
  kPressInfo = 0x05,
  kReleaseInfo = 0x06,
  kHorizontalRange = 0x07,
  kVerticalRange = 0x08,
  kGraphicsCursor = 0x09,
  kTextCursor = 0x0A,
  kMotionCounters = 0x0B,
  kMickeyRatio = 0x0F,
  kSpeedThreshold = 0x13,
  kSwapHandler = 0x14,
  kDriverInfo = 0x24,
};

constexpr std::uint8_t kPressBits = LEFT_PRESSED | RIGHT_PRESSED | CENTER_PRESSED;
constexpr std::uint8_t kPressBit[3] = {LEFT_PRESSED, RIGHT_PRESSED, CENTER_PRESSED};
constexpr std::uint8_t kReleaseBit[3] = {LEFT_RELEASED, RIGHT_RELEASED, CENTER_RELEASED};

// Returns the whole register set after the interrupt, so a caller reads the driver's answer from
// the copy; registers a function does not use go in as 0.
Registers driver(std::uint16_t function, std::uint16_t bx = 0, std::uint16_t cx = 0,
                 std::uint16_t dx = 0, std::uint16_t es = 0) {
  Registers regs;
  regs.ax = function;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  regs.es = es;
  software_interrupt(kMouseInterrupt, regs);
  return regs;
}

// Steps a ring index through the eight slots: 6 gives 7, and 7 gives 8 & 7 = 0.
std::uint8_t advance(std::uint8_t index) { return static_cast<std::uint8_t>((index + 1) & 7); }

// Must pass before a button number is used as an index into kPressBit, kReleaseBit or Click.
bool valid_button(int mbutton) { return mbutton >= 0 && mbutton <= 2; }

}  // namespace

std::uint8_t Mouse::exists = 0;
std::uint8_t Mouse::enabled = 0;
std::uint8_t Mouse::visible = 0;
std::uint8_t Mouse::buttons = 0;
std::uint8_t Mouse::button = 0;
std::int16_t Mouse::x = 0;
std::int16_t Mouse::y = 0;
std::int16_t Mouse::xcount = 0;
std::int16_t Mouse::ycount = 0;
std::uint8_t Mouse::hotx = 0;
std::uint8_t Mouse::hoty = 0;
std::int16_t Mouse::oldeventmask = 0;
std::int16_t Mouse::oldeventseg = 0;
std::int16_t Mouse::oldeventoff = 0;
std::atomic<std::uint8_t> Mouse::HeadPtr{0};
std::atomic<std::uint8_t> Mouse::TailPtr{0};
std::uint8_t Mouse::event = 0;
std::uint8_t Mouse::handlerInstalled = 0;
std::uint16_t Mouse::clickThreshold = 250;

Mouse mouse;

// Resets the driver and learns from AX whether a mouse is there. `enabled` is left at 0, so Show,
// Move, GetEvent and the others that test it do nothing until Enable is called.
Mouse::Mouse() {
  const Registers reset = driver(kReset);
  buttons = static_cast<std::uint8_t>(reset.bx & 0xFF);
  visible = 0;
  if (reset.ax != 0) exists = 1;
  if (exists) {
    // Park whatever handler was registered before the program: no handler stays registered.
    const Registers old = driver(kSwapHandler, 0, 0, 0, 0);
    // The swap hands back the former mask in CX and the former handler's address in ES:DX; the
    // destructor needs these three to register it again.
    oldeventmask = static_cast<std::int16_t>(old.cx);
    oldeventoff = static_cast<std::int16_t>(old.dx);
    oldeventseg = static_cast<std::int16_t>(old.es);
  }
  if (exists) {
    const Registers info = driver(kDriverInfo);
    Info.type = static_cast<std::uint8_t>(info.cx >> 8);
    Info.majorvers = static_cast<std::uint8_t>(info.bx >> 8);
    Info.minorvers = static_cast<std::uint8_t>(info.bx & 0xFF);
    Info.irq = static_cast<std::uint8_t>(info.cx & 0xFF);
  }
}

// The reset has to come before the swap, because it would also drop the earlier handler if that
// were put back first. A saved mask of 0 means there was none to restore.
Mouse::~Mouse() {
  if (!exists) return;
  driver(kReset);  // hides the cursor and drops the program's handler
  if (oldeventmask != 0) {
    driver(kSwapHandler, 0, static_cast<std::uint16_t>(oldeventmask),
           static_cast<std::uint16_t>(oldeventoff), static_cast<std::uint16_t>(oldeventseg));
  }
}

void Mouse::Show() {
  if (!exists || !enabled) return;
  driver(kShowCursor);
  visible = 1;
}

// The driver counts nested hides, so a second hide would need a second show. Testing `visible`,
// which Show sets to 1, keeps it to one hide per show.
void Mouse::Hide() {
  if (!exists || !enabled || visible < 1) return;
  driver(kHideCursor);
  --visible;
}

void Mouse::Move(int newx, int newy) {
  if (!exists || !enabled) return;
  driver(kSetPosition, 0, static_cast<std::uint16_t>(newx), static_cast<std::uint16_t>(newy));
}

void Mouse::Position() {
  if (!exists || !enabled) return;
  const Registers regs = driver(kGetPosition);
  button = static_cast<std::uint8_t>(regs.bx & 0xFF);
  x = static_cast<std::int16_t>(regs.cx);
  y = static_cast<std::int16_t>(regs.dx);
}

// Movement since the previous query, as the driver clears its counters on reading. The casts
// restore the sign: 0xFFFE becomes -2.
void Mouse::Motion() {
  if (!exists || !enabled) return;
  const Registers regs = driver(kMotionCounters);
  xcount = static_cast<std::int16_t>(regs.cx);
  ycount = static_cast<std::int16_t>(regs.dx);
}

namespace {

// Functions 5 and 6 share their registers: press or release count of one button and where the
// last one happened.
int ask_button_counts(std::uint16_t function, int mbutton) {
  const Registers regs = driver(function, static_cast<std::uint16_t>(mbutton));
  Mouse::button = static_cast<std::uint8_t>(regs.ax & 0xFF);
  // With a count of 0 there is no press or release to locate, so x and y keep their earlier
  // values.
  if (regs.bx != 0) {
    Mouse::x = static_cast<std::int16_t>(regs.cx);
    Mouse::y = static_cast<std::int16_t>(regs.dx);
  }
  return regs.bx;
}

}  // namespace

// With a handler installed the answer is a bit of the event GetEvent took last; without one it is
// the driver's count since the last query. Test the result for nonzero, not for 1.
int Mouse::Pressed(int mbutton) {
  if (!exists || !enabled) return 0;
  if (handlerInstalled && valid_button(mbutton)) return event & kPressBit[mbutton];
  return ask_button_counts(kPressInfo, mbutton);
}

int Mouse::Released(int mbutton) {
  if (!exists || !enabled) return 0;
  if (handlerInstalled && valid_button(mbutton)) return event & kReleaseBit[mbutton];
  return ask_button_counts(kReleaseInfo, mbutton);
}

// Tests the position last stored by Position, GetEvent or a button query, edges included. The
// arguments run left, top, right, bottom, whereas a hotspot record is ordered l, r, t, b.
int Mouse::InBox(int left, int top, int right, int bottom) {
  if (!exists || !enabled) return 0;
  return left <= x && x <= right && top <= y && y <= bottom ? 1 : 0;
}

// Hides the cursor when its image would touch the rectangle and shows it otherwise. With left =
// 100 and hotx = 0, x = 84 covers columns 84..99 and misses, while x = 85 reaches column 100 and
// hides.
void Mouse::Exclude(int left, int top, int right, int bottom) {
  if (!exists || !enabled) return;
  // The 16 by 16 image covers columns x - hotx .. x - hotx + 15 and the same for rows.
  const bool misses = x < left + hotx - 15 || y < top + hoty - 15 || x > right + hotx ||
                      y > bottom + hoty;
  if (misses)
    Show();
  else
    Hide();
}

void Mouse::xLimit(int min, int max) {
  if (!exists) return;
  driver(kHorizontalRange, 0, static_cast<std::uint16_t>(min), static_cast<std::uint16_t>(max));
}

void Mouse::yLimit(int min, int max) {
  if (!exists) return;
  driver(kVerticalRange, 0, static_cast<std::uint16_t>(min), static_cast<std::uint16_t>(max));
}

void Mouse::SetGraphicsCursor(GraphicsCursor& cursor) {
  if (!exists) return;
  const FarAddress image = far_address(static_cast<const void*>(cursor.image));
  driver(kGraphicsCursor, cursor.hotx, cursor.hoty, image.offset, image.segment);
  // Exclude works out the area the image covers from this hot spot, so it must follow each change
  // of cursor.
  hotx = cursor.hotx;
  hoty = cursor.hoty;
}

void Mouse::SetTextCursor(TextCursor& cursor) {
  if (!exists) return;
  driver(kTextCursor, static_cast<std::uint16_t>(cursor.type), cursor.arg1, cursor.arg2);
  hotx = 0;
  hoty = 0;
}

// Both values are mickeys per 8 pixels, so larger numbers make the cursor slower.
void Mouse::MickToPix(int horiz, int vert) {
  if (!exists) return;
  driver(kMickeyRatio, 0, static_cast<std::uint16_t>(horiz), static_cast<std::uint16_t>(vert));
}

void Mouse::SetSpeedThreshold(unsigned speed) {
  if (!exists) return;
  driver(kSpeedThreshold, 0, 0, static_cast<std::uint16_t>(speed));
}

// InstallHandler remembers its mask and handler, and ClearHandler leaves them alone, so Enable
// after Disable puts the same handler back.
void Mouse::Enable() {
  if (!exists || enabled) return;
  if (eventMask != 0 && !handlerInstalled) InstallHandler(eventMask, eventHandler);
  enabled = 1;
}

void Mouse::Disable() {
  if (!exists || !enabled) return;
  if (handlerInstalled) {
    ClearHandler();
    ClearClick(LEFT_BUTTON);
    ClearClick(RIGHT_BUTTON);
    ClearClick(CENTER_BUTTON);
  }
  Hide();
  // Cleared last, since ClearClick and Hide return at once when `enabled` is 0.
  enabled = 0;
}

void Mouse::InstallHandler(unsigned mask, Handler handler) {
  if (!exists) return;
  const FarAddress address = far_address(handler);
  driver(kSwapHandler, 0, static_cast<std::uint16_t>(mask), address.offset, address.segment);
  handlerInstalled = 1;
  HeadPtr.store(0);
  TailPtr.store(0);
  eventMask = static_cast<std::uint8_t>(mask & 0xFF);
  eventHandler = handler;
}

void Mouse::ClearHandler() {
  if (!exists) return;
  driver(kSwapHandler, 0, 0, 0, 0);
  handlerInstalled = 0;
  HeadPtr.store(0);
  TailPtr.store(0);
}

// Runs at interrupt time: it writes only the slot at HeadPtr and then HeadPtr itself.
void Mouse::Save(int newevent, int newbutton, int newx, int newy, int newxcount, int newycount) {
  const std::uint8_t head = HeadPtr.load(std::memory_order_relaxed);
  const std::uint8_t next_head = advance(head);
  // One slot stays free so that a full ring differs from an empty one, where head equals tail; the
  // ring therefore holds seven events. With tail 7 and head 6, the next event is dropped.
  if (next_head == TailPtr.load(std::memory_order_acquire)) return;  // full: drop the new event

  // A stamp of 0 tells GetEvent that there is no press to count.
  std::int32_t stamp = 0;
  if (newevent & kPressBits) {
    gettime(&t);
    // Milliseconds since midnight: 10:20:30.40 gives 37230400. The largest value, 86399990, fits
    // in 32 bits.
    stamp = t.ti_hour * 3600000L + t.ti_min * 60000L + t.ti_sec * 1000L + t.ti_hund * 10L;
    Registers keyboard;
    keyboard.ax = 0x0200;  // function 2: shift flags in AL
    software_interrupt(kKeyboardInterrupt, keyboard);
    const int keymask = keyboard.ax & 0xFF;
    // Bits 0..2 stay the buttons; bit 3 is either Shift, bits 4..7 right Shift, left Shift,
    // Ctrl and Alt. The lock toggles fall outside the byte.
    newbutton += keymask * 16;
    // Example: button state 1 with left Shift held (keymask 2) becomes 1 + 32 + 8 = 41.
    if (keymask & 3) newbutton += 8;
  }

  MouseEvent& slot = Buffer[head];
  slot.event = static_cast<std::uint8_t>(newevent & 0xFF);
  slot.button = static_cast<std::uint8_t>(newbutton & 0xFF);
  slot.x = static_cast<std::uint16_t>(newx);
  slot.y = static_cast<std::uint16_t>(newy);
  slot.xcount = static_cast<std::uint16_t>(newxcount);
  slot.ycount = static_cast<std::uint16_t>(newycount);
  slot.time = stamp;
  // Published after the slot is filled; the release pairs with GetEvent's acquire load, so the
  // reader cannot see the new head before the data.
  HeadPtr.store(next_head, std::memory_order_release);
}

// Takes the oldest event from the ring into the static fields that Pressed, Released and InBox
// read. On an empty ring the event and motion counts become 0, but button, x and y keep their last
// values.
void Mouse::GetEvent() {
  if (!exists || !enabled) return;
  const std::uint8_t tail = TailPtr.load(std::memory_order_relaxed);
  if (HeadPtr.load(std::memory_order_acquire) == tail) {
    event = 0;
    xcount = 0;
    ycount = 0;
    // Nothing to do until the user acts: let the host sleep (or feed the next scripted event).
    release_time_slice();
    return;
  }

  const MouseEvent& slot = Buffer[tail];
  event = slot.event;
  button = slot.button;
  x = static_cast<std::int16_t>(slot.x);
  y = static_cast<std::int16_t>(slot.y);
  xcount = static_cast<std::int16_t>(slot.xcount);
  ycount = static_cast<std::int16_t>(slot.ycount);

  if (slot.time != 0) {
    // If several press bits are set, left wins over right, and right over centre.
    const int which = (event & LEFT_PRESSED) ? LEFT_BUTTON
                      : (event & RIGHT_PRESSED) ? RIGHT_BUTTON
                                                : CENTER_BUTTON;
    MouseClick& click = Click[which];
    // A 32-bit signed difference; taken through unsigned arithmetic so that it wraps.
    const auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot.time) -
                                                   static_cast<std::uint32_t>(click.time));
    if (elapsed < static_cast<std::int32_t>(clickThreshold))
      click.count = static_cast<std::uint8_t>(click.count + 1);
    else
      click.count = 1;
    // Time is measured from the previous press, not from the first of the run. At a threshold of
    // 250, presses at 1000, 1200 and 1400 count 1, 2, 3; one at 1650 starts again at 1.
    click.time = slot.time;
  }
  // The slot is given back after the last read from it, so Save cannot overwrite it while it is in
  // use.
  TailPtr.store(advance(tail), std::memory_order_release);
}

// Resets the current event's fields; events waiting in the ring and the click counts stay.
void Mouse::ClearEvent() {
  event = 0;
  button = 0;
  x = 0;
  y = 0;
  xcount = 0;
  ycount = 0;
}

void Mouse::ClearBuffer() {
  HeadPtr.store(0);
  TailPtr.store(0);
}

int Mouse::MultiClick(int mbutton) {
  if (!exists || !enabled || !valid_button(mbutton)) return 0;
  return Click[mbutton].count;
}

// True for a run of exactly two: a third quick press makes the count 3 and the answer 0. Reading
// does not clear the count.
int Mouse::DoubleClick(int mbutton) {
  if (!exists || !enabled || !valid_button(mbutton)) return 0;
  return Click[mbutton].count == 2 ? 1 : 0;
}

// The stored time stays, yet the next press counts as 1 either way: 0 + 1 within the threshold, or
// a fresh 1 after it.
void Mouse::ClearClick(int mbutton) {
  if (!exists || !enabled || !valid_button(mbutton)) return;
  Click[mbutton].count = 0;
}

// In milliseconds, the unit of the event stamps; the low 16 bits are kept, so 65535 is the largest
// usable value.
void Mouse::SetClickThreshold(unsigned time) { clickThreshold = static_cast<std::uint16_t>(time); }

// The argument order must match Save's parameters: AX events, BX buttons, CX and DX position, then
// DI as newxcount and SI as newycount.
void MouseHandler() {
  const Registers& regs = handler_entry_registers();
  mouse.Save(regs.ax, regs.bx, regs.cx, regs.dx, regs.di, regs.si);
}
