// Loading an export with a byte-level JSON scanner of its own (see JsonScanner below): it reads
// the text once, front to back, keeps one byte of state per open array or object instead of
// recursing, takes any byte inside a string (names are bytes, and ncdu writes them as they are)
// and hands strings without escapes to the loader where they lie in its buffer. The loader keeps
// one byte of context per open array or object and one small frame per open directory; a
// directory's entries wait on one shared stack until the directory closes, and then move into
// the tree side by side.
#include "dos/export/export_tree.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_set>

#include "dos/dos.h"
#include "dos/dos_clock.h"
#include "dos/export/export_input.h"
#include "dos/name_mapping.h"

namespace pc::dos::du_export {
namespace {

constexpr std::uint64_t kCluster = 512;
constexpr std::uint64_t kMaxSize = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t kArenaBlock = 256u << 10;

// Bytes in memory as an input.
class BytesInput final : public ExportInput {
 public:
  explicit BytesInput(std::string_view bytes) : whole_(bytes), bytes_(bytes) {}
  std::size_t read(std::span<char> out) override {
    const std::size_t n = std::min(out.size(), bytes_.size());
    std::memcpy(out.data(), bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
  }
  std::uint64_t random_access_size() const override { return whole_.size(); }
  bool read_at(std::uint64_t offset, std::span<char> out) const override {
    if (offset > whole_.size() || out.size() > whole_.size() - offset) return false;
    std::memcpy(out.data(), whole_.data() + offset, out.size());
    return true;
  }

 private:
  std::string_view whole_;
  std::string_view bytes_;
};

// The bytes [begin, end) of an input that can be read at offsets, read front to back.
class PartInput final : public ExportInput {
 public:
  PartInput(const ExportInput& whole, std::uint64_t begin, std::uint64_t end) : whole_(whole), at_(begin), end_(end) {}
  std::size_t read(std::span<char> out) override {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), end_ - at_));
    if (n == 0) return 0;
    if (!whole_.read_at(at_, out.first(n))) {
      error_ = "cannot read it";
      at_ = end_;
      return 0;
    }
    at_ += n;
    return n;
  }

 private:
  const ExportInput& whole_;
  std::uint64_t at_, end_;
};

enum class Field : std::uint8_t {
  other, name, asize, dsize, dev, ino, hlnkc, nlink, read_error, excluded, notreg, uid, gid, mode, mtime,
};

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
    default:
      break;
  }
  return Field::other;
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
                                          "mtime"};
  return kText[static_cast<std::size_t>(f)];
}

// A JSON number as the scanner read it: an integer's magnitude and sign, or (for a fraction, an
// exponent or an integer past 64 bits) its value.
struct Number {
  bool integer = true;   // a whole number that fits in 64 bits: magnitude holds it
  bool whole = true;     // a whole number, however large ("1e3", "-0" and "4096.0" are whole)
  bool negative = false;
  std::uint64_t magnitude = 0;
  double value = 0;
};

enum class Kind : std::uint8_t { null, truth, falsity, number, string };

}  // namespace

// Builds the tree from the scanner's events; each returns false, with problem() set, to stop.
//
// A loader of a part (see load_in_parts) starts inside a directory's array whose directory lies
// before the part. It builds the directories that open and close within the part into a piece of
// its own and hands over, in order, what belongs to the directories around them: entries, the
// closing of a directory opened before the part, the opening of one that stays open past its
// end. The loader of the whole text then takes these over with graft().
class Loader {
 public:
  Loader(ExportTree& tree, std::time_t fallback_time, const ExportTree::FileSink* sink = nullptr)
      : tree_(tree), fallback_time_(fallback_time), sink_(sink) {}

  // What a part inherits from the text before it: the device of the directories around it (a
  // part that turns out to lie in a directory of another device is not taken over) and the
  // export's time.
  struct Surroundings {
    std::uint64_t device = 0;
    bool has_timestamp = false;
    std::int64_t timestamp = 0;
  };
  Loader(ExportTree& tree, std::time_t fallback_time, const Surroundings& around)
      : tree_(tree), fallback_time_(fallback_time), part_(true), around_(around) {
    has_timestamp_ = around.has_timestamp;
    timestamp_ = around.timestamp;
    frames_.push_back(outside_frame());
    contexts_.push_back(Context::directory);
  }

  // After the text before the parts: whether they can follow (the top directory's info has been
  // read and a directory's array is open), and what they inherit.
  bool ready_for_parts(Surroundings& around) const {
    if (frames_.empty() || !frames_.front().info_seen || contexts_.back() != Context::directory) return false;
    around.device = frames_.front().device;
    around.has_timestamp = has_timestamp_;
    around.timestamp = timestamp_;
    return true;
  }
  // A part's text has ended at the start of a value: hands over what the directories still open
  // hold. False when the part ends anywhere else than among a directory's entries.
  bool end_part();
  // Takes over the part that `part` read into `piece`, the text right after what this loader has
  // read so far. False when it does not fit (the caller reads the file front to back instead).
  bool graft(Loader& part, ExportTree& piece);
  // Whether the text read so far, with its grafted parts, was a whole export.
  bool complete() const { return contexts_.empty() && frames_.empty() && problem_.empty(); }

  // A part's reading as bytes, for a reader that shares no memory with this one: what this loader
  // of a part hands over and the piece it read, with `about` (which part of which reading).
  struct PartAbout {
    std::uint64_t begin = 0, end = 0, part_bytes = 0;
    std::int64_t fallback_time = 0;
    bool operator==(const PartAbout&) const = default;
  };
  std::string save(const ExportTree& piece, const PartAbout& about) const;
  // The loader of a part and its piece back from save()'s bytes, or null when they are not such
  // bytes or were saved about another part.
  static std::unique_ptr<Loader> restore(std::string_view bytes, const PartAbout& about, ExportTree& piece);

  const std::string& problem() const { return problem_; }
  void set_position(const std::uint64_t* position) { position_ = position; }

  bool literal(Kind kind) { return scalar(kind, {}); }
  bool number(const Number& n) { return scalar(Kind::number, n); }
  bool String(std::string_view text) {
    text_ = text;
    return scalar(Kind::string, {});
  }
  bool Key(std::string_view key) {
    if (contexts_.back() == Context::info) field_ = field_of(key);
    else if (contexts_.back() == Context::meta) meta_timestamp_key_ = key == "timestamp";
    return true;
  }

  bool StartObject() {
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
  bool EndObject() {
    const Context closed = contexts_.back();
    contexts_.pop_back();
    if (closed == Context::info && !finish_info()) return false;
    return value_done();
  }

  bool StartArray() {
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
  bool EndArray() {
    const Context closed = contexts_.back();
    contexts_.pop_back();
    if (closed == Context::directory && !end_directory()) return false;
    if (closed == Context::top && top_index_ < 4) return fail("the export ends before its directory tree");
    return value_done();
  }

 private:
  enum class Context : std::uint8_t { top, meta, directory, info, ignored };

  struct Info {
    bool is_directory = false;
    bool has_name = false, has_ino = false, has_dev = false, has_mode = false, has_mtime = false;
    bool hlnkc = false, notreg = false;
    std::uint64_t dsize = 0, dev = 0, ino = 0, nlink = 0, mode = 0;
    std::int64_t mtime = 0;
  };

  // A directory being read: its index, where its entries begin on the pending stack, and where its
  // own entry waits in its parent's run.
  struct Frame {
    std::uint32_t directory = 0;
    std::size_t pending_start = 0;
    std::size_t own_entry = 0;
    std::uint64_t device = 0;
    bool info_seen = false;
  };

  static Number signed_number(std::int64_t i) {
    Number n;
    n.negative = i < 0;
    n.magnitude = i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
    n.value = static_cast<double>(i);
    return n;
  }
  static Number unsigned_number(std::uint64_t u) {
    Number n;
    n.magnitude = u;
    n.value = static_cast<double>(u);
    return n;
  }

  bool fail(const std::string& what) {
    if (problem_.empty()) {
      problem_ = what;
      if (position_) problem_ += " (at byte " + std::to_string(*position_) + ")";
    }
    return false;
  }
  // An object or array inside a file's info, the metadata or an ignored value is skipped, but
  // where the info expects a number or a string it is an error.
  bool open_ignored_value() {
    if (contexts_.back() == Context::info && field_ != Field::other) return wrong_type();
    return open(Context::ignored);
  }
  bool wrong_type() { return fail(std::string("the field \"") + field_text(field_) + "\" has a value of the wrong type"); }

  bool deeper() {
    if (contexts_.size() >= kMaxDepth + 3) return fail("the export nests deeper than " + std::to_string(kMaxDepth) + " levels");
    return true;
  }
  bool open(Context c) {
    if (part_) deepest_ = std::max(deepest_, static_cast<std::ptrdiff_t>(contexts_.size()) - closed_outside_);
    contexts_.push_back(c);
    return true;
  }
  // A value has ended in the container now on top.
  bool value_done() {
    if (!contexts_.empty() && contexts_.back() == Context::top) ++top_index_;
    return true;
  }

  bool scalar(Kind kind, const Number& n) {
    if (contexts_.empty()) return fail("the export is not an array");
    switch (contexts_.back()) {
      case Context::top:
        if (top_index_ == 0 && !top_version(kind, n, true)) return false;
        if (top_index_ == 1 && !top_version(kind, n, false)) return false;
        if (top_index_ == 2) return fail("the export's metadata is not an object");
        if (top_index_ == 3) return fail("the directory tree is not an array");
        return value_done();
      case Context::meta:
        if (meta_timestamp_key_ && kind == Kind::number) {
          timestamp_ = clamp_time(n);
          has_timestamp_ = true;
        }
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

  bool top_version(Kind kind, const Number& n, bool major) {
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

  static std::int64_t clamp_time(const Number& n) {
    // Far beyond the years a DOS date holds, either way; dos_stamp clamps the rest.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    if (!n.integer) return n.value < -1e12 ? -kFar : n.value > 1e12 ? kFar : static_cast<std::int64_t>(n.value);
    if (n.magnitude > static_cast<std::uint64_t>(kFar)) return n.negative ? -kFar : kFar;
    const auto m = static_cast<std::int64_t>(n.magnitude);
    return n.negative ? -m : m;
  }

  bool unsigned_field(Kind kind, const Number& n, std::uint64_t& out, std::uint64_t limit) {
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

  bool info_field(Kind kind, const Number& n) {
    std::uint64_t ignored = 0;
    switch (field_) {
      case Field::name:
        if (kind != Kind::string) return wrong_type();
        name_.assign(text_);
        info_.has_name = true;
        return true;
      case Field::asize:
        return unsigned_field(kind, n, ignored, kMaxSize);
      case Field::dsize:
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
      case Field::excluded:  // a reason; the entry is shown as the writer listed it
      case Field::other:
        return true;
    }
    return true;
  }

  DosStamp stamp_of(const Info& info) {
    const std::int64_t t = info.has_mtime ? info.mtime : has_timestamp_ ? timestamp_ : fallback_time_;
    if (t != last_time_ || !has_last_stamp_) {
      last_stamp_ = dos_stamp(static_cast<std::time_t>(t));
      last_time_ = t;
      has_last_stamp_ = true;
    }
    return last_stamp_;
  }

  bool check_name() {
    if (!info_.has_name) return fail("an entry has no name");
    if (name_.size() > kMaxNameBytes) shorten(name_);
    if (name_.empty() || name_ == "." || name_ == "..") return fail("an entry is named \"" + name_ + "\"");
    if (name_.find('\0') != std::string::npos) return fail("an entry's name holds a NUL character");
    return true;
  }

  // A writer that stands U+FFFD for each byte that is not UTF-8 (gdu does) can make a 255-byte
  // name three times as long. Such a name keeps its first 255 bytes, cut between characters.
  static void shorten(std::string& name) {
    std::size_t cut = kMaxNameBytes;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++back) --cut;
    name.resize(cut);
  }

  std::uint8_t attributes_of(const Info& info) const {
    std::uint8_t a = info.is_directory ? _A_SUBDIR : _A_ARCH;
    if (name_[0] == '.') a |= _A_HIDDEN;
    if (info.has_mode && !(info.mode & 0200)) a |= _A_RDONLY;
    if (!info.is_directory && info.notreg) a |= _A_SYSTEM;
    return a;
  }

  bool charge(std::uint64_t clusters) {
    used_ += clusters;
    if (used_ > kMaxSize / kCluster) return fail("the export's sizes add up to more than 2^63 bytes");
    return true;
  }

  bool finish_info() {
    Frame& frame = frames_.back();
    const bool root = !part_ && frames_.size() == 1;
    if (info_.is_directory) {
      frame.info_seen = true;
      if (info_.has_dev) frame.device = info_.dev;
      const DosStamp stamp = stamp_of(info_);
      Directory& d = tree_.directories_[frame.directory];
      d.wr_date = stamp.date;
      d.wr_time = stamp.time;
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
    n.size = static_cast<std::int64_t>(info_.dsize);
    n.device = info_.has_dev ? info_.dev : frame.device;
    if (info_.has_ino) {
      n.inode = info_.ino;
      n.links = info_.nlink > 1 ? static_cast<std::uint32_t>(std::min<std::uint64_t>(info_.nlink, UINT32_MAX))
                : info_.hlnkc  ? 2
                               : 1;
    }
    if (sink_) {
      (*sink_)(frame.directory, n);
      return true;
    }
    if (pending_.size() >= std::numeric_limits<std::uint32_t>::max() - tree_.node_count_)
      return fail("the export holds more than 4,294,967,295 entries");
    pending_.push_back(n);
    // Clusters as the program counts them: at least one, and a file with several links once.
    const std::uint64_t size = info_.dsize;
    const std::uint64_t clusters = std::max<std::uint64_t>(1, size / kCluster + (size % kCluster != 0));
    if (n.links > 1) {
      if (!linked_.insert({n.device, n.inode}).second) return true;
      if (part_) {  // another part may have counted it already: the graft decides
        first_links_.push_back({{n.device, n.inode}, clusters});
        return true;
      }
    }
    return charge(clusters);
  }

  bool begin_directory() {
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

  bool end_directory() {
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (!frame.info_seen) return fail("a directory's array does not begin with its info object");
    if (frame.directory == kOutside) {
      // A part closes a directory opened before it; what follows belongs to that one's parent.
      hand_over(frame.pending_start, pending_.size());
      steps_.push_back({Step::close, 0, {}});
      pending_.clear();
      ++closed_outside_;
      frames_.push_back(outside_frame());
      contexts_.push_back(Context::directory);
      return true;
    }
    const std::size_t start = frame.pending_start, count = pending_.size() - start;
    if (!unique_names(start, count)) return false;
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
    }
    return true;
  }

  // One directory's names differ; a hash table over its run, reused from one directory to the next.
  // Names that a scanner made equal by writing each byte that is not UTF-8 as U+FFFD (gdu does)
  // stand for different files: the later ones are listed with a numeric tail, as a repeated name
  // on a FAT disk is. Any other repeat is a damaged export.
  bool unique_names(std::size_t start, std::size_t count) {
    if (count < 2) return true;
    std::size_t size = 4;
    while (size < 2 * count + 8) size *= 2;
    slots_.assign(size, Slot{});
    slots_in_use_ = 0;
    repeats_.clear();
    for (std::size_t i = start; i < start + count; ++i) {
      if (admit(i)) continue;
      const std::string_view name = pending_[i].name_view();
      if (name.find(kReplacement) == std::string_view::npos)
        return fail("two entries of one directory are both named \"" + std::string(name) + "\"");
      repeats_.push_back(i);
    }
    // Every name is in the table first, so that no tail gives a name that comes later.
    for (const std::size_t i : repeats_) {
      Node& n = pending_[i];
      const std::string name(n.name_view());
      const std::size_t dot = name.find('.', 1);
      const std::string_view base = std::string_view(name).substr(0, dot);
      const std::string_view extension = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
      for (std::uint64_t tail = 1;; ++tail) {
        const std::string digits = "~" + std::to_string(tail);
        // A name keeps to the 255 bytes a directory entry holds: the first part gives way.
        const std::size_t room = kMaxNameBytes - std::min(kMaxNameBytes, digits.size() + extension.size());
        std::string candidate(base.substr(0, cut_between_characters(base, room)));
        candidate.append(digits).append(extension.substr(0, kMaxNameBytes - candidate.size()));
        n.name = tree_.keep_name(candidate);
        n.name_length = static_cast<std::uint8_t>(candidate.size());
        n.shown_as_stored = maps_to_itself(candidate);
        if (admit(i)) break;
      }
      if (slots_in_use_ * 2 > slots_.size()) grow_slots();
    }
    return true;
  }

  // Enters the name of pending_[i] in the table; false when it is there already.
  bool admit(std::size_t i) {
    const std::string_view name = pending_[i].name_view();
    const std::size_t hash = name_hash(name);
    std::size_t at = hash & (slots_.size() - 1);
    while (slots_[at].entry != 0) {
      if (slots_[at].hash == hash && pending_[slots_[at].entry - 1].name_view() == name) return false;
      at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = {hash, i + 1};
    ++slots_in_use_;
    return true;
  }

  void grow_slots() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    slots_in_use_ = 0;
    for (const Slot& slot : old) {
      if (slot.entry == 0) continue;
      std::size_t at = slot.hash & (slots_.size() - 1);
      while (slots_[at].entry != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
      ++slots_in_use_;
    }
  }

  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

  // A part's directories around it have no index in its piece.
  static constexpr std::uint32_t kOutside = std::numeric_limits<std::uint32_t>::max();
  Frame outside_frame() const {
    Frame f;
    f.directory = kOutside;
    f.device = around_.device;
    f.info_seen = true;
    return f;
  }
  // What a part hands over, in order: `count` entries (from spine_) for the directory open at
  // that point, the closing of that directory, or the opening of `frame` (its own entry being the
  // last one handed over).
  struct Step {
    enum Kind : std::uint8_t { entries, close, open } kind;
    std::uint32_t count;
    Frame frame;
  };
  void hand_over(std::size_t from, std::size_t to) {
    spine_.insert(spine_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(from),
                  pending_.begin() + static_cast<std::ptrdiff_t>(to));
    steps_.push_back({Step::entries, static_cast<std::uint32_t>(to - from), {}});
  }

  struct Identity {
    std::uint64_t device, inode;
    bool operator==(const Identity&) const = default;
  };
  struct IdentityHash {
    std::size_t operator()(const Identity& i) const noexcept {
      return std::hash<std::uint64_t>()(i.inode * 0x9E3779B97F4A7C15ull ^ i.device);
    }
  };

  ExportTree& tree_;
  const std::int64_t fallback_time_;
  const ExportTree::FileSink* sink_ = nullptr;  // files go here instead of the tree
  const std::uint64_t* position_ = nullptr;
  std::string problem_;

  std::vector<Context> contexts_;
  std::vector<Frame> frames_;
  std::vector<Node> pending_;
  std::vector<std::uint32_t> subdirs_;
  struct Slot {
    std::size_t hash = 0;
    std::size_t entry = 0;  // index on the pending stack plus one; 0 for a free slot
  };
  std::vector<Slot> slots_;
  std::size_t slots_in_use_ = 0;
  std::vector<std::size_t> repeats_;  // entries of the directory whose names repeat an earlier one
  std::unordered_set<Identity, IdentityHash> linked_;
  std::uint64_t used_ = 0;

  std::size_t top_index_ = 0;  // which element of the outer array is being read
  bool meta_timestamp_key_ = false;
  bool has_timestamp_ = false;
  std::int64_t timestamp_ = 0;
  Field field_ = Field::other;
  Info info_;
  std::string name_;
  std::string_view text_;

  std::int64_t last_time_ = 0;
  bool has_last_stamp_ = false;
  DosStamp last_stamp_;

  // Reading a part:
  const bool part_ = false;
  const Surroundings around_{};
  std::vector<Node> spine_;                 // entries handed over
  std::vector<Step> steps_;
  struct FirstLink {
    Identity identity;
    std::uint64_t clusters;
  };
  std::vector<FirstLink> first_links_;      // linked files first met in this part, not yet counted
  std::ptrdiff_t closed_outside_ = 0;       // directories opened before the part that it closed
  std::ptrdiff_t deepest_ = 0;              // most open contexts, relative to where the part began
};

bool Loader::end_part() {
  if (!problem_.empty() || contexts_.empty() || contexts_.back() != Context::directory) return false;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    if (!frames_[i].info_seen) return false;
    const bool last = i + 1 == frames_.size();
    hand_over(frames_[i].pending_start, last ? pending_.size() : frames_[i + 1].pending_start);
    if (!last) steps_.push_back({Step::open, 0, frames_[i + 1]});
  }
  return true;
}

bool Loader::graft(Loader& part, ExportTree& piece) {
  // The part began in a directory's array of the same device, and its depth stays in bounds.
  const auto around_fits = [&] { return frames_.empty() || frames_.back().device == part.around_.device; };
  if (!problem_.empty() || contexts_.empty() || contexts_.back() != Context::directory || !around_fits()) return false;
  if (static_cast<std::ptrdiff_t>(contexts_.size()) - 1 + part.deepest_ >= static_cast<std::ptrdiff_t>(kMaxDepth + 3))
    return false;
  constexpr std::uint64_t kMaxIndex = std::numeric_limits<std::uint32_t>::max();
  const std::size_t node_base = (tree_.node_count_ + ExportTree::kBlockMask) & ~ExportTree::kBlockMask;
  const std::size_t dir_base = tree_.directories_.size(), subdirs_base = tree_.subdirs_.size();
  if (dir_base + piece.directories_.size() >= kMaxIndex ||
      node_base + piece.node_count_ + pending_.size() + part.spine_.size() >= kMaxIndex)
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

  if (!charge(part.used_)) return false;
  for (const FirstLink& link : part.first_links_)
    if (linked_.insert(link.identity).second && !charge(link.clusters)) return false;

  std::size_t next = 0;
  for (const Step& step : part.steps_) {
    switch (step.kind) {
      case Step::entries:
        if (step.count == 0) break;
        if (frames_.empty()) return false;
        for (std::uint32_t i = 0; i < step.count; ++i) {
          Node n = part.spine_[next++];
          if (n.attrib & _A_SUBDIR) {
            n.directory += static_cast<std::uint32_t>(dir_base);
            tree_.directories_[n.directory].parent = frames_.back().directory;
          }
          pending_.push_back(n);
        }
        break;
      case Step::close:
        if (contexts_.empty() || !EndArray() || !around_fits()) return false;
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
std::string Loader::save(const ExportTree& piece, const PartAbout& about) const {
  constexpr std::uint32_t kNoName = std::numeric_limits<std::uint32_t>::max();
  std::string names;
  const auto name_of = [&](const Node& n) {
    if (!n.name) return kNoName;
    const auto at = static_cast<std::uint32_t>(names.size());
    names.append(n.name, n.name_length);
    names.push_back('\0');
    return at;
  };
  std::vector<Node> nodes(piece.node_count_);
  std::vector<std::uint32_t> node_names(nodes.size()), spine_names(spine_.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i] = piece.node(i);
    node_names[i] = name_of(nodes[i]);
  }
  for (std::size_t i = 0; i < spine_.size(); ++i) spine_names[i] = name_of(spine_[i]);

  SavedWriter w;
  w.put(kSavedMagic);
  w.put(static_cast<std::uint32_t>(sizeof(Node) << 16 | sizeof(Directory) << 8 | sizeof(Step)));
  w.put(about);
  w.put(around_);
  w.put(used_);
  w.put(deepest_);
  w.put(closed_outside_);
  w.put_array(nodes.data(), nodes.size());
  w.put_array(node_names.data(), node_names.size());
  w.put_array(piece.directories_.data(), piece.directories_.size());
  w.put_array(piece.subdirs_.data(), piece.subdirs_.size());
  w.put_array(spine_.data(), spine_.size());
  w.put_array(spine_names.data(), spine_names.size());
  w.put_array(steps_.data(), steps_.size());
  w.put_array(first_links_.data(), first_links_.size());
  w.put_array(names.data(), names.size());
  return w.take();
}

std::unique_ptr<Loader> Loader::restore(std::string_view bytes, const PartAbout& about, ExportTree& piece) {
  constexpr std::uint32_t kNoName = std::numeric_limits<std::uint32_t>::max();
  SavedReader r(bytes);
  std::uint32_t magic = 0, layout = 0;
  PartAbout saved_about;
  Surroundings around;
  if (!r.get(magic) || magic != kSavedMagic || !r.get(layout) ||
      layout != (sizeof(Node) << 16 | sizeof(Directory) << 8 | sizeof(Step)) || !r.get(saved_about) ||
      !(saved_about == about) || !r.get(around))
    return nullptr;
  auto part = std::make_unique<Loader>(piece, static_cast<std::time_t>(about.fallback_time), around);
  // The nodes and the names are copied once, straight into the piece.
  std::size_t node_count = 0, names_size = 0;
  const char* saved_nodes = nullptr;
  const char* saved_names = nullptr;
  std::vector<std::uint32_t> node_names, spine_names;
  if (!r.get(part->used_) || !r.get(part->deepest_) || !r.get(part->closed_outside_) ||
      !r.get_raw_array<Node>(node_count, saved_nodes) || !r.get_array(node_names) ||
      !r.get_array(piece.directories_) || !r.get_array(piece.subdirs_) || !r.get_array(part->spine_) ||
      !r.get_array(spine_names) || !r.get_array(part->steps_) || !r.get_array(part->first_links_) ||
      !r.get_raw_array<char>(names_size, saved_names) || !r.done() || node_names.size() != node_count ||
      spine_names.size() != part->spine_.size())
    return nullptr;
  for (std::size_t i = 0; i < node_count; ++i) std::memcpy(&piece.append_node(), saved_nodes + i * sizeof(Node), sizeof(Node));
  // Every index the piece holds must lie inside it, as graft() takes them on trust.
  const std::size_t nodes_size = node_count;
  const auto node_in = [&](std::uint64_t i) { return i < nodes_size; };
  const auto directory_in = [&](std::uint64_t i) { return i < piece.directories_.size(); };
  for (const Directory& d : piece.directories_) {
    if (d.first > nodes_size || d.count > nodes_size - d.first ||
        d.subdirs_first > piece.subdirs_.size() || d.subdirs_count > piece.subdirs_.size() - d.subdirs_first ||
        (d.parent != kOutside && !directory_in(d.parent)))
      return nullptr;
  }
  for (const std::uint32_t s : piece.subdirs_)
    if (!node_in(s) || !directory_in(piece.node(s).directory)) return nullptr;
  std::size_t handed = 0;
  for (const Step& step : part->steps_) {
    if (step.kind == Step::entries) handed += step.count;
    if (step.kind == Step::open && !directory_in(step.frame.directory)) return nullptr;
  }
  if (handed != part->spine_.size()) return nullptr;
  for (const Node& n : part->spine_)
    if ((n.attrib & _A_SUBDIR) && !directory_in(n.directory)) return nullptr;

  // The names, NUL-terminated in their block, become the piece's arena.
  if (names_size > 0 && saved_names[names_size - 1] != '\0') return nullptr;
  std::unique_ptr<char[]> block(new char[names_size + 1]);
  if (names_size > 0) std::memcpy(block.get(), saved_names, names_size);
  const char* const base = block.get();
  piece.arena_.push_back(std::move(block));
  const auto name_at = [&](std::uint32_t at, std::uint8_t length, const char*& name) {
    if (at == kNoName) {
      name = nullptr;
      return true;
    }
    if (at > names_size || length >= names_size - at || base[at + length] != '\0') return false;
    name = base + at;
    return true;
  };
  for (std::size_t i = 0; i < node_count; ++i) {
    Node& n = piece.blocks_[i >> ExportTree::kBlockBits][i & ExportTree::kBlockMask];
    if (!name_at(node_names[i], n.name_length, n.name)) return nullptr;
  }
  for (std::size_t i = 0; i < spine_names.size(); ++i) {
    Node& n = part->spine_[i];
    if (!name_at(spine_names[i], n.name_length, n.name)) return nullptr;
  }
  return part;
}

ExportTree::ExportTree() = default;
ExportTree::~ExportTree() = default;

Node& ExportTree::append_node() {
  if ((node_count_ & kBlockMask) == 0) blocks_.emplace_back(new Node[kBlockMask + 1]);
  return blocks_.back()[node_count_++ & kBlockMask];
}

const char* ExportTree::keep_name(std::string_view name) {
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

namespace {

// The JSON scanner. The text is read into a window; before each token the window is topped up so
// that at least kLookahead bytes lie ahead (or the rest of the input), so a token is always whole
// in memory, and a NUL after the last byte stops every scan loop. A string longer than the
// lookahead is refused: no name is that long.
class JsonScanner {
 public:
  static constexpr std::size_t kLookahead = 256u << 10;
  static constexpr std::size_t kWindow = 2u << 20;

  // How much of the text the scanner sees: all of it; the text before the parts, which ends where
  // a value begins; or a part, which begins at a value inside arrays it does not see open and
  // ends where a value begins (or at the end of the whole text).
  enum class Span : std::uint8_t { whole, head, part };

  JsonScanner(ExportInput& input, Loader& loader, Span span = Span::whole)
      : input_(input), loader_(loader), buffer_(new char[kWindow + 1 + 8]), span_(span) {
    at_ = end_ = buffer_.get();
    std::memset(end_, 0, 1 + 8);
    loader_.set_position(&position_);
  }

  // Scans the whole text; false with `error` set when it is not one well-formed JSON value.
  bool run(std::string& error);
  // After a head or a part: whether its text ended where a value begins.
  bool ended_at_value() const { return ended_at_value_; }

 private:
  enum Container : std::uint8_t { array, object };

  void top_up() {
    if (ended_ || static_cast<std::size_t>(end_ - at_) >= kLookahead) return;
    const std::size_t left = static_cast<std::size_t>(end_ - at_);
    consumed_ += static_cast<std::uint64_t>(at_ - buffer_.get());
    std::memmove(buffer_.get(), at_, left);
    at_ = buffer_.get();
    end_ = at_ + left;
    while (!ended_ && static_cast<std::size_t>(end_ - buffer_.get()) < kWindow) {
      const std::size_t got = input_.read({end_, kWindow - static_cast<std::size_t>(end_ - buffer_.get())});
      if (got == 0) ended_ = true;
      end_ += got;
    }
    std::memset(end_, 0, 1 + 8);  // the end mark, and defined bytes for special_at to look at
  }
  std::uint64_t offset(const char* p) const { return consumed_ + static_cast<std::uint64_t>(p - buffer_.get()); }
  bool at_end(const char* p) const { return p >= end_; }

  void skip_blanks() {
    if (static_cast<unsigned char>(*at_) > ' ') return;  // the usual case: no blank at all
    for (;;) {
      while (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t') ++at_;
      if (!at_end(at_) || ended_) return;
      top_up();
    }
  }

  bool fail(const char* p, const std::string& what) {
    if (error_.empty()) {
      if (at_end(p) && ended_) error_ = "the export ends early, at byte " + std::to_string(offset(p)) + " (the file is truncated)";
      else error_ = "malformed JSON at byte " + std::to_string(offset(p)) + ": " + what;
    }
    return false;
  }

  bool scan_string(std::string_view& out);
  bool scan_number(Number& out);
  bool scan_literal();

  ExportInput& input_;
  Loader& loader_;
  std::unique_ptr<char[]> buffer_;
  char* at_;
  char* end_;
  std::uint64_t consumed_ = 0;  // bytes dropped from the window's front so far
  std::uint64_t position_ = 0;  // where the current token begins, for the loader's messages
  bool ended_ = false;
  std::string scratch_;          // a string with escapes, decoded
  std::vector<Container> open_;
  std::string error_;
  const Span span_;
  bool ended_at_value_ = false;
};

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Where among the eight bytes at p the first quote, backslash or NUL lies (0 to 7), or 8 when
// there is none. The window has eight bytes of slack past its end, so this may look beyond the
// last byte. The lowest flagged byte is exact; flags above it may be false, and are not used.
unsigned special_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  const auto has_zero = [](std::uint64_t v) { return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull; };
  const std::uint64_t flags = has_zero(w ^ 0x2222222222222222ull) | has_zero(w ^ 0x5C5C5C5C5C5C5C5Cull) | has_zero(w);
  return flags ? static_cast<unsigned>(__builtin_ctzll(flags)) >> 3 : 8;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first of the four bytes at p that is not a hex digit (p + 4 when all are).
const char* first_non_hex(const char* p) {
  int i = 0;
  while (i < 4 && hex_digit(p[i]) >= 0) ++i;
  return p + i;
}

// Four hex digits at p, or -1.
long hex4(const char* p) {
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = hex_digit(p[i]);
    if (d < 0) return -1;
    v = v << 4 | d;
  }
  return v;
}

// Called with at_ on the opening quote. Any byte but the quote and the backslash stands for
// itself; the view points into the window (no escapes) or into scratch_.
bool JsonScanner::scan_string(std::string_view& out) {
  const char* const quote = at_;
  const char* p = at_ + 1;
  const char* const begin = p;
  // A string longer than the lookahead is named at its opening quote, whatever the window's end
  // cut it at.
  const auto too_long = [&] { return fail(quote, "a string is longer than " + std::to_string(kLookahead >> 10) + " KiB"); };
  for (;;) {
    unsigned skip;
    while ((skip = special_at(p)) == 8) p += 8;
    p += skip;
    if (*p != '\0' || !at_end(p)) break;
    return ended_ ? fail(p, "") : too_long();
  }
  if (static_cast<std::size_t>(p - begin) > kLookahead) return too_long();
  if (*p == '"') {
    out = std::string_view(begin, static_cast<std::size_t>(p - begin));
    at_ = const_cast<char*>(p + 1);
    return true;
  }
  scratch_.assign(begin, p);
  for (;;) {
    const char c = *p;
    if (c == '"') break;
    if (static_cast<std::size_t>(p - begin) > kLookahead) return too_long();
    if (c == '\0' && at_end(p)) return ended_ ? fail(p, "") : too_long();
    if (c != '\\') {
      scratch_.push_back(c);
      ++p;
      continue;
    }
    if (at_end(p + 1)) return fail(p + 1, "");  // the text ends inside the escape
    const char e = p[1];
    p += 2;
    switch (e) {
      case '"': scratch_.push_back('"'); break;
      case '\\': scratch_.push_back('\\'); break;
      case '/': scratch_.push_back('/'); break;
      case 'b': scratch_.push_back('\b'); break;
      case 'f': scratch_.push_back('\f'); break;
      case 'n': scratch_.push_back('\n'); break;
      case 'r': scratch_.push_back('\r'); break;
      case 't': scratch_.push_back('\t'); break;
      case 'u': {
        long c1 = hex4(p);
        if (c1 < 0) return fail(first_non_hex(p), "a \\u escape without four hex digits");
        p += 4;
        if (c1 >= 0xD800 && c1 < 0xDC00) {
          const long c2 = p[0] == '\\' && p[1] == 'u' ? hex4(p + 2) : -1;
          if (c2 < 0xDC00 || c2 >= 0xE000) return fail(p, "a \\u escape is half of a surrogate pair");
          c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          p += 6;
        } else if (c1 >= 0xDC00 && c1 < 0xE000) {
          return fail(p, "a \\u escape is half of a surrogate pair");
        }
        append_utf8(scratch_, static_cast<std::uint32_t>(c1));
        break;
      }
      default:
        return fail(p - 1, "an unknown escape in a string");
    }
  }
  out = scratch_;
  at_ = const_cast<char*>(p + 1);
  return true;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool JsonScanner::scan_number(Number& out) {
  const char* p = at_;
  out = Number{};
  if (*p == '-') {
    out.negative = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return fail(p, "a number without digits");
  const char* const digits = p;
  bool overflow = false;
  std::uint64_t v = 0;
  if (*p == '0') {
    ++p;
  } else {
    // Nineteen digits always fit in 64 bits; only longer numbers need the overflow test.
    const char* const quick_end = p + 19;
    while (p < quick_end && *p >= '0' && *p <= '9') v = v * 10 + static_cast<unsigned>(*p++ - '0');
    while (*p >= '0' && *p <= '9') {
      overflow |= __builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<unsigned>(*p - '0'), &v);
      ++p;
    }
  }
  const char* const digits_end = p;
  bool fraction = false;
  const char* fraction_digits = p;
  const char* fraction_end = p;
  if (*p == '.') {
    fraction = true;
    ++p;
    if (*p < '0' || *p > '9') return fail(p, "a number's fraction without digits");
    fraction_digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    fraction_end = p;
  }
  std::int64_t exponent = 0;
  if (*p == 'e' || *p == 'E') {
    fraction = true;
    ++p;
    const bool down = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return fail(p, "a number's exponent without digits");
    // Past a million the exponent only says "far too large" or "far too small".
    for (; *p >= '0' && *p <= '9'; ++p) exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), 1'000'000);
    if (down) exponent = -exponent;
  }
  if (at_end(p) && !ended_) return fail(p, "a number is too long");
  if (fraction) {
    // Whole or not is told from the digits: the value is D x 10^scale, with D the digits of both
    // parts less their trailing zeros.
    std::string d(digits, digits_end);
    d.append(fraction_digits, fraction_end);
    std::int64_t scale = exponent - (fraction_end - fraction_digits);
    const std::size_t last = d.find_last_not_of('0');
    const std::size_t first = d.find_first_not_of('0');
    if (last == std::string::npos) {
      d.clear();
    } else {
      scale += static_cast<std::int64_t>(d.size() - 1 - last);
      d = d.substr(first, last + 1 - first);
    }
    out.whole = scale >= 0 || d.empty();
    bool fits = out.whole && (d.empty() || static_cast<std::int64_t>(d.size()) + scale <= 20);
    std::uint64_t m = 0;
    for (std::size_t i = 0; fits && i < d.size() + static_cast<std::size_t>(d.empty() ? 0 : scale); ++i) {
      const unsigned digit = i < d.size() ? static_cast<unsigned>(d[i] - '0') : 0u;
      fits = !__builtin_mul_overflow(m, 10u, &m) && !__builtin_add_overflow(m, digit, &m);
    }
    fraction = !fits;
    if (fits) v = m;
    overflow = false;
  }
  if (fraction || overflow) {
    out.integer = false;
    out.value = std::strtod(std::string(static_cast<const char*>(at_), p).c_str(), nullptr);
  } else {
    out.magnitude = v;
    out.value = out.negative ? -static_cast<double>(v) : static_cast<double>(v);
  }
  at_ = const_cast<char*>(p);
  return true;
}

bool JsonScanner::scan_literal() {
  static constexpr std::pair<std::string_view, Kind> kLiterals[] = {
      {"true", Kind::truth}, {"false", Kind::falsity}, {"null", Kind::null}};
  for (const auto& [text, kind] : kLiterals) {
    if (static_cast<std::size_t>(end_ - at_) >= text.size() && std::memcmp(at_, text.data(), text.size()) == 0) {
      at_ += text.size();
      return loader_.literal(kind);
    }
    // The text ends inside the literal: an early end, not a bad value.
    const auto left = static_cast<std::size_t>(end_ - at_);
    if (ended_ && left > 0 && left < text.size() && std::memcmp(at_, text.data(), left) == 0) return fail(end_, "");
  }
  return fail(at_, "a value was expected");
}

bool JsonScanner::run(std::string& error) {
  top_up();
  bool ok = [&] {
    for (;;) {
      // A value.
      skip_blanks();
      top_up();
      if (span_ != Span::whole && at_end(at_) && ended_) {
        ended_at_value_ = true;
        return true;
      }
      position_ = offset(at_);
      switch (*at_) {
        case '{':
          ++at_;
          if (!loader_.StartObject()) return false;
          open_.push_back(object);
          skip_blanks();
          if (*at_ == '}') {
            ++at_;
            open_.pop_back();
            if (!loader_.EndObject()) return false;
            break;
          }
          goto key;
        case '[':
          ++at_;
          if (!loader_.StartArray()) return false;
          open_.push_back(array);
          skip_blanks();
          if (*at_ == ']') {
            ++at_;
            open_.pop_back();
            if (!loader_.EndArray()) return false;
            break;
          }
          continue;
        case '"': {
          std::string_view text;
          if (!scan_string(text) || !loader_.String(text)) return false;
          break;
        }
        case '-': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
          Number n;
          if (!scan_number(n) || !loader_.number(n)) return false;
          break;
        }
        default:
          if (!scan_literal()) return false;
          break;
      }
      // After a value: a comma, or the end of its container (and of those it ends).
      for (;;) {
        if (open_.empty()) {
          skip_blanks();
          if (span_ == Span::part) {
            // Inside the arrays that were open where the part began.
            if (at_end(at_) && ended_) return true;
            if (*at_ == ',') {
              ++at_;
              break;
            }
            if (*at_ != ']') return fail(at_, "a comma or ']' was expected");
            ++at_;
            position_ = offset(at_);
            if (!loader_.EndArray()) return false;
            continue;
          }
          if (!at_end(at_)) return fail(at_, "more text after the export's end");
          return true;
        }
        skip_blanks();
        const char c = *at_;
        if (c == ',') {
          ++at_;
          if (open_.back() == object) goto key;
          break;
        }
        if (c == (open_.back() == array ? ']' : '}')) {
          ++at_;
          const Container closed = open_.back();
          open_.pop_back();
          position_ = offset(at_);
          if (!(closed == array ? loader_.EndArray() : loader_.EndObject())) return false;
          continue;
        }
        return fail(at_, open_.back() == array ? "a comma or ']' was expected" : "a comma or '}' was expected");
      }
      continue;
    key:
      skip_blanks();
      top_up();
      position_ = offset(at_);
      if (*at_ != '"') return fail(at_, "a quoted key was expected");
      {
        std::string_view k;
        if (!scan_string(k) || !loader_.Key(k)) return false;
      }
      skip_blanks();
      if (*at_ != ':') return fail(at_, "a colon was expected");
      ++at_;
    }
  }();
  // A read error or damaged compressed data explains whatever the text seemed to be.
  if (!input_.error().empty() || (!ok && input_.damaged_later())) {
    error = input_.error();
    return false;
  }
  if (!ok) error = !error_.empty() ? error_ : loader_.problem();
  return ok;
}

}  // namespace

namespace {

// Where the parts begin: the top directory's first subdirectory, and then at each nominal start
// part_bytes apart, the first `[{"name":` from there on, a directory's array. In well-formed text
// that sequence cannot lie inside a string, whose quotes are all escaped; text that is not
// well-formed is read front to back anyway. The text before the parts, which every reader of
// parts reads as well, is kept short so.
// The search goes on from where `search` stopped: a read that fails (the bytes are not there
// yet) ends it there, the starts found before it final; true once the text's end is reached.
bool continue_part_starts(const ExportInput& input, std::uint64_t size, std::uint64_t part_bytes,
                          ExportTree::PartStartSearch& search) {
  static constexpr std::string_view kDirectoryStart = "[{\"name\":";
  constexpr std::size_t kLook = 64u << 10;
  std::vector<char> look(kLook);
  std::vector<std::uint64_t>& starts = search.starts;
  if (!search.begun) {
    // The first one is the top directory's, which the text before the parts holds.
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(kLook, size));
    if (!input.read_at(0, {look.data(), head})) return false;
    const std::size_t top = std::string_view(look.data(), head).find(kDirectoryStart);
    if (top == std::string_view::npos) return false;
    search.begun = true;
    search.nominal = top + 1;
  }
  for (std::uint64_t& nominal = search.nominal; nominal < size;) {
    const std::uint64_t from = starts.empty() ? nominal : std::max(nominal, starts.back() + 1);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kLook, size - from));
    if (!input.read_at(from, {look.data(), n})) return false;
    const std::string_view window(look.data(), n);
    const std::size_t found = window.find(kDirectoryStart);
    if (found != std::string_view::npos) starts.push_back(from + found);
    nominal = found != std::string_view::npos ? std::max(nominal + part_bytes, from + found + 1) : from + n;
  }
  return true;
}

// The same from the beginning. With `complete`, a read that fails ends the search there and the
// starts found before it are given, with *complete false; otherwise such a read gives none.
std::vector<std::uint64_t> part_starts(const ExportInput& input, std::uint64_t size, std::uint64_t part_bytes,
                                       bool* complete = nullptr) {
  ExportTree::PartStartSearch search;
  const bool all = continue_part_starts(input, size, part_bytes, search);
  if (complete) *complete = all;
  return all || complete ? std::move(search.starts) : std::vector<std::uint64_t>{};
}

struct Part {
  std::uint64_t begin = 0, end = 0;
  std::unique_ptr<ExportTree> piece;
  std::unique_ptr<Loader> loader;
  bool read = false;
};

// Reads one part on the calling thread; never throws (a part that fails is simply not read).
void read_part(const ExportInput& input, Part& part, bool last, std::time_t fallback_time,
               const Loader::Surroundings& around) noexcept {
  try {
    part.piece = std::make_unique<ExportTree>();
    part.loader = std::make_unique<Loader>(*part.piece, fallback_time, around);
    PartInput text(input, part.begin, part.end);
    JsonScanner scanner(text, *part.loader, JsonScanner::Span::part);
    std::string error;
    // Each part but the last ends where the next one's directory begins, among a directory's
    // entries; the last ends with the text.
    part.read = scanner.run(error) && scanner.ended_at_value() != last && part.loader->end_part();
    part.loader->set_position(nullptr);
  } catch (...) {
    part.read = false;
  }
}

// Reads the text before the parts with `loader`, and sets out the parts that `part_bytes` cuts the
// rest into and what they inherit from it. False when the input is not to be read in parts.
bool plan_parts(const ExportInput& input, std::size_t part_bytes, Loader& loader, std::vector<Part>& parts,
                Loader::Surroundings& around, const std::vector<std::uint64_t>* known_starts = nullptr) {
  const std::uint64_t size = input.random_access_size();
  if (size == 0 || part_bytes == 0) return false;
  const std::vector<std::uint64_t> starts = known_starts ? *known_starts : part_starts(input, size, part_bytes);
  if (starts.empty() || !std::is_sorted(starts.begin(), starts.end()) || starts.back() >= size) return false;
  {
    PartInput head(input, 0, starts.front());
    JsonScanner scanner(head, loader, JsonScanner::Span::head);
    std::string error;
    if (!scanner.run(error) || !scanner.ended_at_value()) return false;
  }
  loader.set_position(nullptr);  // the scanner has gone; a part that does not fit is read again anyway
  if (!loader.ready_for_parts(around)) return false;
  parts.clear();
  parts.resize(starts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    parts[i].begin = starts[i];
    parts[i].end = i + 1 < parts.size() ? starts[i + 1] : size;
  }
  return true;
}

Loader::PartAbout about_part(const Part& part, std::size_t part_bytes, std::time_t fallback_time) {
  return {part.begin, part.end, part_bytes, static_cast<std::int64_t>(fallback_time)};
}

// Reads the text in parts (see the header), or returns null to have it read front to back: when
// it is too small to gain, cannot be read at offsets, or any part does not fit. The parts are read
// side by side on threads, or taken from `saved` (a part whose bytes are not taken is read here).
std::unique_ptr<ExportTree> load_in_parts(const ExportInput& input, std::time_t fallback_time, std::size_t part_bytes,
                                          const ExportTree::SavedPart* saved, std::size_t max_threads = 0) {
  constexpr std::uint64_t kPartsFrom = 8u << 20;  // below this, threads cost more than they save
  constexpr std::size_t kMaxThreads = 8;
  std::size_t threads = 1;
  if (!saved) {
#ifdef __EMSCRIPTEN__
    return nullptr;  // a web page has no threads
#endif
    threads = std::min<std::size_t>(max_threads ? std::min(max_threads, kMaxThreads) : kMaxThreads,
                                    std::max(1u, std::thread::hardware_concurrency()));
    const std::uint64_t size = input.random_access_size();
    if (part_bytes == 0) {
      if (size < kPartsFrom || threads < 2) return nullptr;
      // A few parts a thread, so that a slow thread does not hold up the rest.
      part_bytes = static_cast<std::size_t>(std::max<std::uint64_t>(1u << 20, size / (threads * 4)));
    }
  }
  auto tree = std::make_unique<ExportTree>();
  Loader loader(*tree, fallback_time);
  std::vector<Part> parts;
  Loader::Surroundings around;
  if (!plan_parts(input, part_bytes, loader, parts, around)) return nullptr;

  if (saved) {
    // One part at a time, so that the bytes of only one are held beside the tree.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      Part& part = parts[i];
      part.piece = std::make_unique<ExportTree>();
      part.loader = Loader::restore((*saved)(i), about_part(part, part_bytes, fallback_time), *part.piece);
      part.read = part.loader != nullptr;
      if (!part.read) read_part(input, part, i + 1 == parts.size(), fallback_time, around);
      if (!part.read || !loader.graft(*part.loader, *part.piece)) return nullptr;
      part = Part{};
    }
    return loader.complete() ? std::move(tree) : nullptr;
  }

  std::atomic<std::size_t> next{0};
  const auto work = [&]() noexcept {
    for (std::size_t i; (i = next.fetch_add(1)) < parts.size();)
      read_part(input, parts[i], i + 1 == parts.size(), fallback_time, around);
  };
  {
    std::vector<std::thread> pool;
    pool.reserve(threads);  // so that only starting a thread can throw below
    try {
      for (std::size_t t = 1; t < std::min(threads, parts.size()); ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads: the rest of the parts are read by those that started, and by this one.
    }
    work();
    for (std::thread& t : pool) t.join();
  }
  for (Part& part : parts) {
    if (!part.read || !loader.graft(*part.loader, *part.piece)) return nullptr;
    part = Part{};
  }
  if (!loader.complete()) return nullptr;
  return tree;
}

std::unique_ptr<ExportTree> load_front_to_back(ExportInput& input, std::time_t fallback_time, std::string& error,
                                              const ExportTree::FileSink* sink = nullptr) {
  auto tree = std::make_unique<ExportTree>();
  Loader loader(*tree, fallback_time, sink);
  JsonScanner scanner(input, loader);
  try {
    if (!scanner.run(error)) return nullptr;
  } catch (const std::bad_alloc&) {
    error = "out of memory reading the export";
    return nullptr;
  }
  return tree;
}

}  // namespace

std::unique_ptr<ExportTree> ExportTree::load(ExportInput& input, std::time_t fallback_time, std::string& error,
                                             std::size_t part_bytes, std::size_t threads) {
  try {
    if (auto tree = load_in_parts(input, fallback_time, part_bytes, nullptr, threads)) return tree;
  } catch (const std::bad_alloc&) {
    // Read front to back, which says so if memory is short there as well.
  }
  return load_front_to_back(input, fallback_time, error);
}

std::unique_ptr<ExportTree> ExportTree::load_directories(ExportInput& input, std::time_t fallback_time,
                                                         std::string& error, const FileSink& sink) {
  return load_front_to_back(input, fallback_time, error, &sink);
}

std::unique_ptr<ExportTree> ExportTree::load_with_parts(ExportInput& input, std::time_t fallback_time,
                                                        std::string& error, std::size_t part_bytes,
                                                        const SavedPart& saved) {
  try {
    if (auto tree = load_in_parts(input, fallback_time, part_bytes, &saved)) return tree;
  } catch (const std::bad_alloc&) {
    // As in load().
  }
  return load_front_to_back(input, fallback_time, error);
}

std::vector<std::uint64_t> ExportTree::part_starts(const ExportInput& input, std::size_t part_bytes, bool* complete) {
  if (complete) *complete = false;
  const std::uint64_t size = input.random_access_size();
  if (size == 0 || part_bytes == 0) return {};
  return du_export::part_starts(input, size, part_bytes, complete);
}

bool ExportTree::continue_part_starts(const ExportInput& input, std::size_t part_bytes, PartStartSearch& search) {
  const std::uint64_t size = input.random_access_size();
  if (size == 0 || part_bytes == 0) return false;
  return du_export::continue_part_starts(input, size, part_bytes, search);
}

std::vector<std::string> ExportTree::read_parts(const ExportInput& input, std::time_t fallback_time,
                                                std::size_t part_bytes, const std::vector<std::uint64_t>& starts,
                                                std::size_t first, std::size_t step) {
  std::vector<std::string> out;
  try {
    ExportTree head;
    Loader loader(head, fallback_time);
    std::vector<Part> parts;
    Loader::Surroundings around;
    if (step == 0 || !plan_parts(input, part_bytes, loader, parts, around, &starts)) return out;
    for (std::size_t i = first; i < parts.size(); i += step) {
      Part& part = parts[i];
      read_part(input, part, i + 1 == parts.size(), fallback_time, around);
      out.push_back(part.read ? part.loader->save(*part.piece, about_part(part, part_bytes, fallback_time))
                              : std::string());
      part = Part{};
    }
  } catch (const std::bad_alloc&) {
    // The parts not read are read by the reader of the whole.
  }
  return out;
}

std::unique_ptr<ExportTree> ExportTree::load_bytes(std::string_view bytes, std::time_t fallback_time,
                                                   std::string& error, std::size_t part_bytes) {
  BytesInput input(bytes);
  return load(input, fallback_time, error, part_bytes);
}

std::int64_t ExportTree::find_subdirectory(std::uint32_t dir, std::string_view name) const {
  const Directory& d = directories_[dir];
  const auto first = subdirs_.begin() + d.subdirs_first, last = first + d.subdirs_count;
  const auto it = std::lower_bound(first, last, name, [&](std::uint32_t n, std::string_view v) { return node(n).name_view() < v; });
  if (it == last || node(*it).name_view() != name) return -1;
  return node(*it).directory;
}

std::int64_t ExportTree::find(const std::vector<std::string_view>& components) const {
  std::int64_t dir = root();
  for (std::string_view c : components) {
    dir = find_shown(static_cast<std::uint32_t>(dir), c);
    if (dir < 0) return -1;
  }
  return dir;
}

std::int64_t ExportTree::find_shown(std::uint32_t dir, std::string_view component) const {
  if (maps_to_itself(component)) return find_subdirectory(dir, component);
  const std::optional<std::string> stored = stored_name(component);
  return stored ? find_subdirectory(dir, *stored) : -1;
}

Listing ExportTree::listing(std::uint32_t dir) const {
  Listing out;
  out.readable = true;
  const Directory& d = directories_[dir];
  const Directory& parent = directories_[d.parent];
  // Sized once and filled in place: the directory search lists every directory of the tree.
  std::size_t name_bytes = sizeof ".." + sizeof ".";
  for (std::uint32_t i = d.first; i < d.first + d.count; ++i) name_bytes += node(i).name_length + std::size_t{1};
  out.names.reserve(name_bytes);
  out.entries.resize(d.count + std::size_t{2});
  const auto put_name = [&](Entry& e, std::string_view name) {
    e.name_offset = static_cast<std::uint32_t>(out.names.size());
    e.name_length = static_cast<std::uint32_t>(name.size());
    out.names.append(name);
    out.names.push_back('\0');
  };
  Entry* e = out.entries.data();
  for (const auto& [name, from] : {std::pair<std::string_view, const Directory*>{".", &d}, {"..", &parent}}) {
    e->attrib = _A_SUBDIR;
    e->wr_date = from->wr_date;
    e->wr_time = from->wr_time;
    put_name(*e++, name);
  }
  for (std::uint32_t i = d.first; i < d.first + d.count; ++i, ++e) {
    const Node& n = node(i);
    e->attrib = n.attrib;
    e->wr_time = n.wr_time;
    e->wr_date = n.wr_date;
    e->size = n.size;
    e->device = n.device;
    e->inode = n.inode;
    e->links = n.links;
    if (n.shown_as_stored) put_name(*e, n.name_view());
    else put_name(*e, program_name(n.name_view()));
  }
  return out;
}

}  // namespace pc::dos::du_export
