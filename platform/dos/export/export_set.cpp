#include "dos/export/export_set.h"

#include <glob.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <new>
#include <set>
#include <thread>
#include <utility>

#include "dos/dos.h"
#include "dos/export/export_drive.h"
#include "dos/linked_files.h"
#include "dos/name_mapping.h"
#include "machine/printable.h"

namespace pc::dos {
namespace {

using du_export::ExportTree;

constexpr std::string_view kEndings[] = {".json", ".gz", ".zst"};
constexpr unsigned kCluster = 512;  // as for one export

// The cores this process may run on.
std::size_t usable_cores() {
#ifdef __EMSCRIPTEN__
  return 1;  // a web page has no threads
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
#endif
}

std::string directory_name(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 is 0: the whole path
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view ending : kEndings) {
      // Nothing, ".", or "..", would not name a directory of its own: such an ending stays.
      const std::string_view rest = name.substr(0, name.size() - std::min(name.size(), ending.size()));
      if (name.ends_with(ending) && !rest.empty() && rest != "." && rest != "..") {
        name.remove_suffix(ending.size());
        cut = true;
      }
    }
  }
  return std::string(name);
}

// One export read, or why it could not be.
struct Loaded {
  std::unique_ptr<ExportTree> tree;
  std::string why;
};

// Reads one export into `slot`, whatever happens: nothing escapes, as it runs on a thread.
void load_one(const std::string& path, std::size_t threads, Loaded& slot) noexcept {
  try {
    struct stat st {};
    if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      slot.why = "a folder, not a disk-usage export";
      return;
    }
    slot.tree = load_export_tree(path, slot.why, threads);
  } catch (const std::bad_alloc&) {
    slot.tree.reset();
    slot.why = "out of memory reading the export";
  } catch (...) {
    slot.tree.reset();
    slot.why = "it could not be read";
  }
  if (!slot.tree && slot.why.empty()) slot.why = "it could not be read";
}

// The kCluster-byte clusters the tree takes when each of its files is first rounded up to whole
// clusters of `cluster` bytes: a file with several links once, each subdirectory one cluster.
std::uint64_t used_clusters(const ExportTree& tree, std::uint64_t cluster) {
  LinkedFiles linked;
  std::uint64_t used = 0;
  for (const du_export::Directory& d : tree.directories()) {
    for (std::uint32_t i = d.first; i < d.first + d.count; ++i) {
      const du_export::Node& n = tree.node(i);
      if (n.attrib & _A_SUBDIR) {
        ++used;
      } else if (n.links <= 1 || linked.first_link({n.device, n.inode})) {
        const std::uint64_t bytes = du_export::whole_clusters(static_cast<std::uint64_t>(std::max<std::int64_t>(n.size, 0)), cluster);
        used += bytes / kCluster + (bytes % kCluster != 0);
      }
    }
  }
  return used;
}

// The root of several exports, with a directory for each; below it, each export's own drive lists
// its tree. Listing happens on one thread at a time (the directory search's), as for one export.
class ExportSetDrive final : public Drive {
 public:
  explicit ExportSetDrive(std::vector<NamedExport> exports) {
    members_.reserve(exports.size());
    for (NamedExport& e : exports) {
      Member m;
      m.shown = program_name(e.name);
      m.last_renumbered = next_device_++;  // device 0 (an export that gives none): its own number
      m.devices.emplace(0, m.last_renumbered);
      // An export Quarlix wrote counts its files in the clusters of the drive it records, as it
      // does alone; the disk it records (its size, what was free) is not taken.
      if (const ExportTree::DriveRecord& recorded = e.tree->drive_record(); recorded.known)
        m.cluster = recorded.sector_bytes * recorded.cluster_sectors;
      m.used_clusters = m.cluster && m.cluster != kCluster ? used_clusters(*e.tree, m.cluster) : e.tree->used_clusters();
      m.drive = make_export_drive(std::move(e.tree));
      const Listing top = m.drive->list("");
      if (!top.entries.empty()) {  // "." first: the export's top directory
        m.wr_date = top.entries.front().wr_date;
        m.wr_time = top.entries.front().wr_time;
      }
      by_name_.emplace(m.shown, members_.size());
      members_.push_back(std::move(m));
    }
  }

  FreeSpace free_space() override {
    FreeSpace f;
    f.bytes_per_sector = kCluster;
    f.sectors_per_cluster = 1;
    f.total_clusters = members_.size();  // each export's directory takes one cluster
    for (const Member& m : members_) f.total_clusters += m.used_clusters;
    f.avail_clusters = 0;
    return f;
  }

  Listing list(std::string_view dir) override {
    if (dir.empty()) return root_listing();
    const std::size_t cut = std::min(dir.find('\\'), dir.size());
    const auto found = by_name_.find(dir.substr(0, cut));
    if (found == by_name_.end()) return {};
    Member& m = members_[found->second];
    Listing listing = m.drive->list(cut < dir.size() ? dir.substr(cut + 1) : std::string_view());
    // The same device of two machines is not the same file system: each export's devices are
    // renumbered apart from every other export's, so that links only ever pair within one. A
    // directory's entries mostly share one device: the last one found is looked up first.
    for (Entry& e : listing.entries) {
      if (m.cluster && !(e.attrib & _A_SUBDIR))
        e.size = static_cast<std::int64_t>(du_export::whole_clusters(static_cast<std::uint64_t>(std::max<std::int64_t>(e.size, 0)), m.cluster));
      if (e.device != m.last_device) {
        const auto [at, added] = m.devices.try_emplace(e.device, next_device_);
        if (added) ++next_device_;
        m.last_device = e.device;
        m.last_renumbered = at->second;
      }
      e.device = m.last_renumbered;
    }
    return listing;
  }

  void stop() override {
    for (Member& m : members_) m.drive->stop();
  }

  SizeRule size_rule() const override { return SizeRule::as_exported; }

 private:
  struct Member {
    std::string shown;  // the directory's name as the program sees it
    std::unique_ptr<Drive> drive;
    std::uint64_t cluster = 0;        // bytes of a cluster of the drive the export records; 0: none
    std::uint64_t used_clusters = 0;  // of kCluster bytes
    std::uint16_t wr_time = 0, wr_date = 0;
    std::map<std::uint64_t, std::uint64_t> devices;  // the export's device numbers: the drive's
    std::uint64_t last_device = 0, last_renumbered = 0;
  };

  Listing root_listing() const {
    Listing out;
    out.readable = true;
    Entry self;
    self.attrib = _A_SUBDIR;
    for (const Member& m : members_) {
      if ((std::uint32_t{m.wr_date} << 16 | m.wr_time) > (std::uint32_t{self.wr_date} << 16 | self.wr_time)) {
        self.wr_date = m.wr_date;
        self.wr_time = m.wr_time;
      }
    }
    out.add(".", self);
    out.add("..", self);
    for (const Member& m : members_) {
      Entry e;
      e.attrib = static_cast<std::uint8_t>(_A_SUBDIR | (m.shown[0] == '.' ? _A_HIDDEN : 0));
      e.wr_date = m.wr_date;
      e.wr_time = m.wr_time;
      out.add(m.shown, e);
    }
    return out;
  }

  std::vector<Member> members_;
  std::map<std::string, std::size_t, std::less<>> by_name_;
  std::uint64_t next_device_ = 1;
};

}  // namespace

bool is_export_pattern(const std::string& path) {
  if (path.find_first_of("*?[") == std::string::npos) return false;
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0;
}

std::vector<std::string> expand_export_pattern(const std::string& pattern) {
  std::vector<std::string> paths;
  glob_t found {};
  if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0) {
    paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
  }
  ::globfree(&found);
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> export_directory_names(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  std::set<std::string, std::less<>> taken;
  std::map<std::string, unsigned, std::less<>> last_tail;  // a repeated name: the last tail tried
  for (const std::string& path : paths) {
    std::string name = directory_name(path);
    if (!taken.insert(name).second) {
      const std::size_t dot = name.find('.');
      const std::string_view base = std::string_view(name).substr(0, dot);
      const std::string_view extension = dot == std::string::npos ? "" : std::string_view(name).substr(dot);
      unsigned& tail = last_tail[name];
      for (;;) {
        const std::string suffix = "~" + std::to_string(++tail);
        // A name keeps to the 255 bytes a directory entry holds: the first part gives way.
        const std::size_t room = du_export::kMaxNameBytes - std::min(du_export::kMaxNameBytes, suffix.size() + extension.size());
        std::string candidate = std::string(base.substr(0, cut_between_characters(base, room))).append(suffix).append(extension);
        if (taken.insert(candidate).second) {
          name = std::move(candidate);
          break;
        }
      }
    }
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<NamedExport> load_exports(const std::vector<std::string>& paths, std::string& error) {
  std::vector<Loaded> slots(paths.size());
  const std::size_t cores = usable_cores();
  const std::size_t at_once = std::min(cores, paths.size());
  // The cores are shared among the exports read at once: one export alone reads its parts on all
  // of them, eight on sixteen cores two each.
  const std::size_t threads_each = std::max<std::size_t>(1, cores / std::max<std::size_t>(1, at_once));
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failed{paths.size()};
  // The exports are taken in order, so every one before the first that fails is read, and that
  // one is always the one named, however the threads run.
  const auto work = [&]() noexcept {
    for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
      if (i > first_failed.load()) break;
      load_one(paths[i], threads_each, slots[i]);
      if (slots[i].tree) continue;
      for (std::size_t seen = first_failed.load(); i < seen && !first_failed.compare_exchange_weak(seen, i);) {
      }
    }
  };
  {
    std::vector<std::thread> pool;
    try {
      pool.reserve(at_once);
      for (std::size_t t = 1; t < at_once; ++t) pool.emplace_back(work);
    } catch (const std::exception&) {
      // Fewer threads: those that started, and this one, read the rest.
    }
    work();
    for (std::thread& t : pool) t.join();
  }
  if (const std::size_t failed = first_failed.load(); failed < paths.size()) {
    error = "cannot open \"" + printable(paths[failed]) + "\": " + slots[failed].why;
    return {};
  }
  std::vector<std::string> names = export_directory_names(paths);
  std::vector<NamedExport> exports(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) exports[i] = {paths[i], std::move(names[i]), std::move(slots[i].tree)};
  return exports;
}

std::vector<NamedExport> open_exports(const std::string& path_or_pattern, std::string& error) {
  if (!is_export_pattern(path_or_pattern)) return load_exports({path_or_pattern}, error);
  const std::vector<std::string> paths = expand_export_pattern(path_or_pattern);
  if (paths.empty()) {
    error = "no file matches \"" + printable(path_or_pattern) + "\"";
    return {};
  }
  return load_exports(paths, error);
}

std::unique_ptr<Drive> make_export_set_drive(std::vector<NamedExport> exports) {
  if (exports.empty()) return nullptr;
  if (exports.size() == 1) return make_export_drive(std::move(exports.front().tree));
  return std::make_unique<ExportSetDrive>(std::move(exports));
}

}  // namespace pc::dos
