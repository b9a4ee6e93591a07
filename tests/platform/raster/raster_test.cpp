// Pixel tests of the rasteriser against pictures worked out by hand from its definitions
// (raster/raster.h).
#include "raster/raster.h"

#include <gtest/gtest.h>

#include "picture.h"

namespace pc::gfx {
namespace {

using testing::blank_frame;
using testing::picture;
using Picture = std::vector<std::string>;

TEST(Line, RoundsHalvesAwayFromTheLeftOrTopEndInEitherDirection) {
  // (0,0)-(4,2): y = (4t + 4) / 8 for t = 0..4 gives 0 1 1 2 2.
  // (0,0)-(1,3), steep: x = (2t + 3) / 6 for t = 0..3 gives 0 0 1 1.
  const Picture shallow{"F....", ".FF..", "...FF"};
  const Picture steep{"F.", "F.", ".F", ".F"};
  for (bool reversed : {false, true}) {
    // A new frame for each direction, so that pixels left by the forward lines cannot hide a gap
    // in the reversed ones.
    auto frame = blank_frame();
    if (reversed) {
      line(*frame, kScreen, {4, 2}, {0, 0}, 15, 1);
      line(*frame, kScreen, {11, 3}, {10, 0}, 15, 1);
    } else {
      line(*frame, kScreen, {0, 0}, {4, 2}, 15, 1);
      line(*frame, kScreen, {10, 0}, {11, 3}, 15, 1);
    }
    EXPECT_EQ(picture(*frame, {0, 0, 4, 2}), shallow) << "reversed " << reversed;
    EXPECT_EQ(picture(*frame, {10, 0, 11, 3}), steep) << "reversed " << reversed;
  }
}

TEST(Line, ThicknessThreeAddsALineEitherSideAcrossTheLongerAxis) {
  auto frame = blank_frame();
  line(*frame, kScreen, {1, 2}, {5, 2}, 14, 3);  // wide: rows 1..3
  line(*frame, kScreen, {9, 1}, {9, 4}, 12, 3);  // tall: columns 8..10
  line(*frame, kScreen, {1, 6}, {4, 9}, 2, 3);   // 45 degrees counts as wide: offsets up and down
  const Picture expected{
      "............",  // 0
      ".EEEEE..CCC.",  // 1
      ".EEEEE..CCC.",  // 2
      ".EEEEE..CCC.",  // 3
      "........CCC.",  // 4
      ".2..........",  // 5
      ".22.........",  // 6
      ".222........",  // 7
      "..222.......",  // 8
      "...22.......",  // 9
      "....2.......",  // 10
  };
  EXPECT_EQ(picture(*frame, {0, 0, 11, 10}), expected);
}

// Unlike the rounding, the pattern does depend on direction. 0xF000 has its top four bits set, so
// the first four pixels counted from a are drawn: columns 0..3 from the left, columns 11..8 when a
// is (11,0).
TEST(Line, PatternRunsFromTheFirstPointBitFifteenFirst) {
  struct Case {
    Point a, b;
    std::uint16_t pattern;
    const char* row;
  };
  const Case cases[] = {
      {{0, 0}, {11, 0}, 0xF000, "FFFF........"},
      {{11, 0}, {0, 0}, 0xF000, "........FFFF"},
      {{0, 0}, {11, 0}, 0xCCCC, "FF..FF..FF.."},
      {{0, 0}, {11, 0}, 0xFFFF, "FFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    auto frame = blank_frame();
    line(*frame, kScreen, c.a, c.b, 15, 1, c.pattern);
    EXPECT_EQ(picture(*frame, {0, 0, 11, 0}), Picture{c.row}) << c.pattern << " from " << c.a.x;
  }
  auto frame = blank_frame();
  line(*frame, kScreen, {0, 0}, {0, 5}, 15, 1, 0xA000);  // steep: counted along y
  EXPECT_EQ(picture(*frame, {0, 0, 0, 5}), (Picture{"F", ".", "F", ".", ".", "."}));
}

TEST(Rectangle, OutlineAndPatternFillStayInsideTheirCorners) {
  auto frame = blank_frame();
  Fill solid;
  solid.rows.fill(0xFF);
  solid.color = 1;
  // Left 6 and top 4 exceed right 2 and bottom 1; the fill must still cover columns 2..6 and rows
  // 1..4, both ends included. The outline is drawn second on the same corners and replaces the
  // fill's border, leaving 1 in columns 3..5 of rows 2 and 3.
  fill_rect(*frame, kScreen, {6, 4, 2, 1}, solid);  // corners given in any order
  rectangle(*frame, kScreen, {2, 1, 6, 4}, 14, 1);
  const Picture expected{
      "........",
      "..EEEEE.",
      "..E111E.",
      "..E111E.",
      "..EEEEE.",
      "........",
  };
  EXPECT_EQ(picture(*frame, {0, 0, 7, 5}), expected);
}

TEST(Ellipse, OutlineOfRadiiTenAndEightIsTheHandWorkedPicture) {
  // Row half-widths w(dy) for rx 10, ry 8: the largest dx with 4dx^2 289 + 4dy^2 441 <= 441 289:
  // dy 0..8 -> 10 10 10 9 9 8 7 5 3. The outline on row dy runs from w(dy + 1) + 1 to w(dy).
  auto frame = blank_frame();
  // 441 and 289 are 21 and 17 squared, so the limits are radii of 10.5 and 8.5. On row 6 the
  // outline runs from w(7) + 1 = 6 to 7. On rows 0, 1 and 3 that run would be empty, as 11 to 10
  // on row 1, and the pixel at w(dy) is still expected, which keeps the outline closed.
  ellipse_arc(*frame, kScreen, {20, 20}, 10, 8, Arc{}, 15, 1);
  const Picture top{
      ".......FFFFFFF.......",  // dy -8
      ".....FF.......FF.....",  // -7
      "...FF...........FF...",  // -6
      "..F...............F..",  // -5
      ".F.................F.",  // -4
      ".F.................F.",  // -3
      "F...................F",  // -2
      "F...................F",  // -1
      "F...................F",  //  0
  };
  EXPECT_EQ(picture(*frame, {10, 12, 30, 20}), top);
  // The lower half is the upper one mirrored; row dy 0 belongs to both pictures.
  Picture bottom(top.rbegin(), top.rend());
  EXPECT_EQ(picture(*frame, {10, 20, 30, 28}), bottom);
  // The rows just above and below the ellipse, one column wider on each side, must stay blank.
  EXPECT_EQ(picture(*frame, {9, 11, 31, 11}), Picture{std::string(23, '.')});
  EXPECT_EQ(picture(*frame, {9, 29, 31, 29}), Picture{std::string(23, '.')});
}

TEST(Ellipse, ThickOutlineIsTheRingBetweenTheEllipsesOneLargerAndTwoSmaller) {
  // Radius 4: inside of radius 5 (half-widths: the largest dx with 4dx^2 + 4dy^2 <= 121, for
  // dy 0..5 -> 5 5 5 4 3 2) less the inside of radius 2 (4dx^2 + 4dy^2 <= 25: dy 0..2 -> 2 2 1).
  auto frame = blank_frame();
  // On row 0 the ring covers dx 3..5, centred on the radius 4. Row 3 lies beyond the inner
  // ellipse, so there it is solid from -4 to 4.
  ellipse_arc(*frame, kScreen, {10, 10}, 4, 4, Arc{}, 15, 3);
  const Picture top{
      "...FFFFF...",  // dy -5
      "..FFFFFFF..",  // -4
      ".FFFFFFFFF.",  // -3
      "FFFF...FFFF",  // -2
      "FFF.....FFF",  // -1
      "FFF.....FFF",  //  0
  };
  EXPECT_EQ(picture(*frame, {5, 5, 15, 10}), top);
  EXPECT_EQ(picture(*frame, {5, 10, 15, 15}), Picture(top.rbegin(), top.rend()));
}

// A zero radius leaves a line of 2r + 1 pixels along the other axis: 5 rows for ry = 2, 5 columns
// for rx = 2. With both zero only the centre is left.
TEST(Ellipse, DegenerateRadiiDrawLinesAndAPoint) {
  auto frame = blank_frame();
  ellipse_arc(*frame, kScreen, {2, 3}, 0, 2, Arc{}, 9, 1);
  ellipse_arc(*frame, kScreen, {6, 3}, 2, 0, Arc{}, 9, 1);
  ellipse_arc(*frame, kScreen, {10, 3}, 0, 0, Arc{}, 9, 1);
  const Picture expected{
      "...........",
      "..9........",
      "..9........",
      "..9.99999.9",
      "..9........",
      "..9........",
      "...........",
  };
  EXPECT_EQ(picture(*frame, {0, 0, 10, 6}), expected);
}

TEST(PieSlice, QuarterFillsItsQuadrantAndNothingAcrossItsEdges) {
  // rx = ry = 6: half-widths dy 0..6 -> 6 6 6 5 5 4 2.
  auto frame = blank_frame();
  Fill solid;
  solid.rows.fill(0xFF);
  solid.color = 1;
  // Angles run counter-clockwise from the right, so 0 to 90 is the upper right quadrant. Both
  // straight edges pass through the centre in the outline colour, which wins over the fill; the
  // window's column 9 shows that nothing crosses the 90 degree edge.
  pie_slice(*frame, kScreen, {10, 10}, 6, 6, 0, 90, solid, 15, 1);
  const Picture expected{
      ".........",  // dy -7
      ".FFF.....",  // -6
      ".F11FF...",  // -5
      ".F1111F..",  // -4
      ".F1111F..",  // -3
      ".F11111F.",  // -2
      ".F11111F.",  // -1
      ".FFFFFFF.",  //  0: the start edge, drawn
      ".........",  // +1: just below the start edge, not filled
  };
  EXPECT_EQ(picture(*frame, {9, 3, 17, 11}), expected);
}

TEST(PieSlice, ThreeQuartersLeavesOnlyTheMissingQuadrantEmpty) {
  auto frame = blank_frame();
  Fill solid;
  solid.rows.fill(0xFF);
  solid.color = 1;
  pie_slice(*frame, kScreen, {10, 10}, 6, 6, 0, 270, solid, 15, 1);
  struct Case {
    int dx, dy, color;
  };
  // dy grows downwards, so the missing 270 to 360 quadrant has both offsets positive. (5,4) would
  // be on the full outline, as its mirror image (-5,4) is, and must stay blank.
  const Case cases[] = {
      {3, 3, 0},  {1, 1, 0},  {5, 4, 0},     // lower right: outside, outline too
      {-3, 3, 1}, {-1, 1, 1}, {3, -3, 1},    // the other quadrants: filled
      {-5, 4, 15}, {5, -4, 15},              // their outline
      {4, 0, 15}, {0, 4, 15},                // the edges at 0 and 270 degrees
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame->row(10 + c.dy)[10 + c.dx], c.color) << "dx " << c.dx << " dy " << c.dy;
  }
}

TEST(PieSlice, DiagonalEdgesSplitPixelsByTheirAngle) {
  auto frame = blank_frame();
  Fill solid;
  solid.rows.fill(0xFF);
  solid.color = 1;
  pie_slice(*frame, kScreen, {20, 20}, 10, 10, 45, 135, solid, 15, 1);
  struct Case {
    int x, y, color;
  };
  // From the centre (20,20), (24,16) is exactly at 45 degrees. (25,16) is at about 39 and falls
  // outside the slice, (24,15) at about 51 and falls inside.
  const Case cases[] = {
      {24, 16, 15}, {25, 16, 0}, {24, 15, 1},  // 45 degree edge: on it, just below, just above
      {16, 16, 15}, {15, 16, 0}, {16, 15, 1},  // 135 degree edge
      {20, 15, 1},  {20, 21, 0},               // inside; below the centre
  };
  for (const Case& c : cases) EXPECT_EQ(frame->row(c.y)[c.x], c.color) << c.x << "," << c.y;
}

TEST(Arc, EndPointsAtKnownAngles) {
  struct Case {
    int start, end;
    Point from, to;
  };
  // Centre (200, 100), radii 100 and 50: cos 45 = 0.7071, cos 46 = 0.6947, sin 46 = 0.7193.
  const Case cases[] = {
      {0, 90, {300, 100}, {200, 50}},
      {45, 180, {271, 65}, {100, 100}},
      {270, 360, {200, 150}, {300, 100}},
      {45, 46, {271, 65}, {269, 64}},  // 100 x 0.6947 = 69.47, 50 x 0.7193 = 35.97
      {-90, 450, {200, 150}, {200, 50}},
  };
  for (const Case& c : cases) {
    const ArcEnds ends = arc_ends({200, 100}, 100, 50, c.start, c.end);
    EXPECT_EQ(ends.start.x, c.from.x) << c.start;
    EXPECT_EQ(ends.start.y, c.from.y) << c.start;
    EXPECT_EQ(ends.end.x, c.to.x) << c.end;
    EXPECT_EQ(ends.end.y, c.to.y) << c.end;
  }
}

TEST(Arc, SweepsCounterClockwiseAcrossZero) {
  struct Case {
    int start, end, sweep;
  };
  // An end below the start goes on past 360: 10 - 350 + 360 = 20. A full turn stays 360 and does
  // not collapse to 0, while equal angles give an empty sweep.
  const Case cases[] = {{350, 10, 20}, {0, 360, 360}, {10, 10, 0}, {360, 370, 10}, {90, 0, 270}};
  for (const Case& c : cases) EXPECT_EQ(make_arc(c.start, c.end).sweep, c.sweep) << c.start;

  auto frame = blank_frame();
  ellipse_arc(*frame, kScreen, {200, 100}, 100, 50, make_arc(350, 10), 15, 1);
  // Angle 0 is between neither bound numerically, since 350 exceeds 10, so this pixel appears only
  // if the arc is followed across zero.
  EXPECT_EQ(frame->row(100)[300], 15);  // 0 degrees, inside the arc
  EXPECT_EQ(frame->row(100)[100], 0);   // 180 degrees
  EXPECT_EQ(frame->row(50)[200], 0);    // 90 degrees
}

TEST(Clipping, NothingIsDrawnOutsideTheClipRectangle) {
  auto frame = blank_frame();
  const Rect clip{5, 5, 10, 10};
  Fill solid;
  solid.rows.fill(0xFF);
  solid.color = 3;
  fill_rect(*frame, clip, {0, 0, 20, 6}, solid);
  line(*frame, clip, {0, 8}, {20, 8}, 4, 1);
  // The circle's outline stays 30 pixels from (8,8), well beyond the clip, so no 5 may appear. The
  // clip's edges are inclusive: 5..10 keeps six columns.
  ellipse_arc(*frame, clip, {8, 8}, 30, 30, Arc{}, 5, 1);
  const Picture expected{
      "............",  // 4
      ".....333333.",  // 5
      ".....333333.",  // 6
      "............",  // 7
      ".....444444.",  // 8
      "............",  // 9
      "............",  // 10
      "............",  // 11
  };
  EXPECT_EQ(picture(*frame, {0, 4, 11, 11}), expected);
}

TEST(Clipping, ShapesReachingPastTheScreenEdgesStopAtThem) {
  auto frame = blank_frame();
  Fill solid;
  solid.rows.fill(0xFF);
  solid.color = 2;
  // This ellipse covers the whole screen, so colour 2 is the ground for the shapes drawn after it;
  // the checks below depend on the drawing order.
  fill_ellipse_slice(*frame, kScreen, {0, 349}, 100000, 100000, Arc{}, solid);
  pie_slice(*frame, kScreen, {-10, -10}, 40, 40, 270, 360, solid, 1, 3);
  // Doubling a radius of 2^30 already exceeds a 32-bit int, so the arithmetic has to be wider. The
  // outline itself is far off the screen.
  ellipse_arc(*frame, kScreen, {320, 175}, 1 << 30, 1 << 30, make_arc(0, 90), 1, 3);
  line(*frame, kScreen, {-50, 3}, {700, 3}, 7, 3);
  line(*frame, kScreen, {639, -100}, {639, 1000}, 9, 1);
  // Coordinates at the ends of the int range.
  line(*frame, kScreen, {-2147483647, 6}, {2147483647, 6}, 6, 1);
  // The centre plus the radius, 2147488000, is past the int maximum of 2147483647; a wrapped sum
  // could bring the shape onto the screen.
  pie_slice(*frame, kScreen, {2147483000, 100}, 5000, 5000, 0, 360, solid, 1, 1);
  EXPECT_EQ(frame->row(2)[0], 7);
  EXPECT_EQ(frame->row(6)[0], 6);
  EXPECT_EQ(frame->row(6)[320], 6);
  // Column 638 is read here and on row 4 because the vertical line in colour 9 has covered column
  // 639.
  EXPECT_EQ(frame->row(100)[638], 2);
  EXPECT_EQ(frame->row(4)[638], 7);
  EXPECT_EQ(frame->row(0)[639], 9);
  EXPECT_EQ(frame->row(349)[639], 9);
  EXPECT_EQ(frame->row(349)[0], 2);
  EXPECT_EQ(frame->row(200)[300], 2);
}

}  // namespace
}  // namespace pc::gfx
