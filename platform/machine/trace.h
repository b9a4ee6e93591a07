// The trace: one line per text drawn, screen cleared, tone sounded, snapshot written and exit,
// in the order they happened. Written only when QUARLIX_TRACE names a file. End-to-end tests read
// it, so its format changes only on purpose:
//   text X Y H V FONT SIZE COLOR "S"     clear     tone HZ MS     snap NAME     exit STATUS
// Strings are in double quotes with \" \\ and \xHH for bytes outside 0x20..0x7E.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pc {

class Trace {
 public:
  Trace() = default;
  // Empty path: a trace that writes nothing. A file that cannot be written also leaves the trace
  // disabled (errno tells why).
  explicit Trace(const std::string& path);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  bool enabled() const { return file_ != nullptr; }
  void text(int x, int y, int horiz, int vert, int font, int size, int color, std::string_view s);
  void clear();
  void tone(unsigned hz, unsigned ms);
  void snap(std::string_view name);
  void exit(int status);  // writes the last line now; the trace is finished afterwards

  static std::string quote(std::string_view s);

 private:
  // Registered with on_exit() when the file opens: writes `exit STATUS` when the process ends
  // through exit() or a return from main, and finishes the trace.
  struct ExitHook;
  static void at_process_exit(int status, void* hook);
  void finish(int status);

  std::FILE* file_ = nullptr;
  ExitHook* hook_ = nullptr;
};

}  // namespace pc
