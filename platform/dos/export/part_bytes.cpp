/*
 * Turns what was read of one part of an export into a byte string and back, and drives both ends.
 * read_parts() plans the parts, reads its share of them and saves each; load_export_with_parts()
 * gives load_in_parts() a callback that restores them. The bytes carry no field tags, so save()
 * and restore() must go through the fields in the same order. restore() checks indices and name
 * offsets before it gives out a loader, since they are used to address memory.
 */
#include "dos/export/part_bytes.h"

#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "dos/dos.h"
#include "dos/export/export_parts.h"

namespace pc::dos::du_export {
namespace {

// Plain records written as their bytes, in arrays led by their count: the bytes are read back only
// by the same build (the layout is checked), never kept.
class SavedWriter {
 public:
  template <typename T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  template <typename T>
  void put_array(const T* values, std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    put(static_cast<std::uint64_t>(count));
    if (count > 0) out_.append(reinterpret_cast<const char*>(values), count * sizeof(T));
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Views the bytes without owning them, so they must outlive the reader and the pointers
// get_raw_array() gives out. What is read is dropped from the front, so calls must follow the
// order of the puts.
class SavedReader {
 public:
  explicit SavedReader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool get(T& value) {
    if (bytes_.size() < sizeof value) return false;
    std::memcpy(&value, bytes_.data(), sizeof value);
    bytes_.remove_prefix(sizeof value);
    return true;
  }
  template <typename T>
  bool get_array(std::vector<T>& values) {
    std::uint64_t count = 0;
    // Dividing keeps a huge count from overflowing a product, and refuses it before resize()
    // allocates. With 20 bytes left and 8-byte records, a count of 3 fails against 2.
    if (!get(count) || count > bytes_.size() / sizeof(T)) return false;
    values.resize(static_cast<std::size_t>(count));
    if (count > 0) std::memcpy(values.data(), bytes_.data(), values.size() * sizeof(T));
    bytes_.remove_prefix(values.size() * sizeof(T));
    return true;
  }
  // An array left where it lies: its count and its first byte (the records may be unaligned).
  template <typename T>
  bool get_raw_array(std::size_t& count, const char*& first) {
    std::uint64_t n = 0;
    if (!get(n) || n > bytes_.size() / sizeof(T)) return false;
    count = static_cast<std::size_t>(n);
    first = bytes_.data();
    bytes_.remove_prefix(count * sizeof(T));
    return true;
  }
  bool done() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

constexpr std::uint32_t kSavedMagic = 0x51505431;  // "QPT1"

}  // namespace

// Names go into one block of their own, each NUL-terminated; a node keeps its name's offset
// there, or kNoName.
std::string PartCodec::save(const Loader& part, const ExportTree& piece, const PartAbout& about) {
  using Step = Loader::Step;
  const Loader::Handover& handed = part.handover();
  constexpr std::uint32_t kNoName = std::numeric_limits<std::uint32_t>::max();
  std::string names;
  // Nodes and spine share the one block. Names "A.TXT" and "BIN" get offsets 0 and 6 and leave the
  // block 10 bytes long.
  const auto name_of = [&](const Node& n) {
    if (!n.name) return kNoName;
    const auto at = static_cast<std::uint32_t>(names.size());
    names.append(n.name, n.name_length);
    names.push_back('\0');
    return at;
  };
  // put_array() needs one contiguous run, so the nodes are copied out in index order, which keeps
  // the indices in the directories and subdirs valid.
  std::vector<Node> nodes(piece.node_count_);
  std::vector<std::uint32_t> node_names(nodes.size()), spine_names(handed.spine.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i] = piece.node(i);
    node_names[i] = name_of(nodes[i]);
  }
  for (std::size_t i = 0; i < handed.spine.size(); ++i) spine_names[i] = name_of(handed.spine[i]);

  SavedWriter w;
  w.put(kSavedMagic);
  // Packs three record sizes into one word: sizes of 40, 24 and 32 would give 0x281820.
  w.put(static_cast<std::uint32_t>(sizeof(Node) << 16 | sizeof(Directory) << 8 | sizeof(Step)));
  w.put(about);
  w.put(handed.around);
  w.put(handed.used);
  w.put(handed.deepest);
  w.put(handed.closed_outside);
  w.put_array(nodes.data(), nodes.size());
  w.put_array(node_names.data(), node_names.size());
  w.put_array(piece.directories_.data(), piece.directories_.size());
  w.put_array(piece.subdirs_.data(), piece.subdirs_.size());
  w.put_array(handed.spine.data(), handed.spine.size());
  w.put_array(spine_names.data(), spine_names.size());
  w.put_array(handed.steps.data(), handed.steps.size());
  w.put_array(handed.first_links.data(), handed.first_links.size());
  w.put_array(names.data(), names.size());
  return w.take();
}

// The piece must come in empty, as saved indices count from its first node. On null it may be
// partly filled and must not be used.
std::unique_ptr<Loader> PartCodec::restore(std::string_view bytes, const PartAbout& about, ExportTree& piece) {
  using Step = Loader::Step;
  constexpr std::uint32_t kNoName = std::numeric_limits<std::uint32_t>::max();
  SavedReader r(bytes);
  std::uint32_t magic = 0, layout = 0;
  PartAbout saved_about;
  Loader::Handover handed;
  // The magic and layout come first because the records after them can be read as raw bytes only
  // if their sizes match.
  if (!r.get(magic) || magic != kSavedMagic || !r.get(layout) ||
      layout != (sizeof(Node) << 16 | sizeof(Directory) << 8 | sizeof(Step)) || !r.get(saved_about) ||
      !(saved_about == about) || !r.get(handed.around))
    return nullptr;
  // The nodes and the names are copied once, straight into the piece.
  std::size_t node_count = 0, names_size = 0;
  const char* saved_nodes = nullptr;
  const char* saved_names = nullptr;
  std::vector<std::uint32_t> node_names, spine_names;
  if (!r.get(handed.used) || !r.get(handed.deepest) || !r.get(handed.closed_outside) ||
      !r.get_raw_array<Node>(node_count, saved_nodes) || !r.get_array(node_names) ||
      !r.get_array(piece.directories_) || !r.get_array(piece.subdirs_) || !r.get_array(handed.spine) ||
      !r.get_array(spine_names) || !r.get_array(handed.steps) || !r.get_array(handed.first_links) ||
      !r.get_raw_array<char>(names_size, saved_names) || !r.done() || node_names.size() != node_count ||
      spine_names.size() != handed.spine.size())
    return nullptr;
  // The copied nodes still hold the name pointers of the saving side, which mean nothing here
  // until the loop over node_names replaces them.
  for (std::size_t i = 0; i < node_count; ++i) std::memcpy(&piece.append_node(), saved_nodes + i * sizeof(Node), sizeof(Node));
  // Every index the piece holds must lie inside it, as graft() takes them on trust.
  const std::size_t nodes_size = node_count;
  const auto node_in = [&](std::uint64_t i) { return i < nodes_size; };
  const auto directory_in = [&](std::uint64_t i) { return i < piece.directories_.size(); };
  for (const Directory& d : piece.directories_) {
    // Testing the start first keeps the subtraction from wrapping. With 10 nodes, first 8 and
    // count 3 is refused, as only 2 remain; first 10 with count 0 passes.
    if (d.first > nodes_size || d.count > nodes_size - d.first ||
        d.subdirs_first > piece.subdirs_.size() || d.subdirs_count > piece.subdirs_.size() - d.subdirs_first ||
        (d.parent != Loader::kOutside && !directory_in(d.parent)))
      return nullptr;
  }
  for (const std::uint32_t s : piece.subdirs_)
    if (!node_in(s) || !directory_in(piece.node(s).directory)) return nullptr;
  // The counts of the entries steps must add up to exactly the spine's length, so that the steps
  // neither run past it nor leave nodes over.
  std::size_t entries = 0;
  for (const Step& step : handed.steps) {
    if (step.kind == Step::entries) entries += step.count;
    if (step.kind == Step::open && !directory_in(step.frame.directory)) return nullptr;
  }
  if (entries != handed.spine.size()) return nullptr;
  for (const Node& n : handed.spine)
    if ((n.attrib & _A_SUBDIR) && !directory_in(n.directory)) return nullptr;

  // The names, NUL-terminated in their block, become the piece's arena.
  if (names_size > 0 && saved_names[names_size - 1] != '\0') return nullptr;
  std::unique_ptr<char[]> block(new char[names_size + 1]);
  if (names_size > 0) std::memcpy(block.get(), saved_names, names_size);
  // Moving the unique_ptr into the arena leaves the characters where they are, so base stays good.
  const char* const base = block.get();
  piece.arena_.push_back(std::move(block));
  const auto name_at = [&](std::uint32_t at, std::uint8_t length, const char*& name) {
    if (at == kNoName) {
      name = nullptr;
      return true;
    }
    // The name and its NUL must both fit. In a block of 12 bytes, offset 8 allows a length of 3,
    // with the NUL at 11; a length of 4 is refused.
    if (at > names_size || length >= names_size - at || base[at + length] != '\0') return false;
    name = base + at;
    return true;
  };
  for (std::size_t i = 0; i < node_count; ++i) {
    Node& n = piece.blocks_[i >> ExportTree::kBlockBits][i & ExportTree::kBlockMask];
    if (!name_at(node_names[i], n.name_length, n.name)) return nullptr;
  }
  for (std::size_t i = 0; i < spine_names.size(); ++i) {
    Node& n = handed.spine[i];
    if (!name_at(spine_names[i], n.name_length, n.name)) return nullptr;
  }
  return std::make_unique<Loader>(piece, static_cast<std::time_t>(about.fallback_time), std::move(handed));
}

namespace {

// Both the saving and the restoring side build their key here, so a different part size or
// fallback time makes restore() return null.
PartAbout about_part(const Part& part, std::size_t part_bytes, std::time_t fallback_time) {
  return {part.begin, part.end, part_bytes, static_cast<std::int64_t>(fallback_time)};
}

}  // namespace

std::vector<std::string> read_parts(const ExportInput& input, std::time_t fallback_time, std::size_t part_bytes,
                                    const std::vector<std::uint64_t>& starts, std::size_t first, std::size_t step) {
  std::vector<std::string> out;
  try {
    ExportTree head;
    Loader loader(head, fallback_time);
    std::vector<Part> parts;
    Loader::Surroundings around;
    // A step of 0 would never advance the loop below.
    if (step == 0 || !plan_parts(input, part_bytes, loader, parts, around, &starts)) return out;
    for (std::size_t i = first; i < parts.size(); i += step) {
      Part& part = parts[i];
      read_part(input, part, i + 1 == parts.size(), fallback_time, around);
      // An unread part still adds an empty string, so out[k] is part first + k * step: with first
      // 1 and step 3, out[2] is part 7. restore() turns an empty string down at the magic.
      out.push_back(part.read ? PartCodec::save(*part.loader, *part.piece, about_part(part, part_bytes, fallback_time))
                              : std::string());
      // Frees this part's piece and loader before the next part is read, so that they don't pile
      // up.
      part = Part{};
    }
  } catch (const std::bad_alloc&) {
    // The parts not read are read by the reader of the whole.
  }
  return out;
}

std::unique_ptr<ExportTree> load_export_with_parts(ExportInput& input, std::time_t fallback_time, std::string& error,
                                                   std::size_t part_bytes, const SavedPart& saved) {
  const TakePart take = [&](std::size_t index, Part& part) {
    part.piece = std::make_unique<ExportTree>();
    // The string from saved() lives only until this statement ends, which is enough because
    // restore() copies the nodes and names it keeps.
    part.loader = PartCodec::restore(saved(index), about_part(part, part_bytes, fallback_time), *part.piece);
    return part.loader != nullptr;
  };
  try {
    if (auto tree = load_in_parts(input, fallback_time, part_bytes, take)) return tree;
  } catch (const std::bad_alloc&) {
    // Read front to back, which says so if memory is short there as well.
  }
  // Reached both when load_in_parts() gives no tree and when memory ran out; only this call is
  // given `error` to fill.
  return load_front_to_back(input, fallback_time, error);
}

}  // namespace pc::dos::du_export
