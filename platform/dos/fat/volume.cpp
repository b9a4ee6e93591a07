/*
 * Turns the first bytes of an image into a Volume with absolute byte offsets. locate_volume tries
 * sector 0 as a boot sector, and only when that fails reads it as a partition table and parses the
 * boot sector of a FAT partition. parse_boot_sector does the checking: it validates the raw
 * fields, derives the cluster count, picks the FAT type from that count, and then applies the
 * rules of that type. Each step divides by or relies on values the steps before it have checked,
 * so their order matters.
 */
#include "dos/fat/volume.h"

#include <array>
#include <bit>

#include "dos/fat/bytes.h"

namespace pc::dos::fat {
namespace {

constexpr unsigned kSectorProbe = 512;  // the boot sector's fields and the MBR lie in these bytes
// The cluster count alone decides the FAT type: 4084 clusters are FAT12, 4085 are FAT16, and 65525
// are FAT32.
constexpr std::uint32_t kMaxFat12Clusters = 4084;
constexpr std::uint32_t kMaxFat16Clusters = 65524;
// Clusters are numbered from 2, so this count makes 0x0FFFFFF6 the highest number, just below the
// FAT32 bad-cluster mark 0x0FFFFFF7.
constexpr std::uint32_t kMaxFat32Clusters = 0x0FFFFFF5;

using Sector = std::array<std::uint8_t, kSectorProbe>;

std::string hex(unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  text += digits[(value >> 4) & 0xF];
  text += digits[value & 0xF];
  return text;
}

bool valid_media(unsigned media) { return media == 0xF0 || media >= 0xF8; }

// Reads the FSInfo free-cluster count of a FAT32 volume, when the sector and its count are valid.
std::optional<std::uint32_t> read_free_hint(const ImageSource& image, const Volume& volume,
                                            unsigned fsinfo_sector, unsigned reserved) {
  // Sector 0 is the boot sector itself, and FSInfo must lie in the reserved area before the first
  // FAT.
  if (fsinfo_sector == 0 || fsinfo_sector >= reserved) return std::nullopt;
  Sector info;
  if (!image.read(volume.offset + std::uint64_t{fsinfo_sector} * volume.bytes_per_sector, info))
    return std::nullopt;
  // The three FSInfo signatures, at the start, before the counts and at the end of the sector.
  // Without them the count at 488 could be any data.
  if (le32(&info[0]) != 0x41615252 || le32(&info[484]) != 0x61417272 ||
      le32(&info[508]) != 0xAA550000)
    return std::nullopt;
  std::uint32_t free = le32(&info[488]);
  if (free > volume.cluster_count) return std::nullopt;  // includes 0xFFFFFFFF, "unknown"
  return free;
}

// Reads and checks the boot sector at byte `offset` of the image.
std::optional<Volume> parse_boot_sector(const ImageSource& image, std::uint64_t offset,
                                        std::string& error) {
  Sector boot;
  if (!image.read(offset, boot)) {
    error = "the image is too short to hold a boot sector";
    return std::nullopt;
  }
  Volume volume;
  volume.offset = offset;
  unsigned bytes_per_sector = le16(&boot[0x0B]);
  unsigned sectors_per_cluster = boot[0x0D];
  unsigned reserved = le16(&boot[0x0E]);
  unsigned fats = boot[0x10];
  unsigned root_entries = le16(&boot[0x11]);
  // The 16-bit count is used when it is not zero; larger volumes leave it zero and use the 32-bit
  // field. The FAT size below works the same way.
  std::uint32_t total = le16(&boot[0x13]) ? le16(&boot[0x13]) : le32(&boot[0x20]);
  unsigned media = boot[0x15];
  std::uint32_t fat_sectors = le16(&boot[0x16]) ? le16(&boot[0x16]) : le32(&boot[0x24]);

  // This check comes before the divisions by bytes_per_sector further down, which a zero would
  // break.
  if (bytes_per_sector < 512 || bytes_per_sector > 4096 || !std::has_single_bit(bytes_per_sector)) {
    error = "bytes per sector " + std::to_string(bytes_per_sector) +
            " is not 512, 1024, 2048 or 4096";
    return std::nullopt;
  }
  if (sectors_per_cluster == 0 || !std::has_single_bit(sectors_per_cluster)) {
    error = "sectors per cluster " + std::to_string(sectors_per_cluster) +
            " is not a power of two from 1 to 128";
    return std::nullopt;
  }
  if (reserved == 0) {
    error = "the boot sector reserves no sectors";
    return std::nullopt;
  }
  if (fats == 0) {
    error = "the boot sector names no FAT copies";
    return std::nullopt;
  }
  if (!valid_media(media)) {
    error = "media descriptor " + hex(media) + " is not valid";
    return std::nullopt;
  }
  if (total == 0) {
    error = "the boot sector gives no sector count";
    return std::nullopt;
  }
  if (fat_sectors == 0) {
    error = "the boot sector gives no FAT size";
    return std::nullopt;
  }
  volume.bytes_per_sector = bytes_per_sector;
  volume.sectors_per_cluster = sectors_per_cluster;

  // A root entry takes 32 bytes, and the division rounds up to whole sectors: 224 entries are 7168
  // bytes, or 14 sectors of 512. Zero entries, as on FAT32, give zero sectors.
  std::uint64_t root_sectors = (std::uint64_t{root_entries} * 32 + bytes_per_sector - 1) /
                               bytes_per_sector;
  std::uint64_t meta_sectors = reserved + std::uint64_t{fats} * fat_sectors + root_sectors;
  // At least one whole cluster must fit. This also keeps the unsigned subtraction below from
  // wrapping.
  if (meta_sectors + sectors_per_cluster > total) {
    error = "the FATs and root directory leave no room for data";
    return std::nullopt;
  }
  // A floppy of 2880 sectors with 1 reserved, two FATs of 9 and 14 root sectors has 33 sectors
  // before the data, so 2847 clusters of one sector, which makes it FAT12. A tail shorter than a
  // cluster is dropped.
  std::uint64_t clusters = (total - meta_sectors) / sectors_per_cluster;
  if (clusters > kMaxFat32Clusters) {
    error = "the volume has more clusters than FAT32 can number";
    return std::nullopt;
  }
  volume.cluster_count = static_cast<std::uint32_t>(clusters);
  volume.type = clusters <= kMaxFat12Clusters   ? FatType::fat12
                : clusters <= kMaxFat16Clusters ? FatType::fat16
                                                : FatType::fat32;
  unsigned entry_bits = volume.type == FatType::fat12 ? 12 : volume.type == FatType::fat16 ? 16 : 32;
  // Compared in bits because a FAT12 entry is a byte and a half. The 2 covers entries 0 and 1,
  // which belong to no cluster: 2847 clusters need 2849 * 12 = 34188 bits, and 9 sectors of 512
  // bytes hold 36864.
  if (std::uint64_t{fat_sectors} * bytes_per_sector * 8 < (clusters + 2) * entry_bits) {
    error = "the FAT is too small for the volume's " + std::to_string(clusters) + " clusters";
    return std::nullopt;
  }

  unsigned active_fat = 0;
  if (volume.type == FatType::fat32) {
    if (root_entries != 0) {
      error = "a FAT32 volume with a fixed root directory";
      return std::nullopt;
    }
    unsigned flags = le16(&boot[0x28]);
    if (flags & 0x80) active_fat = flags & 0x0F;  // mirroring off: one FAT copy is in use
    // The flag's four bits can name copy 15 while the volume has two, which would put fat_offset
    // outside the FATs.
    if (active_fat >= fats) {
      error = "the FAT copy in use, " + std::to_string(active_fat) + ", does not exist";
      return std::nullopt;
    }
    volume.root_cluster = le32(&boot[0x2C]);
    // is_data_cluster reads cluster_count, so that must be set by now.
    if (!volume.is_data_cluster(volume.root_cluster)) {
      error = "root directory cluster " + std::to_string(volume.root_cluster) + " is out of range";
      return std::nullopt;
    }
  } else if (root_entries == 0) {
    error = "a FAT12 or FAT16 volume without a root directory";
    return std::nullopt;
  }

  std::uint64_t sector_bytes = bytes_per_sector;
  // The 64-bit sector_bytes and casts keep these products from overflowing on images past 4 GiB.
  volume.fat_offset = offset + (reserved + std::uint64_t{active_fat} * fat_sectors) * sector_bytes;
  volume.root_offset = offset + (reserved + std::uint64_t{fats} * fat_sectors) * sector_bytes;
  volume.root_entries = root_entries;
  volume.data_offset = offset + meta_sectors * sector_bytes;
  // Only the start of the data area has to be present. An image that ends later is accepted, and
  // reads past its end return false.
  if (image.size() < volume.data_offset) {
    error = "the image ends before the file system's data area (truncated?)";
    return std::nullopt;
  }
  // Needs offset, bytes_per_sector and cluster_count already filled in. A bad hint leaves
  // free_hint empty and does not reject the volume.
  if (volume.type == FatType::fat32)
    volume.free_hint = read_free_hint(image, volume, le16(&boot[0x30]), reserved);
  return volume;
}

bool is_fat_partition_type(unsigned type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C ||
         type == 0x0E;
}

// Whether the sector holds a plausible MBR partition table: the signature, boot flags of 0x00 or
// 0x80 only, and at least one entry in use.
bool looks_like_mbr(const Sector& sector) {
  // A FAT boot sector usually ends in the same two bytes, so the signature alone does not tell the
  // two apart; the boot flags help to do that.
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  bool any = false;
  for (unsigned i = 0; i < 4; ++i) {
    const std::uint8_t* entry = &sector[0x1BE + 16 * i];
    if (entry[0] != 0x00 && entry[0] != 0x80) return false;
    any = any || entry[4] != 0;
  }
  return any;
}

}  // namespace

std::optional<Volume> locate_volume(const ImageSource& image, std::string& error) {
  std::string bare_error;
  // Its reason is kept apart, to be reported only if the sector is no partition table either.
  if (auto volume = parse_boot_sector(image, 0, bare_error)) return volume;

  Sector first;
  if (!image.read(0, first) || !looks_like_mbr(first)) {
    error = "not a FAT file system: " + bare_error;
    return std::nullopt;
  }
  for (unsigned i = 0; i < 4; ++i) {
    const std::uint8_t* entry = &first[0x1BE + 16 * i];
    std::uint32_t start = le32(&entry[8]);
    // Entries of other types, or with no start or length, are passed over. The first one left
    // decides the result: if its boot sector fails, later partitions are not tried.
    if (!is_fat_partition_type(entry[4]) || start == 0 || le32(&entry[12]) == 0) continue;
    std::string partition_error;
    // The start counts sectors of 512 bytes whatever the volume's own sector size: 2048 becomes
    // byte 1048576.
    if (auto volume = parse_boot_sector(image, std::uint64_t{start} * 512, partition_error))
      return volume;
    error = "partition " + std::to_string(i + 1) + " is not a FAT file system: " + partition_error;
    return std::nullopt;
  }
  error = "the disk's partition table holds no FAT partition";
  return std::nullopt;
}

}  // namespace pc::dos::fat
