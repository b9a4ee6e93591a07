/*
 * Runs a test body in a second process of the same binary. The parent writes the script into a
 * scratch folder, starts the child with a filter for the current test, and judges it by its status
 * and output. The child comes to the same call again and finds out there, from one environment
 * variable, whether the row is its own.
 */
#include "support/scripted_child.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/files.h"
#include "support/process.h"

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
  // A process with this variable set is a child and starts no further one. In the child
  // "Suite.Name#2", the calls for rows 0 and 1 return false and the call for row 2 returns true.
  if (const char* running = std::getenv(kChildVariable)) return child_id == running;

  const qtest::ScratchDir dir;
  const std::string folder = dir.path().string();
  const std::string script_path = (dir / "script.txt").string();
  qtest::write_file(script_path, script);
  std::map<std::string, std::string> settings = {
      {"QUARLIX_VIDEO", "headless"},
      {"QUARLIX_SCRIPT", script_path},
      {"QUARLIX_TRACE", (dir / "trace.txt").string()},
      {kChildVariable, child_id},
      {kDirVariable, folder},
  };
  // Filled in after the defaults, so an entry of the same name replaces one.
  for (const auto& [name, value] : env) settings[name] = replace_dir(value, folder);
  std::vector<std::string> extra;
  for (const auto& [name, value] : settings) extra.push_back(name + "=" + value);

  const qtest::RunResult result =
      qtest::run({"/proc/self/exe", "--gtest_filter=" + test}, qtest::child_environment(extra));
  const std::string printed = result.out + result.err;
  EXPECT_EQ(result.status, 0) << "row " << row << " of " << test << ":\n" << printed;
  // A filter that matches nothing can also end with status 0, so the summary must show that one
  // test ran.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos)
      << "row " << row << " of " << test << " did not run:\n" << printed;
  return false;
}

std::string child_dir() {
  const char* dir = std::getenv(kDirVariable);
  return dir ? dir : "";
}

}  // namespace testsupport
