/*
 * Defaults for backends that override neither method.
 */
#include "machine/host.h"

#include <chrono>

namespace pc {

std::uint64_t Host::milliseconds() {
  using Clock = std::chrono::steady_clock;
  // The steady clock's epoch is unspecified, so only differences between readings carry meaning.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

void Host::pointer_placed(int, int) {}

}  // namespace pc
