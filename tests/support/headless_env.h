// The test process runs on one headless machine whose settings are fixed before any static
// object (the program's mouse included) reaches the machine.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"
#include "support/trace_lines.h"

namespace qtest {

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

// In a child of run_forked (process.h): have the process, as it ends, write "graphics open" or
// "graphics closed" on standard output, found by drawing a pixel and reading it back.
void report_graphics_at_exit();

}  // namespace qtest
