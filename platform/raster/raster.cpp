#include "raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

namespace pc::gfx {
namespace {

// The fill patterns, eight rows each, bit 7 the leftmost pixel of an 8-pixel cell.
constexpr std::array<std::array<std::uint8_t, 8>, 12> kPatterns{{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  //  0 empty: background only
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  //  1 solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  //  2 line: two-pixel horizontal bars
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},  //  3 light slash: thin "/" every 4 pixels
    {0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0},  //  4 slash: three-pixel "/" every 8
    {0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83, 0xC1},  //  5 backslash: three-pixel "\" every 8
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},  //  6 light backslash: thin "\" every 4
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  //  7 hatch: a square grid
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  //  8 cross-hatch: a diagonal grid
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  //  9 interleave: woven pairs
    {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},  // 10 wide dot: sparse staggered dots
    {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},  // 11 close dot: every other pixel
}};

using Wide = __int128;  // for products of coordinates that may not fit 64 bits

Rect normalised(Rect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Distances are kept within this bound so that no product below can overflow.
constexpr int kMaxRadius = 1 << 20;

int clamp_radius(int r) { return std::min(std::abs(r), kMaxRadius); }

constexpr long kAll = std::numeric_limits<int>::max() / 2;

struct Span {
  long lo = -kAll, hi = kAll;
  bool empty() const { return lo > hi; }
};

Span intersect(Span a, Span b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }

long clamp_to_span(double t) { return long(std::clamp(t, double(-kAll), double(kAll))); }

// Tolerance for a pixel lying exactly on an edge of a slice, where rounding of the sines and
// cosines could otherwise drop it: such a pixel counts as on the edge.
constexpr double kEdge = 1e-7;

// {u : a u + b >= 0}, pixels on the edge included.
Span at_least_zero(double a, double b) {
  if (a == 0) return b >= -kEdge ? Span{} : Span{1, 0};
  const double t = -b / a;
  if (a > 0) return {clamp_to_span(std::ceil(t - kEdge)), kAll};
  return {-kAll, clamp_to_span(std::floor(t + kEdge))};
}

// {u : a u + b > 0}, pixels on the edge excluded: the exact complement of at_least_zero(-a, -b).
Span above_zero(double a, double b) {
  if (a == 0) return b > kEdge ? Span{} : Span{1, 0};
  const double t = -b / a;
  if (a > 0) return {clamp_to_span(std::floor(t + kEdge)) + 1, kAll};
  return {-kAll, clamp_to_span(std::ceil(t - kEdge)) - 1};
}

// The columns (dx) of one row (v = -dy, upwards positive) whose parametric angle lies within
// an arc of sweep between 0 and 360 exclusive: at most two spans.
class Wedge {
 public:
  Wedge(Arc arc, int rx, int ry)
      : sweep_(arc.sweep),
        rx_(rx),
        ry_(ry),
        cs_(cos_degrees(arc.start)),
        ss_(sin_degrees(arc.start)),
        ce_(cos_degrees(arc.start + arc.sweep)),
        se_(sin_degrees(arc.start + arc.sweep)) {}

  int row(long v, Span out[2]) const {
    // The pixel's scaled position P = (u ry, v rx) lies in the arc when it is counter-clockwise
    // of the start direction S and clockwise of the end direction E.
    const double a_start = -ss_ * ry_, b_start = cs_ * double(v) * rx_;  // cross(S, P)
    const double a_end = ry_ * se_, b_end = -double(v) * rx_ * ce_;      // cross(P, E)
    if (sweep_ <= 180) {
      out[0] = intersect(at_least_zero(a_start, b_start), at_least_zero(a_end, b_end));
      return out[0].empty() ? 0 : 1;
    }
    // Wider than a half turn: everything except the inside of the complementary arc.
    const Span gap = intersect(above_zero(-a_end, -b_end), above_zero(-a_start, -b_start));
    if (gap.empty()) {
      out[0] = Span{};
      return 1;
    }
    out[0] = {-kAll, gap.lo - 1};
    out[1] = {gap.hi + 1, kAll};
    return 2;
  }

 private:
  int sweep_, rx_, ry_;
  double cs_, ss_, ce_, se_;
};

// Sets n >= 1 bytes from p to value. The runs drawn most (the sides of outlines, a few pixels
// across, and the rows of boxes) are cheaper in stores of 16, 8, 4 or 1 bytes, the last of them
// overlapping the one before, than in a call; only long runs go to memset.
inline void set_run(std::uint8_t* p, std::size_t n, std::uint8_t value) {
  if (n > 256) {
    std::memset(p, value, n);
  } else if (n >= 16) {
    std::uint8_t v[16];
    std::memset(v, value, sizeof v);
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(p + i, v, 16);
    std::memcpy(p + n - 16, v, 16);
  } else if (n >= 8) {
    const std::uint64_t v = 0x0101010101010101ull * value;
    std::memcpy(p, &v, 8);
    std::memcpy(p + n - 8, &v, 8);
  } else if (n >= 4) {
    const std::uint32_t v = 0x01010101u * value;
    std::memcpy(p, &v, 4);
    std::memcpy(p + n - 4, &v, 4);
  } else {
    p[0] = value;
    p[n / 2] = value;
    p[n - 1] = value;
  }
}

void span_in_row(Frame& frame, const Rect& clip, long x1, long x2, int y, std::uint8_t color) {
  x1 = std::max<long>(x1, clip.left);
  x2 = std::min<long>(x2, clip.right);
  if (x1 > x2) return;
  set_run(frame.row(y) + x1, std::size_t(x2 - x1 + 1), color);
}

// The rectangle x1..x2 by y1..y2 (in order) set to colour, clipped.
void solid_block(Frame& frame, const Rect& clip, long x1, long y1, long x2, long y2,
                 std::uint8_t color) {
  x1 = std::max<long>(x1, clip.left);
  x2 = std::min<long>(x2, clip.right);
  y1 = std::max<long>(y1, clip.top);
  y2 = std::min<long>(y2, clip.bottom);
  if (x1 > x2) return;
  const std::size_t n = std::size_t(x2 - x1 + 1);
  for (long y = y1; y <= y2; ++y) set_run(frame.row(int(y)) + x1, n, color);
}

// Rounded position t steps along a line that moves num in den steps: (2·t·num + den) / (2·den).
// 64-bit while the line is short enough for the product to fit (0 <= t, num <= den), as every
// line near the screen is; 128-bit beyond.
long along(long t, long num, long den) {
  if (den < (1L << 30)) return (2 * t * num + den) / (2 * den);
  return long((Wide(2) * t * num + den) / (2 * den));
}

void line_thin(Frame& frame, const Rect& clip, Point a, Point b, std::uint8_t color,
               std::uint16_t pattern) {
  long dx = long(b.x) - a.x, dy = long(b.y) - a.y;
  const bool wide = std::labs(dx) >= std::labs(dy);
  const long length = wide ? std::labs(dx) : std::labs(dy);
  // Pixels are set in order from a to b; the pattern's bit 15 belongs to a, and it repeats.
  const bool reversed = wide ? dx < 0 : dy < 0;
  if (reversed) {
    std::swap(a, b);
    dx = -dx;
    dy = -dy;
  }
  const auto drawn = [&](long t) {
    const long k = reversed ? length - t : t;
    return (pattern >> (15 - (k & 15))) & 1;
  };
  if (length == 0) {
    if (drawn(0)) put_pixel(frame, clip, a.x, a.y, color);
    return;
  }
  if (wide) {
    const long step = dy < 0 ? -1 : 1, ady = std::labs(dy);
    auto y_at = [&](long x) { return a.y + step * along(x - a.x, ady, dx); };
    const long x_first = std::max<long>(a.x, clip.left), x_last = std::min<long>(b.x, clip.right);
    if (x_first > x_last) return;
    if (dy == 0 && pattern == 0xFFFF) {  // a horizontal line is one span
      if (a.y >= clip.top && a.y <= clip.bottom) span_in_row(frame, clip, x_first, x_last, a.y, color);
      return;
    }
    if (pattern != 0xFFFF) {
      for (long x = x_first; x <= x_last; ++x) {
        const long y = y_at(x);
        if (drawn(x - a.x) && y >= clip.top && y <= clip.bottom) frame.row(int(y))[x] = color;
      }
      return;
    }
    long run_start = x_first, run_y = y_at(x_first);
    for (long x = x_first + 1; x <= x_last; ++x) {
      const long y = y_at(x);
      if (y == run_y) continue;
      if (run_y >= clip.top && run_y <= clip.bottom) span_in_row(frame, clip, run_start, x - 1, int(run_y), color);
      run_start = x;
      run_y = y;
    }
    if (run_y >= clip.top && run_y <= clip.bottom) span_in_row(frame, clip, run_start, x_last, int(run_y), color);
    return;
  }
  const long step = dx < 0 ? -1 : 1, adx = std::labs(dx);
  const long y_first = std::max<long>(a.y, clip.top), y_last = std::min<long>(b.y, clip.bottom);
  if (dx == 0 && pattern == 0xFFFF) {  // a vertical line: one pixel a row, no arithmetic
    if (a.x < clip.left || a.x > clip.right) return;
    for (long y = y_first; y <= y_last; ++y) frame.row(int(y))[a.x] = color;
    return;
  }
  for (long y = y_first; y <= y_last; ++y) {
    const long x = a.x + step * along(y - a.y, adx, dy);
    if (drawn(y - a.y) && x >= clip.left && x <= clip.right) frame.row(int(y))[x] = color;
  }
}

// Which pixels of an ellipse a row walk takes: its outline, its inside (outline included), or
// the ring three pixels across centred on its outline (the inside of the ellipse one pixel
// larger, less the inside of the ellipse two pixels smaller).
enum class Part { outline, inside, thick_outline };

// The pixels of an ellipse in the arc, row by row, as spans.
template <typename DrawSpan>
void ellipse_rows(const Rect& clip, Point centre, int rx, int ry, Arc arc, Part part, DrawSpan draw) {
  const int grow = part == Part::thick_outline ? 1 : 0;
  const long y_first = std::max<long>(long(centre.y) - ry - grow, clip.top);
  const long y_last = std::min<long>(long(centre.y) + ry + grow, clip.bottom);
  const Wedge wedge(arc, rx, ry);
  const bool has_hole = rx >= 2 && ry >= 2;
  Span allowed[2];
  for (long y = y_first; y <= y_last; ++y) {
    const int dy = int(y - centre.y);
    int n = 1;
    allowed[0] = Span{};
    if (!arc.full()) n = wedge.row(-dy, allowed);
    Span parts[2];
    int part_count = 2;
    if (part == Part::outline) {
      const int w = ellipse_half_width(rx, ry, dy);
      const int outer = std::abs(dy) + 1 <= ry ? ellipse_half_width(rx, ry, std::abs(dy) + 1) : -1;
      const int inner = std::min(outer + 1, w);
      parts[0] = {-w, -inner};
      parts[1] = {inner, w};
    } else if (part == Part::thick_outline) {
      const int w = ellipse_half_width(rx + 1, ry + 1, dy);
      const int hole = has_hole ? ellipse_half_width(rx - 2, ry - 2, dy) : -1;
      parts[0] = {-w, -hole - 1};
      parts[1] = {hole + 1, w};
      if (hole < 0) {
        parts[0] = {-w, w};
        part_count = 1;
      }
    } else {
      const int w = ellipse_half_width(rx, ry, dy);
      parts[0] = {-w, w};
      part_count = 1;
    }
    for (int p = 0; p < part_count; ++p) {
      for (int k = 0; k < n; ++k) {
        const Span s = intersect(parts[p], allowed[k]);
        const long x1 = std::max<long>(centre.x + s.lo, clip.left);
        const long x2 = std::min<long>(centre.x + s.hi, clip.right);
        if (!s.empty() && x1 <= x2) draw(int(x1), int(x2), int(y));
      }
    }
  }
}

int clamp_to_int(long v) {
  return int(std::clamp<long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

Point arc_point(Point centre, int rx, int ry, int angle) {
  return {clamp_to_int(centre.x + std::lround(rx * cos_degrees(angle))),
          clamp_to_int(centre.y - std::lround(ry * sin_degrees(angle)))};
}

// The columns first..last of a row, clipped; empty when first > last.
struct Columns {
  long first, last;
  Columns(const Rect& clip, long from, long to)
      : first(std::max<long>(from, clip.left)), last(std::min<long>(to, clip.right)) {}
  void set(std::uint8_t* row, std::uint8_t value) const {
    if (first <= last) set_run(row + first, std::size_t(last - first + 1), value);
  }
  // The same by memset, whose wide stores suit a row that is read back in one piece next.
  void fill(std::uint8_t* row, std::uint8_t value) const {
    if (first <= last) std::memset(row + first, value, std::size_t(last - first + 1));
  }
};

// The solid outline of r (in order), reaching reach pixels either side of each edge (0 for thin
// lines, 1 for thick ones), over r filled first when a fill is given: the pixels fill_rect and
// then rectangle's four lines set, row by row. The rows of the top and bottom edges are one run
// across the outline's whole width; every row between has the fill and then both sides.
void solid_outline(Frame& frame, const Rect& clip, Rect r, std::uint8_t color, int reach,
                   const Fill* fill) {
  const long top = r.top, bottom = r.bottom, left = r.left, right = r.right;
  const Columns edge(clip, left - reach, right + reach), inside(clip, left, right);
  const Columns left_side(clip, left - reach, left + reach);
  const Columns right_side(clip, right - reach, right + reach);
  const long y_first = std::max<long>(top - reach, clip.top);
  const long y_last = std::min<long>(bottom + reach, clip.bottom);
  if (edge.first > edge.last || y_first > y_last) return;
  const std::size_t edge_width = std::size_t(edge.last - edge.first + 1);
  // The top edge's rows, the rows between the edges, the bottom edge's rows.
  const long top_last = std::min(y_last, top + reach);
  const long middle_first = std::max(y_first, top + reach + 1);
  const long middle_last = std::min(y_last, bottom - reach - 1);
  const long bottom_first = std::max({y_first, bottom - reach, top_last + 1});
  for (long y = y_first; y <= top_last; ++y) edge.fill(frame.row(int(y)), color);
  for (long y = bottom_first; y <= y_last; ++y) edge.fill(frame.row(int(y)), color);
  if (middle_first > middle_last) return;
  // A row between the edges over a fill of one colour is made once, then copied.
  std::array<std::uint8_t, kScreenWidth> made;
  int made_value = -1;
  std::uint8_t* row = frame.row(int(middle_first));
  for (long y = middle_first; y <= middle_last; ++y, row += kScreenWidth) {
    if (fill) {
      const std::uint8_t bits = fill->rows[std::size_t(y & 7)];
      if (bits == 0xFF || bits == 0x00) {
        const std::uint8_t value = bits ? fill->color : fill->background;
        if (value != made_value) {
          inside.fill(made.data(), value);
          left_side.set(made.data(), color);
          right_side.set(made.data(), color);
          made_value = value;
        }
        std::memcpy(row + edge.first, made.data() + edge.first, edge_width);
        continue;
      }
      fill_span(frame, clip, r.left, r.right, int(y), *fill);
    }
    left_side.set(row, color);
    right_side.set(row, color);
  }
}

}  // namespace

const std::array<std::uint8_t, 8>& fill_pattern(int style) {
  return kPatterns[std::size_t(std::clamp(style, 0, 11))];
}

double cos_degrees(int degrees) {
  const int d = ((degrees % 360) + 360) % 360;
  switch (d) {
    case 0: return 1;
    case 90: return 0;
    case 180: return -1;
    case 270: return 0;
    default: return std::cos(d * std::numbers::pi / 180.0);
  }
}

double sin_degrees(int degrees) {
  const int d = ((degrees % 360) + 360) % 360;
  switch (d) {
    case 0: return 0;
    case 90: return 1;
    case 180: return 0;
    case 270: return -1;
    default: return std::sin(d * std::numbers::pi / 180.0);
  }
}

Arc make_arc(int start_angle, int end_angle) {
  Arc arc;
  arc.start = ((start_angle % 360) + 360) % 360;
  const long sweep = long(end_angle) - start_angle;
  arc.sweep = sweep >= 360 ? 360 : int(((sweep % 360) + 360) % 360);
  return arc;
}

ArcEnds arc_ends(Point centre, int rx, int ry, int start_angle, int end_angle) {
  rx = clamp_radius(rx);
  ry = clamp_radius(ry);
  return {arc_point(centre, rx, ry, start_angle), arc_point(centre, rx, ry, end_angle)};
}

int ellipse_half_width(int rx, int ry, int dy) {
  rx = clamp_radius(rx);
  ry = clamp_radius(ry);
  dy = std::abs(dy);
  if (dy > ry) return -1;
  const Wide a = Wide(2 * rx + 1) * (2 * rx + 1), b = Wide(2 * ry + 1) * (2 * ry + 1);
  // The largest d with (2d)^2 b + (2dy)^2 a <= a b.
  const Wide limit = a * (b - Wide(4) * dy * dy);
  long d = long(std::sqrt(double(limit) / double(4 * b)));
  while (d > 0 && Wide(4) * d * d * b > limit) --d;
  while (Wide(4) * (d + 1) * (d + 1) * b <= limit) ++d;
  return int(d);
}

void put_pixel(Frame& frame, const Rect& clip, int x, int y, std::uint8_t color) {
  if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) return;
  frame.row(y)[x] = color;
}

void hline(Frame& frame, const Rect& clip, int x1, int x2, int y, std::uint8_t color) {
  if (y < clip.top || y > clip.bottom) return;
  if (x1 > x2) std::swap(x1, x2);
  span_in_row(frame, clip, x1, x2, y, color);
}

void line(Frame& frame, const Rect& clip, Point a, Point b, std::uint8_t color, int thickness,
          std::uint16_t pattern) {
  if (thickness < 3) {
    line_thin(frame, clip, a, b, color, pattern);
    return;
  }
  // A solid thick line along a row or a column is a block three pixels across: filled row by
  // row, it sets the pixels its three lines would. (A single point counts as wide: its three
  // pixels stand in a column.)
  if (pattern == 0xFFFF && a.y == b.y) {
    solid_block(frame, clip, std::min(a.x, b.x), long(a.y) - 1, std::max(a.x, b.x), long(a.y) + 1,
                color);
    return;
  }
  if (pattern == 0xFFFF && a.x == b.x) {
    solid_block(frame, clip, long(a.x) - 1, std::min(a.y, b.y), long(a.x) + 1, std::max(a.y, b.y),
                color);
    return;
  }
  const bool wide = std::labs(long(b.x) - a.x) >= std::labs(long(b.y) - a.y);
  for (int offset = -1; offset <= 1; ++offset) {
    const Point da = wide ? Point{a.x, a.y + offset} : Point{a.x + offset, a.y};
    const Point db = wide ? Point{b.x, b.y + offset} : Point{b.x + offset, b.y};
    line_thin(frame, clip, da, db, color, pattern);
  }
}

void rectangle(Frame& frame, const Rect& clip, Rect r, std::uint8_t color, int thickness,
               std::uint16_t pattern) {
  if (pattern == 0xFFFF && r.left <= r.right && r.top <= r.bottom) {
    solid_outline(frame, clip, r, color, thickness >= 3 ? 1 : 0, nullptr);
    return;
  }
  // Thick edges are three pixels across; the top and bottom ones reach one pixel further at
  // each end so that the corners are square, not notched.
  const int reach = thickness >= 3 ? 1 : 0;
  line(frame, clip, {r.left - reach, r.top}, {r.right + reach, r.top}, color, thickness, pattern);
  line(frame, clip, {r.right, r.top}, {r.right, r.bottom}, color, thickness, pattern);
  line(frame, clip, {r.right + reach, r.bottom}, {r.left - reach, r.bottom}, color, thickness, pattern);
  line(frame, clip, {r.left, r.bottom}, {r.left, r.top}, color, thickness, pattern);
}

void outlined_bar(Frame& frame, const Rect& clip, Rect r, const Fill& fill, std::uint8_t color,
                  int thickness, std::uint16_t pattern) {
  r = normalised(r);
  if (pattern == 0xFFFF) {
    solid_outline(frame, clip, r, color, thickness >= 3 ? 1 : 0, &fill);
    return;
  }
  fill_rect(frame, clip, r, fill);
  rectangle(frame, clip, r, color, thickness, pattern);
}

void fill_span(Frame& frame, const Rect& clip, int x1, int x2, int y, const Fill& fill) {
  if (y < clip.top || y > clip.bottom) return;
  if (x1 > x2) std::swap(x1, x2);
  x1 = std::max(x1, clip.left);
  x2 = std::min(x2, clip.right);
  if (x1 > x2) return;
  const std::uint8_t bits = fill.rows[std::size_t(y & 7)];
  std::uint8_t* row = frame.row(y);
  if (bits == 0xFF || bits == 0x00) {
    set_run(row + x1, std::size_t(x2 - x1 + 1), bits ? fill.color : fill.background);
    return;
  }
  std::uint8_t cell[8];
  for (int k = 0; k < 8; ++k) cell[k] = (bits >> (7 - k)) & 1 ? fill.color : fill.background;
  for (int x = x1; x <= x2; ++x) row[x] = cell[x & 7];
}

void fill_rect(Frame& frame, const Rect& clip, Rect r, const Fill& fill) {
  r = normalised(r);
  const int top = std::max(r.top, clip.top), bottom = std::min(r.bottom, clip.bottom);
  const int left = std::max(r.left, clip.left), right = std::min(r.right, clip.right);
  if (left > right) return;
  const std::size_t n = std::size_t(right - left + 1);
  for (int y = top; y <= bottom; ++y) {
    const std::uint8_t bits = fill.rows[std::size_t(y & 7)];
    if (bits == 0xFF || bits == 0x00) {
      set_run(frame.row(y) + left, n, bits ? fill.color : fill.background);
    } else {
      fill_span(frame, clip, left, right, y, fill);
    }
  }
}

void ellipse_arc(Frame& frame, const Rect& clip, Point centre, int rx, int ry, Arc arc,
                 std::uint8_t color, int thickness) {
  rx = clamp_radius(rx);
  ry = clamp_radius(ry);
  const bool thick = thickness >= 3;
  if (arc.sweep == 0) {
    const Point p = arc_point(centre, rx, ry, arc.start);
    if (thick) {
      fill_rect(frame, clip, {p.x - 1, p.y - 1, p.x + 1, p.y + 1}, Fill{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, color, 0});
    } else {
      put_pixel(frame, clip, p.x, p.y, color);
    }
    return;
  }
  ellipse_rows(clip, centre, rx, ry, arc, thick ? Part::thick_outline : Part::outline,
               [&](int x1, int x2, int y) { span_in_row(frame, clip, x1, x2, y, color); });
}

void fill_ellipse_slice(Frame& frame, const Rect& clip, Point centre, int rx, int ry, Arc arc,
                        const Fill& fill) {
  if (arc.sweep == 0) return;
  ellipse_rows(clip, centre, clamp_radius(rx), clamp_radius(ry), arc, Part::inside,
               [&](int x1, int x2, int y) { fill_span(frame, clip, x1, x2, y, fill); });
}

void pie_slice(Frame& frame, const Rect& clip, Point centre, int rx, int ry, int start_angle,
               int end_angle, const Fill& fill, std::uint8_t color, int thickness) {
  const Arc arc = make_arc(start_angle, end_angle);
  const ArcEnds ends = arc_ends(centre, rx, ry, start_angle, end_angle);
  fill_ellipse_slice(frame, clip, centre, rx, ry, arc, fill);
  ellipse_arc(frame, clip, centre, rx, ry, arc, color, thickness);
  line(frame, clip, centre, ends.start, color, thickness);
  line(frame, clip, centre, ends.end, color, thickness);
}

}  // namespace pc::gfx
