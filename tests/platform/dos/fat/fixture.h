// Fixture images for the FAT reader's tests, built with dosfstools and mtools by make_fixture.sh.
//
// Every image holds the same tree (C is the image's cluster size in bytes; dates are UTC):
//   (volume label QUARLIX)
//   DOS/            0x10
//     SUB/          0x10
//       NOTE.TXT    0x20  10 bytes   1999-12-31 23:59:58
//     CLU.BIN       0x06  C bytes    2005-03-01 08:00:00
//     CLU1.BIN      0x20  C+1 bytes  2005-03-01 08:00:00
//   HIDDEN/         0x12
//     SECRET.DAT    0x20  5 bytes    2020-02-29 10:00:00
//   EMPTY.BIN       0x21  0 bytes    1990-06-15 12:34:56
//   ONE.BIN         0x00  1 byte     1990-06-15 12:34:56
//   (GONE.TXT, deleted)
//   LONGFI~1.TXT    0x20  3 bytes    2010-01-01 00:00:00, long name "Long File Name.txt"
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fat_test {

// Whether mkfs.fat, fsck.fat and mtools are installed.
bool tools_present();

// Path of the fixture image of `format` ("fat12", "fat16", "fat32", "mbr"), built once per test
// run; tests only read it.
std::string fixture_image(const std::string& format);
// Path of a fresh copy of it, for a test to damage.
std::string fixture_copy(const std::string& format);
// A fresh copy of the FAT16 fixture whose root also holds BIG, a directory of the 64 files F01.TXT
// .. F64.TXT of one byte each: ".", ".." and the first 62 fill its first cluster (2,048 bytes),
// the last two lie in its second.
std::string fixture_with_big_directory();
// A path in the run's scratch folder, removed when the test program ends.
std::string scratch_path(const std::string& name);

// Standard output of a shell command (run with TZ=UTC and the sbin folders on the path).
std::string run(const std::string& command);

std::vector<std::uint8_t> read_bytes(const std::string& path, std::uint64_t offset,
                                     std::size_t count);
// Overwrites bytes of a file in place.
void patch(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);

// Offset of the first occurrence of `needle` in `haystack`; npos when absent.
std::size_t find_bytes(const std::vector<std::uint8_t>& haystack, const std::string& needle,
                       std::size_t from = 0);

// Where the parts of a FAT12/16 volume at the start of an image lie, from its boot sector.
struct Layout {
  std::uint64_t fat = 0, root = 0, data = 0, cluster_bytes = 0;
  std::uint32_t root_entries = 0;
  std::uint64_t cluster(std::uint32_t n) const { return data + (n - 2) * cluster_bytes; }
};
Layout layout_of(const std::string& path);

inline std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
inline void put16(std::vector<std::uint8_t>& b, std::size_t at, unsigned value) {
  b.at(at) = value & 0xFF;
  b.at(at + 1) = (value >> 8) & 0xFF;
}
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value) {
  put16(b, at, value & 0xFFFF);
  put16(b, at + 2, value >> 16);
}

// An empty FAT32 volume made by mkfs.fat (34,000 KiB, 512-byte clusters, no label: its root,
// cluster 2, holds no entry), held in memory, into which a test writes directories by hand.
class Fat32Volume {
 public:
  Fat32Volume();

  struct Dirent {
    std::string name;  // the eleven bytes as stored
    std::uint8_t attrib = 0x20;
    std::uint32_t cluster = 0;
    std::uint32_t size = 0;
  };
  static constexpr std::uint32_t kClusterBytes = 512;

  std::uint32_t root() const { return 2; }
  // A free cluster, marked as the last of its chain.
  std::uint32_t take_cluster();
  // Writes `entries` from cluster `first` on (the rest of its last cluster never used), linking
  // in as many clusters as they fill.
  void write_directory(std::uint32_t first, const std::vector<Dirent>& entries);

  std::vector<std::uint8_t> bytes;

 private:
  void set_fat(std::uint32_t cluster, std::uint32_t value);  // in every FAT copy
  std::uint64_t fat_ = 0, fat_bytes_ = 0, data_ = 0;
  unsigned fats_ = 0;
  std::uint32_t next_free_ = 3;
};

// DOS date and time words.
constexpr std::uint16_t dos_date(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
constexpr std::uint16_t dos_time(int hour, int minute, int second) {
  return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

}  // namespace fat_test
