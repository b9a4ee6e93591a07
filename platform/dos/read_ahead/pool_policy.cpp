/*
 * Turns windows of sampled reads into decisions on the pool's size, and asks the kernel for the
 * two figures used with them, free descriptors and the thread's switch count.
 */
#include "dos/read_ahead/pool_policy.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>

namespace pc::dos::read_ahead {

std::optional<SizeWindow::Decision> SizeWindow::note(bool blocked, unsigned size, unsigned base, unsigned max) {
  ++samples_;
  blocked_ += blocked;
  if (samples_ < kWindow) return std::nullopt;
  const unsigned step = std::max(1u, base);
  const bool grow = blocked_ * 2 >= samples_ && size < max;
  // Sampling every read goes on only while this growth still ends below max: at size 8, base 4 and
  // max 12 the pool grows to 12 and sample_all is false.
  Decision d{size, grow && size + step < max};
  if (grow) {
    d.size = std::min(max, size + step);
  } else if (blocked_ * 8 <= samples_ && size > base) {
    d.size = std::max(base, size - std::min(size, step));
  }
  restart();
  return d;
}

unsigned descriptor_room() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 20;
  rlim_t open_now = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(d)) open_now += e->d_name[0] != '.';
    closedir(d);
  }
  // rlim_t is unsigned, so a limit lowered beneath the count in use has to give 0 here, not wrap.
  const rlim_t free_now = limit.rlim_cur > open_now ? limit.rlim_cur - open_now : 0;
  return static_cast<unsigned>(std::min<rlim_t>(free_now / 2, 1u << 20));
}

long voluntary_switches() {
  struct rusage usage;
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return usage.ru_nvcsw;
}

}  // namespace pc::dos::read_ahead
