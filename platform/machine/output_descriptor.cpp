/*
 * Turns an output's name into a descriptor number, then checks and duplicates that descriptor,
 * with errno carrying the reason for a failure to the message function.
 */
#include "machine/output_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace pc {

std::optional<int> output_descriptor(std::string_view name) {
  if (name == "-" || name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  constexpr std::string_view kFd = "/dev/fd/";
  if (!name.starts_with(kFd)) return std::nullopt;
  const std::string_view digits = name.substr(kFd.size());
  int fd = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  // The number must fill the rest of the name: for /dev/fd/3x parsing stops at the x, so the name
  // counts as a file.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || digits[0] == '+')
    return std::nullopt;
  return fd;
}

int own_writable_copy(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  // Takes the lowest free number from 3 up; closing the copy leaves `fd` open.
  return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

std::string writable_copy_error(int fd) {
  return errno == EBADF ? "no descriptor " + std::to_string(fd) + " is open for writing" : std::strerror(errno);
}

}  // namespace pc
