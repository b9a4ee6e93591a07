// Directories of a FAT volume: their 32-byte entries, read from the fixed root region or along a
// cluster chain.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dos/fat/fat_table.h"
#include "dos/fat/image_source.h"
#include "dos/fat/volume.h"

namespace pc::dos::fat {

inline constexpr unsigned kEntryBytes = 32;

// An entry in use: neither free, deleted, a long-name part nor a volume label.
struct DirEntry {
  std::string name;  // "NAME.EXT" as stored, blanks dropped, the dot only with an extension
  std::uint8_t attrib = 0;
  std::uint16_t wr_time = 0;
  std::uint16_t wr_date = 0;
  std::uint32_t size = 0;
  std::uint32_t first_cluster = 0;
  std::uint64_t offset = 0;  // byte offset of the entry in the image: unique to it
};

// The 8.3 name of a raw entry.
std::string short_name(const std::uint8_t* raw);

// A directory: the fixed root region of FAT12/16 (cluster 0) or the chain from `cluster`.
// Calls `visit` for every entry in use, in order, up to the first never-used entry or the
// directory's end; `visit` returns false to stop early. Returns false when the directory is
// damaged: its chain breaks or loops, runs on past the 65,536 entries a directory can hold, or
// its bytes lie outside the image.
bool read_directory(const ImageSource& image, const Volume& volume, FatReader& fat,
                    std::uint32_t cluster, const std::function<bool(const DirEntry&)>& visit);

}  // namespace pc::dos::fat
