// The whole program, headless, with an input script: how the interactive loop answers clicks and
// pointer moves on the relative-size chart. Where a script needs the place of a label, a first
// run that stops at that chart (`quit`) shows where the label was drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/quarlix_run.h"
#include "support/png_read.h"

using namespace qtest;
using qtest::palette_rgb;
using Image = qtest::RgbImage;

namespace {

constexpr std::uint64_t kKiB = 1024, kMiB = 1024 * kKiB, kGiB = 1024 * kMiB;

// C:\ with A (A1 below it) and B.
void plain_tree(FolderTree& d) {
  d.file("A/a.bin", 100000);
  d.file("A/A1/c.bin", 50000);
  d.file("B/b.bin", 300000);
}

// C:\ with one huge directory and 21 small ones, so that the root chart's page box holds, in
// order, <ROOT> (its own share: one cluster for each directory), S, E01 .. E12 on the first page
// and E13 .. E20 on the second. S holds the empty U and the 4 MiB T, so its own page box lists U
// and then S itself. BIG's 10 GiB are allocated, not written; false, with no tree, where the
// scratch folder cannot hold them.
bool paged_tree(FolderTree& d) {
  if (!d.allocated_file("BIG/huge.bin", 10 * kGiB)) return false;
  for (int i = 1; i <= 20; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "E%02d", i);
    d.file(std::string(name) + "/e.bin", (4 + static_cast<std::uint64_t>(i)) * kMiB);
  }
  d.file("S/T/t.bin", 4 * kMiB);
  d.dir("S/U");
  return true;
}
constexpr const char* kNoRoomForBig = "the scratch folder cannot allocate the paged tree's 10 GiB";

// Runs the script and stops at the next wait.
Outcome upto(const FolderTree& d, const std::string& script) {
  Outcome run = run_quarlix(d, script + "quit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  return run;
}

Chart last_chart(const Outcome& run) {
  const std::vector<Chart> charts = relative_charts(run);
  if (charts.empty()) {
    ADD_FAILURE() << "no relative-size chart";
    return {};
  }
  return charts.back();
}

std::vector<std::string> chart_sequence(const Outcome& run) {
  std::vector<std::string> paths;
  for (const Chart& c : relative_charts(run)) paths.push_back(c.current);
  return paths;
}

// Runs the script, then Exit; expects a clean end.
Outcome finish(const FolderTree& d, const std::string& script) {
  Outcome run = run_quarlix(d, script + click(kExit));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(run.trace.empty());
  if (!run.trace.empty()) {
    EXPECT_EQ(run.trace.back().kind, "exit");
    EXPECT_EQ(run.trace.back().word, "0");
  }
  return run;
}

}  // namespace

TEST(Loop, ARedrawingClickActsOnItsPressAndTheNextClickOnItsRelease) {
  FolderTree d;
  plain_tree(d);
  const Outcome root = upto(d, answer_prompts());
  const Point a = label_point(root, last_chart(root), "A");
  const Outcome at_a = upto(d, answer_prompts() + click(a));
  ASSERT_EQ(last_chart(at_a).current, "C:\\A\\");
  const Point a1 = label_point(at_a, last_chart(at_a), "A1");

  const Outcome run =
      finish(d, answer_prompts() + move(a) + "press left\nsnap a_pressed\n" +
                    "release left\nwait 300\n" + move(a1) +
                    "press left\nsnap a1_pressed\nrelease left\nsnap a1_released\nwait 300\n");
  const std::size_t a_pressed = snap_index(run, "a_pressed");
  const std::size_t a1_pressed = snap_index(run, "a1_pressed");
  const std::size_t a1_released = snap_index(run, "a1_released");
  ASSERT_LT(a1_released, run.trace.size());
  // The chart of A was drawn on the press; the press on A1 did nothing; its release drilled in.
  const std::vector<Chart> charts = relative_charts(run);
  ASSERT_EQ(chart_sequence(run), (std::vector<std::string>{"C:\\", "C:\\A\\", "C:\\A\\A1\\"}));
  EXPECT_LT(charts[1].begin, a_pressed);
  EXPECT_EQ(clears(run, a_pressed, a1_pressed), 0);
  EXPECT_GT(charts[2].begin, a1_pressed);
  EXPECT_LT(charts[2].begin, a1_released);
}

TEST(Loop, ANonRedrawingPressIsHandledSoTheReleaseOnALabelDrillsDown) {
  FolderTree d;
  plain_tree(d);
  const Outcome root = upto(d, answer_prompts());
  const Point b = label_point(root, last_chart(root), "B");
  // The middle of the pie is no region: the press there is handled and does nothing.
  const Outcome run = finish(d, answer_prompts() + move({319, 174}) + "press left\nsnap pressed\n" +
                                    move(b) + "snap moved\nrelease left\nwait 300\n");
  ASSERT_EQ(chart_sequence(run), (std::vector<std::string>{"C:\\", "C:\\B\\"}));
  EXPECT_GT(relative_charts(run)[1].begin, snap_index(run, "moved"));
}

TEST(Loop, AtTheRootItsOwnLabelAndTheCornerDoNothing) {
  FolderTree d;
  plain_tree(d);
  const Outcome root = upto(d, answer_prompts());
  const Point own = label_point(root, last_chart(root), "<ROOT>");
  const Outcome run =
      finish(d, answer_prompts() + move(kCorner) + "snap hover\n" + click(kCorner) + click(own));
  EXPECT_EQ(chart_sequence(run), std::vector<std::string>{"C:\\"});
  EXPECT_EQ(clears(run, relative_charts(run)[0].begin), 0);
  EXPECT_TRUE(texts_equal(run, "POP UP!").empty());
}

TEST(Loop, TheCornerAndTheCurrentDirectorysOwnLabelPopUp) {
  FolderTree d;
  plain_tree(d);
  const Outcome root = upto(d, answer_prompts());
  const Point a = label_point(root, last_chart(root), "A");
  const Outcome at_a = upto(d, answer_prompts() + click(a));
  const Point own = label_point(at_a, last_chart(at_a), "A");

  const Outcome run = finish(d, answer_prompts() + click(a) + move(kCorner) + "snap hover\n" +
                                    click(kCorner) + click(a) + click(own));
  EXPECT_EQ(chart_sequence(run),
            (std::vector<std::string>{"C:\\", "C:\\A\\", "C:\\", "C:\\A\\", "C:\\"}));
  // Over the corner of a subdirectory's chart the hint is shown.
  const std::vector<std::size_t> hint = texts_equal(run, "POP UP!");
  ASSERT_FALSE(hint.empty());
  EXPECT_LT(hint[0], snap_index(run, "hover"));
}

TEST(Loop, OldNewWithoutADateShowsANoteOnEveryHandledEdge) {
  struct Row {
    const char* name;
    std::string clicks;
    std::size_t notes;
  };
  const std::string press_release = move(kOldNew) + "press left\nrelease left\n";
  const std::vector<Row> rows = {
      // Press and release are both handled while nothing redraws.
      {"one click", press_release + "wait 300\n", 2},
      {"two clicks", press_release + "wait 300\n" + press_release + "wait 300\n", 4},
      // The second press of a double click counts 2; its release then matches the flag.
      {"a double click", press_release + press_release + "wait 300\n", 2},
  };
  FolderTree d;
  plain_tree(d);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome run = finish(d, answer_prompts() + row.clicks);
    EXPECT_EQ(texts_equal(run, "Command line").size(), row.notes);
    EXPECT_EQ(texts_equal(run, "date not supplied").size(), row.notes);
    EXPECT_EQ(chart_sequence(run), std::vector<std::string>{"C:\\"});
  }
}

TEST(Loop, PageArrowsTurnPagesOnlyWhereThereIsOne) {
  FolderTree d;
  if (!paged_tree(d)) GTEST_SKIP() << kNoRoomForBig;
  const Outcome run = finish(d, answer_prompts() + click(kUpArrow) + "snap up_on_first\n" +
                                    click(kDownArrow) + "snap down_on_first\n" + click(kDownArrow) +
                                    "snap down_on_last\n" + click(kUpArrow) + "snap up_on_last\n");
  const std::size_t start = relative_charts(run).at(0).begin;
  const std::size_t s1 = snap_index(run, "up_on_first"), s2 = snap_index(run, "down_on_first"),
                    s3 = snap_index(run, "down_on_last"), s4 = snap_index(run, "up_on_last");
  ASSERT_LT(s4, run.trace.size());
  // Page 1 lists E12 and page 2 E13; nothing is cleared, only the page box is redrawn.
  EXPECT_EQ(texts_equal(run, "E12", start, s1).size(), 1u);
  EXPECT_EQ(texts_equal(run, "E13", start, s1).size(), 0u);
  EXPECT_TRUE(texts_equal(run, "E12", s1, s2).empty());
  EXPECT_EQ(texts_equal(run, "E13", s1, s2).size(), 1u);
  EXPECT_TRUE(texts_equal(run, "E13", s2, s3).empty());
  EXPECT_TRUE(texts_equal(run, "E20", s2, s3).empty());
  EXPECT_EQ(texts_equal(run, "E12", s3, s4).size(), 1u);
  EXPECT_EQ(clears(run, start), 0);
}

TEST(Loop, PageBoxLinesShowTooltipsDrillDownAndDoNothingForTheRootItself) {
  FolderTree d;
  if (!paged_tree(d)) GTEST_SKIP() << kNoRoomForBig;
  const Outcome root = upto(d, answer_prompts());
  const Point own = page_line_point(root, last_chart(root), "<ROOT>");
  const Point e05 = page_line_point(root, last_chart(root), "E05");
  const Outcome run = finish(d, answer_prompts() + click(own) + move(e05) + "snap hover\n" +
                                    "press left\nrelease left\nwait 300\n");
  ASSERT_EQ(chart_sequence(run), (std::vector<std::string>{"C:\\", "C:\\E05\\"}));
  const std::size_t hover = snap_index(run, "hover");
  EXPECT_EQ(clears(run, relative_charts(run)[0].begin, hover), 0);
  // E05 holds one file of 9 MiB: 9,216 Kb.
  EXPECT_FALSE(texts_equal(run, "9,216 Kb", 0, hover).empty());
  EXPECT_FALSE(texts_equal(run, "no subdirs", 0, hover).empty());
}

TEST(Loop, AfterADrillDownTheSecondClickOfADoubleClickActsOnItsRelease) {
  FolderTree d;
  if (!paged_tree(d)) GTEST_SKIP() << kNoRoomForBig;
  const Outcome root = upto(d, answer_prompts());
  const Point s = page_line_point(root, last_chart(root), "S");
  const Outcome at_s = upto(d, answer_prompts() + click(s));
  ASSERT_EQ(last_chart(at_s).current, "C:\\S\\");
  // In the chart of S the same line of the page box holds S itself.
  const Point own = page_line_point(at_s, last_chart(at_s), "S");
  ASSERT_EQ(own.y, s.y);

  const std::string press_release = "press left\nrelease left\n";
  const Outcome single = finish(d, answer_prompts() + move(s) + press_release + "wait 300\n");
  EXPECT_EQ(chart_sequence(single), (std::vector<std::string>{"C:\\", "C:\\S\\"}));
  // The first press drills into S; the second release pops up again from S's own line.
  const Outcome twice =
      finish(d, answer_prompts() + move(s) + press_release + press_release + "wait 300\n");
  EXPECT_EQ(chart_sequence(twice), (std::vector<std::string>{"C:\\", "C:\\S\\", "C:\\"}));
}

TEST(Loop, ThePixelColumnOfPageLinesAndArrowsTurnsThePageAndDoesNotDrill) {
  FolderTree d;
  if (!paged_tree(d)) GTEST_SKIP() << kNoRoomForBig;
  // On the second page, (620, 178) is in line 0 (E13) and in the up arrow.
  const Point shared{620, 178};
  const Outcome run =
      finish(d, answer_prompts() + click(kDownArrow) + move(shared) + "snap hover\n" +
                    "press left\nrelease left\nsnap clicked\nwait 300\n");
  const std::size_t hover = snap_index(run, "hover"), clicked = snap_index(run, "clicked");
  ASSERT_LT(clicked, run.trace.size());
  // The tooltip of E13 (line 0), and no hint for the arrow.
  const std::size_t down = texts_equal(run, "E13").at(0);
  EXPECT_FALSE(texts_equal(run, "E13", down + 1, hover).empty());
  // The click turns back to the first page, which lists E12 again, and drills nowhere.
  EXPECT_EQ(texts_equal(run, "E12", hover, clicked).size(), 1u);
  EXPECT_EQ(chart_sequence(run), std::vector<std::string>{"C:\\"});
}

TEST(Loop, ChartButtonsShowTheirChartsAndComeBack) {
  FolderTree d;
  plain_tree(d);
  const std::string script = answer_prompts() + click(kBackedUp) + "snap backup\n" +
                             "click left\nwait 300\n" + click(kOldNew) + "snap older\n" +
                             "click left\nwait 300\n";
  Outcome run = run_quarlix(d, script + click(kExit), {"94-06-15"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(chart_sequence(run), (std::vector<std::string>{"C:\\", "C:\\", "C:\\"}));
  const std::vector<Chart> charts = relative_charts(run);
  // Each secondary chart clears the screen and ends at the prompt; the click there brings the
  // relative-size chart back.
  for (const char* snap : {"backup", "older"}) {
    SCOPED_TRACE(snap);
    const std::size_t at = snap_index(run, snap);
    ASSERT_LT(at, run.trace.size());
    std::size_t chart_before = 0, chart_after = run.trace.size();
    for (const Chart& c : charts) {
      if (c.begin < at)
        chart_before = c.end;
      else if (chart_after == run.trace.size())
        chart_after = c.begin;
    }
    EXPECT_EQ(clears(run, chart_before, at), 1);
    EXPECT_FALSE(texts_equal(run, "Click anywhere...", chart_before, at).empty());
    EXPECT_LT(at, chart_after);
  }
}

TEST(Loop, TheButtonsShowTheirNotesOverTheirWholeRectanglesOnly) {
  struct Row {
    Point p;
    std::vector<std::string> note;  // the two lines drawn, or none
  };
  const std::vector<std::string> old_new = {"Click for", "Older/Newer"},
                                  backed_up = {"Click for", "Not Backed up"},
                                  exit = {"Exit", "Quarlix"};
  // The corners of each button's rectangle, and a point just outside it on the panel.
  const std::vector<Row> rows = {
      {{544, 291}, old_new},   {{632, 309}, old_new},   {{543, 300}, {}},
      {{544, 310}, backed_up}, {{632, 328}, backed_up}, {{633, 320}, {}},
      {{544, 329}, exit},      {{632, 347}, exit},      {{588, 348}, {}},
  };
  std::string script = answer_prompts() + "snap start\n";
  for (std::size_t i = 0; i < rows.size(); ++i)
    script += move(rows[i].p) + "snap p" + std::to_string(i) + "\n";
  FolderTree d;
  plain_tree(d);
  const Outcome run = finish(d, script);

  // The loop put the button panel over the chart before it began.
  std::size_t from = snap_index(run, "start");
  const Chart chart = last_chart(run);
  for (const char* caption : {"Old / New", "Backed Up?", "Exit"})
    EXPECT_EQ(texts_equal(run, caption, chart.begin, from).size(), 1u) << caption;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t to = snap_index(run, std::string("p").append(std::to_string(i)));
    ASSERT_LT(to, run.trace.size());
    std::vector<std::string> drawn;
    for (std::size_t j = from; j < to; ++j)
      if (run.trace[j].kind == "text") drawn.push_back(run.trace[j].text.s);
    EXPECT_EQ(drawn, rows[i].note) << "at " << rows[i].p.x << ", " << rows[i].p.y;
    from = to;
  }
}

TEST(Loop, WithoutMotionNoHoverPassRunsAndTheNoteStaysInsideTheGuardBox) {
  FolderTree d;
  plain_tree(d);
  // (30, 100) and (319, 174) hold no region; the centre is inside the window's guard box.
  const Outcome run = finish(d, answer_prompts() + "snap chart\n" + move(kExit) + "snap note\n" +
                                    "click right\nsnap clicked\n" + move({319, 174}) +
                                    "snap guarded\n" + move({30, 100}) + "snap away\n");
  const Image chart = qtest::read_png_rgb(run.snapshot("chart"));
  ASSERT_FALSE(chart.empty());
  // A point of the message window, left of its texts.
  const int x = 319 - 50, y = 174;
  for (const char* name : {"note", "clicked", "guarded"}) {
    const Image shot = qtest::read_png_rgb(run.snapshot(name));
    ASSERT_FALSE(shot.empty()) << name;
    EXPECT_EQ(shot.at(x, y), palette_rgb(7)) << name;
  }
  // The right click makes no motion: no hover pass redraws the note meanwhile.
  const std::size_t note = snap_index(run, "note"), clicked = snap_index(run, "clicked");
  ASSERT_LT(clicked, run.trace.size());
  EXPECT_EQ(texts_equal(run, "Quarlix", 0, note).size(), 1u);
  EXPECT_TRUE(texts_equal(run, "Quarlix", note, clicked).empty());
  const Image away = qtest::read_png_rgb(run.snapshot("away"));
  ASSERT_FALSE(away.empty());
  EXPECT_EQ(away.at(x, y), chart.at(x, y));
  EXPECT_NE(chart.at(x, y), palette_rgb(7));
}
