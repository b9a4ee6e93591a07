// A part's reading as bytes, for a reader of parts that shares no memory with the reader of the
// whole: the page's workers each read some parts of a large export (read_parts) and hand their
// bytes over, and the program takes them over in place of reading those parts itself
// (load_export_with_parts). The bytes are read back only by the same build (the layout is
// checked), never kept. Built into the page's build (and the tests), not into the program on Linux,
// which reads its parts on threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/export/export_loader.h"
#include "dos/export/export_tree.h"

namespace pc::dos::du_export {

class ExportInput;

// Which part of which reading some bytes hold.
struct PartAbout {
  std::uint64_t begin = 0, end = 0, part_bytes = 0;
  std::int64_t fallback_time = 0;
  bool operator==(const PartAbout&) const = default;
};

class PartCodec {
 public:
  // What the loader of a part hands over and the piece it read, as bytes, with `about`.
  static std::string save(const Loader& part, const ExportTree& piece, const PartAbout& about);
  // The loader of a part and its piece back from save()'s bytes, or null when they are not such
  // bytes or were saved about another part.
  static std::unique_ptr<Loader> restore(std::string_view bytes, const PartAbout& about, ExportTree& piece);
};

// Reads parts `first`, `first + step`, ... of those that begin at `starts` (part_starts), as
// load_export reads them on its threads, each into bytes: empty for a part that cannot be read as
// one. It reads the input only before the first start and within those parts.
std::vector<std::string> read_parts(const ExportInput& input, std::time_t fallback_time, std::size_t part_bytes,
                                    const std::vector<std::uint64_t>& starts, std::size_t first, std::size_t step);

// Reads the input as load_export does, but takes each part's bytes from `saved(index)` (empty when
// there are none) in place of reading the part. Bytes of another build, another part or another
// fallback time are not taken: a part not taken is read here.
using SavedPart = std::function<std::string(std::size_t index)>;
std::unique_ptr<ExportTree> load_export_with_parts(ExportInput& input, std::time_t fallback_time, std::string& error,
                                                   std::size_t part_bytes, const SavedPart& saved);

}  // namespace pc::dos::du_export
