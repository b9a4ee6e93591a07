/*
 * Reads a trace into a vector of lines and builds or looks up single lines in it. Lookup is by
 * whole-string equality, so a line from text_line matches only if its spacing and quoting agree
 * with the trace.
 */
#include "support/trace_lines.h"

#include <fstream>

namespace qtest {

std::vector<std::string> read_trace(const std::string& path) {
  std::vector<std::string> lines;
  // A file that cannot be opened gives an empty vector, like an empty trace.
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_line(int x, int y, int horiz, int vert, int font, int size, int color,
                      const std::string& s) {
  // Strings in double quotes, with \" and \\, and \xHH for bytes outside 0x20..0x7E.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (char c : s) {
    // A plain char may be signed, which would make the shift and the table index negative. Byte
    // 0xE9 gives 14 and 9, written as \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
      continue;
    }
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return "text " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(horiz) +
         " " + std::to_string(vert) + " " + std::to_string(font) + " " + std::to_string(size) +
         " " + std::to_string(color) + " " + quoted;
}

std::vector<std::string> text_lines(const std::vector<std::string>& trace, std::size_t from) {
  std::vector<std::string> texts;
  for (std::size_t i = from; i < trace.size(); ++i) {
    // Searching back from position 0 tests only the start of the line.
    if (trace[i].rfind("text ", 0) == 0) texts.push_back(trace[i]);
  }
  return texts;
}

std::size_t find_line(const std::vector<std::string>& trace, const std::string& line,
                      std::size_t from) {
  for (std::size_t i = from; i < trace.size(); ++i) {
    if (trace[i] == line) return i;
  }
  return trace.size();
}

}  // namespace qtest
