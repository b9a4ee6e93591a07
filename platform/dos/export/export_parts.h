// A large plain export read in parts side by side: each part begins at a directory's array inside
// the tree and is read by a loader of its own (export_loader.h) into a piece of the tree, and the
// pieces are joined in order. The result is the same tree as reading front to back; whenever a
// part does not fit the text around it (text that is not a well-formed export, for one), the
// caller reads the file again front to back, which names the fault.
//
// The parts are read on threads here; the page reads them in its workers (part_bytes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "dos/export/export_loader.h"
#include "dos/export/export_tree.h"

namespace pc::dos::du_export {

class ExportInput;

// The part plan. An export smaller than kPartsFrom is read front to back (readers side by side
// cost more than they save there), and at most kMaxPartReaders read at once.
inline constexpr std::uint64_t kPartsFrom = 8u << 20;
inline constexpr std::size_t kMaxPartReaders = 8;
// How many readers read parts side by side on a machine of `cores` cores (1: none).
std::size_t part_readers(std::size_t cores);
// The size of the parts that `readers` readers cut an export of `size` bytes into, or 0 when it
// is read front to back: a few parts a reader, so that a slow one does not hold up the rest.
std::size_t part_bytes_for(std::uint64_t size, std::size_t readers);

// Where the parts that `part_bytes` cuts the input into begin (none: it is not read in parts).
// Given `complete`, it also finds them in an input that is still arriving: a read that fails
// (the bytes are not there yet) ends the search, and the starts found before it are final, with
// *complete false.
std::vector<std::uint64_t> part_starts(const ExportInput& input, std::size_t part_bytes, bool* complete = nullptr);
// The same search for an input still arriving, gone on with from where it stopped the last time
// (`search` begins empty and is kept between calls, the input growing): its starts are those
// part_starts with `complete` gives, and it returns what that sets *complete to. Each call reads
// only what the calls before it did not reach.
struct PartStartSearch {
  std::vector<std::uint64_t> starts;
  std::uint64_t nominal = 0;  // where the next start is looked for from
  bool begun = false;         // the top directory has been found
};
bool continue_part_starts(const ExportInput& input, std::size_t part_bytes, PartStartSearch& search);

// One part of the text: [begin, end), and once read, its piece and the loader that read it.
struct Part {
  std::uint64_t begin = 0, end = 0;
  std::unique_ptr<ExportTree> piece;
  std::unique_ptr<Loader> loader;
  bool read = false;
};

// Reads one part on the calling thread; never throws (a part that fails is simply not read).
// `levels`: the nesting shared by the parts read side by side (see Loader).
void read_part(const ExportInput& input, Part& part, bool last, std::time_t fallback_time,
               const Loader::Surroundings& around, std::atomic<std::size_t>* levels = nullptr) noexcept;
// Reads the text before the parts with `loader`, and sets out the parts that `part_bytes` cuts the
// rest into (or that begin at `known_starts`) and what they inherit from it. False when the input
// is not to be read in parts.
bool plan_parts(const ExportInput& input, std::size_t part_bytes, Loader& loader, std::vector<Part>& parts,
                Loader::Surroundings& around, const std::vector<std::uint64_t>* known_starts = nullptr);

// Reads the text in parts side by side on a thread a core, up to kMaxPartReaders and at most
// `readers` (0: no other bound), each about `part_bytes` long (0: as the part plan gives), or returns null to
// have it read front to back: when it is too small to gain, cannot be read at offsets, or any
// part does not fit.
std::unique_ptr<ExportTree> load_in_parts(const ExportInput& input, std::time_t fallback_time, std::size_t part_bytes,
                                          std::size_t readers);
// The same one part at a time, each part taken over by `take` (which fills in its piece and its
// loader and returns true) or else read here.
using TakePart = std::function<bool(std::size_t index, Part& part)>;
std::unique_ptr<ExportTree> load_in_parts(const ExportInput& input, std::time_t fallback_time, std::size_t part_bytes,
                                          const TakePart& take);

}  // namespace pc::dos::du_export
