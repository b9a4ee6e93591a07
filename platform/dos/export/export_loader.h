// The export format's rules: a Loader takes the JSON scanner's events (json_scanner.h) and builds
// the tree (export_tree.h), refusing anything that is not a well-formed export of format major
// version 1 with a one-line reason. It keeps one byte of context per open array or object and one
// small frame per open directory; a directory's entries wait on one shared stack until the
// directory closes, and then move into the tree side by side.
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
//
// A loader of a part (export_parts.h) starts inside a directory's array whose directory lies
// before the part. It builds the directories that open and close within the part into a piece of
// its own and hands over, in order, what belongs to the directories around them: entries, the
// closing of a directory opened before the part, the opening of one that stays open past its
// end. The loader of the whole text then takes these over with graft().
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/dos_clock.h"
#include "dos/linked_files.h"
#include "dos/export/export_tree.h"
#include "dos/export/json_scanner.h"

namespace pc::dos::du_export {

class ExportInput;

enum class Field : std::uint8_t {
  other, name, asize, dsize, dev, ino, hlnkc, nlink, read_error, excluded, notreg, uid, gid, mode, mtime,
  own_attrib, own_stamp, own_size, own_files_before,  // Quarlix's own (export_fields.h)
};
// The fields of the metadata that are read.
enum class Meta : std::uint8_t { other, timestamp, drive, sector_bytes, cluster_sectors, total_clusters, free_clusters };

class Loader {
 public:
  // A loader of the whole text; with `sink`, files go there instead of into the tree.
  Loader(ExportTree& tree, std::time_t fallback_time, const ExportTree::FileSink* sink = nullptr)
      : tree_(tree), fallback_time_(fallback_time), sink_(sink) {}

  // What a part inherits from the text before it: the device of the directories around it (a
  // part that turns out to lie in a directory of another device is not taken over) and the
  // export's time.
  struct Surroundings {
    std::uint64_t device = 0;
    bool has_timestamp = false;
    std::int64_t timestamp = 0;
    bool sizes_as_seen = false;  // Quarlix's own export: a file's size is the smaller of asize and dsize
  };

  // The directory index of a part's surroundings, which have none in its piece.
  static constexpr std::uint32_t kOutside = std::numeric_limits<std::uint32_t>::max();

  // A directory being read: its index, where its entries begin on the pending stack, and where its
  // own entry waits in its parent's run.
  struct Frame {
    std::uint32_t directory = 0;
    std::size_t pending_start = 0;
    std::size_t own_entry = 0;
    std::uint64_t device = 0;
    bool info_seen = false;
  };
  // What a part hands over, in order: `count` entries (from Handover::spine) for the directory
  // open at that point, the closing of that directory, or the opening of `frame` (its own entry
  // being the last one handed over).
  struct Step {
    enum Kind : std::uint8_t { entries, close, open } kind;
    std::uint32_t count;
    Frame frame;
  };
  struct FirstLink {
    FileIdentity identity;
    std::uint64_t clusters;
  };
  // Everything a loader of a part hands over to the loader of the whole, beside its piece.
  struct Handover {
    Surroundings around;
    std::uint64_t used = 0;              // clusters counted in the part
    std::ptrdiff_t deepest = 0;          // most open contexts, relative to where the part began
    std::ptrdiff_t closed_outside = 0;   // directories opened before the part that it closed
    std::vector<Node> spine;             // entries handed over
    std::vector<Step> steps;
    std::vector<FirstLink> first_links;  // linked files first met in the part, not yet counted
  };

  // A loader of a part that begins with `around`. The parts of one text read side by side may share
  // `levels`: the sum of the deepest nesting each has reached. A part that would take the sum past
  // the nesting limit stops there (the text is then read front to back, which refuses it at the
  // limit), so that a text nested past it costs memory in proportion to the limit, not to itself.
  Loader(ExportTree& piece, std::time_t fallback_time, const Surroundings& around,
         std::atomic<std::size_t>* levels = nullptr);
  // A loader of a part whose reading elsewhere handed `handover` over (the piece holds the rest).
  Loader(ExportTree& piece, std::time_t fallback_time, Handover&& handover);

  // After the text before the parts: whether they can follow (the top directory's info has been
  // read and a directory's array is open), and what they inherit.
  bool ready_for_parts(Surroundings& around) const;
  // A part's text has ended at the start of a value: hands over what the directories still open
  // hold. False when the part ends anywhere else than among a directory's entries.
  bool end_part();
  // Takes over the part that `part` read into `piece`, the text right after what this loader has
  // read so far. False when it does not fit (the caller reads the file front to back instead).
  bool graft(Loader& part, ExportTree& piece);
  // Whether the text read so far, with its grafted parts, was a whole export.
  bool complete() const { return contexts_.empty() && frames_.empty() && problem_.empty(); }
  // What a loader of a part hands over, once end_part() has been called.
  const Handover& handover() const { return handover_; }

  // The scanner's events (JsonEvents).
  const std::string& problem() const { return problem_; }
  bool start_object();
  bool end_object();
  bool start_array();
  bool end_array();
  bool key(std::string_view key);
  bool string(std::string_view text);
  bool number(const JsonNumber& n) { return scalar(Kind::number, n); }
  bool literal(JsonLiteral literal);

 private:
  enum class Context : std::uint8_t { top, meta, directory, info, ignored };
  enum class Kind : std::uint8_t { null, truth, falsity, number, string };

  struct Info {
    bool is_directory = false;
    bool has_name = false, has_ino = false, has_dev = false, has_mode = false, has_mtime = false;
    bool hlnkc = false, notreg = false;
    std::uint64_t dsize = 0, dev = 0, ino = 0, nlink = 0, mode = 0;
    std::int64_t mtime = 0;
    std::uint64_t asize = 0;
    bool has_asize = false, has_dsize = false;
    bool has_own_attrib = false, has_own_stamp = false, has_own_size = false, has_own_files_before = false;
    std::uint64_t own_attrib = 0, own_stamp = 0, own_size = 0, own_files_before = 0;
  };

  bool fail(const std::string& what);
  bool open_ignored_value();
  bool wrong_type();
  bool deeper();
  bool open(Context c);
  bool value_done();
  bool scalar(Kind kind, const JsonNumber& n);
  bool top_version(Kind kind, const JsonNumber& n, bool major);
  void meta_field(Kind kind, const JsonNumber& n);
  bool unsigned_field(Kind kind, const JsonNumber& n, std::uint64_t& out, std::uint64_t limit);
  bool info_field(Kind kind, const JsonNumber& n);
  DosStamp stamp_of(const Info& info);
  bool check_name();
  std::uint8_t attributes_of(const Info& info) const;
  bool charge(std::uint64_t clusters);
  bool finish_info();
  bool begin_directory();
  bool end_directory();
  bool unique_names(std::size_t start, std::size_t count);
  void put_subdirectories_in_place(std::size_t start);
  std::size_t slot_of(std::string_view name, std::size_t hash) const;
  Frame outside_frame() const;
  void hand_over(std::size_t from, std::size_t to);

  struct Slot {
    std::size_t hash = 0;
    std::size_t entry = 0;  // index on the pending stack plus one; 0 for a free slot
  };

  ExportTree& tree_;
  const std::int64_t fallback_time_;
  const ExportTree::FileSink* sink_ = nullptr;  // files go here instead of the tree
  std::string problem_;

  std::vector<Context> contexts_;
  std::vector<Frame> frames_;
  std::vector<Node> pending_;
  std::vector<std::uint32_t> subdirs_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> repeats_;  // entries of the directory whose names repeat an earlier one
  std::unordered_map<std::string, std::uint64_t> next_tail_;  // a repeated name: the last tail it took
  LinkedFiles linked_;
  std::uint64_t used_ = 0;

  std::size_t top_index_ = 0;  // which element of the outer array is being read
  Meta meta_key_ = Meta::other;
  bool has_timestamp_ = false;
  std::int64_t timestamp_ = 0;
  bool sizes_as_seen_ = false;
  ExportTree::DriveRecord drive_;  // Quarlix's record of the drive, from the metadata
  Field field_ = Field::other;
  Info info_;
  std::string name_;
  std::string_view text_;

  std::int64_t last_time_ = 0;
  bool has_last_stamp_ = false;
  DosStamp last_stamp_;

  const bool part_ = false;  // this loader reads a part
  Handover handover_;        // a part's: its surroundings, and what it hands over
  std::atomic<std::size_t>* levels_ = nullptr;  // shared by the parts read side by side
};

// Scans `input` (all of it, a head or a part) into `loader`; false with `error` set when the text
// is not what that span should be or the loader refused it. *ended_at_value: whether a head's or
// a part's text ended where a value begins.
bool scan_into(Loader& loader, ExportInput& input, JsonSpan span, std::string& error, bool* ended_at_value = nullptr);

// Reads the whole export front to back; null with a one-line reason in `error` when it is none.
// With `sink`, every file goes there instead of into the tree.
std::unique_ptr<ExportTree> load_front_to_back(ExportInput& input, std::time_t fallback_time, std::string& error,
                                              const ExportTree::FileSink* sink = nullptr);

}  // namespace pc::dos::du_export
