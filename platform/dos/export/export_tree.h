// A disk-usage export (the JSON file that ncdu and gdu write with -o) held in memory as a compact
// tree: one fixed-size record per entry, each directory's entries side by side, names in one arena.
//
// The export is read once, front to back, by a streaming parser: no document tree is built and
// no recursion follows the file's nesting, so memory is the tree itself (about 50 bytes an entry
// plus its name) and any depth up to kMaxDepth loads. Anything that is not a well-formed export of
// format major version 1 is refused with a one-line reason.
//
// A large plain file is read in parts side by side: each part begins at a directory's array
// inside the tree and is parsed on a thread of its own into a piece of the tree, and the pieces
// are joined in order. The result is the same tree as reading front to back; whenever a part
// does not fit the text around it (text that is not a well-formed export, for one), the file is
// read again front to back, which names the fault.
//
// What an entry becomes:
//   size       the disk usage the scanner measured ("dsize"; 0 when absent); directories 0
//   date       "mtime"; without it the export's "timestamp"; without that, `fallback_time`
//   attributes directory; hidden for a name starting with "."; read-only when "mode" lacks the
//              owner's write bit; system for "notreg"; archive for every entry that is not a
//              directory
//   identity   "ino" with the device ("dev", inherited from the parent when absent); the links
//              are "nlink", or 2 for "hlnkc" without it. An entry without "ino" has one link,
//              so that it counts on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/listing.h"

namespace pc::dos::du_export {

class ExportInput;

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

struct Directory {
  std::uint32_t first = 0, count = 0;     // its entries: nodes [first, first + count)
  std::uint32_t subdirs_first = 0, subdirs_count = 0;  // its subdirectories, by name, in subdirs()
  std::uint32_t parent = 0;               // the root is its own parent
  std::uint16_t wr_time = 0, wr_date = 0;
};

class ExportTree {
 public:
  // Reads the whole export from `input`. On failure returns null and puts a one-line reason in
  // `error`. `part_bytes` (0: chosen from the size and the cores) is the size of the parts read
  // side by side when the input allows reading at offsets, on at most `threads` threads (0: one a
  // core, up to eight); one reads the input front to back.
  static std::unique_ptr<ExportTree> load(ExportInput& input, std::time_t fallback_time, std::string& error,
                                          std::size_t part_bytes = 0, std::size_t threads = 0);
  // A load that keeps the directories alone hands each file to a sink instead: the index (in
  // directories()) of the directory that holds it, and the file, whose name lasts only the call.
  using FileSink = std::function<void(std::uint32_t directory, const Node& file)>;
  // Reads the whole export front to back as load() does, but keeps only its directories: every
  // file goes to `sink`, so that each directory's entries are its subdirectories alone.
  static std::unique_ptr<ExportTree> load_directories(ExportInput& input, std::time_t fallback_time,
                                                      std::string& error, const FileSink& sink);
  // The same from bytes in memory (tests, fuzzing).
  static std::unique_ptr<ExportTree> load_bytes(std::string_view bytes, std::time_t fallback_time,
                                                std::string& error, std::size_t part_bytes = 0);

  // Reading the parts where no memory is shared with the reader of the whole (a web page's
  // workers). part_starts gives where the parts that `part_bytes` cuts the input into begin
  // (none: it is not read in parts); given `complete`, it also finds them in an input that is
  // still arriving: a read that fails (the bytes are not there yet) ends the search, and the
  // starts found before it are final, with *complete false. read_parts reads parts `first`, `first + step`, ... of
  // those, as load() reads them on its threads, each into bytes: empty for a part that cannot be
  // read as one; it reads the input only before the first start and within those parts.
  // load_with_parts reads the input as load() does, but takes each part's bytes from
  // `saved(index)` (empty when there are none) in place of reading the part. Bytes of another
  // build, another part or another fallback time are not taken: a part not taken is read there.
  using SavedPart = std::function<std::string(std::size_t index)>;
  static std::vector<std::uint64_t> part_starts(const ExportInput& input, std::size_t part_bytes,
                                                bool* complete = nullptr);
  // The same search for an input still arriving, gone on with from where it stopped the last
  // time (`search` begins empty and is kept between calls, the input growing): its starts are
  // those part_starts with `complete` gives, and it returns what that sets *complete to. Each
  // call reads only what the calls before it did not reach.
  struct PartStartSearch {
    std::vector<std::uint64_t> starts;
    std::uint64_t nominal = 0;  // where the next start is looked for from
    bool begun = false;         // the top directory has been found
  };
  static bool continue_part_starts(const ExportInput& input, std::size_t part_bytes, PartStartSearch& search);
  static std::vector<std::string> read_parts(const ExportInput& input, std::time_t fallback_time,
                                             std::size_t part_bytes, const std::vector<std::uint64_t>& starts,
                                             std::size_t first, std::size_t step);
  static std::unique_ptr<ExportTree> load_with_parts(ExportInput& input, std::time_t fallback_time,
                                                     std::string& error, std::size_t part_bytes,
                                                     const SavedPart& saved);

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

 private:
  friend class Loader;
  static constexpr unsigned kBlockBits = 12;
  static constexpr std::size_t kBlockMask = (std::size_t{1} << kBlockBits) - 1;

  Node& append_node();
  const char* keep_name(std::string_view name);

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
  std::size_t parts_ = 1;
};

}  // namespace pc::dos::du_export
