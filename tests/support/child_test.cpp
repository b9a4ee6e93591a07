/*
 * Runs the current test again in a child process of the same binary and collects its exit status
 * and output. One call serves both sides: the variable named by kChildVariable tells the child
 * which test and row it stands for, and its absence marks the parent. The parent passes that
 * identity and the scratch folder through the environment, waits for the child to end, then
 * returns false so that the caller skips the body.
 */
#include "support/child_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace qtest {
namespace {

constexpr const char* kChildVariable = "QUARLIX_TEST_CHILD";
constexpr const char* kDirVariable = "QUARLIX_TEST_DIR";

// Needs a running test, because current_test_info() is null outside one.
std::string current_test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// The search restarts at the front after each replacement, so dir must not contain the marker
// itself.
std::string replace_dir(std::string value, const std::string& dir) {
  for (std::size_t at; (at = value.find("@DIR@")) != std::string::npos;)
    value.replace(at, 5, dir);
  return value;
}

}  // namespace

bool in_child(const ChildSettings& settings, ChildResult* result) {
  const std::string test = current_test_name();
  const std::string child_id = test + "#" + std::to_string(settings.row);
  // In the child for "Suite.Name#2", the calls for rows 0 and 1 return false here without starting
  // further processes or touching result.
  if (const char* running = std::getenv(kChildVariable)) return child_id == running;

  const ScratchDir dir;
  const std::string folder = dir.path().string();
  std::vector<std::string> argv = {"/proc/self/exe", "--gtest_filter=" + test};
  if (settings.unprivileged && geteuid() == 0) {
    // The build folder may be closed to other users: a copy of the binary in the open folder.
    namespace fs = std::filesystem;
    const fs::path copy = dir / "test-binary";
    fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
    // The other user must be able to enter this folder to run the copy, and to write files such as
    // the trace there.
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy.string(),
            "--gtest_filter=" + test};
  }
  std::vector<std::string> extra = {std::string(kChildVariable) + "=" + child_id,
                                    std::string(kDirVariable) + "=" + folder};
  for (const auto& [name, value] : settings.env) extra.push_back(name + "=" + replace_dir(value, folder));
  const RunResult ran = run(argv, child_environment(extra));
  *result = {ran.status, ran.out, ran.err};
  return false;
}

bool in_scripted_child(const std::string& script, int row,
                       const std::map<std::string, std::string>& env) {
  // The child already has its environment from the parent, so script and env go unused here.
  if (std::getenv(kChildVariable)) return in_child({.env = {}, .row = row, .unprivileged = false}, nullptr);
  const ScratchDir scripts;
  const std::string script_path = (scripts / "script.txt").string();
  write_file(script_path, script);
  ChildSettings settings{.env = {{"QUARLIX_VIDEO", "headless"},
                                 {"QUARLIX_SCRIPT", script_path},
                                 {"QUARLIX_TRACE", "@DIR@/trace.txt"}},
                         .row = row,
                         .unprivileged = false};
  // The caller's entries come last and replace the defaults of the same name.
  for (const auto& [name, value] : env) settings.env[name] = value;
  ChildResult result;
  in_child(settings, &result);
  const std::string test = current_test_name();
  const std::string printed = result.out + result.err;
  EXPECT_EQ(result.status, 0) << "row " << row << " of " << test << ":\n" << printed;
  // Status 0 alone is not enough: a filter that matches no test, or an early exit(0) in the body,
  // also gives 0.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos)
      << "row " << row << " of " << test << " did not run:\n" << printed;
  return false;
}

std::string child_dir() {
  const char* dir = std::getenv(kDirVariable);
  return dir ? dir : "";
}

}  // namespace qtest
