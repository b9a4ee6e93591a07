#include "machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

#include "machine/end_signals.h"
#include "machine/process_end.h"
#include "machine/standard_descriptors.h"
#include "machine/trace.h"

namespace pc {
namespace {

// Host input is looked at no more often than this; presenting is limited to about 60 frames a
// second. Both keep a drawing program from spending its time in the host. They are measured on
// the host's millisecond clock.
constexpr std::uint64_t kPumpIntervalMs = 4;
constexpr std::uint64_t kPresentIntervalMs = 16;

// The BIOS type-ahead buffer holds 15 keys; a key typed into a full buffer is lost.
constexpr std::size_t kKeyBufferSize = 15;

Machine& create_machine() {
  open_standard_descriptors();  // before the script, the drive, the trace or a snapshot is opened
  install_end_signals();
  SettingsResult result = settings_from_environment();
  if (!result.settings) end_process(exit_status::bad_setting, result.error);
  std::unique_ptr<Host> host = make_host(*result.settings);
  // Never destroyed: the program's global objects may call services while the process ends, and
  // the trace's last line is written by the exit hook after every destructor. Held by a static
  // from the start, so that it is reachable however the process ends, even right here.
  static Machine* const made = new Machine(std::move(*result.settings), std::move(host));
  Machine& machine = *made;
  if (!machine.settings().trace.empty() && !machine.trace().enabled()) {
    end_process(exit_status::bad_setting, "cannot write the trace " + machine.settings().trace +
                                              " (QUARLIX_TRACE): " + machine.trace().open_error());
  }
  return machine;
}

}  // namespace

struct Machine::State {
  Settings settings;
  std::unique_ptr<Host> host;
  Trace trace;
  Frame frame;
  Cursor cursor;
  std::deque<std::uint8_t> keys;
  std::uint8_t shift_flags = 0;
  std::function<void(const MouseInput&)> mouse_sink;
  bool in_interrupt = false;
  bool picture_changed = true;  // the host has not yet shown the current frame and cursor
  std::uint64_t next_pump_ms = 0;     // host input is looked at from then on
  std::uint64_t next_present_ms = 0;  // a changed picture may be presented from then on
  void (*finish_held_drawing)(Frame&) = nullptr;

  State(Settings s, std::unique_ptr<Host> h)
      : settings(std::move(s)), host(std::move(h)), trace(settings.trace) {}

  Frame& finished_frame() {
    if (finish_held_drawing) finish_held_drawing(frame);
    return frame;
  }

  // Presents a changed picture when the rate allows it.
  void present_if_due(std::uint64_t now) {
    if (!picture_changed || now < next_present_ms) return;
    host->present(finished_frame(), cursor);
    picture_changed = false;
    next_present_ms = now + kPresentIntervalMs;
  }
};

namespace {
// A machine given by install(), and whether instance() has been asked for one.
Machine* installed_machine = nullptr;
bool instance_made = false;
}  // namespace

Machine& Machine::instance() {
  static Machine& machine = installed_machine ? *installed_machine : create_machine();
  instance_made = true;
  return machine;
}

bool Machine::install(std::unique_ptr<Machine> machine) {
  if (instance_made || installed_machine) return false;
  installed_machine = machine.release();  // never destroyed, like the one made from the environment
  return true;
}

Machine::Machine(Settings settings, std::unique_ptr<Host> host)
    : state_(std::make_unique<State>(std::move(settings), std::move(host))) {}

Machine::~Machine() = default;

const Settings& Machine::settings() const { return state_->settings; }
Host& Machine::host() { return *state_->host; }
Trace& Machine::trace() { return state_->trace; }
Frame& Machine::frame() { return state_->finished_frame(); }
void Machine::frame_changed() { state_->picture_changed = true; }
void Machine::set_held_drawing(void (*finish)(Frame&)) { state_->finish_held_drawing = finish; }
Cursor& Machine::cursor() { return state_->cursor; }

void Machine::service() {
  State& s = *state_;
  if (s.in_interrupt) return;
  end_run_on_signal();
  const std::uint64_t now = s.host->milliseconds();
  if (now >= s.next_pump_ms) {
    s.next_pump_ms = now + kPumpIntervalMs;
    s.host->pump(*this);
  }
  s.present_if_due(now);
}

void Machine::wait_for_input(WaitReason reason) {
  State& s = *state_;
  // The user sees what the program shows while it waits: the picture goes out before the wait,
  // or, when the last one went out too recently, after it (a wait in the window lasts a few
  // milliseconds, and a program with nothing to do keeps waiting).
  if (!s.in_interrupt) s.present_if_due(s.host->milliseconds());
  s.host->wait_for_input(*this, reason);
  if (!s.in_interrupt) {
    end_run_on_signal();
    s.present_if_due(s.host->milliseconds());
  }
}

std::uint64_t Machine::picture_due_ms() const {
  return state_->picture_changed ? std::max<std::uint64_t>(state_->next_present_ms, 1) : 0;
}

void Machine::post_key(std::uint8_t code) {
  if (state_->keys.size() < kKeyBufferSize) state_->keys.push_back(code);
}

bool Machine::key_waiting() const { return !state_->keys.empty(); }

std::uint8_t Machine::take_key() {
  const std::uint8_t code = state_->keys.front();
  state_->keys.pop_front();
  return code;
}

std::uint8_t Machine::shift_flags() const { return state_->shift_flags; }
void Machine::set_shift_flags(std::uint8_t flags) { state_->shift_flags = flags; }

void Machine::set_mouse_sink(std::function<void(const MouseInput&)> sink) {
  state_->mouse_sink = std::move(sink);
}

void Machine::post_mouse(const MouseInput& input) {
  if (state_->mouse_sink) state_->mouse_sink(input);
}

void Machine::set_in_interrupt(bool inside) { state_->in_interrupt = inside; }
bool Machine::in_interrupt() const { return state_->in_interrupt; }

}  // namespace pc
