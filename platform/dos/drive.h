// A drive of the emulated PC: what the DOS services need of the thing behind a drive letter.
// Implemented over a host folder (the default) and over a FAT disk image (dos/fat).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc::dos {

struct FreeSpace {
  std::uint64_t avail_clusters = 0;  // free to the user
  std::uint64_t total_clusters = 0;  // used plus available
  unsigned bytes_per_sector = 0;
  unsigned sectors_per_cluster = 0;
};

// One entry of a directory, as the directory search delivers it.
struct Entry {
  std::string name;            // whole name, bytes as stored
  std::uint8_t attrib = 0;     // attribute byte (directory 0x10, archive 0x20, ...)
  std::uint16_t wr_time = 0;   // DOS time word
  std::uint16_t wr_date = 0;   // DOS date word
  std::int64_t size = 0;       // bytes
  std::uint64_t device = 0, inode = 0;  // identity, so that hard links count once
  std::uint32_t links = 1;
};

// A listed directory: its entries in the drive's own order, "." and ".." first when the drive
// keeps them. `readable` is false when the directory could not be searched at all.
struct Listing {
  bool readable = false;
  std::vector<Entry> entries;
};

class Drive {
 public:
  virtual ~Drive() = default;
  virtual FreeSpace free_space() = 0;
  // Lists the directory at `components` below the drive's root (empty: the root directory).
  virtual Listing list(const std::vector<std::string>& components) = 0;
};

}  // namespace pc::dos
