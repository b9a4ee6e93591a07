#include "dos/export/export_loader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "dos/dos.h"
#include "dos/export/export_fields.h"
#include "dos/export/export_input.h"
#include "dos/name_mapping.h"

namespace pc::dos::du_export {
namespace {

constexpr std::uint64_t kCluster = 512;
constexpr std::uint64_t kMaxSize = std::numeric_limits<std::int64_t>::max();
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Whether `key` is the literal `text` (of the same length: the caller has checked the size), in
// one fixed-size comparison the compiler can inline.
template <std::size_t N>
bool same(std::string_view key, const char (&text)[N]) {
  return std::memcmp(key.data(), text, N - 1) == 0;
}

Field field_of(std::string_view key) {
  // By length first: an entry carries about eight fields, and this runs for each.
  switch (key.size()) {
    case 3:
      if (same(key, "dev")) return Field::dev;
      if (same(key, "ino")) return Field::ino;
      if (same(key, "uid")) return Field::uid;
      if (same(key, "gid")) return Field::gid;
      break;
    case 4:
      if (same(key, "name")) return Field::name;
      if (same(key, "mode")) return Field::mode;
      break;
    case 5:
      if (same(key, "asize")) return Field::asize;
      if (same(key, "dsize")) return Field::dsize;
      if (same(key, "hlnkc")) return Field::hlnkc;
      if (same(key, "nlink")) return Field::nlink;
      if (same(key, "mtime")) return Field::mtime;
      break;
    case 6:
      if (same(key, "notreg")) return Field::notreg;
      break;
    case 8:
      if (same(key, "excluded")) return Field::excluded;
      break;
    case 10:
      if (same(key, "read_error")) return Field::read_error;
      break;
    case kSizeField.size():
      if (key == kSizeField) return Field::own_size;
      break;
    case kStampField.size():
      if (key == kStampField) return Field::own_stamp;
      break;
    case kAttribField.size():
      if (key == kAttribField) return Field::own_attrib;
      break;
    case kFilesBeforeField.size():
      if (key == kFilesBeforeField) return Field::own_files_before;
      break;
    default:
      break;
  }
  return Field::other;
}

// The fields of the metadata that are read.
Meta meta_of(std::string_view key) {
  if (key == "timestamp") return Meta::timestamp;
  if (key.size() < 8 || key.compare(0, 8, "quarlix_") != 0) return Meta::other;
  if (key == kDriveField) return Meta::drive;
  if (key == kSectorBytesField) return Meta::sector_bytes;
  if (key == kClusterSectorsField) return Meta::cluster_sectors;
  if (key == kTotalClustersField) return Meta::total_clusters;
  if (key == kFreeClustersField) return Meta::free_clusters;
  return Meta::other;
}

// A quick hash of a short name, a word at a time.
std::size_t name_hash(std::string_view name) {
  std::uint64_t h = name.size() * 0x9E3779B97F4A7C15ull;
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
  }
  std::uint64_t tail = 0;
  for (; i < name.size(); ++i) tail = tail << 8 | static_cast<unsigned char>(name[i]);
  h = (h ^ tail) * 0x94D049BB133111EBull;
  return static_cast<std::size_t>(h ^ h >> 31);
}

const char* field_text(Field f) {
  static constexpr const char* kText[] = {"?",        "name",       "asize",    "dsize", "dev",
                                          "ino",      "hlnkc",      "nlink",    "read_error",
                                          "excluded", "notreg",     "uid",      "gid",   "mode",
                                          "mtime",    kAttribField.data(), kStampField.data(), kSizeField.data(),
                                          kFilesBeforeField.data()};
  return kText[static_cast<std::size_t>(f)];
}

std::int64_t clamp_time(const JsonNumber& n) {
  // Far beyond the years a DOS date holds, either way; dos_stamp clamps the rest.
  constexpr std::int64_t kFar = std::int64_t{1} << 40;
  if (!n.integer) return n.value < -1e12 ? -kFar : n.value > 1e12 ? kFar : static_cast<std::int64_t>(n.value);
  if (n.magnitude > static_cast<std::uint64_t>(kFar)) return n.negative ? -kFar : kFar;
  const auto m = static_cast<std::int64_t>(n.magnitude);
  return n.negative ? -m : m;
}

// A writer that stands U+FFFD for each byte that is not UTF-8 (gdu does) can make a 255-byte
// name three times as long. Such a name keeps its first 255 bytes, cut between characters.
void shorten(std::string& name) {
  std::size_t cut = kMaxNameBytes;
  for (int back = 0; back < 3 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++back) --cut;
  name.resize(cut);
}

}  // namespace

Loader::Loader(ExportTree& piece, std::time_t fallback_time, const Surroundings& around,
               std::atomic<std::size_t>* levels)
    : tree_(piece), fallback_time_(fallback_time), part_(true), levels_(levels) {
  handover_.around = around;
  has_timestamp_ = around.has_timestamp;
  sizes_as_seen_ = around.sizes_as_seen;
  timestamp_ = around.timestamp;
  frames_.push_back(outside_frame());
  contexts_.push_back(Context::directory);
}

Loader::Loader(ExportTree& piece, std::time_t fallback_time, Handover&& handover)
    : Loader(piece, fallback_time, handover.around) {
  handover_ = std::move(handover);
  used_ = handover_.used;
}

bool Loader::ready_for_parts(Surroundings& around) const {
  if (frames_.empty() || !frames_.front().info_seen || contexts_.back() != Context::directory) return false;
  around.device = frames_.front().device;
  around.has_timestamp = has_timestamp_;
  around.timestamp = timestamp_;
  around.sizes_as_seen = sizes_as_seen_;
  return true;
}

bool Loader::key(std::string_view key) {
  if (contexts_.back() == Context::info) field_ = field_of(key);
  else if (contexts_.back() == Context::meta) meta_key_ = meta_of(key);
  return true;
}

bool Loader::string(std::string_view text) {
  text_ = text;
  return scalar(Kind::string, {});
}

bool Loader::literal(JsonLiteral literal) {
  static_assert(static_cast<int>(Kind::null) == static_cast<int>(JsonLiteral::null) &&
                static_cast<int>(Kind::truth) == static_cast<int>(JsonLiteral::truth) &&
                static_cast<int>(Kind::falsity) == static_cast<int>(JsonLiteral::falsity));
  return scalar(static_cast<Kind>(literal), {});
}

bool Loader::start_object() {
  if (!deeper()) return false;
  if (contexts_.empty()) return fail("the export is not an array");
  switch (contexts_.back()) {
    case Context::top:
      if (top_index_ == 2) return open(Context::meta);
      if (top_index_ > 3) return open(Context::ignored);
      return fail(top_index_ < 2 ? "the format version is not a number" : "the directory tree is not an array");
    case Context::directory:
      info_ = Info{};
      info_.is_directory = !frames_.back().info_seen;
      return open(Context::info);
    case Context::info:
    case Context::meta:
    case Context::ignored:
      return open_ignored_value();
  }
  return false;
}
bool Loader::end_object() {
  const Context closed = contexts_.back();
  contexts_.pop_back();
  if (closed == Context::info && !finish_info()) return false;
  return value_done();
}

bool Loader::start_array() {
  if (!deeper()) return false;
  if (contexts_.empty()) return open(Context::top);
  switch (contexts_.back()) {
    case Context::top:
      if (top_index_ == 3) return begin_directory();
      if (top_index_ > 3) return open(Context::ignored);
      return fail(top_index_ < 2 ? "the format version is not a number" : "the export's metadata is not an object");
    case Context::directory:
      if (!frames_.back().info_seen) return fail("a directory's array does not begin with its info object");
      return begin_directory();
    case Context::info:
    case Context::meta:
    case Context::ignored:
      return open_ignored_value();
  }
  return false;
}
bool Loader::end_array() {
  const Context closed = contexts_.back();
  contexts_.pop_back();
  if (closed == Context::directory && !end_directory()) return false;
  if (closed == Context::top && top_index_ < 4) return fail("the export ends before its directory tree");
  return value_done();
}

bool Loader::fail(const std::string& what) {
  if (problem_.empty()) {
    problem_ = what;
  }
  return false;
}
// An object or array inside a file's info, the metadata or an ignored value is skipped, but
// where the info expects a number or a string it is an error.
bool Loader::open_ignored_value() {
  if (contexts_.back() == Context::info && field_ != Field::other) return wrong_type();
  return open(Context::ignored);
}

bool Loader::wrong_type() {
  return fail(std::string("the field \"") + field_text(field_) + "\" has a value of the wrong type");
}

bool Loader::deeper() {
  if (contexts_.size() >= kMaxDepth + 3) return fail("the export nests deeper than " + std::to_string(kMaxDepth) + " levels");
  return true;
}
bool Loader::open(Context c) {
  if (part_) {
    const std::ptrdiff_t depth = static_cast<std::ptrdiff_t>(contexts_.size()) - handover_.closed_outside;
    if (depth > handover_.deepest) {
      const auto more = static_cast<std::size_t>(depth - handover_.deepest);
      if (levels_ && levels_->fetch_add(more) + more >= kMaxDepth + 3)
        return fail("the parts nest deeper than " + std::to_string(kMaxDepth) + " levels together");
      handover_.deepest = depth;
    }
  }
  contexts_.push_back(c);
  return true;
}
// A value has ended in the container now on top.
bool Loader::value_done() {
  if (!contexts_.empty() && contexts_.back() == Context::top) ++top_index_;
  return true;
}

bool Loader::scalar(Kind kind, const JsonNumber& n) {
  if (contexts_.empty()) return fail("the export is not an array");
  switch (contexts_.back()) {
    case Context::top:
      if (top_index_ == 0 && !top_version(kind, n, true)) return false;
      if (top_index_ == 1 && !top_version(kind, n, false)) return false;
      if (top_index_ == 2) return fail("the export's metadata is not an object");
      if (top_index_ == 3) return fail("the directory tree is not an array");
      return value_done();
    case Context::meta:
      meta_field(kind, n);
      return true;
    case Context::directory:
      if (!frames_.back().info_seen) return fail("a directory's array does not begin with its info object");
      return fail("a directory holds a value that is neither a file (an object) nor a directory (an array)");
    case Context::info:
      return info_field(kind, n);
    case Context::ignored:
      return true;
  }
  return false;
}

bool Loader::top_version(Kind kind, const JsonNumber& n, bool major) {
  if (!major) {
    // Any later minor version reads as this one, however many digits it has.
    if (kind != Kind::number) return fail("the format's minor version is not a number");
    if (!n.whole || (n.negative && n.value != 0)) return fail("the format's minor version is not a whole number of zero or more");
    return true;
  }
  if (kind != Kind::number || !n.integer || (n.negative && n.magnitude != 0))
    return fail("it does not begin with a format version");
  if (major && n.magnitude != 1)
    return fail("format major version " + std::to_string(n.magnitude) + " cannot be read (only version 1)");
  return true;
}

// A field of the metadata: the scan's time, or Quarlix's record of the drive. A value of another
// type, or out of range, is left out, as an unknown field is.
void Loader::meta_field(Kind kind, const JsonNumber& n) {
  if (meta_key_ == Meta::timestamp) {
    if (kind != Kind::number) return;
    timestamp_ = clamp_time(n);
    has_timestamp_ = true;
    return;
  }
  if (meta_key_ == Meta::drive) {
    if (kind != Kind::string || text_.size() != 1) return;
    const char letter = static_cast<char>(text_[0] & ~0x20);  // either case
    if (letter < 'A' || letter > 'Z') return;
    drive_.number = letter - 'A';
    drive_.has[0] = true;
    sizes_as_seen_ = true;
  } else if (meta_key_ != Meta::other) {
    if (kind != Kind::number || !n.integer || n.negative) return;
    const auto at = static_cast<std::size_t>(meta_key_) - static_cast<std::size_t>(Meta::sector_bytes);
    std::uint64_t* const fields[] = {&drive_.sector_bytes, &drive_.cluster_sectors, &drive_.total_clusters,
                                     &drive_.free_clusters};
    constexpr std::uint64_t kMost[] = {65535, 65535, kMaxSize, kMaxSize};
    if (n.magnitude > kMost[at]) return;
    *fields[at] = n.magnitude;
    drive_.has[at + 1] = true;
  }
  drive_.known = drive_.has[0] && drive_.has[1] && drive_.has[2] && drive_.has[3] && drive_.has[4] &&
                 drive_.sector_bytes > 0 && drive_.cluster_sectors > 0 && drive_.free_clusters <= drive_.total_clusters;
}

bool Loader::unsigned_field(Kind kind, const JsonNumber& n, std::uint64_t& out, std::uint64_t limit) {
  if (kind != Kind::number) return wrong_type();
  if (n.integer && (!n.negative || n.magnitude == 0) && n.magnitude <= limit) {
    out = n.magnitude;
    return true;
  }
  const std::string f = std::string("the field \"") + field_text(field_) + "\" ";
  if (n.negative && (n.integer ? n.magnitude != 0 : n.value < 0)) return fail(f + "is negative");
  const bool too_big = n.integer ? n.magnitude > limit : n.value >= static_cast<double>(limit);
  if (too_big) return fail(f + (limit == kMaxSize ? "is past 2^63 bytes" : "is out of range"));
  return fail(f + "is not a whole number");
}

bool Loader::info_field(Kind kind, const JsonNumber& n) {
  switch (field_) {
    case Field::name:
      if (kind != Kind::string) return wrong_type();
      name_.assign(text_);
      info_.has_name = true;
      return true;
    case Field::asize:
      info_.has_asize = true;
      return unsigned_field(kind, n, info_.asize, kMaxSize);
    case Field::dsize:
      info_.has_dsize = true;
      return unsigned_field(kind, n, info_.dsize, kMaxSize);
    case Field::dev:
      info_.has_dev = true;
      return unsigned_field(kind, n, info_.dev, std::numeric_limits<std::uint64_t>::max());
    case Field::ino:
      info_.has_ino = true;
      return unsigned_field(kind, n, info_.ino, std::numeric_limits<std::uint64_t>::max());
    case Field::nlink:
      return unsigned_field(kind, n, info_.nlink, std::numeric_limits<std::uint64_t>::max());
    case Field::mode:
      info_.has_mode = true;
      return unsigned_field(kind, n, info_.mode, std::numeric_limits<std::uint64_t>::max());
    case Field::hlnkc:
    case Field::notreg:
    case Field::read_error:
      if (kind != Kind::truth && kind != Kind::falsity) return wrong_type();
      if (field_ == Field::hlnkc) info_.hlnkc = kind == Kind::truth;
      if (field_ == Field::notreg) info_.notreg = kind == Kind::truth;
      return true;
    case Field::mtime:
      if (kind != Kind::number) return wrong_type();
      info_.mtime = clamp_time(n);
      info_.has_mtime = true;
      return true;
    case Field::uid:
    case Field::gid:
      if (kind != Kind::number) return wrong_type();
      return true;
    case Field::own_attrib:
      info_.has_own_attrib = true;
      return unsigned_field(kind, n, info_.own_attrib, 0xFF);
    case Field::own_stamp:
      info_.has_own_stamp = true;
      return unsigned_field(kind, n, info_.own_stamp, 0xFFFFFFFF);
    case Field::own_size:
      info_.has_own_size = true;
      return unsigned_field(kind, n, info_.own_size, kMaxSize);
    case Field::own_files_before:
      info_.has_own_files_before = true;
      return unsigned_field(kind, n, info_.own_files_before, Directory::kAfterFiles - 1);
    case Field::excluded:  // a reason; the entry is shown as the writer listed it
    case Field::other:
      return true;
  }
  return true;
}

DosStamp Loader::stamp_of(const Info& info) {
  if (info.has_own_stamp)
    return {static_cast<std::uint16_t>(info.own_stamp >> 16), static_cast<std::uint16_t>(info.own_stamp & 0xFFFF)};
  const std::int64_t t = info.has_mtime ? info.mtime : has_timestamp_ ? timestamp_ : fallback_time_;
  if (t != last_time_ || !has_last_stamp_) {
    last_stamp_ = dos_stamp(static_cast<std::time_t>(t));
    last_time_ = t;
    has_last_stamp_ = true;
  }
  return last_stamp_;
}

bool Loader::check_name() {
  if (!info_.has_name) return fail("an entry has no name");
  if (name_.size() > kMaxNameBytes) shorten(name_);
  if (name_.empty() || name_ == "." || name_ == "..") return fail("an entry is named \"" + name_ + "\"");
  if (name_.find('\0') != std::string::npos) return fail("an entry's name holds a NUL character");
  return true;
}

// The attribute byte Quarlix recorded, or the one the other fields give. Whether the entry is a
// directory is the export's shape, whatever the byte says.
std::uint8_t Loader::attributes_of(const Info& info) const {
  if (info.has_own_attrib)
    return static_cast<std::uint8_t>((info.own_attrib & ~_A_SUBDIR) | (info.is_directory ? _A_SUBDIR : 0));
  return derived_attributes(info.is_directory, name_, info.has_mode, static_cast<std::uint32_t>(info.mode),
                            info.notreg);
}

bool Loader::charge(std::uint64_t clusters) {
  used_ += clusters;
  if (used_ > kMaxSize / kCluster) return fail("the export's sizes add up to more than 2^63 bytes");
  return true;
}

bool Loader::finish_info() {
  Frame& frame = frames_.back();
  const bool root = !part_ && frames_.size() == 1;
  if (info_.is_directory) {
    frame.info_seen = true;
    if (info_.has_dev) frame.device = info_.dev;
    const DosStamp stamp = stamp_of(info_);
    Directory& d = tree_.directories_[frame.directory];
    d.wr_date = stamp.date;
    d.wr_time = stamp.time;
    if (info_.has_own_files_before) d.files_before = static_cast<std::uint32_t>(info_.own_files_before);
    if (root) {
      if (!info_.has_name) return fail("the top directory has no name");
      return true;  // its name is the path that was scanned, not an entry
    }
    if (!check_name()) return false;
    Node& n = pending_[frame.own_entry];
    n.name = tree_.keep_name(name_);
    n.name_length = static_cast<std::uint8_t>(name_.size());
    n.shown_as_stored = maps_to_itself(name_);
    n.attrib = attributes_of(info_);
    n.wr_date = stamp.date;
    n.wr_time = stamp.time;
    n.device = frame.device;
    return charge(1);  // a subdirectory takes one cluster
  }
  if (!check_name()) return false;
  if (info_.notreg) return true;  // a link, fifo, socket or device holds no data: not listed
  Node n;
  n.name = sink_ ? name_.c_str() : tree_.keep_name(name_);
  n.name_length = static_cast<std::uint8_t>(name_.size());
  n.shown_as_stored = maps_to_itself(name_);
  n.attrib = attributes_of(info_);
  const DosStamp stamp = stamp_of(info_);
  n.wr_date = stamp.date;
  n.wr_time = stamp.time;
  // The size the program counts: as Quarlix recorded it, else the disk usage measured (in
  // Quarlix's own export the length where that is less, as a folder counts a file).
  const std::uint64_t size = info_.has_own_size  ? info_.own_size
                             : sizes_as_seen_    ? std::min(info_.asize, info_.dsize)
                                                 : info_.dsize;
  n.size = static_cast<std::int64_t>(size);
  n.device = info_.has_dev ? info_.dev : frame.device;
  if (info_.has_ino) {
    n.inode = info_.ino;
    n.links = info_.nlink > 1 ? static_cast<std::uint32_t>(std::min<std::uint64_t>(info_.nlink, UINT32_MAX))
              : info_.hlnkc  ? 2
                             : 1;
  }
  if (sink_) {
    ExportTree::FileSizes sizes;
    sizes.has_length = info_.has_asize;
    sizes.has_blocks = info_.has_dsize;
    sizes.length = info_.asize;
    sizes.blocks = info_.dsize;
    sizes.has_own_size = info_.has_own_size;
    if (drive_.known) sizes.recorded_cluster = drive_.sector_bytes * drive_.cluster_sectors;
    (*sink_)(frame.directory, n, sizes);
    return true;
  }
  if (pending_.size() >= std::numeric_limits<std::uint32_t>::max() - tree_.node_count_)
    return fail("the export holds more than 4,294,967,295 entries");
  pending_.push_back(n);
  // Clusters as the program counts them: at least one, and a file with several links once.
  const std::uint64_t clusters = std::max<std::uint64_t>(1, size / kCluster + (size % kCluster != 0));
  if (n.links > 1) {
    if (!linked_.first_link({n.device, n.inode})) return true;
    if (part_) {  // another part may have counted it already: the graft decides
      handover_.first_links.push_back({{n.device, n.inode}, clusters});
      return true;
    }
  }
  return charge(clusters);
}

bool Loader::begin_directory() {
  if (tree_.directories_.size() >= std::numeric_limits<std::uint32_t>::max())
    return fail("the export holds too many directories");
  Frame frame;
  frame.directory = static_cast<std::uint32_t>(tree_.directories_.size());
  Directory d;
  if (!frames_.empty()) {
    d.parent = frames_.back().directory;
    frame.device = frames_.back().device;
    Node own_entry;
    own_entry.directory = frame.directory;
    frame.own_entry = pending_.size();
    pending_.push_back(own_entry);
  }
  tree_.directories_.push_back(d);
  frame.pending_start = pending_.size();
  frames_.push_back(frame);
  return open(Context::directory);
}

bool Loader::end_directory() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (!frame.info_seen) return fail("a directory's array does not begin with its info object");
  if (frame.directory == kOutside) {
    // A part closes a directory opened before it; what follows belongs to that one's parent.
    hand_over(frame.pending_start, pending_.size());
    handover_.steps.push_back({Step::close, 0, {}});
    pending_.clear();
    ++handover_.closed_outside;
    frames_.push_back(outside_frame());
    contexts_.push_back(Context::directory);
    return true;
  }
  const std::size_t start = frame.pending_start, count = pending_.size() - start;
  if (!unique_names(start, count)) return false;
  put_subdirectories_in_place(start);
  Directory& d = tree_.directories_[frame.directory];
  d.first = static_cast<std::uint32_t>(tree_.node_count_);
  d.count = static_cast<std::uint32_t>(count);
  subdirs_.clear();
  for (std::size_t i = start; i < pending_.size(); ++i) {
    const Node& n = pending_[i];
    if (n.attrib & _A_SUBDIR) subdirs_.push_back(static_cast<std::uint32_t>(tree_.node_count_));
    tree_.append_node() = n;
  }
  std::sort(subdirs_.begin(), subdirs_.end(), [&](std::uint32_t a, std::uint32_t b) {
    return tree_.node(a).name_view() < tree_.node(b).name_view();
  });
  d.subdirs_first = static_cast<std::uint32_t>(tree_.subdirs_.size());
  d.subdirs_count = static_cast<std::uint32_t>(subdirs_.size());
  tree_.subdirs_.insert(tree_.subdirs_.end(), subdirs_.begin(), subdirs_.end());
  pending_.resize(start);
  if (frames_.empty()) {
    tree_.used_clusters_ = used_;
    tree_.has_timestamp_ = has_timestamp_;
    tree_.timestamp_ = timestamp_;
    tree_.drive_record_ = drive_;
  }
  return true;
}

// Quarlix writes a directory's files before its subdirectories (the walk reaches those later);
// each subdirectory that the drive listed among the files goes back there, after as many files
// as it records, so that the directory is listed in the drive's own order.
void Loader::put_subdirectories_in_place(std::size_t start) {
  const auto placed = [&](const Node& n) {
    return (n.attrib & _A_SUBDIR) && tree_.directories_[n.directory].files_before != Directory::kAfterFiles;
  };
  if (std::none_of(pending_.begin() + static_cast<std::ptrdiff_t>(start), pending_.end(), placed)) return;
  std::vector<Node> files, in_place;
  std::vector<std::pair<std::uint32_t, Node>> subdirs;  // by the files before each, stably
  for (std::size_t i = start; i < pending_.size(); ++i) {
    const Node& n = pending_[i];
    if (!(n.attrib & _A_SUBDIR)) files.push_back(n);
    else subdirs.push_back({placed(n) ? tree_.directories_[n.directory].files_before : Directory::kAfterFiles, n});
  }
  std::stable_sort(subdirs.begin(), subdirs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto next = subdirs.begin();
  for (std::size_t f = 0; f <= files.size(); ++f) {
    for (; next != subdirs.end() && (next->first <= f || f == files.size()); ++next) in_place.push_back(next->second);
    if (f < files.size()) in_place.push_back(files[f]);
  }
  std::copy(in_place.begin(), in_place.end(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
}

// One directory's names differ; a hash table over its run, reused from one directory to the next.
// Names that a scanner made equal by writing each byte that is not UTF-8 as U+FFFD (gdu does)
// stand for different files: the later ones are listed with a numeric tail, as a repeated name
// on a FAT disk is. Any other repeat is a damaged export.
bool Loader::unique_names(std::size_t start, std::size_t count) {
  if (count < 2) return true;
  // Twice as many slots as entries at least: a renamed repeat takes the slot its first try did not.
  std::size_t size = 4;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, Slot{});
  repeats_.clear();
  for (std::size_t i = start; i < start + count; ++i) {
    const std::string_view name = pending_[i].name_view();
    const std::size_t hash = name_hash(name);
    const std::size_t at = slot_of(name, hash);
    if (slots_[at].entry == 0) {
      slots_[at] = {hash, i + 1};
      continue;
    }
    if (name.find(kReplacement) == std::string_view::npos)
      return fail("two entries of one directory are both named \"" + std::string(name) + "\"");
    repeats_.push_back(i);
  }
  // Every name is in the table first, so that no tail gives a name that comes later. The repeats
  // of one name share its tails, each taking the next, so many repeats cost time in proportion.
  next_tail_.clear();
  for (const std::size_t i : repeats_) {
    Node& n = pending_[i];
    const std::string name(n.name_view());
    const std::size_t dot = name.find('.', 1);
    const std::string_view base = std::string_view(name).substr(0, dot);
    const std::string_view extension = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
    std::uint64_t& tail = next_tail_[name];
    for (;;) {
      const std::string digits = "~" + std::to_string(++tail);
      // A name keeps to the 255 bytes a directory entry holds: the first part gives way.
      const std::size_t room = kMaxNameBytes - std::min(kMaxNameBytes, digits.size() + extension.size());
      std::string candidate(base.substr(0, cut_between_characters(base, room)));
      candidate.append(digits).append(extension.substr(0, kMaxNameBytes - candidate.size()));
      const std::size_t hash = name_hash(candidate);
      const std::size_t at = slot_of(candidate, hash);
      if (slots_[at].entry != 0) continue;
      n.name = tree_.keep_name(candidate);
      n.name_length = static_cast<std::uint8_t>(candidate.size());
      n.shown_as_stored = maps_to_itself(candidate);
      slots_[at] = {hash, i + 1};
      break;
    }
  }
  return true;
}

// The slot that holds `name` (whose hash is `hash`), or the free one where it would go.
std::size_t Loader::slot_of(std::string_view name, std::size_t hash) const {
  std::size_t at = hash & (slots_.size() - 1);
  while (slots_[at].entry != 0 && !(slots_[at].hash == hash && pending_[slots_[at].entry - 1].name_view() == name))
    at = (at + 1) & (slots_.size() - 1);
  return at;
}

Loader::Frame Loader::outside_frame() const {
  Frame f;
  f.directory = kOutside;
  f.device = handover_.around.device;
  f.info_seen = true;
  return f;
}

// Hands over the pending entries [from, to) for the directory open at that point.
void Loader::hand_over(std::size_t from, std::size_t to) {
  handover_.spine.insert(handover_.spine.end(), pending_.begin() + static_cast<std::ptrdiff_t>(from),
                         pending_.begin() + static_cast<std::ptrdiff_t>(to));
  handover_.steps.push_back({Step::entries, static_cast<std::uint32_t>(to - from), {}});
}

bool Loader::end_part() {
  if (!problem_.empty() || contexts_.empty() || contexts_.back() != Context::directory) return false;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    if (!frames_[i].info_seen) return false;
    const bool last = i + 1 == frames_.size();
    hand_over(frames_[i].pending_start, last ? pending_.size() : frames_[i + 1].pending_start);
    if (!last) handover_.steps.push_back({Step::open, 0, frames_[i + 1]});
  }
  handover_.used = used_;
  return true;
}

bool Loader::graft(Loader& part, ExportTree& piece) {
  // The part began in a directory's array of the same device, and its depth stays in bounds.
  const auto around_fits = [&] { return frames_.empty() || frames_.back().device == part.handover_.around.device; };
  if (!problem_.empty() || contexts_.empty() || contexts_.back() != Context::directory || !around_fits()) return false;
  if (static_cast<std::ptrdiff_t>(contexts_.size()) - 1 + part.handover_.deepest >= static_cast<std::ptrdiff_t>(kMaxDepth + 3))
    return false;
  constexpr std::uint64_t kMaxIndex = std::numeric_limits<std::uint32_t>::max();
  const std::size_t node_base = (tree_.node_count_ + ExportTree::kBlockMask) & ~ExportTree::kBlockMask;
  const std::size_t dir_base = tree_.directories_.size(), subdirs_base = tree_.subdirs_.size();
  if (dir_base + piece.directories_.size() >= kMaxIndex ||
      node_base + piece.node_count_ + pending_.size() + part.handover_.spine.size() >= kMaxIndex)
    return false;

  // The piece's nodes keep their blocks: the tree's last block is left part-filled and the
  // piece's blocks follow it, so that every index in the piece moves by one offset.
  for (Directory d : piece.directories_) {
    d.first += static_cast<std::uint32_t>(node_base);
    d.subdirs_first += static_cast<std::uint32_t>(subdirs_base);
    if (d.parent != kOutside) d.parent += static_cast<std::uint32_t>(dir_base);
    tree_.directories_.push_back(d);
  }
  for (const std::uint32_t s : piece.subdirs_) {
    piece.blocks_[s >> ExportTree::kBlockBits][s & ExportTree::kBlockMask].directory += static_cast<std::uint32_t>(dir_base);
    tree_.subdirs_.push_back(static_cast<std::uint32_t>(s + node_base));
  }
  for (auto& block : piece.blocks_) tree_.blocks_.push_back(std::move(block));
  for (auto& block : piece.arena_) tree_.arena_.push_back(std::move(block));
  tree_.node_count_ = node_base + piece.node_count_;
  ++tree_.parts_;

  if (!charge(part.handover_.used)) return false;
  for (const FirstLink& link : part.handover_.first_links)
    if (linked_.first_link(link.identity) && !charge(link.clusters)) return false;

  std::size_t next = 0;
  for (const Step& step : part.handover_.steps) {
    switch (step.kind) {
      case Step::entries:
        if (step.count == 0) break;
        if (frames_.empty()) return false;
        for (std::uint32_t i = 0; i < step.count; ++i) {
          Node n = part.handover_.spine[next++];
          if (n.attrib & _A_SUBDIR) {
            n.directory += static_cast<std::uint32_t>(dir_base);
            tree_.directories_[n.directory].parent = frames_.back().directory;
          }
          pending_.push_back(n);
        }
        break;
      case Step::close:
        if (contexts_.empty() || !end_array() || !around_fits()) return false;
        break;
      case Step::open: {
        if (frames_.empty() || pending_.empty()) return false;
        Frame f = step.frame;
        f.directory += static_cast<std::uint32_t>(dir_base);
        f.own_entry = pending_.size() - 1;
        f.pending_start = pending_.size();
        frames_.push_back(f);
        contexts_.push_back(Context::directory);
        break;
      }
    }
  }
  return problem_.empty();
}

bool scan_into(Loader& loader, ExportInput& input, JsonSpan span, std::string& error, bool* ended_at_value) {
  JsonScanner<Loader> scanner(input, loader, span);
  const bool ok = scanner.run(error);
  if (ended_at_value) *ended_at_value = scanner.ended_at_value();
  return ok;
}

std::unique_ptr<ExportTree> load_front_to_back(ExportInput& input, std::time_t fallback_time, std::string& error,
                                              const ExportTree::FileSink* sink) {
  auto tree = std::make_unique<ExportTree>();
  Loader loader(*tree, fallback_time, sink);
  try {
    if (!scan_into(loader, input, JsonSpan::whole, error)) return nullptr;
  } catch (const std::bad_alloc&) {
    error = "out of memory reading the export";
    return nullptr;
  }
  return tree;
}

}  // namespace pc::dos::du_export
