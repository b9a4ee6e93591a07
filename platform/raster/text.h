// Text: decoding, metrics and drawing of the three fonts.
//
// Text is UTF-8. Each valid sequence for a character the font has is drawn as that character;
// an invalid byte, or a character the font lacks, is drawn as one "?". Font 0 has every character
// of code page 437 (by its Unicode character: the check mark 0xFB is U+221A); the stroked fonts have
// printable ASCII.
//
// Every character sits in a cell; a text is its cells side by side, and textwidth and textheight
// are the size of that box. The box holds the whole of every character: capitals and ascenders
// at its top row, descenders down to its bottom row.
// - Font 0 (8x8 bitmap): cells of 8 x size by 8 x size pixels; the glyph's bottom row, the
//   descender row, is the box's bottom row, so the baseline is the row above it (at size 1).
// - Font 2 (small, simplex strokes) and font 1 (Triplex): cells textheight = 2 x size (small) or
//   7 x size (Triplex) pixels high; at size 4, the normal size, the small font is 8 pixels high and
//   its "X" 6 pixels wide. The capitals run from the box's top row to its baseline row; below
//   that the descent gets floor((height - 1) x 7 / 28) rows, down to the box's bottom row. So at
//   size 4 the small font's baseline is row 6 of 8 (capitals 7 rows high, lower case 5) and
//   Triplex's row 21 of 28. Brackets and a few signs reach a little above the capitals.
// Sizes run from 1 to 10; 0 asks for the normal size (1 for font 0, 4 for the stroked fonts) and
// larger sizes are taken as 10.
//
// Justification places the box on the point (x, y): horizontally left (the box starts at x),
// centre (it starts at x - width / 2) or right (it ends at x, its last column); vertically bottom
// (its last row is y), centre (it starts at y - height / 2) or top (its first row is y).
// Vertical text (direction 1) is the horizontal box turned a quarter turn counter-clockwise, read
// upwards; the horizontal justification then places its width (the text height) on x and the
// vertical one its length on y.
#pragma once

#include <cstdint>
#include <string_view>

#include "raster/raster.h"

namespace pc::gfx {

struct TextStyle {
  int font = 0;
  int direction = 0;
  int size = 1;
  int horiz = 0;  // 0 left, 1 centre, 2 right
  int vert = 2;   // 0 bottom, 1 centre, 2 top
};

// The number of characters the text decodes to ("?" counting one each).
int character_count(std::string_view text);
// The number of the text's characters that the font lacks, an invalid byte counting one: those
// are drawn as "?".
int missing_characters(int font, std::string_view text);

int text_width(const TextStyle& style, std::string_view text);
int text_height(const TextStyle& style, std::string_view text);

// The box the text's characters take, placed on (x, y) as draw_text places it (see above).
// Font 0 sets no pixel outside it; a stroked font's brackets and signs may.
Rect text_box(const TextStyle& style, int x, int y, std::string_view text);

// Draws the text's set pixels in colour; the ground between them stays as it was.
void draw_text(Frame& frame, const Rect& clip, int x, int y, const TextStyle& style,
               std::uint8_t color, std::string_view text);

}  // namespace pc::gfx
