/*
 * Hands one body and range per round to waiting threads, while the calling thread runs slice 0
 * itself. A helper copies the work out under the mutex, runs its slice unlocked, then counts
 * itself off in busy_, which the caller waits on.
 */
#include "dos/export/slice_pool.h"

#include <exception>

namespace pc::dos::du_export {
namespace {

// Slice `slice` of `slices` of [0, count).
std::size_t bound(std::size_t count, std::size_t slice, std::size_t slices) { return count * slice / slices; }

}  // namespace

SlicePool::SlicePool(std::size_t helpers) {
  try {
    helpers_.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) helpers_.emplace_back([this, i] { help(i + 1); });
  } catch (const std::exception&) {  // no more threads: the ones there are share the work
  }
  // Read by the helpers only once run() has handed them work, under the lock.
  slices_ = helpers_.size() + 1;
}

SlicePool::~SlicePool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

bool SlicePool::run(std::size_t count, const Body& body) {
  const std::size_t n = slices();
  if (n > 1) {
    std::lock_guard lock(mutex_);
    body_ = &body;
    count_ = count;
    busy_ = helpers_.size();
    failed_ = false;
    ++round_;
    start_.notify_all();
  }
  // A count of 10 in four slices has bounds 0, 2, 5, 7 and 10, so this thread takes [0, 2).
  body(0, 0, bound(count, 1, n));
  if (n == 1) return true;
  std::unique_lock lock(mutex_);
  // Helpers call the body through a pointer to the caller's object, so run() must not return
  // before they finish.
  done_.wait(lock, [&] { return busy_ == 0; });
  body_ = nullptr;
  return !failed_;
}

void SlicePool::help(std::size_t slice) {
  std::size_t seen = 0;
  for (;;) {
    const Body* body = nullptr;
    std::size_t count = 0, n = 1;
    {
      std::unique_lock lock(mutex_);
      // Comparing rounds keeps a helper from running the same work twice.
      start_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      body = body_;
      count = count_;
      n = slices_;
    }
    bool ok = true;
    try {
      (*body)(slice, bound(count, slice, n), bound(count, slice + 1, n));
    } catch (const std::exception&) {
      ok = false;
    }
    std::lock_guard lock(mutex_);
    if (!ok) failed_ = true;
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace pc::dos::du_export
