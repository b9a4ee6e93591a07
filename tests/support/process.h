// Running a program as a child process: with an environment of its own, reading its standard
// output and standard error, its exit status. The waits never measure speed; they only keep a hung
// child from hanging the test (kPatience).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qtest {

inline constexpr auto kPatience = std::chrono::seconds(20);

// This process's environment less everything that picks a display or configures the emulated PC
// or SDL (DISPLAY, WAYLAND_DISPLAY, QUARLIX_*, SDL_*), plus `extra` ("NAME=value" each).
std::vector<std::string> child_environment(const std::vector<std::string>& extra = {});

// Whether `name` is an executable file in one of the folders of PATH.
bool program_installed(const std::string& name);

struct RunResult {
  int status = -1;  // exit status; 128 + the signal when a signal ended it; -1: did not start
  std::string out, err;
};

// Runs argv (argv[0] looked up in PATH) with exactly the environment `env` and waits for it.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Runs `body` in a forked copy of this process (the same program, its state as it is), with its
// standard output and error caught, and waits for it. The copy ends with status 0 after `body`
// unless `body` ends it first.
RunResult run_forked(const std::function<void()>& body);

// A child that runs while the test talks to it: its standard output is read line by line, its
// standard error collected. The destructor kills it (by its id) if it still runs.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether it has ended, without waiting: reads what it has written so far (so that it never
  // blocks on a full pipe) and collects its status once it has ended.
  bool ended();
  // The exit status once ended() or wait() has seen it end.
  std::optional<int> status() const { return status_; }
  // The next line of standard output, or nothing when the output ends or stays silent too long.
  std::optional<std::string> line();
  // Reads lines until one equals `wanted`; the lines before it go to `seen`.
  bool read_until(const std::string& wanted, std::vector<std::string>* seen = nullptr);
  // The exit status, or nothing while it runs past the patience. Reads the rest of its output.
  std::optional<int> wait();
  // Standard error as far as it has been read (all of it after wait()).
  const std::string& err() const { return err_; }
  // Standard output read but not yet returned by line() (all the rest after wait()).
  const std::string& unread_out() const { return out_; }

 private:
  // Reads what has arrived, waiting up to `ms`; false when both streams have ended.
  bool pump(int ms);

  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  std::optional<int> status_;
};

}  // namespace qtest
