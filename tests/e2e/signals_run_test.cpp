// SIGINT, SIGTERM and SIGHUP in the middle of a run that writes snapshots: the run ends as a close
// request ends it (the trace's last line `exit 128+N`, no temporary file left in the snapshot
// folder), and the process then ends by that signal, as its parent expects of an interrupted one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// Starts quarlix with `env`, the end signals at their default actions and none blocked.
pid_t start(const std::vector<std::string>& env) {
  std::vector<char*> envs;
  for (const std::string& e : env) envs.push_back(const_cast<char*>(e.c_str()));
  envs.push_back(nullptr);
  char* argv[] = {const_cast<char*>(QUARLIX_BINARY), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t set;
  sigemptyset(&set);
  posix_spawnattr_setsigmask(&attr, &set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  posix_spawnattr_setsigdefault(&attr, &set);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attr, argv, envs.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

TEST(Signals, EndTheRunAsACloseRequestThenTheProcessByTheSignal) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    qtest::ScratchDir scratch("quarlix-signals");
    fs::create_directories(scratch / "drive" / "a");
    qtest::write_file(scratch / "drive" / "a" / "f", "some bytes");
    // Each move is an input event, so the machine gets control between two snapshots.
    std::string script;
    for (int i = 0; i < 20000; ++i) script += "move " + std::to_string(i % 600) + " 10\nsnap s" + std::to_string(i % 50) + "\n";
    qtest::write_file(scratch / "script", script);
    const fs::path trace = scratch / "trace", snaps = scratch / "snaps";
    const pid_t pid = start(qtest::child_environment(
        {"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + (scratch / "drive").string(),
         "QUARLIX_SCRIPT=" + (scratch / "script").string(), "QUARLIX_SNAPSHOTS=" + snaps.string(),
         "QUARLIX_TRACE=" + trace.string()}));
    ASSERT_GT(pid, 0);
    // Waits until snapshots are being written (the tenth), then signals.
    const auto give_up = std::chrono::steady_clock::now() + qtest::kPatience;
    while (!fs::exists(snaps / "s9.png") && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(kill(pid, signal_number), 0);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << wstatus;
    EXPECT_EQ(WTERMSIG(wstatus), signal_number);
    EXPECT_TRUE(qtest::read_file(trace).ends_with("\nexit " + std::to_string(128 + signal_number) + "\n"));
    for (const auto& entry : fs::directory_iterator(snaps))
      EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
  }
}

// A run that cannot get to its end (its script is a pipe nobody writes, so reading it waits) does
// not end at the first signal, which only asks; the second ends it at once, by that signal.
TEST(Signals, ASecondSignalEndsTheProcessAtOnce) {
  qtest::ScratchDir scratch("quarlix-second");
  fs::create_directories(scratch / "drive");
  ASSERT_EQ(mkfifo((scratch / "script").c_str(), 0600), 0);
  const pid_t pid = start(qtest::child_environment({"QUARLIX_VIDEO=headless", "QUARLIX_DRIVE=" + (scratch / "drive").string(),
                                                    "QUARLIX_SCRIPT=" + (scratch / "script").string()}));
  ASSERT_GT(pid, 0);
  // Until its handlers are installed a signal would end it by itself: they are, once it has the pipe
  // open to read (a writer can open it then). The writer stays open and silent, so the read waits.
  int writer = -1;
  const auto give_up = std::chrono::steady_clock::now() + qtest::kPatience;
  while ((writer = open((scratch / "script").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GE(writer, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int wstatus = 0;
  EXPECT_EQ(waitpid(pid, &wstatus, WNOHANG), 0) << "the first signal ended it";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  close(writer);
  ASSERT_TRUE(WIFSIGNALED(wstatus)) << wstatus;
  EXPECT_EQ(WTERMSIG(wstatus), SIGTERM);
}

}  // namespace
