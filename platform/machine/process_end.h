// How the process ends, whichever way it ends: a return from main, std::exit from the program or
// from the platform, a close request, a lost display, an output that cannot be written.
//
// A part of the machine that must finish something before the process goes (join the read-ahead's
// workers, let go of the window, write the trace's last line) holds an EndStep while it runs. When
// the process ends through exit() or a return from main, the steps run, the latest registered
// first, each before the destructors of every static object that was complete when it was
// registered; so a step registered when a part starts runs while everything that part uses still
// exists. end_process() runs the early steps before it calls exit(), ahead of every static
// destructor and every library's exit handler. After the steps the C library flushes and closes
// the standard streams as usual.
#pragma once

#include <functional>
#include <string_view>

namespace pc {

class EndStep {
 public:
  enum class When {
    early,     // also at the start of end_process(): stopping threads, letting go of the display
    in_order,  // only in exit()'s order: a last line after the destructors
  };
  // Registers `step`; it runs once, with the exit status, as the process ends.
  explicit EndStep(std::function<void(int status)> step, When when = When::early);
  // Its owner is gone before the end: the step no longer runs.
  ~EndStep();
  EndStep(const EndStep&) = delete;
  EndStep& operator=(const EndStep&) = delete;

  // Runs the early steps not yet run, the latest first (what end_process does before exit()).
  static void run_early(int status);

  struct Link;

 private:
  static void run(int status, void* link);

  std::function<void(int)> step_;
  When when_;
  Link* link_ = nullptr;
};

// Whether the process has begun to end (end_process was called, or an end step has run).
bool process_ending();

// Ends the process with `status`: the end steps run, the streams are flushed, the process exits.
// Called again while the process ends (a step that fails), it leaves at once with that status.
[[noreturn]] void end_process(int status);
// The same after one line "quarlix: LINE" on standard error, LINE with its control bytes and
// invalid UTF-8 escaped (machine/printable.h).
[[noreturn]] void end_process(int status, std::string_view line);

// The statuses the machine itself ends with (the program's own are 0, 1 and 21).
namespace exit_status {
inline constexpr int bad_setting = 2;      // a setting or a script line that cannot be used
inline constexpr int script_ran_out = 3;   // headless: the script ended while the program waited
inline constexpr int display_lost = 4;     // the window's display connection broke
inline constexpr int output_failed = 5;    // a trace or snapshot could not be written in full
}  // namespace exit_status

}  // namespace pc
