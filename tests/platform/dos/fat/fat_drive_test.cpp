// The FAT reader over fixture images made by dosfstools and mtools: listings, free space and
// cluster counts, checked against the known tree and against fsck.fat and mdu.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "dos/fat/fat_drive.h"
#include "fixture.h"
#include "walk.h"

namespace {

using fat_test::dos_date;
using fat_test::dos_time;
using pc::dos::Entry;
using pc::dos::Listing;

// A marker outside the packed DOS values, which are not negative. Zero would not do, since
// midnight packs to 0 and LONGFI~1.TXT is expected to carry exactly that time.
constexpr int kAnyStamp = -1;  // directories carry the time they were made: not checked

// One expected entry of a listing. The stamps come last and have defaults, so a directory is
// written with three values and its date and time are then skipped.
struct Want {
  std::string name;
  std::uint8_t attrib;
  std::int64_t size;
  int date = kAnyStamp;
  int time = kAnyStamp;
};

// One fixture image and the geometry its drive must report. googletest finds PrintTo by
// argument-dependent lookup and prints the name in messages instead of the struct's raw bytes.
struct Format {
  const char* name;
  unsigned sectors_per_cluster;
  // In bytes. The tests also use 0 as "the image is a bare volume", which needs no cutting out and
  // no offset for mtools.
  std::uint64_t volume_offset;  // where the FAT volume starts in the image
  friend void PrintTo(const Format& f, std::ostream* out) { *out << f.name; }
};

const Format kFormats[] = {
    {"fat12", 1, 0},
    {"fat16", 4, 0},
    {"fat32", 1, 0},
    {"mbr", 1, 63 * 512},
};

// Compares in order, so an entry delivered in another position fails too. The ASSERTs return from
// this helper only: the calling test goes on to its next listing. The size check has to come
// before the loop, which indexes the listing by the length of `want`.
void expect_listing(const Listing& listing, const std::vector<Want>& want, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_TRUE(listing.readable);
  ASSERT_EQ(listing.entries.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Entry& got = listing.entries[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(listing.name(got), want[i].name);
    EXPECT_EQ(got.attrib, want[i].attrib);
    EXPECT_EQ(got.size, want[i].size);
    if (want[i].date != kAnyStamp) {
      EXPECT_EQ(got.wr_date, want[i].date);
    }
    if (want[i].time != kAnyStamp) {
      EXPECT_EQ(got.wr_time, want[i].time);
    }
    EXPECT_EQ(got.device, 0u);
    EXPECT_EQ(got.links, 1u);
  }
}

// Each test below runs once for every row of kFormats, with a newly opened drive. When SetUp skips
// or fails an ASSERT, googletest does not run the test body, so the bodies may use drive_ without
// checking it.
class FixtureImage : public testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    if (!fat_test::tools_present()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools is not installed";
    path_ = fat_test::fixture_image(GetParam().name);
    std::string error;
    drive_ = pc::dos::open_fat_image(path_, error);
    ASSERT_TRUE(drive_) << error;
  }

  // 512 bytes for a one-sector cluster, 2048 for fat16's four. The sector count is widened first,
  // so the result can be compared with 64-bit file sizes.
  std::int64_t cluster_bytes() const { return 512 * std::int64_t{GetParam().sectors_per_cluster}; }
  // mtools' -i argument for the volume.
  std::string mtools_image() const {
    // The offset stands outside the quotes that protect the path from the shell: the mbr image
    // ends in '@@32256, the others in the quote alone.
    return "'" + path_ + "'" +
           (GetParam().volume_offset ? "@@" + std::to_string(GetParam().volume_offset) : "");
  }

  std::string path_;
  std::unique_ptr<pc::dos::Drive> drive_;
};

// Attributes are compared as raw bits: 0x12 is a hidden directory, 0x21 a read-only file with the
// archive bit, 0x06 a hidden system file. Hidden and system entries must therefore be delivered
// like the others.
TEST_P(FixtureImage, ListsTheShortNamesAttributesDatesAndSizesAsStored) {
  // CLU.BIN fills one cluster exactly and CLU1.BIN is one byte longer, so their expected sizes
  // follow the format: 2048 and 2049 on fat16, 512 and 513 elsewhere.
  const std::int64_t c = cluster_bytes();
  // DOS times count in steps of two seconds. The seconds used in this test are all even, so none
  // is lost in packing.
  const int old_date = dos_date(1990, 6, 15), old_time = dos_time(12, 34, 56);
  const int new_date = dos_date(2005, 3, 1), new_time = dos_time(8, 0, 0);
  // The root has no "." entries; the label, the deleted GONE.TXT and the long-name parts of
  // LONGFI~1.TXT are never delivered.
  expect_listing(drive_->list({}),
                 {{"DOS", 0x10, 0},
                  {"HIDDEN", 0x12, 0},
                  {"EMPTY.BIN", 0x21, 0, old_date, old_time},
                  {"ONE.BIN", 0x00, 1, old_date, old_time},
                  {"LONGFI~1.TXT", 0x20, 3, dos_date(2010, 1, 1), dos_time(0, 0, 0)}},
                 "root");
  expect_listing(drive_->list({"DOS"}),
                 {{".", 0x10, 0},
                  {"..", 0x10, 0},
                  {"SUB", 0x10, 0},
                  {"CLU.BIN", 0x06, c, new_date, new_time},
                  {"CLU1.BIN", 0x20, c + 1, new_date, new_time}},
                 "DOS");
  expect_listing(drive_->list("DOS\\SUB"),
                 {{".", 0x10, 0},
                  {"..", 0x10, 0},
                  {"NOTE.TXT", 0x20, 10, dos_date(1999, 12, 31), dos_time(23, 59, 58)}},
                 "DOS\\SUB");
  expect_listing(drive_->list({"HIDDEN"}),
                 {{".", 0x10, 0},
                  {"..", 0x10, 0},
                  {"SECRET.DAT", 0x20, 5, dos_date(2020, 2, 29), dos_time(10, 0, 0)}},
                 "HIDDEN");
}

TEST_P(FixtureImage, MatchesComponentsWithoutRegardToCaseAndOnlyDirectories) {
  Listing mixed = drive_->list("dos\\Sub");
  ASSERT_TRUE(mixed.readable);
  ASSERT_EQ(mixed.entries.size(), 3u);
  EXPECT_EQ(mixed.name(mixed.entries[2]), "NOTE.TXT");

  const std::vector<std::string> not_directories = {"NOPE", "ONE.BIN", "DOS\\CLU.BIN", "DOS\\SUB\\NOPE",
                                                    "Long File Name.txt"};
  for (const std::string& dir : not_directories) {
    Listing listing = drive_->list(dir);
    EXPECT_FALSE(listing.readable) << dir;
    EXPECT_TRUE(listing.entries.empty()) << dir;
  }
}

TEST_P(FixtureImage, ResolvesEachPathWhateverTheOneAskedBefore) {
  // One drive asked in turn: each path shares a part of the one before, or a name begins
  // another, or the path ends in a backslash or holds an empty component.
  const std::pair<const char*, std::size_t> asks[] = {  // entries listed; 0: not readable
      {"DOS\\SUB", 3},  {"DOS\\SU", 0},      {"DOS\\SUB", 3}, {"DOS\\SUBX", 0},
      {"DOS\\SUB\\", 3}, {"DOS", 5},        {"DO", 0},       {"DOSX\\SUB", 0},
      {"HIDDEN", 3},    {"\\DOS", 0},       {"DOS\\\\SUB", 0}, {"DOS\\SUB\\NOTE.TXT", 0},
      {"dos\\sub", 3},  {"", 5},            {"DOS\\SUB", 3},
  };
  // 0 can stand for "not readable" because no directory asked for here is empty: even the smallest
  // lists ".", ".." and one file. An unreadable listing must also come without entries.
  for (const auto& [dir, entries] : asks) {
    const Listing listing = drive_->list(dir);
    EXPECT_EQ(listing.readable, entries > 0) << dir;
    EXPECT_EQ(listing.entries.size(), entries) << dir;
  }
}

// The "." and ".." entries count as well: "." in DOS must not share an identity with the DOS entry
// in the root. The set drops duplicates, so it reaches the full 16 only if no two entries have the
// same inode.
TEST_P(FixtureImage, GivesEveryEntryItsOwnIdentity) {
  std::set<std::uint64_t> inodes;
  std::size_t count = 0;
  for (const char* dir : {"", "DOS", "DOS\\SUB", "HIDDEN"}) {
    for (const Entry& entry : drive_->list(dir).entries) {
      inodes.insert(entry.inode);
      ++count;
    }
  }
  EXPECT_EQ(count, 5u + 5u + 3u + 3u);
  EXPECT_EQ(inodes.size(), count);
  // The same directory listed again gives the same identities.
  EXPECT_EQ(drive_->list({"DOS"}).entries[3].inode, drive_->list({"dos"}).entries[3].inode);
}

// fsck.fat -n's summary line: "IMAGE: F files, USED/TOTAL clusters".
std::pair<std::uint64_t, std::uint64_t> fsck_clusters(const std::string& volume_path) {
  std::string out = fat_test::run("fsck.fat -n '" + volume_path + "' 2>&1");
  // Searched from the end, so commas in the path or in earlier messages do no harm; the slash is
  // then looked for after the comma, past those in the path. From "a.img: 9 files, 11/8167
  // clusters" this gives 11 and 8167, as stoull stops at the first character that is not a digit.
  auto comma = out.rfind(", ");
  auto slash = out.find('/', comma);
  if (comma == std::string::npos || slash == std::string::npos) {
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // the caller goes on with zeros.
    ADD_FAILURE() << "unexpected fsck.fat output: " << out;
    return {0, 0};
  }
  return {std::stoull(out.substr(comma + 2)), std::stoull(out.substr(slash + 1))};
}

TEST_P(FixtureImage, FreeSpaceAgreesWithFsck) {
  std::string volume = path_;
  if (GetParam().volume_offset) {  // fsck.fat reads a bare volume: cut the partition out
    volume = fat_test::scratch_path("partition.img");
    // dd skips whole blocks of bs bytes, so the byte offset is turned into sectors: 32256 / 512 =
    // 63.
    fat_test::run("dd if='" + path_ + "' of='" + volume + "' bs=512 skip=" +
                  std::to_string(GetParam().volume_offset / 512) + " status=none");
  }
  auto [used, total] = fsck_clusters(volume);
  pc::dos::FreeSpace space = drive_->free_space();
  EXPECT_EQ(space.bytes_per_sector, 512u);
  EXPECT_EQ(space.sectors_per_cluster, GetParam().sectors_per_cluster);
  EXPECT_EQ(space.total_clusters, total);
  EXPECT_EQ(space.total_clusters - space.avail_clusters, used);
  // The floppy's total, 2847, is also worked out by hand, so this check does not rest on fsck.fat.
  if (std::string(GetParam().name) == "fat12") {
    // A 1.44 MB floppy: 2880 sectors less the boot sector, two 9-sector FATs and 14 sectors of
    // root directory, one sector a cluster.
    EXPECT_EQ(space.total_clusters, 2880u - 1 - 18 - 14);
  }
}

TEST_P(FixtureImage, FileSizesRoundToTheClustersMduCounts) {
  // mdu -a: one line "PATH CLUSTERS" for every file and directory it visits.
  std::map<std::string, std::uint64_t> mdu;
  std::istringstream lines(fat_test::run("mdu -a -i " + mtools_image() + " ::"));
  for (std::string line; std::getline(lines, line);) {
    // The last blank separates the count, since a path may hold blanks itself.
    auto blank = line.rfind(' ');
    if (blank == std::string::npos) continue;
    std::string path = line.substr(0, blank);
    // Upper case, to match the short names the drive lists. The cast to unsigned char is needed
    // because toupper is undefined for negative values other than EOF.
    for (char& ch : path) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    mdu[path] = std::stoull(line.substr(blank + 1));
  }
  const std::int64_t c = cluster_bytes();
  int compared = 0;
  for (const auto& [dir, prefix] : std::vector<std::pair<std::string, std::string>>{
           {"", "::/"}, {"DOS", "::/DOS/"}, {"DOS\\SUB", "::/DOS/SUB/"}}) {
    const Listing listing = drive_->list(dir);
    for (const Entry& entry : listing.entries) {
      const std::string name(listing.name(entry));
      auto found = mdu.find(prefix + name);
      // Directories are left out because their stored size is 0 although they occupy clusters. A
      // file that mdu prints under another name finds no match and is passed over; the minimum at
      // the end keeps the test from passing with next to nothing compared.
      if (entry.attrib & 0x10 || found == mdu.end()) continue;
      // Rounds up: size 0 takes 0 clusters, 1 and c take one, c + 1 takes two.
      EXPECT_EQ(static_cast<std::uint64_t>((entry.size + c - 1) / c), found->second) << name;
      ++compared;
    }
  }
  // EMPTY.BIN, ONE.BIN, CLU.BIN, CLU1.BIN and NOTE.TXT at least.
  EXPECT_GE(compared, 5);
}

// The format's name becomes the end of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, FixtureImage, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(Fat32FreeCount, UsesTheFsInfoHintOnlyWhenItIsValid) {
  if (!fat_test::tools_present()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools is not installed";
  // Clusters in use in the fixture: the root, DOS, SUB, HIDDEN, ONE.BIN, LONGFI~1.TXT, CLU.BIN,
  // NOTE.TXT and SECRET.DAT one each, CLU1.BIN two; EMPTY.BIN none.
  constexpr std::uint64_t kUsed = 11;
  // Has to be no larger than the volume's cluster count, or it would be refused, and different
  // from the real free count, or the two outcomes could not be told apart.
  constexpr std::uint32_t kHint = 12345;
  auto put = [](std::vector<std::uint8_t>& sector, std::size_t at, std::uint32_t value) {
    fat_test::put32(sector, at, value);
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>& fsinfo)> damage;
    bool hint_used;
  };
  // The signature cases first store a count that would be accepted, so that only the broken
  // signature can be the reason for ignoring it.
  const Case cases[] = {
      {"as written by mtools", [](auto&) {}, false},
      {"a plausible count", [&](auto& s) { put(s, 488, kHint); }, true},
      {"count unknown", [&](auto& s) { put(s, 488, 0xFFFFFFFF); }, false},
      {"count larger than the volume", [&](auto& s) { put(s, 488, 0x7FFFFFFF); }, false},
      {"lead signature wrong", [&](auto& s) { put(s, 488, kHint); s[0] = 'X'; }, false},
      {"structure signature wrong", [&](auto& s) { put(s, 488, kHint); s[484] = 'X'; }, false},
      {"trail signature wrong", [&](auto& s) { put(s, 488, kHint); s[510] = 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for each case, so that one case's damage does not carry over into the next.
    std::string path = fat_test::fixture_copy("fat32");
    auto boot = fat_test::read_bytes(path, 0, 512);
    // The boot sector's word at 0x30 is the sector number of FSInfo within the volume; sector 1,
    // for example, is byte 512.
    std::uint64_t fsinfo_at = std::uint64_t{fat_test::le16(boot, 0x30)} * 512;
    // At 0 the patch below would overwrite the boot sector instead.
    ASSERT_NE(fsinfo_at, 0u);
    auto fsinfo = fat_test::read_bytes(path, fsinfo_at, 512);
    c.damage(fsinfo);
    fat_test::patch(path, fsinfo_at, fsinfo);
    std::string error;
    auto drive = pc::dos::open_fat_image(path, error);
    ASSERT_TRUE(drive) << error;
    pc::dos::FreeSpace space = drive->free_space();
    // Without a usable hint the free count must come out as what the 11 used clusters leave.
    EXPECT_EQ(space.avail_clusters, c.hint_used ? kHint : space.total_clusters - kUsed);
  }
}

TEST(FatImage, ListsTheSameFromSeveralThreadsAtOnce) {
  if (!fat_test::tools_present()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools is not installed";
  std::string error;
  auto reference = pc::dos::open_fat_image(fat_test::fixture_image("fat32"), error);
  ASSERT_TRUE(reference) << error;
  const fat_test::Walk expected = fat_test::walk_tree(*reference);
  // Makes sure the reference walk saw the whole tree; otherwise the threads could agree with it on
  // a partial result.
  ASSERT_EQ(expected.entries, 5u + 3u + 1u + 1u);  // root, DOS, SUB, HIDDEN; no "." entries

  // A second drive, not yet listed from, so the threads also meet on its first reads and not only
  // on what an earlier walk left behind.
  auto shared = pc::dos::open_fat_image(fat_test::fixture_image("fat32"), error);
  ASSERT_TRUE(shared) << error;
  // Sized before the threads start and not resized afterwards: each thread writes to its own
  // element through a reference that must stay valid.
  std::vector<fat_test::Walk> walks(4);
  std::vector<std::thread> threads;
  for (auto& walk : walks) threads.emplace_back([&] { walk = fat_test::walk_tree(*shared); });
  // The results may be read only after the joins, and destroying a thread that is still joinable
  // would end the program.
  for (auto& thread : threads) thread.join();
  for (const auto& walk : walks) EXPECT_EQ(walk.names, expected.names);
}

}  // namespace
