/*
 * Starts programs, or forks the test itself, and collects their output through pipes. In Child,
 * pump moves what has arrived into out_ and err_ and closes a stream at its end; line, ended and
 * wait are built on it. A set status_ means the child has been collected, after which its pid must
 * not be signalled or waited for again. run is a Child waited for to the end, while run_forked has
 * pipes of its own and reads them without a time limit.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace qtest {
namespace {

using Clock = std::chrono::steady_clock;

int decode_status(int wstatus) {
  // An exit status is passed on as it is; SIGKILL, signal 9, becomes 137.
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A deadline that has passed must give 0, because poll takes a negative time as waiting for
  // ever.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Starts argv with env, its standard output and standard error on pipes of their own.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int& out,
            int& err) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends themselves out of the started program; the copies that dup2
  // makes as its standard output and error stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return -1;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  std::vector<char*> args, envs;
  // The arrays point into the strings of `argv` and `env`, which must stay unchanged until the
  // spawn returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envs.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envs.push_back(nullptr);
  pid_t pid = -1;
  if (argv.empty() || posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envs.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a writing end, reading would never reach the end of the stream. The
  // reading ends are handed over even when the spawn failed, and the destructor of Child closes
  // them.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out = out_pipe[0];
  err = err_pipe[0];
  return pid;
}

}  // namespace

std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
        entry.starts_with("QUARLIX_") || entry.starts_with("SDL_")) {
      continue;
    }
    result.push_back(entry);
  }
  // Added after the filter, so that a test can set the very names that were taken out.
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

bool program_installed(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  // With "/usr/bin:/bin", 13 characters long, the parts are 0 to 8 and 9 to 13; `start` then
  // becomes 14 and ends the loop.
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Child child(argv, env);
  RunResult result;
  if (!child.started()) return result;
  // A child that outlasts the patience also gives -1, and is killed when `child` goes out of
  // scope.
  result.status = child.wait().value_or(-1);
  result.out = child.unread_out();
  result.err = child.err();
  return result;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  pid_ = spawn(argv, env, out_fd_, err_fd_);
}

Child::~Child() {
  // Without a status the child has not been collected, so the pid is still its own. waitpid then
  // keeps it from staying behind as a zombie.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool Child::pump(int ms) {
  pollfd fds[2];
  nfds_t count = 0;
  for (int* fd : {&out_fd_, &err_fd_}) {
    if (*fd >= 0) fds[count++] = {*fd, POLLIN, 0};
  }
  if (count == 0) return false;
  // A timeout or an interrupted poll counts as still open; the callers check their own deadlines.
  if (poll(fds, count, ms) <= 0) return true;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    const bool is_out = fds[i].fd == out_fd_;
    char chunk[4096];
    // One read for each ready stream cannot block. When the child has closed its end, the text
    // left in the pipe comes first and 0 bytes only after it.
    const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
    if (got > 0) {
      (is_out ? out_ : err_).append(chunk, static_cast<std::size_t>(got));
    } else {
      close(fds[i].fd);
      (is_out ? out_fd_ : err_fd_) = -1;
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

std::optional<std::string> Child::line() {
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    const std::size_t end = out_.find('\n');
    if (end != std::string::npos) {
      std::string text = out_.substr(0, end);
      out_.erase(0, end + 1);
      return text;
    }
    // A last piece without a line end is not returned as a line; it stays in out_ for
    // unread_out().
    if (out_fd_ < 0 || Clock::now() >= deadline) return std::nullopt;
    pump(milliseconds_until(deadline));
  }
}

bool Child::read_until(const std::string& wanted, std::vector<std::string>* seen) {
  // The patience starts anew with each line, so it limits silence, not the whole search.
  while (std::optional<std::string> text = line()) {
    if (*text == wanted) return true;
    if (seen) seen->push_back(*text);
  }
  return false;
}

bool Child::ended() {
  if (pid_ <= 0) return false;
  if (status_) return true;
  pump(0);
  int wstatus = 0;
  if (waitpid(pid_, &wstatus, WNOHANG) == pid_) status_ = decode_status(wstatus);
  return status_.has_value();
}

std::optional<int> Child::wait() {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + kPatience;
  // Each turn waits at most 20 ms for output, so that an exit is noticed soon even if something
  // else holds the pipes open.
  while (!status_ && Clock::now() < deadline) {
    // Reading on keeps a child that writes much from blocking on a full pipe.
    const bool open = pump(std::min(20, milliseconds_until(deadline)));
    int wstatus = 0;
    if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
      status_ = decode_status(wstatus);
    } else if (!open) {
      // With both streams closed pump returns at once, and the loop would spin without this sleep.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // What the child wrote before it ended is still in the pipes (unless something it started
  // holds them open: then only the patience ends the reading).
  while (status_ && Clock::now() < deadline && pump(milliseconds_until(deadline))) {
  }
  return status_;
}

namespace {

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fd);
  return text;
}

}  // namespace

RunResult run_forked(const std::function<void()>& body) {
  RunResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0) return result;
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  // Text still buffered at the fork would be written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    body();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors copied from the test process, and the
    // flushing of streams with them, hence the fflush before it.
    _exit(0);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  // The children's outputs are small; read them in turn.
  result.out = read_all(out_pipe[0]);
  result.err = read_all(err_pipe[0]);
  int status = 0;
  // Collected only after reading, since a child blocked on a full pipe would never end.
  waitpid(pid, &status, 0);
  result.status = decode_status(status);
  return result;
}

}  // namespace qtest
