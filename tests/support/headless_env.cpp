/*
 * Sets the process's environment variables while static objects are still being built, and lets
 * tests read the trace piece by piece. mark_trace stores the length of the trace file and
 * trace_since_mark reads from that offset. Both flush the C streams first, so that buffered lines
 * fall on the right side of the mark.
 */
#include "support/headless_env.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "screen/screen.h"
#include "support/files.h"
#include "support/trace_lines.h"

namespace qtest {
namespace {

// Children made by run_in_child leave the folder to this process.
struct Environment {
  // Must stay ahead of `drive` and `trace`, whose initializers use it.
  ScratchDir root{"quarlix-program"};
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

// A byte offset into the trace file; 0, also used when the file cannot be opened, means the whole
// trace.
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

std::vector<std::string> texts_since_mark() { return text_lines(trace_since_mark()); }

void report_graphics_at_exit() {
  // Exit handlers run in reverse order, so this one runs before the clean-up registered earlier.
  // run_forked ends its child with _exit, which runs no handlers, so the body must call exit
  // itself to get the report.
  std::atexit([] {
    putpixel(0, 0, YELLOW);
    std::fputs(getpixel(0, 0) == YELLOW ? "graphics open\n" : "graphics closed\n", stdout);
  });
}

}  // namespace qtest
