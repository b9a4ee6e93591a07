// The work a FAT drive does grows with the image's entries: not with how deep its directories
// nest, nor with how often its names repeat. Images are an empty FAT32 volume from mkfs.fat
// with directories written into it by the test.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "dos/fat/fat_drive.h"
#include "fixture.h"
#include "walk.h"

namespace {

using fat_test::Fat32Volume;
using Dirent = Fat32Volume::Dirent;

constexpr std::uint8_t kDirectory = 0x10;

std::unique_ptr<pc::dos::Drive> open(Fat32Volume& volume) {
  std::string error;
  auto drive = pc::dos::open_fat_image_bytes(std::move(volume.bytes), error);
  EXPECT_TRUE(drive) << error;
  return drive;
}

// "." and ".." of a directory at `self` whose parent is at `parent` (0: the root).
std::vector<Dirent> dot_entries(std::uint32_t self, std::uint32_t parent) {
  return {{".          ", kDirectory, self}, {"..         ", kDirectory, parent}};
}

// Bytes a drive may keep for each directory it has met: a few records of a few words.
constexpr std::uint64_t kBytesPerDirectory = 256;

class Scale : public testing::Test {
 protected:
  void SetUp() override {
    if (!fat_test::tools_present()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools is not installed";
  }
};

TEST_F(Scale, ADeepChainCostsWhatAsManyDirectoriesSideBySideCost) {
  constexpr std::uint32_t kLevels = 2000;
  // Deep: the root holds D, each D the next D, and the last D one file of one byte.
  Fat32Volume deep;
  std::uint32_t parent = 0, self = deep.take_cluster();
  deep.write_directory(deep.root(), {{"D          ", kDirectory, self}});
  for (std::uint32_t level = 1; level <= kLevels; ++level) {
    std::vector<Dirent> entries = dot_entries(self, parent);
    const std::uint32_t below = level < kLevels ? deep.take_cluster() : 0;
    entries.push_back(below ? Dirent{"D          ", kDirectory, below} : Dirent{"F       TXT", 0x20, 0, 1});
    deep.write_directory(self, entries);
    parent = self;
    self = below;
  }
  // Flat: the root holds D0000 .. D1999, each empty.
  Fat32Volume flat;
  std::vector<Dirent> root;
  for (std::uint32_t i = 0; i < kLevels; ++i) {
    const std::uint32_t cluster = flat.take_cluster();
    const std::string number = std::to_string(10000 + i).substr(1);
    root.push_back({"D" + number + "      ", kDirectory, cluster});
    flat.write_directory(cluster, dot_entries(cluster, 0));
  }
  flat.write_directory(flat.root(), root);

  auto deep_drive = open(deep);
  auto flat_drive = open(flat);
  ASSERT_TRUE(deep_drive && flat_drive);
  const fat_test::Walk deep_walk = fat_test::walk_tree(*deep_drive, kLevels + 10, kLevels + 10);
  const fat_test::Walk flat_walk = fat_test::walk_tree(*flat_drive, kLevels + 10, kLevels + 10);
  ASSERT_TRUE(deep_walk.finished);
  ASSERT_TRUE(flat_walk.finished);
  EXPECT_EQ(deep_walk.listed, kLevels + 1);
  EXPECT_EQ(deep_walk.unreadable, 0u);
  EXPECT_EQ(deep_walk.entries, kLevels + 1);  // every D and the file
  EXPECT_EQ(deep_walk.names.back().size(), 2 * kLevels + 5);  // "D\" each level, "F.TXT"
  EXPECT_EQ(flat_walk.listed, kLevels + 1);
  EXPECT_EQ(flat_walk.entries, kLevels);

  const pc::dos::FatDriveWork deep_work = *pc::dos::fat_drive_work(*deep_drive);
  const pc::dos::FatDriveWork flat_work = *pc::dos::fat_drive_work(*flat_drive);
  // Each directory is read once. Deep: the root's D and the never-used slot after it, then at
  // every level ".", "..", D (or the file) and a never-used slot. Flat: the root's 2,000 entries
  // fill 125 clusters exactly, so no slot ends it; each D has ".", ".." and a never-used slot.
  EXPECT_EQ(deep_work.slots_read, 2 + 4 * kLevels);
  EXPECT_EQ(flat_work.slots_read, kLevels + 3 * kLevels);
  EXPECT_LE(flat_work.bytes_held, kBytesPerDirectory * kLevels);
  EXPECT_LE(deep_work.bytes_held, kBytesPerDirectory * kLevels);
  EXPECT_LE(deep_work.bytes_held, 2 * flat_work.bytes_held);
}

// The name a repeat is given with tail `tail`: its stem "ABCDEF" cut so that stem and tail
// keep to eight bytes.
std::string tailed(const std::string& stem, unsigned tail, const std::string& extension) {
  const std::string suffix = "~" + std::to_string(tail);
  return stem.substr(0, 8 - suffix.size()) + suffix + extension;
}

TEST_F(Scale, RepeatedNamesAreNumberedInTimeInProportionToTheEntries) {
  // ABCDEF~3.TXT and ABCDE~10.TXT, then 1,200 names ABCDEFxy.TXT, each repeated in lower case
  // after them all, then ABCDEF~5.TXT again. The repeats take the tails 1, 2, 4, ... 9, 11, ...
  // 1,202 in turn (3 and 10 are taken); the last name repeats the one the fourth repeat was
  // given, and every tail of its stems up to 1,202 is taken: it gets 1,203.
  constexpr unsigned kNames = 1200;
  const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> firsts;
  for (unsigned i = 0; i < kNames; ++i) firsts.push_back(std::string("ABCDEF") + digits[i / 36] + digits[i % 36]);
  std::vector<Dirent> entries = {{"ABCDEF~3TXT"}, {"ABCDE~10TXT"}};
  for (const std::string& name : firsts) entries.push_back({name + "TXT"});
  for (std::string name : firsts) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    entries.push_back({name + "txt"});
  }
  entries.push_back({"ABCDEF~5TXT"});
  Fat32Volume volume;
  volume.write_directory(volume.root(), entries);

  std::vector<std::string> want = {"ABCDEF~3.TXT", "ABCDE~10.TXT"};
  for (const std::string& name : firsts) want.push_back(name + ".TXT");
  unsigned tail = 0;
  for (unsigned i = 0; i < kNames; ++i) {
    do ++tail;
    while (tail == 3 || tail == 10);
    want.push_back(tailed("abcdef", tail, ".txt"));
  }
  ASSERT_EQ(tail, 1202u);
  want.push_back(tailed("ABCDEF", 1203, ".TXT"));

  auto drive = open(volume);
  ASSERT_TRUE(drive);
  const pc::dos::Listing listing = drive->list({});
  ASSERT_TRUE(listing.readable);
  std::vector<std::string> got;
  for (const pc::dos::Entry& entry : listing.entries) got.emplace_back(listing.name(entry));
  EXPECT_EQ(got, want);

  const pc::dos::FatDriveWork work = *pc::dos::fat_drive_work(*drive);
  // 2,403 entries fill 150 clusters and three slots of the next; a never-used slot follows.
  EXPECT_EQ(work.slots_read, entries.size() + 1);
  // Each entry's own name, and for each repeat a few more: not every tail the others took.
  EXPECT_LE(work.names_tried, 2 * entries.size());
}

}  // namespace
