/*
 * Derives the default pool size from the CPUs the process may run on: one core gives 2 workers,
 * growing to 8.
 */
#include "dos/read_ahead/options.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace pc::dos {

ReadAheadOptions default_read_ahead_options() {
  cpu_set_t set;
  unsigned cores = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  // This too may return 0, which the minimum of two below covers.
  if (cores == 0) cores = std::thread::hardware_concurrency();
  ReadAheadOptions options;
  options.workers = std::max(2u, cores);
  options.max_workers = 4 * options.workers;
  return options;
}

}  // namespace pc::dos
