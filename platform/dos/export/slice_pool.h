// A few threads that share out one piece of work at a time: run() splits a range of indices into
// as many slices as there are threads (the caller's included), runs the body on each slice side by
// side, and returns when all are done. With no helper threads, the caller runs the one slice.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pc::dos::du_export {

class SlicePool {
 public:
  using Body = std::function<void(std::size_t slice, std::size_t from, std::size_t to)>;

  // Starts `helpers` threads (fewer where the system has no more to give). Exceptions thrown by
  // the body on a helper are not let out of it: run() then returns false.
  explicit SlicePool(std::size_t helpers);
  // Stops and joins the helpers.
  ~SlicePool();
  SlicePool(const SlicePool&) = delete;
  SlicePool& operator=(const SlicePool&) = delete;

  std::size_t slices() const { return slices_; }
  // Runs `body` on slices of [0, count), slice 0 on the caller's thread. False when a helper's
  // slice threw.
  bool run(std::size_t count, const Body& body);

 private:
  void help(std::size_t slice);

  std::mutex mutex_;
  std::condition_variable start_, done_;
  const Body* body_ = nullptr;
  std::size_t count_ = 0;
  std::size_t round_ = 0;    // how many pieces of work have been given out
  std::size_t busy_ = 0;     // helpers still on the current one
  bool failed_ = false, stopping_ = false;
  std::size_t slices_ = 1;
  std::vector<std::thread> helpers_;  // last: started once the rest exists
};

}  // namespace pc::dos::du_export
