#include "dos/fat/fat_drive.h"

#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "dos/fat/directory.h"
#include "dos/fat/fat_table.h"
#include "dos/fat/image_source.h"
#include "dos/fat/volume.h"

namespace pc::dos {
namespace {

constexpr std::uint8_t kSubdirectory = 0x10;

// Names compare as DOS compares them: without regard to the case of ASCII letters.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fat::fold_case(a[i]) != fat::fold_case(b[i])) return false;
  return true;
}

// A key for a path of components: each upper-cased and preceded by its length, so that no two
// paths share a key whatever bytes their names hold. The key of a path is the key of its parent
// with one component appended.
void append_key(std::string& key, const std::string& component) {
  key += std::to_string(component.size());
  key += ':';
  for (char c : component) key += fat::fold_case(c);
}

std::string path_key(const std::vector<std::string>& components) {
  std::string key;
  for (const std::string& component : components) append_key(key, component);
  return key;
}

class FatDrive final : public Drive {
 public:
  FatDrive(std::unique_ptr<fat::ImageSource> image, const fat::Volume& volume)
      : image_(std::move(image)), volume_(volume) {}

  FreeSpace free_space() override {
    std::lock_guard lock(mutex_);
    if (!free_clusters_) {
      free_clusters_ = volume_.free_hint ? *volume_.free_hint
                                         : fat::count_free_clusters(*image_, volume_);
    }
    FreeSpace space;
    space.avail_clusters = *free_clusters_;
    space.total_clusters = volume_.cluster_count;
    space.bytes_per_sector = volume_.bytes_per_sector;
    space.sectors_per_cluster = volume_.sectors_per_cluster;
    return space;
  }

  // Names compare without regard to the case of ASCII letters.
  Listing list(std::string_view dir) override {
    std::vector<std::string> components;
    while (!dir.empty()) {
      const std::size_t cut = dir.find('\\');
      components.emplace_back(dir.substr(0, cut));
      dir = cut == std::string_view::npos ? std::string_view() : dir.substr(cut + 1);
    }
    Listing listing;
    fat::FatReader fat(*image_, volume_);
    auto path = resolve(fat, components);
    if (!path) return listing;

    std::vector<std::pair<std::string, std::uint32_t>> subdirectories;
    bool intact = fat::read_directory(*image_, volume_, fat, path->back(),
                                      [&](std::string_view name, const Entry& meta, std::uint32_t first_cluster) {
                                        listing.add(name, meta);
                                        if ((meta.attrib & kSubdirectory) && name != "." && name != "..")
                                          subdirectories.emplace_back(name, first_cluster);
                                        return true;
                                      });
    if (!intact) return Listing{};
    remember_subdirectories(components, *path, subdirectories);
    listing.readable = true;
    return listing;
  }

 private:
  // The directory clusters from the root down to the directory `components` names (0 for the
  // fixed root of FAT12/16), or nothing when a component is missing, is not a directory, names a
  // directory already on the path (a loop in the tree would make the walk endless), or names a
  // directory that another path reached first (see claim).
  std::optional<std::vector<std::uint32_t>> resolve(fat::FatReader& fat,
                                                    const std::vector<std::string>& components) {
    std::vector<std::uint32_t> path{root()};
    std::size_t known = 0;
    if (!components.empty()) {
      std::lock_guard lock(mutex_);
      auto cached = resolved_.find(path_key(components));
      if (cached != resolved_.end()) {
        if (cached->second.empty()) return std::nullopt;
        path = cached->second;
        known = components.size();
      }
    }
    std::string key;
    for (std::size_t i = 0; i < components.size(); ++i) {
      append_key(key, components[i]);
      if (i < known) continue;
      auto cluster = find_subdirectory(fat, path.back(), components[i]);
      if (!cluster || !enter(path, *cluster) || !claim(path.back(), key)) return std::nullopt;
    }
    return path;
  }

  // A damaged image may give several directory entries the same first cluster. Read through each
  // of them, a tree whose directories all lead twice into the one below would have a number of
  // paths that doubles at every level, and its walk would never end. The first path that reaches a
  // directory owns it; by any other it cannot be entered. True when `key` owns `cluster`.
  bool claim(std::uint32_t cluster, const std::string& key) {
    std::lock_guard lock(mutex_);
    return claim_locked(cluster, key);
  }
  bool claim_locked(std::uint32_t cluster, const std::string& key) {
    return owners_.try_emplace(cluster, key).first->second == key;
  }

  // Adds the directory at `cluster` to `path`; false when it cannot be entered.
  bool enter(std::vector<std::uint32_t>& path, std::uint32_t cluster) const {
    if (cluster == 0) cluster = root();  // only ".." may say so, and means the root
    else if (!volume_.is_data_cluster(cluster)) return false;
    for (std::uint32_t on_path : path)
      if (on_path == cluster) return false;
    path.push_back(cluster);
    return true;
  }

  // First cluster of the subdirectory `name` of the directory at `directory`.
  std::optional<std::uint32_t> find_subdirectory(fat::FatReader& fat, std::uint32_t directory,
                                                 const std::string& name) const {
    std::optional<std::uint32_t> found;
    bool intact = fat::read_directory(*image_, volume_, fat, directory,
                                      [&](std::string_view entry_name, const Entry& meta, std::uint32_t first_cluster) {
                                        if (!(meta.attrib & kSubdirectory) || !same_name(entry_name, name)) return true;
                                        if (first_cluster != 0 || entry_name == "..") found = first_cluster;
                                        return false;  // the first entry of that name decides
                                      });
    if (!intact) return std::nullopt;
    return found;
  }

  // Keeps where the subdirectories of a listed directory lie, so that listing them next needs
  // no walk from the root; an empty path for one that cannot be entered. As in a search by name,
  // the first of several entries with one name decides.
  void remember_subdirectories(const std::vector<std::string>& components,
                               const std::vector<std::uint32_t>& path,
                               const std::vector<std::pair<std::string, std::uint32_t>>& found) {
    std::lock_guard lock(mutex_);
    const std::string parent_key = path_key(components);
    for (const auto& [name, cluster] : found) {
      std::string key = parent_key;
      append_key(key, name);
      if (resolved_.count(key)) continue;
      std::vector<std::uint32_t> child_path = path;
      if (!enter(child_path, cluster) || !claim_locked(child_path.back(), key)) child_path.clear();
      resolved_.emplace(std::move(key), std::move(child_path));
    }
  }

  std::uint32_t root() const {
    return volume_.type == fat::FatType::fat32 ? volume_.root_cluster : 0;
  }

  std::unique_ptr<fat::ImageSource> image_;
  const fat::Volume volume_;
  std::mutex mutex_;  // guards the caches below; list() may be called from several threads
  std::optional<std::uint64_t> free_clusters_;
  std::unordered_map<std::string, std::vector<std::uint32_t>> resolved_;
  std::unordered_map<std::uint32_t, std::string> owners_;  // directory cluster: path key of its owner
};

std::unique_ptr<Drive> open_volume(std::unique_ptr<fat::ImageSource> image, std::string& error) {
  auto volume = fat::locate_volume(*image, error);
  if (!volume) return nullptr;
  return std::make_unique<FatDrive>(std::move(image), *volume);
}

}  // namespace

std::unique_ptr<Drive> open_fat_image(const std::string& path, std::string& error) {
  auto image = fat::open_image_file(path, error);
  if (!image) return nullptr;
  return open_volume(std::move(image), error);
}

std::unique_ptr<Drive> open_fat_image_bytes(std::vector<std::uint8_t> bytes, std::string& error) {
  return open_volume(fat::image_from_bytes(std::move(bytes)), error);
}

}  // namespace pc::dos
