// The bevelled buttons and the button panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "support/child_test.h"
#include "screen/screen.h"
#include "support/trace_lines.h"
#include "ui/ui.h"

using namespace qtest;

namespace {

struct Pixel {
  int x, y;
  unsigned colour;
};

void expect_pixels(const std::vector<Pixel>& expected) {
  for (const Pixel& p : expected)
    EXPECT_EQ(getpixel(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
}

}  // namespace

TEST(Button, BevelsMeetOnTheDiagonalsAndTheCaptionIsCentred) {
  if (!in_scripted_child("")) return;
  initialize_graphics();
  setfillstyle(SOLID_FILL, LIGHTGRAY);
  bar(90, 40, 200, 80);
  // left 100, top 50, R = 188, B = 68.
  button(100, 50, 88, 18, "");
  expect_pixels({
      // The lit edges, three pixels thick, and the face beneath them.
      {100, 50, WHITE}, {140, 50, WHITE}, {140, 52, WHITE}, {140, 53, LIGHTGRAY},
      {100, 60, WHITE}, {102, 60, WHITE}, {103, 60, LIGHTGRAY},
      // The shaded edges.
      {140, 68, BLACK}, {140, 66, BLACK}, {140, 65, LIGHTGRAY},
      {188, 60, BLACK}, {186, 60, BLACK}, {185, 60, LIGHTGRAY},
      // The corners at (R, top) and (left, B) and the diagonals into them are black.
      {188, 50, BLACK}, {187, 51, BLACK}, {186, 52, BLACK}, {185, 52, WHITE},
      {100, 68, BLACK}, {101, 67, BLACK}, {102, 66, BLACK}, {102, 65, WHITE},
      // Nothing outside.
      {189, 50, LIGHTGRAY}, {100, 69, LIGHTGRAY},
  });
  EXPECT_EQ(getcolor(), BLACK);

  // Captions centre on the button, halves rounded down; a caption wider than the button is
  // drawn whole.
  struct Caption {
    int width, height;
    const char* text;
    int x, y;
  };
  const std::vector<Caption> captions = {
      {88, 18, "Exit", 144, 59},
      {87, 17, "Odd", 143, 58},
      {20, 10, "A caption much wider than its button", 110, 55},
  };
  for (const Caption& c : captions) button(100, 50, c.width, c.height, c.text);
  const auto texts = text_lines(read_trace(child_dir() + "/trace.txt"));
  ASSERT_GE(texts.size(), captions.size());
  for (std::size_t i = 0; i < captions.size(); ++i) {
    const Caption& c = captions[i];
    EXPECT_EQ(texts[texts.size() - captions.size() + i],
              text_line(c.x, c.y, CENTER_TEXT, CENTER_TEXT, DEFAULT_FONT, 1, BLACK, c.text));
  }
}

TEST(ButtonPanel, ThreeTouchingButtonsOnAGreyBarInTheLowerRightCorner) {
  if (!in_scripted_child("")) return;
  initialize_graphics();
  ASSERT_EQ(MaxX, 639);
  ASSERT_EQ(MaxY, 349);
  setcolor(RED);  // the panel's outline is whatever colour is current
  button_panel();
  expect_pixels({
      // The panel (538, 288) to (639, 349), outlined in the current colour.
      {538, 288, RED}, {639, 349, RED}, {538, 349, RED}, {537, 300, BLACK},
      {539, 289, LIGHTGRAY}, {541, 300, LIGHTGRAY},
      // "Old / New" (544, 291) to (632, 309), "Backed Up?" from row 310, "Exit" from row 329
      // to 347.
      {544, 291, WHITE}, {632, 291, BLACK}, {544, 309, BLACK}, {633, 300, LIGHTGRAY},
      {560, 309, BLACK}, {560, 310, WHITE},
      {560, 328, BLACK}, {560, 329, WHITE},
      {560, 347, BLACK}, {560, 348, LIGHTGRAY},
  });
  const auto texts = text_lines(read_trace(child_dir() + "/trace.txt"));
  ASSERT_GE(texts.size(), 3u);
  const std::vector<std::string> drawn(texts.end() - 3, texts.end());
  const std::vector<std::string> expected = {
      text_line(588, 300, CENTER_TEXT, CENTER_TEXT, DEFAULT_FONT, 1, BLACK, "Old / New"),
      text_line(588, 319, CENTER_TEXT, CENTER_TEXT, DEFAULT_FONT, 1, BLACK, "Backed Up?"),
      text_line(588, 338, CENTER_TEXT, CENTER_TEXT, DEFAULT_FONT, 1, BLACK, "Exit"),
  };
  EXPECT_EQ(drawn, expected);
}
