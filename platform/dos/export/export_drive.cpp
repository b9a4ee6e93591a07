#include "dos/export/export_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "dos/common_prefix.h"
#include "dos/export/export_input.h"
#include "dos/export/export_read.h"
#include "dos/export/export_tree.h"
#ifdef __EMSCRIPTEN__
#include "dos/export/part_bytes.h"
#include "machine/machine.h"
#endif

namespace pc::dos {
namespace {

using du_export::ExportTree;

class ExportDrive final : public Drive {
 public:
  explicit ExportDrive(std::unique_ptr<ExportTree> tree) : tree_(std::move(tree)) {}

  // The drive Quarlix recorded, or one exactly as large as the tree, on 512-byte clusters.
  FreeSpace free_space() override {
    FreeSpace f;
    const ExportTree::DriveRecord& recorded = tree_->drive_record();
    if (recorded.known) {
      f.bytes_per_sector = static_cast<unsigned>(recorded.sector_bytes);
      f.sectors_per_cluster = static_cast<unsigned>(recorded.cluster_sectors);
      f.total_clusters = recorded.total_clusters;
      f.avail_clusters = recorded.free_clusters;
      return f;
    }
    f.bytes_per_sector = 512;
    f.sectors_per_cluster = 1;
    f.total_clusters = tree_->used_clusters();
    f.avail_clusters = 0;
    return f;
  }

  SizeRule size_rule() const override { return SizeRule::as_exported; }

  int recorded_number() const override {
    return tree_->drive_record().known ? tree_->drive_record().number : -1;
  }

  Listing list(std::string_view dir) override {
    const std::int64_t found = resolve(dir);
    if (found < 0) return {};
    return tree_->listing(static_cast<std::uint32_t>(found));
  }

 private:
  // The directory at the DOS path `dir`, resolved from the longest leading part it shares with the
  // path asked for last: the directory search asks for a directory, then for its subdirectories.
  std::int64_t resolve(std::string_view dir) {
    // The components of the last path that `dir` begins with: those that end within the bytes
    // both share, at the end of `dir` or before a backslash of it.
    const std::size_t shared = common_prefix(dir, last_);
    std::size_t keep = static_cast<std::size_t>(
        std::upper_bound(chain_.begin(), chain_.end(), shared, [](std::size_t v, const Step& s) { return v < s.end; }) -
        chain_.begin());
    while (keep > 0 && chain_[keep - 1].end < dir.size() && dir[chain_[keep - 1].end] != '\\') --keep;
    chain_.resize(keep);
    std::int64_t at = keep ? chain_.back().directory : ExportTree::root();
    for (std::size_t from = keep ? chain_.back().end + 1 : 0; from < dir.size();) {
      const std::size_t cut = std::min(dir.find('\\', from), dir.size());
      at = tree_->find_shown(static_cast<std::uint32_t>(at), dir.substr(from, cut - from));
      if (at < 0) break;
      chain_.push_back({cut, static_cast<std::uint32_t>(at)});
      from = cut + 1;
    }
    // Only what differs from the last path is copied, so a request costs its new names.
    const std::size_t resolved = chain_.empty() ? 0 : chain_.back().end;
    last_.resize(std::min(shared, resolved));
    last_.append(dir.substr(last_.size(), resolved - last_.size()));
    return at;
  }

  struct Step {
    std::size_t end;           // where this component ends in last_
    std::uint32_t directory;   // the directory it names
  };
  std::unique_ptr<ExportTree> tree_;
  std::vector<Step> chain_;    // the last path resolved, component by component
  std::string last_;
};

#ifdef __EMSCRIPTEN__
// In the browser, the page may have read the parts of a large export in its workers already
// (du_export::read_parts): the settings name the folder that holds each part's bytes in a file
// named by its number, and the size the page cut them to.
// Read in one call: the file is in memory, and a stream would take it in a few KiB at a time.
std::string page_part(const std::string& folder, std::size_t index) {
  const std::string path = folder + "/" + std::to_string(index);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  struct stat about {};
  if (::fstat(fd, &about) == 0 && about.st_size > 0) {
    bytes.resize(static_cast<std::size_t>(about.st_size));
    if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) bytes.clear();
  }
  ::close(fd);
  return bytes;
}
#endif

}  // namespace

std::unique_ptr<ExportTree> load_export_tree(const std::string& path, std::string& error, std::size_t threads) {
  auto input = du_export::open_export_input(path, error);
  if (!input) return nullptr;
#ifdef __EMSCRIPTEN__
  const Settings& settings = Machine::instance().settings();
  if (!settings.export_parts.empty() && settings.export_part_bytes > 0) {
    const std::string& folder = settings.export_parts;
    return du_export::load_export_with_parts(*input, input->modified(), error, settings.export_part_bytes,
                                             [&folder](std::size_t index) { return page_part(folder, index); });
  }
#endif
  return du_export::load_export(*input, input->modified(), error, 0, threads);
}

std::unique_ptr<Drive> make_export_drive(std::unique_ptr<ExportTree> tree) {
  if (!tree) return nullptr;
  return std::make_unique<ExportDrive>(std::move(tree));
}

std::unique_ptr<Drive> open_export(const std::string& path, std::string& error) {
  return make_export_drive(load_export_tree(path, error));
}

std::unique_ptr<Drive> open_export_bytes(std::string_view bytes, std::time_t fallback_time, std::string& error) {
  du_export::MemoryInput input(bytes);
  return make_export_drive(du_export::load_export(input, fallback_time, error));
}

bool is_export_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[512];
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  du_export::Compression compression;
  return got > 0 && du_export::looks_like_export({head, static_cast<std::size_t>(got)}, compression);
}

}  // namespace pc::dos
