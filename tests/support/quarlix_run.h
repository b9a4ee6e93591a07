// Runs the built quarlix program headless on a fixture drive with an input script, and reads
// what it left: exit status, trace, snapshots.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"

namespace e2e {

// A folder that serves as the current drive, with directories and files of known sizes. Files
// are sparse: their size is what the scan counts, and it costs no disk space.
class FixtureDrive {
 public:
  FixtureDrive();
  const std::string& path() const { return path_; }
  void directory(const std::string& relative);
  void file(const std::string& relative, std::uint64_t bytes);
  // The drive's cluster: the file system's fragment size.
  std::uint64_t cluster() const;
  // Bytes a file of `bytes` occupies: whole clusters, at least one.
  std::uint64_t occupied(std::uint64_t bytes) const;

 private:
  qtest::ScratchDir dir_;
  std::string path_ = dir_.path().string();
};

// One text the program drew.
struct Text {
  int x = 0, y = 0, horiz = 0, vert = 0, font = 0, size = 0, color = 0;
  std::string s;
};

// One line of the trace, read back.
struct TraceLine {
  std::string kind;  // text, clear, tone, snap, exit
  Text text;         // for text
  std::string word;  // snap: the name; exit: the status
};

struct Outcome {
  int status = -1;
  std::string output;  // standard output, then standard error
  std::vector<TraceLine> trace;
  std::shared_ptr<qtest::ScratchDir> files;  // holds the trace and the snapshots
  std::string snapshot(const std::string& name) const;  // path of NAME.png
};

// Runs quarlix with the script (empty: none given) and the command-line arguments.
Outcome run_quarlix(const FixtureDrive& drive, const std::string& script,
                const std::vector<std::string>& args = {},
                const std::map<std::string, std::string>& extra_env = {});

std::vector<TraceLine> parse_trace(const std::string& text);

// The relative-size charts of a run, in order: the trace lines after each `clear` whose texts
// name the current directory.
struct Chart {
  std::size_t begin = 0, end = 0;  // trace lines [begin, end)
  std::string current;            // the path, as in "C:\A\"
};
std::vector<Chart> relative_charts(const Outcome& run);
// Number of `clear` lines in [from, to).
int clears(const Outcome& run, std::size_t from = 0, std::size_t to = SIZE_MAX);
// Index of the first snap line with that name; trace.size() when there is none.
std::size_t snap_index(const Outcome& run, const std::string& name);
// Indexes of the text lines with exactly that string.
std::vector<std::size_t> texts_equal(const Outcome& run, const std::string& s, std::size_t from = 0,
                                     std::size_t to = SIZE_MAX);

// A point inside the label of directory `name` ("NAME 12%") on the chart: just inside the text
// on the side it is anchored to. Fails the test when the chart has no such label.
struct Point {
  int x = 0, y = 0;
};
Point label_point(const Outcome& run, const Chart& chart, const std::string& name);
// A point inside the page box line of `name` on the chart (its last drawing there).
Point page_line_point(const Outcome& run, const Chart& chart, const std::string& name);

// Script pieces. Clicks are 300 ms apart, above the double-click threshold.
std::string answer_prompts();  // the two prompts before the relative-size chart
std::string click(Point p);
std::string move(Point p);
inline constexpr Point kExit{589, 339};
inline constexpr Point kOldNew{589, 300};
inline constexpr Point kBackedUp{589, 319};
inline constexpr Point kCorner{5, 5};
inline constexpr Point kUpArrow{629, 177};
inline constexpr Point kDownArrow{629, 282};

}  // namespace e2e
