// A folder tree made by a test in a scratch folder of its own, removed with all it holds: the
// drives of the scan, search and end-to-end tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "support/files.h"

namespace qtest {

// Local times in the tests are UTC, so that date words can be worked out by hand.
void use_utc();
// Seconds since the epoch of a UTC date and time.
std::time_t utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

class FolderTree {
 public:
  FolderTree();  // open to every user, so that an unprivileged child can walk it
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel = "") const { return rel.empty() ? root_ : root_ + "/" + rel; }

  // Each makes the folders above `rel` that are missing; a failure throws std::runtime_error.
  void dir(const std::string& rel, mode_t mode = 0755) const;
  // A file of `size` bytes, all written, so that it occupies its length; last written at `mtime`
  // (0: now).
  void file(const std::string& rel, std::int64_t size, std::time_t mtime = 0, mode_t mode = 0644) const;
  // A sparse file: its length is set and nothing is written, so that it occupies (almost) nothing.
  void sparse_file(const std::string& rel, std::int64_t size) const;
  // A file of `size` bytes whose space is allocated (fallocate) but not written: for a file too
  // big to write that must occupy its length. Only one such file exists on the machine at a
  // time (the tree holds a lock on it until it is removed), so that tests running side by side
  // never need the space at once. False, with nothing made, where the scratch folder's file
  // system cannot allocate that much with room to spare, or keeps its files in memory.
  bool allocated_file(const std::string& rel, std::int64_t size);
  void stamp(const std::string& rel, std::time_t mtime) const;
  void hardlink(const std::string& existing, const std::string& rel) const;
  void symlink_to(const std::string& target, const std::string& rel) const;
  void fifo(const std::string& rel) const;

  // The cluster of a drive over this folder: the file system's fragment size.
  std::uint64_t cluster() const;
  // Bytes a file of `bytes` occupies on that drive: whole clusters, at least one.
  std::uint64_t occupied(std::uint64_t bytes) const;

 private:
  // A descriptor holding the machine-wide lock for allocated files, closed on destruction.
  struct HeldLock {
    int fd = -1;
    HeldLock() = default;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock();
  };
  HeldLock big_file_lock_;  // declared first: released after the scratch folder is removed
  ScratchDir scratch_{"quarlix-tree"};
  std::string root_ = scratch_.path().string();
};

}  // namespace qtest
