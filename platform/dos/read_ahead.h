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
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/folder_read.h"
#include "dos/listing.h"

namespace pc::dos {

struct ReadAheadOptions {
  unsigned workers = 0;                   // 0: no read-ahead, every directory read on request
  std::size_t budget_bytes = 24u << 20;   // listings read ahead and not yet taken
  unsigned descriptor_cap = 256;          // directory descriptors held for pending subdirectories
};

// The pool size used for folder drives, chosen by measurement (see bench/).
unsigned default_read_ahead_workers();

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
  // Stops the workers and joins them, and closes the descriptors they held open for directories
  // still to be read; list() goes on working, reading on the caller's thread. Safe to call again;
  // the destructor calls it.
  void stop();

  // For tests: worker threads still running, and descriptors held besides the root's.
  unsigned running_workers();
  unsigned held_descriptors();

 private:
  struct Node;
  using Lock = std::unique_lock<std::mutex>;

  struct Result;
  struct BigJob;
  static void help(BigJob& job);
  bool help_somewhere(Lock& lock);
  void start_workers();
  void work();
  Result read(Node* n);
  void publish(Node* n, Result& r);  // with the lock held
  bool claim(Node* n);
  int open_node(Node* n);
  int open_by_chain(const Node* n);
  void ensure_listed(Node* n);
  Node* resolve(std::string_view dir);
  Node* resolve_every_split(std::string_view dir);
  Listing take(Node* n);
  Listing read_again(const Node* n);
  const Entry& parent_meta(const Node* n) const;
  static bool precedes(const Node* a, const Node* b);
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
  std::vector<Node*> heap_;           // directories to list, earliest in walk order on top
  std::vector<std::shared_ptr<BigJob>> big_jobs_;  // large directories whose entries all may examine
  std::atomic<std::size_t> held_bytes_{0};
  std::atomic<unsigned> listing_{0};  // directories claimed for listing and not yet published
  std::atomic<unsigned> open_fds_{0};
  unsigned running_ = 0;
  unsigned idle_ = 0;                 // workers waiting for a task
  const Node* awaited_ = nullptr;     // the directory the program's thread sleeps for
  bool stopping_ = false;
  bool started_ = false;
  std::vector<std::thread> threads_;

  // The caller's side (the program's one thread) resolves paths and takes listings without the
  // lock: a node's subdirectories and listing are published before its state says so.
  // The caller's last directory and its ancestors, so that the next request, usually a child or a
  // sibling, resolves from there. ends_[k]: length of the path text of chain_[k] in last_dir_.
  std::vector<Node*> chain_;
  std::vector<std::size_t> ends_;
  std::string last_dir_;
};

}  // namespace pc::dos
