// Damaged images: a boot sector that is not FAT stops the open with a reason; damage in a
// directory makes that directory unreadable, and the rest of the tree is still read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos/fat/fat_drive.h"
#include "fixture.h"
#include "walk.h"

namespace {

using fat_test::patch;
using fat_test::put16;
using fat_test::put32;

// Writes the low byte first, the order in which FAT stores its numbers, and drops bits above the
// 16th: 9000 (0x2328) goes in as 28 23.
void patch16(const std::string& path, std::uint64_t at, unsigned value) {
  patch(path, at, {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)});
}
// Puts the low half at `at` and the high half two bytes on, so 0x0FFFFFF0 is stored as F0 FF FF
// 0F.
void patch32(const std::string& path, std::uint64_t at, std::uint32_t value) {
  patch16(path, at, value & 0xFFFF);
  patch16(path, at + 2, value >> 16);
}

// One way to spoil the boot data of one fixture, with the error it must lead to. `what` becomes
// part of the test's name, so it has to be unique and made of letters and digits.
struct BootCase {
  const char* what;
  const char* format;
  std::function<void(const std::string&)> damage;
  const char* reason;  // part of the one-line error
  // Lets GoogleTest print a parameter by its name instead of as a dump of the struct's bytes.
  friend void PrintTo(const BootCase& c, std::ostream* out) { *out << c.what; }
};

class DamagedBootSector : public testing::TestWithParam<BootCase> {};

// Damages a copy of the fixture, then asks three things of the open: no drive, an error that
// contains the expected reason, and no line break in that error.
TEST_P(DamagedBootSector, RefusesTheImageWithAReason) {
  if (!fat_test::tools_present()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools is not installed";
  std::string path = fat_test::fixture_copy(GetParam().format);
  GetParam().damage(path);
  std::string error;
  EXPECT_EQ(pc::dos::open_fat_image(path, error), nullptr);
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// Byte 32256 of the disk. Offsets in the partition's boot sector are added to it, so its
// bytes-per-sector field lies at kMbrVolume + 0x0B.
const std::uint64_t kMbrVolume = 63 * 512;  // the fixture disk's FAT partition starts there

// Offsets below 0x40 are boot sector fields counted from the start of the volume. In the partition
// table, which begins at byte 446 with 16 bytes an entry, 446 + 16 + 4 is the type byte of the
// second entry; 0x83 is not a FAT type.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBootSector,
    testing::Values(
        BootCase{"NoSectorSize", "fat16", [](auto& p) { patch16(p, 0x0B, 0); },
                 "not a FAT file system: bytes per sector 0 is not 512"},
        BootCase{"OddSectorSize", "fat16", [](auto& p) { patch16(p, 0x0B, 768); },
                 "bytes per sector 768"},
        BootCase{"ClusterNotPowerOfTwo", "fat16", [](auto& p) { patch(p, 0x0D, {3}); },
                 "sectors per cluster 3"},
        BootCase{"NoReservedSectors", "fat16", [](auto& p) { patch16(p, 0x0E, 0); },
                 "reserves no sectors"},
        BootCase{"NoFats", "fat16", [](auto& p) { patch(p, 0x10, {0}); }, "no FAT copies"},
        BootCase{"BadMedia", "fat16", [](auto& p) { patch(p, 0x15, {0x12}); },
                 "media descriptor 0x12"},
        BootCase{"NoSectorCount", "fat16",
                 [](auto& p) {
                   // The sector count has a 16-bit field and a 32-bit one that is used when the
                   // first is 0. Both must be cleared, or a count could still be found.
                   patch16(p, 0x13, 0);
                   patch32(p, 0x20, 0);
                 },
                 "no sector count"},
        BootCase{"FatTooSmall", "fat16", [](auto& p) { patch16(p, 0x16, 1); },
                 "the FAT is too small"},
        BootCase{"ZeroedBootSector", "fat12",
                 [](auto& p) { patch(p, 0, std::vector<std::uint8_t>(512, 0)); },
                 "not a FAT file system"},
        BootCase{"TruncatedBeforeData", "fat16",
                 [](auto& p) { std::filesystem::resize_file(p, 8192); },
                 "ends before the file system's data area"},
        BootCase{"ShorterThanASector", "fat12",
                 [](auto& p) { std::filesystem::resize_file(p, 100); }, "too short"},
        BootCase{"Fat32RootClusterZero", "fat32", [](auto& p) { patch32(p, 0x2C, 0); },
                 "root directory cluster 0 is out of range"},
        BootCase{"Fat32RootClusterPastTheEnd", "fat32", [](auto& p) { patch32(p, 0x2C, 0x0FFFFFF0); },
                 "out of range"},
        BootCase{"Fat32WithFixedRoot", "fat32", [](auto& p) { patch16(p, 0x11, 512); },
                 "fixed root directory"},
        BootCase{"DiskWithoutFatPartition", "mbr", [](auto& p) { patch(p, 446 + 16 + 4, {0x83}); },
                 "holds no FAT partition"},
        BootCase{"FatPartitionDamaged", "mbr", [](auto& p) { patch16(p, kMbrVolume + 0x0B, 0); },
                 "partition 2 is not a FAT file system: bytes per sector 0"},
        BootCase{"NoSuchFile", "fat12", [](auto& p) { std::filesystem::remove(p); },
                 "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.what); });

// The FAT16 fixture with its DOS directory's cluster filled up with deleted entries, so that a
// listing of DOS must follow the cluster chain to its end instead of stopping at a free slot.
class DamagedDirectory : public testing::Test {
 public:  // the cases' damage functions reach in
  // Finds DOS in the root, follows its entry to its cluster and finds SUB there, so the tests can
  // patch either entry in place. Sets every field anew, which lets a test call it again to start
  // over.
  void SetUp() override {
    if (!fat_test::tools_present()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools is not installed";
    path_ = fat_test::fixture_copy("fat16");
    layout_ = fat_test::layout_of(path_);
    auto root = fat_test::read_bytes(path_, layout_.root, layout_.root_entries * 32);
    // The eleven bytes of padded name are followed by the attribute byte 0x10, so that only a
    // directory's entry matches. Adding the region's start turns the result into an offset in the
    // image.
    dos_entry_ = layout_.root + entry_at(root, "DOS        \x10");
    // Bytes 26 and 27 of an entry hold its first cluster. The root's start is taken off again
    // because `root` is indexed from the region's beginning.
    dos_cluster_ = fat_test::le16(root, dos_entry_ - layout_.root + 26);
    auto dos = fat_test::read_bytes(path_, layout_.cluster(dos_cluster_), layout_.cluster_bytes);
    sub_entry_ = layout_.cluster(dos_cluster_) + entry_at(dos, "SUB        \x10");
    fill_with_deleted(dos_cluster_);
  }

  // Gives the offset within `bytes`, not within the image; callers add the start of what they
  // read. A name that is not found is recorded as a test failure, and the result is then npos.
  static std::size_t entry_at(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    std::size_t at = fat_test::find_bytes(bytes, name);
    EXPECT_NE(at, std::string::npos) << name;
    return at;
  }

  // Marks every never-used slot of a cluster as deleted.
  void fill_with_deleted(std::uint32_t cluster) {
    // Reads the cluster, changes the first byte of free slots from 0x00, which ends a directory,
    // to 0xE5, which is merely skipped, and writes it back. Slots in use keep their bytes.
    auto bytes = fat_test::read_bytes(path_, layout_.cluster(cluster), layout_.cluster_bytes);
    for (std::size_t slot = 0; slot < bytes.size(); slot += 32)
      if (bytes[slot] == 0x00) bytes[slot] = 0xE5;
    patch(path_, layout_.cluster(cluster), bytes);
  }

  // Sets one FAT16 entry, two bytes wide: the one for cluster 8000 lies 16000 bytes into the FAT.
  void set_fat(std::uint32_t cluster, unsigned value) {
    patch16(path_, layout_.fat + 2 * cluster, value);
  }

  // Opens the image afresh on each call, so it sees all patches made before. On failure it records
  // the error and returns null, which callers that go on using the drive have to check.
  std::unique_ptr<pc::dos::Drive> open() {
    std::string error;
    auto drive = pc::dos::open_fat_image(path_, error);
    EXPECT_TRUE(drive) << error;
    return drive;
  }

  std::string path_;
  fat_test::Layout layout_;
  // Offsets in the image of the 32-byte entries for DOS and SUB, whereas dos_cluster_ is a cluster
  // number.
  std::uint64_t dos_entry_ = 0, sub_entry_ = 0;
  std::uint32_t dos_cluster_ = 0;
};

// SUB's entry lies in the first cluster of DOS, so a chain that breaks after that cluster spoils
// the listing of DOS but not the way through it to SUB. If the entry of DOS itself points wrong,
// both are lost.
TEST_F(DamagedDirectory, DamageMakesOnlyThatDirectoryUnreadable) {
  // The fixture has 8167 clusters (fsck.fat agrees): 2 .. 8168 are data clusters.
  constexpr std::uint32_t kFreeCluster = 8000;
  // sub_readable is the result of asking for DOS\SUB by its path, which can succeed even when DOS
  // cannot be listed.
  struct Case {
    const char* what;
    std::function<void(DamagedDirectory&)> damage;
    bool dos_readable;
    bool sub_readable;
  };
  // The first case shows that the filling with deleted entries does no harm by itself, so the
  // failures after it come from the damage.
  const Case cases[] = {
      {"intact: the chain's end ends the directory", [](auto&) {}, true, true},
      {"next cluster past the last", [](auto& t) { t.set_fat(t.dos_cluster_, 8169); }, false, true},
      {"reserved cluster value", [](auto& t) { t.set_fat(t.dos_cluster_, 0xFFF0); }, false, true},
      {"bad cluster mark", [](auto& t) { t.set_fat(t.dos_cluster_, 0xFFF7); }, false, true},
      {"free cluster in the chain", [](auto& t) { t.set_fat(t.dos_cluster_, 0); }, false, true},
      {"cluster 1 in the chain", [](auto& t) { t.set_fat(t.dos_cluster_, 1); }, false, true},
      {"chain loops to itself", [](auto& t) { t.set_fat(t.dos_cluster_, t.dos_cluster_); }, false,
       true},
      {"chain loops over two clusters",
       [](auto& t) {
         // Makes the chain DOS, 8000, DOS. Cluster 8000 must be filled too, since a never-used
         // slot in it would end the directory before the link back is followed.
         t.set_fat(t.dos_cluster_, kFreeCluster);
         t.set_fat(kFreeCluster, t.dos_cluster_);
         t.fill_with_deleted(kFreeCluster);
       },
       false, true},
      {"directory entry's cluster past the last", [](auto& t) { patch16(t.path_, t.dos_entry_ + 26, 9000); },
       false, false},
      {"directory entry's cluster 0", [](auto& t) { patch16(t.path_, t.dos_entry_ + 26, 0); }, false,
       false},
      {"subdirectory is its own parent",
       [](auto& t) { patch16(t.path_, t.sub_entry_ + 26, t.dos_cluster_); }, true, false},
      {"subdirectory's cluster 0 (the root)", [](auto& t) { patch16(t.path_, t.sub_entry_ + 26, 0); },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh copy for each case
    c.damage(*this);
    auto drive = open();
    ASSERT_TRUE(drive);
    pc::dos::Listing root = drive->list({});
    ASSERT_TRUE(root.readable);
    // The damaged entry itself is still listed: DOS, HIDDEN, EMPTY.BIN, ONE.BIN and LONGFI~1.TXT.
    EXPECT_EQ(root.entries.size(), 5u);
    pc::dos::Listing dos = drive->list({"DOS"});
    EXPECT_EQ(dos.readable, c.dos_readable);
    // An unreadable directory delivers nothing, not even the five entries that stand before the
    // break.
    EXPECT_EQ(dos.entries.size(), c.dos_readable ? 5u : 0u);
    // Reached from the root on a fresh drive, so that nothing is remembered from listing DOS.
    EXPECT_EQ(open()->list("DOS\\SUB").readable, c.sub_readable);
    // A scan over the damaged tree ends, having read what it could.
    fat_test::Walk walk = fat_test::walk_tree(*open());
    EXPECT_TRUE(walk.finished);
    // A scan that cannot list DOS never learns of SUB, so SUB counts only when DOS is readable.
    // With DOS at cluster 9000 the sum is 1 + 0; with SUB as its own parent it is 0 + 1.
    EXPECT_EQ(walk.unreadable, (c.dos_readable ? 0u : 1u) + (c.sub_readable || !c.dos_readable ? 0u : 1u));
  }
}

TEST_F(DamagedDirectory, TheFirstNeverUsedEntryEndsTheDirectory) {
  // Root: label, DOS, HIDDEN, EMPTY.BIN, ONE.BIN, deleted GONE.TXT, two long-name parts and
  // LONGFI~1.TXT take the first 9 slots. An entry after the free slot 9 is never delivered.
  auto root = fat_test::read_bytes(path_, layout_.root, 11 * 32);
  // Guards the slot count above: if the fixture changed, the ghost might no longer lie behind a
  // free slot.
  ASSERT_EQ(root[9 * 32], 0x00);
  // Copying a real entry makes the ghost valid in all but its place, so that only the free slot
  // before it can keep it out of the listing.
  std::vector<std::uint8_t> ghost(root.begin() + 4 * 32, root.begin() + 5 * 32);  // ONE.BIN's
  std::copy_n("GHOST   TXT", 11, ghost.begin());
  patch(path_, layout_.root + 10 * 32, ghost);
  pc::dos::Listing listing = open()->list({});
  ASSERT_TRUE(listing.readable);
  ASSERT_EQ(listing.entries.size(), 5u);
  EXPECT_EQ(listing.name(listing.entries.back()), "LONGFI~1.TXT");
}

// The size field is at byte 28 of an entry. Neither a size far beyond the chain nor a chain
// without a size may change what is listed.
TEST_F(DamagedDirectory, SizesAreKeptAsStoredWhateverTheChainSays) {
  auto dos = fat_test::read_bytes(path_, layout_.cluster(dos_cluster_), layout_.cluster_bytes);
  std::uint64_t clu = layout_.cluster(dos_cluster_) + entry_at(dos, "CLU     BIN");
  std::uint64_t clu1 = layout_.cluster(dos_cluster_) + entry_at(dos, "CLU1    BIN");
  patch32(path_, clu + 28, 0xFFFFFFFF);  // one cluster of chain, 4 GiB - 1 of size
  patch32(path_, clu1 + 28, 0);          // two clusters of chain, no size
  pc::dos::Listing listing = open()->list({"DOS"});
  ASSERT_TRUE(listing.readable);
  ASSERT_EQ(listing.entries.size(), 5u);
  // Entries 3 and 4 follow ".", ".." and SUB. The full 32-bit value must come out positive, not as
  // -1.
  EXPECT_EQ(listing.entries[3].size, 4294967295);
  EXPECT_EQ(listing.entries[4].size, 0);
}

TEST_F(DamagedDirectory, AnImageCutShortLosesOnlyTheDirectoriesPastItsEnd) {
  // On FAT16 the root lies before the data area, so it survives this cut while every cluster is
  // gone.
  std::filesystem::resize_file(path_, layout_.data);  // the FATs and the root region remain
  auto drive = open();
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->list({}).entries.size(), 5u);
  EXPECT_FALSE(drive->list({"DOS"}).readable);
  EXPECT_FALSE(drive->list({"HIDDEN"}).readable);
  // The count still covers the whole volume, although the file no longer holds a single one of its
  // clusters.
  EXPECT_EQ(drive->free_space().total_clusters, 8167u);
}

}  // namespace
