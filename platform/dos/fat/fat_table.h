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

// Follows a cluster chain as a repair tool keeps it. A cluster belongs to the chain when it is a
// data cluster, not met before in this chain, and its own FAT entry neither marks it free nor bad.
// A link to any other cluster (outside the volume, a reserved value, a free or bad cluster, one
// of the chain's own) breaks the chain there: the clusters walked before the break are the chain.
class ChainWalker {
 public:
  ChainWalker(FatReader& fat, const Volume& volume, std::uint32_t first);

  // The current cluster, while the walk has neither ended nor broken.
  bool valid() const { return state_ == State::walking; }
  // The chain broke (on its first cluster when no cluster was valid).
  bool broken() const { return state_ == State::broken; }
  std::uint32_t cluster() const { return cluster_; }
  void advance();

 private:
  enum class State { walking, ended, broken };
  // Makes `cluster` the current one when it belongs to the chain; breaks the walk otherwise.
  void step_to(std::uint32_t cluster);

  FatReader& fat_;
  const Volume& volume_;
  std::uint32_t cluster_ = 0;
  std::uint32_t link_ = 0;  // the current cluster's FAT entry
  State state_ = State::walking;
  std::unordered_set<std::uint32_t> seen_;
};

// Free clusters as the FAT records them (entries of 0 among the data clusters).
std::uint64_t count_free_clusters(const ImageSource& image, const Volume& volume);

}  // namespace pc::dos::fat
