#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "raster/palette.h"
#include "host/common/frame_fit.h"
#include "host/web/web_keys.h"

// The page's side (web_host.js). Event kinds and fields are described there.
extern "C" {
int quarlix_web_open();
void quarlix_web_close();
int quarlix_web_next_event(int* fields, char* key, int key_size);
unsigned quarlix_web_modifiers();
void quarlix_web_present(const std::uint32_t* rgba);
void quarlix_web_wait(int ms, int for_input);  // returns to the browser; suspended by Asyncify
void quarlix_web_yield();                      // returns to the browser; suspended by Asyncify
void quarlix_web_sound(unsigned hz);
void quarlix_web_time_of_day(int* fields);
}

namespace pc {
namespace {

enum EventKind : int { kNone = 0, kMotion = 1, kPress = 2, kRelease = 3, kKey = 4 };
enum EventField : int { kX, kY, kWidth, kHeight, kButton, kModifiers, kFieldCount };

// A wait for input lasts at most this long before the program gets control back.
constexpr int kWaitSliceMs = 100;
// Work that runs this long without waiting lets the browser paint and handle events.
constexpr std::uint64_t kYieldIntervalMs = 100;
// The machine reads the clock at every service, and each reading is a call out to the page. While
// the program runs without returning to the browser no event can arrive, so a reading may be
// given again this many times before the clock is read anew; after every return from the browser
// it is read afresh.
constexpr unsigned kClockReuses = 15;

std::array<std::uint32_t, 16> rgba_palette() {
  std::array<std::uint32_t, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // Canvas image data is R, G, B, A in memory order: on little-endian wasm, A is the top byte.
    colours[i] = 0xFF000000u | std::uint32_t{kPalette[i].b} << 16 |
                 std::uint32_t{kPalette[i].g} << 8 | std::uint32_t{kPalette[i].r};
  }
  return colours;
}

class WebHost final : public Host {
 public:
  explicit WebHost(const Settings& settings) : mouse_present_(!settings.mouse_disabled) {}

  bool open_display(std::string& why) override {
    display_open_ = quarlix_web_open() != 0;
    if (!display_open_) why = "the page has no canvas with the id \"screen\" to draw in";
    return display_open_;
  }
  void close_display() override {
    if (display_open_) quarlix_web_close();
    display_open_ = false;
  }
  void pump(Machine& machine) override;
  void wait_for_input(Machine& machine, WaitReason) override {
    wait(slice(machine, kWaitSliceMs), true);
    pump(machine);
  }
  void present(const Frame& frame, const Cursor& cursor) override;
  TimeOfDay time_of_day() override {
    std::array<int, 4> t{};
    quarlix_web_time_of_day(t.data());
    return {t[0], t[1], t[2], t[3]};
  }
  void delay(Machine& machine, unsigned ms) override;
  void sound(unsigned hz) override { quarlix_web_sound(hz); }
  void nosound() override { quarlix_web_sound(0); }
  bool mouse_present() const override { return mouse_present_; }
  // The browser's steady clock, read directly (the C library's clock_gettime takes a longer way
  // to the same value), and given again up to kClockReuses times between returns to the browser.
  std::uint64_t milliseconds() override {
    if (clock_reuses_left_ == 0) {
      clock_ms_ = static_cast<std::uint64_t>(emscripten_get_now());
      clock_reuses_left_ = kClockReuses;
    } else {
      --clock_reuses_left_;
    }
    return clock_ms_;
  }

 private:
  // A wait of at most `ms` that ends by the time the machine may present a picture it holds
  // back: a picture drawn just after the last one went out (the chart a click brings, say) is
  // shown within the present interval, not at the end of a long wait.
  unsigned slice(const Machine& machine, std::uint64_t ms) {
    if (const std::uint64_t due = machine.picture_due_ms()) {
      const std::uint64_t now = milliseconds();
      ms = std::min(ms, due > now ? due - now : 0);
    }
    return static_cast<unsigned>(ms);
  }
  // Returns to the browser for at most `ms` (sooner when an event arrives).
  void wait(unsigned ms, bool for_input) {
    quarlix_web_wait(static_cast<int>(ms), for_input ? 1 : 0);
    clock_reuses_left_ = 0;
    last_yield_ms_ = milliseconds();
  }
  void post_pointer(Machine& machine, EventKind kind, const std::array<int, kFieldCount>& f);

  const bool mouse_present_;
  const std::array<std::uint32_t, 16> colours_ = rgba_palette();
  Frame picture_;   // the frame with the cursor composited, as last presented
  Frame composed_;  // the picture being presented, compared with picture_
  bool presented_ = false;
  std::array<std::uint32_t, kScreenWidth * kScreenHeight> rgba_{};
  FramePoint pointer_{kScreenWidth / 2, kScreenHeight / 2};
  bool insert_on_ = false;
  bool display_open_ = false;
  std::uint64_t last_yield_ms_ = 0;
  std::uint64_t clock_ms_ = 0;
  unsigned clock_reuses_left_ = 0;
};

void WebHost::pump(Machine& machine) {
  std::array<int, kFieldCount> fields{};
  std::array<char, 32> key{};
  for (;;) {
    const int kind = quarlix_web_next_event(fields.data(), key.data(), static_cast<int>(key.size()));
    if (kind == kNone) break;
    if (kind == kKey) {
      const std::string_view name(key.data());
      if (name == "Insert") insert_on_ = !insert_on_;
      for (const std::uint8_t code : web_key_codes(name, static_cast<unsigned>(fields[kModifiers]))) {
        machine.post_key(code);
      }
    } else {
      post_pointer(machine, static_cast<EventKind>(kind), fields);
    }
  }
  machine.set_shift_flags(web_shift_flags(quarlix_web_modifiers(), insert_on_));
}

void WebHost::post_pointer(Machine& machine, EventKind kind, const std::array<int, kFieldCount>& f) {
  if (!mouse_present_) return;
  const FramePoint point = frame_point(f[kWidth], f[kHeight], f[kX], f[kY]);
  MouseInput input;
  input.kind = kind == kMotion    ? MouseInput::Kind::motion
               : kind == kPress ? MouseInput::Kind::press
                                : MouseInput::Kind::release;
  input.x = point.x;
  input.y = point.y;
  input.mickeys_x = point.x - pointer_.x;
  input.mickeys_y = point.y - pointer_.y;
  if (kind == kMotion) {
    if (input.mickeys_x == 0 && input.mickeys_y == 0) return;  // moved within one frame pixel
  } else {
    // The page numbers its buttons 0 left, 1 middle, 2 right; the driver knows those three.
    switch (f[kButton]) {
      case 0: input.button = MouseButton::left; break;
      case 1: input.button = MouseButton::middle; break;
      case 2: input.button = MouseButton::right; break;
      default: return;
    }
  }
  pointer_ = point;
  machine.post_mouse(input);
}

// Before the display opens there is nothing to show; the program may still be in its global
// constructors then, which cannot return to the browser half-way.
void WebHost::present(const Frame& frame, const Cursor& cursor) {
  if (!display_open_) return;
  composed_ = frame;
  draw_cursor(cursor, composed_);
  if (!presented_ || composed_.pixels != picture_.pixels) {
    picture_ = composed_;
    presented_ = true;
    std::transform(picture_.pixels.begin(), picture_.pixels.end(), rgba_.begin(),
                   [this](std::uint8_t index) { return colours_[index & 0x0F]; });
    quarlix_web_present(rgba_.data());
  }
  const std::uint64_t now = milliseconds();
  if (now - last_yield_ms_ >= kYieldIntervalMs) {
    quarlix_web_yield();
    clock_reuses_left_ = 0;
    last_yield_ms_ = milliseconds();
  }
}

void WebHost::delay(Machine& machine, unsigned ms) {
  const std::uint64_t end = milliseconds() + ms;
  for (std::uint64_t now = milliseconds(); now < end; now = milliseconds()) {
    wait(slice(machine, std::min<std::uint64_t>(end - now, kWaitSliceMs)), false);
    pump(machine);
    machine.service();  // the pointer may have moved: let the machine present
  }
}

}  // namespace

std::unique_ptr<Host> make_web_host(const Settings& settings) {
  return std::make_unique<WebHost>(settings);
}

}  // namespace pc
