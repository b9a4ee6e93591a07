// The whole scan over fixture images: the drive table mounts the image as the current drive, the
// directory search reads it, and the tree list's totals come out as worked out by hand, also
// where damaged names have been patched into the image.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/drive_table.h"
#include "fixture.h"
#include "main/quarlix.h"
#include "treelist/ztflib.h"

namespace {

struct ImageCase {
  const char* format;
  unsigned long cluster_bytes;
  friend void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.format; }
};

class ScanImage : public testing::TestWithParam<ImageCase> {};

TEST_P(ScanImage, TotalsAgreeWithTheFixtureWorkedOutByHand) {
  if (!fat_test::tools_present()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools is not installed";
  std::string error;
  ASSERT_TRUE(pc::dos::mount_drive("A:" + fat_test::fixture_image(GetParam().format), error)) << error;
  EXPECT_EQ(getdisk(), 0);
  dfree space{};
  getdfree(0, &space);
  ASSERT_EQ(space.df_bsec * space.df_sclus, GetParam().cluster_bytes);

  cluster = GetParam().cluster_bytes;
  f_older_date = fat_test::dos_date(2000, 1, 1);
  ztTLIST* root = ztBuildTreeList(0);
  ASSERT_NE(root, nullptr);
  const double c = static_cast<double>(cluster);

  // Records, in list order: the root, DOS, DOS\SUB, HIDDEN. HIDDEN (0x12) is a directory like
  // any other with bit 0x10; "." and ".." are skipped.
  ztTLIST* dos = root->Next;
  ASSERT_NE(dos, nullptr);
  ztTLIST* sub = dos->Next;
  ASSERT_NE(sub, nullptr);
  ztTLIST* hidden = sub->Next;
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->Next, nullptr);
  EXPECT_STREQ(dos->Name, "DOS");
  EXPECT_STREQ(sub->Name, "SUB");
  EXPECT_STREQ(hidden->Name, "HIDDEN");
  EXPECT_STREQ(ztBuildPath(sub, 0), "A:\\DOS\\SUB\\");

  // SUB: NOTE.TXT (10 bytes, 0x20, 1999): one cluster, dated before the cut-off.
  EXPECT_EQ(sub->file_size, c);
  EXPECT_EQ(sub->node_size, c);
  EXPECT_EQ(sub->attr_size, 0);
  EXPECT_EQ(sub->date_size, c);
  // DOS: SUB's cluster, CLU.BIN (one cluster, 0x06, 2005), CLU1.BIN (one byte over: two
  // clusters, 0x20, 2005), and SUB's file below.
  EXPECT_EQ(dos->node_size, 4 * c);
  EXPECT_EQ(dos->file_size, 5 * c);
  EXPECT_EQ(dos->attr_size, 2 * c);  // SUB's cluster and CLU.BIN
  EXPECT_EQ(dos->date_size, 2 * c);  // SUB's cluster and NOTE.TXT
  // HIDDEN: SECRET.DAT (5 bytes, 0x20, 2020).
  EXPECT_EQ(hidden->file_size, c);
  EXPECT_EQ(hidden->node_size, c);
  EXPECT_EQ(hidden->attr_size, 0);
  EXPECT_EQ(hidden->date_size, 0);
  // Root: the clusters of DOS and HIDDEN (charged to all four totals), EMPTY.BIN (0 bytes, 0x21,
  // 1990), ONE.BIN (1 byte, 0x00, 1990) and LONGFI~1.TXT (3 bytes, 0x20, 2010): one each.
  EXPECT_EQ(root->node_size, 5 * c);
  EXPECT_EQ(root->file_size, 5 * c + 5 * c + c);         // own, DOS's, HIDDEN's
  EXPECT_EQ(root->attr_size, (1 + 1 + 1 + 1) * c + 2 * c);  // DOS, HIDDEN, EMPTY, ONE; DOS's
  EXPECT_EQ(root->date_size, (1 + 1 + 1 + 1) * c + 2 * c);  // DOS, HIDDEN, EMPTY, ONE; DOS's
  ztFreeTreeList(root);
  pc::dos::unmount_drive();
}

INSTANTIATE_TEST_SUITE_P(Formats, ScanImage,
                         testing::Values(ImageCase{"fat12", 512}, ImageCase{"fat16", 2048},
                                         ImageCase{"fat32", 512}, ImageCase{"mbr", 512}),
                         [](const auto& info) { return std::string(info.param.format); });

// A record of the tree listing: its path and its file_size in clusters.
using Row = std::pair<std::string, double>;

struct NameCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> patches;  // a root entry's 11 name bytes: new ones
  std::vector<Row> tree;
  std::vector<std::pair<std::string, std::int64_t>> root;  // names and sizes the root lists
};

// The tree of the FAT16 fixture with its HIDDEN left out: HIDDEN's cluster and SECRET.DAT's go.
const std::vector<Row> kWithoutHidden = {{"A:\\", 9}, {"A:\\DOS\\", 5}, {"A:\\DOS\\SUB\\", 1}};
const std::vector<std::pair<std::string, std::int64_t>> kRootWithoutHidden = {
    {"DOS", 0}, {"EMPTY.BIN", 0}, {"ONE.BIN", 1}, {"LONGFI~1.TXT", 3}};

TEST(ScanImage, DamagedNamesAreLeftOutAndRepeatedNamesListedApart) {
  if (!fat_test::tools_present()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools is not installed";
  // The intact fixture (clusters C): the root's own five (DOS, HIDDEN, EMPTY.BIN, ONE.BIN,
  // LONGFI~1.TXT), DOS's five (SUB, CLU.BIN, CLU1.BIN of two, NOTE.TXT) and HIDDEN's one.
  const std::vector<NameCase> cases = {
      {"intact", {}, {{"A:\\", 11}, {"A:\\DOS\\", 5}, {"A:\\DOS\\SUB\\", 1}, {"A:\\HIDDEN\\", 1}},
       {{"DOS", 0}, {"HIDDEN", 0}, {"EMPTY.BIN", 0}, {"ONE.BIN", 1}, {"LONGFI~1.TXT", 3}}},
      {"all eleven bytes blank", {{"HIDDEN     ", "           "}}, kWithoutHidden, kRootWithoutHidden},
      {"blank first byte", {{"HIDDEN     ", " IDDEN     "}}, kWithoutHidden, kRootWithoutHidden},
      {"backslash", {{"HIDDEN     ", "A\\B        "}}, kWithoutHidden, kRootWithoutHidden},
      {"slash in the extension", {{"HIDDEN     ", "HIDDEN  A/B"}}, kWithoutHidden, kRootWithoutHidden},
      {"wildcard", {{"HIDDEN     ", "HID*EN     "}}, kWithoutHidden, kRootWithoutHidden},
      {"full stop", {{"HIDDEN     ", "HID.EN     "}}, kWithoutHidden, kRootWithoutHidden},
      {"control byte", {{"HIDDEN     ", "HID\x01" "EN    "}}, kWithoutHidden, kRootWithoutHidden},
      {"lower case is no damage", {{"HIDDEN     ", "hidden     "}},
       {{"A:\\", 11}, {"A:\\DOS\\", 5}, {"A:\\DOS\\SUB\\", 1}, {"A:\\hidden\\", 1}},
       {{"DOS", 0}, {"hidden", 0}, {"EMPTY.BIN", 0}, {"ONE.BIN", 1}, {"LONGFI~1.TXT", 3}}},
      {"repeated name", {{"HIDDEN     ", "DOS        "}},
       {{"A:\\", 11}, {"A:\\DOS\\", 5}, {"A:\\DOS\\SUB\\", 1}, {"A:\\DOS~1\\", 1}},
       {{"DOS", 0}, {"DOS~1", 0}, {"EMPTY.BIN", 0}, {"ONE.BIN", 1}, {"LONGFI~1.TXT", 3}}},
      {"repeated in lower case", {{"HIDDEN     ", "dos        "}},
       {{"A:\\", 11}, {"A:\\DOS\\", 5}, {"A:\\DOS\\SUB\\", 1}, {"A:\\dos~1\\", 1}},
       {{"DOS", 0}, {"dos~1", 0}, {"EMPTY.BIN", 0}, {"ONE.BIN", 1}, {"LONGFI~1.TXT", 3}}},
      // A name given to a repeat is never one listed before it: EMPTY.BIN becomes a file named
      // like the renamed directory, and ONE.BIN takes LONGFI~1.TXT's name ahead of it.
      {"repeats of repeats",
       {{"HIDDEN     ", "DOS        "}, {"EMPTY   BIN", "DOS~1      "}, {"ONE     BIN", "LONGFI~1TXT"}},
       {{"A:\\", 11}, {"A:\\DOS\\", 5}, {"A:\\DOS\\SUB\\", 1}, {"A:\\DOS~1\\", 1}},
       {{"DOS", 0}, {"DOS~1", 0}, {"DOS~1~1", 0}, {"LONGFI~1.TXT", 1}, {"LONGFI~2.TXT", 3}}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = fat_test::fixture_copy("fat16");
    const fat_test::Layout layout = fat_test::layout_of(image);
    const auto root_bytes = fat_test::read_bytes(image, layout.root, layout.root_entries * 32);
    for (const auto& [from, to] : c.patches) {
      const std::size_t at = fat_test::find_bytes(root_bytes, from);
      ASSERT_NE(at, std::string::npos) << from;
      fat_test::patch(image, layout.root + at, std::vector<std::uint8_t>(to.begin(), to.end()));
    }
    std::string error;
    ASSERT_TRUE(pc::dos::mount_drive("A:" + image, error)) << error;

    std::vector<std::pair<std::string, std::int64_t>> listed;
    find_t f;
    for (unsigned done = _dos_findfirst("A:\\*.*", 0x37, &f); done == 0; done = _dos_findnext(&f))
      listed.emplace_back(f.name, f.size);
    EXPECT_EQ(listed, c.root);

    cluster = 2048;
    ztTLIST* root = ztBuildTreeList(0);
    ASSERT_NE(root, nullptr);
    std::vector<Row> tree;
    for (ztTLIST* r = root; r; r = r->Next) tree.emplace_back(ztBuildPath(r, 0), r->file_size / 2048);
    EXPECT_EQ(tree, c.tree);
    ztFreeTreeList(root);
    pc::dos::unmount_drive();
  }
}

TEST(ScanImage, ADirectoryWhoseChainBreaksCountsTheClustersBeforeTheBreak) {
  if (!fat_test::tools_present()) GTEST_SKIP() << "mkfs.fat, fsck.fat or mtools is not installed";
  // BIG's 64 one-byte files take a cluster each; its first cluster holds ".", ".." and 62 of them.
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "first cluster links past the volume" : "intact");
    const std::string image = fat_test::fixture_with_big_directory();
    if (broken) {
      const fat_test::Layout layout = fat_test::layout_of(image);
      const auto root_bytes = fat_test::read_bytes(image, layout.root, layout.root_entries * 32);
      const std::size_t big = fat_test::find_bytes(root_bytes, "BIG        \x10");
      ASSERT_NE(big, std::string::npos);
      const std::uint32_t first = fat_test::le16(root_bytes, big + 26);
      fat_test::patch(image, layout.fat + 2 * first, {0x00, 0x30});  // cluster 12288: past the last
    }
    std::string error;
    ASSERT_TRUE(pc::dos::mount_drive("A:" + image, error)) << error;
    cluster = 2048;
    ztTLIST* root = ztBuildTreeList(0);
    ASSERT_NE(root, nullptr);
    const ztTLIST* big = root;
    while (big && std::string(big->Name) != "BIG") big = big->Next;
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->file_size, (broken ? 62 : 64) * 2048.0);
    // The fixture's own 11 clusters, BIG's first and its files.
    EXPECT_EQ(root->file_size, (11 + 1 + (broken ? 62 : 64)) * 2048.0);
    ztFreeTreeList(root);
    pc::dos::unmount_drive();
  }
}

}  // namespace
