// The program writing the drive it scans as an export (QUARLIX_EXPORT), end to end: for each kind of
// source (a folder, a FAT image, an ncdu export, a gdu export) and each kind of output (plain, gzip,
// zstd), the export read back by the program gives a trace byte for byte the source's (every chart,
// total, tooltip and the disk chart), the real ncdu reads it as the same tree, and the real gdu sums
// it to the disk usage it records, each hard link once. Then the ways writing one fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/export/export_input.h"
#include "dos/export/export_read.h"
#include "dos/export/export_tree.h"
#include "support/files.h"
#include "support/folder_tree.h"
#include "support/process.h"
#include "support/quarlix_run.h"

namespace {

using pc::dos::du_export::ExportTree;
using qtest::FolderTree;

// A zone with summer time, so that dates are shown in local time on both sides of a change.
constexpr const char* kZone = "TZ=Europe/Berlin";

struct Ran {
  int status = -1;
  std::string err;
  std::string trace;
};

// As root every directory can be read: the runs go as an unprivileged user then, so that the
// fixture's locked directory is one the scan cannot read.
std::vector<std::string> as_user(std::vector<std::string> argv) {
  if (geteuid() != 0) return argv;
  argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return argv;
}

// Runs quarlix headless on `drive` with `script`, writing the export to `export_path` (empty:
// none). Its files go into `folder`, which every user may write.
Ran run_quarlix(const std::string& folder, const std::string& drive, const std::string& script,
                const std::string& export_path = "") {
  static int count = 0;
  const std::string id = std::to_string(++count);
  const std::string trace = folder + "/trace-" + id, script_file = folder + "/script-" + id;
  qtest::write_file(script_file, script);
  std::vector<std::string> env = qtest::child_environment(
      {kZone, "QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + drive, "QUARLIX_SCRIPT=" + script_file,
       "QUARLIX_TRACE=" + trace});
  if (!export_path.empty()) env.push_back("QUARLIX_EXPORT=" + export_path);
  const qtest::RunResult r = qtest::run(as_user({QUARLIX_BINARY, "05-01-01"}), env);
  return {r.status, r.err, qtest::read_file(trace)};
}

// The script that shows everything: after the two prompts the disk chart, then on the relative
// chart a hover over each label (its tooltip), a click on the first (its chart), the backup chart
// and the older/newer chart. The labels are found from a first run.
std::string full_script(const std::string& folder, const std::string& drive) {
  const std::string probe = qtest::answer_prompts() + qtest::click(qtest::kExit);
  const Ran first = run_quarlix(folder, drive, probe);
  EXPECT_EQ(first.status, 0) << first.err;
  qtest::Outcome outcome;
  outcome.trace = qtest::parse_trace(first.trace);
  const std::vector<qtest::Chart> charts = qtest::relative_charts(outcome);
  std::string script = qtest::answer_prompts();
  std::vector<qtest::Point> labels;
  if (!charts.empty()) {
    for (std::size_t i = charts[0].begin; i < charts[0].end; ++i) {
      const qtest::TraceLine& t = outcome.trace[i];
      if (t.kind != "text" || t.text.s.empty() || t.text.s.back() != '%' || t.text.s.find(' ') == std::string::npos)
        continue;
      labels.push_back(qtest::label_point(outcome, charts[0], t.text.s.substr(0, t.text.s.rfind(' '))));
    }
  }
  EXPECT_FALSE(labels.empty()) << "no labels on the chart of " << drive;
  for (const qtest::Point& p : labels) script += qtest::move(p) + "wait 1500\n";
  if (!labels.empty()) script += qtest::click(labels.front()) + "wait 500\n" + qtest::click(qtest::kCorner);
  script += qtest::click(qtest::kBackedUp) + "click left\nwait 300\n" + qtest::click(qtest::kOldNew) +
            "click left\nwait 300\n" + qtest::click(qtest::kExit);
  return script;
}

std::string plain_text(const std::string& path) {
  std::string command = "cat";
  if (path.ends_with(".gz")) command = "gzip -dc";
  if (path.ends_with(".zst")) command = "zstd -q -dc";
  const qtest::RunResult r = qtest::run({"sh", "-c", command + " '" + path + "'"}, qtest::child_environment());
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Every path of an export's tree, directories with a trailing slash, in order.
std::vector<std::string> tree_paths(const std::string& text) {
  std::string error;
  pc::dos::du_export::MemoryInput input(text);
  const auto tree = pc::dos::du_export::load_export(input, 0, error);
  EXPECT_TRUE(tree) << error;
  std::vector<std::string> paths;
  if (!tree) return paths;
  struct Step {
    std::uint32_t dir;
    std::string prefix;
  };
  std::vector<Step> todo{{ExportTree::root(), ""}};
  while (!todo.empty()) {
    const Step s = todo.back();
    todo.pop_back();
    const auto& d = tree->directories()[s.dir];
    for (std::uint32_t i = d.first; i < d.first + d.count; ++i) {
      const auto& n = tree->node(i);
      const std::string path = s.prefix + "/" + std::string(n.name_view());
      const bool directory = n.attrib & _A_SUBDIR;
      paths.push_back(directory ? path + "/" : path);
      if (directory) todo.push_back({n.directory, path});
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The disk usage gdu finds in an export as this writer lays it out (one entry a line): the sum of
// the "dsize" of every file, a file marked as a hard link counted at its first name only, and
// 4096 bytes for each directory, which gdu counts so whatever its "dsize".
std::uint64_t gdu_sum(const std::string& text) {
  // The digits after `key` in `line`, or "" where it has none.
  const auto field = [](const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + key.size();
    return line.substr(from, line.find_first_not_of("0123456789", from) - from);
  };
  std::uint64_t sum = 0;
  std::set<std::string> linked;
  for (const std::string& line : qtest::split_lines(text)) {
    if (line.starts_with("[{")) {
      sum += 4096;
      continue;
    }
    if (line.find("\"hlnkc\":true") != std::string::npos && !linked.insert(field(line, "\"ino\":")).second) continue;
    const std::string dsize = field(line, "\"dsize\":");
    if (!dsize.empty()) sum += std::stoull(dsize);
  }
  return sum;
}

class ExportWrite : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ncdu", "gdu", "gzip", "zstd", "setpriv"})
      if (!qtest::program_installed(tool)) GTEST_SKIP() << tool << " is not installed";
    chmod(work_.path().c_str(), 0777);
  }

  std::string work(const std::string& name) const { return (work_ / name).string(); }

  // The folder fixture: every kind of entry the export treats apart.
  void make_folder() {
    tree_.file("a.txt", 5000, qtest::utc(2010, 7, 1));        // summer time
    tree_.dir("sub");
    tree_.hardlink("a.txt", "sub/link");
    tree_.file("empty", 0, qtest::utc(1990, 1, 15));           // winter time
    tree_.sparse_file("sparse", 1 << 20);
    tree_.file(std::string(255, 'L'), 1, qtest::utc(2003, 3, 30, 1, 30));  // at the change to summer time
    tree_.file("bad\xff\xfename", 3, qtest::utc(1999, 12, 31, 23, 59, 59));
    tree_.file("back\\slash", 10);
    tree_.file("ro.txt", 10, qtest::utc(2001, 2, 3), 0444);
    tree_.file(".dot/inside", 4097);
    tree_.file("sub/deep/leaf", 20000, qtest::utc(1995, 5, 5));
    tree_.file("locked/secret", 100000);
    chmod(tree_.path("locked").c_str(), 0);
  }

  // A FAT16 image with attributes set (read-only, hidden, system, no archive) and an entry whose
  // name the format forbids, which the drive leaves out.
  std::string make_fat_image() {
    std::string image = qtest::read_file(QUARLIX_FAT16_IMAGE);
    EXPECT_FALSE(image.empty());
    const std::size_t at = image.find("ONE     BIN");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) image[at + 1] = '*';  // "O*E": a wildcard in a name is damage
    qtest::write_file(work("fat16.img"), image);
    chmod(work("fat16.img").c_str(), 0644);
    return work("fat16.img");
  }

  // An export by a real tool of the folder fixture.
  std::string make_tool_export(const std::string& name, const std::string& command) {
    const std::string path = work(name);
    const qtest::RunResult r = qtest::run({"sh", "-c", command + " '" + path + "' '" + tree_.root() + "' >/dev/null"},
                                          qtest::child_environment());
    EXPECT_EQ(r.status, 0) << r.err;
    chmod(path.c_str(), 0644);
    return path;
  }

  // Nothing in the work folder but the files named.
  void expect_only(const std::set<std::string>& names) const {
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(work_.path()))
      if (!e.path().filename().string().starts_with("trace-") && !e.path().filename().string().starts_with("script-"))
        found.insert(e.path().filename().string());
    EXPECT_EQ(found, names);
  }

  FolderTree tree_;
  qtest::ScratchDir work_;
};

TEST_F(ExportWrite, EveryKindOfSourceReadsBackExactlyAndOtherToolsReadIt) {
  make_folder();
  const struct {
    const char* name;
    std::string drive;
  } sources[] = {
      {"folder", tree_.root()},
      {"fat16", make_fat_image()},
      {"ncdu", make_tool_export("ncdu.json", "ncdu -q -e -o")},
      {"gdu", make_tool_export("gdu.json", "gdu -o")},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string script = full_script(work_.path().string(), source.drive);
    for (const char* ending : {".json", ".json.gz", ".json.zst"}) {
      SCOPED_TRACE(ending);
      const std::string exported = work(std::string("out-") + source.name + ending);
      const Ran scan = run_quarlix(work_.path().string(), source.drive, script, exported);
      ASSERT_EQ(scan.status, 0) << scan.err;
      ASSERT_NE(scan.trace.find("DONE!"), std::string::npos);

      // (a) The export shows what the scan showed.
      const Ran again = run_quarlix(work_.path().string(), exported, script);
      ASSERT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(again.trace, scan.trace);

      // (b) ncdu reads it whole, as the same tree.
      const std::string text = plain_text(exported);
      qtest::write_file(work("plain.json"), text);
      const qtest::RunResult ncdu =
          qtest::run({"ncdu", "-f", work("plain.json"), "-o", work("ncdu-out.json")}, qtest::child_environment());
      EXPECT_EQ(ncdu.status, 0) << ncdu.err;
      EXPECT_EQ(tree_paths(qtest::read_file(work("ncdu-out.json"))), tree_paths(text));

      // (c) gdu sums the files' disk usage it records, each hard link once.
      const qtest::RunResult gdu =
          qtest::run({"gdu", "-f", work("plain.json"), "-n", "-p", "-s", "--no-prefix"}, qtest::child_environment());
      EXPECT_EQ(gdu.status, 0) << gdu.err;
      EXPECT_EQ(std::stoull("0" + gdu.out.substr(gdu.out.find_first_not_of(' '))), gdu_sum(text)) << gdu.out;
    }
  }
}

// A run that cannot write its export ends with one line and status 5, leaving nothing behind, and
// a link at the export's name stays as it was.
TEST_F(ExportWrite, AnExportThatCannotBeWrittenEndsTheRunWithOneLineAndStatus5) {
  tree_.file("f", 10);
  std::filesystem::create_symlink("elsewhere", work("link.json"));
  std::filesystem::create_directory(work("shut"));
  chmod(work("shut").c_str(), 0555);
  const struct {
    const char* what;
    std::string path;
    const char* words;
  } cases[] = {
      {"a link", work("link.json"), "it is a symbolic link"},
      {"an unwritable folder", work("shut/out.json"), "Permission denied"},
      {"a full device", "/dev/full", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran run = run_quarlix(work_.path().string(), tree_.root(), qtest::answer_prompts() + qtest::click(qtest::kExit),
                                c.path);
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.err.rfind("quarlix: cannot write the export " + c.path + " (QUARLIX_EXPORT): ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(std::filesystem::read_symlink(work("link.json")), "elsewhere");
  EXPECT_TRUE(std::filesystem::is_empty(work("shut")));
  expect_only({"link.json", "shut"});
}

// A file-size limit (ulimit -f) reached while the export is written is a write that fails, not
// the end of the process: status 5, one line, and neither the export nor its temporary is left.
TEST_F(ExportWrite, AnExportPastTheFileSizeLimitEndsWithStatus5AndLeavesNothing) {
  for (int i = 0; i < 200; ++i) tree_.file("a-file-with-a-long-name-" + std::to_string(i), 10);
  qtest::write_file(work("script"), qtest::answer_prompts() + qtest::click(qtest::kExit));
  // 8 blocks: 4 KiB or 8 KiB, as the shell counts them; the export holds more than 10 KB.
  const qtest::RunResult run = qtest::run(
      {"sh", "-c", "ulimit -f 8; exec \"$0\"", QUARLIX_BINARY},
      qtest::child_environment({"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + tree_.root(),
                                "QUARLIX_SCRIPT=" + work("script"), "QUARLIX_EXPORT=" + work("out.json")}));
  EXPECT_EQ(run.status, 5) << run.err;
  EXPECT_EQ(run.err, "quarlix: cannot write the export " + work("out.json") + " (QUARLIX_EXPORT): File too large\n");
  expect_only({"script"});
}

// The names that stand for a descriptor are written to that descriptor (here pipes and a file the
// shell opened as 3), the same tree as a file gets; a descriptor that is not open is refused.
TEST_F(ExportWrite, AnExportMayGoToADescriptor) {
  tree_.file("f", 10);
  tree_.file("sub/g", 5000);
  const std::vector<std::string> expected = {"/f", "/sub/", "/sub/g"};
  const auto run_with = [&](const std::string& name) {
    return qtest::run({"sh", "-c", "exec 3>\"$1\"; exec \"$0\"", QUARLIX_BINARY, work("three")},
                      qtest::child_environment({"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + tree_.root(),
                                                "QUARLIX_EXPORT=" + name}));
  };
  const struct {
    const char* name;
    std::string qtest::RunResult::*stream;  // where it goes; null: the file opened as 3
  } cases[] = {{"-", &qtest::RunResult::out},
               {"/dev/stdout", &qtest::RunResult::out},
               {"/dev/stderr", &qtest::RunResult::err},
               {"/dev/fd/3", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qtest::RunResult run = run_with(c.name);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string text = c.stream ? run.*c.stream : qtest::read_file(work("three"));
    EXPECT_TRUE(text.starts_with("[1,2,{\"progname\":\"quarlix\"")) << text;
    EXPECT_EQ(tree_paths(text), expected);
  }
  const qtest::RunResult closed = run_with("/dev/fd/7");
  EXPECT_EQ(closed.status, 5);
  EXPECT_EQ(closed.err, "quarlix: cannot write the export /dev/fd/7 (QUARLIX_EXPORT): no descriptor 7 is open for writing\n");
}

}  // namespace
