// A directory's entries as every drive lists them and the directory search hands them out:
// fixed-size records and one block of names, so that listing a directory costs a few allocations
// however many entries it has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// One entry of a directory.
struct Entry {
  std::uint32_t name_offset = 0;  // into Listing::names, NUL-terminated there
  std::uint32_t name_length = 0;
  std::uint8_t attrib = 0;        // attribute byte (directory 0x10, archive 0x20, ...)
  std::uint16_t wr_time = 0;      // DOS time word
  std::uint16_t wr_date = 0;      // DOS date word
  std::int64_t size = 0;          // bytes
  std::uint64_t device = 0, inode = 0;  // identity, so that hard links count once
  std::uint32_t links = 1;
  // What a disk-usage export records beyond what the program sees, where the drive knows it
  // (a folder does; elsewhere the writer works it out from the fields above).
  std::uint32_t mode = 0;         // st_mode; 0: unknown
  std::int64_t length = -1;       // the apparent size in bytes; -1: unknown
  std::int64_t allocated = -1;    // bytes it occupies on disk (st_blocks x 512); -1: unknown
  std::int64_t mtime = kNoTime;   // last modification, seconds since the epoch

  static constexpr std::int64_t kNoTime = INT64_MIN;
};

// Whether the directory search, asked for entries whose attributes lie in `mask`, delivers an entry
// with the attribute byte `attrib`: normal files always, hidden, system, subdirectory and volume
// label entries only when `mask` has that bit.
inline bool search_delivers(std::uint8_t attrib, unsigned mask) {
  constexpr unsigned kSpecial = 0x02 | 0x04 | 0x08 | 0x10;  // hidden, system, volume label, subdirectory
  return !(attrib & kSpecial & ~mask);
}

// A listed directory: its entries in the drive's own order, "." and ".." first when the drive
// keeps them. `readable` is false when the directory does not exist or could not be searched.
struct Listing {
  bool readable = false;
  std::vector<Entry> entries;
  std::string names;  // every entry's name, bytes as stored, each followed by a NUL

  std::string_view name(const Entry& e) const { return {names.data() + e.name_offset, e.name_length}; }
  const char* c_name(const Entry& e) const { return names.data() + e.name_offset; }
  // Appends an entry whose metadata is `meta` (its name fields are ignored) under `name`.
  void add(std::string_view name, const Entry& meta);
  // Memory the listing holds.
  std::size_t bytes() const { return entries.capacity() * sizeof(Entry) + names.capacity(); }
};

}  // namespace pc::dos
