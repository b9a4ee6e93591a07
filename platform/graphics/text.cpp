#include "graphics/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "graphics/cp437.h"
#include "graphics/font8x8.h"
#include "graphics/stroke_font.h"

namespace pc::gfx {
namespace {

constexpr int kUnknown = '?';

// Decodes one UTF-8 sequence at text[at], advancing at; returns the character, or -1 for an
// invalid byte (then at moves on by one byte).
long decode_utf8(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  int extra;
  char32_t c, minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    ++at;
    return -1;
  }
  for (int i = 1; i <= extra; ++i) {
    if (at + i >= text.size() || (byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return -1;
    }
    c = c << 6 | (byte(at + i) & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++at;
    return -1;
  }
  at += std::size_t(extra) + 1;
  return long(c);
}

// The code page 437 code that shows a character, or -1.
int cp437_code(long c) {
  if (c >= 0x20 && c <= 0x7E) return int(c);
  struct Entry {
    char32_t unicode;
    int code;
  };
  static const std::vector<Entry> table = [] {
    std::vector<Entry> entries;
    for (int code = 1; code < 256; ++code) entries.push_back({kCp437ToUnicode[code], code});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.unicode < b.unicode; });
    return entries;
  }();
  const auto found = std::lower_bound(table.begin(), table.end(), c,
                                      [](const Entry& e, long value) { return long(e.unicode) < value; });
  if (found == table.end() || long(found->unicode) != c) return -1;
  // Control characters are not the picture characters that share their codes.
  if (c < 0x20 || c == 0x7F) return -1;
  return found->code;
}

// The glyph codes of a text in a font: code page 437 codes for font 0, ASCII for the others.
template <typename Visit>
void for_each_glyph(int font, std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const long c = decode_utf8(text, at);
    int code;
    if (font == 0) {
      code = c < 0 ? -1 : cp437_code(c);
    } else {
      code = c >= kFirstStroked && c <= kLastStroked ? int(c) : -1;
    }
    visit(code < 0 ? kUnknown : code);
  }
}

int clamp_size(const TextStyle& style) {
  if (style.size <= 0) return style.font == 0 ? 1 : 4;
  return std::min(style.size, 10);
}

const StrokeFont& stroke_font(int font) { return font == 1 ? kTriplexFont : kSmallFont; }

// Cell height of a stroked font at a size.
int stroke_cell(int font, int size) { return (font == 1 ? 7 : 2) * size; }

int stroke_advance(const StrokeGlyph& glyph, int cell) {
  // Units to pixels: the cell holds kDescent - kCapTop units.
  const int units = glyph.right - glyph.left;
  const int span = kDescent - kCapTop;
  return (2 * units * cell + span) / (2 * span);
}

const StrokeGlyph& glyph_of(const StrokeFont& font, int code) {
  return font.glyphs[code - kFirstStroked];
}

// Where the box of a text of this length (along the text) and thickness (across it) goes.
struct Placement {
  int left, top;  // the box's top left corner on the screen
};

Placement place(const TextStyle& style, int x, int y, int length, int thickness) {
  const int box_width = style.direction == 1 ? thickness : length;
  const int box_height = style.direction == 1 ? length : thickness;
  Placement p{x, y};
  if (style.horiz == 1) p.left = x - box_width / 2;
  if (style.horiz == 2) p.left = x - box_width + 1;
  if (style.vert == 0) p.top = y - box_height + 1;
  if (style.vert == 1) p.top = y - box_height / 2;
  return p;
}

// Maps a point of the horizontal layout (u along the text from the box's left, v down from its
// top) to the screen.
struct Layout {
  Placement origin;
  bool vertical;
  int length;
  Point map(int u, int v) const {
    if (!vertical) return {origin.left + u, origin.top + v};
    return {origin.left + v, origin.top + length - 1 - u};
  }
};

void draw_bitmap(Frame& frame, const Rect& clip, const Layout& layout, int size, std::uint8_t color,
                 const std::vector<int>& codes) {
  if (size == 1 && !layout.vertical) {
    // The common case, one screen pixel per font pixel: each glyph row straight into its screen
    // row.
    int left = layout.origin.left;
    for (int code : codes) {
      const auto& glyph = kFont8x8[std::size_t(code)];
      const bool inside = left >= clip.left && left + 7 <= clip.right;
      for (int row = 0; row < 8; ++row) {
        const int y = layout.origin.top + row;
        const std::uint8_t bits = glyph[std::size_t(row)];
        if (!bits || y < clip.top || y > clip.bottom) continue;
        std::uint8_t* pixels = frame.row(y);
        // Only the set bits, lowest first; bit 7 is the leftmost column.
        for (unsigned rest = bits; rest; rest &= rest - 1) {
          const int x = left + 7 - std::countr_zero(rest);
          if (inside || (x >= clip.left && x <= clip.right)) pixels[x] = color;
        }
      }
      left += 8;
    }
    return;
  }
  int pen = 0;
  for (int code : codes) {
    const auto& glyph = kFont8x8[std::size_t(code)];
    for (int row = 0; row < 8; ++row) {
      const std::uint8_t bits = glyph[std::size_t(row)];
      int col = 0;
      while (col < 8) {
        if (!((bits >> (7 - col)) & 1)) {
          ++col;
          continue;
        }
        int end = col;
        while (end < 8 && ((bits >> (7 - end)) & 1)) ++end;
        // A run of set pixels becomes a block of size x size pixels per pixel.
        for (int dv = 0; dv < size; ++dv) {
          const int v = row * size + dv;
          if (!layout.vertical) {
            const Point a = layout.map(pen + col * size, v);
            hline(frame, clip, a.x, a.x + (end - col) * size - 1, a.y, color);
          } else {
            const Point a = layout.map(pen + col * size, v);
            const Point b = layout.map(pen + end * size - 1, v);
            line(frame, clip, a, b, color, 1);
          }
        }
        col = end;
      }
    }
    pen += 8 * size;
  }
}

void draw_strokes(Frame& frame, const Rect& clip, const Layout& layout, int font, int size,
                  std::uint8_t color, const std::vector<int>& codes) {
  const StrokeFont& f = stroke_font(font);
  const int cell = stroke_cell(font, size);
  const int span = kDescent - kCapTop;
  // Units to pixels. Along the text: the scale of the advances. Across it: the capitals fill the
  // rows from 0 to the baseline row, the descenders the rows below it to the cell's last row.
  // The descent gets the rows a linear scale would give it, rounded down, so that small sizes
  // keep as many rows as possible for the lower-case letters. Points from the lower-case
  // height down to the baseline round towards the baseline: at small sizes that keeps the
  // counters of "e", "s" and "a" open, where rounding to the nearest row would close them.
  const int descent_rows = (cell - 1) * (kDescent - kBaseline) / span;
  const int baseline_row = cell - 1 - descent_rows;
  const auto to_u = [&](int units) { return int(std::floor(double(units) * cell / span + 0.5)); };
  const auto to_v = [&](int units) {
    if (units <= kBaseline) {
      const double row = double(units - kCapTop) * baseline_row / (kBaseline - kCapTop);
      return int(units >= kXHeight ? std::ceil(row - 1e-9) : std::floor(row + 0.5));
    }
    return baseline_row +
           int(std::floor(double(units - kBaseline) * descent_rows / (kDescent - kBaseline) + 0.5));
  };
  int pen = 0;
  for (int code : codes) {
    const StrokeGlyph& g = glyph_of(f, code);
    const std::int8_t* points = f.points + 2 * g.first;
    bool pen_down = false;
    Point last{};
    for (int i = 0; i < g.count; ++i) {
      const int px = points[2 * i], py = points[2 * i + 1];
      if (px == kPenUp) {
        pen_down = false;
        continue;
      }
      const Point p = layout.map(pen + to_u(px - g.left), to_v(py));
      if (pen_down) line(frame, clip, last, p, color, 1);
      last = p;
      pen_down = true;
    }
    pen += stroke_advance(g, cell);
  }
}

}  // namespace

int character_count(std::string_view text) {
  int n = 0;
  for_each_glyph(0, text, [&](int) { ++n; });
  return n;
}

int text_width(const TextStyle& style, std::string_view text) {
  const int size = clamp_size(style);
  if (style.font == 0) return 8 * size * character_count(text);
  const StrokeFont& f = stroke_font(style.font);
  const int cell = stroke_cell(style.font, size);
  int width = 0;
  for_each_glyph(style.font, text, [&](int code) { width += stroke_advance(glyph_of(f, code), cell); });
  return width;
}

int text_height(const TextStyle& style, std::string_view) {
  const int size = clamp_size(style);
  return style.font == 0 ? 8 * size : stroke_cell(style.font, size);
}

void draw_text(Frame& frame, const Rect& clip, int x, int y, const TextStyle& style,
               std::uint8_t color, std::string_view text) {
  // Kept between calls: text is drawn often (the scan's progress box), and only by the program's
  // one thread.
  static std::vector<int> codes;
  codes.clear();
  for_each_glyph(style.font, text, [&](int code) { codes.push_back(code); });
  const int size = clamp_size(style);
  const int length = text_width(style, text);
  const int thickness = text_height(style, text);
  const Layout layout{place(style, x, y, length, thickness), style.direction == 1, length};
  if (style.font == 0) {
    draw_bitmap(frame, clip, layout, size, color, codes);
  } else {
    draw_strokes(frame, clip, layout, style.font, size, color, codes);
  }
}

}  // namespace pc::gfx
