// The quarlix program as a user starts it: the command-line date, the usage text, graphics
// start-up failure and the run sequence, each run as a subprocess on a small drive folder.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/quarlix_run.h"
#include "support/trace_lines.h"

namespace {

namespace fs = std::filesystem;
using qtest::grouped;
using qtest::read_file;

using qtest::Outcome;
using qtest::split_lines;

int text_lines(const Outcome& r) { return static_cast<int>(qtest::text_lines(r.trace_text).size()); }

bool traced(const Outcome& r, const std::string& piece) {
  for (const std::string& line : r.trace_text) {
    if (line.find(piece) != std::string::npos) return true;
  }
  return false;
}

const std::vector<std::string> usage_lines(bool mouse) {
  return {
      "FORMAT:  QUARLIX [YY-MM-DD] (Where YY = year, MM = month and DD = Date)  ",
      "                 [ ] = optional parameter ",
      " ",
      mouse ? "   Responding to the 'Click ' prompt reveals a pie chart with the "
            : "   Responding to the 'Press any key' prompt reveals a pie chart with the ",
      "solid portion representing files and the remainder representing available ",
      "space on the disk.  Responding  again displays a pie chart of the current ",
      "directory and its subdirectories relative space consumption.  Pie slices with",
      "0% occupy less than 1 percent of the area charted; file sizes are rounded up to",
      "the nearest cluster; percentages are also rounded. ",
      "   Including the optional date command line parameter will create a piechart ",
      "showing the proportion of files in the current directory last altered prior ",
      "to this date.  This allows you to see the proportion of files that may be ",
      "suitable for archiving off line.  ",
  };
}

class CliTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> headless() const {
    return {{"QUARLIX_VIDEO", "headless"}, {"QUARLIX_DRIVE", drive_.root()}};
  }
  fs::path write_script(const std::string& text) const {
    const fs::path script = work_ / "script.txt";
    qtest::write_file(script, text);
    return script;
  }
  // A file of `size` bytes last written at noon, local time, of the given day.
  void file_at(const std::string& name, std::uintmax_t size, int year, int month, int day) {
    std::tm noon{};
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = day;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    drive_.file(name, static_cast<std::int64_t>(size), std::mktime(&noon));
  }

  qtest::ScratchDir work_{"quarlix-cli"};
  qtest::FolderTree drive_;
  unsigned long cluster_ = drive_.cluster();
};

TEST_F(CliTest, BadDatesGiveTheUsageTextAndStatus1BeforeGraphics) {
  const char* const bad[] = {
      "94-13-01", "94-00-10", "94-12-32", "94-12-0",     // month or day out of range
      "1979-01-01", "2108-01-01", "100-01-01",           // years outside both forms
      "67616-1-1",                                       // 2080 only when cut to 16 bits
      "94-06", "94", "-", "",                            // fewer than three fields
      "1994-06-150",                                     // longer than YYYY-MM-DD
      // Fields of anything but decimal digits, or of the wrong number of them: a sign, a blank,
      // a run of hyphens, a fourth field, a trailing byte, a one- or three-digit year, a year of
      // four digits below 1980, and months or days that a 16-bit field would wrap into range.
      "-1-1-1", "-80-01-01", "80--01-01", " 80-01-01", "80-01-01 ", "+80-1-1", "80-01-01x",
      "2079-1-1x", "8-1-1-1", "xx-01-01", "x-01-01", "94-6x-15", "94-06-15-", "8-1-1",
      "0094-06-15", "80-65537-1", "80-1-65567", "94-012-01", "94-06-015",
  };
  for (const char* date : bad) {
    const Outcome r = qtest::run_quarlix_with(headless(), {date});
    EXPECT_EQ(r.status, 1) << date;
    EXPECT_EQ(split_lines(r.out), usage_lines(false)) << date;
    EXPECT_EQ(text_lines(r), 0) << date << ": nothing is drawn";
  }
  // With a mouse driver present (a script gives the headless machine one), line 4 names the
  // click prompt.
  auto env = headless();
  env["QUARLIX_SCRIPT"] = write_script("# no input\n").string();
  const Outcome r = qtest::run_quarlix_with(env, {"94-13-01"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(split_lines(r.out), usage_lines(true));
}

// Clicks through the run to the older/newer chart and out: the prompt after the scan, the one
// after the disk space chart, the "Old / New" button, the chart's own prompt, and "Exit".
const char* const kOldNewScript =
    "click left\nwait 1000\nclick left\nwait 1000\n"
    "move 589 300\nclick left\nwait 1000\nclick left\nwait 1000\n"
    "move 589 338\nclick left\n";

TEST_F(CliTest, DatesCountFilesWrittenBeforeTheDayAsOlder) {
  const struct {
    const char* argument;
    int newer[3];  // a file written on this day is not older
    int older[3];  // and one written on this day is (year 0: no such file)
  } cases[] = {
      {"94-06-15", {1994, 6, 15}, {1994, 6, 14}},
      {"80-01-01", {1980, 1, 1}, {0, 0, 0}},
      {"95-01-01", {1995, 1, 1}, {1994, 12, 31}},
      {"00-01-01", {2000, 1, 1}, {1999, 12, 31}},
      {"26-12-22", {2026, 12, 22}, {2026, 12, 21}},
      {"2026-12-22", {2026, 12, 22}, {2026, 12, 21}},
      {"44-01-01", {2044, 1, 1}, {2043, 12, 31}},  // the date word's top bit set
      {"2107-12-31", {2107, 12, 31}, {2107, 12, 30}},
      {"94-02-31", {1994, 3, 3}, {1994, 2, 28}},   // 31 February: the day is not checked
      {"1994-6-5", {1994, 6, 5}, {1994, 6, 4}},    // one-digit month and day
      {"79-12-31", {2079, 12, 31}, {2079, 12, 30}},
  };
  auto env = headless();
  env["QUARLIX_SCRIPT"] = write_script(kOldNewScript).string();
  for (const auto& c : cases) {
    for (const auto& entry : fs::directory_iterator(drive_.root())) fs::remove(entry.path());
    file_at("NEW.TXT", 1, c.newer[0], c.newer[1], c.newer[2]);
    if (c.older[0]) file_at("OLD.TXT", cluster_ + 1, c.older[0], c.older[1], c.older[2]);
    const Outcome r = qtest::run_quarlix_with(env, {c.argument});
    EXPECT_EQ(r.status, 0) << c.argument << ": " << r.err;
    const std::string newer = grouped(cluster_);
    const std::string older = c.older[0] ? grouped(2ull * cluster_) : "0";
    EXPECT_TRUE(traced(r, "have not changed since: " + std::string(c.argument) + " \""))
        << c.argument;
    EXPECT_TRUE(traced(r, "\"" + newer + " Bytes are in newer files\"")) << c.argument;
    EXPECT_TRUE(traced(r, "\"" + older + " Bytes are in older files\"")) << c.argument;
  }
}

TEST_F(CliTest, WithoutOneArgumentTheDateIsIgnored) {
  file_at("NEW.TXT", 1, 1994, 6, 15);
  auto env = headless();
  env["QUARLIX_SCRIPT"] = write_script(kOldNewScript).string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"94-06-15", "x"}}) {
    const Outcome r = qtest::run_quarlix_with(env, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(traced(r, "\"Command line\"")) << args.size() << " arguments";
    EXPECT_TRUE(traced(r, "\"date not supplied\"")) << args.size() << " arguments";
    EXPECT_FALSE(traced(r, "have not changed since")) << args.size() << " arguments";
  }
}

TEST_F(CliTest, GraphicsStartUpFailureEndsWithTheErrorLineAndStatus1) {
  // A PC without a usable adapter, and a window with no display to open it on. The message
  // after the colon is the graphics library's; the window's says how to run headless.
  for (const char* video : {"none", "window"}) {
    auto env = headless();
    env["QUARLIX_VIDEO"] = video;
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    env["SDL_VIDEODRIVER"] = "";
    const Outcome r = qtest::run_quarlix_with(env, {});
    EXPECT_EQ(r.status, 1) << video;
    const std::vector<std::string> out = split_lines(r.out);
    ASSERT_EQ(out.size(), 1u) << video << ": " << r.out;
    EXPECT_EQ(out[0].rfind(" Graphics System Error: ", 0), 0u) << out[0];
    EXPECT_GT(out[0].size(), std::string(" Graphics System Error: ").size()) << out[0];
    if (std::string(video) == "window") {
      EXPECT_NE(out[0].find("QUARLIX_VIDEO=headless"), std::string::npos) << out[0];
    }
    EXPECT_EQ(text_lines(r), 0) << video << ": nothing is drawn";
    EXPECT_FALSE(traced(r, "clear")) << video;
  }
}

TEST_F(CliTest, WithoutAMouseAKeyStepsThroughTheScreensOnce) {
  file_at("A.TXT", 1, 2020, 1, 1);
  file_at("B.TXT", 2 * cluster_, 2020, 1, 1);
  drive_.dir("SUB");
  auto env = headless();
  const fs::path snapshots = work_.path() / "snaps";
  fs::create_directories(snapshots);
  env["QUARLIX_SNAPSHOTS"] = snapshots.string();
  const Outcome r = qtest::run_quarlix_with(env, {});
  ASSERT_EQ(r.status, 0) << r.err;

  // Title, scan, box and total (1 + 2 clusters and one for SUB, in kilobytes), tones, key,
  // disk chart, key, root pie, key, end.
  const std::string total = std::to_string(4 * cluster_ / 1024);
  const std::vector<std::string> milestones = {
      "Available disk space", "\"DONE!\"",  "\"" + total + "\"", "tone 1100 100",
      "tone 1600 100",        "tone 2100 100", "tone 2600 100",  "No Mouse Driver",
      "clear",                "Drive C: is",   "No Mouse Driver", "clear",
      "is the current directory", "No Mouse Driver", "exit 0"};
  std::size_t next = 0;
  int prompts = 0, clears = 0;
  for (const std::string& line : r.trace_text) {
    if (next < milestones.size() && line.find(milestones[next]) != std::string::npos) ++next;
    prompts += line.find("No Mouse Driver") != std::string::npos;
    clears += line == "clear";
  }
  EXPECT_EQ(next, milestones.size()) << "stopped before: " << milestones[std::min(next, milestones.size() - 1)];
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(clears, 2);
  // One snapshot at each of the three prompts.
  for (const char* name : {"001.png", "002.png", "003.png"}) {
    EXPECT_TRUE(fs::exists(snapshots / name)) << name;
  }
}

}  // namespace
