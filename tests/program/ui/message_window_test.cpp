// The message window in the middle of the pie: tooltips, notes and putting the pie back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "mouse/mouse.h"
#include "support/child_test.h"
#include "screen/screen.h"
#include "support/trace_lines.h"
#include "support/tree.h"
#include "ui/ui.h"

using namespace qtest;

namespace {

// The shared measures, in the chart font.
struct Geometry {
  int cx, cy, w, th, hite;
};

Geometry chart_font_geometry() {
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  const int th = textheight("Xy");
  return {MaxX / 2, MaxY / 2, textwidth("X"), th, static_cast<int>(th * 1.5)};
}

std::vector<unsigned> pixels(int left, int top, int right, int bottom) {
  std::vector<unsigned> p;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) p.push_back(getpixel(x, y));
  return p;
}

void take_event() {
  mouse.GetEvent();
  if (Mouse::event == 0) mouse.GetEvent();
}

}  // namespace

TEST(Tooltip, SizeLineAndKindOfEachDirectory) {
  if (!in_scripted_child("")) return;
  initialize_graphics();
  const Geometry g = chart_font_geometry();

  Tree tree;
  Tlist* root = tree.root();
  Tlist* almost = tree.add(root, "ALMOST", 1535488);  // half a kilobyte below 1,500 Kb
  Tlist* big = tree.add(root, "BIG", 1536000);
  Tlist* empty = tree.add(root, "EMPTY", 0);
  Tlist* holder = tree.add(root, "HOLDER", 0);  // nothing of its own, all in INNER
  Tlist* inner = tree.add(holder, "INNER", 8192);
  Tlist* parent = tree.add(root, "PARENT", 4096);
  Tlist* deep = tree.add(parent, "DEEP", 2048);  // followed by TINY, one level up
  Tlist* tiny = tree.add(root, "TINY", 512);     // one 512-byte cluster
  Tlist* longer = tree.add(root, "THIS NAME IS LONG", 2048);
  const std::string forty(40, 'X');
  Tlist* widest = tree.add(root, forty, 2048);
  Tlist* accented = tree.add(root, "M\xC3\xBCller", 2048);      // Müller: code page 437 has ü
  Tlist* photos = tree.add(root, "\xE5\x86\x99\xE7\x9C\x9F", 2048);  // 写真: it has neither
  Tlist* mixed = tree.add(root, forty.substr(20) + "\xE5\x86\x99" + forty.substr(20), 2048);
  Tlist* last = tree.add(root, "ZLAST", 1024);   // the end of the list
  tree.total();
  (void)inner;

  // The window is 2 x 10 widths of "X" across at its middle; at the name's row, half way up its
  // vertical radius, sqrt(3/4) of that: 2 x trunc(60 x 0.866) = 102 pixels for 6-pixel "X"s.
  // Forty "X"s keep as many as fit beside "...", one more at the start than at the end; so do
  // forty with a character code page 437 lacks in their middle, beside their count too.
  ASSERT_EQ(textwidth("X"), 6);
  const int room = 102;
  const auto cut_to = [&](const std::string& count) {
    const int keep = (room - textwidth(("..." + count).c_str())) / 6;
    return std::string((keep + 1) / 2, 'X') + "..." + std::string(keep / 2, 'X') + count;
  };
  const std::string widest_shown = cut_to("");
  const std::string mixed_shown = cut_to(" (41 characters)");

  struct Row {
    Tlist* record;
    Tlist* current;
    const char* size_line;
    const char* kind;
    const char* name = nullptr;  // as shown, when not the whole name
  };
  const std::vector<Row> rows = {
      {tiny, root, "0 Kb", "no subdirs"},
      {big, root, "1,500 Kb", "no subdirs"},
      {almost, root, "1,499 Kb", "no subdirs"},
      {empty, root, "Empty", "no subdirs"},
      {parent, root, "6 Kb", "has subdirs"},
      {deep, root, "2 Kb", "no subdirs"},
      {last, root, "1 Kb", "no subdirs"},
      // The whole name where it fits, cut in the middle where not; the number of characters of
      // a name outside code page 437.
      {longer, root, "2 Kb", "no subdirs"},
      {widest, root, "2 Kb", "no subdirs", widest_shown.c_str()},
      {accented, root, "2 Kb", "no subdirs"},
      {photos, root, "2 Kb", "no subdirs", "\xE5\x86\x99\xE7\x9C\x9F (2 characters)"},
      {mixed, root, "2 Kb", "no subdirs", mixed_shown.c_str()},
      // The current directory: its own files in the number, "Empty" only for an empty subtree.
      {parent, parent, "4 Kb", "current dir"},
      {holder, holder, "0 Kb", "current dir"},
      {empty, empty, "Empty", "current dir"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.record->Name);
    pie_start_point = row.current;
    settextjustify(LEFT_TEXT, TOP_TEXT);
    setcolor(YELLOW);
    show_ellipse(row.record);

    const auto texts = text_lines(read_trace(child_dir() + "/trace.txt"));
    ASSERT_GE(texts.size(), 3u);
    const std::vector<std::string> drawn(texts.end() - 3, texts.end());
    const std::vector<std::string> expected = {
        text_line(g.cx, g.cy + g.hite, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, BLACK, row.kind),
        text_line(g.cx, g.cy - g.hite, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, BLACK,
                  row.name ? row.name : row.record->Name),
        text_line(g.cx, g.cy, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, BLACK, row.size_line),
    };
    EXPECT_EQ(drawn, expected);

    // The text settings are as before, the colour white.
    textsettingstype text;
    gettextsettings(&text);
    EXPECT_EQ(text.font, SMALL_FONT);
    EXPECT_EQ(text.charsize, 4);
    EXPECT_EQ(text.horiz, LEFT_TEXT);
    EXPECT_EQ(text.vert, TOP_TEXT);
    EXPECT_EQ(getcolor(), WHITE);
  }

  // The window: a light grey ellipse outlined in black, 10 widths of "X" across each way and two
  // line steps up and down.
  EXPECT_EQ(getpixel(g.cx, g.cy - 2 * g.hite), BLACK);
  EXPECT_EQ(getpixel(g.cx - 10 * g.w, g.cy), BLACK);
  EXPECT_EQ(getpixel(g.cx + 10 * g.w, g.cy), BLACK);
  EXPECT_EQ(getpixel(g.cx - 10 * g.w + 2, g.cy), LIGHTGRAY);
  EXPECT_NE(getpixel(g.cx - 10 * g.w - 1, g.cy), LIGHTGRAY);
}

TEST(Note, TwoLinesFivePixelsEitherSideOfTheCentre) {
  if (!in_scripted_child("")) return;
  initialize_graphics();
  const Geometry g = chart_font_geometry();
  setcolor(WHITE);
  note("Exit", "Quarlix");
  const auto texts = text_lines(read_trace(child_dir() + "/trace.txt"));
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2],
            text_line(g.cx, g.cy - 5, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, BLACK, "Exit"));
  EXPECT_EQ(texts.back(),
            text_line(g.cx, g.cy + 5, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, BLACK, "Quarlix"));
  EXPECT_EQ(getpixel(g.cx, g.cy + 2 * g.hite), BLACK);
  EXPECT_EQ(getpixel(g.cx + 10 * g.w - 2, g.cy), LIGHTGRAY);
  EXPECT_EQ(getcolor(), BLACK);
}

// Hides the note unless the pointer is in the guard box; with the mouse absent, always.
TEST(HideEllipse, RestoresThePieMiddleUnlessThePointerIsNearIt) {
  // The guard box: 11 widths of "X" either side of the centre and three line steps up and down.
  // The script points at its top left and bottom right corners, then just left of it, just
  // below it, and far away.
  for (int absent = 0; absent <= 1; ++absent) {
    const std::string script =
        "move 253 138\nmove 385 210\nmove 252 174\nmove 319 211\nmove 0 0\n";
    std::map<std::string, std::string> env;
    if (absent) env["QUARLIX_MOUSE"] = "none";
    if (!in_scripted_child(script, absent, env)) continue;

    initialize_graphics();
    const Geometry g = chart_font_geometry();
    // A picture in the middle, saved as the chart saves it.
    setfillstyle(HATCH_FILL, RED);
    bar(g.cx - 100, g.cy - 60, g.cx + 100, g.cy + 60);
    const int l = g.cx - 10 * g.w, t = g.cy - 2 * g.hite, r = g.cx + 10 * g.w,
              b = g.cy + 4 * g.th;
    donut_cut(l, t, r, b);
    const std::vector<unsigned> saved = pixels(l, t, r, b);

    // The scripted points were worked out for this font's measures.
    const int gl = g.cx - 11 * g.w, gt = g.cy - 3 * g.hite, gr = g.cx + 11 * g.w,
              gb = g.cy + 3 * g.hite;
    ASSERT_EQ(gl, 253);
    ASSERT_EQ(gt, 138);
    ASSERT_EQ(gr, 385);
    ASSERT_EQ(gb, 210);
    const std::vector<bool> inside = {true, true, false, false, false};

    mouse.InstallHandler(0xFF, MouseHandler);
    mouse.Enable();
    for (std::size_t i = 0; i < inside.size(); ++i) {
      SCOPED_TRACE(i);
      note("Click for", "Older/Newer");
      ASSERT_NE(pixels(l, t, r, b), saved);
      take_event();
      hide_ellipse();
      const bool restored = pixels(l, t, r, b) == saved;
      EXPECT_EQ(restored, absent || !inside[i]);
      EXPECT_EQ(getcolor(), BLACK);
    }
  }
}

TEST(MessageWindow, OnAMonochromeDisplayItDrawsInTheColourAndFillItIsGiven) {
  if (!in_scripted_child("")) return;
  initialize_graphics();
  const Geometry g = chart_font_geometry();
  Tree tree;
  Tlist* a = tree.add(tree.root(), "A", 2048);
  tree.total();
  pie_start_point = tree.root();
  color = 0;
  setcolor(RED);
  setfillstyle(SOLID_FILL, BLUE);

  show_ellipse(a);
  const int inside_x = g.cx - 10 * g.w + 2;  // in the window, left of its texts
  EXPECT_EQ(getpixel(inside_x, g.cy), BLUE);
  EXPECT_EQ(getpixel(g.cx - 10 * g.w, g.cy), RED);
  EXPECT_EQ(getcolor(), RED);
  note("Exit", "Quarlix");
  EXPECT_EQ(getpixel(inside_x, g.cy), BLUE);
  EXPECT_EQ(getcolor(), RED);

  const auto texts = text_lines(read_trace(child_dir() + "/trace.txt"));
  ASSERT_GE(texts.size(), 5u);
  const std::vector<std::string> drawn(texts.end() - 5, texts.end());
  const std::vector<std::string> expected = {
      text_line(g.cx, g.cy + g.hite, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, RED, "no subdirs"),
      text_line(g.cx, g.cy - g.hite, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, RED, "A"),
      text_line(g.cx, g.cy, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, RED, "2 Kb"),
      text_line(g.cx, g.cy - 5, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, RED, "Exit"),
      text_line(g.cx, g.cy + 5, CENTER_TEXT, CENTER_TEXT, SMALL_FONT, 4, RED, "Quarlix"),
  };
  EXPECT_EQ(drawn, expected);
}
