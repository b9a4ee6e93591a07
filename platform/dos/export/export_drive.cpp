#include "dos/export/export_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "dos/export/export_input.h"
#include "dos/export/export_tree.h"

namespace pc::dos {
namespace {

using du_export::ExportTree;

class ExportDrive final : public Drive {
 public:
  explicit ExportDrive(std::unique_ptr<ExportTree> tree) : tree_(std::move(tree)) {}

  FreeSpace free_space() override {
    FreeSpace f;
    f.bytes_per_sector = 512;
    f.sectors_per_cluster = 1;
    f.total_clusters = tree_->used_clusters();
    f.avail_clusters = 0;
    return f;
  }

  Listing list(std::string_view dir) override {
    components_.clear();
    while (!dir.empty()) {
      const std::size_t cut = dir.find('\\');
      components_.push_back(dir.substr(0, cut));
      dir = cut == std::string_view::npos ? std::string_view() : dir.substr(cut + 1);
    }
    const std::int64_t found = tree_->find(components_);
    if (found < 0) return {};
    return tree_->listing(static_cast<std::uint32_t>(found));
  }

 private:
  std::unique_ptr<ExportTree> tree_;
  std::vector<std::string_view> components_;
};

std::unique_ptr<Drive> make_drive(std::unique_ptr<ExportTree> tree) {
  if (!tree) return nullptr;
  return std::make_unique<ExportDrive>(std::move(tree));
}

}  // namespace

std::unique_ptr<Drive> open_export(const std::string& path, std::string& error) {
  auto input = du_export::open_export_input(path, error);
  if (!input) return nullptr;
  return make_drive(ExportTree::load(*input, input->modified(), error));
}

std::unique_ptr<Drive> open_export_bytes(std::string_view bytes, std::time_t fallback_time, std::string& error) {
  return make_drive(ExportTree::load_bytes(bytes, fallback_time, error));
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
