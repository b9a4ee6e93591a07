/*
 * Swaps descriptor 2 for a temporary file and back again; saved_ is non-negative exactly while the
 * swap is in force.
 */
#include "host/window/held_stderr.h"

#include <fcntl.h>
#include <unistd.h>

namespace pc {

HeldStderr::HeldStderr() {
  // Text buffered earlier must still go to the real standard error.
  std::fflush(stderr);
  held_ = std::tmpfile();
  if (held_ == nullptr) return;
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ < 0 || dup2(fileno(held_), STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    std::fclose(held_);
    held_ = nullptr;
  }
}

HeldStderr::~HeldStderr() {
  const std::string text = release();
  if (!text.empty()) std::fputs(text.c_str(), stderr);
}

std::string HeldStderr::release() {
  // Makes a repeated call harmless, such as the destructor's after an explicit release.
  if (saved_ < 0) return {};
  // Must precede dup2, or buffered text would miss the file.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
  std::string text;
  // Descriptor 2 shared this file's offset, which now stands after the written text.
  std::rewind(held_);
  char chunk[1024];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, held_)) > 0;) text.append(chunk, got);
  std::fclose(held_);
  held_ = nullptr;
  return text;
}

std::string without_alsa_lines(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // The newline stays with its line: "a\nb" splits into "a\n" and "b".
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    if (!line.starts_with("ALSA lib ")) kept += line;
    text.remove_prefix(line.size());
  }
  return kept;
}

}  // namespace pc
