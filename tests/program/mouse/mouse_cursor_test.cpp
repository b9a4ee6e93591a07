// The pointer shapes: each drawn as its description says, and the one the program selects
// handed to the driver whole.
#include "mouse/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "mouse/mouse.h"
#include "support/child_test.h"

namespace {

// The driver's pixel kinds: W white, B black, X inverted, . transparent.
char kind(const GraphicsCursor& c, int x, int y) {
  // Coordinates off the 16 by 16 image read as transparent, so outlined can ask for column -1 or
  // row 16 without indexing outside the masks.
  if (x < 0 || x > 15 || y < 0 || y > 15) return '.';
  // Words 0 to 15 are the screen mask and 16 to 31 the cursor mask, one word a row with the
  // leftmost pixel in the top bit: x = 0 tests 0x8000, x = 15 tests 0x0001.
  const bool screen = c.image[y] & (0x8000 >> x);
  const bool cursor = c.image[16 + y] & (0x8000 >> x);
  // The driver ANDs the screen mask into the picture and then XORs the cursor mask. In the hand's
  // top row, 0xF3FF and 0x0C00, pixel 4 has screen bit 0 and cursor bit 1, so it is white.
  return screen ? (cursor ? 'X' : '.') : (cursor ? 'W' : 'B');
}

// Pixels of `inner` kind never touch a transparent pixel (or the image's edge) side by side.
bool outlined(const GraphicsCursor& c, char inner) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      if (kind(c, x, y) != inner) continue;
      // Only the four side neighbours count; a transparent pixel that touches at a corner is
      // allowed.
      if (kind(c, x - 1, y) == '.' || kind(c, x + 1, y) == '.' || kind(c, x, y - 1) == '.' ||
          kind(c, x, y + 1) == '.')
        return false;
    }
  return true;
}

int count(const GraphicsCursor& c, char k) {
  int n = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) n += kind(c, x, y) == k;
  return n;
}

}  // namespace

TEST(Cursors, EachShapeIsDrawnInTheKindsOfPixelItsDescriptionNames) {
  struct Row {
    const char* name;
    // A reference keeps the address of the global shape, which the comparison with &hand after the
    // switch depends on.
    const GraphicsCursor& cursor;
    int hotx, hoty;
    enum { white_outlined_black, black_outlined_white, inverted, white_and_black } style;
  };
  const std::vector<Row> rows = {
      {"gdef", gdef, 1, 1, Row::white_outlined_black},
      {"check", check, 6, 8, Row::white_outlined_black},
      {"plus", plus, 7, 7, Row::white_outlined_black},
      {"cross", cross, 7, 7, Row::inverted},
      {"gun", gun, 4, 1, Row::white_outlined_black},
      {"hand", hand, 7, 0, Row::black_outlined_white},
      {"hourglass", hourglass, 7, 7, Row::white_outlined_black},
      {"ibeam", ibeam, 7, 7, Row::inverted},
      {"face", face, 7, 7, Row::white_outlined_black},
      {"jet", jet, 7, 0, Row::white_outlined_black},
      {"bullseye", bullseye, 7, 7, Row::white_and_black},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.cursor.hotx, r.hotx);
    EXPECT_EQ(r.cursor.hoty, r.hoty);
    switch (r.style) {
      case Row::white_outlined_black:
        // outlined is also true for a shape without a single white pixel, so the count has to be
        // checked as well.
        EXPECT_GT(count(r.cursor, 'W'), 0);
        EXPECT_TRUE(outlined(r.cursor, 'W'));
        EXPECT_EQ(count(r.cursor, 'X'), 0);
        break;
      case Row::black_outlined_white:
        EXPECT_GT(count(r.cursor, 'B'), 0);
        EXPECT_TRUE(outlined(r.cursor, 'B'));
        break;
      case Row::inverted:
        EXPECT_GT(count(r.cursor, 'X'), 0);
        EXPECT_EQ(count(r.cursor, 'W') + count(r.cursor, 'B'), 0);
        // Stricter than the check after the switch: here the hot spot must be an inverted pixel,
        // not just a visible one.
        EXPECT_EQ(kind(r.cursor, r.hotx, r.hoty), 'X');
        break;
      case Row::white_and_black:
        EXPECT_GT(count(r.cursor, 'W'), 0);
        EXPECT_GT(count(r.cursor, 'B'), 0);
        EXPECT_EQ(count(r.cursor, 'X'), 0);
        break;
    }
    // The point of every shape but the hand is one of its own pixels.
    if (&r.cursor != &hand) {
      EXPECT_NE(kind(r.cursor, r.hotx, r.hoty), '.');
    }
  }
}

TEST(Cursors, TheHandReachesTheDriverWithItsMasksAndHotSpot) {
  if (!qtest::in_scripted_child("")) return;
  mouse.SetGraphicsCursor(hand);
  const pc::Cursor& shown = pc::Machine::instance().cursor();
  EXPECT_EQ(shown.hot_x, 7);
  EXPECT_EQ(shown.hot_y, 0);
  const std::vector<std::uint16_t> screen(shown.screen_mask.begin(), shown.screen_mask.end());
  const std::vector<std::uint16_t> image(shown.cursor_mask.begin(), shown.cursor_mask.end());
  // Both masks are compared whole, row by row. In row 9 the screen word 0 makes all 16 pixels
  // opaque, and 0x9001 turns pixels 0, 3 and 15 white and leaves the others black.
  EXPECT_EQ(screen, (std::vector<std::uint16_t>{0xF3FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE1FF, 0xE04F,
                                                0xE001, 0xE000, 0x8000, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(image, (std::vector<std::uint16_t>{0x0C00, 0x1200, 0x1200, 0x1200, 0x1200, 0x13B0,
                                               0x124E, 0x1249, 0x7249, 0x9001, 0x9001, 0x9001,
                                               0x8001, 0x8001, 0x8001, 0xFFFF}));
}
