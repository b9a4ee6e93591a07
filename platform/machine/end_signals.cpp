#include "machine/end_signals.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "machine/process_end.h"

namespace pc {
namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> noted{0};       // the first signal that came
std::atomic<bool> acted{false};  // the run is ending because of it
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

void die_by(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
}

extern "C" void on_end_signal(int signal_number) {
  int none = 0;
  if (!noted.compare_exchange_strong(none, signal_number)) die_by(signal_number);  // the second
}

extern "C" void raise_noted_signal() {
  const int signal_number = noted.load();
  if (signal_number == 0) return;
  std::fflush(nullptr);
  die_by(signal_number);
}

}  // namespace

void install_end_signals() {
  // Registered before every end step, so that it runs after them all (the trace's last line).
  std::atexit(raise_noted_signal);
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kEndSignals) {
    struct sigaction before {};
    // A signal ignored when the process started (nohup, a background job's SIGINT) stays ignored.
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
  // A write past the file-size limit (ulimit -f) then fails as any other write does, so the run
  // ends with its one line and status 5 and removes its temporaries, instead of being killed
  // with them left behind.
  ::signal(SIGXFSZ, SIG_IGN);
}

void end_run_on_signal() {
  const int signal_number = noted.load(std::memory_order_relaxed);
  // A run that is ending already goes on to its end; the signal is raised after its last step.
  if (signal_number == 0 || process_ending() || acted.exchange(true)) return;
  end_process(128 + signal_number);
}

}  // namespace pc
