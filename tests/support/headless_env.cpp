#include "support/headless_env.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "graphics/graphics.h"
#include "machine/trace.h"
#include "main/quarlix.h"
#include "screen/screen.h"
#include "support/files.h"

namespace test_env {
namespace {

// Children made by run_in_child leave the folder to this process.
struct Environment {
  qtest::ScratchDir root{"quarlix-program"};
  std::string drive = (root / "drive").string(), trace = (root / "trace.txt").string();
  Environment() {
    std::filesystem::create_directories(drive);
    setenv("QUARLIX_VIDEO", "headless", 1);
    setenv("QUARLIX_DRIVE", drive.c_str(), 1);
    setenv("QUARLIX_TRACE", trace.c_str(), 1);
    unsetenv("QUARLIX_SCRIPT");
    unsetenv("QUARLIX_SNAPSHOTS");
    unsetenv("QUARLIX_MOUSE");
  }
};

// Constructed before every static object of default priority, the program's mouse among them.
__attribute__((init_priority(101))) Environment environment;

std::streamoff trace_mark = 0;

}  // namespace

const std::string& drive_folder() { return environment.drive; }
const std::string& trace_path() { return environment.trace; }

void open_graphics() {
  static bool opened = false;
  if (!opened) initialize_graphics();
  opened = true;
}

void mark_trace() {
  std::fflush(nullptr);
  std::ifstream in(environment.trace, std::ios::binary | std::ios::ate);
  trace_mark = in ? static_cast<std::streamoff>(in.tellg()) : 0;
}

std::vector<std::string> trace_since_mark() {
  std::fflush(nullptr);
  std::ifstream in(environment.trace, std::ios::binary);
  in.seekg(trace_mark);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> texts_since_mark() {
  std::vector<std::string> texts;
  for (const std::string& line : trace_since_mark()) {
    if (line.rfind("text ", 0) == 0) texts.push_back(line);
  }
  return texts;
}

std::string text_line(int x, int y, int h, int v, int font, int size, int color,
                      const std::string& s) {
  return "text " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(h) + " " +
         std::to_string(v) + " " + std::to_string(font) + " " + std::to_string(size) + " " +
         std::to_string(color) + " " + pc::Trace::quote(s);
}

namespace {
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fd);
  return text;
}
}  // namespace

child_result run_in_child(const std::function<void()>& body) {
  int out_pipe[2], err_pipe[2];
  child_result result;
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Outputs are small; read them in turn.
  result.out = drain(out_pipe[0]);
  result.err = drain(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void report_graphics_at_exit() {
  std::atexit([] {
    putpixel(0, 0, YELLOW);
    std::fputs(getpixel(0, 0) == YELLOW ? "graphics open\n" : "graphics closed\n", stdout);
  });
}

}  // namespace test_env
