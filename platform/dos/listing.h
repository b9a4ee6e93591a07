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
};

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
