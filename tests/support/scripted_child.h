// Tests whose machine is headless with an input script. The machine is made from the environment
// before main runs (the program's global mouse object calls the driver from its constructor), so
// such a test runs its body in a child process of the test binary, started with the settings.
//
//   TEST(Suite, Name) {
//     if (!testsupport::in_scripted_child("move 10 20\n")) return;  // the parent ends here
//     ...  // the body, run in the child with that script
//   }
//
// For a table of cases, give each row its own script and row number: the parent starts one child
// per row, and in each child only its own row's call returns true.
#pragma once

#include <map>
#include <string>

namespace testsupport {

// In the test process: runs the current test in a child process whose machine is headless with
// `script` as its input script, QUARLIX_TRACE in a fresh folder, and `env` (where "@DIR@" stands
// for that folder); expects the child's test to pass; returns false. In the child started for
// `row`: returns true.
bool in_scripted_child(const std::string& script, int row = 0,
                       const std::map<std::string, std::string>& env = {});

// In a child: the folder made for it (the script, the trace, snapshots when asked for).
std::string child_dir();

}  // namespace testsupport
