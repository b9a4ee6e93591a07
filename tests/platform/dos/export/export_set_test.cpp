// Several exports as one drive: what counts as a pattern, how the exports' directories are named,
// the drive's root and sizes, links that pair only within an export, and every bad match named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "dos/export/export_drive.h"
#include "dos/export/export_set.h"
#include "support/files.h"
#include "support/folder_tree.h"

namespace {

using pc::dos::Entry;
using pc::dos::Listing;

std::map<std::string, Entry> entries_of(const Listing& l) {
  std::map<std::string, Entry> out;
  for (const Entry& e : l.entries) out[std::string(l.name(e))] = e;
  return out;
}

std::uint16_t dos_date(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// A small export: a top directory dated `top_time` on device 3 (or none) holding `entries`
// (JSON objects or arrays).
std::string export_text(std::time_t top_time, const std::string& entries, bool device = true) {
  return "[1,0,{\"progname\":\"test\"},[{\"name\":\"/srv\"," + std::string(device ? "\"dev\":3," : "") +
         "\"mtime\":" + std::to_string(top_time) + "}" + (entries.empty() ? "" : "," + entries) + "]]";
}

TEST(ExportSet, NamesLoseTheirEndingsAndARepeatedNameGetsATail) {
  const struct {
    std::vector<std::string> paths;
    std::vector<std::string> names;
  } cases[] = {
      {{"s/web.json", "s/db.json.gz", "s/mail.json.zst", "s/old.zst.json", "s/plain"},
       {"web", "db", "mail", "old", "plain"}},
      // An ending stays where nothing, "." or ".." would be left of the name.
      {{".json", "x/.gz.zst", "y/..json", "z/...gz.zst"}, {".json", ".gz", "..json", "...gz"}},
      // The tail goes on the first part, before the first full stop, as on FAT.
      {{"a/web.json", "b/web.json.gz", "c/web.zst"}, {"web", "web~1", "web~2"}},
      {{"a/host.example.json", "b/host.example.json"}, {"host.example", "host~1.example"}},
      // A tail that another name holds already is passed over; names compare as bytes.
      {{"a/web~1.json", "b/web.json", "c/web.json", "d/WEB.json"}, {"web~1", "web", "web~2", "WEB"}},
      {{"a/.hidden.json", "b/.hidden.json"}, {".hidden", "~1.hidden"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pc::dos::export_directory_names(c.paths), c.names);
  // A name as long as a file name can be keeps to 255 bytes with its tail.
  const std::string longest(255, 'n');
  const auto names = pc::dos::export_directory_names({"a/" + longest, "b/" + longest});
  EXPECT_EQ(names[1], std::string(253, 'n') + "~1");
}

TEST(ExportSet, APatternHoldsAWildcardAndNamesNoFileAndMatchesInByteOrder) {
  const qtest::ScratchDir dir;
  for (const char* name : {"b.json", "a.json", "B.json", "c.txt", "odd[1].json"}) qtest::write_file(dir / name, "[]");
  const std::string d = dir.path().string();
  EXPECT_FALSE(pc::dos::is_export_pattern(d + "/a.json"));
  EXPECT_FALSE(pc::dos::is_export_pattern(d + "/odd[1].json"));  // an existing file is itself
  EXPECT_TRUE(pc::dos::is_export_pattern(d + "/*.json"));
  EXPECT_TRUE(pc::dos::is_export_pattern(d + "/?.json"));
  EXPECT_TRUE(pc::dos::is_export_pattern(d + "/[ab].json"));
  EXPECT_EQ(pc::dos::expand_export_pattern(d + "/*.json"),
            (std::vector<std::string>{d + "/B.json", d + "/a.json", d + "/b.json", d + "/odd[1].json"}));
  EXPECT_TRUE(pc::dos::expand_export_pattern(d + "/*.zst").empty());
}

TEST(ExportSet, TheRootHoldsADirectoryPerExportAndTheirSizesAddUp) {
  qtest::use_utc();
  const qtest::ScratchDir dir;
  const std::string linked = "{\"name\":\"l1\",\"dsize\":1024,\"ino\":9,\"nlink\":2},"
                             "{\"name\":\"l2\",\"dsize\":1024,\"ino\":9,\"nlink\":2}";
  qtest::write_file(dir / "east.json", export_text(qtest::utc(2020, 5, 6), linked + ",[{\"name\":\"sub\"},{\"name\":\"f\",\"dsize\":100}]"));
  qtest::write_file(dir / ".west.json", export_text(qtest::utc(2022, 7, 8), linked));
  std::string error;
  // One match (a wildcard does not match a leading full stop): that export is the drive.
  auto drive = pc::dos::make_export_set_drive(pc::dos::open_exports((dir / "*.json").string(), error));
  ASSERT_TRUE(drive) << error;
  EXPECT_TRUE(entries_of(drive->list("")).contains("l1"));
  drive = pc::dos::make_export_set_drive(pc::dos::load_exports({(dir / "east.json").string(), (dir / ".west.json").string()}, error));
  ASSERT_TRUE(drive) << error;

  // Clusters by hand: east 2 (the pair once) + 1 (sub) + 1 (f) = 4; west 2; a cluster for each
  // export's directory.
  const pc::dos::FreeSpace space = drive->free_space();
  EXPECT_EQ(space.total_clusters, 4u + 2u + 2u);
  EXPECT_EQ(space.avail_clusters, 0u);
  EXPECT_EQ(space.bytes_per_sector * space.sectors_per_cluster, 512u);

  const Listing root = drive->list("");
  ASSERT_TRUE(root.readable);
  ASSERT_EQ(root.entries.size(), 4u);
  EXPECT_EQ(root.name(root.entries[2]), "east");  // in the order of their paths
  EXPECT_EQ(root.name(root.entries[3]), ".west");
  auto at = entries_of(root);
  EXPECT_EQ(at["east"].attrib, _A_SUBDIR);
  EXPECT_EQ(at[".west"].attrib, _A_SUBDIR | _A_HIDDEN);
  EXPECT_EQ(at["east"].wr_date, dos_date(2020, 5, 6));
  EXPECT_EQ(at[".west"].wr_date, dos_date(2022, 7, 8));
  EXPECT_EQ(at["."].wr_date, dos_date(2022, 7, 8));  // the newest

  // Below its directory, each export lists as it would alone.
  const Listing sub = drive->list("east\\sub");
  ASSERT_TRUE(sub.readable);
  EXPECT_EQ(entries_of(sub)["f"].size, 100);
  EXPECT_FALSE(drive->list("north").readable);
  EXPECT_FALSE(drive->list("east\\none").readable);
}

// An export Quarlix wrote of a drive of 4096-byte clusters counts its files in them, as it does
// alone: a 2000-byte file and an empty one each take 4096 bytes, a pair of links once.
TEST(ExportSet, AnExportThatRecordsItsClusterCountsItsFilesInIt) {
  const qtest::ScratchDir dir;
  qtest::write_file(dir / "db.json",
                    R"([1,2,{"quarlix_drive":"C","quarlix_sector_bytes":512,"quarlix_cluster_sectors":8,)"
                    R"("quarlix_total_clusters":1000,"quarlix_free_clusters":10},[{"name":"/db"},)"
                    R"({"name":"t","asize":2000,"dsize":4096},{"name":"e"},[{"name":"sub"}],)"
                    R"({"name":"l1","asize":10,"dsize":4096,"ino":7,"nlink":2},)"
                    R"({"name":"l2","asize":10,"dsize":4096,"ino":7,"nlink":2}]])");
  qtest::write_file(dir / "web.json", export_text(0, R"({"name":"w","dsize":1000})"));
  std::string error;
  auto drive = pc::dos::make_export_set_drive(pc::dos::open_exports((dir / "*.json").string(), error));
  ASSERT_TRUE(drive) << error;
  auto db = entries_of(drive->list("db"));
  EXPECT_EQ(db["t"].size, 4096);
  EXPECT_EQ(db["e"].size, 4096);
  EXPECT_EQ(entries_of(drive->list("web"))["w"].size, 1000) << "an export that records no drive is as it was";
  // In 512-byte clusters: db 8 + 8 + 8 (the pair of links once) + 1 (sub), web 2, and one for
  // each export's directory.
  EXPECT_EQ(drive->free_space().total_clusters, 25u + 2u + 2u);
}

// Two machines' exports that give a file the same device and inode (or the same inode and no
// device): a pair of links pairs within each export, never across.
TEST(ExportSet, LinksPairWithinAnExportOnly) {
  const std::string linked = "{\"name\":\"l1\",\"dsize\":1024,\"ino\":9,\"nlink\":2},"
                             "[{\"name\":\"sub\"},{\"name\":\"l2\",\"dsize\":1024,\"ino\":9,\"nlink\":2}]";
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device);
    const qtest::ScratchDir dir;
    for (const char* name : {"a.json", "b.json"}) qtest::write_file(dir / name, export_text(0, linked, device));
    std::string error;
    const auto drive = pc::dos::make_export_set_drive(pc::dos::open_exports((dir / "*.json").string(), error));
    ASSERT_TRUE(drive) << error;
    std::map<std::string, Entry> a = entries_of(drive->list("a")), b = entries_of(drive->list("b"));
    const Entry a2 = entries_of(drive->list("a\\sub"))["l2"], b2 = entries_of(drive->list("b\\sub"))["l2"];
    EXPECT_EQ(a["l1"].device, a2.device);
    EXPECT_EQ(b["l1"].device, b2.device);
    EXPECT_NE(a["l1"].device, b["l1"].device);
    EXPECT_EQ(a["l1"].inode, b2.inode);
    // The drive's size counts the file once in each: 2 clusters, and a cluster for sub.
    EXPECT_EQ(drive->free_space().total_clusters, 2 * (2u + 1u) + 2u);
  }
}

TEST(ExportSet, ABadMatchOrNoMatchIsOneLineNamingIt) {
  const qtest::ScratchDir dir;
  const std::string good = export_text(0, "{\"name\":\"f\",\"dsize\":1}");
  qtest::write_file(dir / "a.json", good);
  qtest::write_file(dir / "c.json", good.substr(0, good.size() / 2));
  qtest::write_file(dir / "e.json", "no export");
  std::filesystem::create_directory(dir / "b.json");
  const std::string d = dir.path().string();
  const struct {
    std::string pattern;
    std::string error;
  } cases[] = {
      {d + "/*.zst", "no file matches \"" + d + "/*.zst\""},
      {d + "/[ab].json", "cannot open \"" + d + "/b.json\": a folder, not a disk-usage export"},
      // Of several bad matches, the first by name is named, however the threads ran.
      {d + "/[ace].json", "cannot open \"" + d + "/c.json\": the export ends early"},
      {d + "/[ae].json", "cannot open \"" + d + "/e.json\": not a disk-usage export"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    for (int again = 0; again < 4; ++again) {
      std::string error;
      EXPECT_TRUE(pc::dos::open_exports(c.pattern, error).empty());
      EXPECT_EQ(error.substr(0, c.error.size()), c.error);
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
}

// Many exports read at once (the thread sanitizer's build runs this with the other export tests).
TEST(ExportSet, ManyExportsReadSideBySideAreEachWhole) {
  const qtest::ScratchDir dir;
  std::string entries;
  for (int i = 0; i < 200; ++i) entries += (i ? "," : "") + std::string("{\"name\":\"f") + std::to_string(i) + "\",\"dsize\":512}";
  for (int i = 0; i < 24; ++i) qtest::write_file(dir / ("m" + std::to_string(100 + i) + ".json"), export_text(0, entries));
  std::string error;
  std::vector<pc::dos::NamedExport> exports = pc::dos::open_exports((dir / "m*.json").string(), error);
  ASSERT_EQ(exports.size(), 24u) << error;
  EXPECT_EQ(exports[23].name, "m123");
  const auto drive = pc::dos::make_export_set_drive(std::move(exports));
  EXPECT_EQ(drive->free_space().total_clusters, 24u * 201u);
  EXPECT_EQ(drive->list("m117").entries.size(), 202u);
}

// Exports read at once share the cores: a large plain export reads its parts on the threads it is
// given, and on one reads front to back.
TEST(ExportSet, ALargeExportReadsItsPartsOnTheThreadsItIsGiven) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: nothing is read in parts";
  const qtest::ScratchDir dir;
  std::string entries;
  for (int d = 0; d < 150; ++d) {
    entries += (d ? ",[{\"name\":\"d" : "[{\"name\":\"d") + std::to_string(d) + "\"}";
    for (int f = 0; f < 1000; ++f) entries += ",{\"name\":\"file number " + std::to_string(f) + "\",\"dsize\":4096,\"mtime\":1000000000}";
    entries += "]";
  }
  const std::string text = export_text(0, entries);
  ASSERT_GE(text.size(), 8u << 20);  // large enough to be read in parts
  qtest::write_file(dir / "large.json", text);
  for (const std::size_t threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    std::string error;
    const auto tree = pc::dos::load_export_tree((dir / "large.json").string(), error, threads);
    ASSERT_TRUE(tree) << error;
    EXPECT_EQ(tree->parts() > 1, threads > 1);
    EXPECT_EQ(tree->used_clusters(), 150u * (1 + 1000 * 8));
  }
}

}  // namespace
