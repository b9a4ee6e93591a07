// How a folder drive's directories are read ahead (dos/read_ahead.h): the pool's size and bounds,
// the memory it may hold, and a hook for tests.
//
// The pool sizes itself. It starts with `workers` threads (one per core: with the data in memory
// more threads only contend) and grows, up to `max_workers`, while its workers block on the
// device; pool_policy.h says how it tells. Threads above the size wait parked until the pool grows
// again or the tree is read. The upper bound is four per core by default: on a cold disk more
// workers than cores keep the device busy, and more still add only memory (a stack each) and
// contention. Descriptors stay bounded: a worker holds at most two while it reads, and those kept
// for pending subdirectories are capped by `descriptor_cap`, so at most
// descriptor_cap + 2 * max_workers.
#pragma once

#include <cstddef>
#include <functional>

namespace pc::dos {

struct ReadAheadOptions {
  unsigned workers = 0;                   // 0: no read-ahead, every directory read on request
  unsigned max_workers = 0;               // the most the pool grows to; at most `workers`: fixed
  std::size_t budget_bytes = 24u << 20;   // listings read ahead and not yet taken
  unsigned descriptor_cap = 256;          // directory descriptors held for pending subdirectories
  // Besides, the pool keeps to half the descriptors the process may still open when the drive is
  // mounted (RLIMIT_NOFILE less those open): at most a quarter of them in workers, each holding
  // two while it reads, the rest for pending subdirectories. Should they run out all the same
  // (the program opening files of its own), a worker gives its directory back and ends, and the
  // caller, short of one, stops the workers, which frees theirs, and reads on alone.
  // Called on the thread that lists a directory, just before it reads it; empty normally. Tests
  // make a slow device with it.
  std::function<void()> before_read;
};

// The options used for folder drives: one worker per core the process may run on (at least two),
// growing to four per core (bench/ measures them).
ReadAheadOptions default_read_ahead_options();

}  // namespace pc::dos
