// The graphics library's public functions on the headless machine: start-up, the drawing state,
// the shapes as the program draws them, viewports and the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "raster/raster.h"
#include "machine/machine.h"
#include "support/files.h"
#include "support/own_machine.h"
#include "support/trace_lines.h"

namespace {

using pc::gfx::Point;
using pc::gfx::Rect;

// The tests' own machine: headless, tracing into a scratch folder.
const qtest::ScratchDir scratch{"quarlix-graphics"};
// Built from scratch, so it must stay below it: globals of one source file are initialised in the
// order they are written.
const std::string trace_file = (scratch / "trace.txt").string();

// GoogleTest runs SetUp once, after main has started and before the first test, so every test in
// the program shares this one machine, its frame and its trace file.
class HeadlessMachine : public ::testing::Environment {
  void SetUp() override {
    pc::Settings settings;
    settings.video = pc::Video::headless;
    settings.trace = trace_file;
    qtest::use_own_machine(settings);
  }
};
// Registering from a global's initialiser gets the environment in before RUN_ALL_TESTS. GoogleTest
// takes ownership of the object and deletes it, so nothing here may free it.
const auto* const machine = ::testing::AddGlobalTestEnvironment(new HeadlessMachine);

// Reads the file afresh on each call. Tests that run earlier in the same process may have written
// to it, so those that draw look only at the last line.
std::vector<std::string> trace_lines() { return qtest::read_trace(trace_file); }

// Returns void because ASSERT_EQ can only be used in such a function. A failed assertion leaves
// this helper, not the test that called it.
void open_graphics() {
  int driver = VGA, mode = VGAMED;
  // initgraph puts the drawing state back to its defaults, so a test need not undo the thick lines
  // or the small viewport an earlier one set.
  initgraph(&driver, &mode, "");
  ASSERT_EQ(graphresult(), grOk);
}

TEST(StartUp, DetectsVgaAndOpensTheSixHundredFortyByThreeHundredFiftyMode) {
  EXPECT_EQ(registerbgidriver(EGAVGA_driver), VGA);
  EXPECT_EQ(registerbgifont(triplex_font), TRIPLEX_FONT);
  int driver = DETECT, mode = 0;
  detectgraph(&driver, &mode);
  EXPECT_EQ(driver, VGA);
  EXPECT_EQ(mode, VGAHI);

  // The mode detection has just reported is refused: only VGAMED, 640 by 350, opens below.
  mode = VGAHI;
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), grInvalidMode);
  EXPECT_EQ(graphresult(), grOk) << "reading the result resets it";

  // initgraph takes both variables by address, so they are set again rather than relied on after
  // the refused call.
  driver = VGA;
  mode = VGAMED;
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(getmaxx(), 639);
  EXPECT_EQ(getmaxy(), 349);
  EXPECT_EQ(getmaxcolor(), 15);
  int xasp = 0, yasp = 0;
  getaspectratio(&xasp, &yasp);
  // 7750 / 10000 = 0.775 is the factor the circle and pie slice tests use to get a vertical radius
  // from a horizontal one.
  EXPECT_EQ(xasp, 7750);
  EXPECT_EQ(yasp, 10000);
  viewporttype vp{};
  getviewsettings(&vp);
  EXPECT_EQ(vp.left, 0);
  EXPECT_EQ(vp.top, 0);
  EXPECT_EQ(vp.right, 639);
  EXPECT_EQ(vp.bottom, 349);
  EXPECT_STREQ(grapherrormsg(grNotDetected), "Graphics hardware not detected");
  // Leaves graphics closed, which the next test needs when both run in one process. The tests from
  // Shapes on open it and leave it open.
  closegraph();
}

TEST(StartUp, DrawingWithoutGraphicsOpenDrawsNothing) {
  setcolor(15);
  line(0, 0, 639, 349);
  bar(0, 0, 100, 100);
  pieslice(100, 100, 0, 360, 50);
  outtextxy(10, 10, "text");
  clearviewport();
  char image[64];
  getimage(0, 0, 3, 3, image);
  putimage(0, 0, image, COPY_PUT);
  EXPECT_EQ(textwidth("Xy"), 16);  // metrics need no screen
  const pc::Frame& frame = pc::Machine::instance().frame();
  // ASSERT rather than EXPECT, so that one stray drawing is reported at its first pixel and not
  // once for every pixel it painted.
  for (std::uint8_t p : frame.pixels) ASSERT_EQ(p, 0);
  // outtextxy and clearviewport do write lines when graphics is open, so an empty trace shows that
  // they were ignored here. It also needs every test run earlier in the process to have traced
  // nothing.
  EXPECT_TRUE(trace_lines().empty());
}

TEST(Shapes, Bar3dWithoutDepthIsFilledAndOutlinedAtEitherThickness) {
  open_graphics();
  setfillstyle(SOLID_FILL, BLUE);
  setcolor(YELLOW);
  bar3d(2, 2, 6, 5, 0, 0);
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  bar3d(20, 20, 30, 26, 0, 0);
  struct Case {
    int x, y;
    unsigned color;
  };
  // Worked from the corners. The thin box 2,2 to 6,5 leaves columns 3 to 5 and rows 3 to 4 inside.
  // The thick box 20,20 to 30,26 has edges on columns 19 to 21 and 29 to 31 and rows 19 to 21 and
  // 25 to 27, which leaves 22 to 28 by 22 to 24 for the fill.
  const Case cases[] = {
      {2, 2, YELLOW}, {6, 5, YELLOW}, {4, 2, YELLOW}, {2, 4, YELLOW},  // outline
      {3, 3, BLUE},   {5, 4, BLUE},                                    // inside
      {1, 2, BLACK},  {7, 5, BLACK},  {4, 6, BLACK},                   // outside
      // Thick: each edge is three pixels across, centred on the rectangle's edge, corners filled.
      {25, 19, YELLOW}, {25, 21, YELLOW}, {19, 23, YELLOW}, {21, 23, YELLOW},
      {31, 23, YELLOW}, {25, 27, YELLOW}, {22, 22, BLUE}, {28, 24, BLUE},
      {19, 19, YELLOW}, {31, 27, YELLOW}, {31, 19, YELLOW}, {19, 27, YELLOW},  // square corners
      {18, 18, BLACK},  {32, 28, BLACK},  {25, 18, BLACK}, {18, 23, BLACK},
  };
  for (const Case& c : cases) EXPECT_EQ(getpixel(c.x, c.y), c.color) << c.x << "," << c.y;
  // The thick yellow line style is still set, so an outline would turn this corner yellow.
  bar(100, 100, 110, 110);
  EXPECT_EQ(getpixel(100, 100), BLUE) << "bar draws no outline";
}

TEST(Shapes, CircleScalesItsVerticalRadiusByTheAspectRatio) {
  open_graphics();
  setcolor(WHITE);
  // Radius 174: vertical radius 174 x 0.775 = 134.85, rounded 135; rows 39 and 309.
  // Its top row: the largest dx with 4dx^2 271^2 + 4 135^2 349^2 <= 349^2 271^2 is 14.
  circle(319, 174, 174);
  // Rows 174 - 135 and 174 + 135. In the formula 349 and 271 are 2 x 174 + 1 and 2 x 135 + 1, the
  // diameters in pixels. It gives 2dx <= 29.95, so dx is 14 and the run is 319 - 14 = 305 to 319 +
  // 14 = 333.
  for (int y : {39, 309}) {
    for (int x = 300; x <= 338; ++x) {
      EXPECT_EQ(getpixel(x, y), x >= 305 && x <= 333 ? 15u : 0u) << x << "," << y;
    }
  }
  // The rows just beyond the top and bottom stay empty, which pins both the rounding of the radius
  // to 135 and an outline one pixel thick.
  for (int x = 300; x <= 338; ++x) {
    EXPECT_EQ(getpixel(x, 38), 0u);
    EXPECT_EQ(getpixel(x, 310), 0u);
  }
  // The horizontal radius is not scaled: 319 - 174 = 145 and 319 + 174 = 493.
  EXPECT_EQ(getpixel(145, 174), 15u);
  EXPECT_EQ(getpixel(493, 174), 15u);
}

TEST(Shapes, PieSliceFillsOutlinesAndLeavesItsArcCoordinates) {
  open_graphics();
  setfillstyle(SOLID_FILL, YELLOW);
  setcolor(WHITE);
  pieslice(100, 100, 0, 90, 20);  // vertical radius 20 x 0.775 = 15.5, rounded 16
  arccoordstype arc{};
  getarccoords(&arc);
  EXPECT_EQ(arc.x, 100);
  EXPECT_EQ(arc.y, 100);
  // Angles run anticlockwise from the right while y grows downwards: 0 degrees is 100 + 20 = 120
  // across, 90 degrees is 100 - 16 = 84 down.
  EXPECT_EQ(arc.xstart, 120);
  EXPECT_EQ(arc.ystart, 100);
  EXPECT_EQ(arc.xend, 100);
  EXPECT_EQ(arc.yend, 84);
  EXPECT_EQ(getpixel(110, 95), unsigned(YELLOW));
  EXPECT_EQ(getpixel(110, 100), unsigned(WHITE));
  EXPECT_EQ(getpixel(110, 101), 0u);
  EXPECT_EQ(getpixel(100, 84), unsigned(WHITE));
  EXPECT_EQ(getpixel(100, 83), 0u);

  // The label anchor of a slice whose middle is at 45 degrees: a one-degree arc of the label
  // ellipse, radii 319 and 166. cos 46 x 319 = 221.6, sin 46 x 166 = 119.4.
  setcolor(BLACK);
  // Unlike circle, ellipse takes its vertical radius as given. The end point is 319 + 221.6 =
  // 540.6, rounded 541, and 174 - 119.4 = 54.6, rounded 55.
  ellipse(319, 174, 45, 46, 319, 166);
  getarccoords(&arc);
  EXPECT_EQ(arc.xend, 541);
  EXPECT_EQ(arc.yend, 55);
}

TEST(Shapes, UserPatternSetsBitsInTheFillColourAndClearsTheRest) {
  open_graphics();
  setfillstyle(SOLID_FILL, LIGHTGRAY);
  // A ground that is not black makes clear bits visible: if the pattern left them unpainted, they
  // would read as light grey and come out as F below.
  bar(0, 0, 31, 31);
  const char pattern[8] = {'\xE0', '\xA0', '\xEA', '\xAA', '\xEE', '\x02', '\x02', '\x00'};
  setfillpattern(pattern, getmaxcolor());
  fillsettingstype fill{};
  getfillsettings(&fill);
  EXPECT_EQ(fill.pattern, USER_FILL);
  EXPECT_EQ(fill.color, 15);
  // Both corners start on a multiple of eight, so the pattern's first byte falls on row 16 and its
  // top bit on column 8. 0xE0 is 11100000, hence FFF..... in the first row.
  bar(8, 16, 15, 23);
  const std::vector<std::string> expected{
      "FFF.....", "F.F.....", "FFF.F.F.", "F.F.F.F.", "FFF.FFF.", "......F.", "......F.", "........"};
  for (int row = 0; row < 8; ++row) {
    std::string got;
    for (int x = 8; x < 16; ++x) got += getpixel(x, 16 + row) ? 'F' : '.';
    EXPECT_EQ(got, expected[std::size_t(row)]) << "row " << row;
  }
}

TEST(Viewport, DrawsRelativeToItsCornerClipsAndClearsOnlyItself) {
  open_graphics();
  setfillstyle(SOLID_FILL, RED);
  bar(0, 0, 639, 349);
  setviewport(10, 10, 20, 20, 1);
  clearviewport();
  setcolor(WHITE);
  // In screen coordinates this is row 15 from column 10 to 110, cut at the viewport's right edge,
  // column 20.
  line(0, 5, 100, 5);
  const pc::Frame& frame = pc::Machine::instance().frame();
  EXPECT_EQ(frame.row(15)[10], 15);
  EXPECT_EQ(frame.row(15)[20], 15);
  EXPECT_EQ(frame.row(15)[21], RED);
  EXPECT_EQ(frame.row(12)[12], 0);
  EXPECT_EQ(frame.row(9)[9], RED);
  EXPECT_EQ(frame.row(21)[21], RED);
  EXPECT_EQ(getpixel(0, 5), 15u) << "getpixel reads in viewport coordinates";
  const std::vector<std::string> lines = trace_lines();
  ASSERT_FALSE(lines.empty());
  // The line was drawn after the clear, yet clear is still the last entry: line writes nothing to
  // the trace.
  EXPECT_EQ(lines.back(), "clear");
}

TEST(Text, EachOuttextxyIsTracedWithItsStyle) {
  open_graphics();
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  setcolor(YELLOW);
  outtextxy(320, 100, "A\"b");
  textsettingstype text{};
  gettextsettings(&text);
  EXPECT_EQ(text.font, SMALL_FONT);
  EXPECT_EQ(text.charsize, 4);
  EXPECT_EQ(text.horiz, CENTER_TEXT);
  EXPECT_EQ(text.vert, TOP_TEXT);
  EXPECT_EQ(textheight("Xy"), 8);
  EXPECT_EQ(textwidth("X"), 6);
  const std::vector<std::string> lines = trace_lines();
  ASSERT_FALSE(lines.empty());
  // After the position come the justification (1, 2), the font (2), the size (4) and the colour
  // (14). The position is the anchor passed in, not the left edge of the centred text, and the
  // quote is escaped with a backslash.
  EXPECT_EQ(lines.back(), "text 320 100 1 2 2 4 14 \"A\\\"b\"");
}

// Bars and texts are held back, and a bar that paints its whole box drops what it covers; the
// frame, whenever it is read, must be what drawing each call at once gives. Each sequence is drawn
// twice: once reading the frame after every step (so that each call is drawn before the next),
// once reading it only at the end. A step sets what it needs and makes one drawing call.
TEST(HeldDrawing, LeavesTheFrameThatDrawingEachCallAtOnceLeaves) {
  using Steps = std::vector<std::function<void()>>;
  // The step runs long after this call has returned, so it captures its arguments by value.
  const auto bar_step = [](int fill, int fill_color, int line, int thickness, int color, Rect r, int depth = 0) {
    return [=] {
      setfillstyle(fill, fill_color);
      setlinestyle(line, 0, thickness);
      setcolor(color);
      bar3d(r.left, r.top, r.right, r.bottom, depth, 1);
    };
  };
  // Copies only the pointer to the text, so callers must pass strings that outlive the steps, as
  // literals do.
  const auto text_step = [](int font, int direction, int size, int horiz, int color, Point at, const char* text) {
    return [=] {
      settextstyle(font, direction, size);
      settextjustify(horiz, horiz == CENTER_TEXT || horiz == RIGHT_TEXT ? CENTER_TEXT : TOP_TEXT);
      setcolor(color);
      outtextxy(at.x, at.y, text);
    };
  };
  // The viewport stays set after the step. A case that narrows it must end by restoring the whole
  // screen, or its second pass and the cases after it would be clipped too.
  const auto viewport_step = [](Rect r) { return [=] { setviewport(r.left, r.top, r.right, r.bottom, 1); }; };
  const Rect screen{0, 0, 639, 349};
  const auto under_words = [&] {
    return Steps{text_step(DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, LIGHTGREEN, {40, 40}, "partly under"),
                 text_step(DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, LIGHTGREEN, {40, 60}, "wholly under")};
  };
  const auto with = [](Steps steps, const Steps& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  Steps progress;  // as the scan draws it, five times over
  // The counts differ in length on purpose: the 7 that follows 123456 must show none of the
  // earlier digits.
  for (const char* count : {"4", "16", "2048", "123456", "7"}) {
    progress = with(progress, {bar_step(SOLID_FILL, BLACK, SOLID_LINE, THICK_WIDTH, BLACK, {273, 97, 377, 121}),
                               bar_step(SOLID_FILL, BLUE, SOLID_LINE, THICK_WIDTH, YELLOW, {268, 94, 372, 118}),
                               text_step(DEFAULT_FONT, HORIZ_DIR, 1, CENTER_TEXT, WHITE, {320, 102}, "Scanning"),
                               text_step(DEFAULT_FONT, HORIZ_DIR, 1, RIGHT_TEXT, YELLOW, {368, 111}, count)});
  }
  Steps many;  // more than are held at once, none covered
  // No two texts touch: neighbours are nine rows apart, and those sharing a row are 5 x 12 = 60
  // columns apart, for texts 16 wide. Colours run from 1 to 15, never black, so each text shows.
  for (int i = 0; i < 40; ++i)
    many.push_back(text_step(DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, 1 + i % 15, {10 + 12 * i, 200 + (i % 5) * 9}, "ab"));
  struct Case {
    const char* name;
    Steps steps;
  };
  // Several cases miss full cover by a pixel or so, where dropping the earlier call would show.
  // The bar from column 42 paints from 41, leaving the text's column 40. The thin box 50 to 90
  // leaves the ring at 49 and 91 of the thick one. The dashed bar from row 45 reaches row 44, the
  // text's top row, but only between its gaps.
  const Case cases[] = {
      {"the progress box, again and again", progress},
      {"a solid bar over one text wholly and one partly",
       with(under_words(), {bar_step(SOLID_FILL, RED, SOLID_LINE, NORM_WIDTH, WHITE, {30, 55, 100, 75}),
                            bar_step(SOLID_FILL, RED, SOLID_LINE, THICK_WIDTH, WHITE, {45, 35, 200, 50})})},
      {"a bar whose fill has a pattern",  // its clear bits paint the ground
       with(under_words(), {bar_step(LTSLASH_FILL, RED, SOLID_LINE, THICK_WIDTH, WHITE, {30, 35, 200, 75})})},
      {"a bar with a gapped outline over a text on its edge",  // the top row shows through the gaps
       {text_step(DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, LIGHTGREEN, {40, 44}, "\u2588\u2588\u2588"),
        bar_step(SOLID_FILL, RED, DASHED_LINE, THICK_WIDTH, WHITE, {30, 45, 200, 75})}},
      {"a bar over all of a text but its first column",  // full blocks: every pixel of a cell
       {text_step(DEFAULT_FONT, HORIZ_DIR, 1, LEFT_TEXT, LIGHTGREEN, {40, 40}, "\u2588\u2588\u2588"),
        bar_step(SOLID_FILL, RED, SOLID_LINE, THICK_WIDTH, WHITE, {42, 38, 80, 50})}},
      {"a thick outline under a thin bar of the same corners",
       {bar_step(SOLID_FILL, RED, SOLID_LINE, THICK_WIDTH, WHITE, {50, 50, 90, 80}),
        bar_step(SOLID_FILL, BLUE, SOLID_LINE, NORM_WIDTH, YELLOW, {50, 50, 90, 80})}},
      {"a viewport that clips the covering bar",
       with(under_words(), {viewport_step({0, 0, 80, 349}),
                            bar_step(SOLID_FILL, RED, SOLID_LINE, THICK_WIDTH, WHITE, {30, 35, 200, 75}),
                            viewport_step(screen)})},
      {"corners the wrong way round",
       with(under_words(), {bar_step(SOLID_FILL, CYAN, SOLID_LINE, NORM_WIDTH, WHITE, {200, 75, 39, 39})})},
      {"calls drawn at once among those held",
       with(many, {bar_step(SOLID_FILL, GREEN, SOLID_LINE, NORM_WIDTH, WHITE, {100, 190, 300, 260}, 10),
                   text_step(SMALL_FONT, HORIZ_DIR, 4, LEFT_TEXT, WHITE, {150, 220}, "stroked"),
                   text_step(DEFAULT_FONT, HORIZ_DIR, 2, LEFT_TEXT, WHITE, {120, 230}, "big"),
                   text_step(DEFAULT_FONT, VERT_DIR, 1, LEFT_TEXT, WHITE, {500, 200}, "up"),
                   bar_step(SOLID_FILL, BROWN, SOLID_LINE, THICK_WIDTH, WHITE, {90, 195, 520, 250})})},
  };
  open_graphics();
  for (const Case& c : cases) {
    cleardevice();
    for (const auto& step : c.steps) step();
    // A copy, not a reference: frame returns the machine's own frame, which the second pass draws
    // over.
    const pc::Frame held = pc::Machine::instance().frame();
    cleardevice();
    for (const auto& step : c.steps) {
      step();
      pc::Machine::instance().frame();  // draws what the step held
    }
    const pc::Frame at_once = pc::Machine::instance().frame();
    // Compared inside EXPECT_TRUE so that a mismatch prints the case's name and not two whole
    // screens of pixels.
    EXPECT_TRUE(held.pixels == at_once.pixels) << c.name;
    // Two blank frames would also be equal, so this makes sure that the case painted something.
    EXPECT_NE(std::count(at_once.pixels.begin(), at_once.pixels.end(), 0), long(at_once.pixels.size())) << c.name;
  }
  // Puts text and line styles back to the library's defaults, since each step leaves its own
  // behind.
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

}  // namespace
