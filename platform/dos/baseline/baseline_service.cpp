// The baseline's calls over a Totals read on a thread of its own (baseline.h).
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "dos/baseline.h"
#include "dos/baseline/baseline_check.h"
#include "dos/baseline/baseline_totals.h"
#include "dos/dos_clock.h"
#include "dos/drive_table.h"
#include "dos/export/export_input.h"
#include "dos/export/export_set.h"
#include "machine/machine.h"
#include "machine/printable.h"
#include "machine/process_end.h"

namespace pc::dos {
namespace {

using baseline::Totals;

// Reads like the input it wraps until stop() is called; then it ends, so that a reading that is
// no longer wanted (the process ends) stops at its next read.
class StoppableInput final : public du_export::ExportInput {
 public:
  explicit StoppableInput(std::unique_ptr<du_export::ExportInput> inner) : inner_(std::move(inner)) {
    modified_ = inner_->modified();
  }
  std::size_t read(std::span<char> out) override {
    if (stopped_.load(std::memory_order_relaxed)) {
      error_ = "stopped";
      return 0;
    }
    const std::size_t got = inner_->read(out);
    if (got == 0) error_ = inner_->error();
    return got;
  }
  bool damaged_later() override {
    const bool damaged = inner_->damaged_later();
    error_ = inner_->error();
    return damaged;
  }
  void stop() { stopped_.store(true, std::memory_order_relaxed); }

 private:
  std::unique_ptr<du_export::ExportInput> inner_;
  std::atomic<bool> stopped_{false};
};

struct Reading {
  std::string path;                 // the setting: a file or a pattern of files
  std::vector<std::string> files;   // the exports it names
  std::vector<std::string> names;   // of several, each one's directory under the root
  std::vector<std::unique_ptr<StoppableInput>> inputs;
  std::uint64_t cluster = 0;
  Drive::SizeRule size_rule = Drive::SizeRule::smaller_of_length_and_blocks;
  bool fold_case = false;
  std::unique_ptr<Totals> totals;
  std::string failed_file;  // the file that could not be read
  std::string error;
  std::atomic<bool> failed{false};
  std::atomic<bool> done{false};
  std::thread thread;
  std::unique_ptr<EndStep> end_step;  // stops and joins the thread as the process ends

  // Reads the exports one after the other, each keeping only its directories.
  void read() noexcept {
    try {
      std::vector<std::unique_ptr<Totals>> parts;
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        parts.push_back(Totals::load(*inputs[i], cluster, size_rule, fold_case, error));
        if (!parts.back()) {
          failed_file = files[i];
          break;
        }
      }
      if (failed_file.empty())
        totals = parts.size() == 1 ? std::move(parts[0]) : Totals::gather(names, std::move(parts), cluster);
    } catch (...) {
      totals = nullptr;
      error = "out of memory reading it";
    }
    if (!totals) failed.store(true, std::memory_order_release);
    done.store(true, std::memory_order_release);
  }
  void stop() {
    for (const auto& input : inputs) input->stop();
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
  // As the process ends: the reading stops at its next read and is joined, and the inputs go,
  // with the threads that decompress them. A read from a pipe whose writer has stalled does not
  // come back, and such a reading is left to the process's end rather than holding the exit up.
  void end() {
    stop();
    for (int waited = 0; waited < 250 && !done.load(std::memory_order_acquire); ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!done.load(std::memory_order_acquire) || !regular_files) {
      if (thread.joinable()) thread.detach();
      return;
    }
    join();
    inputs.clear();
  }
  bool regular_files = true;  // every export is a regular file, whose reads always come back
};

// Never destroyed, as the drive is not: the process takes it back when it ends.
Reading*& reading() {
  static Reading* current = nullptr;
  return current;
}

[[noreturn]] void end_unreadable(const Reading& r) {
  const std::string& named = r.failed_file.empty() ? r.path : r.failed_file;
  end_process(1, "baseline \"" + printable(named) + "\": " + r.error);
}

// The totals, once read; the run ends here when they could not be.
const Totals* totals() {
  Reading* r = reading();
  if (!r) return nullptr;
  if (r->inputs.empty()) return r->totals.get();
  // The machine is served while the program waits, so that a close request or a lost display
  // still ends the run at once.
  Machine& machine = Machine::instance();
  while (!r->done.load(std::memory_order_acquire)) {
    machine.service();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  r->join();
  r->end_step.reset();
  r->inputs.clear();
  if (!r->totals) end_unreadable(*r);
  return r->totals.get();
}

const Totals* totals_with(long dir) {
  const Totals* t = totals();
  return t && dir >= 0 && static_cast<std::size_t>(dir) < t->directory_count() ? t : nullptr;
}

}  // namespace

void check_baseline() {
  Reading* r = reading();
  if (r && r->failed.load(std::memory_order_acquire)) {
    r->join();
    end_unreadable(*r);
  }
}

}  // namespace pc::dos

using pc::dos::Reading;
using pc::dos::reading;

void baseline_open(unsigned long cluster) {
  pc::Machine& machine = pc::Machine::instance();
  machine.service();
  const std::string& path = machine.settings().baseline;
  if (path.empty() || reading()) return;
  auto* r = new Reading;
  r->path = path;
  r->cluster = cluster;
  r->fold_case = pc::dos::current_drive().drive->names_fold_case();
  r->size_rule = pc::dos::current_drive().drive->size_rule();
  // A pattern stands for every export it matches, each a directory under the root as a drive of
  // that pattern shows them.
  if (pc::dos::is_export_pattern(path)) {
    r->files = pc::dos::expand_export_pattern(path);
    if (r->files.empty()) {
      r->error = "no file matches it";
      pc::dos::end_unreadable(*r);
    }
    r->names = pc::dos::export_directory_names(r->files);
  } else {
    r->files = {path};
  }
  for (const std::string& file : r->files) {
    struct stat about {};
    if (file == "-" || ::stat(file.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) r->regular_files = false;
    auto input = pc::dos::du_export::open_export_input(file, r->error);
    if (!input) {
      r->failed_file = file;
      pc::dos::end_unreadable(*r);
    }
    r->inputs.push_back(std::make_unique<pc::dos::StoppableInput>(std::move(input)));
  }
  reading() = r;
#ifdef __EMSCRIPTEN__
  r->read();  // a web page has no threads: read it here
#else
  try {
    r->thread = std::thread([r] { r->read(); });
    r->end_step = std::make_unique<pc::EndStep>([r](int) { r->end(); });
  } catch (const std::system_error&) {
    r->read();  // no thread to spare: read it here
  }
#endif
}

int baseline_given() { return pc::Machine::instance().settings().baseline.empty() ? 0 : 1; }

void baseline_wait() { pc::dos::totals(); }

long baseline_find(const char* path) {
  const pc::dos::baseline::Totals* t = pc::dos::totals();
  if (!t || !path) return -1;
  std::string_view p(path);
  if (p.size() >= 2 && p[1] == ':') p.remove_prefix(2);
  return static_cast<long>(t->find(p));
}

double baseline_size(long dir) {
  const auto* t = pc::dos::totals_with(dir);
  return t ? static_cast<double>(t->total(static_cast<std::uint32_t>(dir))) : 0;
}

double baseline_own_size(long dir) {
  const auto* t = pc::dos::totals_with(dir);
  return t ? static_cast<double>(t->own(static_cast<std::uint32_t>(dir))) : 0;
}

long baseline_subdir(long dir, long n) {
  const auto* t = pc::dos::totals_with(dir);
  if (!t || n < 0 || static_cast<std::size_t>(n) >= t->subdirectory_count(static_cast<std::uint32_t>(dir))) return -1;
  return static_cast<long>(t->subdirectory(static_cast<std::uint32_t>(dir), static_cast<std::size_t>(n)));
}

const char* baseline_name(long dir) {
  const auto* t = pc::dos::totals_with(dir);
  return t ? t->name(static_cast<std::uint32_t>(dir)).c_str() : "";
}

unsigned baseline_date() {
  const pc::dos::baseline::Totals* t = pc::dos::totals();
  return t ? pc::dos::dos_stamp(t->made()).date : 0;
}
