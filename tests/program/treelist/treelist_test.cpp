// The tree list scanner over fixture trees with totals worked out by hand, the list's invariants on
// a generated tree, the path builder and the list release.
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/child_test.h"
#include "support/files.h"
#include "support/folder_tree.h"
#include "support/trace_lines.h"
#include "dos/dos.h"
#include "dos/drive_table.h"
#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "treelist/ztflib.h"
#include "treelist/ztglobal.h"

using qtest::FolderTree;
using qtest::utc;

namespace {

const int kUtc = (qtest::use_utc(), 0);
constexpr double K = 4096;  // the cluster the fixtures use

void mount_or_fail(const std::string& setting, unsigned workers = 0) {
  pc::dos::ReadAheadOptions o;
  o.workers = workers;
  std::string error;
  ASSERT_TRUE(pc::dos::mount_drive(setting, error, &o)) << error;
}

struct Scan {
  ztTLIST* root = nullptr;
  std::map<std::string, ztTLIST*> by_path;  // "DOS\SUB", "" for the root
  std::vector<std::string> order;           // paths in list order
  ~Scan() { ztFreeTreeList(root); }
};

void scan(const std::string& folder, Scan& s, unsigned workers = 0, int cutoff = 0x7FFF, bool paths = true) {
  mount_or_fail(folder, workers);
  cluster = 4096;
  f_older_date = cutoff;
  s.root = ztBuildTreeList(2);
  ASSERT_NE(s.root, nullptr);
  EXPECT_EQ(level, 0);
  for (ztTLIST* r = s.root; r; r = r->Next) {
    if (!paths) {
      s.order.emplace_back();
      continue;
    }
    std::string p = ztBuildPath(r, 2);
    p = p.substr(3);
    if (!p.empty()) p.pop_back();
    s.by_path[p] = r;
    s.order.push_back(p);
  }
}

struct Totals {
  double file, node, attr, date;
};

void expect_totals(const Scan& s, const std::string& path, Totals t) {
  ASSERT_TRUE(s.by_path.count(path)) << path;
  const ztTLIST* r = s.by_path.at(path);
  EXPECT_EQ(r->file_size, t.file) << path;
  EXPECT_EQ(r->node_size, t.node) << path;
  EXPECT_EQ(r->attr_size, t.attr) << path;
  EXPECT_EQ(r->date_size, t.date) << path;
}

// Invariants of a finished list, and ASib leading to the next sibling.
void check_invariants(const ztTLIST* root) {
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Level, 0);
  EXPECT_EQ(root->Parent, nullptr);
  EXPECT_EQ(root->Prev, nullptr);
  EXPECT_STREQ(root->Name, "<ROOT>");
  std::vector<const ztTLIST*> path{root};  // the ancestors of the record being checked
  std::map<const ztTLIST*, double> children_sum;
  std::map<const ztTLIST*, const ztTLIST*> last_child;
  std::vector<const ztTLIST*> all;
  for (const ztTLIST* r = root; r; r = r->Next) {
    all.push_back(r);
    if (r->Next) {
      EXPECT_EQ(r->Next->Prev, r);
    }
    EXPECT_LE(r->attr_size, r->file_size);
    EXPECT_LE(r->date_size, r->file_size);
    if (r == root) continue;
    ASSERT_NE(r->Parent, nullptr);
    EXPECT_EQ(r->Level, r->Parent->Level + 1);
    // Pre-order: the parent is on the path of the previous record.
    while (path.back() != r->Parent) {
      path.pop_back();
      ASSERT_FALSE(path.empty()) << r->Name << " does not follow its parent's subtree";
    }
    path.push_back(r);
    children_sum[r->Parent] += r->file_size;
    const ztTLIST* before = last_child[r->Parent];
    if (before) {
      EXPECT_LT(std::strcmp(before->Name, r->Name), 0) << before->Name << " / " << r->Name;
      EXPECT_EQ(before->ASib, r);
    } else if (r->Parent == root) {
      EXPECT_EQ(root->ASib, r);
    }
    last_child[r->Parent] = r;
  }
  for (const ztTLIST* r : all) {
    EXPECT_EQ(r->file_size, r->node_size + children_sum[r]) << r->Name;
    if (last_child.count(r->Parent) && last_child[r->Parent] == r) {
      EXPECT_EQ(r->ASib, nullptr) << r->Name;
    }
  }
}

TEST(Scanner, TotalsOfAFixtureTree) {
  (void)kUtc;
  FolderTree t;
  const std::time_t old = utc(1990, 5, 5), fresh = utc(2010, 1, 1);
  t.dir("WINDOWS");
  t.dir("DOS");
  t.dir("UTIL");
  t.file("a0", 0, fresh);
  t.file("a1", 1, fresh);
  t.file("c4096", 4096, fresh);
  t.file("c8192", 8192, fresh);
  t.file("c8193", 8193, old);
  t.file("ro", 100, fresh, 0444);
  t.file("WINDOWS/w1", 5000, old);
  t.file("DOS/d1", 10, fresh);
  t.dir("DOS/SUB");
  t.file("DOS/SUB/s1", 4097, old, 0444);
  t.dir(".dotdir");
  t.file(".dotdir/.dotfile", 1, fresh);
  t.dir("rodir");
  t.file("rodir/r1", 1, fresh);
  chmod(t.path("rodir").c_str(), 0555);
  Scan s;
  scan(t.root(), s, 0, (20 << 9) | (1 << 5) | 1);  // before 1 January 2000
  EXPECT_EQ(s.order, (std::vector<std::string>{"", ".dotdir", "DOS", "DOS\\SUB", "UTIL", "WINDOWS", "rodir"}));
  // Root: files 1+1+1+2+3+1 clusters, five directories; attr: ro and the directories; date: c8193
  // and the directories. Each total also holds everything below.
  expect_totals(s, "", {90112, 57344, 40960, 53248});
  expect_totals(s, "WINDOWS", {8192, 8192, 0, 8192});
  expect_totals(s, "DOS", {16384, 8192, 12288, 12288});
  expect_totals(s, "DOS\\SUB", {8192, 8192, 8192, 8192});
  expect_totals(s, "UTIL", {0, 0, 0, 0});
  expect_totals(s, ".dotdir", {4096, 4096, 4096, 0});
  expect_totals(s, "rodir", {4096, 4096, 0, 0});
  check_invariants(s.root);
  EXPECT_EQ(s.by_path.at("DOS\\SUB")->Level, 2);
  EXPECT_EQ(s.by_path.at("DOS\\SUB")->Parent, s.by_path.at("DOS"));
  EXPECT_EQ(s.by_path.at("DOS")->Parent, s.root);
}

TEST(Scanner, DatesCompareWithTheCutOffAsUnsignedSixteenBitWords) {
  FolderTree t;
  t.file("y2010", 1, utc(2010, 6, 1));  // date word 0x3CC1
  t.file("y2030", 1, utc(2030, 6, 1));  // 0x64C1
  t.file("y2050", 1, utc(2050, 6, 1));  // 0x8CC1: the top bit set
  struct Case {
    int cutoff;
    double date_size;
  } cases[] = {
      {0x7FFF, 2 * K},   // no date given: 2010 and 2030
      {-40927, 1 * K},   // "00-01-01": 0x6021 as a word, 1 January 2028: 2010 only
      {0xA021, 3 * K},   // 1 January 2060: all three
      {0x3CC1, 0},       // the cut-off day itself is not before it
  };
  for (const Case& c : cases) {
    Scan s;
    scan(t.root(), s, 0, c.cutoff);
    EXPECT_EQ(s.root->date_size, c.date_size) << c.cutoff;
    EXPECT_EQ(s.root->file_size, 3 * K);
  }
}

TEST(Scanner, SiblingsInByteOrder) {
  FolderTree t;
  for (const char* d : {"\xc3\xa9", "b", "ABD", "B", "AB", "ABC"}) t.dir(d);
  t.dir("AB/z");
  t.dir("AB/a");
  Scan s;
  scan(t.root(), s);
  // The first differing byte decides, unsigned; a name that begins another comes first.
  EXPECT_EQ(s.order, (std::vector<std::string>{"", "AB", "AB\\a", "AB\\z", "ABC", "ABD", "B", "b", "\xc3\xa9"}));
  check_invariants(s.root);
}

TEST(Scanner, HardLinksCountOnceAtTheFirstLinkAndSymbolicLinksAreNotFollowed) {
  FolderTree t;
  t.file("f", 5000);
  t.dir("A");
  t.dir("B");
  t.hardlink("f", "A/hl");
  t.file("A/x", 1);
  t.hardlink("A/x", "B/y");
  t.symlink_to("../B", "B/loop");
  t.symlink_to("../f", "B/s");
  t.dir("L");
  for (int i = 0; i < 500; ++i) t.symlink_to("../f", "L/l" + std::to_string(i));
  t.fifo("L/pipe");
  Scan s;
  scan(t.root(), s);
  EXPECT_EQ(s.order, (std::vector<std::string>{"", "A", "B", "L"}));
  // f: 2 clusters in the root, and one for each of A, B and L; A/hl nothing; A/x one cluster;
  // B/y nothing; symbolic links and the pipe hold no data and are not listed.
  expect_totals(s, "", {24576, 20480, 12288, 24576});  // backup: the three directories
  expect_totals(s, "A", {4096, 4096, 0, 4096});
  expect_totals(s, "B", {0, 0, 0, 0});
  expect_totals(s, "L", {0, 0, 0, 0});
}

TEST(Scanner, RootWithFilesOnlyOrNothing) {
  FolderTree files;
  files.file("one", 1);
  files.file("two", 4097);
  Scan s;
  scan(files.root(), s);
  EXPECT_EQ(s.root->Next, nullptr);
  EXPECT_EQ(s.root->ASib, nullptr);
  expect_totals(s, "", {12288, 12288, 0, 12288});

  FolderTree empty;
  Scan e;
  scan(empty.root(), e);
  EXPECT_EQ(e.root->Next, nullptr);
  expect_totals(e, "", {0, 0, 0, 0});

  // The first search failing (a drive letter that is not the current drive's): the root alone.
  ztTLIST* lone = ztBuildTreeList(5);
  ASSERT_NE(lone, nullptr);
  EXPECT_STREQ(lone->Name, "<ROOT>");
  EXPECT_EQ(lone->Next, nullptr);
  EXPECT_EQ(lone->file_size, 0);
  EXPECT_EQ(level, 0);
  ztFreeTreeList(lone);
}

TEST(Scanner, ClusterOfZeroCountsWholeBytes) {
  // A drive whose free-space record gives no cluster size: nothing to round to, so each file
  // counts its bytes (an empty one a byte) and each directory a byte.
  FolderTree t;
  t.file("empty", 0);
  t.file("some", 4097);
  t.dir("D");
  t.file("D/one", 1);
  mount_or_fail(t.root());
  cluster = 0;
  ztTLIST* root = ztBuildTreeList(2);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->node_size, 1 + 4097 + 1);
  EXPECT_EQ(root->file_size, 1 + 4097 + 1 + 1);
  ASSERT_NE(root->Next, nullptr);
  EXPECT_EQ(root->Next->file_size, 1);
  ztFreeTreeList(root);
}

// A drive whose root directory lists files of the given sizes and nothing else: sizes no test
// could afford to write.
class ListedFiles final : public pc::dos::Drive {
 public:
  explicit ListedFiles(std::vector<std::pair<std::string, std::int64_t>> files) : files_(std::move(files)) {}
  pc::dos::FreeSpace free_space() override { return {0, 1, 512, 8}; }
  pc::dos::Listing list(std::string_view dir) override {
    pc::dos::Listing listing;
    if (!dir.empty()) return listing;
    listing.readable = true;
    pc::dos::Entry meta;
    meta.attrib = _A_SUBDIR;
    listing.add(".", meta);
    listing.add("..", meta);
    meta.attrib = _A_ARCH;
    for (const auto& [name, size] : files_) {
      meta.size = size;
      ++meta.inode;
      listing.add(name, meta);
    }
    return listing;
  }

 private:
  std::vector<std::pair<std::string, std::int64_t>> files_;
};

TEST(Scanner, SizesPastThirtyTwoBitsCountWhole) {
  FolderTree t;
  mount_or_fail(t.root());
  pc::dos::current_drive().drive = std::make_unique<ListedFiles>(
      std::vector<std::pair<std::string, std::int64_t>>{{"tera", (1LL << 40) + 1}, {"four", 1LL << 32}});
  cluster = 4096;
  f_older_date = 0x7FFF;
  Scan s;
  s.root = ztBuildTreeList(2);
  ASSERT_NE(s.root, nullptr);
  s.by_path[""] = s.root;
  const double want = static_cast<double>((1LL << 40) + 4096 + (1LL << 32));
  expect_totals(s, "", {want, want, 0, want});  // archive bit alone: not in attr_size
  pc::dos::unmount_drive();
}

TEST(Scanner, SumsPastTwoToTheFiftyThreeAreExactAndRoundedOnce) {
  // 2^62 and 1536 bytes on 512-byte clusters: 2^62 + 1536 bytes lies halfway between two doubles
  // (1024 apart there) and rounds to the even one, 2^62 + 2048; its kilobytes are 2^52 + 1.
  FolderTree t;
  mount_or_fail(t.root());
  pc::dos::current_drive().drive = std::make_unique<ListedFiles>(
      std::vector<std::pair<std::string, std::int64_t>>{{"huge", 1LL << 62}, {"small", 1536}});
  cluster = 512;
  f_older_date = 0x7FFF;
  ztTLIST* root = ztBuildTreeList(2);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->file_size, std::ldexp(1.0, 62) + 2048);
  EXPECT_EQ(ztRootTotal.file_size, root->file_size);
  EXPECT_EQ(ztRootTotal.kilobytes, (1ULL << 52) + 1);
  ztFreeTreeList(root);
  pc::dos::unmount_drive();
}

TEST(Scanner, SparseFilesCountTheSpaceTheyOccupy) {
  // A 2^40-byte file with nothing written, read-only and from 1990; one with 8 KiB written, a
  // hole of 1 MiB and 4 KiB more; and one of 3 clusters and a byte, all written, from 2010.
  FolderTree t;
  t.sparse_file("tera", 1LL << 40);
  t.stamp("tera", utc(1990, 6, 1));
  chmod(t.path("tera").c_str(), 0444);
  const int fd = open(t.path("holey").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::vector<char> data(8192, 'h');
  ASSERT_EQ(pwrite(fd, data.data(), 8192, 0), 8192);
  ASSERT_EQ(pwrite(fd, data.data(), 4096, 8192 + (1 << 20)), 4096);
  close(fd);
  t.stamp("holey", utc(2010, 6, 1));
  t.file("written", 3 * 4096 + 1, utc(2010, 6, 1));
  Scan s;
  scan(t.root(), s, 0, 0x2821);  // older: before 1 January 2000
  // tera holds no block: one cluster, in attr_size (read-only) and date_size (1990); holey its
  // three clusters of data; written four clusters.
  expect_totals(s, "", {8 * K, 8 * K, K, K});
}

TEST(Scanner, NamesOfAnyLengthAndByte) {
  FolderTree t;
  const std::string longest(255, 'L');
  const std::string invalid = "x\xff\xc3(";
  const std::string slashed = "a\\b";
  t.dir(longest);
  t.file(longest + "/" + std::string(255, 'f'), 1);
  t.dir(invalid);
  t.file(invalid + "/y", 1);
  t.dir(slashed);
  t.file(slashed + "/z", 1);
  t.dir("a");  // beside "a\b", whose search path begins like a path into it
  t.file("a/w", 1);
  Scan s;
  scan(t.root(), s);
  // The backslash is shown as U+F05C, so that the name cannot read as a path.
  const std::string shown = "a\xEF\x81\x9C" "b";
  for (const std::string& n : {longest, invalid, shown, std::string("a")}) {
    ASSERT_TRUE(s.by_path.count(n)) << n;
    EXPECT_EQ(std::string(s.by_path.at(n)->Name), n);
    EXPECT_EQ(s.by_path.at(n)->file_size, K);
  }
}

TEST(Scanner, ANameHoldingABackslashIsSearchedAsItself) {
  // "a\b" beside "a" holding "b", and "x\*.*" beside "x" holding "*.*", each with files of
  // their own: a\b 3 clusters, a/b 1, x\*.* 2, x/*.* 4 (one byte past 3).
  FolderTree t;
  t.file("a\\b/three", 3 * 4096);
  t.file("a/b/one", 1);
  t.file("x\\*.*/two", 2 * 4096);
  t.file("x/*.*/four", 3 * 4096 + 1);
  const std::string S = "\xEF\x81\x9C";  // U+F05C, the backslash as the program sees it
  for (unsigned workers : {0u, 4u}) {
    SCOPED_TRACE(workers);
    Scan s;
    scan(t.root(), s, workers);
    EXPECT_EQ(s.order, (std::vector<std::string>{"", "a", "a\\b", "a" + S + "b", "x", "x\\*.*", "x" + S + "*.*"}));
    expect_totals(s, "a" + S + "b", {3 * K, 3 * K, 0, 3 * K});
    expect_totals(s, "a\\b", {K, K, 0, K});
    expect_totals(s, "a", {2 * K, K, K, 2 * K});  // b's cluster (a directory: in attr_size too) and its file
    expect_totals(s, "x" + S + "*.*", {2 * K, 2 * K, 0, 2 * K});
    expect_totals(s, "x\\*.*", {4 * K, 4 * K, 0, 4 * K});
    expect_totals(s, "x", {5 * K, K, K, 5 * K});
    // The root: its four directories' clusters and the 3 + 2 + 2 + 5 below them.
    expect_totals(s, "", {16 * K, 4 * K, 4 * K + 2 * K, 16 * K});
  }
}

// Names whose shown form passes the 255 bytes a search returns (each backslash is shown as the
// 3-byte U+F05C, and a U+F05C as U+F05D U+F05C): each is listed shortened with a tail "~N" that no
// sibling has, is searched as itself, and its subtree counts once. As a folder and as an export.
TEST(Scanner, LongShownNamesAreShortenedApartFromEverySibling) {
  const std::string B = "\\", S = "\xEF\x81\x9C", E = "\xEF\x81\x9D";  // U+F05C, U+F05D
  const std::string x250(250, 'x');
  struct Dir {
    std::string stored;    // a directory of the root, holding a file of `clusters` clusters
    int clusters;
    std::string shown;     // as listed
  };
  struct Case {
    std::string what;
    std::vector<Dir> dirs;
  };
  std::string backslashes, stand_ins, escaped;
  for (int i = 0; i < 255; ++i) backslashes += B;
  for (int i = 0; i < 85; ++i) stand_ins += S;
  for (int i = 0; i < 42; ++i) escaped += E + S;
  std::string shown_backslashes;
  for (int i = 0; i < 84; ++i) shown_backslashes += S;
  const std::vector<Case> cases = {
      // 257 bytes shown: cut to 253 and "~1"; its sibling shows 255 bytes and stays whole.
      {"two names that begin alike", {{B + x250 + "xxxx", 25, S + x250 + "~1"}, {B + x250 + "xx", 100, S + x250 + "xx"}}},
      // 765 bytes shown: 84 characters (252 bytes) and "~1".
      {"255 backslashes", {{backslashes, 5, shown_backslashes + "~1"}}},
      // 510 bytes shown: 42 escaped pairs (252 bytes) and "~1".
      {"85 stand-ins", {{stand_ins, 3, escaped + "~1"}}},
      // Eleven that begin alike: "~1" to "~9", then two-digit tails on a start a byte shorter.
      {"eleven names that begin alike", [&] {
         std::vector<Dir> dirs;
         for (int i = 0; i < 11; ++i) {
           const std::string tail = std::to_string(i + 1);
           dirs.push_back({B + x250 + "xx" + static_cast<char>('a' + i), 1, (i < 9 ? S + x250 : S + x250.substr(1)) + "~" + tail});
         }
         return dirs;
       }()},
      // A sibling already shows the first tail's name: the long one takes the next.
      {"a sibling named as the first tail", {{B + x250 + "xxxx", 1, S + x250 + "~2"}, {B + x250 + "~1", 2, S + x250 + "~1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FolderTree t;
    std::string json = R"([1,0,{"timestamp":0},[{"name":"top"})";
    const auto escape = [](const std::string& name) {
      std::string out;
      for (char ch : name) out += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
      return out;
    };
    double total = 0;
    for (const Dir& d : c.dirs) {
      t.file(d.stored + "/f", d.clusters * 4096);
      json += R"(,[{"name":")" + escape(d.stored) + R"("},{"name":"f","dsize":)" + std::to_string(d.clusters * 4096) + "}]";
      total += (d.clusters + 1) * K;
    }
    qtest::ScratchDir elsewhere;
    qtest::write_file(elsewhere / "scan.json", json + "]]");
    for (const std::string& drive : {t.root(), (elsewhere / "scan.json").string()}) {
      SCOPED_TRACE(drive);
      Scan s;
      scan(drive, s);
      EXPECT_EQ(s.by_path.size(), c.dirs.size() + 1);
      EXPECT_EQ(s.root->file_size, total);
      for (const Dir& d : c.dirs) {
        ASSERT_TRUE(s.by_path.count(d.shown)) << d.shown;
        EXPECT_EQ(s.by_path.at(d.shown)->file_size, d.clusters * K) << d.shown;
        EXPECT_LE(std::strlen(s.by_path.at(d.shown)->Name), 255u);
      }
    }
  }
}

TEST(Scanner, TenThousandLevels) {
  FolderTree t;
  constexpr int kDepth = 10000;
  // Made through descriptors: the path is far longer than the host allows in one string.
  int fd = open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  close(openat(fd, "last", O_CREAT | O_WRONLY, 0644));
  close(fd);
  {
    Scan s;
    scan(t.root(), s, 4, 0x7FFF, false);
    ASSERT_EQ(s.order.size(), kDepth + 1u);
    const ztTLIST* deepest = s.root;
    while (deepest->Next) deepest = deepest->Next;
    EXPECT_EQ(deepest->Level, kDepth);
    EXPECT_EQ(s.root->file_size, (kDepth + 1) * K);  // a cluster per directory, one for the file
    EXPECT_EQ(deepest->node_size, K);
    // Each level holds the directories below it and the file: totals handed up level by level.
    for (const ztTLIST* r = s.root; r; r = r->Next) {
      ASSERT_EQ(r->file_size, (kDepth - r->Level + 1) * K) << r->Level;
      ASSERT_EQ(r->date_size, r->file_size) << r->Level;
      ASSERT_EQ(r->node_size, K) << r->Level;
    }
    std::string want = "C:\\";
    for (int i = 0; i < kDepth; ++i) want += "d\\";
    EXPECT_EQ(ztBuildPath(const_cast<ztTLIST*>(deepest), 2), want);
  }
}

TEST(Scanner, AnotherFileSystemCountsOnlyItsEntry) {
  FolderTree t;
  t.dir("mnt");
  t.file("outside", 1);
  if (mount("quarlix-test", t.path("mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  t.dir("mnt/inner");
  t.file("mnt/big", 1 << 20);
  Scan s;
  scan(t.root(), s, 2);
  pc::dos::unmount_drive();
  umount(t.path("mnt").c_str());
  EXPECT_EQ(s.order, (std::vector<std::string>{"", "mnt"}));
  expect_totals(s, "", {2 * K, 2 * K, K, 2 * K});
  expect_totals(s, "mnt", {0, 0, 0, 0});
}

// As root every directory can be read, so this case runs the scan as an unprivileged user: the
// test program again, as user and group 65534, limited to this test.
TEST(Scanner, UnreadableDirectoryStaysWithNothingCounted) {
  if (geteuid() == 0 && !std::getenv("QUARLIX_UNPRIVILEGED_CHILD")) {
    FolderTree t;
    t.dir("locked");
    t.file("locked/inside", 100000);
    t.dir("open");
    t.file("open/f", 1);
    chmod(t.path("locked").c_str(), 0);
    qtest::ChildResult child;
    qtest::in_child({.env = {{"QUARLIX_UNPRIVILEGED_CHILD", t.root()}}, .row = 0, .unprivileged = true},
                    &child);
    if (child.status == 77) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(child.status, 0) << "the unprivileged scan failed:\n" << child.out << child.err;
    return;
  }
  std::unique_ptr<FolderTree> own;
  std::string folder;
  if (const char* given = std::getenv("QUARLIX_UNPRIVILEGED_CHILD")) {
    folder = given;
  } else {  // not root: the mode is enough
    own = std::make_unique<FolderTree>();
    own->dir("locked");
    own->file("locked/inside", 100000);
    own->dir("open");
    own->file("open/f", 1);
    chmod(own->path("locked").c_str(), 0);
    folder = own->root();
  }
  Scan s;
  scan(folder, s, 2);
  EXPECT_EQ(s.order, (std::vector<std::string>{"", "locked", "open"}));
  expect_totals(s, "locked", {0, 0, 0, 0});
  expect_totals(s, "", {3 * K, 2 * K, 2 * K, 3 * K});
}

// The progress box in the trace of a headless machine: the test program again, in a child with
// the machine's settings, scanning the folder it is given and writing the trace.
TEST(ProgressBox, DrawnAtEveryDirectoryBelowTheTopLevel) {
  if (const char* folder = std::getenv("QUARLIX_PROGRESS_CHILD")) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    setfillstyle(SOLID_FILL, LIGHTGRAY);  // a ground the black shadow shows on
    bar(0, 0, 639, 349);
    Scan s;
    scan(folder, s, 2);
    // With the 8 by 8 font: the box from (268, 94) to (372, 118) with a 3-pixel yellow outline,
    // filled blue; its shadow from (273, 97) to (377, 121), outlined and filled black.
    struct Pixel {
      int x, y;
      unsigned colour;
    } pixels[] = {
        {300, 110, BLUE},  {268, 106, YELLOW}, {372, 100, YELLOW},  {320, 94, YELLOW},
        {320, 118, YELLOW}, {376, 110, BLACK}, {300, 121, BLACK},   {270, 121, LIGHTGRAY},
        {376, 94, LIGHTGRAY}, {380, 110, LIGHTGRAY}, {320, 124, LIGHTGRAY}, {264, 106, LIGHTGRAY},
    };
    bool deep = false;  // a directory of Level 2 or more: the box is drawn
    for (const ztTLIST* r = s.root; r; r = r->Next) deep = deep || r->Level >= 2;
    for (const Pixel& p : pixels) {
      EXPECT_EQ(getpixel(p.x, p.y), deep ? p.colour : unsigned{LIGHTGRAY}) << p.x << "," << p.y;
    }
    closegraph();
    return;
  }
  FolderTree one_level, many;
  one_level.file("f", 1);
  one_level.dir("A");
  one_level.dir("B");
  one_level.file("B/g", 1);
  many.file("f", 4096);
  many.dir("A");
  for (int i = 0; i < 40; ++i) many.dir("A/S" + std::to_string(i));
  many.dir("Z");
  many.dir("Z/deeper");

  auto trace_of = [](const std::string& folder) {
    FolderTree out;
    const std::string trace = out.path("trace.txt");
    qtest::ChildResult child;
    qtest::in_child({.env = {{"QUARLIX_PROGRESS_CHILD", folder},
                             {"QUARLIX_VIDEO", "headless"},
                             {"QUARLIX_TRACE", trace}},
                     .row = 0,
                     .unprivileged = false},
                    &child);
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    std::vector<std::string> lines = qtest::read_trace(trace);
    return lines;
  };
  // Directories only at the top level: no box.
  EXPECT_EQ(trace_of(one_level.root()), (std::vector<std::string>{"exit 0"}));
  // The box at each directory made below the top level, showing the clusters counted so far.
  // The root's entries f, A and Z come first (3 clusters of 4 KiB); then each of A's forty adds
  // one: 16, 20, ..., 172 KiB; then Z\deeper: 44 clusters, 176 KiB.
  std::vector<std::string> expected;
  auto box = [&](int kilobytes) {
    expected.push_back("text 320 102 1 1 0 1 15 \"Scanning\"");
    expected.push_back("text 368 111 2 1 0 1 14 \"" + std::to_string(kilobytes) + "\"");
  };
  for (int k = 1; k <= 40; ++k) box(12 + 4 * k);
  box(176);
  expected.push_back("exit 0");
  EXPECT_EQ(trace_of(many.root()), expected);
}

// A generated tree: the scan's totals against the test's own account of what it made.
TEST(Scanner, GeneratedTreeKeepsTheListInvariantsAndTheTotals) {
  FolderTree t;
  std::mt19937 rng(42);
  struct Dir {
    std::string rel;
    double own = 0, attr = 0, date = 0;
    int parent = -1;
  };
  std::vector<Dir> dirs{{""}};
  const int cutoff = (15 << 9) | (1 << 5) | 1;  // 1 January 1995
  for (int i = 0; i < 250; ++i) {
    const int p = static_cast<int>(rng() % dirs.size());
    const std::string name = std::string(1, "aBc._-Zz"[rng() % 8]) + std::to_string(rng() % 50) + "_" + std::to_string(i);
    const std::string rel = dirs[p].rel.empty() ? name : dirs[p].rel + "/" + name;
    t.dir(rel);
    dirs.push_back({rel, 0, 0, 0, p});
    dirs[p].own += K;
    dirs[p].attr += K;
    dirs[p].date += K;
  }
  for (int i = 0; i < 1500; ++i) {
    Dir& d = dirs[rng() % dirs.size()];
    const long long size = (rng() % 4 == 0) ? static_cast<long long>(rng() % 3) * 4096 : rng() % 50000;
    const int year = 1985 + static_cast<int>(rng() % 20);
    const bool ro = rng() % 5 == 0;
    const std::string rel = (d.rel.empty() ? "" : d.rel + "/") + "f" + std::to_string(i);
    t.file(rel, size, utc(year, 6, 1), ro ? 0444 : 0644);
    const double rounded = size <= 4096 ? K : static_cast<double>((size + 4095) / 4096 * 4096);
    d.own += rounded;
    if (ro) d.attr += rounded;
    if (year < 1995) d.date += rounded;
  }
  std::vector<Totals> want(dirs.size(), Totals{0, 0, 0, 0});
  for (int i = static_cast<int>(dirs.size()) - 1; i >= 0; --i) {  // children come after parents
    want[i].node = dirs[i].own;
    want[i].file += dirs[i].own;
    want[i].attr += dirs[i].attr;
    want[i].date += dirs[i].date;
    if (dirs[i].parent >= 0) {
      want[dirs[i].parent].file += want[i].file;
      want[dirs[i].parent].attr += want[i].attr;
      want[dirs[i].parent].date += want[i].date;
    }
  }
  for (unsigned workers : {0u, 6u}) {
    Scan s;
    scan(t.root(), s, workers, cutoff);
    ASSERT_EQ(s.order.size(), dirs.size());
    check_invariants(s.root);
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      std::string path = dirs[i].rel;
      std::replace(path.begin(), path.end(), '/', '\\');
      expect_totals(s, path, want[i]);
    }
  }
}

// Allocation that fails at the n-th record, with a count of the blocks alive.
int alive = 0, fail_at = 0, allocations = 0;
void* counting_allocate(std::size_t n) {
  if (++allocations == fail_at) return nullptr;
  ++alive;
  return std::malloc(n);
}
void counting_release(void* p) {
  --alive;
  std::free(p);
}

TEST(Scanner, OutOfMemoryReleasesEverythingAtAnyPoint) {
  FolderTree t;
  for (const char* d : {"A", "A/A1", "A/A1/deep", "A/A2", "B", "B/B1", "C"}) t.dir(d);
  t.file("A/A1/deep/f", 1);
  mount_or_fail(t.root());
  cluster = 4096;
  ztAllocate = counting_allocate;
  ztRelease = counting_release;
  for (fail_at = 1; fail_at <= 8; ++fail_at) {  // the root and the seven directories
    alive = allocations = 0;
    EXPECT_EQ(ztBuildTreeList(2), nullptr) << fail_at;
    EXPECT_EQ(Tentry, nullptr);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(alive, 0) << "blocks left after failing at allocation " << fail_at;
  }
  fail_at = 0;
  alive = allocations = 0;
  ztTLIST* root = ztBuildTreeList(2);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(alive, 8);
  EXPECT_EQ(ztFreeTreeList(root), 1);
  EXPECT_EQ(alive, 0);
  ztAllocate = std::malloc;
  ztRelease = std::free;
}

// Every allocation of a scan failing in turn, the records' and the C++ heap's alike (the scanner's
// own bookkeeping and the directory search's): each attempt in a child process of its own, so that
// every attempt starts from the same heap and meets the same allocations in the same order.
long allocations_left = 0;  // 0: none fails; n: the n-th allocation from now fails

bool allocation_fails() { return allocations_left > 0 && --allocations_left == 0; }

void* failing_allocate(std::size_t n) {
  if (allocation_fails()) return nullptr;
  ++alive;
  return std::malloc(n);
}

TEST(Scanner, OutOfMemoryAtEveryAllocationLeavesNothingBehind) {
  FolderTree t;
  for (const char* d : {"A", "A/A1", "A/A1/deep", "A/A2", "B", "B/B1", "C"}) t.dir(d);
  t.file("A/A1/deep/f", 1);
  t.file("B/g", 1);
  enum : int { kReleased = 0, kLeft = 1, kScanned = 2, kFailureHidden = 3 };
  int attempts = 0;
  for (long n = 1;; ++n) {
    const pid_t pid = fork();
    if (pid == 0) {
      mount_or_fail(t.root());
      cluster = 4096;
      (void)getdisk();  // the machine is made before the count begins
      ztAllocate = failing_allocate;
      ztRelease = counting_release;
      alive = 0;
      allocations_left = n;
      ztTLIST* root = ztBuildTreeList(2);
      const bool reached = allocations_left == 0;
      allocations_left = 0;
      if (root) _exit(reached ? kFailureHidden : kScanned);
      _exit(alive == 0 && Tentry == nullptr && level == 0 ? kReleased : kLeft);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "allocation " << n;
    if (WEXITSTATUS(status) == kScanned) break;
    EXPECT_EQ(WEXITSTATUS(status), kReleased) << "failing allocation " << n;
    ++attempts;
  }
  EXPECT_GE(attempts, 9);
}

ztTLIST* record(const char* name, ztTLIST* parent, ztTLIST* prev) {
  auto* r = static_cast<ztTLIST*>(std::calloc(1, sizeof(ztTLIST) + std::strlen(name) + 1));
  r->Name = reinterpret_cast<char*>(r + 1);
  std::strcpy(r->Name, name);
  r->Parent = parent;
  r->Prev = prev;
  if (prev) prev->Next = r;
  r->Level = parent ? parent->Level + 1 : 0;
  return r;
}

TEST(PathBuilder, PathsOfRecords) {
  ztTLIST* root = record("<ROOT>", nullptr, nullptr);
  ztTLIST* dos = record("DOS", root, root);
  ztTLIST* a = record("A", root, dos);
  ztTLIST* b = record("B", a, a);
  struct Case {
    ztTLIST* r;
    int drive;
    const char* path;
  } cases[] = {{root, 2, "C:\\"}, {dos, 2, "C:\\DOS\\"}, {b, 0, "A:\\A\\B\\"}, {a, 3, "D:\\A\\"}};
  for (const Case& c : cases) EXPECT_STREQ(ztBuildPath(c.r, c.drive), c.path);

  char* first_call = ztBuildPath(dos, 2);
  char* second_call = ztBuildPath(b, 2);
  EXPECT_EQ(first_call, second_call);
  EXPECT_STREQ(first_call, "C:\\A\\B\\");

  errno = 0;
  EXPECT_EQ(ztBuildPath(nullptr, 2), nullptr);
  EXPECT_EQ(errno, 13);
  EXPECT_STREQ(ztBuildPath(b, 2), "C:\\A\\B\\");  // unchanged by the failed call

  ztAllocate = counting_allocate;
  ztRelease = counting_release;
  alive = 4;  // the four records above
  EXPECT_EQ(ztFreeTreeList(root), 1);
  EXPECT_EQ(alive, 0);
  errno = 0;
  EXPECT_EQ(ztFreeTreeList(nullptr), 0);
  EXPECT_EQ(errno, 13);
  alive = 1;
  EXPECT_EQ(ztFreeTreeList(record("<ROOT>", nullptr, nullptr)), 1);
  EXPECT_EQ(alive, 0);
  ztAllocate = std::malloc;
  ztRelease = std::free;
}

}  // namespace

// The C++ heap of this test program, so that a test can make one of its allocations fail. (GCC
// takes the free in a replaced operator delete for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  if (allocation_fails()) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
