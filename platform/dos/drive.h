// A drive of the emulated PC: what the DOS services need of the thing behind a drive letter.
// Implemented over a folder of the Linux file system (dos/folder_drive.h), a FAT disk image
// (dos/fat), a disk-usage export (dos/export/export_drive.h) and several exports as one drive
// (dos/export/export_set.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/listing.h"

namespace pc::dos {

struct FreeSpace {
  std::uint64_t avail_clusters = 0;  // free to the user
  std::uint64_t total_clusters = 0;  // used plus available
  unsigned bytes_per_sector = 0;
  unsigned sectors_per_cluster = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;
  virtual FreeSpace free_space() = 0;
  // Lists the directory at `dir`, its DOS path below the drive's root: components separated by
  // backslashes, "" for the root, "DOS\UTIL" for a subdirectory. How names compare (exactly, or
  // without regard to case) is the drive's own. A directory that does not exist or cannot be read
  // comes back not readable.
  virtual Listing list(std::string_view dir) = 0;
  // Whether names compare without regard to the case of ASCII letters (a FAT image), rather than
  // byte for byte.
  virtual bool names_fold_case() const { return false; }
  // How the drive counts a file, which an earlier export of it is counted by too: a file system
  // counts the smaller of a file's length and the space its blocks take (a preallocated file its
  // length, a sparse one its blocks); an export counts the size it gives, in the clusters of the
  // drive Quarlix recorded, if it records one.
  enum class SizeRule { smaller_of_length_and_blocks, as_exported };
  virtual SizeRule size_rule() const { return SizeRule::smaller_of_length_and_blocks; }
  // The drive letter the drive itself records (0 for A, 1 for B, ...; an export Quarlix wrote
  // keeps the one it was scanned as), or -1. A letter the user gives comes first.
  virtual int recorded_number() const { return -1; }
  // Takes back a listing the search is done with, whose storage the drive may list into again;
  // a drive that has no use for it frees it.
  virtual void recycle(Listing&& spent) { spent = Listing{}; }
  // Ends whatever the drive does in the background and waits for it: threads are joined and the
  // descriptors they held closed. Listing still works afterwards, one directory at a time on the
  // caller's thread. Safe to call more than once.
  virtual void stop() {}
};

}  // namespace pc::dos
