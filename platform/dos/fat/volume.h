// Where a FAT file system lies in an image and how it is laid out, from its boot sector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dos/fat/image_source.h"

namespace pc::dos::fat {

enum class FatType { fat12, fat16, fat32 };

struct Volume {
  std::uint64_t offset = 0;  // byte offset of the boot sector in the image
  unsigned bytes_per_sector = 0;
  unsigned sectors_per_cluster = 0;
  FatType type = FatType::fat12;
  std::uint32_t cluster_count = 0;  // data clusters, numbered 2 .. cluster_count + 1
  std::uint64_t fat_offset = 0;     // byte offset in the image of the FAT copy in use
  std::uint64_t root_offset = 0;    // FAT12/16: the fixed root directory region
  std::uint32_t root_entries = 0;
  std::uint32_t root_cluster = 0;   // FAT32: first cluster of the root directory
  std::uint64_t data_offset = 0;    // byte offset in the image of cluster 2
  std::optional<std::uint32_t> free_hint;  // FAT32 FSInfo free count, when it is valid

  std::uint64_t cluster_bytes() const {
    return std::uint64_t{bytes_per_sector} * sectors_per_cluster;
  }
  bool is_data_cluster(std::uint32_t cluster) const {
    return cluster >= 2 && cluster - 2 < cluster_count;
  }
  std::uint64_t cluster_offset(std::uint32_t cluster) const {
    return data_offset + std::uint64_t{cluster - 2} * cluster_bytes();
  }
};

// Finds the file system: the image's first sector as a FAT boot sector, or else the first FAT
// partition of an MBR partition table. Every field is checked before it is used; on failure
// returns nothing and a one-line reason in `error`.
std::optional<Volume> locate_volume(const ImageSource& image, std::string& error);

}  // namespace pc::dos::fat
