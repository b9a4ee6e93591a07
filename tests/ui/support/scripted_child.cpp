/*
 * Lets a test run its body in a child process that has its own script and settings. The parent
 * prepares a temporary folder, passes the settings to run_process and checks the result; the child
 * takes the early return in the same function. The parent's answer is false whatever the child
 * did, and failures show up through the expectations.
 */
#include "scripted_child.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "subprocess.h"

namespace testsupport {
namespace {

constexpr const char* kChildVariable = "QUARLIX_TEST_CHILD";
constexpr const char* kDirVariable = "QUARLIX_TEST_DIR";

std::string current_test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

std::string replace_dir(std::string value, const std::string& dir) {
  for (std::size_t at; (at = value.find("@DIR@")) != std::string::npos;)
    value.replace(at, 5, dir);
  return value;
}

}  // namespace

bool in_scripted_child(const std::string& script, int row,
                       const std::map<std::string, std::string>& env) {
  const std::string test = current_test_name();
  const std::string child_id = test + "#" + std::to_string(row);
  // Comes before any folder is made, so a child only compares ids: "Suite.Name#1" matches row 1
  // and no other.
  if (const char* running = std::getenv(kChildVariable)) return child_id == running;

  TempDir dir;
  const std::string script_path = dir.file("script.txt");
  write_file(script_path, script);
  std::map<std::string, std::string> settings = {
      {"QUARLIX_VIDEO", "headless"},
      {"QUARLIX_SCRIPT", script_path},
      {"QUARLIX_TRACE", dir.file("trace.txt")},
      {kChildVariable, child_id},
      {kDirVariable, dir.path()},
  };
  // The caller's settings come last and win over the defaults, with the folder's path put in.
  for (const auto& [name, value] : env) settings[name] = replace_dir(value, dir.path());

  // This path names the running test binary itself, wherever it was built.
  const ProcessResult result =
      run_process("/proc/self/exe", {"--gtest_filter=" + test}, settings);
  EXPECT_EQ(result.status, 0) << "row " << row << " of " << test << ":\n" << result.output;
  // Guards against a child that ends with status 0 without having run the test.
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos)
      << "row " << row << " of " << test << " did not run:\n" << result.output;
  return false;
}

std::string child_dir() {
  const char* dir = std::getenv(kDirVariable);
  return dir ? dir : "";
}

}  // namespace testsupport
