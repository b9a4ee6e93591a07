// The whole program under the limits a user may set (processes, address space, open files), run
// as an unprivileged user where the limit would not bind root: the scan ends normally with the
// total it gives without limits, or, where its own records do not fit, with its one out-of-memory
// line and status 1. Never an abort, never a total short of directories.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/folder_tree.h"
#include "support/process.h"
#include "support/quarlix_run.h"

namespace {

namespace fs = std::filesystem;

// The text drawn right after "DONE!": the total of the scan. Empty when the scan did not end.
std::string done_total(const std::vector<std::string>& trace) {
  for (std::size_t i = 0; i + 1 < trace.size(); ++i)
    if (trace[i].find("\"DONE!\"") != std::string::npos) return trace[i + 1];
  return {};
}

TEST(ResourceLimits, ScanEndsWithTheTotalItHasWithoutThem) {
  qtest::FolderTree t;
  for (int d = 0; d < 60; ++d) {
    std::string dir = std::string("d").append(std::to_string(d % 6));
    if (d >= 6) dir.append("/e").append(std::to_string(d));
    t.dir(dir);
    for (int f = 0; f < 5; ++f) t.file(dir + "/f" + std::to_string(f), 1000 * (d + f + 1));
  }
  const qtest::Outcome unlimited = qtest::run_quarlix(t, "");
  ASSERT_EQ(unlimited.status, 0) << unlimited.output;
  const std::string total = done_total(unlimited.trace_text);
  ASSERT_FALSE(total.empty());

  // A copy of the program and a folder for its traces that the unprivileged user can reach.
  const qtest::ScratchDir open_dir;
  fs::permissions(open_dir.path(), fs::perms::all, fs::perm_options::add);
  const fs::path program = open_dir / "quarlix";
  fs::copy_file(QUARLIX_BINARY, program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);

  struct Case {
    const char* what;
    const char* limit;
    bool records_may_not_fit;
  } cases[] = {
      {"too few processes for one worker", "ulimit -u 1", false},
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs terabytes of addresses
      {"too little address space for the workers' stacks", "ulimit -v 120000", true},
#endif
      {"sixteen open files", "ulimit -n 16", false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string trace = (open_dir / std::string("trace-").append(std::to_string(row++))).string();
    std::vector<std::string> argv = {"bash", "-c", std::string(c.limit) + " && exec \"$0\"", program.string()};
    if (geteuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const qtest::RunResult run = qtest::run(
        argv, qtest::child_environment({"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + t.root(),
                                        "QUARLIX_TRACE=" + trace, "ASAN_OPTIONS=detect_leaks=0"}));
    if (c.records_may_not_fit && run.status == 1) {
      EXPECT_NE((run.out + run.err).find("Not enough memory"), std::string::npos) << run.out << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(done_total(qtest::split_lines(qtest::read_file(trace))), total) << run.err;
  }
}

}  // namespace
