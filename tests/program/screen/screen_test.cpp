// Graphics start-up, the title screen, the finished-scan box and tones, the saved rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "support/headless_env.h"
#include "main/quarlix.h"
#include "screen/quarlix_image.h"
#include "screen/screen.h"
#include "support/tree.h"
#include "treelist/ztglobal.h"

namespace {

using qtest::text_line;
using qtest::texts_since_mark;

// Decodes one pixel straight from the picture data, independently of the drawing code. After a
// 4-byte header each row holds four planes of stride bytes, plane 3 first. With a width of 204 the
// stride is 26, so pixel (10, 2) has its plane 3 bit in byte 4 + 8 * 26 + 1 = 213, under mask
// 0x20.
int pixel_of_title(int x, int y) {
  const int stride = (quarlix_image_width + 7) / 8;
  int value = 0;
  for (int plane = 3; plane >= 0; --plane) {
    const unsigned char byte = quarlix_image[4 + (y * 4 + (3 - plane)) * stride + x / 8];
    // Plane n supplies bit n of the colour, so bits set in planes 3, 2 and 1 but not 0 give 14,
    // yellow.
    if (byte & (0x80 >> (x % 8))) value |= 1 << plane;
  }
  return value;
}

class ScreenTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so the tests don't depend on the graphics state or
  // colour setting another one left.
  void SetUp() override {
    qtest::open_graphics();
    color = 1;
  }
};

TEST_F(ScreenTest, GraphicsStartUpRecordsTheScreen) {
  EXPECT_EQ(color, 1);
  EXPECT_EQ(GraphDriver, VGA);
  // Mode 1 of the VGA driver is 640 by 350, hence the largest coordinates 639 and 349 below.
  EXPECT_EQ(GraphMode, 1);
  EXPECT_EQ(MaxX, 639);
  EXPECT_EQ(MaxY, 349);
  EXPECT_DOUBLE_EQ(AspectRatio, 0.775);
  EXPECT_EQ(vp.left, 0);
  EXPECT_EQ(vp.top, 0);
  EXPECT_EQ(vp.right, 639);
  EXPECT_EQ(vp.bottom, 349);
  EXPECT_EQ(radius, 174.0);
  EXPECT_EQ(piesize, 87.0);
}

TEST_F(ScreenTest, TitleScreenGeometry) {
  clearviewport();
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);  // as graphics start-up leaves it
  // Marked after the set-up calls, so that the comparison below sees only the texts paint_title
  // draws.
  qtest::mark_trace();
  paint_title();

  // The header of the picture: width - 1 and height - 1.
  EXPECT_EQ(quarlix_image[0] | quarlix_image[1] << 8, 203);
  EXPECT_EQ(quarlix_image[2] | quarlix_image[3] << 8, 139);

  // Three copies at x 7, 217 and 428 from y 3.
  for (const int left : {7, 217, 428}) {
    // Differences are counted rather than asserted one by one: a misplaced picture gives one
    // failure with a number instead of up to 28560 messages.
    int differences = 0;
    for (int y = 0; y < 140; ++y) {
      for (int x = 0; x < 204; ++x) {
        if (static_cast<int>(getpixel(left + x, 3 + y)) != pixel_of_title(x, y)) ++differences;
      }
    }
    EXPECT_EQ(differences, 0) << "picture at x " << left;
  }
  // The band: rows 0 to 145 light grey outside the pictures, black from row 146.
  for (const int x : {0, 6, 211, 216, 421, 427, 632, 639}) {
    // The pictures cover columns 7 to 210, 217 to 420 and 428 to 631; the columns tried here are
    // the first and last of each gap beside and between them.
    for (int y = 0; y <= 145; ++y) {
      ASSERT_EQ(getpixel(x, y), static_cast<unsigned>(LIGHTGRAY)) << x << "," << y;
    }
  }
  for (int x = 0; x < 640; x += 7) {
    // The pictures fill rows 3 to 142, so these are the three rows of the band above them and the
    // three below, and they must be grey at any column.
    for (const int y : {0, 1, 2, 143, 144, 145}) {
      ASSERT_EQ(getpixel(x, y), static_cast<unsigned>(LIGHTGRAY)) << x << "," << y;
    }
    ASSERT_EQ(getpixel(x, 146), static_cast<unsigned>(BLACK)) << x;
  }

  const char* const check = "\xE2\x88\x9A";
  // The order matters, since the vectors are compared element by element. The third number is the
  // horizontal justification, 1 for centred and 0 for left; the one before the text is the colour,
  // 14 yellow or 12 light red. The left-justified lines hold up to 80 characters of 8 pixels, the
  // full 640 columns from x 0.
  const std::vector<std::string> expected = {
      text_line(319, 164, 1, 0, 0, 1, 14, std::string(check) + " Available disk space           "),
      text_line(319, 176, 1, 0, 0, 1, 14, std::string(check) + " Relative size of each directory"),
      text_line(319, 188, 1, 0, 0, 1, 14, std::string(check) + " Files requiring backup         "),
      text_line(319, 200, 1, 0, 0, 1, 14, std::string(check) + " Files Before/After a date      "),
      text_line(0, 216, 0, 0, 0, 1, 14,
                "Placing the mouse cursor on a directory label on the 'Relative Sizes' chart will"),
      text_line(0, 228, 0, 0, 0, 1, 14,
                "display the number of Kilobytes in that directory. A click on that label changes"),
      text_line(0, 240, 0, 0, 0, 1, 14,
                "the chart to reflect the contents of that directory, whether it is the parent or"),
      text_line(0, 252, 0, 0, 0, 1, 14,
                "a subdirectory.  Clicking any green text (except <ROOT>) 'pops' up a directory."),
      text_line(319, 349, 1, 0, 0, 1, 12, "Release 3.00"),
  };
  EXPECT_EQ(texts_since_mark(), expected);

  // What the scanning box is measured in: the 8 by 8 font, centre and bottom, light red.
  textsettingstype text{};
  gettextsettings(&text);
  EXPECT_EQ(text.font, DEFAULT_FONT);
  EXPECT_EQ(text.charsize, 1);
  EXPECT_EQ(text.horiz, CENTER_TEXT);
  EXPECT_EQ(text.vert, BOTTOM_TEXT);
  EXPECT_EQ(getcolor(), LIGHTRED);
}

// Needs no fixture: it reads the picture data only and draws nothing.
TEST(TitlePicture, ShowsTheDescribedParts) {
  // Edges: white at the top and left, black at the bottom and right; a light grey field.
  EXPECT_EQ(pixel_of_title(0, 0), WHITE);
  EXPECT_EQ(pixel_of_title(100, 0), WHITE);
  EXPECT_EQ(pixel_of_title(0, 70), WHITE);
  EXPECT_EQ(pixel_of_title(203, 70), BLACK);
  EXPECT_EQ(pixel_of_title(100, 139), BLACK);
  EXPECT_EQ(pixel_of_title(5, 70), LIGHTGRAY);
  // Where the generator draws them: a leg of the light red pi, the blue disc below it, a red
  // stroke beside the leg.
  EXPECT_EQ(pixel_of_title(74, 90), LIGHTRED);
  EXPECT_EQ(pixel_of_title(100, 56), LIGHTRED);
  EXPECT_EQ(pixel_of_title(102, 125), BLUE);
  EXPECT_EQ(pixel_of_title(61, 90), RED);
  // The name: light blue letters in the top part, nowhere else.
  int name = 0, elsewhere = 0;
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 204; ++x) {
      // The conditional picks which of the two counters is incremented: rows 0 to 49 count for the
      // name, the rest as strays.
      if (pixel_of_title(x, y) == LIGHTBLUE) (y < 50 ? name : elsewhere)++;
    }
  }
  EXPECT_GT(name, 300);
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(ScreenTest, FinishedScanBoxShowsWholeKilobytes) {
  const struct {
    double file_size;
    const char* shown;
  } cases[] = {
      {1536000, "1500"},
      {1023, "0"},
      {1125899906842624.0, "1099511627776"},  // 2^50 bytes: 2^40 kilobytes, past 32 bits
  };
  // Bytes are divided by 1024 and the fraction dropped: 1536000 gives 1500, while 1023 gives 0 and
  // is not rounded up to 1.
  for (const auto& c : cases) {
    qtest::Tree tree(c.file_size, c.file_size);
    // finished_scan_box takes no argument and finds the tree through this global. The tree lives
    // for one pass of the loop only, so first must be set again in each pass.
    first = tree.root();
    clearviewport();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    qtest::mark_trace();
    finished_scan_box();
    EXPECT_EQ(texts_since_mark(), (std::vector<std::string>{
                                      text_line(320, 102, 1, 1, 0, 1, 15, "DONE!"),
                                      text_line(368, 111, 2, 1, 0, 1, 14, c.shown)}))
        << c.file_size;
    // (268, 94) to (372, 118): blue inside a thick cyan border.
    EXPECT_EQ(getpixel(268, 94), static_cast<unsigned>(CYAN));
    EXPECT_EQ(getpixel(372, 118), static_cast<unsigned>(CYAN));
    // The thick left edge covers columns 267 to 269.
    EXPECT_EQ(getpixel(267, 106), static_cast<unsigned>(CYAN));
    EXPECT_EQ(getpixel(269, 106), static_cast<unsigned>(CYAN));
    // Column 270 is the first inside the border and 266 the last outside it, still black from
    // clearviewport; together they fix the edge at exactly three pixels.
    EXPECT_EQ(getpixel(270, 106), static_cast<unsigned>(BLUE));
    EXPECT_EQ(getpixel(266, 106), static_cast<unsigned>(BLACK));
    linesettingstype lines{};
    getlinesettings(&lines);
    // The thick line style must not outlast the box, or lines drawn later would come out thick
    // too.
    EXPECT_EQ(lines.thickness, NORM_WIDTH);
  }
  // The last tree is already destroyed here; clearing the global keeps later tests from following
  // a dangling pointer.
  first = nullptr;
}

TEST_F(ScreenTest, FourTonesAnnounceTheEndOfTheScan) {
  qtest::mark_trace();
  annoy();
  std::vector<std::string> tones;
  for (const std::string& line : qtest::trace_since_mark()) {
    // A match at position 0 means the line starts with "tone "; whatever else annoy puts in the
    // trace is ignored.
    if (line.rfind("tone ", 0) == 0) tones.push_back(line);
  }
  EXPECT_EQ(tones, (std::vector<std::string>{"tone 1100 100", "tone 1600 100", "tone 2100 100",
                                             "tone 2600 100"}));
}

// Paints a 40 by 20 pattern of four bars in successive colours, wrapping after 15. The white pixel
// in the top left corner makes the image uneven from top to bottom as well, so a flipped or
// shifted copy would differ.
void paint_squares(int left, int top, int colour) {
  for (int i = 0; i < 4; ++i) {
    setfillstyle(SOLID_FILL, (colour + i) % 16);
    bar(left + i * 10, top, left + i * 10 + 9, top + 19);
  }
  putpixel(left, top, WHITE);
}

// Both corners are included, and the pixels run row by row: (100, 100) to (139, 119) gives 800
// values. No positions are stored, so areas of equal size can be compared wherever they lie.
std::vector<unsigned> pixels(int left, int top, int right, int bottom) {
  std::vector<unsigned> all;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) all.push_back(getpixel(x, y));
  }
  return all;
}

TEST_F(ScreenTest, PastingPutsBackWhatWasSaved) {
  clearviewport();
  paint_squares(100, 100, 1);
  const std::vector<unsigned> saved = pixels(100, 100, 139, 119);
  donut_cut(100, 100, 139, 119);

  setfillstyle(SOLID_FILL, YELLOW);
  // Covers the saved rectangle with a margin on every side, so the paste has to restore each pixel
  // and any spill shows against the yellow.
  bar(95, 95, 150, 125);
  donut_paste(100, 100);
  EXPECT_EQ(pixels(100, 100, 139, 119), saved);
  EXPECT_EQ(getpixel(99, 100), static_cast<unsigned>(YELLOW));  // only the rectangle
  EXPECT_EQ(getpixel(140, 119), static_cast<unsigned>(YELLOW));

  // Pasting again, elsewhere, draws the same image.
  donut_paste(300, 50);
  EXPECT_EQ(pixels(300, 50, 339, 69), saved);

  // A second save replaces the first.
  paint_squares(400, 200, 6);
  const std::vector<unsigned> second = pixels(400, 200, 439, 219);
  donut_cut(400, 200, 439, 219);
  donut_paste(500, 250);
  EXPECT_EQ(pixels(500, 250, 539, 269), second);
  // Bars of colours 6 to 9 against 1 to 4: if the two images were equal, the check above could not
  // tell the new save from the old one.
  EXPECT_NE(second, saved);
}

TEST_F(ScreenTest, SaveWithoutMemoryClosesGraphicsAndEndsWithStatus21) {
  // The forked child takes the failing allocator and the exit with it, so the test process keeps
  // its own allocator and goes on to check the result.
  const qtest::RunResult result = qtest::run_forked([] {
    donut_allocate = [](std::size_t) -> void* { return nullptr; };
    qtest::report_graphics_at_exit();
    donut_cut(0, 0, 99, 99);
  });
  EXPECT_EQ(result.status, 21);
  // The whole output is compared, so the message must come first and the graphics must be closed
  // by the time the process exits.
  EXPECT_EQ(result.out, "Error: not enough heap space in save_screen().\ngraphics closed\n");
}

}  // namespace


namespace {

TEST_F(ScreenTest, ScanThatRunsOutOfMemoryEndsWithOneLineAndStatus1) {
  const qtest::RunResult result = qtest::run_forked([] {
    // Every allocation through this hook fails, so the scan stops at the first one it makes.
    ztAllocate = [](std::size_t) -> void* { return nullptr; };
    qtest::report_graphics_at_exit();
    scan_disk();
  });
  EXPECT_EQ(result.status, 1);
  // This message goes to the error stream, unlike the one from donut_cut, which is expected on
  // standard output.
  EXPECT_EQ(result.err, "Not enough memory to hold the directory tree of the drive.\n");
  EXPECT_EQ(result.out, "graphics closed\n");
}

}  // namespace
