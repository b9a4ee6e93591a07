// What the machine needs of a host backend (the SDL2 window, the headless machine or the web
// page, in platform/host): a display to present the frame on, input, the time of day, a clock and the
// speaker. The machine owns one Host and calls it only from the program's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame/frame.h"
#include "machine/settings.h"

namespace pc {

class Machine;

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

// Why the program waits; the headless backend feeds the next scripted input at either.
enum class WaitReason : std::uint8_t { key, mouse };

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
  virtual void present(const Frame& frame, const Cursor& cursor) = 0;
  virtual TimeOfDay time_of_day() = 0;
  // Lets ms milliseconds pass (virtually, or really while pumping input).
  virtual void delay(Machine& machine, unsigned ms) = 0;
  virtual void sound(unsigned hz) = 0;
  virtual void nosound() = 0;
  // Whether the machine has a mouse driver installed.
  virtual bool mouse_present() const = 0;
  // The mouse driver put its pointer at screen pixel (x, y) by itself (a reset, a set position, a
  // range that moved it). A host with a real pointer moves that pointer there, so that the drawn
  // pointer and the real one stay one; by default nothing happens.
  virtual void pointer_placed(int x, int y);
  // A clock in milliseconds that never goes back (virtual time on the headless machine); the
  // speaker measures its tones with it, the machine the rates of pumping and presenting. By
  // default the host's steady clock.
  virtual std::uint64_t milliseconds();
};

// Defined by platform/host (make_host_linux.cpp, web/make_host_web.cpp): the backend that the
// settings ask for.
std::unique_ptr<Host> make_host(const Settings& settings);

}  // namespace pc
