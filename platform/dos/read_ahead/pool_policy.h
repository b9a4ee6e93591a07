// How the read-ahead's pool decides its size, and what it learns from the system for it.
//
// The signal is whether reading a directory made the worker wait in the kernel: a sample of reads
// (one in kSampleEvery per worker) is bracketed by the thread's count of voluntary context
// switches. A listing served from the page cache makes none; one that waits for the disk or a
// network file system makes at least one. Being preempted on a busy machine is an involuntary
// switch and does not count, so other load does not make the pool grow. After every kWindow
// samples the pool grows by its base size when at least half the sampled reads blocked (more
// requests in flight keep the device busy) and shrinks by as many, not below the base, when at
// most one in eight did; in between it stays, so that it does not swing on noise. From the start,
// and for as long as each decision is to grow, every read is sampled, so that on a cold disk the
// pool reaches its bound within a few dozen reads rather than hundreds.
#pragma once

#include <optional>

namespace pc::dos::read_ahead {

inline constexpr unsigned kSampleEvery = 8;          // a worker samples one read in this many
inline constexpr unsigned kWindow = 16;              // samples between two decisions on the size
inline constexpr unsigned kFirstReadsUnsampled = 2;  // a worker's, while every read is sampled

// The samples since the last decision.
class SizeWindow {
 public:
  struct Decision {
    unsigned size;    // the pool's size from now on (its size as it was: it stays)
    bool sample_all;  // whether every read is sampled from now on
  };
  // Notes one sampled read of a pool of `size` between `base` and `max`; every kWindow samples,
  // decides, and begins the next window.
  std::optional<Decision> note(bool blocked, unsigned size, unsigned base, unsigned max);
  // Begins a new window (the pool's size was changed).
  void restart() { samples_ = blocked_ = 0; }

 private:
  unsigned samples_ = 0, blocked_ = 0;
};

// Half the descriptors the process may still open (its limit less those it holds).
unsigned descriptor_room();
// The calling thread's voluntary context switches so far.
long voluntary_switches();

}  // namespace pc::dos::read_ahead
