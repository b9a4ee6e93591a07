// A disk-usage export (the JSON file that ncdu and gdu write with -o) held in memory as a compact
// tree: one fixed-size record per entry, each directory's entries side by side, names in one arena,
// and the queries the drive answers from it. Memory is about 50 bytes an entry plus its name.
// export_read.h reads an export into one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/listing.h"

namespace pc::dos::du_export {

// Deeper nesting is refused: the program walks the tree by paths, whose cost grows with depth.
inline constexpr std::size_t kMaxDepth = 200000;
// A longer name (only a writer that rewrites bytes can make one) is shortened to this many bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

struct Node {
  const char* name = nullptr;  // into the tree's arena, NUL-terminated there
  std::int64_t size = 0;
  std::uint64_t device = 0, inode = 0;
  std::uint32_t links = 1;
  std::uint32_t directory = 0;  // for a subdirectory: its index in ExportTree::directories()
  std::uint16_t wr_time = 0, wr_date = 0;
  std::uint8_t attrib = 0;
  std::uint8_t name_length = 0;
  bool shown_as_stored = true;  // the program sees the name as it is (name_mapping.h)

  std::string_view name_view() const { return {name, name_length}; }
};

// `bytes` rounded up to whole clusters of `cluster` bytes, and at least one: the space a file of
// that size takes on such a drive.
inline std::uint64_t whole_clusters(std::uint64_t bytes, std::uint64_t cluster) {
  const std::uint64_t count = bytes / cluster + (bytes % cluster != 0);
  return (count ? count : 1) * cluster;
}

struct Directory {
  std::uint32_t first = 0, count = 0;     // its entries: nodes [first, first + count)
  std::uint32_t subdirs_first = 0, subdirs_count = 0;  // its subdirectories, by name, in subdirs()
  std::uint32_t parent = 0;               // the root is its own parent
  std::uint16_t wr_time = 0, wr_date = 0;
  // Where it stands among its parent's entries: after this many of the parent's files (Quarlix's
  // own exports record it where it is not after them all).
  static constexpr std::uint32_t kAfterFiles = UINT32_MAX;
  std::uint32_t files_before = kAfterFiles;
};

class ExportTree {
 public:
  ExportTree();
  ~ExportTree();
  ExportTree(const ExportTree&) = delete;
  ExportTree& operator=(const ExportTree&) = delete;

  // Every node index lies below this (after reading in parts, a few indices between the parts'
  // pieces are left unused).
  std::size_t node_count() const { return node_count_; }
  // How many parts were read side by side to build the tree (1: it was read front to back).
  std::size_t parts() const { return parts_; }
  const Node& node(std::size_t i) const { return blocks_[i >> kBlockBits][i & kBlockMask]; }
  const std::vector<Directory>& directories() const { return directories_; }
  static constexpr std::uint32_t root() { return 0; }

  // The subdirectory stored as `name` in directory `dir`, or -1.
  std::int64_t find_subdirectory(std::uint32_t dir, std::string_view name) const;
  // The directory that `components`, names as the program sees them (name_mapping.h), lead to
  // from the root, or -1.
  std::int64_t find(const std::vector<std::string_view>& components) const;
  // The subdirectory of `dir` that the program's name `component` stands for, or -1.
  std::int64_t find_shown(std::uint32_t dir, std::string_view component) const;

  // The listing the directory search delivers for `dir`: "." and ".." first, then the entries in
  // the order the export lists them, under the names the program sees.
  Listing listing(std::uint32_t dir) const;

  // Bytes the drive occupies by the program's rules on 512-byte clusters: each file rounded up to
  // whole clusters and at least one, a file with several links once, each subdirectory one
  // cluster.
  std::uint64_t used_clusters() const { return used_clusters_; }
  // When the scan was made, from the export's "timestamp"; false when it gives none.
  bool has_timestamp() const { return has_timestamp_; }
  std::int64_t timestamp() const { return timestamp_; }
  // The drive as Quarlix recorded it when it wrote the export (export_fields.h); `known` false for
  // an export that records none (ncdu's, gdu's) or not all of it.
  struct DriveRecord {
    bool known = false;
    int number = -1;  // 0 for A, 1 for B, ...
    std::uint64_t sector_bytes = 0, cluster_sectors = 0, total_clusters = 0, free_clusters = 0;
    bool has[5] = {};  // which of the five fields were given
  };
  const DriveRecord& drive_record() const { return drive_record_; }

  // What an export gives of a file's size, for a reader that counts it by another drive's rule
  // than the export's own (Node::size).
  struct FileSizes {
    bool has_length = false, has_blocks = false;  // whether "asize" and "dsize" were given
    std::uint64_t length = 0, blocks = 0;
    bool has_own_size = false;  // Quarlix recorded what its scan counted: Node::size is that
    std::uint64_t recorded_cluster = 0;  // bytes of a cluster of the drive Quarlix recorded; 0: none
  };
  // A loading that keeps the directories alone (load_export_directories) hands each file to a
  // sink instead: the index (in directories()) of the directory that holds it, and the file,
  // whose name lasts only the call.
  using FileSink = std::function<void(std::uint32_t directory, const Node& file, const FileSizes& sizes)>;

 private:
  friend class Loader;      // builds the tree
  friend class PartCodec;   // writes and reads a piece as bytes
  static constexpr unsigned kBlockBits = 12;
  static constexpr std::size_t kBlockMask = (std::size_t{1} << kBlockBits) - 1;

  static constexpr std::size_t kArenaBlock = 256u << 10;

  // Inline: the loader calls them once an entry.
  Node& append_node() {
    if ((node_count_ & kBlockMask) == 0) blocks_.emplace_back(new Node[kBlockMask + 1]);
    return blocks_.back()[node_count_++ & kBlockMask];
  }
  const char* keep_name(std::string_view name) {
    if (arena_left_ < name.size() + 1) {
      arena_.emplace_back(new char[kArenaBlock]);
      arena_next_ = arena_.back().get();
      arena_left_ = kArenaBlock;
    }
    char* kept = arena_next_;
    std::memcpy(kept, name.data(), name.size());
    kept[name.size()] = '\0';
    arena_next_ += name.size() + 1;
    arena_left_ -= name.size() + 1;
    return kept;
  }

  std::vector<std::unique_ptr<Node[]>> blocks_;  // fixed blocks: growth never copies the nodes
  std::size_t node_count_ = 0;
  std::vector<std::unique_ptr<char[]>> arena_;
  std::size_t arena_left_ = 0;
  char* arena_next_ = nullptr;
  std::vector<Directory> directories_;
  std::vector<std::uint32_t> subdirs_;  // node indices, each directory's run sorted by name
  std::uint64_t used_clusters_ = 0;
  bool has_timestamp_ = false;
  std::int64_t timestamp_ = 0;
  DriveRecord drive_record_;
  std::size_t parts_ = 1;
};

}  // namespace pc::dos::du_export
