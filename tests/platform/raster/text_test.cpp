// Text: how many characters a UTF-8 text decodes to, the metrics of the three fonts, and where
// each justification puts the text's box.
#include "raster/text.h"

#include <gtest/gtest.h>

#include "picture.h"

namespace pc::gfx {
namespace {

using testing::blank_frame;
using testing::ink_box;

constexpr const char* kFullBlock = "\u2588";  // code page 437 0xDB: all 64 pixels set

TEST(TextMetrics, WidthAndHeightInEachFont) {
  struct Case {
    int font, size;
    const char* text;
    int width, height;
  };
  const Case cases[] = {
      {0, 1, "Xy", 16, 8},
      {0, 3, "Xy", 48, 24},
      {0, 0, "Xy", 16, 8},              // size 0 is the normal size 1
      {0, 1, "\u221A", 8, 8},           // the check mark: one character
      {0, 1, "\xC3\xA9t\xC3\xA9", 24, 8},  // "ete" with accents, in code page 437
      {0, 1, "\u20AC", 8, 8},           // not in the font: one "?"
      {0, 1, "\xFF\xFE", 16, 8},        // invalid bytes: one "?" each
      {0, 1, "\xC0\xAF", 16, 8},        // an overlong form is invalid
      {0, 1, "\xE2\x88", 16, 8},        // a cut sequence
      {0, 1, "", 0, 8},
      // Stroked fonts: advance = round(units x cell / 28); "X" is 20 units wide, "?" 18.
      {2, 4, "X", 6, 8},
      {2, 4, "XX", 12, 8},
      {2, 8, "X", 11, 16},
      {2, 4, "\xC3\xA9", 5, 8},  // drawn as "?"
      {1, 4, "X", 20, 28},
      {1, 1, "X", 5, 7},
      {1, 0, "X", 20, 28},  // size 0 is the normal size 4
  };
  for (const Case& c : cases) {
    const TextStyle style{c.font, 0, c.size, 0, 2};
    EXPECT_EQ(text_width(style, c.text), c.width) << "font " << c.font << " size " << c.size << " " << c.text;
    EXPECT_EQ(text_height(style, c.text), c.height) << "font " << c.font << " size " << c.size;
  }
}

TEST(TextPlacement, JustificationPutsTheBoxOnThePoint) {
  struct Case {
    int font, size, horiz, vert;
    const char* text;
    Rect ink;
  };
  // Font 0 full blocks fill their box. The small font's "X" at size 4 (box 6 x 8) has its ink
  // in box columns 1..5 and rows 0..6: its strokes run from (-7,-12) to (7,9) in font units,
  // units x 8/28 across from the left extent -10, and the capitals' 21 units down to the
  // baseline fill rows 0..6 (the descent gets floor(7 x 7/28) = 1 row).
  const Case cases[] = {
      {0, 1, 0, 2, "\u2588\u2588", {100, 50, 115, 57}},  // left, top
      {0, 1, 1, 1, "\u2588\u2588", {92, 46, 107, 53}},   // centre, centre
      {0, 1, 2, 0, "\u2588\u2588", {85, 43, 100, 50}},   // right, bottom
      {0, 1, 0, 0, "\u2588\u2588", {100, 43, 115, 50}},  // left, bottom
      {0, 1, 2, 2, "\u2588\u2588", {85, 50, 100, 57}},   // right, top
      {0, 2, 2, 0, "\u2588", {85, 35, 100, 50}},
      {2, 4, 0, 2, "X", {101, 50, 105, 56}},
      {2, 4, 2, 0, "X", {96, 43, 100, 49}},
      {2, 4, 1, 1, "X", {98, 46, 102, 52}},
  };
  for (const Case& c : cases) {
    auto frame = blank_frame();
    draw_text(*frame, kScreen, 100, 50, TextStyle{c.font, 0, c.size, c.horiz, c.vert}, 14, c.text);
    const Rect ink = ink_box(*frame, 14);
    EXPECT_EQ(ink.left, c.ink.left) << "font " << c.font << " justify " << c.horiz << "," << c.vert;
    EXPECT_EQ(ink.top, c.ink.top) << "font " << c.font << " justify " << c.horiz << "," << c.vert;
    EXPECT_EQ(ink.right, c.ink.right) << "font " << c.font << " justify " << c.horiz << "," << c.vert;
    EXPECT_EQ(ink.bottom, c.ink.bottom) << "font " << c.font << " justify " << c.horiz << "," << c.vert;
  }
}

TEST(TextDrawing, GlyphsKeepTheGroundAndTurnForVerticalText) {
  auto frame = blank_frame();
  frame->pixels.fill(1);
  // "A" is 38 6C C6 FE C6 C6 C6 00: its top row sets columns 2..4.
  draw_text(*frame, kScreen, 10, 10, TextStyle{0, 0, 1, 0, 2}, 15, "A");
  EXPECT_EQ(testing::picture(*frame, {10, 10, 17, 11}),
            (std::vector<std::string>{"11FFF111", "1FF1FF11"}));
  // Turned a quarter counter-clockwise and read upwards: glyph row 0 becomes the left column,
  // glyph column u the row 7 - u of the box.
  draw_text(*frame, kScreen, 100, 50, TextStyle{0, 1, 1, 0, 2}, 15, "A");
  for (int y = 50; y <= 57; ++y) {
    EXPECT_EQ(frame->row(y)[100], y >= 53 && y <= 55 ? 15 : 1) << y;
  }
}

TEST(TextDrawing, SmallLowerCaseKeepsItsCountersOpen) {
  // "e" of the small font at size 4: 18 units wide, 5 pixels. Its points, mapped to columns
  // round((x + 9) x 8/28) and, from the lower-case height down, to rows rounded towards the
  // baseline, (y + 12) x 6/21 upwards: (1,4) (4,4) (4,4) (4,3) (4,3) (3,2) (2,2) (2,3) (1,3)
  // (1,4) (1,5) (1,6) (2,6) (2,6) (3,6) (4,6) (4,6), joined by lines.
  auto frame = blank_frame();
  draw_text(*frame, kScreen, 10, 10, TextStyle{2, 0, 4, 0, 2}, 15, "e");
  const std::vector<std::string> expected{
      ".....", ".....", "..FF.", ".FF.F", ".FFFF", ".F...", ".FFFF", "....."};
  EXPECT_EQ(testing::picture(*frame, {10, 10, 14, 17}), expected);
}

TEST(TextDrawing, CheckMarkIsTheCodePageGlyph) {
  auto frame = blank_frame();
  draw_text(*frame, kScreen, 0, 0, TextStyle{}, 15, "\u221A");
  auto reference = blank_frame();
  draw_text(*reference, kScreen, 0, 0, TextStyle{}, 15, "?");
  EXPECT_GT(ink_box(*frame, 15).right, 0);
  EXPECT_NE(testing::picture(*frame, {0, 0, 7, 7}), testing::picture(*reference, {0, 0, 7, 7}));
}

TEST(TextDrawing, ClipsAtTheScreenEdgesWithoutWrapping) {
  auto frame = blank_frame();
  draw_text(*frame, kScreen, 5, 3, TextStyle{0, 0, 1, 2, 0}, 15, "\u2588\u2588");  // columns -10..5
  draw_text(*frame, kScreen, 635, 346, TextStyle{0, 0, 2, 0, 2}, 15, kFullBlock);
  EXPECT_EQ(ink_box(*frame, 15).left, 0);
  EXPECT_EQ(frame->row(0)[5], 15);
  EXPECT_EQ(frame->row(0)[6], 0);
  EXPECT_EQ(frame->row(349)[639], 15);
  for (int x = 600; x < 640; ++x) EXPECT_EQ(frame->row(2)[x], 0) << "row above, x " << x;
}

}  // namespace
}  // namespace pc::gfx
