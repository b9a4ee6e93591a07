// The fill patterns: each one matches its name, is aligned to the screen, and uses only the fill
// and background colours.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/graphics.h"
#include "raster/raster.h"
#include "picture.h"

namespace pc::gfx {
namespace {

// Distinct from the grey 7 under the bar and from the background 0, so each pixel read back shows
// ink, gap or untouched ground.
constexpr std::uint8_t kInk = 5;

// The 8x8 cell of a style, filled over a grey screen from an unaligned corner.
struct Cell {
  bool set[8][8]{};  // [y][x]
  int count = 0;
  // Wraps both coordinates so that the cell stands for the endlessly repeated pattern: at(-1, 8)
  // reads set[0][7]. The inner + 8 is needed because % keeps the sign of a negative operand.
  bool at(int x, int y) const { return set[(y % 8 + 8) % 8][(x % 8 + 8) % 8]; }
};

Cell fill_cell(int style) {
  auto frame = testing::blank_frame();
  frame->pixels.fill(7);
  Fill fill;
  fill.rows = fill_pattern(style);
  fill.color = kInk;
  // 24 by 24 pixels, three periods each way, with the reference cell 8..15 wholly inside the bar.
  fill_rect(*frame, kScreen, {3, 5, 26, 28}, fill);
  Cell cell;
  for (int y = 5; y <= 28; ++y) {
    for (int x = 3; x <= 26; ++x) {
      const std::uint8_t c = frame->row(y)[x];
      EXPECT_TRUE(c == kInk || c == 0) << "style " << style << " at " << x << "," << y;
      // Aligned to the screen: the same pixel of every 8x8 cell.
      EXPECT_EQ(c, frame->row(8 + ((y % 8) + 8) % 8)[8 + ((x % 8) + 8) % 8]) << "style " << style;
    }
  }
  for (int y = 8; y < 16; ++y) {
    for (int x = 8; x < 16; ++x) {
      cell.set[y % 8][x % 8] = frame->row(y)[x] == kInk;
      cell.count += cell.set[y % 8][x % 8];
    }
  }
  EXPECT_EQ(frame->row(4)[3], 7);   // above the bar
  EXPECT_EQ(frame->row(5)[27], 7);  // right of it
  return cell;
}

// Holds for a cell with no set pixel, as only set pixels are put to implied; the tests therefore
// also check a count or a diagonal.
bool every_set(const Cell& c, const std::function<bool(int, int)>& implied) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (c.at(x, y) && !implied(x, y)) return false;
  return true;
}

// Right and down are enough: a left or upper neighbour is caught when that pixel has its own turn,
// and wrapping covers the cell's borders. Pixels that touch only at a corner pass.
bool no_neighbours(const Cell& c) {
  return every_set(c, [&](int x, int y) { return !c.at(x + 1, y) && !c.at(x, y + 1); });
}

// Step 1 runs down-right, -1 down-left. From x0 = 2 with step -1 the rows use columns 2 1 0 7 6 5
// 4 3.
bool has_diagonal(const Cell& c, int step) {
  for (int x0 = 0; x0 < 8; ++x0) {
    bool whole = true;
    for (int k = 0; k < 8; ++k) whole = whole && c.at(x0 + step * k, k);
    if (whole) return true;
  }
  return false;
}

TEST(FillPattern, EmptyAndSolid) {
  EXPECT_EQ(fill_cell(EMPTY_FILL).count, 0);
  EXPECT_EQ(fill_cell(SOLID_FILL).count, 64);
}

TEST(FillPattern, EachHatchAndDotMatchesItsName) {
  const Cell line = fill_cell(LINE_FILL);
  EXPECT_TRUE(every_set(line, [&](int, int y) {
    for (int x = 0; x < 8; ++x) if (!line.at(x, y)) return false;
    return true;
  })) << "whole rows only";
  EXPECT_GT(line.count, 0);

  const Cell light_slash = fill_cell(LTSLASH_FILL), slash = fill_cell(SLASH_FILL);
  for (const Cell* c : {&light_slash, &slash}) {
    // Followed through the wrap, this takes each set pixel round its whole diagonal, so the cell
    // holds complete diagonals only.
    EXPECT_TRUE(every_set(*c, [&](int x, int y) { return c->at(x - 1, y + 1); })) << "runs down-left";
    EXPECT_TRUE(has_diagonal(*c, -1));
  }
  EXPECT_LT(light_slash.count, slash.count);

  const Cell light_backslash = fill_cell(LTBKSLASH_FILL), backslash = fill_cell(BKSLASH_FILL);
  for (const Cell* c : {&light_backslash, &backslash}) {
    EXPECT_TRUE(every_set(*c, [&](int x, int y) { return c->at(x + 1, y + 1); })) << "runs down-right";
    EXPECT_TRUE(has_diagonal(*c, 1));
  }
  EXPECT_LT(light_backslash.count, backslash.count);

  const Cell hatch = fill_cell(HATCH_FILL);
  bool full_row = false, full_column = false;
  for (int k = 0; k < 8; ++k) {
    bool row = true, column = true;
    for (int j = 0; j < 8; ++j) {
      row = row && hatch.at(j, k);
      column = column && hatch.at(k, j);
    }
    full_row = full_row || row;
    full_column = full_column || column;
  }
  EXPECT_TRUE(full_row && full_column) << "a grid of rows and columns";

  const Cell cross = fill_cell(XHATCH_FILL);
  EXPECT_TRUE(has_diagonal(cross, 1) && has_diagonal(cross, -1)) << "a grid of diagonals";

  const Cell interleave = fill_cell(INTERLEAVE_FILL);
  // With 32 set pixels and none directly above another, every column must alternate, four set out
  // of eight.
  EXPECT_EQ(interleave.count, 32);
  EXPECT_TRUE(every_set(interleave, [&](int x, int y) { return !interleave.at(x, y + 1); }))
      << "rows alternate";

  const Cell wide = fill_cell(WIDE_DOT_FILL), close = fill_cell(CLOSE_DOT_FILL);
  EXPECT_TRUE(no_neighbours(wide));
  EXPECT_TRUE(no_neighbours(close));
  EXPECT_GT(wide.count, 0);
  EXPECT_LT(wide.count, close.count);
}

}  // namespace
}  // namespace pc::gfx
