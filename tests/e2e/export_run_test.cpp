// The whole program on disk-usage exports that the real ncdu and gdu write of a fixture tree at
// test time, plain, gzipped and zstd-compressed: the total under DONE!, the disk chart, the backup
// chart and the older/newer chart against totals worked out from the tree by the drive's rules,
// and the same tree read as a folder, which differs only by its clusters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/folder_tree.h"
#include "support/process.h"
#include "support/quarlix_run.h"

namespace {

using qtest::FolderTree;
using qtest::grouped;
using qtest::Outcome;

struct FixtureFile {
  std::string path;
  std::size_t bytes;
  int year;  // of its last write
  mode_t mode = 0644;
};

const std::string kLongName(255, 'L');
const std::string kBadUtf8 = "bad\xff\xfename";
// Four directories: "back\slash", sub, sub/deep, sub/deep/deeper. sub/link is a second name of
// a.txt.
const std::vector<FixtureFile> kFiles = {
    {"a.txt", 5000, 2010},        {".hidden", 100, 1990},     {"empty", 0, 1990},
    {"ro.txt", 10, 2010, 0444},   {kLongName, 1, 2010},       {kBadUtf8, 1, 1990},
    {"back\\slash/inner.txt", 3000, 2010}, {"sub/deep/deeper/leaf.txt", 20000, 1990},
};
constexpr int kSubdirectories = 4;

// What a chart run must show, worked out by the rules.
struct Expected {
  std::uint64_t total = 0;    // every counted byte, subdirectories included
  std::uint64_t archive = 0;  // files whose only attribute is archive: they need backing up
  std::uint64_t older = 0;    // files last written before the date, and every subdirectory
};

class ExportRun : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ncdu", "gdu", "gzip", "zstd"})
      if (!qtest::program_installed(tool)) GTEST_SKIP() << tool << " is not installed";
    qtest::use_utc();
    for (const FixtureFile& f : kFiles) {
      const std::string path = tree_.path(f.path);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      qtest::write_file(path, std::string(f.bytes, 'x'));  // written, so that it holds blocks
      chmod(path.c_str(), f.mode);
      tree_.stamp(f.path, qtest::utc(f.year, 6, 1));
    }
    tree_.hardlink("a.txt", "sub/link");
  }

  // Disk usage as the writers measure it: the blocks the file holds.
  std::uint64_t measured(const std::string& rel) const {
    struct stat st {};
    EXPECT_EQ(lstat(tree_.path(rel).c_str(), &st), 0) << rel;
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
  }

  // By the rules: each counted file rounded up to whole clusters of `cluster` bytes and at least
  // one, of `size_of` its size; each subdirectory one cluster. `both_links`: the hard-linked pair
  // counts twice (gdu marks only one of the two as a link); `mode_known`: a file without the
  // owner's write permission is read-only (gdu writes no mode).
  template <typename SizeOf>
  Expected expect(std::uint64_t cluster, SizeOf size_of, bool both_links, bool mode_known) const {
    Expected e;
    const auto occupied = [&](std::uint64_t bytes) { return std::max<std::uint64_t>(1, (bytes + cluster - 1) / cluster) * cluster; };
    std::vector<FixtureFile> files = kFiles;
    if (both_links) files.push_back({"sub/link", 5000, 2010});
    for (const FixtureFile& f : files) {
      const std::uint64_t bytes = occupied(size_of(f));
      e.total += bytes;
      const bool hidden = f.path[0] == '.';
      const bool read_only = mode_known && !(f.mode & 0200);
      if (!hidden && !read_only) e.archive += bytes;
      if (f.year < 2000) e.older += bytes;
    }
    e.total += kSubdirectories * cluster;
    e.older += kSubdirectories * cluster;
    return e;
  }

  Outcome run_on(const std::string& drive) const {
    const std::string script = qtest::answer_prompts() + qtest::click(qtest::kBackedUp) + "click left\nwait 300\n" +
                               qtest::click(qtest::kOldNew) + "click left\nwait 300\n" + qtest::click(qtest::kExit);
    const qtest::ScratchDir scripts;
    qtest::write_file(scripts / "script", script);
    return qtest::run_quarlix_with({{"QUARLIX_DRIVE", drive}, {"QUARLIX_VIDEO", "headless"},
                                    {"QUARLIX_SCRIPT", (scripts / "script").string()}},
                                   {"00-01-01"});
  }

  static void check_charts(const Outcome& run, const Expected& e, bool whole_drive) {
    ASSERT_EQ(run.status, 0) << run.output;
    const auto shown = [&](const std::string& s) { return !qtest::texts_equal(run, s).empty(); };
    // DONE! and the kilobytes under it.
    const auto done = qtest::texts_equal(run, "DONE!");
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(run.trace[done.front() + 1].text.s, std::to_string(e.total / 1024));
    if (whole_drive) {
      EXPECT_TRUE(shown("Drive C: is 100% full"));
      EXPECT_TRUE(shown(grouped(e.total) + " bytes are used out of the " + grouped(e.total) + " available"));
      EXPECT_TRUE(shown("0 bytes are free"));
    }
    EXPECT_TRUE(shown(grouped(e.archive) + " Bytes require backup in the current directory"));
    EXPECT_TRUE(shown(grouped(e.total - e.older) + " Bytes are in newer files"));
    EXPECT_TRUE(shown(grouped(e.older) + " Bytes are in older files"));
  }

  FolderTree tree_;
  qtest::ScratchDir exports_;
};

TEST_F(ExportRun, ChartsOfRealExportsAgreeWithTheTreeByHand) {
  const auto measured_size = [&](const FixtureFile& f) { return measured(f.path); };
  const struct {
    const char* writer;
    std::string command;
    Expected expected;
  } writers[] = {
      {"ncdu", "ncdu -q -e -o '" + (exports_ / "ncdu.json").string() + "' '" + tree_.root() + "'",
       expect(512, measured_size, false, true)},
      {"gdu", "gdu -o '" + (exports_ / "gdu.json").string() + "' '" + tree_.root() + "'",
       expect(512, measured_size, true, false)},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.writer);
    const qtest::RunResult made = qtest::run({"sh", "-c", w.command + " >/dev/null"}, qtest::child_environment());
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string plain = (exports_ / (std::string(w.writer) + ".json")).string();
    const qtest::RunResult packed = qtest::run(
        {"sh", "-c", "gzip -c '" + plain + "' >'" + plain + ".gz' && zstd -q -c '" + plain + "' >'" + plain + ".zst'"},
        qtest::child_environment());
    ASSERT_EQ(packed.status, 0) << packed.err;
    for (const std::string& file : {plain, plain + ".gz", plain + ".zst"}) {
      SCOPED_TRACE(file);
      check_charts(run_on(file), w.expected, true);
    }
  }
}

// The same tree as a folder: its clusters are the file system's, and a written file counts its length.
TEST_F(ExportRun, TheSameTreeAsAFolderDiffersOnlyByItsClusters) {
  const std::uint64_t cluster = tree_.cluster();
  const auto length = [](const FixtureFile& f) { return static_cast<std::uint64_t>(f.bytes); };
  check_charts(run_on(tree_.root()), expect(cluster, length, false, true), false);
}

TEST_F(ExportRun, BadExportEndsTheRunWithOneLineAndStatusOne) {
  const std::string plain = (exports_ / "scan.json").string();
  ASSERT_EQ(qtest::run({"ncdu", "-q", "-o", plain, tree_.root()}, qtest::child_environment()).status, 0);
  const std::string text = qtest::read_file(plain);
  const struct {
    const char* what;
    std::string bytes;
    const char* words;
  } cases[] = {
      {"truncated", text.substr(0, text.size() / 2), "the file is truncated"},
      {"major version 2", "[2" + text.substr(2), "major version 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qtest::write_file(exports_ / "bad.json", c.bytes);
    const Outcome run = run_on((exports_ / "bad.json").string());
    EXPECT_EQ(run.status, 1);
    const std::string prefix = "quarlix: drive C: cannot open \"" + (exports_ / "bad.json").string() + "\": ";
    EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

}  // namespace
