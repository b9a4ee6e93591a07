// The interactive loop and the chart redraw on hand-made trees, where a label's rectangle can be
// put where no real chart would put it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bios/bios.h"
#include "graphics/graphics.h"
#include "machine/machine.h"
#include "main/quarlix.h"
#include "mouse/mouse.h"
#include "support/child_test.h"
#include "screen/screen.h"
#include "support/trace_lines.h"
#include "support/tree.h"
#include "ui/ui.h"

using namespace qtest;

namespace {

// The root with A, and A1 below A.
struct Fixture {
  Tree tree;
  Tlist* a;
  Tlist* a1;
  Fixture() {
    a = tree.add(tree.root(), "A", 40960);
    a1 = tree.add(a, "A1", 81920);
    tree.add(tree.root(), "B", 122880);
    tree.total();
  }
};

// What the run sequence leaves before the chart: graphics open, the handler recorded by the
// prompt and the mouse disabled again.
void start_program() {
  initialize_graphics();
  mouse.InstallHandler(0xFF, MouseHandler);
  mouse.Enable();
  mouse.Disable();
}

void set_rectangle(Tlist* t, int left, int top, int right, int bottom) {
  t->left = left;
  t->top = top;
  t->right = right;
  t->bottom = bottom;
}

// A click, and then one on Exit, which ends the loop: after a redraw the Exit click acts on its
// release, otherwise on its press.
std::string click_then_exit(int x, int y) {
  return "move " + std::to_string(x) + " " + std::to_string(y) +
         "\npress left\nrelease left\nwait 300\nmove 589 339\npress left\nrelease left\n";
}

}  // namespace

TEST(Loop, ALabelReachingIntoTheCornerPopsUpWhereItOverlapsIt) {
  struct Row {
    int x, y;
    bool pops_up;  // otherwise drills into A1
  };
  const std::vector<Row> rows = {{5, 5, true}, {90, 10, true}, {91, 10, false}, {120, 15, false}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (!in_scripted_child(click_then_exit(row.x, row.y), static_cast<int>(i))) continue;
    Fixture f;
    start_program();
    pie_start_point = f.a;
    make_pie();
    // A1's label as if its name ran into the corner (0, 0) to (90, 10).
    set_rectangle(f.a1, 0, 0, 150, 20);
    mouse_house();
    EXPECT_EQ(pie_start_point, row.pops_up ? f.tree.root() : f.a1) << row.x << ", " << row.y;
    EXPECT_EQ(Mouse::enabled, 0);
    EXPECT_EQ(Mouse::visible, 0);
  }
}

TEST(Loop, OverlappingRegionsShowEveryMessageInOrderAndActByTheClickOrder) {
  if (!in_scripted_child(click_then_exit(589, 339))) return;
  Fixture f;
  start_program();
  pie_start_point = f.a;
  make_pie();
  // A1's label over the Exit button.
  set_rectangle(f.a1, 500, 320, 600, 349);
  const std::size_t before = read_trace(child_dir() + "/trace.txt").size();
  mouse_house();

  // The hover pass drew A1's tooltip and then the Exit note over it; the click drilled into A1
  // instead of leaving.
  const auto trace = read_trace(child_dir() + "/trace.txt");
  const std::vector<std::string> texts = text_lines(trace, before);
  auto first_with = [&](const std::string& quoted) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (texts[i].find(quoted) != std::string::npos) return i;
    return texts.size();
  };
  const std::size_t tooltip = first_with("\"A1\""), exit_note = first_with("\"Quarlix\"");
  ASSERT_LT(exit_note, texts.size());
  EXPECT_LT(tooltip, exit_note);
  EXPECT_EQ(pie_start_point, f.a1);
}

TEST(DrawPie, NothingFromBeforeOrDuringTheRedrawReachesTheLoop) {
  if (!in_scripted_child("press left\nrelease left\nmove 7 7\n")) return;
  Fixture f;
  start_program();
  pie_start_point = f.tree.root();
  mouse.Enable();
  // A press already taken and counted, and its release waiting when the redraw starts.
  release_time_slice();
  mouse.GetEvent();
  ASSERT_EQ(Mouse::event, LEFT_PRESSED);
  ASSERT_EQ(mouse.MultiClick(LEFT_BUTTON), 1);
  release_time_slice();

  // And a click made while the chart is drawn: the picture of the pie's middle is saved near the
  // end of the drawing, and the allocation for it is where the test clicks.
  donut_allocate = [](std::size_t size) -> void* {
    pc::Machine& machine = pc::Machine::instance();
    for (pc::MouseInput::Kind k : {pc::MouseInput::Kind::press, pc::MouseInput::Kind::release}) {
      pc::MouseInput click;
      click.kind = k;
      click.x = 50;
      click.y = 60;
      machine.post_mouse(click);
    }
    return std::malloc(size);
  };
  draw_pie();
  donut_allocate = std::malloc;
  EXPECT_EQ(Mouse::enabled, 1);
  EXPECT_EQ(Mouse::handlerInstalled, 1);
  EXPECT_EQ(Mouse::visible, 1);
  EXPECT_EQ(Mouse::event, 0);
  EXPECT_EQ(Mouse::button, 0);
  EXPECT_EQ(Mouse::x, 0);
  EXPECT_EQ(Mouse::y, 0);
  EXPECT_EQ(mouse.MultiClick(LEFT_BUTTON), 0);
  // The next event taken is the one made after the redraw; the driver alone saw the click.
  mouse.GetEvent();
  EXPECT_EQ(Mouse::event, 0);
  mouse.GetEvent();
  EXPECT_EQ(Mouse::event, MOUSE_MOVED);
  EXPECT_EQ(Mouse::x, 7);
  mouse.ClearHandler();  // Pressed now asks the driver: the scripted press and the one made
  EXPECT_EQ(mouse.Pressed(LEFT_BUTTON), 2);  // during the drawing, the last at (50, 60)
  EXPECT_EQ(Mouse::x, 50);

  // The chart of the root with the button panel over it.
  const auto trace = read_trace(child_dir() + "/trace.txt");
  std::size_t clear = trace.size();
  for (std::size_t i = 0; i < trace.size(); ++i)
    if (trace[i] == "clear") clear = i;
  ASSERT_LT(clear, trace.size());
  const auto texts = text_lines(trace, clear);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find("\"Exit\""), std::string::npos);
  EXPECT_EQ(getpixel(MaxX - 50, MaxY - 60), LIGHTGRAY);
}

TEST(Loop, APageTurnResetsThePointerSoTheSharedColumnDoesNotAlsoDrillDown) {
  // Down to the second page, then at (620, 178), where page line 0 and the up arrow share a
  // column, then Exit. The arrow acts first; had its page turn kept the pointer there, the page
  // box of the first page, whose line 0 is S01, would drill into S01 as well.
  if (!in_scripted_child("move 629 282\npress left\nrelease left\nwait 300\n"
                         "move 620 178\npress left\nrelease left\nwait 300\n"
                         "move 589 339\npress left\nrelease left\n"))
    return;
  // S01 .. S16 of 1 to 16 Kb, all below the root's own 40 Kb and far below a degree beside BIG:
  // the page box lists S01 .. S14 on the first page, S15, S16 and <ROOT> on the second.
  Tree tree;
  tree.root()->node_size = 40960;
  Tlist* s01 = nullptr;
  for (int i = 1; i <= 16; ++i) {
    char name[4];
    std::snprintf(name, sizeof name, "S%02d", i);
    Tlist* s = tree.add(tree.root(), name, 1024.0 * i);
    if (i == 1) s01 = s;
  }
  tree.add(tree.root(), "BIG", 100.0 * 1024 * 1024);
  tree.total();
  start_program();
  pie_start_point = tree.root();
  make_pie();
  ASSERT_EQ(Page->pie_array[0], s01);
  ASSERT_NE(Page->next, nullptr);

  mouse_house();
  EXPECT_EQ(pie_start_point, tree.root());
  EXPECT_EQ(next_Page, Page);
}
