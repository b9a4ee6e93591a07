// Listing a folder drive's directories, reading ahead.
//
// A pool of worker threads lists directories and reads their entries' metadata before the program
// asks for them, in the order a depth-first walk in name order would ask (the order the program's
// scanner walks the tree). Whatever order the program really asks in, each request gets exactly
// what a one-at-a-time search would: a directory not yet read ahead is read on the caller's thread.
// Read-ahead stops while the listings it holds exceed a memory budget, and workers end once the
// whole tree has been read; a descriptor is held only while a directory still has subdirectories
// to open through it. Besides the listings it keeps a small index record per directory (name,
// place in the walk), about what the program's own tree list costs per directory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/folder_read.h"
#include "dos/listing.h"

namespace pc::dos {

// The pool sizes itself. It starts with `workers` threads (one per core: with the data in memory
// more threads only contend) and grows, up to `max_workers`, while its workers block on the
// device. The signal is whether reading a directory made the worker wait in the kernel: a sample
// of reads (one in kSampleEvery per worker) is bracketed by the thread's count of voluntary
// context switches. A listing served from the page cache makes none; one that waits for the disk
// or a network file system makes at least one. Being preempted on a busy machine is an
// involuntary switch and does not count, so other load does not make the pool grow. After every
// kWindow samples the pool grows by `workers` threads when at least half the sampled reads
// blocked (more requests in flight keep the device busy) and shrinks by as many, not below
// `workers`, when at most one in eight did; in between it stays, so that it does not swing on
// noise. From the start, and for as long as each decision is to grow, every read is sampled, so
// that on a cold disk the pool reaches its bound within a few dozen reads rather than hundreds.
// Threads above the size wait parked until the pool grows again or the tree is read.
// The upper bound is four per core by default: on a cold disk two to four workers per core were
// measured faster than one, and more add only memory (a stack each) and contention. Descriptors
// stay bounded: a worker holds at most two while it reads, and those kept for pending
// subdirectories are capped by `descriptor_cap`, so at most descriptor_cap + 2 * max_workers.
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
// growing to four per core, chosen by measurement (see bench/).
ReadAheadOptions default_read_ahead_options();

class ReadAhead final {
 public:
  // Takes ownership of `root_fd`, the drive's root directory.
  ReadAhead(int root_fd, ReadAheadOptions options);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The listing of `dir`, a DOS path below the root ("" the root, "DOS\UTIL" below it; names
  // compare exactly). Called from one thread only, the program's.
  Listing list(std::string_view dir);
  // Takes back a listing the program is done with (from the same thread as list()): its storage
  // goes to the next directories read, up to kSpareBytes a listing and kSpares listings held,
  // and is freed otherwise. A listing is made on a worker's thread, and freeing it on the
  // program's costs that thread's heap lock, which the worker is busy taking for its next one:
  // on the big tree, 15 cores, the frees were a seventh of the program's thread's time.
  void recycle(Listing&& spent);
  // Stops the workers and joins them, and closes the descriptors they held open for directories
  // still to be read; list() goes on working, reading on the caller's thread. Safe to call again;
  // the destructor calls it.
  void stop();

  static constexpr unsigned kSampleEvery = 8;  // a worker samples one read in this many
  static constexpr unsigned kWindow = 16;      // samples between two decisions on the pool's size
  static constexpr unsigned kFirstReadsUnsampled = 2;  // a worker's, while every read is sampled
  static constexpr unsigned kCallerHelpsUpTo = 2;  // workers active, for the caller to take on tasks
  // Tries a worker makes at the lock before it sleeps on it. Measured on the big tree, warm, 15
  // cores: 32 to 128 alike, context switches 31,000 -> 8,700 and the run about 12 % shorter;
  // two cores unchanged.
  static constexpr unsigned kLockSpins = 64;
  static constexpr std::size_t kSpareBytes = 16u << 10;
  static constexpr std::size_t kSpares = 128;
  static constexpr std::size_t kSpareBatch = 16;  // handed to the workers together

  // The pool's own counters, for tests: worker threads still running, the size the pool is at and
  // the largest it has been, and descriptors held besides the root's.
  unsigned running_workers();
  unsigned pool_size();
  unsigned peak_pool_size();
  unsigned held_descriptors();
  // Bytes of request paths that resolving them has looked at one by one (the part already known
  // from the request before is checked a block at a time): for tests, which show it grows with
  // the names a walk adds, not with the depth they lie at.
  std::uint64_t resolve_byte_steps() const { return stepped_bytes_; }

 private:
  struct Node;
  using Lock = std::unique_lock<std::mutex>;

  struct Result;
  // The storage of a spent listing.
  struct Spare {
    std::vector<Entry> entries;
    std::string names;
  };
  Spare take_spare();
  struct BigJob;
  static void help(BigJob& job);
  static void finish(BigJob& job);
  static bool hand_out(BigJob& job, const folder::Names& names, std::size_t& handed, bool last);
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
  // queue was most of the time the lock was held (on the big tree, 15 cores, warm, the run about
  // 4 % shorter without it).
  Node* publish(Node* n, Result& r, bool go_on);
  bool claim(Node* n);
  int open_node(Node* n);
  int open_by_chain(const Node* n);
  void ensure_listed(Node* n);
  std::size_t common_prefix(std::string_view a, std::string_view b);
  Node* resolve(std::string_view dir);
  Node* resolve_every_split(std::string_view dir);
  Listing take(Node* n);
  Listing read_again(const Node* n);
  const Entry& parent_meta(const Node* n) const;
  // A directory's place in the walk: the path of indices from the root, each in a code whose bit
  // strings sort as the indices do and of which none begins another, as far as 128 bits hold it
  // (`full` once a level did not fit; no level is added after that). Comparing two keys orders
  // most pairs of directories at once, without climbing their paths.
  struct WalkKey {
    unsigned __int128 bits = 0;
    std::uint8_t length = 0;  // bits used
    bool full = false;
    WalkKey child(std::uint32_t index) const;
    // Whether this directory comes before `other`, where the keys tell.
    std::optional<bool> before(const WalkKey& other) const;
  };
  struct Task {
    WalkKey key;
    Node* node;
  };
  static bool precedes(const Node* a, const Node* b);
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
  std::vector<std::shared_ptr<BigJob>> big_jobs_;  // large directories whose entries all may examine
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
  unsigned window_samples_ = 0, window_blocked_ = 0;
  std::atomic<bool> sample_all_{true};  // every read is sampled: the pool is growing
  const Node* awaited_ = nullptr;     // the directory the program's thread sleeps for
  bool stopping_ = false;
  bool started_ = false;
  std::vector<std::thread> threads_;
  std::mutex spare_mutex_;
  std::vector<Spare> spares_;  // guarded by spare_mutex_; capacity kSpares, reserved at the start

  // The caller's side (the program's one thread) resolves paths and takes listings without the
  // lock: a node's subdirectories and listing are published before its state says so.
  // The caller's last directory and its ancestors, so that the next request, usually a child or a
  // sibling, resolves from there. ends_[k]: length of the path text of chain_[k] in last_dir_.
  std::vector<Node*> chain_;
  std::vector<std::size_t> ends_;
  std::string last_dir_;
  std::vector<Spare> returned_;  // spent listings not yet handed to the workers
  std::uint64_t stepped_bytes_ = 0;
};

}  // namespace pc::dos
