// The emulated PC's core: it holds the frame and the cursor (frame/frame.h), the input queues,
// the trace and the host backend (machine/host.h), and ties the services to them.
//
// One thread runs the program. The machine gets control whenever the program calls a platform
// service (every service calls Machine::service() or one of the waits); there it pumps host input,
// delivers mouse interrupts through the mouse driver's sink and presents the frame. A mouse
// handler therefore always runs between two statements of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "frame/frame.h"
#include "machine/host.h"
#include "machine/settings.h"

namespace pc {

// Shift flag bits as keyboard service 0x16 function 2 reports them.
namespace shift {
inline constexpr std::uint8_t right_shift = 0x01, left_shift = 0x02, ctrl = 0x04, alt = 0x08,
                              scroll_lock = 0x10, num_lock = 0x20, caps_lock = 0x40,
                              insert = 0x80;
}

class Trace;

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

  // Drawing goes into frame(); every change is followed by frame_changed(). Drawing held back
  // (set_held_drawing) is done first, so that whoever reads or changes the frame, or presents it,
  // finds every drawing call made so far in it.
  Frame& frame();
  void frame_changed();
  // The graphics library's function that does its held-back drawing on the frame; null for none.
  void set_held_drawing(void (*finish)(Frame&));
  Cursor& cursor();  // the mouse driver changes it, then calls frame_changed()

  // Called by every platform service: pumps host input (at most every few milliseconds) and
  // presents the frame (at most about 60 times a second). Does nothing while a mouse handler runs.
  void service();
  // The program waits for input; see Host::wait_for_input. A changed picture is presented
  // before the wait, or after it when the rate held it back.
  void wait_for_input(WaitReason reason);
  // When a changed picture is held back by the rate: the host clock's time from which it may be
  // presented, so that a host whose waits are long can end them then; 0 when there is none.
  std::uint64_t picture_due_ms() const;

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
