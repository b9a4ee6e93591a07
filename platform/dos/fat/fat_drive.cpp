#include "dos/fat/fat_drive.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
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
// A listed name is at most eight bytes, a full stop and three (a repeat's tail keeps to eight).
constexpr std::size_t kMaxNameBytes = 12;

// Names compare as DOS compares them: without regard to the case of ASCII letters.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fat::fold_case(a[i]) != fat::fold_case(b[i])) return false;
  return true;
}

// How many leading bytes two strings share; the bytes are compared a block at a time first, as
// a path shares most of itself with the one before.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  constexpr std::size_t kBlock = 64;
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at + kBlock <= limit && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
  while (at < limit && a[at] == b[at]) ++at;
  return at;
}

// A subdirectory named in its parent: the parent's place and the name, upper-cased.
struct ChildKey {
  std::uint32_t parent = 0;
  std::uint8_t length = 0;
  std::array<char, kMaxNameBytes> name{};

  bool operator==(const ChildKey&) const = default;
};

struct ChildKeyHash {
  std::size_t operator()(const ChildKey& key) const {
    return std::hash<std::string_view>{}(std::string_view(key.name.data(), key.length)) * 31 + key.parent;
  }
};

// The key of `name` in the directory at `parent`; nothing for a name too long to be listed.
std::optional<ChildKey> child_key(std::uint32_t parent, std::string_view name) {
  if (name.size() > kMaxNameBytes) return std::nullopt;
  ChildKey key;
  key.parent = parent;
  key.length = static_cast<std::uint8_t>(name.size());
  std::transform(name.begin(), name.end(), key.name.begin(), fat::fold_case);
  return key;
}

// Memory a hash map holds: its buckets, and each element in a node with its link and hash.
template <typename Map>
std::uint64_t map_bytes(const Map& map) {
  return map.bucket_count() * sizeof(void*) +
         map.size() * (sizeof(typename Map::value_type) + sizeof(void*) + sizeof(std::size_t));
}

class FatDrive final : public Drive {
 public:
  FatDrive(std::unique_ptr<fat::ImageSource> image, const fat::Volume& volume)
      : image_(std::move(image)), volume_(volume) {
    places_.push_back({kRootPlace, root()});
    owners_.emplace(root(), kRootPlace);
  }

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

  bool names_fold_case() const override { return true; }

  // Names compare without regard to the case of ASCII letters.
  Listing list(std::string_view dir) override {
    Listing listing;
    fat::FatReader fat(*image_, volume_);
    fat::DirectoryWork work;
    const std::optional<std::uint32_t> place = resolve(fat, dir, work);
    if (!place) {
      add_work(work);
      return listing;
    }
    std::uint32_t cluster;
    {
      std::lock_guard lock(mutex_);
      cluster = places_[*place].cluster;
    }
    std::vector<std::pair<std::string, std::uint32_t>> subdirectories;
    bool intact = fat::read_directory(*image_, volume_, fat, cluster,
                                      [&](std::string_view name, const Entry& meta, std::uint32_t first_cluster) {
                                        listing.add(name, meta);
                                        if ((meta.attrib & kSubdirectory) && name != "." && name != "..")
                                          subdirectories.emplace_back(name, first_cluster);
                                        return true;
                                      }, work);
    add_work(work);
    if (!intact) return Listing{};
    remember_subdirectories(*place, subdirectories);
    listing.readable = true;
    return listing;
  }

  FatDriveWork work() {
    FatDriveWork done;
    done.slots_read = slots_read_;
    done.names_tried = names_tried_;
    std::lock_guard lock(mutex_);
    done.bytes_held = places_.capacity() * sizeof(Place) + map_bytes(children_) + map_bytes(owners_) +
                      ends_.capacity() * sizeof(std::size_t) + last_.capacity();
    return done;
  }

 private:
  // A directory's place in the tree: its parent's place and its first cluster, so that what the
  // drive keeps of a directory does not grow with its depth. Places are numbered as they are
  // met; the root's is 0 and its own parent.
  struct Place {
    std::uint32_t parent;
    std::uint32_t cluster;  // kClosed: the directory cannot be entered (see claim)
  };
  static constexpr std::uint32_t kRootPlace = 0;
  static constexpr std::uint32_t kClosed = 0xFFFFFFFF;  // no data cluster has this number

  void add_work(const fat::DirectoryWork& work) {
    slots_read_ += work.slots_read;
    names_tried_ += work.names_tried;
  }

  // The place of the directory at `dir`, or nothing when a component is missing, is not a
  // directory, or names one that cannot be entered. The components `dir` shares with the path
  // resolved last are taken from it, their places found by walking up from its last, so that a
  // directory's path costs its new components (and a comparison a block at a time of the rest):
  // the search asks for a directory, then for its subdirectories, and a walk up is as long as the
  // walk down before it.
  std::optional<std::uint32_t> resolve(fat::FatReader& fat, std::string_view dir, fat::DirectoryWork& work) {
    std::lock_guard lock(mutex_);
    const std::size_t shared = common_prefix(dir, last_);
    std::size_t keep = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), shared) - ends_.begin());
    while (keep > 0 && ends_[keep - 1] < dir.size() && dir[ends_[keep - 1]] != '\\') --keep;
    std::uint32_t here = last_place_;
    for (std::size_t up = ends_.size() - keep; up > 0; --up) here = places_[here].parent;
    ends_.resize(keep);
    const std::size_t kept_end = keep ? ends_.back() : 0;
    bool found = true;
    for (std::size_t from = keep ? kept_end + 1 : 0; from < dir.size();) {
      const std::size_t cut = std::min(dir.find('\\', from), dir.size());
      const std::optional<std::uint32_t> below = child(fat, here, dir.substr(from, cut - from), work);
      if (!below || places_[*below].cluster == kClosed) {
        found = false;
        break;
      }
      here = *below;
      ends_.push_back(cut);
      from = cut + 1;
    }
    last_place_ = here;
    // dir and last_ agree up to kept_end: only what follows is copied.
    last_.resize(kept_end);
    last_.append(dir.substr(kept_end, (ends_.empty() ? 0 : ends_.back()) - kept_end));
    if (!found) return std::nullopt;
    return here;
  }

  // The place of the subdirectory `name` of the directory at `parent`: as remembered when the
  // parent was listed, or else found in the parent (always so for "." and "..", which are not
  // remembered). With the lock held.
  std::optional<std::uint32_t> child(fat::FatReader& fat, std::uint32_t parent, std::string_view name,
                                     fat::DirectoryWork& work) {
    const std::optional<ChildKey> key = child_key(parent, name);
    if (!key) return std::nullopt;
    if (auto known = children_.find(*key); known != children_.end()) return known->second;
    auto cluster = find_subdirectory(fat, places_[parent].cluster, name, work);
    if (!cluster) return std::nullopt;
    return add_place(*key, *cluster);
  }

  // Makes the place of the subdirectory `key` names, which starts at `cluster`.
  std::uint32_t add_place(const ChildKey& key, std::uint32_t cluster) {
    const auto place = static_cast<std::uint32_t>(places_.size());
    if (cluster == 0) cluster = root();  // only ".." may say so, and means the root
    const bool open = (cluster == root() || volume_.is_data_cluster(cluster)) && claim(cluster, place);
    places_.push_back({key.parent, open ? cluster : kClosed});
    children_.emplace(key, place);
    return place;
  }

  // A damaged image may give several directory entries the same first cluster. Read through each
  // of them, a tree whose directories all lead twice into the one below would have a number of
  // paths that doubles at every level, and its walk would never end; a directory that leads to
  // one above it would make the walk endless. The first place that reaches a directory's cluster
  // owns it (the root's is the root's from the start); by any other it cannot be entered. True
  // when `place` owns `cluster`. With the lock held.
  bool claim(std::uint32_t cluster, std::uint32_t place) {
    return owners_.try_emplace(cluster, place).first->second == place;
  }

  // First cluster of the subdirectory `name` of the directory at `directory`.
  std::optional<std::uint32_t> find_subdirectory(fat::FatReader& fat, std::uint32_t directory,
                                                 std::string_view name, fat::DirectoryWork& work) const {
    std::optional<std::uint32_t> found;
    bool intact = fat::read_directory(*image_, volume_, fat, directory,
                                      [&](std::string_view entry_name, const Entry& meta, std::uint32_t first_cluster) {
                                        if (!(meta.attrib & kSubdirectory) || !same_name(entry_name, name)) return true;
                                        if (first_cluster != 0 || entry_name == "..") found = first_cluster;
                                        return false;  // the first entry of that name decides
                                      }, work);
    if (!intact) return std::nullopt;
    return found;
  }

  // Keeps where the subdirectories of a listed directory lie, so that listing them next needs
  // no search of the parent. As in a search by name, the first of several entries with one name
  // decides.
  void remember_subdirectories(std::uint32_t parent, const std::vector<std::pair<std::string, std::uint32_t>>& found) {
    std::lock_guard lock(mutex_);
    for (const auto& [name, cluster] : found) {
      const std::optional<ChildKey> key = child_key(parent, name);
      if (key && !children_.count(*key)) add_place(*key, cluster);
    }
  }

  std::uint32_t root() const {
    return volume_.type == fat::FatType::fat32 ? volume_.root_cluster : 0;
  }

  std::unique_ptr<fat::ImageSource> image_;
  const fat::Volume volume_;
  std::atomic<std::uint64_t> slots_read_{0}, names_tried_{0};
  std::mutex mutex_;  // guards what follows; list() may be called from several threads
  std::optional<std::uint64_t> free_clusters_;
  std::vector<Place> places_;
  std::unordered_map<ChildKey, std::uint32_t, ChildKeyHash> children_;  // subdirectory: its place
  std::unordered_map<std::uint32_t, std::uint32_t> owners_;             // directory cluster: its place
  // The path resolved last: where each of its components ends, and the place of the last.
  std::string last_;
  std::vector<std::size_t> ends_;
  std::uint32_t last_place_ = kRootPlace;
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

std::optional<FatDriveWork> fat_drive_work(Drive& drive) {
  auto* fat = dynamic_cast<FatDrive*>(&drive);
  if (!fat) return std::nullopt;
  return fat->work();
}

}  // namespace pc::dos
