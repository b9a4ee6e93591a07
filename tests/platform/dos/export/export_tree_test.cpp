// Reading disk-usage exports into the drive's tree: what each entry becomes, how the drive's size
// is counted, names as bytes, and every kind of bad input refused with one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "dos/dos.h"
#include "dos/drive_table.h"
#include "dos/export/export_drive.h"
#include "dos/export/export_input.h"
#include "dos/export/export_parts.h"
#include "dos/export/export_read.h"
#include "dos/export/export_tree.h"
#include "dos/export/part_bytes.h"
#include "support/files.h"
#include "support/process.h"
#include "support/folder_tree.h"

namespace {

using pc::dos::du_export::ExportTree;
namespace du_export = pc::dos::du_export;
using qtest::utc;

// A DOS date word by hand.
std::uint16_t dos_date(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

std::map<std::string, pc::dos::Entry> entries_of(const pc::dos::Listing& l) {
  std::map<std::string, pc::dos::Entry> out;
  for (const auto& e : l.entries) out[std::string(l.name(e))] = e;
  return out;
}

std::unique_ptr<ExportTree> load(const std::string& text, std::string& error, std::time_t fallback = 0,
                                 std::size_t part_bytes = 0) {
  du_export::MemoryInput input(text);
  return du_export::load_export(input, fallback, error, part_bytes);
}

class ExportTreeTest : public testing::Test {
 protected:
  void SetUp() override { qtest::use_utc(); }
};

// One export holding every field that changes what an entry becomes.
TEST_F(ExportTreeTest, EntriesFollowTheFieldsAndTheSizeCountsClustersByTheRules) {
  const std::time_t scan = utc(2021, 3, 4);
  const std::string text = "[1,2,{\"progname\":\"test\",\"timestamp\":" + std::to_string(scan) +
                           "},\n"
                           "[{\"name\":\"/srv/data\",\"dev\":7,\"mtime\":" + std::to_string(utc(2001, 2, 3)) + "},\n"
                           " {\"name\":\"plain\",\"asize\":5000,\"dsize\":8192,\"mtime\":" + std::to_string(utc(1999, 12, 31, 23, 59, 58)) + "},\n"
                           " {\"name\":\"undated\",\"dsize\":100},\n"                       // takes the scan's time; 100 -> 512
                           " {\"name\":\".dot\",\"mode\":33060},\n"                          // 0444: read-only; no dsize: one cluster
                           " {\"name\":\"fifo\",\"notreg\":true,\"excluded\":\"otherfs\",\"future\":{\"a\":[1,{}]}},\n"
                           " {\"name\":\"link1\",\"dsize\":4096,\"ino\":9,\"hlnkc\":true},\n"
                           " {\"name\":\"link2\",\"dsize\":4096,\"ino\":9,\"nlink\":2},\n"   // the same file: counts once
                           " {\"name\":\"same-ino-alone\",\"dsize\":512,\"ino\":9},\n"       // not marked as a link: counts
                           " {\"name\":\"no-ino\",\"dsize\":1024,\"hlnkc\":true},\n"          // no identity: counts on its own
                           " [{\"name\":\"sub\",\"dev\":8,\"mode\":16749,\"read_error\":true},\n"  // 040555: read-only
                           "  {\"name\":\"link3\",\"dsize\":4096,\"ino\":9,\"hlnkc\":true}],\n"   // another device: counts
                           " [{\"name\":\"excl\",\"excluded\":\"pattern\"}],\n"
                           " {\"name\":\"caf\\u00e9\\ud83d\\ude00\\\\x\\u0001\"},\n"
                           " {\"name\":\"raw\xff\xfe\"}\n"
                           "]]";
  std::string error;
  auto tree = load(text, error);
  ASSERT_NE(tree, nullptr) << error;

  // Clusters: plain 16, undated 1, .dot 1, link1 8 (link2 the same), same-ino-alone 1, no-ino 2,
  // sub 1, link3 8, excl 1, the two named by escapes and raw bytes 1 each. The fifo (notreg)
  // holds no data and is not listed.
  EXPECT_EQ(tree->used_clusters(), 16u + 1 + 1 + 8 + 1 + 2 + 1 + 8 + 1 + 1 + 1);

  auto root = entries_of(tree->listing(ExportTree::root()));
  ASSERT_EQ(root.size(), 2u + 11);  // "." and "..", then the eleven entries
  EXPECT_EQ(root.at(".").attrib, _A_SUBDIR);
  EXPECT_EQ(root.at(".").wr_date, dos_date(2001, 2, 3));
  EXPECT_EQ(root.at("..").attrib, _A_SUBDIR);

  const auto& plain = root.at("plain");
  EXPECT_EQ(plain.size, 8192);  // dsize, not asize
  EXPECT_EQ(plain.attrib, _A_ARCH);
  EXPECT_EQ(plain.wr_date, dos_date(1999, 12, 31));
  EXPECT_EQ(plain.wr_time, 23 << 11 | 59 << 5 | 29);
  EXPECT_EQ(plain.links, 1u);
  EXPECT_EQ(plain.device, 7u);  // the parent's

  EXPECT_EQ(root.at("undated").wr_date, dos_date(2021, 3, 4));
  EXPECT_EQ(root.at(".dot").attrib, _A_ARCH | _A_HIDDEN | _A_RDONLY);
  EXPECT_EQ(root.at(".dot").size, 0);
  EXPECT_EQ(root.count("fifo"), 0u);

  EXPECT_EQ(root.at("link1").links, 2u);
  EXPECT_EQ(root.at("link1").inode, 9u);
  EXPECT_EQ(root.at("link2").links, 2u);
  EXPECT_EQ(root.at("same-ino-alone").links, 1u);
  EXPECT_EQ(root.at("no-ino").links, 1u);

  EXPECT_EQ(root.at("sub").attrib, _A_SUBDIR | _A_RDONLY);
  EXPECT_EQ(root.at("sub").size, 0);
  EXPECT_EQ(root.at("sub").wr_date, dos_date(2021, 3, 4));
  EXPECT_EQ(root.at("excl").attrib, _A_SUBDIR);
  // \u escapes are UTF-8 (a surrogate pair is one character); other bytes stand for themselves.
  EXPECT_TRUE(root.count(std::string("caf\xC3\xA9\xF0\x9F\x98\x80") + "\xEF\x81\x9C" + "x\x01"));
  EXPECT_TRUE(root.count("raw\xff\xfe"));

  // A subdirectory keeps what it holds, read error or not; an excluded one is empty.
  const std::int64_t sub = tree->find({"sub"});
  ASSERT_GE(sub, 0);
  auto in_sub = entries_of(tree->listing(static_cast<std::uint32_t>(sub)));
  ASSERT_EQ(in_sub.size(), 3u);
  EXPECT_EQ(in_sub.at("link3").device, 8u);
  EXPECT_EQ(in_sub.at("..").wr_date, dos_date(2001, 2, 3));
  const std::int64_t excl = tree->find({"excl"});
  ASSERT_GE(excl, 0);
  EXPECT_EQ(tree->listing(static_cast<std::uint32_t>(excl)).entries.size(), 2u);
  EXPECT_LT(tree->find({"plain"}), 0);  // a file is no directory
  EXPECT_LT(tree->find({"nothing"}), 0);
}

// Without the entry's mtime and the export's timestamp, the date is the file's own.
TEST_F(ExportTreeTest, WithoutAnyTimeTheFileDatesItsEntries) {
  std::string error;
  auto tree = load("[1,0,{},[{\"name\":\"/\"},{\"name\":\"f\"}]]", error, utc(2015, 6, 7));
  ASSERT_NE(tree, nullptr) << error;
  EXPECT_EQ(entries_of(tree->listing(0)).at("f").wr_date, dos_date(2015, 6, 7));
}

// A name holding a backslash is listed with the stand-in the directory search uses for it, and
// the directory is found by that name.
TEST_F(ExportTreeTest, BackslashInANameIsPresentedAsOnHostFolders) {
  std::string error;
  auto tree = load("[1,1,{},[{\"name\":\"/\"},[{\"name\":\"a\\\\b\"},{\"name\":\"in\"}],[{\"name\":\"a\"},[{\"name\":\"b\"}]]]]",
                   error);
  ASSERT_NE(tree, nullptr) << error;
  const std::string shown = std::string("a") + "\xEF\x81\x9C" + "b";
  EXPECT_TRUE(entries_of(tree->listing(0)).count(shown));
  const std::int64_t dir = tree->find({shown});
  ASSERT_GE(dir, 0);
  EXPECT_TRUE(entries_of(tree->listing(static_cast<std::uint32_t>(dir))).count("in"));
  const std::int64_t nested = tree->find({"a", "b"});
  ASSERT_GE(nested, 0);
  EXPECT_NE(nested, dir);
}

// A writer that rewrites each stray byte as U+FFFD may make a name longer than 255 bytes.
TEST_F(ExportTreeTest, OverlongNameKeepsItsFirst255BytesWholeCharacters) {
  std::string name = std::string(254, 'x');
  for (int i = 0; i < 3; ++i) name += "\\ufffd";
  std::string error;
  auto tree = load("[1,2,{},[{\"name\":\"/\"},{\"name\":\"" + name + "\"}]]", error);
  ASSERT_NE(tree, nullptr) << error;
  auto root = entries_of(tree->listing(0));
  EXPECT_TRUE(root.count(std::string(254, 'x'))) << "a three-byte character does not fit after 254 bytes";
}

// gdu writes each byte that is not UTF-8 as U+FFFD, so "caf\xe9.txt" and "caf\xe8.txt" are both
// "caf\u{FFFD}.txt": the later is listed with a numeric tail on its first part, one that no name of
// the directory has (the directory holds "caf\u{FFFD}~1.txt" already), cut to 255 bytes between
// characters where it must be. Each is counted once.
TEST_F(ExportTreeTest, NamesAScannerMadeEqualGetANumericTail) {
  const std::string R = "\xEF\xBF\xBD";  // U+FFFD
  const std::string x252(252, 'x');
  std::string error;
  auto tree = load("[1,2,{},[{\"name\":\"/\"},{\"name\":\"caf\\ufffd.txt\",\"dsize\":1024},"
                   "{\"name\":\"caf\\ufffd.txt\",\"dsize\":2048},{\"name\":\"caf\\ufffd~1.txt\",\"dsize\":512},"
                   "[{\"name\":\"d\\ufffd\"},{\"name\":\"in\"}],[{\"name\":\"d\\ufffd\"},{\"name\":\"in\"}],"
                   "{\"name\":\"" + x252 + "\\ufffd\"},{\"name\":\"" + x252 + "\\ufffd\"}]]",
                   error);
  ASSERT_NE(tree, nullptr) << error;
  const auto root = entries_of(tree->listing(ExportTree::root()));
  for (const std::string& name : {"caf" + R + ".txt", "caf" + R + "~1.txt", "caf" + R + "~2.txt", "d" + R, "d" + R + "~1",
                                  x252 + R, x252 + "~1"})
    EXPECT_TRUE(root.count(name)) << name;
  EXPECT_EQ(root.size(), 2u + 7);  // "." and ".." too
  EXPECT_EQ(root.at("caf" + R + "~2.txt").size, 2048);
  EXPECT_EQ(root.at("caf" + R + "~1.txt").size, 512);
  // Files 2 + 4 + 1 + 1 + 1 clusters, the two directories one each and a file in each.
  EXPECT_EQ(tree->used_clusters(), 9u + 2 + 2);
  const std::string renamed = "d" + R + "~1";
  EXPECT_GE(tree->find({renamed}), 0);
  // Three hundred files written as one name: the name, then "~1" to "~299".
  std::string many = "[1,2,{},[{\"name\":\"/\"}";
  for (int i = 0; i < 300; ++i) many += ",{\"name\":\"\\ufffd\"}";
  tree = load(many + "]]", error);
  ASSERT_NE(tree, nullptr) << error;
  const auto repeats = entries_of(tree->listing(ExportTree::root()));
  EXPECT_EQ(repeats.size(), 2u + 300);
  EXPECT_TRUE(repeats.count(R) && repeats.count(R + "~1") && repeats.count(R + "~299"));
}

// JSON writes a whole number in many ways; each is taken as that number. An overlong minor version
// is a later one, read as this.
TEST_F(ExportTreeTest, WholeNumbersInEveryFormAreTaken) {
  std::string error;
  auto tree = load("[1,123456789012345678901234567890,{},[{\"name\":\"/\"},{\"name\":\"a\",\"dsize\":1e3},"
                   "{\"name\":\"b\",\"dsize\":-0},{\"name\":\"c\",\"dsize\":4.096E3},{\"name\":\"d\",\"dsize\":2048.000},"
                   "{\"name\":\"e\",\"dsize\":0.5e+4},{\"name\":\"f\",\"dsize\":-0.0e7}]]",
                   error);
  ASSERT_NE(tree, nullptr) << error;
  // 1000 bytes: 2 clusters; 0: 1; 4096: 8; 2048: 4; 5000: 10; 0: 1.
  EXPECT_EQ(tree->used_clusters(), 2u + 1 + 8 + 4 + 10 + 1);
}

TEST_F(ExportTreeTest, HundredThousandLevelsLoad) {
  constexpr int kLevels = 100000;
  std::string text = "[1,2,{},[{\"name\":\"/\"}";
  for (int i = 0; i < kLevels; ++i) text += ",[{\"name\":\"d\"}";
  text += ",{\"name\":\"leaf\",\"dsize\":1024}";
  text += std::string(kLevels, ']') + "]]";
  std::string error;
  auto tree = load(text, error);
  ASSERT_NE(tree, nullptr) << error;
  EXPECT_EQ(tree->used_clusters(), static_cast<std::uint64_t>(kLevels) + 2);
  std::vector<std::string_view> path(kLevels, "d");
  const std::int64_t deepest = tree->find(path);
  ASSERT_GE(deepest, 0);
  EXPECT_TRUE(entries_of(tree->listing(static_cast<std::uint32_t>(deepest))).count("leaf"));
}

struct BadCase {
  const char* what;
  std::string text;
  const char* words;  // in the error line
};

std::string nested(std::size_t levels) {
  std::string t = "[1,2,{},[{\"name\":\"/\"}";
  for (std::size_t i = 0; i < levels; ++i) t += ",[{\"name\":\"d\"}";
  return t + std::string(levels, ']') + "]]";
}

TEST_F(ExportTreeTest, BadInputIsRefusedWithOneLine) {
  const std::string good = "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"dsize\":10}]]";
  const BadCase cases[] = {
      {"empty", "", "ends early"},
      {"truncated", good.substr(0, good.size() - 9), "ends early"},
      {"truncated in a string", good.substr(0, 32), "ends early"},
      {"major version 2", "[2,0,{},[{\"name\":\"/\"}]]", "major version 2"},
      {"no version", "[\"1\",0,{},[{\"name\":\"/\"}]]", "format version"},
      {"not an array", "{\"name\":\"/\"}", "not an array"},
      {"no tree", "[1,2,{}]", "ends before its directory tree"},
      {"missing comma", "[1,2,{} [{\"name\":\"/\"}]]", "malformed JSON at byte 8"},
      {"bad literal", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"hlnkc\":tru}]]", "malformed JSON"},
      // The text ends inside a literal, an escape or a \u escape: an early end, at the byte where the text ends.
      {"truncated in true", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"hlnkc\":tr", "ends early, at byte 44"},
      {"truncated in an escape", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\\", "ends early, at byte 33"},
      {"truncated in a \\u escape", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\\u00", "ends early, at byte 36"},
      {"text after the end", good + "x", "more text after"},
      {"directory object not first", "[1,2,{},[[{\"name\":\"d\"}]]]", "does not begin with its info object"},
      {"empty directory array", "[1,2,{},[{\"name\":\"/\"},[]]]", "does not begin with its info object"},
      {"number in a directory", "[1,2,{},[{\"name\":\"/\"},5]]", "neither a file"},
      {"size past 2^63", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"dsize\":9223372036854775808}]]", "past 2^63"},
      {"size past 2^64", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"asize\":99999999999999999999}]]", "past 2^63"},
      {"negative size", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"dsize\":-1}]]", "negative"},
      {"fractional size", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"dsize\":1.5}]]", "whole number"},
      {"sizes adding up past 2^63",
       "[1,2,{},[{\"name\":\"/\"},{\"name\":\"a\",\"dsize\":9223372036854775807},{\"name\":\"b\",\"dsize\":512}]]",
       "add up to more than 2^63"},
      {"size as a string", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"dsize\":\"10\"}]]", "\"dsize\" has a value of the wrong type"},
      {"duplicate names", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\"},[{\"name\":\"f\"}]]]", "both named \"f\""},
      {"no name", "[1,2,{},[{\"name\":\"/\"},{\"dsize\":1}]]", "has no name"},
      {"dot name", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"..\"}]]", "named \"..\""},
      {"NUL in a name", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"a\\u0000b\"}]]", "NUL"},
      {"lone surrogate", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"\\ud800\"}]]", "surrogate"},
      {"bad escape", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"\\q\"}]]", "unknown escape"},
      {"absurd nesting", nested(pc::dos::du_export::kMaxDepth + 1), "deeper than"},
      {"absurd nesting of ignored values", "[1,2,{\"x\":" + std::string(1000000, '[') + "", "deeper than"},
      // Named at its opening quote, with or without an escape, wherever the reader's window ends.
      {"string longer than any name", "[1,2,{},[{\"name\":\"" + std::string(3000000, 'n') + "\"}]]",
       "malformed JSON at byte 17: a string is longer than 256 KiB"},
      {"escaped string longer than any name", "[1,2,{},[{\"name\":\"\\n" + std::string(3000000, 'n') + "\"}]]",
       "malformed JSON at byte 17: a string is longer than 256 KiB"},
      {"minor version below zero", "[1,-1,{},[{\"name\":\"/\"}]]", "minor version is not a whole number"},
      {"size of a thousandth", "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"dsize\":1e-3}]]", "not a whole number"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(load(c.text, error), nullptr);
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// A tree of many levels and directories, with what the program counts for it worked out while
// writing it: each file its clusters (a linked pair once), each subdirectory one.
struct Generated {
  std::string text;
  std::uint64_t clusters = 0;
};

Generated generated_tree() {
  Generated g;
  g.text = "[1,2,{\"timestamp\":1600000000},\n[{\"name\":\"/data\",\"dev\":5,\"mtime\":1500000000},\n";
  g.text += "{\"name\":\"first\",\"dsize\":1024,\"ino\":77,\"nlink\":2},\n";  // 2 clusters, linked
  g.clusters += 2;
  int serial = 0;
  // Directories four levels deep, each with a few files; names that hold quotes, brackets and
  // escaped text that reads like a directory's start.
  const auto file = [&](int level) {
    const int n = serial++;
    const std::uint64_t dsize = static_cast<std::uint64_t>(n % 5) * 700;  // 0, 700, 1400, ... bytes
    g.clusters += std::max<std::uint64_t>(1, (dsize + 511) / 512);
    std::string f = "{\"name\":\"f" + std::to_string(n) + (n % 7 == 0 ? "[{\\\"name\\\":\\\"x\"" : "\"");
    f += ",\"dsize\":" + std::to_string(dsize);
    if (n % 3 != 0) f += ",\"mtime\":" + std::to_string(1000000000 + n * 86400 + level);  // else the scan's time
    return f + "}";
  };
  const std::function<void(int)> directory = [&](int level) {
    g.text += "[{\"name\":\"d" + std::to_string(serial++) + "\",\"mtime\":" + std::to_string(1200000000 + level) + "}";
    g.clusters += 1;
    for (int i = 0; i < 3; ++i) g.text += ",\n" + file(level);
    if (level < 4)
      for (int i = 0; i < 3; ++i) {
        g.text += ",\n";
        directory(level + 1);
      }
    g.text += "]";
  };
  for (int i = 0; i < 4; ++i) {
    directory(1);
    g.text += ",\n";
  }
  g.text += "{\"name\":\"last\",\"dsize\":1024,\"ino\":77,\"hlnkc\":true}]]\n";  // the pair again
  return g;
}

// Two trees list alike: every directory reached from the root, entry by entry.
void expect_same_tree(const ExportTree& got, const ExportTree& want) {
  EXPECT_EQ(got.used_clusters(), want.used_clusters());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> todo{{ExportTree::root(), ExportTree::root()}};
  std::size_t directories = 0;
  while (!todo.empty() && !testing::Test::HasFailure()) {
    const auto [g, w] = todo.back();
    todo.pop_back();
    ++directories;
    const pc::dos::Listing a = got.listing(g), b = want.listing(w);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
      const pc::dos::Entry &x = a.entries[i], &y = b.entries[i];
      SCOPED_TRACE(std::string(b.name(y)));
      ASSERT_EQ(a.name(x), b.name(y));
      EXPECT_EQ(x.attrib, y.attrib);
      EXPECT_EQ(x.wr_date, y.wr_date);
      EXPECT_EQ(x.wr_time, y.wr_time);
      EXPECT_EQ(x.size, y.size);
      EXPECT_EQ(x.device, y.device);
      EXPECT_EQ(x.inode, y.inode);
      EXPECT_EQ(x.links, y.links);
      if ((y.attrib & _A_SUBDIR) && i >= 2) {
        const std::int64_t sg = got.find_subdirectory(g, a.name(x)), sw = want.find_subdirectory(w, b.name(y));
        ASSERT_GE(sg, 0);
        ASSERT_GE(sw, 0);
        todo.push_back({static_cast<std::uint32_t>(sg), static_cast<std::uint32_t>(sw)});
      }
    }
  }
  EXPECT_EQ(directories, want.directories().size());
}

// A large file is read in parts side by side; the parts are cut here much smaller than they would
// be, so that they begin at every level of the tree and the cuts fall between entries of one
// directory, between a directory and its parent's next entry, and deep inside directories.
TEST_F(ExportTreeTest, ReadInPartsTheTreeIsTheSameAsReadFrontToBack) {
  const Generated g = generated_tree();
  std::string error;
  const auto whole = load(g.text, error);
  ASSERT_NE(whole, nullptr) << error;
  ASSERT_EQ(whole->parts(), 1u);
  EXPECT_EQ(whole->used_clusters(), g.clusters);
  for (const std::size_t part_bytes : {1u, 50u, 333u, 4096u}) {
    SCOPED_TRACE(part_bytes);
    const auto parts = load(g.text, error, 0, part_bytes);
    ASSERT_NE(parts, nullptr) << error;
    // At every byte: the text before the top directory's first subdirectory, then one part for
    // each of the 4 x (1 + 3 + 9 + 27) subdirectories.
    if (part_bytes == 1) {
      EXPECT_EQ(parts->parts(), 161u);
    }
    EXPECT_GT(parts->parts(), 3u);
    expect_same_tree(*parts, *whole);
  }
}

// Text in memory that can be read at offsets, counting the bytes read; when given ranges, only
// within them.
class CountingInput final : public du_export::MemoryInput {
 public:
  explicit CountingInput(std::string_view text, std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {})
      : MemoryInput(text), ranges_(std::move(ranges)) {}
  std::size_t read(std::span<char> out) override {
    const std::size_t n = MemoryInput::read(out);
    read_ += n;
    return n;
  }
  bool read_at(std::uint64_t offset, std::span<char> out) const override {
    const bool allowed = ranges_.empty() || std::any_of(ranges_.begin(), ranges_.end(), [&](const auto& r) {
      return r.first <= offset && offset + out.size() <= r.second;
    });
    if (!allowed || !MemoryInput::read_at(offset, out)) return false;
    read_ += out.size();
    return true;
  }
  std::size_t bytes_read() const { return read_; }

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
  mutable std::size_t read_ = 0;
};

// Parts read elsewhere, by readers that share no memory with the reader of the whole (a web
// page's workers), are taken over from their bytes and give the same tree without being read
// again. Bytes that are damaged, of another part, of another cut or another fallback time are not
// taken: that part is read by the reader of the whole, and the tree is still the same.
TEST_F(ExportTreeTest, PartsReadElsewhereAreTakenOverFromTheirBytes) {
  const Generated g = generated_tree();
  std::string error;
  const auto whole = load(g.text, error);
  ASSERT_NE(whole, nullptr) << error;
  constexpr std::size_t kPartBytes = 333;
  const CountingInput source(g.text);
  bool complete = false;
  const std::vector<std::uint64_t> starts = du_export::part_starts(source, kPartBytes, &complete);
  ASSERT_GT(starts.size(), 3u);
  EXPECT_TRUE(complete);
  // A text still arriving, its first half there: the starts in that half, as it will have them.
  // (Each start is looked for in 64 KiB, so this text is longer.)
  {
    std::string text = "[1,2,{},[{\"name\":\"/\"}";
    for (int i = 0; i < 5000; ++i) text += ",[{\"name\":\"d" + std::to_string(i) + "\"},{\"name\":\"f\",\"dsize\":1}]";
    text += "]]";
    const CountingInput whole_text(text), half_there(text, {{0, text.size() / 2}});
    const std::vector<std::uint64_t> all = du_export::part_starts(whole_text, 4096, &complete);
    EXPECT_TRUE(complete);
    const std::vector<std::uint64_t> early = du_export::part_starts(half_there, 4096, &complete);
    EXPECT_FALSE(complete);
    ASSERT_GT(early.size(), 3u);
    EXPECT_LT(early.size(), all.size());
    EXPECT_TRUE(std::equal(early.begin(), early.end(), all.begin()));
    EXPECT_TRUE(du_export::part_starts(half_there, 4096).empty());  // without `complete`, none
    // A search gone on with as the text arrives, a quarter, a half and then all of it there,
    // ends with the same starts, and reads only what it had not reached before.
    du_export::PartStartSearch search;
    const CountingInput quarter(text, {{0, text.size() / 4}});
    EXPECT_FALSE(du_export::continue_part_starts(quarter, 4096, search));
    EXPECT_LT(search.starts.size(), early.size());
    EXPECT_FALSE(du_export::continue_part_starts(half_there, 4096, search));
    EXPECT_EQ(search.starts, early);
    const CountingInput all_there(text);
    EXPECT_TRUE(du_export::continue_part_starts(all_there, 4096, search));
    EXPECT_EQ(search.starts, all);
    const CountingInput from_the_start(text);
    du_export::part_starts(from_the_start, 4096);
    // The head's window and each start's (64 KiB each, all within the half) are not read again.
    EXPECT_EQ(all_there.bytes_read() + (early.size() + 1) * (64u << 10), from_the_start.bytes_read());
  }
  // Two readers, each taking every other part and given only the text before the first part and
  // its own parts.
  const auto reader = [&](std::size_t first) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges{{0, starts[0]}};
    for (std::size_t i = first; i < starts.size(); i += 2)
      ranges.push_back({starts[i], i + 1 < starts.size() ? starts[i + 1] : g.text.size()});
    return du_export::read_parts(CountingInput(g.text, ranges), 0, kPartBytes, starts, first, 2);
  };
  const std::vector<std::string> even = reader(0), odd = reader(1);
  ASSERT_EQ(even.size() + odd.size(), starts.size());
  std::vector<std::string> saved;
  for (std::size_t i = 0; i < even.size() + odd.size(); ++i) {
    saved.push_back(i % 2 == 0 ? even[i / 2] : odd[i / 2]);
    ASSERT_FALSE(saved.back().empty()) << "part " << i;
  }
  std::vector<std::string> swapped = saved, damaged = saved;
  std::swap(swapped[1], swapped[2]);
  damaged[1].resize(damaged[1].size() / 2);
  damaged[2][damaged[2].size() - 1] ^= 1;  // the last name's NUL
  const std::vector<std::string> other_time = du_export::read_parts(source, 1, kPartBytes, starts, 0, 1);
  const std::vector<std::string> other_cut =
      du_export::read_parts(source, 0, kPartBytes + 1, du_export::part_starts(source, kPartBytes + 1), 0, 1);
  ASSERT_FALSE(other_time.empty());
  ASSERT_FALSE(other_cut.empty());

  // A part not taken is read: its text is read once more than when it is taken, beside what
  // planning the parts reads (a window at every nominal start).
  const auto bytes_read_with = [&](const std::vector<std::string>& parts) {
    CountingInput input(g.text);
    const auto tree = du_export::load_export_with_parts(input, 0, error, kPartBytes, [&](std::size_t i) {
      return i < parts.size() ? parts[i] : std::string();
    });
    EXPECT_NE(tree, nullptr) << error;
    if (!tree) return std::size_t{0};
    expect_same_tree(*tree, *whole);
    EXPECT_EQ(tree->parts(), saved.size() + 1);  // the text before the parts, then each part
    return input.bytes_read();
  };
  const std::size_t all_taken = bytes_read_with(saved);
  EXPECT_LT(all_taken + g.text.size() / 2, bytes_read_with({}));
  struct Case {
    const char* what;
    const std::vector<std::string>& parts;
  };
  const Case not_all_taken[] = {
      {"two parts swapped", swapped}, {"two parts damaged", damaged},
      {"another fallback time", other_time}, {"another cut", other_cut},
  };
  for (const Case& c : not_all_taken) {
    SCOPED_TRACE(c.what);
    EXPECT_GT(bytes_read_with(c.parts), all_taken);
  }
}

// Parts read side by side add up the deepest nesting each reaches. A text nested past the limit
// stops them once their sum passes it (and is read front to back, which refuses it at the limit),
// rather than each part holding as many levels as the limit before any is refused.
TEST_F(ExportTreeTest, PartsReadSideBySideShareTheNestingLimit) {
  constexpr std::size_t kLevels = 3000;
  const std::string text = nested(kLevels);
  const pc::dos::du_export::MemoryInput input(text);
  ExportTree tree;
  du_export::Loader loader(tree, 0);
  std::vector<du_export::Part> parts;
  du_export::Loader::Surroundings around;
  ASSERT_TRUE(du_export::plan_parts(input, 4096, loader, parts, around));
  ASSERT_GT(parts.size(), 4u);
  // With the whole limit to share: every part is read, and the levels they reach add up to those
  // of the text (each part opens its own levels, less those the text before the parts opened, plus
  // at most the info object it ends in).
  std::atomic<std::size_t> levels{0};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    du_export::read_part(input, parts[i], i + 1 == parts.size(), 0, around, &levels);
    EXPECT_TRUE(parts[i].read) << i;
  }
  EXPECT_GE(levels.load(), kLevels - 2);
  EXPECT_LE(levels.load(), kLevels + 2 * parts.size());
  // With 100 levels left: the first part, which opens hundreds, stops (and the sum stays past the
  // limit, which stops the others too); the last, which opens one and closes the rest, is read.
  levels = du_export::kMaxDepth + 3 - 100;
  du_export::read_part(input, parts.front(), false, 0, around, &levels);
  EXPECT_FALSE(parts.front().read);
  EXPECT_GE(levels.load(), du_export::kMaxDepth + 3);
  levels = du_export::kMaxDepth + 3 - 100;
  du_export::read_part(input, parts.back(), true, 0, around, &levels);
  EXPECT_TRUE(parts.back().read);
}

// Text that a part cannot take over as it stands is read again front to back: the outcome, tree
// or error, is the one that reading gives.
TEST_F(ExportTreeTest, ReadInPartsTextThatDoesNotFitGivesTheFrontToBackOutcome) {
  const std::string head = "[1,2,{},[{\"name\":\"/\"},{\"name\":\"f\",\"dsize\":10}";
  std::string many;
  for (int i = 0; i < 50; ++i) many += ",[{\"name\":\"d" + std::to_string(i) + "\"},{\"name\":\"g\"}]";
  struct Case {
    const char* what;
    std::string text;
    const char* words;  // in the error line; null when the text loads
  };
  const Case cases[] = {
      {"two entries of the top directory named alike, parts apart", head + many + ",{\"name\":\"f\"}]]", "both named \"f\""},
      {"truncated between two parts", head + many, "ends early"},
      {"text after the end", head + many + "]]x", "more text after"},
      {"one bracket too many", head + many + "]]]", "more text after"},
      {"values after the tree, ignored", head + many + "],{\"more\":[1]},[{\"name\":\"x\"}]]", nullptr},
      {"a directory of another device in between",
       head + ",[{\"name\":\"other\",\"dev\":9}" + many + ",{\"name\":\"h\"}]" + many + "]]", nullptr},
      {"the deepest nesting that loads", nested(pc::dos::du_export::kMaxDepth), nullptr},
      {"nesting one level deeper", nested(pc::dos::du_export::kMaxDepth + 1), "deeper than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string whole_error, parts_error;
    const auto whole = load(c.text, whole_error);
    const auto parts = load(c.text, parts_error, 0, c.text.size() > 100000 ? 65536 : 40);
    if (!c.words) {
      ASSERT_NE(whole, nullptr) << whole_error;
      ASSERT_NE(parts, nullptr) << parts_error;
      expect_same_tree(*parts, *whole);
      continue;
    }
    EXPECT_EQ(whole, nullptr);
    EXPECT_EQ(parts, nullptr);
    EXPECT_NE(whole_error.find(c.words), std::string::npos) << whole_error;
    EXPECT_EQ(parts_error, whole_error);
  }
}

}  // namespace

namespace {

// An export of a root with two files (8 + 1 clusters), made large enough by padding between its
// values that compression spans several chunks.
std::string sample_export() {
  std::string text = "[1,2,{\"timestamp\":1600000000},\n[{\"name\":\"/x\"},\n{\"name\":\"a\",\"dsize\":4096}";
  text += std::string(3u << 20, ' ');
  return text + ",\n{\"name\":\"b\"}]]\n";
}

void compress(const std::string& command, const std::filesystem::path& from, const std::filesystem::path& to) {
  const qtest::RunResult r = qtest::run({"sh", "-c", command + " <'" + from.string() + "' >'" + to.string() + "'"},
                                        qtest::child_environment());
  ASSERT_EQ(r.status, 0) << r.err;
}

std::string cut(const std::string& bytes, std::size_t keep) { return bytes.substr(0, keep); }

class ExportFile : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"gzip", "zstd"})
      if (!qtest::program_installed(tool)) GTEST_SKIP() << tool << " is not installed";
    qtest::write_file(dir_ / "plain", sample_export());
    compress("gzip -c", dir_ / "plain", dir_ / "gz");
    compress("zstd -q -c", dir_ / "plain", dir_ / "zst");
  }
  qtest::ScratchDir dir_;
};

TEST_F(ExportFile, PlainGzipZstdAndStandardInputReadAlike) {
  // gzip members one after the other are one text, as gzip -d reads them.
  const std::string text = sample_export();
  qtest::write_file(dir_ / "first", text.substr(0, 100));
  qtest::write_file(dir_ / "second", text.substr(100));
  compress("gzip -c", dir_ / "first", dir_ / "first.gz");
  compress("gzip -c", dir_ / "second", dir_ / "second.gz");
  qtest::write_file(dir_ / "members", qtest::read_file(dir_ / "first.gz") + qtest::read_file(dir_ / "second.gz"));
  // Zero padding after the last member, which gzip -d ignores.
  qtest::write_file(dir_ / "padded", qtest::read_file(dir_ / "gz") + std::string(5000, '\0'));
  // A skippable frame (magic 0x184D2A5A, 3 bytes of payload) before the zstd frame, as pzstd
  // writes its index first.
  qtest::write_file(dir_ / "skippable", std::string("\x5a\x2a\x4d\x18\x03\x00\x00\x00" "abc", 11) + qtest::read_file(dir_ / "zst"));

  for (const char* name : {"plain", "gz", "zst", "members", "padded", "skippable"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto drive = pc::dos::open_export((dir_ / name).string(), error);
    ASSERT_TRUE(drive) << error;
    EXPECT_EQ(drive->free_space().total_clusters, 8u + 1);

    // The same from standard input.
    const int saved = dup(0);
    const int fd = open((dir_ / name).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, 0);
    close(fd);
    auto from_stdin = pc::dos::open_export("-", error);
    dup2(saved, 0);
    close(saved);
    ASSERT_TRUE(from_stdin) << error;
    EXPECT_EQ(from_stdin->free_space().total_clusters, 8u + 1);
  }
}

TEST_F(ExportFile, DamagedOrTruncatedCompressedDataIsRefused) {
  const std::string gz = qtest::read_file(dir_ / "gz"), zst = qtest::read_file(dir_ / "zst");
  std::string flipped = gz;
  flipped[flipped.size() / 2] ^= 0x55;
  const struct {
    const char* name;
    std::string bytes;
    const char* words;
  } cases[] = {
      {"gzip cut short", cut(gz, gz.size() - 20), "gzip data ends early"},
      {"gzip damaged", flipped, "gzip data is damaged"},
      {"gzip padding and more", gz + std::string(10, '\0') + "x", "bytes other than zeros follow its padding"},
      {"zstd cut short", cut(zst, zst.size() - 20), "zstd data ends early"},
      {"zstd header only", cut(zst, 6), "zstd data"},
      {"neither JSON nor compressed", "hello", "not a disk-usage export"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qtest::write_file(dir_ / "bad", c.bytes);
    std::string error;
    EXPECT_FALSE(pc::dos::open_export((dir_ / "bad").string(), error));
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Recognised by content whatever the name; the drive is as large as its tree, none of it free.
TEST_F(ExportFile, DriveTableMountsAnExportByItsContent) {
  std::filesystem::rename(dir_ / "zst", dir_ / "disk.img");
  std::string error;
  ASSERT_TRUE(pc::dos::mount_drive("D:" + (dir_ / "disk.img").string(), error)) << error;
  dfree space{};
  getdfree(0, &space);
  EXPECT_EQ(getdisk(), 3);
  EXPECT_EQ(space.df_bsec, 512u);
  EXPECT_EQ(space.df_sclus, 1u);
  EXPECT_EQ(space.df_total, 8u + 1);
  EXPECT_EQ(space.df_avail, 0u);
  pc::dos::unmount_drive();

  qtest::write_file(dir_ / "notes.txt", "not a drive\n");
  EXPECT_FALSE(pc::dos::mount_drive((dir_ / "notes.txt").string(), error));
  EXPECT_NE(error.find("not a FAT disk image ("), std::string::npos) << error;
  EXPECT_NE(error.find(") nor a disk-usage export"), std::string::npos) << error;
}

}  // namespace

namespace {

// The drive resolves each path from the one asked before; whatever the order, each path lists
// its own directory, also where one name is the start of another.
TEST(ExportDrivePaths, EveryOrderOfRequestsListsTheDirectoryAsked) {
  std::string error;
  auto drive = pc::dos::open_export_bytes(
      "[1,2,{},[{\"name\":\"/\"},[{\"name\":\"a\"},[{\"name\":\"b\"},{\"name\":\"in-a-b\"}],{\"name\":\"in-a\"}],"
      "[{\"name\":\"ab\"},{\"name\":\"in-ab\"}],{\"name\":\"top\"}]]",
      0, error);
  ASSERT_TRUE(drive) << error;
  const std::pair<const char*, const char*> asked[] = {
      {"a\\b", "in-a-b"}, {"a", "in-a"}, {"ab", "in-ab"}, {"a\\b", "in-a-b"}, {"", "top"},
      {"ab", "in-ab"},    {"a", "in-a"}, {"a\\b", "in-a-b"}, {"a\\b", "in-a-b"},
  };
  for (const auto& [dir, holds] : asked) {
    SCOPED_TRACE(dir);
    const pc::dos::Listing l = drive->list(dir);
    ASSERT_TRUE(l.readable);
    EXPECT_TRUE(entries_of(l).count(holds));
  }
  for (const char* missing : {"a\\c", "b", "a\\b\\x", "ab\\b"}) EXPECT_FALSE(drive->list(missing).readable) << missing;
  EXPECT_TRUE(entries_of(drive->list("a\\b")).count("in-a-b"));
}

}  // namespace
