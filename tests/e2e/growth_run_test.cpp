// The growth chart end to end: a tree changed by hand after ncdu and gdu exported it, charted
// against each export (QUARLIX_BASELINE) with and without a mouse; an unchanged tree; a FAT image
// against a baseline whose names differ in case; baselines that cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/folder_tree.h"
#include "support/process.h"
#include "support/quarlix_run.h"

namespace {

using qtest::Chart;
using qtest::FolderTree;
using qtest::grouped;
using qtest::Outcome;

// Every file size is a multiple of this, so that no cluster of 64 KiB or less rounds it.
constexpr std::uint64_t u = 65536;
constexpr qtest::Point kGrown{493, 338};

// The growth charts of a run, in order: the trace lines after each `clear` whose heading says
// what the current directory did since the baseline.
std::vector<Chart> growth_charts(const Outcome& run) {
  std::vector<Chart> charts;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= run.trace.size(); ++i) {
    if (i < run.trace.size() && run.trace[i].kind != "clear") continue;
    for (std::size_t j = begin; j < i; ++j) {
      const std::string& s = run.trace[j].text.s;
      if (run.trace[j].kind != "text" || s.size() < 3 || s[1] != ':') continue;
      std::size_t at = std::string::npos;
      for (const char* verb : {" grew ", " shrank ", " has not changed since "})
        if ((at = s.find(verb)) != std::string::npos) break;
      if (at == std::string::npos) continue;
      charts.push_back({begin, i, s.substr(0, at)});
      break;
    }
    begin = i + 1;
  }
  return charts;
}

// The texts of a chart: its heading, its bottom line, its labels and its page box lines.
struct ChartTexts {
  std::string heading, bottom;
  std::vector<std::string> labels, page_lines;
};

ChartTexts texts_of(const Outcome& run, const Chart& chart) {
  ChartTexts t;
  for (std::size_t i = chart.begin; i < chart.end; ++i) {
    const qtest::TraceLine& line = run.trace[i];
    if (line.kind != "text" || line.text.font != 2) continue;
    const std::string& s = line.text.s;
    if (line.text.x == 0 && line.text.y == 0 && s.size() > chart.current.size()) t.heading = s;
    else if (line.text.x == 0 && line.text.vert == 0) t.bottom = s;
    else if (s.back() == '%') t.labels.push_back(s);
    else if (line.text.horiz == 0 && line.text.vert == 2 && line.text.x > 500) t.page_lines.push_back(s);
  }
  return t;
}

// The day a baseline made now is dated, as the heading writes it.
std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%y-%m-%d", std::gmtime(&now));
  return text;
}

class GrowthRun : public testing::Test {
 protected:
  // Before: A (1u), B (1u), C (2u), D (3u), R (1u), K (1u) with K/deep (1u), and 1u of the root's
  // own. Its baselines, by ncdu, gdu and Quarlix itself, are made before each test changes it.
  void SetUp() override {
    for (const char* tool : {"ncdu", "gdu"})
      if (!qtest::program_installed(tool)) GTEST_SKIP() << tool << " is not installed";
    qtest::use_utc();
    for (const auto& [rel, units] : std::map<std::string, int>{{"A/a1", 1}, {"B/b1", 1}, {"C/c1", 2}, {"D/d1", 3},
                                                               {"R/r1", 1}, {"K/k1", 1}, {"K/deep/k2", 1}, {"top", 1}})
      tree_.file(rel, static_cast<std::int64_t>(units * u));
    c_ = tree_.cluster();
    date_ = today();
    for (const auto& [writer, command] : std::map<std::string, std::string>{
             {"ncdu", "ncdu -q -o '" + baseline("ncdu") + "' '" + tree_.root() + "'"},
             {"gdu", "gdu -o '" + baseline("gdu") + "' '" + tree_.root() + "'"}}) {
      const qtest::RunResult made = qtest::run({"sh", "-c", command + " >/dev/null"}, qtest::child_environment());
      ASSERT_EQ(made.status, 0) << writer << ": " << made.err;
    }
    const Outcome made = qtest::run_quarlix_with(
        {{"QUARLIX_DRIVE", tree_.root()}, {"QUARLIX_VIDEO", "headless"}, {"QUARLIX_EXPORT", baseline("quarlix")}});
    ASSERT_EQ(made.status, 0) << "quarlix: " << made.output;
  }

  std::string baseline(const std::string& writer) const { return (exports_ / (writer + ".json")).string(); }

  // After: files added in A (4u) and B (1u), C deleted, N created (2u), D shrunk to 1u, R renamed
  // to S; nothing else changed.
  void change_tree() const {
    tree_.file("A/a2", 4 * u);
    tree_.file("B/b2", 1 * u);
    std::filesystem::remove_all(tree_.path("C"));
    tree_.file("N/n1", 2 * u);
    tree_.file("D/d1", 1 * u);
    std::filesystem::rename(tree_.path("R"), tree_.path("S"));
  }

  Outcome run(const std::string& baseline_file, const std::string& script) const {
    std::map<std::string, std::string> env{{"QUARLIX_DRIVE", tree_.root()}, {"QUARLIX_VIDEO", "headless"},
                                           {"QUARLIX_BASELINE", baseline_file}};
    if (script.empty()) {
      env["QUARLIX_MOUSE"] = "none";
      return qtest::run_quarlix_with(env);
    }
    qtest::write_file(exports_ / "script", script);
    env["QUARLIX_SCRIPT"] = (exports_ / "script").string();
    env["QUARLIX_SNAPSHOTS"] = "@OUT@/snaps";  // a script's snapshots mark places in the trace
    return qtest::run_quarlix_with(env);
  }

  FolderTree tree_;
  qtest::ScratchDir exports_;
  std::uint64_t c_ = 0;
  std::string date_;
};

TEST_F(GrowthRun, WithoutAMouseTheRootsGrowthChartFollowsItsSizeChartWithTheFiguresByHand) {
  change_tree();
  for (const char* writer : {"ncdu", "gdu", "quarlix"}) {
    SCOPED_TRACE(writer);
    const Outcome r = run(baseline(writer), "");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.err, "");
    const std::vector<Chart> sizes = qtest::relative_charts(r), growth = growth_charts(r);
    ASSERT_EQ(sizes.size(), 1u);
    ASSERT_EQ(growth.size(), 1u);
    EXPECT_GT(growth[0].begin, sizes[0].begin);
    EXPECT_EQ(growth[0].current, "C:\\");
    const ChartTexts t = texts_of(r, growth[0]);
    // Grown: A by 4u, N (new) by 2u, B by 1u, S (new) by 1u: 8u, of which 50, 25, 12.5 and 12.5
    // percent, rounded up. Less D's 2u, C's 2u and R's 1u, the root grew 3u. Seven directories
    // before and after, one cluster each.
    EXPECT_EQ(t.heading, "C:\\ grew " + grouped(3 * u) + " Bytes since " + date_);
    EXPECT_EQ(t.bottom, grouped(14 * u + 7 * c_) + " Bytes now, " + grouped(11 * u + 7 * c_) + " Bytes then");
    EXPECT_EQ(t.labels, (std::vector<std::string>{"B +13%", "S +13%", "N +25%", "A +50%"}));
    EXPECT_EQ(t.page_lines, (std::vector<std::string>{"+N", "+S", "-D", "xC", "xR"}));
    EXPECT_EQ(r.trace.back().word, "0");
  }
}

TEST_F(GrowthRun, AnUnchangedTreeHasNotChangedAgainstAnyWritersExport) {
  for (const char* writer : {"ncdu", "gdu", "quarlix"}) {
    SCOPED_TRACE(writer);
    const Outcome r = run(baseline(writer), "");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.err, "");
    const std::vector<Chart> growth = growth_charts(r);
    ASSERT_EQ(growth.size(), 1u);
    const ChartTexts t = texts_of(r, growth[0]);
    EXPECT_EQ(t.heading, "C:\\ has not changed since " + date_);
    EXPECT_EQ(t.bottom, grouped(11 * u + 7 * c_) + " Bytes now, " + grouped(11 * u + 7 * c_) + " Bytes then");
    EXPECT_TRUE(t.labels.empty());
    EXPECT_TRUE(t.page_lines.empty());
    EXPECT_FALSE(qtest::texts_equal(r, "Nothing grew", growth[0].begin, growth[0].end).empty());
  }
}

TEST_F(GrowthRun, APreallocatedFileCountsItsLengthInTheBaselineAsOnTheFolder) {
  // P/pre is u bytes long and holds 4u: the folder counts its length, and so must an export of it
  // that gives both.
  tree_.file("P/pre", static_cast<std::int64_t>(u));
  {
    const int fd = ::open(tree_.path("P/pre").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const int made = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(4 * u));
    ::close(fd);
    if (made != 0) GTEST_SKIP() << "this file system cannot preallocate";
  }
  struct stat st {};
  ASSERT_EQ(::stat(tree_.path("P/pre").c_str(), &st), 0);
  ASSERT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, 4 * u);
  const qtest::ScratchDir again;
  for (const char* writer : {"ncdu", "gdu"}) {
    SCOPED_TRACE(writer);
    const std::string out = (again / (std::string(writer) + ".json")).string();
    const std::string command = std::string(writer) + (writer[0] == 'n' ? " -q" : "") + " -o '" + out + "' '" +
                                tree_.root() + "' >/dev/null";
    ASSERT_EQ(qtest::run({"sh", "-c", command}, qtest::child_environment()).status, 0);
    const Outcome r = run(out, "");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<Chart> growth = growth_charts(r);
    ASSERT_EQ(growth.size(), 1u);
    const ChartTexts t = texts_of(r, growth[0]);
    EXPECT_EQ(t.heading, "C:\\ has not changed since " + date_);
    EXPECT_EQ(t.bottom, grouped(12 * u + 8 * c_) + " Bytes now, " + grouped(12 * u + 8 * c_) + " Bytes then");
  }
}

TEST_F(GrowthRun, ATreeThatOnlyShrankSaysSoAndListsWhatWent) {
  std::filesystem::remove_all(tree_.path("C"));
  tree_.file("D/d1", 1 * u);
  const Outcome r = run(baseline("ncdu"), "");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<Chart> growth = growth_charts(r);
  ASSERT_EQ(growth.size(), 1u);
  const ChartTexts t = texts_of(r, growth[0]);
  // C's 2u and its cluster, and 2u of D.
  EXPECT_EQ(t.heading, "C:\\ shrank " + grouped(4 * u + c_) + " Bytes since " + date_);
  EXPECT_EQ(t.bottom, grouped(7 * u + 6 * c_) + " Bytes now, " + grouped(11 * u + 7 * c_) + " Bytes then");
  EXPECT_TRUE(t.labels.empty());
  EXPECT_EQ(t.page_lines, (std::vector<std::string>{"-D", "xC"}));
  EXPECT_FALSE(qtest::texts_equal(r, "Nothing grew", growth[0].begin, growth[0].end).empty());
}

TEST_F(GrowthRun, WithAMouseTheButtonSwitchesChartsAndClicksDrillDownAndUp) {
  change_tree();
  // The growth chart of the root through the button; down into A by its label and up by the
  // corner; a gone directory's page line does nothing; down into N by its page line; back to
  // the sizes of N.
  std::string script = qtest::answer_prompts() + qtest::click(kGrown);
  const Outcome first = run(baseline("ncdu"), script + "quit\n");
  ASSERT_EQ(first.status, 0) << first.output;
  const std::vector<Chart> root = growth_charts(first);
  ASSERT_EQ(root.size(), 1u);
  const qtest::Point a = qtest::label_point(first, root[0], "A");
  const qtest::Point gone = qtest::page_line_point(first, root[0], "xC");
  const qtest::Point n = qtest::page_line_point(first, root[0], "+N");
  const qtest::Point d = qtest::page_line_point(first, root[0], "-D");
  script += qtest::move(a) + "wait 100\nsnap tooltip\n" + qtest::move(d) + "wait 100\nsnap shrunk\n" + qtest::click(a) + qtest::click(qtest::kCorner) +
            qtest::click(gone) + "click left\nwait 300\n" + qtest::click(n) + qtest::move(kGrown) +
            "wait 100\nsnap note\n" + qtest::click(kGrown) + qtest::click(qtest::kExit);
  const Outcome r = run(baseline("ncdu"), script);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.err, "");

  const std::vector<Chart> charts = growth_charts(r);
  ASSERT_EQ(charts.size(), 4u);
  EXPECT_EQ(charts[0].current, "C:\\");
  EXPECT_EQ(texts_of(r, charts[1]).heading, "C:\\A\\ grew " + grouped(4 * u) + " Bytes since " + date_);
  EXPECT_EQ(texts_of(r, charts[1]).labels, std::vector<std::string>{"A +100%"});
  EXPECT_EQ(texts_of(r, charts[1]).bottom, grouped(5 * u) + " Bytes now, " + grouped(u) + " Bytes then");
  EXPECT_EQ(charts[2].current, "C:\\");
  // A new directory grew by all it holds.
  EXPECT_EQ(texts_of(r, charts[3]).heading, "C:\\N\\ grew " + grouped(2 * u) + " Bytes since " + date_);
  EXPECT_EQ(texts_of(r, charts[3]).bottom, grouped(2 * u) + " Bytes now, 0 Bytes then");
  // The gone directory's clicks drew nothing between the root's chart and N's.
  EXPECT_EQ(qtest::clears(r, charts[2].begin, charts[3].begin), 1);
  // The tooltip over A: its size now, then, and the change, in kilobytes.
  const std::size_t tip = qtest::snap_index(r, "tooltip");
  for (const char* s : {"now 320 Kb", "then 64 Kb", "+256 Kb"})
    EXPECT_FALSE(qtest::texts_equal(r, s, charts[0].begin, tip).empty()) << s;
  // Over D's page line: it shrank from 3u to u.
  const std::size_t shrunk = qtest::snap_index(r, "shrunk");
  for (const char* s : {"now 64 Kb", "then 192 Kb", "-128 Kb"})
    EXPECT_FALSE(qtest::texts_equal(r, s, tip, shrunk).empty()) << s;
  // The button's note says what it switches to, and its caption too.
  EXPECT_FALSE(qtest::texts_equal(r, "Sizes", charts[3].begin, qtest::snap_index(r, "note")).empty());
  EXPECT_FALSE(qtest::texts_equal(r, "Sizes?", charts[3].begin).empty());
  const std::vector<Chart> sizes = qtest::relative_charts(r);
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes.back().current, "C:\\N\\");
  EXPECT_GT(sizes.back().begin, charts[3].begin);
  EXPECT_FALSE(qtest::texts_equal(r, "Grown?", sizes.back().begin).empty());
}

// A pattern of exports is a baseline as it is a drive: a directory for each export under the root.
TEST_F(GrowthRun, APatternOfExportsIsABaselineAsItIsADrive) {
  const std::string before = (exports_ / "*.json").string();
  const qtest::ScratchDir after;
  change_tree();
  for (const char* writer : {"ncdu", "gdu"}) {
    const std::string out = (after / (std::string(writer) + ".json")).string();
    const std::string command = std::string(writer) + (writer[0] == 'n' ? " -q" : "") + " -o '" + out + "' '" +
                                tree_.root() + "' >/dev/null";
    ASSERT_EQ(qtest::run({"sh", "-c", command}, qtest::child_environment()).status, 0) << writer;
  }
  std::filesystem::copy_file(baseline("ncdu"), after / "quarlix.json");  // one export that did not change
  // Each export's directory but the unchanged one grew 3u; a label with no room is listed in the
  // page box instead.
  const struct {
    std::string drive;
    std::string heading;
    std::vector<std::string> grown;  // labels, and the page lines of those listed
  } cases[] = {
      {before, "C:\\ has not changed since " + date_, {}},
      {(after / "*.json").string(), "C:\\ grew " + grouped(6 * u) + " Bytes since " + date_, {"gdu +50%", "ncdu +50%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive);
    const Outcome r = qtest::run_quarlix_with({{"QUARLIX_DRIVE", c.drive},
                                               {"QUARLIX_VIDEO", "headless"},
                                               {"QUARLIX_MOUSE", "none"},
                                               {"QUARLIX_BASELINE", before}});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<Chart> growth = growth_charts(r);
    ASSERT_EQ(growth.size(), 1u);
    const ChartTexts t = texts_of(r, growth[0]);
    EXPECT_EQ(t.heading, c.heading);
    std::vector<std::string> grown = t.labels;
    for (const std::string& line : t.page_lines) grown.push_back(line + " +50%");
    std::sort(grown.begin(), grown.end());
    EXPECT_EQ(grown, c.grown);
  }
}

TEST_F(GrowthRun, ABaselineThatCannotBeReadEndsTheRunAndAnyOtherIsCharted) {
  const std::string text = qtest::read_file(baseline("ncdu"));
  const struct {
    const char* what;
    bool exists;
    std::string bytes;
    const char* words;  // of the one line; null: the run is charted
  } cases[] = {
      {"missing", false, "", "No such file"},
      {"empty", true, "", "empty"},
      {"damaged", true, text.substr(0, text.size() / 2), "truncated"},
      {"not an export", true, "hello", "not a disk-usage export"},
      {"an export of nothing", true, R"([1,0,{},[{"name":"/elsewhere"}]])", nullptr},
      {"another tree", true, R"([1,0,{},[{"name":"/x"},[{"name":"Q"},{"name":"q","dsize":65536}]]])", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (exports_ / "bad.json").string();
    std::filesystem::remove(path);
    if (c.exists) qtest::write_file(path, c.bytes);
    const Outcome r = run(path, "");
    if (!c.words) {
      ASSERT_EQ(r.status, 0) << r.output;
      const std::vector<Chart> growth = growth_charts(r);
      ASSERT_EQ(growth.size(), 1u);
      const ChartTexts t = texts_of(r, growth[0]);
      // Every directory is new; the other tree's Q is gone.
      EXPECT_EQ(t.heading.rfind("C:\\ grew ", 0), 0u) << t.heading;
      std::vector<std::string> lines{"+A", "+B", "+C", "+D", "+K", "+R"};
      if (c.bytes.find("\"Q\"") != std::string::npos) lines.push_back("xQ");
      EXPECT_EQ(t.page_lines, lines);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    const std::string prefix = "quarlix: baseline \"" + path + "\": ";
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(growth_charts(r).empty());
  }
}

// The run waits for a baseline after the scan, serving the machine meanwhile: a baseline from a
// pipe whose writer has stalled still lets a signal end the run, at once and with its status.
TEST(GrowthWait, ASignalEndsARunWaitingForAStalledBaseline) {
  const FolderTree tree;
  tree.file("A/a1", 1000);
  const qtest::ScratchDir dir;
  const std::string fifo = (dir / "baseline").string();
  // More than the reader looks at when it opens the file, then nothing more.
  std::string head = R"([1,0,{},[{"name":"/"})";
  while (head.size() < 10000) head += R"(,{"name":"f)" + std::to_string(head.size()) + R"(","dsize":1})";
  qtest::write_file(dir / "head", head);
  const std::vector<std::string> env = qtest::child_environment(
      {"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + tree.root(), "QUARLIX_BASELINE=" + fifo,
       "QUARLIX_TRACE=" + (dir / "trace").string()});
  const auto start = std::chrono::steady_clock::now();
  // The shell holds the pipe open for writing, and so does the program, which inherits it.
  // timeout signals only the program (--foreground): without it, it signals its whole process group
  // as well, and the program, given a second signal, ends at once without its trace's last line.
  const qtest::RunResult r = qtest::run(
      {"sh", "-c", "mkfifo '" + fifo + "' && exec 3<>'" + fifo + "' && cat '" + (dir / "head").string() +
                       "' >&3 && exec timeout --foreground --preserve-status -s TERM 1 '" QUARLIX_BINARY "'"},
      env);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 128 + 15) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_LT(seconds, 5.0);
  const std::vector<std::string> trace = qtest::split_lines(qtest::read_file(dir / "trace"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "exit 143");
}

// A FAT image made with dosfstools and mtools: DOCS holding A.TXT (1,000 bytes) on a 1.44 MB
// floppy's 512-byte clusters.
class GrowthOnFat : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"mkfs.fat", "mcopy", "mmd"})
      if (!qtest::program_installed(tool) && !std::filesystem::exists(std::string("/usr/sbin/") + tool))
        GTEST_SKIP() << tool << " is not installed";
    qtest::use_utc();
    shell("mkfs.fat -C '" + image_ + "' 1440 >/dev/null && mmd -i '" + image_ + "' ::/DOCS");
    add("A.TXT", 1000);
  }

  void shell(const std::string& command) const {
    const qtest::RunResult done = qtest::run({"sh", "-c", "PATH=$PATH:/usr/sbin; " + command}, qtest::child_environment());
    ASSERT_EQ(done.status, 0) << command << ": " << done.err;
  }
  void add(const std::string& name, std::size_t bytes) const {
    const std::string file = (dir_ / "file").string();
    qtest::write_file(file, std::string(bytes, 'x'));
    shell("mcopy -i '" + image_ + "' '" + file + "' ::/DOCS/" + name);
  }
  Outcome run(const std::map<std::string, std::string>& settings) const {
    std::map<std::string, std::string> env{{"QUARLIX_DRIVE", image_}, {"QUARLIX_VIDEO", "headless"},
                                           {"QUARLIX_MOUSE", "none"}};
    env.insert(settings.begin(), settings.end());
    return qtest::run_quarlix_with(env);
  }
  ChartTexts root_growth(const Outcome& r) const {
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<Chart> growth = growth_charts(r);
    if (growth.size() != 1) {
      ADD_FAILURE() << growth.size() << " growth charts";
      return {};
    }
    return texts_of(r, growth[0]);
  }

  qtest::ScratchDir dir_;
  std::string image_ = (dir_ / "disk.img").string();
};

// The image against an export of itself, written by Quarlix, after mtools added B.TXT
// (3,000 bytes, six clusters) to DOCS.
TEST_F(GrowthOnFat, AnImageAgainstAnExportOfItselfShowsTheFileAddedSince) {
  const std::string base = (dir_ / "base.json").string();
  ASSERT_EQ(run({{"QUARLIX_EXPORT", base}}).status, 0);
  const ChartTexts same = root_growth(run({{"QUARLIX_BASELINE", base}}));
  EXPECT_EQ(same.heading, "C:\\ has not changed since " + today());
  add("B.TXT", 3000);
  const ChartTexts t = root_growth(run({{"QUARLIX_BASELINE", base}}));
  EXPECT_EQ(t.heading, "C:\\ grew 3,072 Bytes since " + today());
  EXPECT_EQ(t.labels, std::vector<std::string>{"DOCS +100%"});
  EXPECT_TRUE(t.page_lines.empty());
  // DOCS's cluster, A.TXT's two and B.TXT's six.
  EXPECT_EQ(t.bottom, "4,608 Bytes now, 1,536 Bytes then");
}

// The image names its directories in capitals; a baseline that writes them in small letters
// matches all the same, since the image compares names without regard to case.
TEST_F(GrowthOnFat, NamesMatchWithoutRegardToCase) {
  add("B.TXT", 1000);
  qtest::write_file(dir_ / "base.json",
                    R"([1,0,{"timestamp":1735732800},[{"name":"/"},[{"name":"docs"},{"name":"a.txt","dsize":1024}]]])");
  const ChartTexts t = root_growth(run({{"QUARLIX_BASELINE", (dir_ / "base.json").string()}}));
  EXPECT_EQ(t.heading, "C:\\ grew 1,024 Bytes since 25-01-01");
  EXPECT_EQ(t.labels, std::vector<std::string>{"DOCS +100%"});
  EXPECT_TRUE(t.page_lines.empty());
  EXPECT_EQ(t.bottom, "2,560 Bytes now, 1,536 Bytes then");
}

}  // namespace
