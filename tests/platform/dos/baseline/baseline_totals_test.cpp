// An export reduced to its directories' totals: the drive's rounding, links counted once where the
// scan meets them first, names matched as the drive compares them, and the baseline's date.
#include <gtest/gtest.h>

#include <string>

#include "dos/baseline/baseline_totals.h"
#include "dos/export/export_input.h"
#include "support/files.h"

namespace {

using pc::dos::baseline::Totals;

using SizeRule = pc::dos::Drive::SizeRule;

std::unique_ptr<Totals> load(const std::string& json, std::uint64_t cluster, bool fold_case, std::string& error,
                             SizeRule rule = SizeRule::smaller_of_length_and_blocks) {
  const qtest::ScratchDir dir;
  const std::string path = (dir / "baseline.json").string();
  qtest::write_file(path, json);
  auto input = pc::dos::du_export::open_export_input(path, error);
  if (!input) return nullptr;
  return Totals::load(*input, cluster, rule, fold_case, error);
}

// The top directory holds "top" (dsize 0), "b" (two files, one a link of a/y) and "a" (a file of
// 4097 bytes and the link's other name), "a/deep" (empty), and "back\slash".
const std::string kExport =
    R"([1,2,{"timestamp":1735732800},[{"name":"/scan"},{"name":"top","dsize":0},)"
    R"([{"name":"b"},{"name":"x","dsize":100,"ino":5,"nlink":2},{"name":"w","dsize":4096}],)"
    R"([{"name":"a"},{"name":"f","dsize":4097},{"name":"y","dsize":100,"ino":5,"nlink":2},[{"name":"deep"}]],)"
    R"([{"name":"back\\slash"}]]])";

TEST(BaselineTotals, CountsByTheDrivesRulesAndLinksOnceWhereTheScanMeetsThemFirst) {
  std::string error;
  const auto t = load(kExport, 4096, false, error);
  ASSERT_TRUE(t) << error;
  const std::int64_t a = t->find("a"), b = t->find("b"), deep = t->find("a\\deep");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(deep, 0);
  // a: f rounds up to two clusters, the link is charged here (a is walked before b), and deep
  // takes one cluster. b: w is one cluster; x is the link's second name.
  EXPECT_EQ(t->own(a), 2 * 4096u + 4096 + 4096);
  EXPECT_EQ(t->total(a), t->own(a));
  EXPECT_EQ(t->own(b), 4096u);
  EXPECT_EQ(t->total(deep), 0u);
  // The root: "top" counts one cluster although it occupies nothing, and each of its three
  // subdirectories one more.
  EXPECT_EQ(t->own(Totals::root()), 4096u + 3 * 4096);
  EXPECT_EQ(t->total(Totals::root()), t->own(Totals::root()) + t->total(a) + t->total(b));
  // In clusters of 512 bytes, the same export counts 4097 bytes as 4608.
  const auto small = load(kExport, 512, false, error);
  ASSERT_TRUE(small) << error;
  EXPECT_EQ(small->own(small->find("a")), 4608u + 512 + 512);
}

TEST(BaselineTotals, EachFileCountsAsTheDriveCountsIt) {
  // p is preallocated (2000 bytes long, 8192 held), s sparse (a million long, 4096 held), d gives
  // only what it holds, q carries what Quarlix's scan counted.
  const std::string files = R"({"name":"p","asize":2000,"dsize":8192},{"name":"s","asize":1000000,"dsize":4096},)"
                            R"({"name":"d","dsize":1536},{"name":"q","asize":100,"dsize":4096,"quarlix_size":3000})";
  const std::string ncdu = R"([1,2,{},[{"name":"/scan"},)" + files + "]]";
  // The same files in an export Quarlix wrote of a drive of 4096-byte clusters.
  const std::string recorded = R"([1,2,{"quarlix_drive":"C","quarlix_sector_bytes":512,"quarlix_cluster_sectors":8,)"
                               R"("quarlix_total_clusters":100,"quarlix_free_clusters":10},[{"name":"/scan"},)" +
                               files + "]]";
  struct Case {
    const char* what;
    const std::string& json;
    SizeRule rule;
    std::uint64_t root;  // by hand, on 512-byte clusters
  };
  const Case cases[] = {
      // A file system: 2048 (the length) + 4096 (the blocks) + 1536 + 3072 (Quarlix's figure).
      {"folder, ncdu", ncdu, SizeRule::smaller_of_length_and_blocks, 2048 + 4096 + 1536 + 3072},
      // An export drive: the blocks, and Quarlix's figure.
      {"export, ncdu", ncdu, SizeRule::as_exported, 8192 + 4096 + 1536 + 3072},
      // Quarlix's export counts the smaller of both, a length it leaves out being 0; on an export
      // drive in the clusters it records.
      {"folder, Quarlix", recorded, SizeRule::smaller_of_length_and_blocks, 2048 + 4096 + 512 + 3072},
      {"export, Quarlix", recorded, SizeRule::as_exported, 4096 + 4096 + 4096 + 4096},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto t = load(c.json, 512, false, error, c.rule);
    ASSERT_TRUE(t) << c.what << ": " << error;
    EXPECT_EQ(t->total(Totals::root()), c.root) << c.what;
  }
}

TEST(BaselineTotals, NamesMatchAsTheDriveComparesThem) {
  std::string error;
  const auto bytes = load(kExport, 512, false, error);
  const auto folded = load(kExport, 512, true, error);
  ASSERT_TRUE(bytes && folded) << error;
  EXPECT_EQ(bytes->find("C:\\"), -1) << "a drive letter is the caller's to take off";
  EXPECT_EQ(bytes->find(""), Totals::root());
  EXPECT_EQ(bytes->find("A"), -1);
  EXPECT_EQ(folded->find("A\\DEEP"), folded->find("a\\deep"));
  EXPECT_GE(folded->find("A\\DEEP"), 0);
  EXPECT_EQ(bytes->find("a\\nothing"), -1);
  // A backslash in a name is the private-use character the program sees in its place.
  const std::int64_t slash = bytes->find("back\xEF\x81\x9Cslash");
  ASSERT_GE(slash, 0);
  EXPECT_EQ(bytes->name(static_cast<std::uint32_t>(slash)), "back\xEF\x81\x9Cslash");
  // Subdirectories in name order.
  const std::uint32_t root = Totals::root();
  ASSERT_EQ(bytes->subdirectory_count(root), 3u);
  EXPECT_EQ(bytes->name(bytes->subdirectory(root, 0)), "a");
  EXPECT_EQ(bytes->name(bytes->subdirectory(root, 1)), "b");
}

TEST(BaselineTotals, TheDateIsTheTimestampOrElseTheFilesTime) {
  std::string error;
  const auto stamped = load(kExport, 512, false, error);
  ASSERT_TRUE(stamped) << error;
  EXPECT_EQ(stamped->made(), 1735732800);
  const qtest::ScratchDir dir;
  const std::string path = (dir / "plain.json").string();
  qtest::write_file(path, R"([1,0,{},[{"name":"/"}]])");
  auto input = pc::dos::du_export::open_export_input(path, error);
  ASSERT_TRUE(input) << error;
  const std::time_t modified = input->modified();
  const auto plain = Totals::load(*input, 512, SizeRule::smaller_of_length_and_blocks, false, error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(plain->made(), modified);
  EXPECT_EQ(plain->total(Totals::root()), 0u);
}

TEST(BaselineTotals, ADamagedExportIsRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(load(kExport.substr(0, kExport.size() / 2), 512, false, error));
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

}  // namespace
