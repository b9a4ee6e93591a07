// Runs the built quarlix program headless on a fixture drive with an input script, and reads
// what it left: exit status, trace, snapshots.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/folder_tree.h"

namespace qtest {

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
  std::string out, err;
  std::string output;  // standard output, then standard error
  std::vector<std::string> trace_text;  // the trace's lines as written
  std::vector<TraceLine> trace;         // and read back
  std::shared_ptr<ScratchDir> files;    // holds the trace and the snapshots
  std::string snapshot(const std::string& name) const;  // path of NAME.png
};

// Runs quarlix headless on `drive` with the script (empty: none given), the command-line
// arguments and `extra_env` over those settings.
Outcome run_quarlix(const FolderTree& drive, const std::string& script,
                    const std::vector<std::string>& args = {},
                    const std::map<std::string, std::string>& extra_env = {});
// Runs quarlix with the arguments and exactly the settings in `env` (the test process's display
// and QUARLIX_* settings cleared; an empty value leaves the variable out), QUARLIX_TRACE and
// QUARLIX_SNAPSHOTS in the outcome's folder unless `env` names them.
Outcome run_quarlix_with(std::map<std::string, std::string> env,
                         const std::vector<std::string>& args = {});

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

// A number as the charts write it: groups of three digits parted by commas.
std::string grouped(std::uint64_t n);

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

}  // namespace qtest
