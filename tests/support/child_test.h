// A test that runs its body again in a child process of the test binary, with settings of its
// own. The machine is made from the environment before main runs (the program's global mouse
// object calls the driver from its constructor), so a test that needs other settings than its
// process has (an input script, a drive, an unprivileged user) runs its body in such a child:
//
//   TEST(Suite, Name) {
//     qtest::ChildResult child;
//     if (qtest::in_child({.env = {{"QUARLIX_DRIVE", "/nowhere"}}}, &child)) {
//       ...  // the body, run in the child with those settings
//       return;
//     }
//     EXPECT_EQ(child.status, 1);  // the parent looks at how the child ended
//   }
//
// in_scripted_child() is the common case: a headless machine with an input script, the child's
// test expected to pass. For a table of cases, give each row its own settings and row number:
// the parent starts one child per row, and in each child only its own row's call returns true.
#pragma once

#include <map>
#include <string>

namespace qtest {

struct ChildSettings {
  // Added to the test process's environment less its display and QUARLIX_* settings; "@DIR@" in
  // a value stands for the child's folder.
  std::map<std::string, std::string> env;
  int row = 0;
  // Run as user and group 65534 (through setpriv, from a copy of the test binary that user can
  // read). Only root can do that: elsewhere the child runs as the current user.
  bool unprivileged = false;
};

struct ChildResult {
  int status = -1;  // exit status; 128 + the signal when a signal ended it; -1: did not start
  std::string out, err;
};

// In the test process: runs the current test in a child process with `settings`, waits for it,
// fills `result` and returns false. In the child started for `settings.row`: returns true.
bool in_child(const ChildSettings& settings, ChildResult* result);

// In_child with a headless machine whose input script is `script`, QUARLIX_TRACE in the child's
// folder, and `env`; expects the child's test to pass.
bool in_scripted_child(const std::string& script, int row = 0,
                       const std::map<std::string, std::string>& env = {});

// In a child: the folder made for it (the script, the trace, snapshots when asked for).
std::string child_dir();

}  // namespace qtest
