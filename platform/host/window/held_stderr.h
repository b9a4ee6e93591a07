// Standard error held back while a host library sets itself up: what the process writes to file
// descriptor 2 meanwhile goes to a temporary file, and release() restores descriptor 2 and hands
// the text over, for the caller to pass on what the user should see.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pc {

class HeldStderr {
 public:
  // Holds standard error; where that cannot be done nothing is held and release() returns "".
  HeldStderr();
  // Restores standard error, passing on whatever release() did not take.
  ~HeldStderr();
  HeldStderr(const HeldStderr&) = delete;
  HeldStderr& operator=(const HeldStderr&) = delete;

  // Restores standard error and returns what was written to it while held.
  std::string release();

 private:
  int saved_ = -1;            // the real standard error while held
  std::FILE* held_ = nullptr;  // where descriptor 2 writes meanwhile
};

// The text without the lines the ALSA library writes about sound cards and devices it cannot
// find or open ("ALSA lib ..."), every other line kept as it was.
std::string without_alsa_lines(std::string_view text);

}  // namespace pc
