// The rasteriser: pure drawing functions over a frame, a clip rectangle and a style, with no
// machine behind them. All coordinates are absolute screen pixels; rectangles are inclusive.
//
// Shapes, exactly:
// - A line from a to b sets, for every step along its longer axis, the pixel whose other
//   coordinate is nearest the ideal line, halves rounded away from the endpoint with the smaller
//   longer-axis coordinate; so a line drawn either way sets the same pixels. Thickness 3 draws the
//   line three times, offset by one pixel either way across its longer axis (up and down for a line
//   wider than high, left and right otherwise). A thick rectangle's outline is three pixels
//   across all round, its corners included.
// - An ellipse of radii rx, ry around (cx, cy) is the set of pixels (cx + dx, cy + dy) with
//   (dx / (rx + 1/2))^2 + (dy / (ry + 1/2))^2 <= 1. Its outline is the part of that set with a
//   horizontal or vertical neighbour outside it. So the outline reaches exactly cx - rx .. cx + rx
//   and cy - ry .. cy + ry.
// - Angles are degrees counter-clockwise from three o'clock. A pixel's angle on an ellipse is its
//   parametric angle t, where (dx, -dy) = (rx cos t, ry sin t) scaled. An arc from start to end
//   covers the angles start .. end counter-clockwise, both edges included; end below start is
//   taken 360 degrees further round; a sweep of 360 or more is the whole ellipse.
// - A slice is the ellipse's pixels within the arc's angles, the centre included.
// - The end points of an arc are (cx + round(rx cos a), cy - round(ry sin a)) for its start and
//   end angles a.
#pragma once

#include <array>
#include <cstdint>

#include "frame/frame.h"

namespace pc::gfx {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr Rect kScreen{0, 0, kScreenWidth - 1, kScreenHeight - 1};

struct Point {
  int x = 0, y = 0;
};

// An 8x8 fill pattern aligned to the screen (row y mod 8, bit 7 - x mod 8): set bits take the
// fill colour, clear bits the background colour.
struct Fill {
  std::array<std::uint8_t, 8> rows{};
  std::uint8_t color = 15;
  std::uint8_t background = 0;
};

// The patterns of fill styles 0 (empty) to 11 (close dot); style 12 is the user's own.
const std::array<std::uint8_t, 8>& fill_pattern(int style);

// The angles an arc covers, normalised: 0 <= start < 360, 0 <= sweep <= 360.
struct Arc {
  int start = 0;
  int sweep = 360;
  bool full() const { return sweep >= 360; }
};
Arc make_arc(int start_angle, int end_angle);

struct ArcEnds {
  Point start, end;
};
ArcEnds arc_ends(Point centre, int rx, int ry, int start_angle, int end_angle);

// cos and sin of a whole number of degrees, exact at the multiples of 90.
double cos_degrees(int degrees);
double sin_degrees(int degrees);

// Primitives. Every one draws only inside clip, which must lie within the screen.
void put_pixel(Frame& frame, const Rect& clip, int x, int y, std::uint8_t color);
void hline(Frame& frame, const Rect& clip, int x1, int x2, int y, std::uint8_t color);
// A line or rectangle outline; pattern gives the pixels to set along each line from its first
// point on, bit 15 first, repeating every 16 (0xFFFF: solid).
void line(Frame& frame, const Rect& clip, Point a, Point b, std::uint8_t color, int thickness,
          std::uint16_t pattern = 0xFFFF);
void rectangle(Frame& frame, const Rect& clip, Rect r, std::uint8_t color, int thickness,
               std::uint16_t pattern = 0xFFFF);
void fill_span(Frame& frame, const Rect& clip, int x1, int x2, int y, const Fill& fill);
void fill_rect(Frame& frame, const Rect& clip, Rect r, const Fill& fill);
// A bar: r (corners in any order) filled, then outlined as rectangle draws it.
void outlined_bar(Frame& frame, const Rect& clip, Rect r, const Fill& fill, std::uint8_t color,
                  int thickness, std::uint16_t pattern = 0xFFFF);

// The outline of an ellipse between two angles. Thickness 3: the ring three pixels across centred
// on it, that is the inside of the ellipse one pixel larger less the inside of the ellipse two
// pixels smaller.
void ellipse_arc(Frame& frame, const Rect& clip, Point centre, int rx, int ry, Arc arc,
                 std::uint8_t color, int thickness);
// The inside of an ellipse (outline included) between two angles.
void fill_ellipse_slice(Frame& frame, const Rect& clip, Point centre, int rx, int ry, Arc arc,
                        const Fill& fill);
// A slice filled and outlined: the arc and both radii to its end points.
void pie_slice(Frame& frame, const Rect& clip, Point centre, int rx, int ry, int start_angle,
               int end_angle, const Fill& fill, std::uint8_t color, int thickness);

// The largest dx on row dy of the ellipse (see above), or -1 when the row lies outside it.
int ellipse_half_width(int rx, int ry, int dy);

}  // namespace pc::gfx
