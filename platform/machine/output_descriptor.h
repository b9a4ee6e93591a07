// Outputs named as an open descriptor rather than a file: the trace, the snapshots or the export
// written to standard output, standard error or a descriptor the caller opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The descriptor that `name` stands for: `-` and /dev/stdout for 1, /dev/stderr for 2, /dev/fd/N
// for N (decimal digits). The name is taken as it is written, not as a path: the links these
// names are on Linux are never followed, and any other name is a file (nothing).
std::optional<int> output_descriptor(std::string_view name);

// A descriptor of its own (close-on-exec) onto the same open file as `fd`, for writing; -1 with
// errno set when `fd` is not open, or not open for writing (EBADF).
int own_writable_copy(int fd);

// Why own_writable_copy(fd) failed, for the user's line: errno as own_writable_copy left it.
std::string writable_copy_error(int fd);

}  // namespace pc
