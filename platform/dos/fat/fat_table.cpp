#include "dos/fat/fat_table.h"

#include <algorithm>

#include "dos/fat/bytes.h"

namespace pc::dos::fat {
namespace {

constexpr std::uint64_t kBlockBytes = 4096;

unsigned entry_bits(FatType type) {
  return type == FatType::fat12 ? 12 : type == FatType::fat16 ? 16 : 32;
}

// The entry value that marks a cluster bad.
std::uint32_t bad_cluster(FatType type) {
  return type == FatType::fat12 ? 0xFF7 : type == FatType::fat16 ? 0xFFF7 : 0x0FFFFFF7;
}

// Smallest entry value that marks the end of a chain.
std::uint32_t end_of_chain(FatType type) {
  return type == FatType::fat12 ? 0xFF8 : type == FatType::fat16 ? 0xFFF8 : 0x0FFFFFF8;
}

std::uint64_t fat_bytes(const Volume& volume) {
  return (std::uint64_t{volume.cluster_count + 2ull} * entry_bits(volume.type) + 7) / 8;
}

// Byte offset of a cluster's entry from the start of the FAT.
std::uint64_t entry_offset(FatType type, std::uint64_t cluster) {
  return type == FatType::fat12 ? cluster * 3 / 2 : type == FatType::fat16 ? cluster * 2 : cluster * 4;
}

unsigned entry_span(FatType type) { return type == FatType::fat32 ? 4 : 2; }

// The entry's value from its bytes; a FAT12 entry shares a byte with its neighbour.
std::uint32_t entry_value(FatType type, const std::uint8_t* bytes, std::uint64_t cluster) {
  switch (type) {
    case FatType::fat12:
      return cluster & 1 ? le16(bytes) >> 4 : le16(bytes) & 0x0FFF;
    case FatType::fat16:
      return le16(bytes);
    case FatType::fat32:
      return le32(bytes) & 0x0FFFFFFF;
  }
  return 0;
}

}  // namespace

std::optional<std::uint8_t> FatReader::byte_at(std::uint64_t index) {
  if (index < block_start_ || index - block_start_ >= block_.size()) {
    std::uint64_t limit = fat_bytes(volume_);
    if (index >= limit) return std::nullopt;
    block_start_ = index / kBlockBytes * kBlockBytes;
    block_.resize(std::min(kBlockBytes, limit - block_start_));
    if (!image_.read(volume_.fat_offset + block_start_, block_)) {
      block_.clear();
      return std::nullopt;
    }
  }
  return block_[index - block_start_];
}

std::optional<std::uint32_t> FatReader::entry(std::uint32_t cluster) {
  std::uint64_t at = entry_offset(volume_.type, cluster);
  std::uint8_t raw[4] = {};
  for (unsigned i = 0; i < entry_span(volume_.type); ++i) {
    auto byte = byte_at(at + i);
    if (!byte) return std::nullopt;
    raw[i] = *byte;
  }
  return entry_value(volume_.type, raw, cluster);
}

ChainWalker::ChainWalker(FatReader& fat, const Volume& volume, std::uint32_t first)
    : fat_(fat), volume_(volume) {
  step_to(first);
}

void ChainWalker::step_to(std::uint32_t cluster) {
  state_ = State::broken;
  if (!volume_.is_data_cluster(cluster) || !seen_.insert(cluster).second) return;
  auto link = fat_.entry(cluster);
  if (!link || *link == 0 || *link == bad_cluster(volume_.type)) return;
  cluster_ = cluster;
  link_ = *link;
  state_ = State::walking;
}

void ChainWalker::advance() {
  if (state_ != State::walking) return;
  if (link_ >= end_of_chain(volume_.type)) {
    state_ = State::ended;
    return;
  }
  step_to(link_);
}

std::uint64_t count_free_clusters(const ImageSource& image, const Volume& volume) {
  // Whole entries per chunk for every entry width: 12 bytes hold 8, 6 or 3 entries.
  constexpr std::uint64_t kChunkBytes = 12 * 65536;
  std::uint64_t total_bytes = fat_bytes(volume);
  std::uint32_t last = volume.cluster_count + 1;
  unsigned bits = entry_bits(volume.type);
  std::vector<std::uint8_t> chunk;
  std::uint64_t free = 0;
  for (std::uint64_t start = 0; start < total_bytes; start += kChunkBytes) {
    chunk.resize(std::min(kChunkBytes, total_bytes - start));
    if (!image.read(volume.fat_offset + start, chunk))
      break;  // the image shrank: what could not be read is not known to be free
    // Entries whose bits all lie in this chunk; the chunk's start is entry-aligned.
    std::uint64_t first_entry = start * 8 / bits;
    std::uint64_t end_entry = std::min<std::uint64_t>((start + chunk.size()) * 8 / bits, last + 1ull);
    for (std::uint64_t n = std::max<std::uint64_t>(first_entry, 2); n < end_entry; ++n) {
      std::uint64_t local = n - first_entry;
      if (entry_value(volume.type, chunk.data() + entry_offset(volume.type, local), local) == 0)
        ++free;
    }
  }
  return free;
}

}  // namespace pc::dos::fat
