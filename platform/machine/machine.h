// The emulated PC's core: the frame, the clock, the input queues, the trace and the host backend.
//
// One thread runs the program. The machine gets control whenever the program calls a platform
// service (every service calls Machine::service() or one of the waits); there it pumps host input,
// delivers mouse interrupts through the mouse driver's sink and presents the frame. A mouse
// handler therefore always runs between two statements of the program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/settings.h"

namespace pc {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;

// The framebuffer: one palette index 0..15 per pixel, rows top to bottom.
struct Frame {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::uint8_t* row(int y) { return pixels.data() + y * kScreenWidth; }
  const std::uint8_t* row(int y) const { return pixels.data() + y * kScreenWidth; }
};

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

enum class MouseButton : std::uint8_t { left = 0, right = 1, middle = 2 };

// One mouse event from the host, before the driver applies its ranges.
struct MouseInput {
  enum class Kind : std::uint8_t { motion, press, release };
  Kind kind = Kind::motion;
  int x = 0, y = 0;                  // pointer position in screen pixels after the event
  int mickeys_x = 0, mickeys_y = 0;  // motion since the previous event, in mickeys
  MouseButton button = MouseButton::left;  // for press and release
};

// The driver's graphics cursor, composited over the frame when it is presented (never drawn into
// the frame). Each pixel under the 16x16 image becomes (pixel AND screen mask) XOR cursor mask,
// bit 15 of a row word being the leftmost pixel.
struct CursorOverlay {
  bool visible = false;
  int x = 0, y = 0;          // pointer position (the hot spot) in screen pixels
  int hot_x = 0, hot_y = 0;  // hot spot inside the image
  std::array<std::uint16_t, 16> screen_mask{};
  std::array<std::uint16_t, 16> cursor_mask{};
};

// Shift flag bits as keyboard service 0x16 function 2 reports them.
namespace shift {
inline constexpr std::uint8_t right_shift = 0x01, left_shift = 0x02, ctrl = 0x04, alt = 0x08,
                              scroll_lock = 0x10, num_lock = 0x20, caps_lock = 0x40,
                              insert = 0x80;
}

class Trace;
class Machine;

// Composites the cursor onto a picture of the frame, as a display shows it: each pixel under the
// image becomes (pixel AND screen mask) XOR cursor mask on all four bits; the image's columns start
// at x - hot_x and its rows at y - hot_y, clipped to the screen. Does nothing when not visible.
void draw_cursor(const CursorOverlay& cursor, Frame& picture);

// Why the program waits; the headless backend feeds the next scripted input at either.
enum class WaitReason : std::uint8_t { key, mouse };

// A host backend: the SDL2 window or the headless machine (platform/host).
class Host {
 public:
  virtual ~Host() = default;
  // Opens the 640x350 display. On failure returns false and says why, for the user.
  virtual bool open_display(std::string& why) = 0;
  virtual void close_display() = 0;
  // Hands input that has arrived to the machine (post_key, post_mouse, set_shift_flags). Never blocks.
  virtual void pump(Machine& machine) = 0;
  // The program has nothing to do until input comes: sleep until input arrives or a short timeout
  // passes (window), or deliver the next scripted input event (headless).
  virtual void wait_for_input(Machine& machine, WaitReason reason) = 0;
  // Shows the frame with the cursor; called at most about 60 times a second.
  virtual void present(const Frame& frame, const CursorOverlay& cursor) = 0;
  virtual TimeOfDay time_of_day() = 0;
  // Lets ms milliseconds pass (virtually, or really while pumping input).
  virtual void delay(Machine& machine, unsigned ms) = 0;
  virtual void sound(unsigned hz) = 0;
  virtual void nosound() = 0;
  // Whether the machine has a mouse driver installed.
  virtual bool mouse_present() const = 0;
  // A clock in milliseconds that never goes back (virtual time on the headless machine); the
  // speaker measures its tones with it, the machine the rates of pumping and presenting. By
  // default the host's steady clock.
  virtual std::uint64_t milliseconds();
};

// Defined by platform/host: the backend that the settings ask for.
std::unique_ptr<Host> make_host(const Settings& settings);

class Machine {
 public:
  // The one machine, created on first use from the environment. A bad setting (an unreadable
  // script line, say) ends the process there, before the program runs.
  static Machine& instance();
  // Makes `machine` the one machine in place of the one the environment would give, for a test
  // that sets up a machine of its own. Only before the first instance(): afterwards it returns
  // false and changes nothing.
  static bool install(std::unique_ptr<Machine> machine);

  explicit Machine(Settings settings, std::unique_ptr<Host> host);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const Settings& settings() const;
  Host& host();
  Trace& trace();

  // Drawing goes into frame(); every change is followed by frame_changed().
  Frame& frame();
  void frame_changed();
  CursorOverlay& cursor();  // the mouse driver changes it, then calls frame_changed()

  // Called by every platform service: pumps host input (at most every few milliseconds) and
  // presents the frame (at most about 60 times a second). Does nothing while a mouse handler runs.
  void service();
  // The program waits for input; see Host::wait_for_input. A changed picture is presented
  // before the wait, or after it when the rate held it back.
  void wait_for_input(WaitReason reason);

  // Keyboard: codes typed and not yet read, and the shift state.
  void post_key(std::uint8_t code);
  bool key_waiting() const;
  std::uint8_t take_key();  // precondition: key_waiting()
  std::uint8_t shift_flags() const;
  void set_shift_flags(std::uint8_t flags);

  // Mouse: the driver installs its sink; the host posts events, which reach the sink at once.
  void set_mouse_sink(std::function<void(const MouseInput&)> sink);
  void post_mouse(const MouseInput& input);
  // True while the driver runs the program's handler; services then neither pump nor present.
  void set_in_interrupt(bool inside);
  bool in_interrupt() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pc
