/*
 * Starts child processes with a filtered environment, either waiting for them and collecting their
 * output through a pipe, or leaving them in the background with a log file. Both ways build their
 * vectors with ChildVectors and turn the wait status into one number with decode_status. A
 * background process is polled with process_ended. Small helpers for temporary folders and whole
 * files complete the set.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

// The argument and environment vectors of a child, kept alive while it is started.
struct ChildVectors {
  std::vector<std::string> environment;
  std::vector<char*> argv, envp;

  ChildVectors(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env) {
    // Inherited settings are left out before the new ones are added, so a name cannot appear twice
    // with different values.
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "QUARLIX_", 8) != 0) environment.emplace_back(*e);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    // These pointers borrow the caller's strings, which must outlive this object.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Taken only once the vector is complete, since growing it could move the strings.
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

int decode_status(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  // A child ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

}  // namespace

int start_process(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, const std::string& log,
                  int pass_fd) {
  ChildVectors v(program, args, env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pass_fd >= 0) posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Copying the descriptor makes both streams share one file offset, so neither overwrites the
  // other's text.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, v.argv.data(), v.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

bool process_ended(int pid, int& status) {
  int wstatus = 0;
  // Returns at once with 0 while the child runs. Success also collects the child, so its status
  // can be fetched only once.
  if (waitpid(pid, &wstatus, WNOHANG) != pid) return false;
  status = decode_status(wstatus);
  return true;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) {
  ChildVectors v(program, args, env);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, v.argv.data(), v.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the read loop would never see the end of the pipe.
  close(pipe_fds[1]);

  ProcessResult result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(pipe_fds[0]);
  // The status keeps its initial -1 here, and there is no child to wait for.
  if (spawned != 0) {
    result.output = "cannot start " + program;
    return result;
  }
  int wstatus = 0;
  // Waiting comes after the output is drained, because a child blocked on a full pipe could not
  // exit.
  waitpid(pid, &wstatus, 0);
  result.status = decode_status(wstatus);
  return result;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarlix-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error code overload reports failures without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testsupport
