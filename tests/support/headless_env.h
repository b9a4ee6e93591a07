// The test process runs on one headless machine whose settings are fixed before any static
// object (the program's mouse included) reaches the machine.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace test_env {

// The folder that is the current drive (empty) and the trace file of this process.
const std::string& drive_folder();
const std::string& trace_path();

// Opens graphics once for the whole process (initialize_graphics).
void open_graphics();

// Lines of the trace written since the last call of mark_trace().
void mark_trace();
std::vector<std::string> trace_since_mark();
// Only the `text ...` lines of those.
std::vector<std::string> texts_since_mark();

// Runs `body` in a child process with its standard output and error caught.
struct child_result {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out, err;
};
child_result run_in_child(const std::function<void()>& body);
// In such a child: have the process, as it ends, write "graphics open" or "graphics closed" on
// standard output, found by drawing a pixel and reading it back.
void report_graphics_at_exit();

// The text line a trace writes for outtextxy.
std::string text_line(int x, int y, int h, int v, int font, int size, int color, const std::string& s);

}  // namespace test_env
