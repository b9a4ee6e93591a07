// A directory's entries as the directory search hands them out: fixed-size records and one block
// of names, so that listing a directory costs a few allocations however many entries it has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drive.h"

namespace pc::dos {

struct PackedEntry {
  std::uint32_t name_offset = 0;  // into PackedListing::names, NUL-terminated there
  std::uint32_t name_length = 0;
  std::uint8_t attrib = 0;
  std::uint16_t wr_time = 0, wr_date = 0;
  std::int64_t size = 0;
  std::uint64_t device = 0, inode = 0;
  std::uint32_t links = 1;
};

struct PackedListing {
  bool readable = false;
  std::vector<PackedEntry> entries;
  std::string names;

  std::string_view name(const PackedEntry& e) const { return {names.data() + e.name_offset, e.name_length}; }
  const char* c_name(const PackedEntry& e) const { return names.data() + e.name_offset; }
  // Appends an entry whose metadata is `meta` (its name fields are ignored) under `name`.
  void add(std::string_view name, const PackedEntry& meta);
  std::size_t bytes() const { return entries.capacity() * sizeof(PackedEntry) + names.capacity(); }
};

PackedListing pack(const Listing& listing);
Listing unpack(const PackedListing& packed);

// Where the directory search gets its listings. `dir` is the directory's DOS path below the
// drive's root, components separated by backslashes ("" for the root, "DOS\UTIL" for a
// subdirectory). A directory that does not exist or cannot be read comes back not readable.
class DirectorySource {
 public:
  virtual ~DirectorySource() = default;
  virtual PackedListing list(std::string_view dir) = 0;
};

}  // namespace pc::dos
