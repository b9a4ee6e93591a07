// The file allocation table of a volume: entries, cluster chains and the free count.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "dos/fat/image_source.h"
#include "dos/fat/volume.h"

namespace pc::dos::fat {

// Reads FAT entries through a one-block cache. One reader per thread: it is cheap to make.
class FatReader {
 public:
  FatReader(const ImageSource& image, const Volume& volume) : image_(image), volume_(volume) {}

  // The entry of `cluster` (2 .. cluster_count + 1), or nothing when the FAT cannot be read.
  std::optional<std::uint32_t> entry(std::uint32_t cluster);

 private:
  std::optional<std::uint8_t> byte_at(std::uint64_t index);

  const ImageSource& image_;
  const Volume& volume_;
  std::vector<std::uint8_t> block_;
  std::uint64_t block_start_ = 0;
};

// Follows a cluster chain. Every step is checked: a next cluster that is free, reserved, bad or
// out of range, or one met before in this chain (a loop), ends the walk as damaged.
class ChainWalker {
 public:
  ChainWalker(FatReader& fat, const Volume& volume, std::uint32_t first);

  // The current cluster, when the walk has not ended.
  bool valid() const { return state_ == State::walking; }
  bool damaged() const { return state_ == State::damaged; }
  std::uint32_t cluster() const { return cluster_; }
  void advance();

 private:
  enum class State { walking, ended, damaged };

  FatReader& fat_;
  const Volume& volume_;
  std::uint32_t cluster_;
  State state_ = State::walking;
  std::unordered_set<std::uint32_t> seen_;
};

// Free clusters as the FAT records them (entries of 0 among the data clusters).
std::uint64_t count_free_clusters(const ImageSource& image, const Volume& volume);

}  // namespace pc::dos::fat
