// Writes the drive the program scans as a disk-usage export in the JSON format that `ncdu -o`
// writes (format 1.2; ncdu and gdu read it as their own), while the scan goes on.
//
// The writer is told of every directory the directory search lists (listed()). It follows the
// scan's walk, which lists the root, then each directory's subdirectories in the order of their
// names, each with all of its own subtree before the next: a directory's files are written when
// it is listed, its subdirectories as the walk reaches them, and its array is closed when the walk
// has left it. Nothing but the subdirectories of the directories on the walk's current path is
// held. When the walk has listed the whole tree, the export is finished and put in place; listings
// that are not the walk's next step (any search made besides the scan) are left out.
//
// What each entry records is in export_fields.h and in the README.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drive.h"
#include "dos/export/export_sink.h"
#include "dos/listing.h"

namespace pc::dos::du_export {

// The drive as the metadata records it.
struct DriveFacts {
  int number = 2;         // 0 for A, 1 for B, 2 for C, ...
  std::string root_name;  // the root's name: the folder, image or export as named
  FreeSpace space;
  std::time_t scanned = 0;  // when the scan began
};

class ExportWriter {
 public:
  ExportWriter(std::unique_ptr<ExportSink> sink, DriveFacts facts);
  ~ExportWriter();
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;

  // The directory search listed `dir` (a DOS path below the root, "" for the root) with the
  // attribute mask `attrib`: the entries it delivers are those the writer writes. False when
  // writing failed; error() says why, and nothing more is written.
  bool listed(std::string_view dir, const Listing& listing, unsigned attrib);
  // Whether the whole tree has been written and the file put in place.
  bool complete() const { return state_ == State::complete; }
  // Gives the export up, leaving nothing behind (the run ends before the scan is complete).
  void abandon();
  const std::string& error() const { return error_; }

 private:
  struct Subdirectory {
    std::string name;  // as the program sees it
    Entry entry;
  };
  struct Open {
    std::string path;                  // its DOS path
    std::uint64_t device = 0;          // the device its entries are on unless they say otherwise
    std::vector<Subdirectory> subdirs;  // in the walk's order
    std::size_t next = 0;              // the next of them the walk will list
  };
  enum class State { waiting, writing, complete, failed };

  void begin();
  void write_directory(std::string_view name, const Entry& self, bool has_self, std::uint64_t parent_device,
                       bool root, const Listing& listing, unsigned attrib, std::string_view path);
  void write_info(std::string_view name, const Entry& e, bool directory, std::uint64_t device_around,
                  bool always_device);
  bool flush(bool force);
  bool finish();
  bool fail();

  std::unique_ptr<ExportSink> sink_;
  DriveFacts facts_;
  std::uint64_t cluster_ = 512;
  State state_ = State::waiting;
  std::vector<Open> open_;
  std::string text_;
  std::string error_;
  std::string scratch_;
};

// Opens the export named by QUARLIX_EXPORT's value `path` for the drive `facts` describe. On
// failure returns null and puts a line for the user in `error`.
std::unique_ptr<ExportWriter> open_export_writer(const std::string& path, const DriveFacts& facts, std::string& error);

}  // namespace pc::dos::du_export
