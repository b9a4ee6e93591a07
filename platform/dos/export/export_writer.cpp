#include "dos/export/export_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "dos/dos.h"
#include "dos/dos_clock.h"
#include "dos/export/export_fields.h"
#include "dos/export/slice_pool.h"
#include "dos/name_mapping.h"
#include "machine/printable.h"

#ifndef QUARLIX_VERSION
#define QUARLIX_VERSION "unknown"
#endif

namespace pc::dos::du_export {
namespace {

// Text is handed to the sink in chunks of about this size.
constexpr std::size_t kChunk = 1 << 20;
// Listings copied for the writing thread and not written yet: at most about this many bytes.
[[maybe_unused]] constexpr std::size_t kMostQueued = 2 << 20;  // a page has no writing thread
// The writing thread is woken when this much is waiting, or the last directory, and then writes
// all that waits.
constexpr std::size_t kWakeBytes = 256 << 10;
// Written listings kept to copy the next ones into: allocating and freeing each would churn the
// heap (fresh pages zeroed by the kernel) on the scan's thread. At most this many bytes, and none
// of a large directory.
constexpr std::size_t kSpareBytes = 2 << 20;
constexpr std::size_t kLargestSpare = 256 << 10;

bool is_dot_or_dotdot(std::string_view n) { return n == "." || n == ".."; }

void append_number(std::string& out, std::uint64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}
void append_signed(std::string& out, std::int64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void append_field(std::string& out, std::string_view key, std::uint64_t n) {
  out += ",\"";
  out += key;
  out += "\":";
  append_number(out, n);
}

// A JSON string of the bytes of `s`: quotes, backslashes and control characters escaped, every
// other byte as it is (a name that is not UTF-8 stays the bytes it is, as ncdu writes it).
void append_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  }
  out.append(s, plain, s.size() - plain);
  out += '"';
}

// The local time a DOS date and time stand for, or nothing for a date no calendar has.
std::optional<std::int64_t> local_time_of(std::uint16_t date, std::uint16_t time) {
  const unsigned month = (date >> 5) & 15, day = date & 31;
  if (month < 1 || month > 12 || day == 0) return std::nullopt;
  std::tm tm{};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = static_cast<int>(month) - 1;
  tm.tm_mday = static_cast<int>(day);
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

}  // namespace

ExportWriter::ExportWriter(std::unique_ptr<ExportSink> sink, DriveFacts facts)
    : facts_(std::move(facts)), sink_(std::move(sink)) {
#ifndef __EMSCRIPTEN__
  thread_ = std::thread([this] { work(); });
#endif
}

ExportWriter::~ExportWriter() { abandon(); }

void ExportWriter::note_free_space(const FreeSpace& space) {
  if (state_ == State::waiting) facts_.space = space;
}

void ExportWriter::abandon() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    work_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  if (state_ == State::complete) return;
  sink_->abandon();
  open_.clear();
  state_ = State::failed;
}

std::string ExportWriter::out_of_memory() const {
  return "cannot write the export " + printable(sink_->path()) + " (QUARLIX_EXPORT): not enough memory";
}

bool ExportWriter::fail(std::string why) {
  error_ = std::move(why);
  abandon();
  return false;
}

// A failure the writing thread met, if any: the export is given up.
bool ExportWriter::take_failure() {
  std::string why;
  {
    std::lock_guard lock(mutex_);
    if (!failed_) return false;
    why = failure_;
  }
  fail(why);
  return true;
}

bool ExportWriter::listed(std::string_view dir, const Listing& listing, unsigned attrib) {
  if (state_ == State::complete) return true;
  if (state_ == State::failed || take_failure()) return false;
  try {
    Job job;
    if (state_ == State::waiting) {
      if (!dir.empty()) return true;
      state_ = State::writing;
      const Entry* self = nullptr;
      for (const Entry& e : listing.entries)
        if (listing.name(e) == ".") self = &e;
      job = make_job({facts_.root_name, self ? *self : Entry{}}, self != nullptr, 0, true, listing, attrib, "");
    } else {
      if (open_.empty()) return true;
      Open& top = open_.back();
      const std::string_view top_path = std::string_view(walk_path_).substr(0, top.path_length);
      const std::size_t base = top_path.size() + (top_path.empty() ? 0 : 1);
      if (dir.size() <= base || !dir.starts_with(top_path) ||
          (base > 0 && dir[base - 1] != '\\'))
        return true;  // not below the directory the walk is in
      // The walk's next directory comes next in name order; the search may order a name it has
      // to shorten otherwise, so any of those still to come is taken where it comes.
      const std::string_view name = dir.substr(base);
      const auto from = top.subdirs.begin() + static_cast<std::ptrdiff_t>(top.next);
      const auto found = std::find_if(from, top.subdirs.end(), [&](const Subdirectory& s) { return s.name == name; });
      if (found == top.subdirs.end()) return true;  // not one of its subdirectories
      std::iter_swap(from, found);
      const Subdirectory sub = std::move(top.subdirs[top.next++]);
      const std::uint64_t device = top.device;
      job = make_job(sub, true, device, false, listing, attrib, dir);
    }
    while (!open_.empty() && open_.back().next == open_.back().subdirs.size()) {
      ++job.closes;
      open_.pop_back();
    }
    job.last = open_.empty();
    return hand_over(std::move(job));
  } catch (const std::bad_alloc&) {
    return fail(out_of_memory());
  }
}

ExportWriter::Job ExportWriter::make_job(const Subdirectory& self, bool has_self, std::uint64_t parent_device,
                                         bool root, const Listing& listing, unsigned attrib, std::string_view path) {
  Job job;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      spare_bytes_ -= spare_.back().bytes();
      job.listing = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  job.root = root;
  job.space = facts_.space;
  job.name = self.name;
  job.self = self.entry;
  job.has_self = has_self;
  job.files_before = self.files_before;
  job.files_after = self.files_after;
  job.parent_device = parent_device;
  job.device = root && !has_self ? 0 : self.entry.device;
  job.attrib = attrib;
  job.listing.readable = listing.readable;
  job.listing.entries.assign(listing.entries.begin(), listing.entries.end());
  job.listing.names.assign(listing.names);
  // The subdirectories, each with where the listing has it among the files: the export lists
  // the files first, and the reader puts each subdirectory back in its place.
  std::vector<Subdirectory> subdirs;
  if (listing.readable) {
    std::uint32_t files = 0;
    for (const Entry& e : listing.entries) {
      if (!search_delivers(e.attrib, attrib)) continue;
      if (!(e.attrib & _A_SUBDIR)) {
        ++files;
        for (auto s = subdirs.rbegin(); s != subdirs.rend() && !s->files_after; ++s) s->files_after = true;
        continue;
      }
      const std::string_view entry_name = listing.name(e);
      if (!is_dot_or_dotdot(entry_name)) subdirs.push_back({std::string(entry_name), e, files, false});
    }
  }
  job.stays_open = !subdirs.empty();
  if (job.stays_open) {
    // The walk's order: by name, as strcmp orders them.
    std::stable_sort(subdirs.begin(), subdirs.end(),
                     [](const Subdirectory& a, const Subdirectory& b) { return a.name < b.name; });
    // `path` is below the directory on top of open_ (its parent), whose path walk_path_ begins with.
    const std::size_t parent_length = open_.empty() ? 0 : open_.back().path_length;
    walk_path_.resize(parent_length);
    walk_path_.append(path.substr(parent_length));
    open_.push_back({path.size(), job.device, std::move(subdirs), 0});
  }
  return job;
}

bool ExportWriter::hand_over(Job job) {
  const bool last = job.last;
#ifdef __EMSCRIPTEN__
  std::deque<Job> one;
  one.push_back(std::move(job));
  if (!write_jobs(one) || (last && !sink_->finish())) return fail(sink_->error());
#else
  {
    std::unique_lock lock(mutex_);
    // Bounded: a scan faster than the writing waits for it.
    room_.wait(lock, [&] { return queued_bytes_ < kMostQueued || failed_; });
    if (!failed_) {
      queued_bytes_ += job.listing.bytes();
      jobs_.push_back(std::move(job));
      // The thread is woken for a batch, not for each directory: a wake-up costs the scan more
      // than writing a small directory does.
      if (queued_bytes_ >= kWakeBytes || last) work_.notify_one();
    }
  }
  if (last) {
    thread_.join();
    std::lock_guard lock(mutex_);
    if (!ended_) failed_ = true;
  }
  if (take_failure()) return false;
#endif
  if (last) state_ = State::complete;
  return true;
}

void ExportWriter::work() {
  try {
    // A large directory's listing is formatted by a few threads at once where there are cores for
    // them: on a fast drive, formatting the text would otherwise hold the scan up.
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t helpers = cores >= 12 ? 3 : cores >= 6 ? 1 : 0;
    if (helpers > 0) pool_ = std::make_unique<SlicePool>(helpers);
    // However the thread ends, its helpers end with it.
    struct EndHelpers {
      std::unique_ptr<SlicePool>& pool;
      ~EndHelpers() { pool.reset(); }
    } end_helpers{pool_};
    std::deque<Job> batch;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] {
          return stopping_ || (!jobs_.empty() && (queued_bytes_ >= kWakeBytes || jobs_.back().last));
        });
        if (stopping_) return;
        batch.swap(jobs_);
        queued_bytes_ = 0;
        room_.notify_one();
      }
      const bool last = batch.back().last;
      const bool written = write_jobs(batch) && (!last || sink_->finish());
      std::lock_guard lock(mutex_);
      if (!written) {
        failed_ = true;
        failure_ = sink_->error();
        room_.notify_all();
        return;
      }
      if (last) {
        ended_ = true;
        return;
      }
      for (Job& job : batch) {
        if (spare_bytes_ + job.listing.bytes() <= kSpareBytes && job.listing.bytes() <= kLargestSpare) {
          spare_bytes_ += job.listing.bytes();
          spare_.push_back(std::move(job.listing));
        }
      }
      batch.clear();
    }
  } catch (const std::exception&) {  // out of memory: nothing may escape the thread
    std::lock_guard lock(mutex_);
    failed_ = true;
    failure_ = out_of_memory();
    room_.notify_all();
  }
}

bool ExportWriter::flush(bool force) {
  if (text_.empty() || (!force && text_.size() < kChunk)) return true;
  if (!sink_->write(text_)) return false;
  text_.reserve(kChunk + 4096);
  return true;
}

void ExportWriter::write_begin(const FreeSpace& space) {
  const std::uint64_t cluster = std::uint64_t{space.bytes_per_sector} * space.sectors_per_cluster;
  cluster_ = cluster ? cluster : 1;
  text_.reserve(kChunk + 4096);
  text_ += "[1,2,{\"progname\":\"quarlix\",\"progver\":\"" QUARLIX_VERSION "\",\"timestamp\":";
  append_signed(text_, facts_.scanned);
  text_ += ",\"";
  text_ += kDriveField;
  text_ += "\":\"";
  text_ += static_cast<char>('A' + std::clamp(facts_.number, 0, 25));
  text_ += '"';
  append_field(text_, kSectorBytesField, space.bytes_per_sector);
  append_field(text_, kClusterSectorsField, space.sectors_per_cluster);
  append_field(text_, kTotalClustersField, space.total_clusters);
  append_field(text_, kFreeClustersField, space.avail_clusters);
  text_ += "},\n";
}

void ExportWriter::format_job(const Job& job, std::string& out, std::string& scratch) const {
  const Listing& listing = job.listing;
  out += job.root ? "[{" : ",\n[{";
  format_info(job.name, job.self, true, job.parent_device, job.root && job.has_self, out, scratch);
  if (job.files_after) append_field(out, kFilesBeforeField, job.files_before);
  if (!listing.readable) {
    out += ",\"read_error\":true}]";
  } else {
    // A directory on another file system is listed with nothing in it, not even "." and "..".
    if (!job.root && listing.entries.empty() && job.device != job.parent_device) out += ",\"excluded\":\"otherfs\"";
    out += '}';
    for (const Entry& e : listing.entries) {
      if ((e.attrib & _A_SUBDIR) || !search_delivers(e.attrib, job.attrib)) continue;
      out += ",\n{";
      format_info(listing.name(e), e, false, job.device, false, out, scratch);
      out += '}';
    }
    if (!job.stays_open) out += ']';
  }
  out.append(job.closes, ']');
  if (job.last) out += "]\n";
}

bool ExportWriter::write_jobs(std::deque<Job>& jobs) {
  std::size_t from = 0;
  if (!jobs.empty() && jobs.front().root) {
    write_begin(jobs.front().space);
    format_job(jobs.front(), text_, scratch_);
    from = 1;
  }
  const std::size_t count = jobs.size() - from;
  // Side by side where there is enough to share; each slice's text then follows the one before.
  if (pool_ && count >= 2 * pool_->slices()) {
    if (slice_text_.size() < pool_->slices()) slice_text_.resize(pool_->slices());
    const bool done = pool_->run(count, [&](std::size_t slice, std::size_t first, std::size_t end) {
      Slice& s = slice_text_[slice];
      s.text.clear();
      for (std::size_t i = first; i < end; ++i) format_job(jobs[from + i], s.text, s.scratch);
    });
    if (!done) throw std::bad_alloc();
    if (!flush(true)) return false;
    for (Slice& s : slice_text_)
      if (!s.text.empty() && !sink_->write(s.text)) return false;
  } else {
    for (std::size_t i = from; i < jobs.size(); ++i) {
      format_job(jobs[i], text_, scratch_);
      if (!flush(false)) return false;
    }
  }
  return flush(!jobs.empty() && jobs.back().last);
}

void ExportWriter::format_info(std::string_view name, const Entry& e, bool directory, std::uint64_t device_around,
                               bool always_device, std::string& out, std::string& scratch) const {
  // The name as stored: a backslash the program sees as a stand-in is a backslash again.
  std::string_view stored = name;
  if (!maps_to_itself(name)) {
    if (const std::optional<std::string> back = stored_name(name)) {
      scratch = *back;
      stored = scratch;
    }
  }
  out += "\"name\":";
  append_string(out, stored);

  const std::uint64_t size = e.size > 0 ? static_cast<std::uint64_t>(e.size) : 0;
  const std::uint64_t asize = e.length >= 0 ? static_cast<std::uint64_t>(e.length) : directory ? 0 : size;
  // Unknown, the space a file takes is its size in whole clusters, and a directory's one cluster,
  // as the scan counts it.
  const std::uint64_t dsize = e.allocated >= 0 ? static_cast<std::uint64_t>(e.allocated)
                              : directory      ? cluster_
                                               : (size + cluster_ - 1) / cluster_ * cluster_;
  if (asize) append_field(out, "asize", asize);
  if (dsize) append_field(out, "dsize", dsize);
  if (always_device || e.device != device_around) append_field(out, "dev", e.device);
  if (!directory && e.links > 1) {
    append_field(out, "ino", e.inode);
    append_field(out, "nlink", e.links);
    out += ",\"hlnkc\":true";
  }
  const bool has_mode = e.mode != 0;
  const bool notreg = !directory && has_mode && !S_ISREG(e.mode);
  if (notreg) out += ",\"notreg\":true";
  if (has_mode) append_field(out, "mode", e.mode);
  std::optional<std::int64_t> mtime;
  if (e.mtime != Entry::kNoTime) mtime = e.mtime;
  else mtime = local_time_of(e.wr_date, e.wr_time);
  if (mtime) {
    out += ",\"mtime\":";
    append_signed(out, *mtime);
  }

  // What a reader of this export would work out, and where it would not be what the program saw.
  if (e.attrib != derived_attributes(directory, stored, has_mode, e.mode, notreg))
    append_field(out, kAttribField, e.attrib);
  const DosStamp read_back = dos_stamp(static_cast<std::time_t>(mtime ? *mtime : facts_.scanned));
  if (read_back.date != e.wr_date || read_back.time != e.wr_time)
    append_field(out, kStampField, std::uint64_t{e.wr_date} << 16 | e.wr_time);
  if (!directory && size != std::min(asize, dsize)) append_field(out, kSizeField, size);
}

std::unique_ptr<ExportWriter> open_export_writer(const std::string& path, const DriveFacts& facts, std::string& error) {
  auto sink = open_export_sink(path, error);
  if (!sink) return nullptr;
  try {
    return std::make_unique<ExportWriter>(std::move(sink), facts);
  } catch (const std::exception& e) {  // no memory or no thread: the temporary went with the sink
    error = "cannot write the export " + printable(path) + " (QUARLIX_EXPORT): " +
            (dynamic_cast<const std::bad_alloc*>(&e) ? "not enough memory" : "cannot start a thread");
    return nullptr;
  }
}

}  // namespace pc::dos::du_export
