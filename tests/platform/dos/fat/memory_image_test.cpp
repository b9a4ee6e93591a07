// A small FAT12 volume laid out by hand in memory: the 12-bit FAT entries of both parities, a
// directory over three clusters, the entries a listing leaves out, and the short-name rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dos/fat/directory.h"
#include "dos/fat/fat_drive.h"
#include "fixture.h"
#include "walk.h"

namespace {

using fat_test::put16;
using fat_test::put32;

// 64 sectors of 512 bytes: boot sector, one FAT sector, one root sector (16 entries), then
// 61 clusters of one sector each, clusters 2 .. 62.
constexpr std::size_t kSector = 512;
constexpr std::size_t kFat = kSector, kRoot = 2 * kSector, kData = 3 * kSector;

struct TinyVolume {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(64 * kSector, 0);

  TinyVolume() {
    bytes[0] = 0xEB;
    put16(bytes, 0x0B, kSector);
    bytes[0x0D] = 1;           // sectors per cluster
    put16(bytes, 0x0E, 1);     // reserved sectors
    bytes[0x10] = 1;           // FATs
    put16(bytes, 0x11, 16);    // root entries
    put16(bytes, 0x13, 64);    // sectors
    bytes[0x15] = 0xF8;        // media
    put16(bytes, 0x16, 1);     // sectors per FAT
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    set_fat(0, 0xFF8);
    set_fat(1, 0xFFF);
  }

  // Two 12-bit entries share three bytes: the even one in the low 12 bits.
  void set_fat(std::uint32_t cluster, unsigned value) {
    std::size_t at = kFat + cluster * 3 / 2;
    unsigned pair = bytes[at] | bytes[at + 1] << 8;
    pair = cluster & 1 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    put16(bytes, at, pair);
  }

  static std::size_t cluster_at(std::uint32_t cluster) { return kData + (cluster - 2) * kSector; }

  void put_entry(std::size_t at, const char (&name)[12], std::uint8_t attrib,
                 std::uint16_t cluster = 0, std::uint32_t size = 0, std::uint16_t date = 0,
                 std::uint16_t time = 0) {
    std::copy_n(name, 11, bytes.begin() + static_cast<long>(at));
    bytes[at + 11] = attrib;
    put16(bytes, at + 22, time);
    put16(bytes, at + 24, date);
    put16(bytes, at + 26, cluster);
    put32(bytes, at + 28, size);
  }
};

std::string numbered(const char* stem, int n) {
  std::string name = stem;
  name += static_cast<char>('0' + n / 10);
  name += static_cast<char>('0' + n % 10);
  return name;
}

TEST(MemoryImage, ReadsAHandMadeFat12Volume) {
  TinyVolume v;
  // Root: a volume label, a long-name part, a deleted entry, a name whose first byte is 0xE5
  // (stored as 0x05), a directory over clusters 3, 4 and 5, and an empty directory at 2.
  v.put_entry(kRoot + 0 * 32, "TINY       ", 0x08);
  v.put_entry(kRoot + 1 * 32, "\x41" "a\0b\0c\0d\0e\0", 0x0F);
  v.put_entry(kRoot + 2 * 32, "\xE5" "ONE    TXT", 0x20, 0, 9);
  v.put_entry(kRoot + 3 * 32, "\x05" "BC     TXT", 0x21, 0, 7, fat_test::dos_date(1985, 7, 4),
              fat_test::dos_time(13, 14, 16));
  v.put_entry(kRoot + 4 * 32, "CHAIN      ", 0x10, 3);
  v.put_entry(kRoot + 5 * 32, "EMPTYDIR   ", 0x10, 2);
  v.set_fat(2, 0xFFF);
  v.set_fat(3, 4);
  v.set_fat(4, 5);
  v.set_fat(5, 0xFF8);
  // CHAIN: "." and ".." and FILE00 .. FILE31: 16 entries in each of clusters 3 and 4, two in 5.
  v.put_entry(TinyVolume::cluster_at(3), ".          ", 0x10, 3);
  v.put_entry(TinyVolume::cluster_at(3) + 32, "..         ", 0x10, 0);
  for (int i = 0; i < 32; ++i) {
    std::size_t slot = static_cast<std::size_t>(i) + 2;
    std::size_t at = TinyVolume::cluster_at(static_cast<std::uint32_t>(3 + slot / 16)) + slot % 16 * 32;
    char name[12] = "FILE00  DAT";
    name[4] = static_cast<char>('0' + i / 10);
    name[5] = static_cast<char>('0' + i % 10);
    std::copy_n(name, 11, v.bytes.begin() + static_cast<long>(at));
    v.bytes[at + 11] = 0x20;
    put32(v.bytes, at + 28, static_cast<std::uint32_t>(i));
  }

  std::string error;
  auto drive = pc::dos::open_fat_image_bytes(v.bytes, error);
  ASSERT_TRUE(drive) << error;

  pc::dos::Listing root = drive->list({});
  ASSERT_TRUE(root.readable);
  ASSERT_EQ(root.entries.size(), 3u);
  EXPECT_EQ(root.name(root.entries[0]), "\xE5" "BC.TXT");
  EXPECT_EQ(root.entries[0].attrib, 0x21);
  EXPECT_EQ(root.entries[0].size, 7);
  EXPECT_EQ(root.entries[0].wr_date, (1985 - 1980) << 9 | 7 << 5 | 4);
  EXPECT_EQ(root.entries[0].wr_time, 13 << 11 | 14 << 5 | 8);
  EXPECT_EQ(root.entries[0].inode, kRoot + 3 * 32);
  EXPECT_EQ(root.name(root.entries[1]), "CHAIN");
  EXPECT_EQ(root.name(root.entries[2]), "EMPTYDIR");

  pc::dos::Listing chain = drive->list({"chain"});
  ASSERT_TRUE(chain.readable);
  ASSERT_EQ(chain.entries.size(), 34u);
  EXPECT_EQ(chain.name(chain.entries[0]), ".");
  EXPECT_EQ(chain.name(chain.entries[1]), "..");
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(chain.name(chain.entries[static_cast<std::size_t>(i) + 2]), numbered("FILE", i) + ".DAT");
    EXPECT_EQ(chain.entries[static_cast<std::size_t>(i) + 2].size, i);
  }

  pc::dos::Listing empty = drive->list({"EMPTYDIR"});
  EXPECT_TRUE(empty.readable);
  EXPECT_TRUE(empty.entries.empty());

  // Through ".." (cluster 0: the root) the walk would come back to the root: refused.
  EXPECT_FALSE(drive->list("CHAIN\\..").readable);

  pc::dos::FreeSpace space = drive->free_space();
  EXPECT_EQ(space.bytes_per_sector, 512u);
  EXPECT_EQ(space.sectors_per_cluster, 1u);
  EXPECT_EQ(space.total_clusters, 61u);
  EXPECT_EQ(space.avail_clusters, 61u - 4);  // clusters 2, 3, 4 and 5 are in use
}

TEST(MemoryImage, TheLastFat12EntryIsReadAtTheFatsEnd) {
  // 4084 clusters, the most FAT12 numbers: its FAT needs 4086 * 1.5 = 6129 bytes, 12 sectors.
  TinyVolume v;
  const std::uint32_t sectors = 1 + 12 + 1 + 4084;
  v.bytes.assign(sectors * kSector, 0);
  TinyVolume fresh;
  std::copy_n(fresh.bytes.begin(), kSector + 3, v.bytes.begin());  // boot sector, FAT's first bytes
  put16(v.bytes, 0x13, sectors);
  put16(v.bytes, 0x16, 12);
  const std::size_t root = 13 * kSector, data = 14 * kSector;
  // The root's one directory lies in the last cluster, 4085, whose entry is the FAT's last.
  v.put_entry(root, "LAST       ", 0x10, 4085);
  v.set_fat(4085, 0xFFF);
  v.put_entry(data + (4085 - 2) * kSector, "INSIDE  TXT", 0x20, 0, 1);

  std::string error;
  auto drive = pc::dos::open_fat_image_bytes(v.bytes, error);
  ASSERT_TRUE(drive) << error;
  pc::dos::Listing last = drive->list({"LAST"});
  ASSERT_TRUE(last.readable);
  ASSERT_EQ(last.entries.size(), 1u);
  EXPECT_EQ(last.name(last.entries[0]), "INSIDE.TXT");
  EXPECT_EQ(drive->free_space().total_clusters, 4084u);
  EXPECT_EQ(drive->free_space().avail_clusters, 4083u);
}

TEST(ShortName, DropsThePaddingAndKeepsTheBytes) {
  const std::pair<const char*, std::string> cases[] = {
      {"FOO     TXT", "FOO.TXT"},
      {"README     ", "README"},
      {"A       B  ", "A.B"},
      {"A B     C D", "A B.C D"},  // blanks inside are kept
      {".          ", "."},
      {"..         ", ".."},
      {"\x05" "BC     TXT", "\xE5" "BC.TXT"},
      {"\xE1" "BC     \x84  ", "\xE1" "BC.\x84"},  // code page bytes as stored
      {"        TXT", ".TXT"},
  };
  for (const auto& [raw, name] : cases)
    EXPECT_EQ(pc::dos::fat::short_name(reinterpret_cast<const std::uint8_t*>(raw)), name) << raw;
}

}  // namespace

namespace {

TEST(MemoryImage, CountsFreeClustersOfALargeFat32InPieces) {
  // 200,000 clusters of one sector: 32 reserved sectors, one FAT of ceil(200,002 * 4 / 512) =
  // 1,563 sectors. The image stops where the data would begin: a FAT32 volume cut short.
  constexpr std::uint32_t kClusters = 200000, kFatSectors = 1563, kReserved = 32;
  std::vector<std::uint8_t> image((kReserved + kFatSectors) * kSector, 0);
  put16(image, 0x0B, kSector);
  image[0x0D] = 1;
  put16(image, 0x0E, kReserved);
  image[0x10] = 1;
  image[0x15] = 0xF8;
  put32(image, 0x20, kReserved + kFatSectors + kClusters);
  put32(image, 0x24, kFatSectors);
  put32(image, 0x2C, 2);  // root directory cluster
  put16(image, 0x30, 1);  // FSInfo sector, left blank: no valid hint
  auto set_fat = [&](std::uint32_t cluster, std::uint32_t value) {
    put32(image, kReserved * kSector + cluster * 4, value);
  };
  // In use: the root, the clusters on both sides of where the count reads its next piece of
  // the FAT, and the last cluster (high bits of an entry are not part of it: 0xF0000000 is free).
  for (std::uint32_t cluster : {2u, 196607u, 196608u, 196609u, kClusters + 1})
    set_fat(cluster, 0x0FFFFFFF);
  set_fat(100, 0xF0000000);

  std::string error;
  auto drive = pc::dos::open_fat_image_bytes(image, error);
  ASSERT_TRUE(drive) << error;
  pc::dos::FreeSpace space = drive->free_space();
  EXPECT_EQ(space.total_clusters, kClusters);
  EXPECT_EQ(space.avail_clusters, kClusters - 5);
  // The root directory's cluster lies past the image's end.
  EXPECT_FALSE(drive->list({}).readable);
}

}  // namespace

namespace {

TEST(MemoryImage, ADirectoryEndsAtTheMostEntriesADirectoryCanHold) {
  // FAT16, 4,200 clusters of one sector: boot sector, 17 FAT sectors, one root sector. BIG's chain
  // runs over clusters 2, 3, ... whose slots all hold deleted entries: 4,096 clusters are 65,536
  // entries, as many as a directory can hold; one cluster more is a chain run into other data.
  constexpr std::uint32_t kClusters = 4200, kFatSectors = 17;
  const std::size_t fat = kSector, root = (1 + kFatSectors) * kSector, data = root + kSector;
  for (std::uint32_t length : {4096u, 4097u}) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> image(data + kClusters * kSector, 0);
    put16(image, 0x0B, kSector);
    image[0x0D] = 1;
    put16(image, 0x0E, 1);
    image[0x10] = 1;
    put16(image, 0x11, 16);
    put16(image, 0x13, static_cast<unsigned>(image.size() / kSector));
    image[0x15] = 0xF8;
    put16(image, 0x16, kFatSectors);
    std::copy_n("BIG        \x10", 12, image.begin() + static_cast<long>(root));
    put16(image, root + 26, 2);
    for (std::uint32_t i = 0; i < length; ++i) {
      std::uint32_t cluster = 2 + i;
      put16(image, fat + 2 * cluster, i + 1 == length ? 0xFFFF : cluster + 1);
      for (std::size_t slot = 0; slot < kSector; slot += 32) image[data + i * kSector + slot] = 0xE5;
    }
    std::string error;
    auto drive = pc::dos::open_fat_image_bytes(std::move(image), error);
    ASSERT_TRUE(drive) << error;
    pc::dos::Listing big = drive->list({"BIG"});
    EXPECT_EQ(big.readable, length == 4096u);
    EXPECT_TRUE(big.entries.empty());
  }
}

}  // namespace

namespace {

TEST(MemoryImage, ADirectoryReachedByTwoEntriesIsEnteredOnlyByTheFirst) {
  // Cross-linked directories: the root's A and B both start at cluster 2, and each of clusters 2
  // to 13 holds X and Y, both starting at the next cluster; cluster 14 is empty. Entered by every
  // entry, the tree would have 2 * 2^12 paths to cluster 14. Entered only by the first path that
  // reaches it, each directory is read once: A, and the X of every level down to cluster 14.
  constexpr std::uint32_t kLast = 14;
  TinyVolume v;
  v.put_entry(kRoot, "A          ", 0x10, 2);
  v.put_entry(kRoot + 32, "B          ", 0x10, 2);
  for (std::uint32_t c = 2; c <= kLast; ++c) {
    v.set_fat(c, 0xFFF);
    if (c == kLast) continue;
    v.put_entry(TinyVolume::cluster_at(c), "X          ", 0x10, static_cast<std::uint16_t>(c + 1));
    v.put_entry(TinyVolume::cluster_at(c) + 32, "Y          ", 0x10, static_cast<std::uint16_t>(c + 1));
  }
  std::string error;
  auto drive = pc::dos::open_fat_image_bytes(v.bytes, error);
  ASSERT_TRUE(drive) << error;
  const fat_test::Walk walk = fat_test::walk_tree(*drive);
  EXPECT_TRUE(walk.finished);
  // The root, A, twelve X; twelve Y and B that cannot be entered.
  EXPECT_EQ(walk.listed, 1u + 1 + 12 + 12 + 1);
  EXPECT_EQ(walk.unreadable, 12u + 1);
  EXPECT_EQ(walk.entries, 2u + 12 * 2);
  EXPECT_TRUE(drive->list("A\\X").readable);   // asked again: still its owner's
  EXPECT_FALSE(drive->list("B\\X").readable);
}

}  // namespace
