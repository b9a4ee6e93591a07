// The relative-size chart: which entries become slices and in which order, the page list of the
// tiny ones, the stored label rectangles, the page box and the saved middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "support/headless_env.h"
#include "main/downoff.h"
#include "main/downon.h"
#include "main/quarlix.h"
#include "main/upoff.h"
#include "main/upon.h"
#include "screen/screen.h"
#include "support/tree.h"

namespace {

using qtest::texts_since_mark;

// Directory names "D0", "D1", ...: the prefix with the number appended.
std::string numbered(const char* prefix, int number) {
  return std::string(prefix).append(std::to_string(number));
}

std::vector<Tlist*> slices() {
  std::vector<Tlist*> all;
  for (int i = 0; pie_array[i]; ++i) all.push_back(pie_array[i]);
  return all;
}

int pixel_of_image(const unsigned char* image, int x, int y) {
  const int width = (image[0] | image[1] << 8) + 1;
  const int stride = (width + 7) / 8;
  int value = 0;
  for (int plane = 3; plane >= 0; --plane) {
    const unsigned char byte = image[4 + (y * 4 + (3 - plane)) * stride + x / 8];
    if (byte & (0x80 >> (x % 8))) value |= 1 << plane;
  }
  return value;
}

// True when the screen at (left, top) shows exactly the 19 by 11 picture.
bool shows_picture(int left, int top, const unsigned char* image) {
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 19; ++x) {
      if (static_cast<int>(getpixel(left + x, top + y)) != pixel_of_image(image, x, y)) return false;
    }
  }
  return true;
}

TEST(PageArrows, ShowTheirTrianglesPixelForPixel) {
  // Rows 0 and 10: dark grey, the last column black. Rows 1 to 9: dark grey left column, black
  // right column, and with k = r (down) or 10 - r (up) white in columns 1..k-1 and 19-k..17, the
  // triangle colour in k..18-k: black when the arrow can be used, light grey when not.
  const struct {
    const char* name;
    const unsigned char* image;
    int width, height;
    bool down;
    int triangle;
  } arrows[] = {
      {"upon", upon_image, upon_image_width, upon_image_height, false, BLACK},
      {"upoff", upoff_image, upoff_image_width, upoff_image_height, false, LIGHTGRAY},
      {"downon", downon_image, downon_image_width, downon_image_height, true, BLACK},
      {"downoff", downoff_image, downoff_image_width, downoff_image_height, true, LIGHTGRAY},
  };
  for (const auto& a : arrows) {
    EXPECT_EQ(a.width, 19) << a.name;
    EXPECT_EQ(a.height, 11) << a.name;
    EXPECT_EQ(a.image[0] | a.image[1] << 8, 18) << a.name;
    EXPECT_EQ(a.image[2] | a.image[3] << 8, 10) << a.name;
    for (int r = 0; r < 11; ++r) {
      const int k = a.down ? r : 10 - r;
      for (int x = 0; x < 19; ++x) {
        int expected = 0;
        if (x == 18) {
          expected = BLACK;
        } else if (r == 0 || r == 10 || x == 0) {
          expected = DARKGRAY;
        } else if (x >= k && x <= 18 - k) {
          expected = a.triangle;
        } else {
          expected = WHITE;
        }
        EXPECT_EQ(pixel_of_image(a.image, x, r), expected) << a.name << " at " << x << "," << r;
      }
    }
  }
}

class PieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtest::open_graphics();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    color = 1;
  }
  void draw(Tlist* directory) {
    pie_start_point = directory;
    qtest::mark_trace();
    make_pie();
  }
};

TEST_F(PieTest, SelectsTheDirectoryAndItsChildrenInAscendingSizeAndLeavesTotalsAsFound) {
  // <ROOT>
  //   X      (own 4000, whole 4000 + 9000 + 2000)
  //     X1   (own 5000, with X1a 4000)
  //       X1a
  //     X2   (2000)
  //   Y      (not below X)
  qtest::Tree tree(30000, 1000);
  Tlist* x = tree.add(tree.root(), "X", 15000, 4000);
  Tlist* x1 = tree.add(x, "X1", 9000, 5000);
  tree.add(x1, "X1a", 4000);
  Tlist* x2 = tree.add(x, "X2", 2000);
  tree.add(tree.root(), "Y", 14000);

  pie_level = 1;
  draw(x);
  EXPECT_EQ(slices(), (std::vector<Tlist*>{x2, x, x1}));  // slice values 2000, 4000, 9000
  EXPECT_EQ(pie_level, 2);
  EXPECT_EQ(x->file_size, 15000);
  EXPECT_EQ(x->node_size, 4000);

  // The labels show the shares of 15000: 2000 -> 14%, 4000 -> 27%, 9000 -> 60%.
  std::set<std::string> labels;
  for (const std::string& line : texts_since_mark()) {
    for (const char* label : {"\"X2 14%\"", "\"X 27%\"", "\"X1 60%\"", "\"C:\\\\X\\\\\""}) {
      if (line.size() > std::string(label).size() &&
          line.compare(line.size() - std::string(label).size(), std::string::npos, label) == 0) {
        labels.insert(label);
      }
    }
  }
  EXPECT_EQ(labels.size(), 4u) << "labels and the current path";

  // A directory without subdirectories is charted alone, and pie_level keeps its value.
  draw(x2);
  EXPECT_EQ(slices(), (std::vector<Tlist*>{x2}));
  EXPECT_EQ(pie_level, 2);
  draw(tree.root());
  EXPECT_EQ(pie_level, 1);
  EXPECT_EQ(tree.root()->file_size, 30000);
  EXPECT_EQ(tree.root()->node_size, 1000);
}

TEST_F(PieTest, EqualSlicesKeepTheTreeOrder) {
  // The directory's own 3000 and its subdirectories (in the tree's order, by name) of 3000, 1000
  // and 3000 bytes in between: equal values are drawn as the tree has them, the directory first.
  // Sixty equal ones check an order no small-array path of a sort keeps by chance.
  qtest::Tree tree(10000, 3000);
  Tlist* a = tree.add(tree.root(), "A", 3000);
  Tlist* b = tree.add(tree.root(), "B", 1000);
  Tlist* c = tree.add(tree.root(), "C", 3000);
  draw(tree.root());
  EXPECT_EQ(slices(), (std::vector<Tlist*>{b, tree.root(), a, c}));

  qtest::Tree many(60 * 500 + 500, 500);
  std::vector<Tlist*> order{many.root()};
  for (int i = 0; i < 60; ++i) order.push_back(many.add(many.root(), numbered("D", i), 500));
  draw(many.root());
  EXPECT_EQ(slices(), order);
}

TEST_F(PieTest, HoldsEverySubdirectoryHoweverMany) {
  qtest::Tree tree(0, 0);
  const int count = 1500;
  double total = 1000;
  for (int i = 0; i < count; ++i) {
    tree.add(tree.root(), numbered("D", i), 10 + i);
    total += 10 + i;
  }
  tree.root()->file_size = total;
  tree.root()->node_size = 1000;
  draw(tree.root());
  const std::vector<Tlist*> all = slices();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(count + 1));
  for (std::size_t i = 1; i < all.size(); ++i) {
    const double before = all[i - 1] == tree.root() ? 1000 : all[i - 1]->file_size;
    const double here = all[i] == tree.root() ? 1000 : all[i]->file_size;
    EXPECT_LE(before, here) << i;
  }
}

TEST_F(PieTest, TinySlicesGoToLinkedPagesOfFourteen) {
  // Twenty subdirectories far below one degree: each gets one degree at angle 0, so each has its
  // middle at 0 and is listed in the page box.
  qtest::Tree tree(1000000 + 20, 1000000);
  std::set<Tlist*> tiny;
  for (int i = 0; i < 20; ++i) tiny.insert(tree.add(tree.root(), numbered("T", i), 1));
  draw(tree.root());

  ASSERT_NE(Page, nullptr);
  EXPECT_EQ(next_Page, Page);
  page* second = Page->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Page->last, nullptr);
  EXPECT_EQ(second->last, Page);
  EXPECT_EQ(second->next, nullptr);
  std::set<Tlist*> listed;
  for (int i = 0; i < 14; ++i) listed.insert(Page->pie_array[i]);
  for (int i = 0; i < 6; ++i) listed.insert(second->pie_array[i]);
  EXPECT_EQ(Page->pie_array[14], nullptr);
  EXPECT_EQ(second->pie_array[6], nullptr);
  EXPECT_EQ(listed, tiny);
  // Drawing order: the pages list pie_array's first twenty entries in order.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(Page->pie_array[i], pie_array[i]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(second->pie_array[i], pie_array[14 + i]);
  for (Tlist* t : tiny) {
    EXPECT_EQ(t->left, 9999);
    EXPECT_EQ(t->right, 9999);
    EXPECT_EQ(t->top, 9999);
    EXPECT_EQ(t->bottom, 9999);
  }
  EXPECT_EQ(box_line_count, 13);
  EXPECT_NE(tree.root()->left, 9999);  // the big slice has a label around the pie

  // The next chart releases these pages and builds its own (the sanitizer build sees a leak or a
  // double release here).
  draw(tree.root());
  EXPECT_NE(Page->next, nullptr);
}

TEST_F(PieTest, PageBoxRectanglesArrowsAndLines) {
  qtest::Tree tree(1000000 + 20, 1000000);
  for (int i = 0; i < 20; ++i) tree.add(tree.root(), numbered("T", i), 1);
  draw(tree.root());

  settextstyle(SMALL_FONT, HORIZ_DIR, 4);  // the chart font, in which the box is measured
  const int hite = textheight("Xy");
  const int W10 = textwidth("XXXXXXXXXX");
  const int p = 639 - W10 - 19;

  // First page: up arrow inactive, down arrow active.
  EXPECT_EQ(arrow_up.l, 620);
  EXPECT_EQ(arrow_up.r, 639);
  EXPECT_EQ(arrow_up.t, 172);
  EXPECT_EQ(arrow_up.b, 183);
  EXPECT_EQ(arrow_down.l, 620);
  EXPECT_EQ(arrow_down.r, 639);
  EXPECT_EQ(arrow_down.t, 277);
  EXPECT_EQ(arrow_down.b, 288);
  EXPECT_TRUE(shows_picture(620, 172, upoff_image));
  EXPECT_TRUE(shows_picture(620, 277, downon_image));
  for (int i = 0; i <= 13; ++i) {
    const hotspot& line = Page_line.box_line[i];
    EXPECT_EQ(line.l, p) << i;
    EXPECT_EQ(line.r, p + W10) << i;
    EXPECT_EQ(line.t, 175 + i * hite) << i;
    EXPECT_EQ(line.b, 175 + (i + 1) * hite) << i;
  }
  // The box: light grey inside, its dark grey outline from (p - 2, 172) to (639, 288).
  EXPECT_EQ(getpixel(p - 2, 230), static_cast<unsigned>(DARKGRAY));
  EXPECT_EQ(getpixel(p - 2, 288), static_cast<unsigned>(DARKGRAY));
  EXPECT_EQ(getpixel(p - 1, 230), static_cast<unsigned>(LIGHTGRAY));
  EXPECT_EQ(getpixel(p - 3, 300), static_cast<unsigned>(BLACK));

  // Names in black, top-left justified, one line apart.
  qtest::mark_trace();
  show_page(Page);
  const std::vector<std::string> lines = texts_since_mark();
  ASSERT_EQ(lines.size(), 14u);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(lines[i], qtest::text_line(p, 175 + i * hite, 0, 2, 2, 4, 0, Page->pie_array[i]->Name));
  }

  // Last page: up active, down inactive; six names end at line 5.
  show_page(Page->next);
  EXPECT_EQ(box_line_count, 5);
  EXPECT_TRUE(shows_picture(620, 172, upon_image));
  EXPECT_TRUE(shows_picture(620, 277, downoff_image));

  // A page in the middle shows both arrows active; a page of one name leaves the count at 0.
  page before{}, after{}, middle{};
  middle.last = &before;
  middle.next = &after;
  middle.pie_array[0] = tree.root();
  pie_start_point = tree.root();
  qtest::mark_trace();
  show_page(&middle);
  EXPECT_EQ(box_line_count, 0);
  EXPECT_TRUE(shows_picture(620, 172, upon_image));
  EXPECT_TRUE(shows_picture(620, 277, downon_image));
  // The current directory's line is green.
  EXPECT_EQ(texts_since_mark(), (std::vector<std::string>{
                                    qtest::text_line(p, 175, 0, 2, 2, 4, 2, "<ROOT>")}));
}

TEST_F(PieTest, NoPageBoxWhenEveryMiddleIsAtThreeDegreesOrMore) {
  qtest::Tree tree(3600, 1200);
  tree.add(tree.root(), "A", 1000);
  tree.add(tree.root(), "B", 1400);
  box_line_count = 7;
  draw(tree.root());
  EXPECT_EQ(Page->pie_array[0], nullptr);
  EXPECT_EQ(Page->next, nullptr);
  EXPECT_EQ(box_line_count, 0);
  EXPECT_EQ(getpixel(630, 230), static_cast<unsigned>(BLACK));  // where the box would stand
}

// Labels show the shortened name; a page line cuts it further to its 60-pixel column (10 capital
// X): "a-name-much~" is 74 pixels wide, "a-name-m~" 59 (a 5, - 7, n 5, m 9, e 5, ~ 7), and one
// more character ("u", 5) would make 64.
TEST_F(PieTest, LongNamesAreShortenedAlikeInLabelsAndPageLines) {
  qtest::Tree tree(1000000 + 1, 1000000);
  tree.add(tree.root(), "a-name-much-too-long-for-a-page-line", 1);
  Tlist* big = tree.root();
  big->Name = const_cast<char*>("directory-with-a-long-name");
  draw(tree.root());
  bool label = false, line = false;
  for (const std::string& text : texts_since_mark()) {
    if (text.find("\"directory-w~ 100%\"") != std::string::npos) label = true;
    if (text.find("\"a-name-m~\"") != std::string::npos) line = true;
  }
  EXPECT_TRUE(label);
  EXPECT_TRUE(line);
}

TEST_F(PieTest, FirstSliceIsHatchedAndSlicesStartingPast250AreSolid) {
  // One slice: pattern 7 (hatch) in the colour after the last one used.
  qtest::Tree one(500, 500);
  slicecolor = 4;
  draw(one.root());
  fillsettingstype fill{};
  getfillsettings(&fill);
  EXPECT_EQ(fill.pattern, HATCH_FILL);
  EXPECT_EQ(fill.color, 5);
  EXPECT_EQ(slicecolor, 5);

  // Slices of 80, 90, 90 and 100 degrees start at 0, 80, 170 and 260: the last is solid, in
  // colour 12 (slicecolor 11 + 1), which is then brought down by 9 for the next chart.
  qtest::Tree four(360, 80);
  four.add(four.root(), "A", 90);
  four.add(four.root(), "B", 90);
  four.add(four.root(), "C", 100);
  slicecolor = 8;
  draw(four.root());
  getfillsettings(&fill);
  EXPECT_EQ(fill.pattern, SOLID_FILL);
  EXPECT_EQ(fill.color, 12);
  EXPECT_EQ(slicecolor, 3);
}

// Allocations of pages that succeed until the given one.
int pages_granted = 0;
void* grant_pages(std::size_t size) { return pages_granted-- > 0 ? std::malloc(size) : nullptr; }

TEST_F(PieTest, APageThatCannotBeAllocatedEndsTheProgramWithGraphicsOpen) {
  // The first page, and the second one that the fifteenth tiny slice needs: either way one text
  // without a line end on standard error, status 1, and the graphics screen left as it is.
  for (const int granted : {0, 1}) {
    const qtest::RunResult result = qtest::run_forked([granted] {
      qtest::Tree tree(1000000 + 20, 1000000);
      for (int i = 0; i < 20; ++i) tree.add(tree.root(), numbered("T", i), 1);
      pie_start_point = tree.root();
      pages_granted = granted;
      page_allocate = grant_pages;
      qtest::report_graphics_at_exit();
      make_pie();
    });
    EXPECT_EQ(result.status, 1) << granted;
    EXPECT_EQ(result.err, "memory allocation error in page") << granted;
    EXPECT_EQ(result.out, "graphics open\n") << granted;
  }
}

TEST_F(PieTest, MiddleAngleInRadiansTakesPiAsTheDouble314159) {
  // The root's own 120 of 360 bytes, then a subdirectory of 240: the last middle is 120 + 120.
  // The radians are 240 x 3.14159 / 180 with 3.14159 the double constant (not a longer one),
  // carried in extended precision and rounded to double when stored.
  qtest::Tree tree(360, 120);
  tree.add(tree.root(), "A", 240);
  draw(tree.root());
  EXPECT_EQ(radians, static_cast<double>(240 * static_cast<long double>(3.14159) / 180.0L));
}

}  // namespace

namespace {

TEST_F(PieTest, LabelRectanglesInEveryQuarter) {
  // Slices of 40, 50, 60, 100 and 110 degrees (a thousand bytes a degree) start at 0, 40, 90, 150
  // and 250, with middles 20, 65, 120, 200 and 305. The root's own files are the 60-degree one.
  qtest::Tree tree(360000, 60000);
  Tlist* a = tree.add(tree.root(), "A", 40000);
  Tlist* b = tree.add(tree.root(), "B", 50000);
  Tlist* d = tree.add(tree.root(), "D", 100000);
  Tlist* e = tree.add(tree.root(), "E", 110000);
  draw(tree.root());

  // The chart font: small, size 4: 8 pixels high, "X" 6 wide, so W12 = 72.
  ASSERT_EQ(textheight("Xy"), 8);
  ASSERT_EQ(textwidth("XXXXXXXXXXXX"), 72);
  const auto L = [](const char* label) { return textwidth(label); };

  // Centre (319, 174); rim at 29 + 174 = 203 pixels, vertical times 0.775; the label ellipse has
  // radii 319 and 174 - 8 = 166, its point at angle a is (319 + round(319 cos a), 174 -
  // round(166 sin a)). Percentages: ceil of 40/3.6, 50/3.6, ... = 12, 14, 17, 28, 31.
  struct expected_label {
    Tlist* entry;
    const char* text;
    int l, r, t, b;  // stored rectangle
    int tx, ty, h, v, color;  // where and how the text is drawn
  };
  const int La = L("A 12%"), Lb = L("B 14%"), Lr = L("<ROOT> 17%"), Ld = L("D 28%"), Le = L("E 31%");
  const expected_label labels[] = {
      // Middle 20, upper right. Rim (319 + trunc(190.76), 174 - trunc(53.81)) = (509, 121);
      // anchor at 21 degrees (617, 115). 166 < 115 fails, so the anchor moves in by W12 to 545;
      // 545 - 72 < 509: near case, text right-aligned at x + W12 = 581.
      {a, "A 12%", 581 - La, 581, 111, 119, 581, 115, 2, 1, 15},
      // Middle 65: rim (404, 32), anchor at 66 degrees (449, 22); 449 - 144 < 404: near.
      {b, "B 14%", 476 - Lb, 476, 18, 26, 476, 22, 2, 1, 15},
      // Middle 120, upper left: anchor at 121 degrees (155, 32); the current directory is green.
      {tree.root(), "<ROOT> 17%", 155, 155 + Lr, 28, 36, 155, 32, 0, 1, 2},
      // Middle 200, lower left: anchor at 201 degrees (21, 233); text hangs from it.
      {d, "D 28%", 21, 21 + Ld, 233, 241, 21, 233, 0, 2, 15},
      // Middle 305, lower right: rim (319 + 116, 174 + 128) = (435, 302), anchor at 306 degrees
      // (507, 308), moved in to 435; 435 - 72 < 435: near case, the rectangle reaching W12
      // further left than the text, and centred on the anchor while the text hangs from it.
      // There the text (29 pixels wide: columns 407 to 435) would lie on E's own slice, pushed
      // out to (335, 192): at column 406, 71 from its centre, the slice reaches down to row
      // 192 + trunc(135.5 sqrt(1 - (71 / 174.5)^2)) = 315, and a pixel more is kept clear. So
      // the label moves down its leader to row 317.
      {e, "E 31%", 435 - 72 - Le, 435, 313, 321, 435, 317, 2, 2, 15},
  };
  const std::vector<std::string> texts = texts_since_mark();
  for (const expected_label& x : labels) {
    EXPECT_EQ(x.entry->left, x.l) << x.text;
    EXPECT_EQ(x.entry->right, x.r) << x.text;
    EXPECT_EQ(x.entry->top, x.t) << x.text;
    EXPECT_EQ(x.entry->bottom, x.b) << x.text;
    const std::string line = qtest::text_line(x.tx, x.ty, x.h, x.v, 2, 4, x.color, x.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
  }
  // The current path: white, then the path alone again in green, at the top left.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2],
            qtest::text_line(0, 0, 0, 2, 2, 4, 15, "C:\\ is the current directory"));
  EXPECT_EQ(texts.back(), qtest::text_line(0, 0, 0, 2, 2, 4, 2, "C:\\"));

  // Leader lines: the upper right near case runs straight up from the rim to the anchor's row,
  // the lower left one from the rim to the far end of the text.
  EXPECT_EQ(getpixel(509, 118), static_cast<unsigned>(WHITE));
  EXPECT_EQ(getpixel(404, 27), static_cast<unsigned>(WHITE));
  EXPECT_EQ(getpixel(435, 305), static_cast<unsigned>(WHITE));
}

}  // namespace

namespace {

// The placement table case by case, with the chart font's metrics (8 high, W12 72, w12 60) and
// rim and anchor points chosen by hand, so that every row is reached: also the far cases, which
// the real pie's geometry does not reach with this font. Each label is placed alone.
TEST_F(PieTest, PlacementTableCaseByCase) {
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  const label_metrics m{8, 72, 60};
  const std::string text = "AB 5%";
  const int L = textwidth(text.c_str());

  struct step {
    int midway;
    label_point rim, anchor;
    int l, r, t, b;    // stored rectangle
    int tx, ty, h, v;  // the text's point and justification
  };
  // Right-hand anchors are pulled in by W12; the far case applies when the pulled-in anchor is
  // still W12 or more right of the rim (1 and 4), otherwise the near case (2 and 3). 5 and 6 are
  // the left quarters.
  const step steps[] = {
      {40, {400, 120}, {580, 90}, 508 - L, 508, 86, 94, 508, 90, 2, 1},
      {60, {450, 100}, {500, 60}, 522 - L, 522, 56, 64, 522, 60, 2, 1},
      {280, {340, 330}, {360, 320}, 340 - 72 - L, 340, 316, 324, 340, 320, 2, 2},
      {300, {420, 300}, {620, 300}, 548 - L, 548, 296, 304, 548, 300, 2, 2},
      {120, {250, 60}, {150, 40}, 150, 150 + L, 36, 44, 150, 40, 0, 1},
      {200, {120, 200}, {20, 230}, 20, 20 + L, 230, 238, 20, 230, 0, 2},
  };
  for (const step& s : steps) {
    Tlist entry{};
    label_layout layout{319, 174, 0, 0, 639, 349, {}, {}};
    setcolor(WHITE);
    qtest::mark_trace();
    EXPECT_TRUE(place_label(&entry, text, s.midway, s.rim, s.anchor, m, layout));
    EXPECT_EQ(entry.left, s.l) << "middle " << s.midway;
    EXPECT_EQ(entry.right, s.r) << "middle " << s.midway;
    EXPECT_EQ(entry.top, s.t) << "middle " << s.midway;
    EXPECT_EQ(entry.bottom, s.b) << "middle " << s.midway;
    EXPECT_EQ(texts_since_mark(), (std::vector<std::string>{qtest::text_line(
                                      s.tx, s.ty, s.h, s.v, 2, 4, 15, text)}))
        << "middle " << s.midway;
  }

  // Far case: the leader bends at W12 left of the pulled-in anchor and runs on to the text's
  // left edge. Near case in the upper right: it runs up from the rim, then to x + w12 - L.
  clearviewport();
  Tlist entry{};
  label_layout alone{319, 174, 0, 0, 639, 349, {}, {}};
  place_label(&entry, text, 40, {400, 120}, {580, 90}, m, alone);
  EXPECT_EQ(getpixel(436, 90), static_cast<unsigned>(WHITE));
  EXPECT_EQ(getpixel(508 - L, 90), static_cast<unsigned>(WHITE));
  EXPECT_EQ(getpixel(418, 105), static_cast<unsigned>(WHITE));  // on the line to the rim
  clearviewport();
  alone.labels.clear();
  place_label(&entry, text, 60, {450, 100}, {500, 60}, m, alone);
  EXPECT_EQ(getpixel(450, 80), static_cast<unsigned>(WHITE));
  EXPECT_EQ(getpixel(450 + 60 - L, 60), static_cast<unsigned>(WHITE));
}

// Labels that would touch: each moves one text line past the label it meets, upwards on the
// right-hand side and downwards on the left, and one that touches nothing stays where it is.
// Labels of one chart in drawing order, on a layout whose current-directory line is 400 wide.
TEST_F(PieTest, TouchingLabelsStepClearOrGoToThePageBox) {
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  const label_metrics m{8, 72, 60};
  const std::string text = "AB 5%";
  const int L = textwidth(text.c_str());

  struct step {
    int midway;
    label_point rim, anchor;
    bool placed;
    int yend;          // the row it is anchored on in the end
    int l, r, t, b;    // stored rectangle
    int tx, h, v;      // the text's column and justification
  };
  const step steps[] = {
      // Upper right, near case, text right-aligned at rim + 72 = 572: the second anchor (rows
      // 132..139) touches the first (136..143) and moves to 140 - 8; the third (116..123) touches
      // nothing and stays; the fourth touches the third and goes to 120 - 8.
      {10, {500, 150}, {600, 140}, true, 140, 572 - L, 572, 136, 144, 572, 2, 1},
      {12, {500, 148}, {600, 136}, true, 132, 572 - L, 572, 128, 136, 572, 2, 1},
      {14, {500, 146}, {600, 120}, true, 120, 572 - L, 572, 116, 124, 572, 2, 1},
      {16, {500, 144}, {600, 118}, true, 112, 572 - L, 572, 108, 116, 572, 2, 1},
      // Upper left, text left-aligned at the anchor: 42 touches 40 and moves down to 48.
      {120, {250, 60}, {150, 40}, true, 40, 150, 150 + L, 36, 44, 150, 0, 1},
      {125, {240, 64}, {155, 42}, true, 48, 155, 155 + L, 44, 52, 155, 0, 1},
      // Against the current-directory line (rows 0..7, columns 0..399): one line down, clear.
      {95, {300, 20}, {290, 6}, true, 14, 290, 290 + L, 10, 18, 290, 0, 1},
      // In the upper right the same line leaves no room above: not drawn, nothing stored.
      {80, {340, 20}, {352, 6}, false, 0, 0, 0, 0, 0, 0, 0, 0},
      // An upper-left label one line from the centre row cannot pass it.
      {170, {120, 165}, {5, 172}, true, 172, 5, 5 + L, 168, 176, 5, 0, 1},
      {175, {118, 170}, {3, 173}, false, 0, 0, 0, 0, 0, 0, 0, 0},
      // Lower left, hanging from the anchor: 234 touches 230 and moves down to 238.
      {200, {120, 200}, {20, 230}, true, 230, 20, 20 + L, 230, 238, 20, 0, 2},
      {202, {118, 204}, {22, 234}, true, 238, 22, 22 + L, 238, 246, 22, 0, 2},
      // Lower right, near case, text hanging from the anchor, right-aligned at the rim: 296
      // (text rows 296..303) touches 300 and moves up to 292; the stored rectangles, centred on
      // the anchors, only share their edge row.
      {300, {500, 300}, {600, 300}, true, 300, 500 - 72 - L, 500, 296, 304, 500, 2, 2},
      {305, {500, 298}, {600, 296}, true, 292, 500 - 72 - L, 500, 288, 296, 500, 2, 2},
      // A lower-right label cannot move above the centre row.
      {350, {520, 180}, {630, 178}, true, 178, 520 - 72 - L, 520, 174, 182, 520, 2, 2},
      {355, {520, 178}, {630, 176}, false, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  label_layout layout{319, 174, 0, 0, 639, 349, {{0, 0, 400, 8}}, {}};
  for (const step& s : steps) {
    Tlist entry{};
    setcolor(WHITE);
    qtest::mark_trace();
    const bool placed = place_label(&entry, text, s.midway, s.rim, s.anchor, m, layout);
    EXPECT_EQ(placed, s.placed) << "middle " << s.midway;
    const std::vector<std::string> texts = texts_since_mark();
    if (!s.placed) {
      EXPECT_TRUE(texts.empty()) << "middle " << s.midway;
      EXPECT_EQ(entry.left, 0) << "middle " << s.midway;
      EXPECT_EQ(entry.top, 0) << "middle " << s.midway;
      continue;
    }
    EXPECT_EQ(entry.left, s.l) << "middle " << s.midway;
    EXPECT_EQ(entry.right, s.r) << "middle " << s.midway;
    EXPECT_EQ(entry.top, s.t) << "middle " << s.midway;
    EXPECT_EQ(entry.bottom, s.b) << "middle " << s.midway;
    EXPECT_EQ(texts, (std::vector<std::string>{
                         qtest::text_line(s.tx, s.yend, s.h, s.v, 2, 4, 15, text)}))
        << "middle " << s.midway;
  }

  // The leader follows a moved label: from the rim (500, 148) straight up to row 132, then
  // towards the text.
  EXPECT_EQ(getpixel(500, 140), static_cast<unsigned>(WHITE));
  EXPECT_EQ(getpixel(500, 132), static_cast<unsigned>(WHITE));

  // A label that moved never reaches into the pie, where later slices would cover it: with the
  // ellipse of the exploded pie (radii 203 and 158 round (319, 174)) a label near the top that
  // touches the one before it has no room below it.
  label_layout with_pie{319, 174, 203, 158, 639, 349, {}, {}};
  Tlist first{}, second{};
  EXPECT_TRUE(place_label(&first, text, 100, {290, 20}, {263, 11}, m, with_pie));
  EXPECT_FALSE(place_label(&second, text, 104, {280, 22}, {250, 13}, m, with_pie));
  label_layout without_pie{319, 174, 0, 0, 639, 349, {}, {}};
  EXPECT_TRUE(place_label(&first, text, 100, {290, 20}, {263, 11}, m, without_pie));
  EXPECT_TRUE(place_label(&second, text, 104, {280, 22}, {250, 13}, m, without_pie));
  EXPECT_EQ(second.top, 19 - 4);
}
}  // namespace

namespace {

// Leader lines and labels: a label whose leader line would cross a label placed before, or whose
// text a leader line drawn before would cross, steps one text line on as from a label it meets.
// The first label is drawn in red and the second in white, so that each one's pixels tell.
TEST_F(PieTest, LeaderLinesCrossNoLabel) {
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  const label_metrics m{8, 72, 60};
  const std::string text = "AB 5%";
  const int L = textwidth(text.c_str());
  // Whether the box (corners included) holds a pixel of that colour.
  const auto holds = [](int l, int t, int r, int b, unsigned colour) {
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x)
        if (getpixel(x, y) == colour) return true;
    return false;
  };

  // The second label's leader, from (210, 90) to the end of its text at (10 + L, 40), would run
  // through the first label's text (columns 95 .. 95 + L, rows 56 .. 63): it moves one line
  // past the first one, to row 68, from where its leader passes below it.
  {
    clearviewport();
    Tlist first{}, second{};
    label_layout layout{319, 174, 0, 0, 639, 349, {}, {}};
    setcolor(RED);
    ASSERT_TRUE(place_label(&first, text, 150, {200, 100}, {95, 60}, m, layout));
    setcolor(WHITE);
    ASSERT_TRUE(place_label(&second, text, 140, {210, 90}, {10, 40}, m, layout));
    EXPECT_EQ(second.top, 64);
    EXPECT_EQ(second.bottom, 72);
    EXPECT_FALSE(holds(95, 56, 95 + L - 1, 63, WHITE));
  }
  // The first label's leader, from (200, 100) to (20 + L, 20), runs through where the second
  // one's text would stand (columns 90 .. 90 + L, rows 56 .. 63): the second steps down a line
  // at a time until its text is clear of it.
  {
    clearviewport();
    Tlist first{}, second{};
    label_layout layout{319, 174, 0, 0, 639, 349, {}, {}};
    setcolor(RED);
    ASSERT_TRUE(place_label(&first, text, 150, {200, 100}, {20, 20}, m, layout));
    setcolor(WHITE);
    ASSERT_TRUE(place_label(&second, text, 160, {205, 110}, {90, 60}, m, layout));
    EXPECT_GT(second.top, 56);
    EXPECT_EQ((second.top - 56) % 8, 0);
    EXPECT_FALSE(holds(second.left, second.top, second.right - 1, second.bottom - 1, RED));
  }
  // Where nothing crosses, nothing moves: the second label alone stands at its anchor.
  {
    clearviewport();
    Tlist alone{};
    label_layout layout{319, 174, 0, 0, 639, 349, {}, {}};
    ASSERT_TRUE(place_label(&alone, text, 160, {205, 110}, {90, 60}, m, layout));
    EXPECT_EQ(alone.top, 56);
  }
}

TEST_F(PieTest, SavesTheMiddleOfTheChart) {
  // Entered in the 8 by 8 font (hite 1.5 x 8 = 12); the chart font has "X" 6 wide and th 8:
  // the middle saved is (319 - 60, 174 - 24) to (319 + 60, 174 + 32).
  qtest::Tree tree(3600, 1200);
  tree.add(tree.root(), "A", 1000);
  tree.add(tree.root(), "B", 1400);
  draw(tree.root());
  std::vector<unsigned> middle;
  for (int y = 150; y <= 206; ++y) {
    for (int x = 259; x <= 379; ++x) middle.push_back(getpixel(x, y));
  }
  setfillstyle(SOLID_FILL, MAGENTA);
  bar(250, 140, 390, 215);
  donut_paste(259, 150);
  std::vector<unsigned> restored;
  for (int y = 150; y <= 206; ++y) {
    for (int x = 259; x <= 379; ++x) restored.push_back(getpixel(x, y));
  }
  EXPECT_EQ(restored, middle);
  EXPECT_EQ(getpixel(258, 150), static_cast<unsigned>(MAGENTA));
  EXPECT_EQ(getpixel(380, 206), static_cast<unsigned>(MAGENTA));
  EXPECT_EQ(getpixel(259, 207), static_cast<unsigned>(MAGENTA));
}

}  // namespace
