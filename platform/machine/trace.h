// The trace: one line per text drawn, screen cleared, tone sounded, snapshot written and exit,
// in the order they happened. Written only when QUARLIX_TRACE names a file. End-to-end tests read
// it, so its format changes only on purpose:
//   text X Y H V FONT SIZE COLOR "S"     clear     tone HZ MS     snap NAME     exit STATUS
// Strings are in double quotes with \" \\ and \xHH for bytes outside 0x20..0x7E.
//
// The file is created without following a symbolic link at its name (one there is refused). `-`,
// /dev/stdout, /dev/stderr and /dev/fd/N name a descriptor instead (machine/output_descriptor.h),
// which the trace writes to as it is. A line
// that cannot be written in full ends the run at once: one line on standard error, status 5
// (exit_status::output_failed); the first failure counts, and nothing more is written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace pc {

class EndStep;

class Trace {
 public:
  Trace() = default;
  // Empty path: a trace that writes nothing. A file that cannot be created leaves the trace
  // disabled, and open_error() says why.
  explicit Trace(const std::string& path);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  bool enabled() const { return file_ != nullptr; }
  const std::string& open_error() const { return open_error_; }
  void text(int x, int y, int horiz, int vert, int font, int size, int color, std::string_view s);
  void clear();
  void tone(unsigned hz, unsigned ms);
  void snap(std::string_view name);
  // Writes the last line now; the trace is finished afterwards. Runs by itself as the process
  // ends (a return from main or exit()), after the other end steps.
  void exit(int status);

  static std::string quote(std::string_view s);

 private:
  void check_written();  // after each line: a failed write ends the run
  void report_failure(int error);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::string open_error_;
  bool failed_ = false;
  std::unique_ptr<EndStep> end_step_;
};

}  // namespace pc
