// The read-ahead's pool of workers and the state they share with the caller: the private half of
// dos/read_ahead.h, which forwards to it. Internal to the read-ahead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/folder_read.h"
#include "dos/listing.h"
#include "dos/read_ahead/large_directory.h"
#include "dos/read_ahead/node.h"
#include "dos/read_ahead/options.h"
#include "dos/read_ahead/path_resolver.h"
#include "dos/read_ahead/pool_policy.h"

namespace pc::dos::read_ahead {

class Pool {
 public:
  Pool(int root_fd, ReadAheadOptions options);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  Listing list(std::string_view dir);
  void recycle(Listing&& spent);
  void stop();

  unsigned running_workers();
  unsigned pool_size();
  unsigned peak_pool_size();
  unsigned held_descriptors() { return open_fds_.load(); }
  std::uint64_t resolve_byte_steps() const { return resolver_.stepped_bytes(); }

  // The caller lends a hand with queued directories only while this few workers are active: in a
  // larger pool the workers keep up, and a directory the caller took on would only hold it back
  // from the listings it needs next.
  static constexpr unsigned kCallerHelpsUpTo = 2;
  // Tries a worker makes at the lock before it sleeps on it.
  static constexpr unsigned kLockSpins = 64;
  // Spent listings kept for their storage: each at most kSpareBytes, kSpares of them, handed to
  // the workers kSpareBatch at a time.
  static constexpr std::size_t kSpareBytes = 16u << 10;
  static constexpr std::size_t kSpares = 128;
  static constexpr std::size_t kSpareBatch = 16;

 private:
  using Lock = std::unique_lock<std::mutex>;

  struct Result {
    bool opened = false;
    bool out_of_descriptors = false;  // not opened for want of a descriptor: to be tried again
    int fd = -1;
    Listing listing;
    std::vector<std::unique_ptr<Node>> subdirs;
    std::uint32_t to_open = 0;  // subdirectories on the drive's file system
  };
  // The storage of a spent listing.
  struct Spare {
    std::vector<Entry> entries;
    std::string names;
  };
  struct Task {
    WalkKey key;
    Node* node;
  };

  Spare take_spare();
  static void lock_soon(Lock& lock);
  bool help_somewhere(Lock& lock);
  void start_workers();
  bool spawn_worker();
  void resize_pool(unsigned size);
  void note_sample(bool blocked);
  bool tree_read() const;
  void work();
  void work_loop();
  void give_back(Node* n, Result& r);
  void list_here(Node* n);
  Result read_here(Node* n);
  [[noreturn]] static void out_of_descriptors();
  Node* next_in_walk(Node* n);
  Result read(Node* n);
  // With the lock held. `go_on`: a worker publishes, and claims n's first subdirectory to read
  // next (returned; null when there is none, or while the listings held exceed the budget). It
  // comes next in the walk but for what is being read already, and a worker that takes it so,
  // not through the queue, holds the lock the shorter: with a worker per core rearranging the
  // queue was most of the time the lock was held.
  Node* publish(Node* n, Result& r, bool go_on);
  bool claim(Node* n);
  int open_node(Node* n);
  int open_by_chain(const Node* n);
  void ensure_listed(Node* n);
  Listing take(Node* n);
  Listing read_again(const Node* n);
  const Entry& parent_meta(const Node* n) const;
  static bool later(const Task& x, const Task& y);
  void push_task(Node* n);
  Node* pop_task();

  const int root_fd_;
  const ReadAheadOptions options_;
  folder::FileSystem fs_;
  Entry root_parent_;  // metadata for the root's ".."

  std::mutex mutex_;
  std::condition_variable work_cv_;   // workers: a task, budget freed, or stop
  std::condition_variable done_cv_;   // the caller: a directory finished listing
  std::unique_ptr<Node> root_;
  std::vector<Task> heap_;            // directories to list, earliest in walk order on top
  std::vector<std::shared_ptr<LargeDirectory>> big_jobs_;  // large directories whose entries all may examine
  std::atomic<std::size_t> held_bytes_{0};
  std::atomic<unsigned> listing_{0};  // directories claimed for listing and not yet published
  std::atomic<unsigned> open_fds_{0};
  std::condition_variable park_cv_;   // workers above the pool's size: it grew, or stop
  unsigned running_ = 0;              // worker threads that have not ended
  unsigned active_ = 0;               // of them, those not parked
  unsigned idle_ = 0;                 // workers waiting for a task
  unsigned size_ = 0;                 // the pool's size: workers allowed to work
  unsigned peak_size_ = 0;
  unsigned max_size_ = 0;             // lowered when a thread cannot be started or a worker ends
  unsigned base_ = 0;                 // the size the pool starts at and shrinks back to
  std::atomic<unsigned> cap_{0};      // descriptors held for pending subdirectories, at most
  SizeWindow window_;
  std::atomic<bool> sample_all_{true};  // every read is sampled: the pool is growing
  const Node* awaited_ = nullptr;     // the directory the program's thread sleeps for
  bool stopping_ = false;
  bool started_ = false;
  std::vector<std::thread> threads_;
  std::mutex spare_mutex_;
  std::vector<Spare> spares_;  // guarded by spare_mutex_; capacity kSpares, reserved at the start

  // The caller's side (the program's one thread) resolves paths and takes listings without the
  // lock.
  PathResolver resolver_;
  std::vector<Spare> returned_;  // spent listings not yet handed to the workers
};

}  // namespace pc::dos::read_ahead
