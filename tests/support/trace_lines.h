// The trace a child's machine writes (QUARLIX_TRACE), read back line by line.
#pragma once

#include <string>
#include <vector>

namespace qtest {

std::vector<std::string> read_trace(const std::string& path);
// The trace line of one outtextxy, as the machine writes it.
std::string text_line(int x, int y, int horiz, int vert, int font, int size, int color,
                      const std::string& s);
// The `text` lines of a trace, in order, from line `from` on.
std::vector<std::string> text_lines(const std::vector<std::string>& trace, std::size_t from = 0);
// Index of the first line equal to `line` at or after `from`; trace.size() when there is none.
std::size_t find_line(const std::vector<std::string>& trace, const std::string& line,
                      std::size_t from = 0);

}  // namespace qtest
