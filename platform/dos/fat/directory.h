// Directories of a FAT volume: their 32-byte entries, read from the fixed root region or along a
// cluster chain.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dos/fat/fat_table.h"
#include "dos/fat/image_source.h"
#include "dos/fat/volume.h"
#include "dos/listing.h"

namespace pc::dos::fat {

inline constexpr unsigned kEntryBytes = 32;

// Called for an entry in use (neither free, deleted, a long-name part nor a volume label): its name
// ("NAME.EXT" as stored, blanks dropped, the dot only with an extension), its metadata (the
// identity is the entry's byte offset in the image, unique to it; one link) and its first cluster.
// Returns false to stop the walk.
using EntryVisitor = std::function<bool(std::string_view name, const Entry& meta, std::uint32_t first_cluster)>;

// A name's byte as DOS compares names: ASCII letters without regard to their case.
inline char fold_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The 8.3 name of a raw entry.
std::string short_name(const std::uint8_t* raw);

// The work reading directories has taken, counted for tests.
struct DirectoryWork {
  std::uint64_t slots_read = 0;   // 32-byte entries looked at, the one that ends a directory too
  std::uint64_t names_tried = 0;  // names looked up among those listed, while numbering repeats too
};

// A directory: the fixed root region of FAT12/16 (cluster 0) or the chain from `cluster`.
// Calls `visit` for every entry in use, in order, up to the first never-used entry or the
// directory's end; `visit` returns false to stop early. An entry whose name the format forbids
// is damage and left out; one whose name repeats an earlier entry's, letters compared without
// regard to case, is given a distinct name (see DistinctNames in directory.cpp). A chain that
// breaks (see ChainWalker) ends the directory after the clusters before the break. Returns false
// when the directory is damaged: its first cluster is no cluster of a chain, its chain runs on
// past the 65,536 entries a directory can hold, or its bytes lie outside the image. `work` is
// added to.
bool read_directory(const ImageSource& image, const Volume& volume, FatReader& fat,
                    std::uint32_t cluster, const EntryVisitor& visit, DirectoryWork& work);

}  // namespace pc::dos::fat
