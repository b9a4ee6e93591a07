#include "dos/fat/directory.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/fat/bytes.h"

namespace pc::dos::fat {
namespace {

constexpr std::uint8_t kNeverUsed = 0x00;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kKanjiE5 = 0x05;  // a first byte of 0xE5 is stored as 0x05
constexpr std::uint8_t kVolumeLabel = 0x08;
constexpr std::uint8_t kLongNameMask = 0x3F;
constexpr std::uint8_t kLongName = 0x0F;
// A directory holds at most 65,536 entries (2 MiB): a chain that goes on past that has run into
// other data, and reading on would only cost time.
constexpr std::uint64_t kMaxDirectoryBytes = 65536 * kEntryBytes;

constexpr unsigned kNameBytes = 11;

std::string trimmed(const std::uint8_t* bytes, unsigned length) {
  while (length > 0 && bytes[length - 1] == ' ') --length;
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Whether the eleven name bytes are a short name the format allows: no control byte (0x05 in
// front stands for 0xE5), none of the separators and wildcards, no full stop outside the entries
// "." and "..", and not a blank in front (which an all-blank name has too). Lower-case letters
// are let through: names are compared without regard to case.
bool allowed_short_name(const std::uint8_t* raw) {
  const std::string_view bytes(reinterpret_cast<const char*>(raw), kNameBytes);
  if (bytes == ".          " || bytes == "..         ") return true;
  if (raw[0] == ' ') return false;
  for (unsigned i = 0; i < kNameBytes; ++i) {
    const std::uint8_t b = raw[i];
    if (b < 0x20 && !(i == 0 && b == kKanjiE5)) return false;
    if (b >= 0x20 && std::strchr("\"*+,./:;<=>?[\\]|", b)) return false;
  }
  return true;
}

enum class Slot { entry, skip, end };

// A slot whose name the format forbids is damage: it is left out like a deleted entry, and the
// rest of the directory is read on.
Slot classify(const std::uint8_t* raw) {
  if (raw[0] == kNeverUsed) return Slot::end;
  if (raw[0] == kDeleted) return Slot::skip;
  std::uint8_t attrib = raw[11];
  if ((attrib & kLongNameMask) == kLongName || (attrib & kVolumeLabel)) return Slot::skip;
  if (!allowed_short_name(raw)) return Slot::skip;
  return Slot::entry;
}

std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = fold_case(c);
  return out;
}

// The names of one directory as they are listed, all distinct without regard to case. A name
// that repeats an earlier one, as only a damaged directory holds, is listed the way a repair
// tool renames it: with a numeric tail "~N" on its first part, cut so that the part keeps to
// eight bytes ("REPORT.TXT" becomes "REPORT~1.TXT", "LONGNAME" becomes "LONGNA~1"), N being
// the smallest that gives a name not listed yet. A second "." or ".." is left out.
//
// The names a tail of D digits can give a repeat are those of its stem: the first part cut to
// 7 - D bytes, and the extension. Repeats that share a stem share the names it gives, and a name
// once listed stays listed, so each stem keeps the tail its next name is looked for from: every
// name tried is then tried once, and numbering costs time in proportion to the entries.
class DistinctNames {
 public:
  explicit DistinctNames(DirectoryWork& work) : work_(work) {}

  // False when the entry is to be left out; otherwise `name` is made distinct from every name
  // admitted before it.
  bool admit(std::string& name) {
    if (take(folded(name))) return true;
    if (name == "." || name == "..") return false;
    const std::size_t dot = name.find('.');
    const std::string_view base = std::string_view(name).substr(0, dot);
    const std::string_view extension = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
    std::uint64_t first_tail = 1;  // the smallest of D digits
    for (unsigned digits = 1;; ++digits, first_tail *= 10) {
      const std::string stem = std::string(base.substr(0, 8 - std::min<std::size_t>(8, digits + 1)));
      std::string key = std::to_string(digits);
      key.append(":").append(folded(stem)).append(folded(extension));
      std::uint64_t& tail = next_tail_.try_emplace(std::move(key), first_tail).first->second;
      for (; tail < first_tail * 10; ++tail) {
        std::string candidate = stem + "~" + std::to_string(tail) + std::string(extension);
        if (take(folded(candidate))) {
          ++tail;
          name = std::move(candidate);
          return true;
        }
      }
    }
  }

 private:
  bool take(std::string folded_name) {
    ++work_.names_tried;
    return taken_.insert(std::move(folded_name)).second;
  }

  DirectoryWork& work_;
  std::unordered_set<std::string> taken_;                     // folded names listed so far
  std::unordered_map<std::string, std::uint64_t> next_tail_;  // digits, folded stem and extension: the tail to try next
};

// Decodes a raw entry at byte `offset` of the image and hands it to `visit` under the name
// `names` admits it by.
bool visit_entry(const std::uint8_t* raw, std::uint64_t offset, FatType type, DistinctNames& names,
                 const EntryVisitor& visit) {
  std::string name = short_name(raw);
  if (!names.admit(name)) return true;
  Entry meta;
  meta.attrib = raw[11];
  meta.wr_time = le16(raw + 22);
  meta.wr_date = le16(raw + 24);
  meta.size = le32(raw + 28);
  meta.device = 0;
  meta.inode = offset;
  meta.links = 1;
  std::uint32_t first_cluster = le16(raw + 26);
  // The high half of the cluster number exists on FAT32 only; elsewhere the word means other things.
  if (type == FatType::fat32) first_cluster |= std::uint32_t{le16(raw + 20)} << 16;
  return visit(name, meta, first_cluster);
}

// Hands the entries of one stretch of directory bytes to `visit`. Returns false once the
// directory's end is reached or `visit` asked to stop.
bool visit_slots(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, FatType type,
                 DistinctNames& names, const EntryVisitor& visit, DirectoryWork& work) {
  for (std::size_t at = 0; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
    const std::uint8_t* raw = bytes.data() + at;
    ++work.slots_read;
    switch (classify(raw)) {
      case Slot::end:
        return false;
      case Slot::skip:
        break;
      case Slot::entry:
        if (!visit_entry(raw, offset + at, type, names, visit)) return false;
        break;
    }
  }
  return true;
}

}  // namespace

std::string short_name(const std::uint8_t* raw) {
  std::string name = trimmed(raw, 8);
  if (!name.empty() && static_cast<std::uint8_t>(name[0]) == kKanjiE5) name[0] = char(0xE5);
  std::string extension = trimmed(raw + 8, 3);
  if (!extension.empty()) name += "." + extension;
  return name;
}

bool read_directory(const ImageSource& image, const Volume& volume, FatReader& fat,
                    std::uint32_t cluster, const EntryVisitor& visit, DirectoryWork& work) {
  std::vector<std::uint8_t> bytes;
  DistinctNames names(work);
  if (cluster == 0) {
    if (volume.type == FatType::fat32) return false;  // FAT32 has no fixed root region
    bytes.resize(std::size_t{volume.root_entries} * kEntryBytes);
    if (!image.read(volume.root_offset, bytes)) return false;
    visit_slots(bytes, volume.root_offset, volume.type, names, visit, work);
    return true;
  }
  bytes.resize(volume.cluster_bytes());
  std::uint64_t read = 0;
  ChainWalker chain(fat, volume, cluster);
  for (; chain.valid(); chain.advance()) {
    if (read >= kMaxDirectoryBytes) return false;
    read += bytes.size();
    std::uint64_t offset = volume.cluster_offset(chain.cluster());
    if (!image.read(offset, bytes)) return false;
    if (!visit_slots(bytes, offset, volume.type, names, visit, work)) return true;
  }
  // A chain that breaks keeps the clusters before the break; one that breaks on its first
  // cluster leaves nothing of the directory.
  return !chain.broken() || read > 0;
}

}  // namespace pc::dos::fat
