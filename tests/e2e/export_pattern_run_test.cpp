// The whole program on a pattern of exports of four fixture trees written at test time by the
// real ncdu (plain), the real gdu (gzip), Quarlix itself (zstd) and ncdu again (plain): DONE!, the
// disk chart, the root chart, a drill-down by a label and one by a page box line, against figures
// worked out by hand; and every kind of bad pattern ending the run with one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/folder_tree.h"
#include "support/process.h"
#include "support/quarlix_run.h"

namespace {

using qtest::grouped;
using qtest::Outcome;

// A label's percentage: the slice's share of the chart, rounded up.
std::string label(const std::string& name, std::uint64_t part, std::uint64_t whole) {
  return name + " " + std::to_string((part * 100 + whole - 1) / whole) + "%";
}

class ExportPatternRun : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ncdu", "gdu", "gzip", "zstd"})
      if (!qtest::program_installed(tool)) GTEST_SKIP() << tool << " is not installed";
    // Four machines' trees. shared.bin is one file with a name in east, db and mail, scanned by
    // each, marked as a link (ncdu gives east's and mail's the same device and inode): each
    // export counts it. data.bin and data.link are one file within east: once.
    tree_.file("east/logs/app.log", 2000000);
    tree_.file("east/data.bin", 20000);
    tree_.hardlink("east/data.bin", "east/data.link");
    tree_.file("east/shared.bin", 12000);
    tree_.file("west/video/v.bin", 3000000);
    tree_.file("west/tmp.bin", 3000);
    tree_.file("db/tables/t.bin", 2000);
    tree_.file("db/small.bin", 1000);
    tree_.hardlink("east/shared.bin", "db/shared.bin");
    tree_.file("mail/inbox/m.bin", 500000);
    tree_.hardlink("east/shared.bin", "mail/shared.bin");
    // Two files named web, in folders of their own.
    const std::string s = scans_.path().string();
    make("mkdir -p '" + s + "/a' '" + s + "/b' '" + s + "/c' '" + s + "/d'");
    make("ncdu -q -e -o '" + s + "/a/web.json' '" + tree_.path("east") + "'");
    make("gdu -o - '" + tree_.path("west") + "' | gzip >'" + s + "/b/web.json.gz'");
    const Outcome written = qtest::run_quarlix_with(
        {{"QUARLIX_DRIVE", tree_.path("db")}, {"QUARLIX_VIDEO", "headless"}, {"QUARLIX_EXPORT", s + "/c/db.json.zst"}});
    ASSERT_EQ(written.status, 0) << written.output;
    make("ncdu -q -e -o '" + s + "/d/mail.json' '" + tree_.path("mail") + "'");
  }

  static void make(const std::string& command) {
    const qtest::RunResult made = qtest::run({"sh", "-c", "{ " + command + "; } >/dev/null"}, qtest::child_environment());
    ASSERT_EQ(made.status, 0) << command << ": " << made.err;
  }

  // Disk usage as the writers measure it: the blocks the file holds.
  std::uint64_t measured(const std::string& rel) const {
    struct stat st {};
    EXPECT_EQ(lstat(tree_.path(rel).c_str(), &st), 0) << rel;
    return static_cast<std::uint64_t>(st.st_blocks) * 512;
  }

  Outcome run_on(const std::string& drive, const std::string& script) const {
    const qtest::ScratchDir scripts;
    qtest::write_file(scripts / "script", script);
    return qtest::run_quarlix_with(
        {{"QUARLIX_DRIVE", drive}, {"QUARLIX_VIDEO", "headless"}, {"QUARLIX_SCRIPT", (scripts / "script").string()}});
  }

  qtest::FolderTree tree_;
  qtest::ScratchDir scans_;
};

TEST_F(ExportPatternRun, FourMachinesAreOneDriveWithADirectoryEach) {
  // By hand: each directory's total is its files' measured sizes and a cluster per subdirectory;
  // the root's own share is a cluster for each export's directory.
  const std::uint64_t logs = measured("east/logs/app.log");
  const std::uint64_t web = logs + measured("east/data.bin") + measured("east/shared.bin") + 512;
  const std::uint64_t web1 = measured("west/video/v.bin") + measured("west/tmp.bin") + 512;
  // db's export is Quarlix's own: each file counts as that scan counted it, its length in whole
  // clusters of the folder's file system (which the export records), at least one, as the export
  // counts alone; its subdirectory takes one of the drive's 512-byte clusters.
  struct statvfs fs {};
  ASSERT_EQ(statvfs(tree_.path("db").c_str(), &fs), 0);
  const std::uint64_t cluster = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  const auto scanned = [cluster](std::uint64_t length) { return std::max<std::uint64_t>(1, (length + cluster - 1) / cluster) * cluster; };
  const std::uint64_t tables = scanned(2000);
  const std::uint64_t db = tables + scanned(1000) + scanned(12000) + 512;
  const std::uint64_t mail = measured("mail/inbox/m.bin") + measured("mail/shared.bin") + 512;
  const std::uint64_t total = web + web1 + db + mail + 4 * 512;
  // db's slice is under 3 degrees, so it is listed in the page box, after the root's own share.
  ASSERT_LT(db * 120, total);

  const std::string pattern = "E:" + scans_.path().string() + "/*/*";
  const Outcome root = run_on(pattern, qtest::answer_prompts() + "quit\n");
  ASSERT_EQ(root.status, 0) << root.output;
  const std::vector<qtest::Chart> charts = qtest::relative_charts(root);
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(charts[0].current, "E:\\");
  const auto shown = [](const Outcome& run, const std::string& s) { return !qtest::texts_equal(run, s).empty(); };
  const auto done = qtest::texts_equal(root, "DONE!");
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(root.trace[done.front() + 1].text.s, std::to_string(total / 1024));
  EXPECT_TRUE(shown(root, "Drive E: is 100% full"));
  EXPECT_TRUE(shown(root, grouped(total) + " bytes are used out of the " + grouped(total) + " available"));
  EXPECT_TRUE(shown(root, label("web", web, total)));
  EXPECT_TRUE(shown(root, label("web~1", web1, total)));
  EXPECT_TRUE(shown(root, label("mail", mail, total)));
  const qtest::Point db_line = qtest::page_line_point(root, charts[0], "db");
  qtest::page_line_point(root, charts[0], "<ROOT>");

  const Outcome run = run_on(pattern, qtest::answer_prompts() + qtest::click(qtest::label_point(root, charts[0], "web")) +
                                          qtest::click(qtest::kCorner) + qtest::click(db_line) + qtest::click(qtest::kExit));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<qtest::Chart> walk = qtest::relative_charts(run);
  ASSERT_EQ(walk.size(), 4u);
  EXPECT_EQ(walk[1].current, "E:\\web\\");
  EXPECT_EQ(walk[2].current, "E:\\");
  EXPECT_EQ(walk[3].current, "E:\\db\\");
  EXPECT_FALSE(qtest::texts_equal(run, label("logs", logs, web), walk[1].begin, walk[1].end).empty());
  EXPECT_FALSE(qtest::texts_equal(run, label("tables", tables, db), walk[3].begin, walk[3].end).empty());

  // The same exports as the baseline count alike, so nothing grew anywhere.
  const Outcome same = qtest::run_quarlix_with(
      {{"QUARLIX_DRIVE", pattern}, {"QUARLIX_VIDEO", "headless"}, {"QUARLIX_MOUSE", "none"}, {"QUARLIX_BASELINE", pattern.substr(2)}});
  ASSERT_EQ(same.status, 0) << same.output;
  const auto unchanged = std::count_if(same.trace.begin(), same.trace.end(), [](const qtest::TraceLine& line) {
    return line.kind == "text" && line.text.s.starts_with("E:\\ has not changed since ");
  });
  EXPECT_EQ(unchanged, 1);
}

TEST_F(ExportPatternRun, ABadPatternEndsTheRunWithOneLineNamingTheFile) {
  const std::string s = scans_.path().string();
  for (const char* folder : {"x", "y", "z/old.json"}) std::filesystem::create_directories(scans_ / folder);
  qtest::write_file(scans_ / "x/notes.json", "these are notes");
  const std::string text = qtest::read_file(scans_ / "a/web.json");
  qtest::write_file(scans_ / "y/web.json", text.substr(0, text.size() / 2));
  const struct {
    std::string pattern;
    std::string line;
  } cases[] = {
      {s + "/*/*.txt", "no file matches \"" + s + "/*/*.txt\""},
      {s + "/[ax]/*", "cannot open \"" + s + "/x/notes.json\": not a disk-usage export"},
      {s + "/[ay]/*", "cannot open \"" + s + "/y/web.json\": the export ends early"},
      {s + "/[az]/*", "cannot open \"" + s + "/z/old.json\": a folder, not a disk-usage export"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const Outcome run = qtest::run_quarlix_with({{"QUARLIX_DRIVE", c.pattern}, {"QUARLIX_VIDEO", "headless"}});
    EXPECT_EQ(run.status, 1);
    const std::string line = "quarlix: drive C: " + c.line;
    EXPECT_EQ(run.err.substr(0, line.size()), line);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

}  // namespace
