/*
 * Starts Xvfb, learns its display number through a pipe, and stops it again on destruction. When
 * any step of the start fails, the display name stays empty.
 */
#include "support/x_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/process.h"

extern char** environ;

namespace qtest {

XServer::XServer() {
  int fds[2];
  if (pipe(fds) != 0) return;
  // Xvfb writes the display number it chose on the descriptor, once it is ready.
  const std::string fd = std::to_string(fds[1]);
  const std::vector<std::string> argv = {"Xvfb", "-displayfd",   fd,          "-screen",
                                         "0",    "1600x1200x24", "-nolisten", "tcp"};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  // With this copy closed, the pipe ends if Xvfb exits early, and the loop below need not wait out
  // its time.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const int patience_ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count());
  char c = 0;
  // The time limit applies to each byte anew. Reading "99" and a newline gives ":99".
  while (pid_ > 0 && poll(&p, 1, patience_ms) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Collects the ended process so that no zombie stays behind.
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace qtest
