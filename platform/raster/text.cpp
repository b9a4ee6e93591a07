#include "raster/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "raster/cp437.h"
#include "raster/font8x8.h"
#include "raster/stroke_font.h"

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
  // Never destroyed, as draw_text's scratch space is not (see there).
  static const std::vector<Entry>& table = *new const std::vector<Entry>([] {
    std::vector<Entry> entries;
    for (int code = 1; code < 256; ++code) entries.push_back({kCp437ToUnicode[code], code});
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.unicode < b.unicode; });
    return entries;
  }());
  const auto found = std::lower_bound(table.begin(), table.end(), c,
                                      [](const Entry& e, long value) { return long(e.unicode) < value; });
  if (found == table.end() || long(found->unicode) != c) return -1;
  // Control characters are not the picture characters that share their codes.
  if (c < 0x20 || c == 0x7F) return -1;
  return found->code;
}

// Decodes the character at text[at] as decode_utf8 does, a plain ASCII byte without a call.
long next_character(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  return decode_utf8(text, at);
}

// The font's code for character c (-1 for an invalid byte); -1 where the font lacks it.
int glyph_code(int font, long c) {
  if (c >= kFirstStroked && c <= kLastStroked) return int(c);  // printable ASCII: every font's
  if (font == 0) return c < 0 ? -1 : cp437_code(c);
  return -1;
}

// The glyph codes of a text in a font: code page 437 codes for font 0, ASCII for the others.
template <typename Visit>
void for_each_glyph(int font, std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const int code = glyph_code(font, next_character(text, at));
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

// For each glyph row byte, the eight pixels it covers as a mask of eight bytes in memory order:
// 0xFF under each set bit, bit 7 (the leftmost column) first.
constexpr std::array<std::uint64_t, 256> kRowMasks = [] {
  std::array<std::uint64_t, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (unsigned column = 0; column < 8; ++column) {
      if (!((bits >> (7 - column)) & 1)) continue;
      const unsigned byte = std::endian::native == std::endian::little ? column : 7 - column;
      masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
    }
  }
  return masks;
}();

// The rows of each glyph from its first to its last with a pixel set (first > last for a blank).
struct InkRows {
  std::uint8_t first, last;
};

const std::array<InkRows, 256>& ink_rows() {
  static const std::array<InkRows, 256> rows = [] {
    std::array<InkRows, 256> found{};
    for (std::size_t code = 0; code < 256; ++code) {
      const auto& glyph = kFont8x8[code];
      int first = 0, last = 7;
      while (first <= last && !glyph[std::size_t(first)]) ++first;
      while (last >= first && !glyph[std::size_t(last)]) --last;
      found[code] = {std::uint8_t(first), std::uint8_t(last)};
    }
    return found;
  }();
  return rows;
}

// Sixteen pixels of a row, two glyphs' worth, merged in one go.
using Pixels16 = std::uint64_t __attribute__((vector_size(16)));

// One screen pixel per font pixel, horizontal: each glyph row straight into its screen row. Two
// glyphs side by side wholly inside the clip have each row of sixteen pixels merged at once under
// their masks, a glyph on the screen but cut by the clip each row of eight; a glyph that stands
// partly off the screen has its pixels set one by one. Rows whose masked bits are all clear write
// back what they read.
void draw_bitmap_unscaled(Frame& frame, const Rect& clip, Placement origin, std::uint8_t color,
                          std::span<const int> codes) {
  const long top = origin.top;
  const int row_first = int(std::max<long>(0, clip.top - top));
  const int row_last = int(std::min<long>(7, clip.bottom - top));
  if (row_first > row_last) return;
  const std::uint64_t ink = 0x0101010101010101ull * color;
  const Pixels16 ink16 = {ink, ink};
  const std::array<InkRows, 256>& inked = ink_rows();
  long left = origin.left;
  for (std::size_t i = 0; i < codes.size(); ++i, left += 8) {
    if (left > clip.right) break;  // this glyph and all after it lie right of the clip
    const auto code = std::size_t(codes[i]);
    const auto& glyph = kFont8x8[code];
    if (i + 1 < codes.size() && left >= clip.left && left + 15 <= clip.right) {
      const auto next = std::size_t(codes[i + 1]);
      const auto& glyph2 = kFont8x8[next];
      const int first = std::max<int>(row_first, std::min(inked[code].first, inked[next].first));
      const int last = std::min<int>(row_last, std::max(inked[code].last, inked[next].last));
      if (first <= last) {
        std::uint8_t* pixels = frame.row(int(top + first)) + left;
        for (int row = first; row <= last; ++row, pixels += kScreenWidth) {
          const Pixels16 mask = {kRowMasks[glyph[std::size_t(row)]],
                                 kRowMasks[glyph2[std::size_t(row)]]};
          Pixels16 sixteen;
          std::memcpy(&sixteen, pixels, 16);
          sixteen ^= (sixteen ^ ink16) & mask;
          std::memcpy(pixels, &sixteen, 16);
        }
      }
      ++i;
      left += 8;
      continue;
    }
    const int first = std::max<int>(row_first, inked[code].first);
    const int last = std::min<int>(row_last, inked[code].last);
    if (left + 7 < clip.left || first > last) continue;
    // The glyph's columns inside the clip, as row bits.
    unsigned columns = 0xFF;
    if (left < clip.left) columns &= 0xFFu >> (clip.left - left);
    if (left + 7 > clip.right) columns &= (0xFFu << (left + 7 - clip.right)) & 0xFFu;
    std::uint8_t* row_start = frame.row(int(top + first));
    if (left >= 0 && left + 7 < kScreenWidth) {
      std::uint8_t* pixels = row_start + left;
      for (int row = first; row <= last; ++row, pixels += kScreenWidth) {
        const std::uint64_t mask = kRowMasks[glyph[std::size_t(row)] & columns];
        std::uint64_t eight;
        std::memcpy(&eight, pixels, 8);
        eight ^= (eight ^ ink) & mask;
        std::memcpy(pixels, &eight, 8);
      }
    } else {
      for (int row = first; row <= last; ++row, row_start += kScreenWidth) {
        // Only the set bits, lowest first; bit 7 is the leftmost column.
        for (unsigned rest = glyph[std::size_t(row)] & columns; rest; rest &= rest - 1) {
          row_start[left + 7 - std::countr_zero(rest)] = color;
        }
      }
    }
  }
}

void draw_bitmap(Frame& frame, const Rect& clip, const Layout& layout, int size, std::uint8_t color,
                 std::span<const int> codes) {
  if (size == 1 && !layout.vertical) {
    draw_bitmap_unscaled(frame, clip, layout.origin, color, codes);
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
                  std::uint8_t color, std::span<const int> codes) {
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

// The width of the box of these glyphs.
int codes_width(const TextStyle& style, std::span<const int> codes) {
  const int size = clamp_size(style);
  if (style.font == 0) return 8 * size * int(codes.size());
  const StrokeFont& f = stroke_font(style.font);
  const int cell = stroke_cell(style.font, size);
  int width = 0;
  for (int code : codes) width += stroke_advance(glyph_of(f, code), cell);
  return width;
}

}  // namespace

int character_count(std::string_view text) {
  // Every character is one glyph, whatever it maps to.
  int n = 0;
  for (std::size_t at = 0; at < text.size(); ++n) next_character(text, at);
  return n;
}

int missing_characters(int font, std::string_view text) {
  int n = 0;
  for (std::size_t at = 0; at < text.size();) n += glyph_code(font, next_character(text, at)) < 0;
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

Rect text_box(const TextStyle& style, int x, int y, std::string_view text) {
  const int length = text_width(style, text);
  const int thickness = text_height(style, text);
  const Placement p = place(style, x, y, length, thickness);
  const bool vertical = style.direction == 1;
  return {p.left, p.top, p.left + (vertical ? thickness : length) - 1, p.top + (vertical ? length : thickness) - 1};
}

void draw_text(Frame& frame, const Rect& clip, int x, int y, const TextStyle& style,
               std::uint8_t color, std::string_view text) {
  // The glyph codes, at most one a byte. Kept between calls: text is drawn often (the scan's
  // progress box), and only by the program's one thread. Never destroyed: held-back text is drawn
  // when the frame is next presented, which may be while the process's static objects go.
  static std::vector<int>& decoded = *new std::vector<int>;
  if (decoded.size() < text.size()) decoded.resize(text.size());
  std::size_t count = 0;
  for_each_glyph(style.font, text, [&](int code) { decoded[count++] = code; });
  const std::span<const int> codes(decoded.data(), count);
  const int size = clamp_size(style);
  const int length = codes_width(style, codes);
  const int thickness = text_height(style, text);
  const Layout layout{place(style, x, y, length, thickness), style.direction == 1, length};
  if (style.font == 0) {
    draw_bitmap(frame, clip, layout, size, color, codes);
  } else {
    draw_strokes(frame, clip, layout, style.font, size, color, codes);
  }
}

}  // namespace pc::gfx
