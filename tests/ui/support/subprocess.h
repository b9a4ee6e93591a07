// Runs a program as a child process with its own QUARLIX_* settings and collects what it prints.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int status = -1;     // exit status; 128 + signal number when a signal ended it
  std::string output;  // standard output and standard error, interleaved
};

// Every QUARLIX_* variable of this process is dropped from the child's environment; `env` sets
// the ones the child gets.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env);

// Starts a program in the background with the same environment rules; its standard output and
// standard error go to `log`. With `pass_fd` set, the child gets that descriptor as its fd 3.
// Returns the process id, or -1.
int start_process(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, const std::string& log,
                  int pass_fd = -1);
// Whether the process has ended; its status goes to `status` when it has.
bool process_ended(int pid, int& status);

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& text);
std::string read_file(const std::string& path);

}  // namespace testsupport
