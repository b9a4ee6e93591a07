/*
 * Opens the trace's output, writes each event as one line and checks it straight away; a failed
 * write ends the run unless the process is already ending. `file_` carries the state: while it is
 * null the trace is disabled, failed or finished, and the event methods return at once. The
 * constructor registers an end step that calls exit() for the last line.
 */
#include "machine/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "machine/output_descriptor.h"
#include "machine/printable.h"
#include "machine/process_end.h"

namespace pc {

Trace::Trace(const std::string& path) : path_(path) {
  if (path.empty()) return;
  const std::optional<int> descriptor = output_descriptor(path);
  // A named descriptor is duplicated, so closing the trace leaves the caller's own open; a file
  // already at the path is emptied.
  const int fd = descriptor ? own_writable_copy(*descriptor)
                            : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    open_error_ = descriptor         ? writable_copy_error(*descriptor)
                  : errno == ELOOP ? "it is a symbolic link"
                                   : std::strerror(errno);
    return;
  }
  file_ = fdopen(fd, "w");
  if (!file_) {
    open_error_ = std::strerror(errno);
    ::close(fd);
    return;
  }
  // Line-buffered, so that a run that dies still leaves every line before the fault, and a line
  // that cannot be written is known at once.
  std::setvbuf(file_, nullptr, _IOLBF, 0);
  // In order rather than early: end_process() would run an early step before the static
  // destructors, and lines traced by those would be lost.
  end_step_ = std::make_unique<EndStep>([this](int status) { exit(status); }, EndStep::When::in_order);
}

Trace::~Trace() {
  if (file_) std::fclose(file_);
}

void Trace::report_failure(int error) {
  failed_ = true;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  std::fprintf(stderr, "quarlix: cannot write the trace %s (QUARLIX_TRACE): %s\n",
               printable(path_).c_str(), std::strerror(error));
}

void Trace::check_written() {
  if (!std::ferror(file_)) return;
  // Saved before report_failure() closes the file and prints, either of which may change errno.
  const int error = errno;
  report_failure(error);
  if (!process_ending()) end_process(exit_status::output_failed);
}

void Trace::exit(int status) {
  // Dropped so that it cannot write a second last line. When the step itself is running,
  // EndStep::run has already unlinked it and calls a moved-out function, so destroying the owner
  // here does no harm.
  end_step_.reset();
  if (file_) {
    std::fprintf(file_, "exit %d\n", status);
    const bool written = !std::ferror(file_);
    const int error = errno;
    std::FILE* file = file_;
    // Cleared before the close, so that report_failure() does not close the stream a second time.
    file_ = nullptr;
    if (std::fclose(file) != 0 || !written) report_failure(written ? errno : error);
  }
  // A run that went well otherwise ends with the trace's failure status. This may be the end step
  // itself, where exit() cannot be called again: the streams are flushed and the process leaves.
  if (failed_ && status == 0 && process_ending()) {
    std::fflush(nullptr);
    std::_Exit(exit_status::output_failed);
  }
}

void Trace::text(int x, int y, int horiz, int vert, int font, int size, int color,
                 std::string_view s) {
  if (!file_) return;
  std::fprintf(file_, "text %d %d %d %d %d %d %d %s\n", x, y, horiz, vert, font, size, color,
               quote(s).c_str());
  check_written();
}

void Trace::clear() {
  if (!file_) return;
  std::fputs("clear\n", file_);
  check_written();
}

void Trace::tone(unsigned hz, unsigned ms) {
  if (!file_) return;
  std::fprintf(file_, "tone %u %u\n", hz, ms);
  check_written();
}

void Trace::snap(std::string_view name) {
  if (!file_) return;
  std::fprintf(file_, "snap %.*s\n", static_cast<int>(name.size()), name.data());
  check_written();
}

std::string Trace::quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (char c : s) {
    // Compared as unsigned, since a signed char would make 0xE9 negative; it comes out as \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace pc
