// What a headless run does with outputs and inputs that cannot be used: a symbolic link where a
// snapshot or the trace goes, a trace on a full device, a snapshot folder that cannot be written,
// a script that is no file or has an endless line, names with control bytes. Each ends with its
// own status and one readable line, and nothing outside the run's output folder changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  std::string what;
  std::function<void(const fs::path& folder)> prepare;  // makes the situation
  std::vector<std::string> settings;  // NAME=VALUE beyond headless video on `drive`; @ is the folder
  int status;
  std::string says;  // a piece of the one line on standard error
};

// Every file, link and folder under `root` except `out`, with what it holds or points at.
std::map<std::string, std::string> everything_but(const fs::path& root, const fs::path& out) {
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (p == out) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_status status = fs::symlink_status(p);
    seen[p.string()] = fs::is_symlink(status)     ? "link to " + fs::read_symlink(p).string()
                       : fs::is_directory(status) ? "folder"
                                                  : qtest::read_file(p);
  }
  return seen;
}

void expect_case(const Case& c) {
  SCOPED_TRACE(c.what);
  qtest::ScratchDir scratch("quarlix-outputs");
  const fs::path& folder = scratch.path();
  fs::create_directories(folder / "drive" / "A");
  qtest::write_file(folder / "drive" / "A" / "a.txt", "some bytes");
  fs::create_directories(folder / "out" / "snaps");
  qtest::write_file(folder / "victim", "not to be touched\n");
  c.prepare(folder);
  const auto before = everything_but(folder, folder / "out");

  std::vector<std::string> settings = {"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + (folder / "drive").string()};
  for (std::string s : c.settings) {
    for (std::size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, folder.string());
    std::erase_if(settings, [&](const std::string& e) { return e.starts_with(s.substr(0, s.find('=') + 1)); });
    settings.push_back(s);
  }
  const qtest::RunResult run = qtest::run({QUARLIX_BINARY}, qtest::child_environment(settings));

  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.err.starts_with("quarlix: ")) << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  const std::string line = run.err.substr(0, run.err.find('\n'));
  EXPECT_TRUE(std::none_of(line.begin(), line.end(),
                           [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
      << run.err;
  EXPECT_EQ(everything_but(folder, folder / "out"), before);
  // A trace that could be written ends with the status: the run stopped at the failure.
  const fs::path trace = folder / "out" / "trace";
  if (fs::is_regular_file(fs::symlink_status(trace))) {
    const std::string lines = qtest::read_file(trace);
    EXPECT_TRUE(lines.ends_with("exit " + std::to_string(c.status) + "\n")) << lines;
  }
}

void nothing(const fs::path&) {}

// `lines` lines of `width` bytes each, newline included: comments, and `quit` as the last.
std::string script_of(int lines, std::size_t width) {
  std::string script;
  for (int i = 1; i < lines; ++i) script += std::string(width - 1, '#') + "\n";
  return script + "quit" + std::string(width - 5, ' ') + "\n";
}

TEST(Outputs, EachUnusableOutputOrInputEndsWithItsStatusAndOneLine) {
  const std::string snaps = "QUARLIX_SNAPSHOTS=@/out/snaps", trace = "QUARLIX_TRACE=@/out/trace";
  const std::vector<Case> cases = {
      {"a link at the first snapshot's name",
       [](const fs::path& f) { fs::create_symlink(f / "victim", f / "out" / "snaps" / "001.png"); },
       {snaps, trace}, 5, "001.png: it is a symbolic link"},
      {"a link pointing nowhere at a named snapshot",
       [](const fs::path& f) {
         qtest::write_file(f / "script", "snap named\nquit\n");
         fs::create_symlink(f / "created", f / "out" / "snaps" / "named.png");
       },
       {snaps, trace, "QUARLIX_SCRIPT=@/script"}, 5, "named.png: it is a symbolic link"},
      {"a link at the trace's name",
       [](const fs::path& f) { fs::create_symlink(f / "victim", f / "out" / "trace"); },
       {trace}, 2, "(QUARLIX_TRACE): it is a symbolic link"},
      // Permissions do not bind root, whom CI runs as; a folder of the kernel's is closed to all.
      geteuid() == 0
          ? Case{"a snapshot folder that cannot be written", nothing, {"QUARLIX_SNAPSHOTS=/sys/kernel"},
                 5, "cannot write the snapshot /sys/kernel/001.png: Permission denied"}
          : Case{"a snapshot folder that cannot be written",
                 [](const fs::path& f) { fs::permissions(f / "out" / "snaps", fs::perms::owner_read | fs::perms::owner_exec); },
                 {snaps}, 5, "/out/snaps/001.png: Permission denied"},
      {"a full device as the trace", nothing, {"QUARLIX_TRACE=/dev/full"}, 5,
       "cannot write the trace /dev/full (QUARLIX_TRACE): No space left on device"},
      {"an endless device as the script", nothing, {"QUARLIX_SCRIPT=/dev/zero"}, 2,
       "/dev/zero (QUARLIX_SCRIPT): it is not a file or a pipe"},
      {"a folder as the script", nothing, {"QUARLIX_SCRIPT=@/drive"}, 2,
       "(QUARLIX_SCRIPT): it is not a file or a pipe"},
      {"a script line past the limit",
       [](const fs::path& f) { qtest::write_file(f / "script", "key a\n" + std::string(5000, 'k') + "\n"); },
       {"QUARLIX_SCRIPT=@/script"}, 2, "line 2 cannot be read (longer than 4096 bytes)"},
      // A script is at most 1 MiB and 100,000 lines: one byte or one line more is refused.
      {"a script one byte past 1 MiB",
       [](const fs::path& f) { qtest::write_file(f / "script", script_of(1024, 1024) + "#"); },
       {"QUARLIX_SCRIPT=@/script"}, 2, "past its limit of 1 MiB (1048576 bytes)"},
      {"a script of 100,001 lines",
       [](const fs::path& f) { qtest::write_file(f / "script", script_of(100'000, 5) + "#\n"); },
       {"QUARLIX_SCRIPT=@/script"}, 2, "past its limit of 100000 lines"},
      {"a pipe that never ends as the script",
       [](const fs::path& f) {
         ASSERT_EQ(mkfifo((f / "out" / "fifo").c_str(), 0600), 0);
         // The writer gives up once the reader has gone (a write to a pipe nobody reads fails).
         ASSERT_EQ(std::system(("(yes '' > " + (f / "out" / "fifo").string() + " 2>/dev/null &)").c_str()), 0);
       },
       {"QUARLIX_SCRIPT=@/out/fifo"}, 2, "past its limit of 100000 lines"},
      {"control bytes in a script line",
       [](const fs::path& f) { qtest::write_file(f / "script", "move \x1b[2J\x01 1\r\n"); },
       {"QUARLIX_SCRIPT=@/script"}, 2, "line 1 cannot be read (X must be 0 to 639 and Y 0 to 349): move \\x1b[2J\\x01 1"},
      {"a newline and an ESC in a name the export repeats",
       [](const fs::path& f) {
         qtest::write_file(f / "scan.json", "[1,0,{\"timestamp\":0},[{\"name\":\"top\"},"
                                            "{\"name\":\"a\\nb\\u001b[2J\"},{\"name\":\"a\\nb\\u001b[2J\"}]]");
       },
       {"QUARLIX_DRIVE=@/scan.json"}, 1, "both named \"a\\nb\\x1b[2J\""},
      {"a newline, an ESC and invalid UTF-8 in the drive's path", nothing,
       {"QUARLIX_DRIVE=@/no\nsuch\x1b]0;title\x07\xff"}, 1, "/no\\nsuch\\x1b]0;title\\x07\\xff\": No such file"},
  };
  for (const Case& c : cases) expect_case(c);
}

TEST(Outputs, AScriptAtItsLimitsRuns) {
  qtest::ScratchDir scratch("quarlix-limits");
  for (const auto& [lines, width] : {std::pair{1024, std::size_t{1024}}, std::pair{100'000, std::size_t{5}}}) {
    qtest::write_file(scratch / "script", script_of(lines, width));
    const qtest::RunResult run = qtest::run(
        {QUARLIX_BINARY}, qtest::child_environment({"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + scratch.path().string(),
                                                    "QUARLIX_SCRIPT=" + (scratch / "script").string()}));
    EXPECT_EQ(run.status, 0) << lines << " lines: " << run.err;
  }
}

// A trace that reaches the file-size limit in the middle of the scan: the run ends there with
// status 5 and one line, and every record the scan had made is still held (the sanitizer build
// reports no leak, which would add its report and change the status).
TEST(Outputs, ATraceFullInTheMiddleOfTheScanEndsWithStatusFive) {
  qtest::ScratchDir scratch("quarlix-full");
  for (int top = 0; top < 20; ++top)
    for (int sub = 0; sub < 10; ++sub) fs::create_directories(scratch / "drive" / std::to_string(top) / std::to_string(sub));
  const qtest::RunResult run = qtest::run(
      {"sh", "-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\"", QUARLIX_BINARY},
      qtest::child_environment({"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + (scratch / "drive").string(),
                                "QUARLIX_TRACE=" + (scratch / "trace").string()}));
  EXPECT_EQ(run.status, 5) << run.err;
  EXPECT_EQ(run.err, "quarlix: cannot write the trace " + (scratch / "trace").string() +
                         " (QUARLIX_TRACE): File too large\n");
}

// The trace and the snapshots on a descriptor: `-`, /dev/stdout, /dev/stderr and /dev/fd/N are the
// descriptor itself, whatever it is (here pipes and a file the shell opened as 3); other links are
// still refused.
TEST(Outputs, TheTraceAndTheSnapshotsMayGoToADescriptor) {
  qtest::ScratchDir scratch("quarlix-descriptors");
  fs::create_directories(scratch / "drive");
  const std::vector<std::string> base = {"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + (scratch / "drive").string()};
  const auto run_with = [&](const std::string& setting) {
    std::vector<std::string> env = base;
    env.push_back(setting);
    return qtest::run({"sh", "-c", "exec 3>\"$1\"; exec \"$0\"", QUARLIX_BINARY, (scratch / "three").string()},
                      qtest::child_environment(env));
  };
  const auto is_trace = [](const std::string& text) { return text.starts_with("text ") && text.ends_with("\nexit 0\n"); };
  for (const std::string name : {"-", "/dev/stdout"}) {
    const qtest::RunResult run = run_with("QUARLIX_TRACE=" + name);
    EXPECT_EQ(run.status, 0) << name << run.err;
    EXPECT_TRUE(is_trace(run.out)) << name << run.out;
  }
  qtest::RunResult run = run_with("QUARLIX_TRACE=/dev/stderr");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(is_trace(run.err)) << run.err;
  run = run_with("QUARLIX_TRACE=/dev/fd/3");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(is_trace(qtest::read_file(scratch / "three")));
  // Without a script the run shows three screens: three whole PNGs, one after the other.
  run = run_with("QUARLIX_SNAPSHOTS=-");
  EXPECT_EQ(run.status, 0) << run.err;
  std::size_t pngs = 0;
  for (std::size_t at = 0; (at = run.out.find("\x89PNG\r\n", at)) != std::string::npos; ++at) ++pngs;
  EXPECT_EQ(pngs, 3u);
  EXPECT_TRUE(run.out.ends_with(std::string("IEND\xae\x42\x60\x82", 8))) << run.out.size();
  // Not a descriptor's name: a link, followed by nothing, and a descriptor that is not open.
  run = run_with("QUARLIX_TRACE=/proc/self/fd/1");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("it is a symbolic link"), std::string::npos) << run.err;
  run = run_with("QUARLIX_TRACE=/dev/fd/9");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("no descriptor 9 is open for writing"), std::string::npos) << run.err;
}

// A run started with standard output and error closed: the trace, opened after them, must not
// take descriptor 1 or 2 and receive the program's message about the drive.
TEST(Outputs, ClosedStandardDescriptorsAreNotTakenByTheTrace) {
  qtest::ScratchDir scratch("quarlix-closed");
  const fs::path trace = scratch / "trace";
  for (const std::string closing : {"2>&-", "1>&- 2>&-", "0<&- 1>&- 2>&-"}) {
    SCOPED_TRACE(closing);
    const qtest::RunResult run = qtest::run(
        {"sh", "-c", "exec \"$0\" " + closing, QUARLIX_BINARY},
        qtest::child_environment({"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + (scratch / "none").string(),
                                  "QUARLIX_TRACE=" + trace.string()}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(qtest::read_file(trace), "exit 1\n");
  }
}

}  // namespace
