// Writes the drive the program scans as a disk-usage export in the JSON format that `ncdu -o`
// writes (format 1.2; ncdu and gdu read it as their own), while the scan goes on.
//
// The writer is told of every directory the directory search lists (listed()), on the program's
// thread, and hands a copy of it to a thread of its own that formats, compresses and writes, a
// bounded amount behind. It follows the scan's walk, which lists the root, then each directory's
// subdirectories in the order of their names, each with all of its own subtree before the next: a
// directory's files are written when it is listed, its subdirectories as the walk reaches them,
// and its array is closed when the walk has left it. Nothing but the subdirectories of the
// directories on the walk's current path is held, besides the listings not yet written. When the
// walk has listed the whole tree, the export is finished and put in place; listings that are not
// the walk's next step (any search made besides the scan) are left out.
//
// What each entry records is in export_fields.h and in the README.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dos/drive.h"
#include "dos/export/export_sink.h"
#include "dos/export/slice_pool.h"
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
  // Starts the thread that writes (in the browser, which has no threads, each directory is
  // written when it is listed).
  ExportWriter(std::unique_ptr<ExportSink> sink, DriveFacts facts);
  ~ExportWriter();
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;

  // The directory search listed `dir` (a DOS path below the root, "" for the root) with the
  // attribute mask `attrib`: the entries it delivers are those the export holds. The listing is
  // copied for the writing thread, which formats, compresses and writes it while the scan goes on;
  // after the walk's last directory this waits until the file is in place. False when writing
  // failed (or memory ran out); error() says why, in one line, and nothing more is written.
  bool listed(std::string_view dir, const Listing& listing, unsigned attrib);
  // The free space the program was told (getdfree), which the export records rather than a
  // second look at a drive whose free space changes; before the scan, the drive's own.
  void note_free_space(const FreeSpace& space);
  // Whether the whole tree has been written and the file put in place.
  bool complete() const { return state_ == State::complete; }
  // Gives the export up, leaving nothing behind (the run ends before the scan is complete): the
  // writing thread is stopped and joined.
  void abandon();
  const std::string& error() const { return error_; }

 private:
  struct Subdirectory {
    std::string name;  // as the program sees it
    Entry entry;
    std::uint32_t files_before = 0;  // its parent's files the listing holds before it
    bool files_after = false;        // and whether it holds some after it
  };
  // A directory whose subdirectories the walk is still to list.
  struct Open {
    std::size_t path_length = 0;        // its DOS path: that many bytes of walk_path_
    std::uint64_t device = 0;           // the device its entries are on unless they say otherwise
    std::vector<Subdirectory> subdirs;  // by name, the walk's order
    std::size_t next = 0;               // the first of them not listed yet
  };
  // One listed directory, for the writing thread.
  struct Job {
    bool root = false;
    FreeSpace space;             // the root's: the drive's, for the metadata
    std::string name;
    Entry self;                  // its entry in its parent's listing (the root: its ".")
    bool has_self = false;
    std::uint32_t files_before = 0;  // of its parent's files, listed before it
    bool files_after = false;        // some of them are listed after it
    std::uint64_t parent_device = 0, device = 0;
    Listing listing;
    unsigned attrib = 0;
    bool stays_open = false;     // its array stays open for its subdirectories
    std::size_t closes = 0;      // arrays of directories around it closed after it
    bool last = false;           // the export ends with it
  };
  enum class State { waiting, writing, complete, failed };

  bool fail(std::string why);
  std::string out_of_memory() const;
  bool take_failure();
  Job make_job(const Subdirectory& self, bool has_self, std::uint64_t parent_device, bool root,
               const Listing& listing, unsigned attrib, std::string_view path);
  bool hand_over(Job job);

  // The writing thread's side.
  void work();
  bool write_jobs(std::deque<Job>& jobs);
  void write_begin(const FreeSpace& space);
  void format_job(const Job& job, std::string& out, std::string& scratch) const;
  void format_info(std::string_view name, const Entry& e, bool directory, std::uint64_t device_around,
                   bool always_device, std::string& out, std::string& scratch) const;
  bool flush(bool force);

  // The program's thread: where the walk is.
  DriveFacts facts_;
  State state_ = State::waiting;
  std::vector<Open> open_;
  // The DOS path of the deepest directory on open_, which starts with the path of each of them:
  // one copy of the path, however deep the walk, rather than one for each level.
  std::string walk_path_;
  std::string error_;

  // Between the two threads.
  std::mutex mutex_;
  std::condition_variable work_, room_;
  std::deque<Job> jobs_;
  std::size_t queued_bytes_ = 0;       // listing bytes waiting in jobs_
  std::vector<Listing> spare_;         // written listings, to copy the next ones into
  std::size_t spare_bytes_ = 0;        // what they hold
  bool stopping_ = false, ended_ = false, failed_ = false;
  std::string failure_;

  // The writing thread (before it starts and after it is joined, the program's).
  std::unique_ptr<ExportSink> sink_;
  std::uint64_t cluster_ = 512;
  std::string text_, scratch_;
  std::unique_ptr<SlicePool> pool_;  // helpers in formatting, the writing thread's own
  struct Slice {
    std::string text, scratch;
  };
  std::vector<Slice> slice_text_;
  std::thread thread_;
};

// Opens the export named by QUARLIX_EXPORT's value `path` for the drive `facts` describe. On
// failure returns null and puts a line for the user in `error`.
std::unique_ptr<ExportWriter> open_export_writer(const std::string& path, const DriveFacts& facts, std::string& error);

}  // namespace pc::dos::du_export
