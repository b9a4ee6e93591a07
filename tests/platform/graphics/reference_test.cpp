// The library's lines, rectangles, bars and bitmap-font text through its public calls, pixel for
// pixel against a plain reference that sets one pixel at a time by the rules of raster/raster.h
// and raster/text.h. The cases are a table crossed with viewports (clipping or not, at the
// screen's edges, tiny), line styles and thicknesses, fills, justifications and sizes, with shapes
// and texts that cross every edge or lie wholly off it. Everything is drawn over a screen of
// mixed colours, and the whole screen is compared after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "raster/cp437.h"
#include "raster/font8x8.h"
#include "graphics/graphics.h"
#include "machine/machine.h"
#include "support/own_machine.h"

namespace {

class HeadlessMachine : public ::testing::Environment {
  void SetUp() override {
    pc::Settings settings;
    settings.video = pc::Video::headless;
    qtest::use_own_machine(settings);
  }
};
const auto* const machine = ::testing::AddGlobalTestEnvironment(new HeadlessMachine);

// ---- The reference ---------------------------------------------------------------------------

struct Viewport {
  int left, top, right, bottom, clip;
};

// A frame drawn one pixel at a time, clipped as the library clips: to the viewport when it clips,
// otherwise to the screen; coordinates relative to the viewport.
struct Reference {
  pc::Frame frame;
  Viewport vp{0, 0, 639, 349, 1};

  void put(long x, long y, int color) {
    const long left = vp.clip ? vp.left : 0, right = vp.clip ? vp.right : 639;
    const long top = vp.clip ? vp.top : 0, bottom = vp.clip ? vp.bottom : 349;
    if (x < left || x > right || y < top || y > bottom) return;
    frame.row(int(y))[x] = std::uint8_t(color & 15);
  }

  // A thin line between two screen points: every step along the longer axis sets the pixel
  // nearest the ideal line, halves rounded away from the end with the smaller coordinate on that
  // axis; pattern bit 15 belongs to the first point given.
  void thin_line(long x1, long y1, long x2, long y2, int color, std::uint16_t pattern) {
    const long dx = x2 - x1, dy = y2 - y1;
    const bool wide = std::labs(dx) >= std::labs(dy);
    const long length = wide ? std::labs(dx) : std::labs(dy);
    for (long k = 0; k <= length; ++k) {  // k: steps from the first point given
      if (!((pattern >> (15 - (k % 16))) & 1)) continue;
      // Walk from the end with the smaller coordinate along the longer axis.
      const bool from_first = wide ? dx >= 0 : dy >= 0;
      const long t = from_first ? k : length - k;
      const long sx = from_first ? x1 : x2, sy = from_first ? y1 : y2;
      const long other = wide ? std::labs(dy) : std::labs(dx);
      const long sign = (wide ? (from_first ? dy : -dy) : (from_first ? dx : -dx)) < 0 ? -1 : 1;
      const long across = length == 0 ? 0 : (2 * t * other + length) / (2 * length);
      if (wide) {
        put(sx + t, sy + sign * across, color);
      } else {
        put(sx + sign * across, sy + t, color);
      }
    }
  }

  // A line in screen points; thickness 3 is three lines one pixel apart across the longer axis.
  void line(long x1, long y1, long x2, long y2, int color, int thickness, std::uint16_t pattern) {
    if (thickness != 3) return thin_line(x1, y1, x2, y2, color, pattern);
    const bool wide = std::labs(x2 - x1) >= std::labs(y2 - y1);
    for (long d = -1; d <= 1; ++d) {
      if (wide) {
        thin_line(x1, y1 + d, x2, y2 + d, color, pattern);
      } else {
        thin_line(x1 + d, y1, x2 + d, y2, color, pattern);
      }
    }
  }

  // The four edges, the top and bottom ones a pixel longer at each end when thick so that the
  // corners come out square.
  void rectangle(long l, long t, long r, long b, int color, int thickness, std::uint16_t pattern) {
    const long reach = thickness == 3 ? 1 : 0;
    line(l - reach, t, r + reach, t, color, thickness, pattern);
    line(r, t, r, b, color, thickness, pattern);
    line(r + reach, b, l - reach, b, color, thickness, pattern);
    line(l, b, l, t, color, thickness, pattern);
  }

  void fill(long l, long t, long r, long b, const std::uint8_t (&rows)[8], int color) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // Only the screen can take pixels: the walk need not go beyond it.
    l = std::max(l, 0L), t = std::max(t, 0L), r = std::min(r, 639L), b = std::min(b, 349L);
    for (long y = t; y <= b; ++y) {
      for (long x = l; x <= r; ++x) put(x, y, (rows[y & 7] >> (7 - (x & 7))) & 1 ? color : 0);
    }
  }
};

// The code page 437 code of each character of a UTF-8 text, "?" for an invalid byte or a
// character the code page lacks.
std::vector<int> glyph_codes(std::string_view text) {
  std::vector<int> codes;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    int extra = 0;
    long c = lead, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) extra = 1, c = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, c = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, c = lead & 0x07, least = 0x10000;
    else if (lead >= 0x80) c = -1;
    for (int i = 1; i <= extra && c >= 0; ++i) {
      if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
        c = -1;
      } else {
        c = c << 6 | (text[at + i] & 0x3F);
      }
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = -1;
    at += c < 0 ? 1 : std::size_t(extra) + 1;
    int code = '?';
    if (c >= 0x20 && c != 0x7F) {
      for (int k = 1; k < 256; ++k) {
        if (long(pc::kCp437ToUnicode[std::size_t(k)]) == c) code = k;
      }
    }
    codes.push_back(code);
  }
  return codes;
}

// Text in the bitmap font at (x, y) of the viewport: cells of 8 x size pixels, the box placed by
// the justification, a vertical text the horizontal box turned a quarter turn counter-clockwise.
void reference_text(Reference& ref, int x, int y, int size, int direction, int horiz, int vert,
                    int color, std::string_view text) {
  const std::vector<int> codes = glyph_codes(text);
  const long length = 8L * size * long(codes.size()), across = 8L * size;
  const long box_w = direction == VERT_DIR ? across : length;
  const long box_h = direction == VERT_DIR ? length : across;
  long left = ref.vp.left + x, top = ref.vp.top + y;
  if (horiz == CENTER_TEXT) left -= box_w / 2;
  if (horiz == RIGHT_TEXT) left -= box_w - 1;
  if (vert == BOTTOM_TEXT) top -= box_h - 1;
  if (vert == CENTER_TEXT) top -= box_h / 2;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const auto& glyph = pc::gfx::kFont8x8[std::size_t(codes[i])];
    for (long row = 0; row < 8; ++row) {
      for (long col = 0; col < 8; ++col) {
        if (!((glyph[std::size_t(row)] >> (7 - col)) & 1)) continue;
        for (long dv = 0; dv < size; ++dv) {
          for (long du = 0; du < size; ++du) {
            const long u = long(i) * across + col * size + du, v = row * size + dv;
            if (direction == VERT_DIR) {
              ref.put(left + v, top + length - 1 - u, color);
            } else {
              ref.put(left + u, top + v, color);
            }
          }
        }
      }
    }
  }
}

// ---- The cases -------------------------------------------------------------------------------

pc::Frame& screen() { return pc::Machine::instance().frame(); }

// The style every case of a group draws with.
struct Style {
  int color = WHITE;
  int thickness = NORM_WIDTH;
  int line_style = SOLID_LINE;
  std::uint16_t upattern = 0xFFFF;
  std::uint8_t fill_rows[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  int fill_color = BLUE;
};

std::uint16_t bits_of(const Style& s) { return s.line_style == USERBIT_LINE ? s.upattern : 0xFFFF; }

class Compare {
 public:
  Compare() {
    int driver = VGA, mode = VGAMED;
    initgraph(&driver, &mode, "");
    // Mixed colours under everything, so that a pixel written that should have been left shows.
    for (int y = 0; y < pc::kScreenHeight; ++y) {
      for (int x = 0; x < pc::kScreenWidth; ++x) {
        ref_.frame.row(y)[x] = std::uint8_t((x * 7 + y * 3 + (x * y) / 5) % 16);
      }
    }
    screen() = ref_.frame;
  }

  void use(const Viewport& vp, const Style& style) {
    setviewport(vp.left, vp.top, vp.right, vp.bottom, vp.clip);
    ref_.vp = vp;
    style_ = style;
    setcolor(style.color);
    setlinestyle(style.line_style, style.upattern, style.thickness);
    setfillpattern(reinterpret_cast<const char*>(style.fill_rows), style.fill_color);
  }

  // Runs one call and its reference and compares the screens; names the first pixel that differs.
  void check(const std::string& what, const std::function<void()>& call,
             const std::function<void(Reference&, const Style&)>& reference) {
    call();
    reference(ref_, style_);
    ++cases_;
    const std::size_t bytes = ref_.frame.pixels.size();
    if (std::memcmp(screen().pixels.data(), ref_.frame.pixels.data(), bytes) == 0) return;
    for (int y = 0; y < pc::kScreenHeight; ++y) {
      for (int x = 0; x < pc::kScreenWidth; ++x) {
        if (screen().row(y)[x] == ref_.frame.row(y)[x]) continue;
        ADD_FAILURE() << what << " (viewport " << ref_.vp.left << "," << ref_.vp.top << " - "
                      << ref_.vp.right << "," << ref_.vp.bottom << " clip " << ref_.vp.clip
                      << "): pixel (" << x << ", " << y << ") is " << int(screen().row(y)[x])
                      << ", the reference has " << int(ref_.frame.row(y)[x]);
        screen() = ref_.frame;  // the next case starts even
        return;
      }
    }
  }

  int cases() const { return cases_; }

 private:
  Reference ref_;
  Style style_;
  int cases_ = 0;
};

const std::vector<Viewport> kViewports{
    {0, 0, 639, 349, 1},      // the whole screen
    {100, 50, 300, 200, 1},   // inside, clipping
    {100, 50, 300, 200, 0},   // inside, not clipping: the screen's edges clip
    {600, 320, 639, 349, 1},  // the screen's bottom right corner
    {0, 0, 7, 9, 1},          // tiny, at the top left
    {321, 17, 321, 17, 1},    // a single pixel
};

struct Box {
  int l, t, r, b;
};

// Shapes in viewport coordinates: ordinary, corners given in any order, one pixel wide or high or
// both, crossing each edge of the viewports and of the screen, and wholly off the screen.
const std::vector<Box> kBoxes{
    {10, 10, 60, 30},    {60, 30, 10, 10},   {5, 40, 5, 80},        {5, 40, 90, 40},
    {7, 7, 7, 7},        {8, 8, 9, 9},       {-3, -2, 25, 12},      {-40, 5, 1, 6},
    {190, 140, 230, 160}, {0, 0, 200, 150},  {-1, -1, 201, 151},    {30, -8, 50, 0},
    {590, 300, 660, 360}, {-700, -400, 700, 400}, {-900, -900, -800, -850}, {639, 349, 639, 349},
    {636, 10, 645, 20},  {1, 345, 30, 352},  {37, 0, 37, 349},      {0, 18, 639, 18},
};

const std::vector<Box> kLines{
    {10, 10, 60, 10},  {60, 10, 10, 10},    {20, 5, 20, 50},      {20, 50, 20, 5},
    {7, 7, 7, 7},      {0, 0, 0, 0},        {10, 10, 60, 30},     {60, 30, 10, 10},
    {10, 10, 30, 60},  {30, 60, 10, 10},    {-20, 3, 700, 3},     {5, -10, 5, 400},
    {-5, -5, 12, 12},  {639, 0, 639, 349},  {0, 349, 639, 349},   {-1000, -1000, -900, -900},
    {199, 150, 205, 150}, {200, 140, 200, 155}, {-2, 0, 2, 0},    {10, 20, 11, 23},
};

std::vector<Style> line_styles() {
  std::vector<Style> styles;
  for (int thickness : {NORM_WIDTH, THICK_WIDTH}) {
    for (std::uint16_t bits : {std::uint16_t(0xFFFF), std::uint16_t(0xF0C3), std::uint16_t(0x0001)}) {
      Style s;
      s.color = thickness == THICK_WIDTH ? YELLOW : LIGHTRED;
      s.thickness = thickness;
      s.line_style = bits == 0xFFFF ? SOLID_LINE : USERBIT_LINE;
      s.upattern = bits;
      styles.push_back(s);
    }
  }
  return styles;
}

// A text as C source would write it, for the failure messages.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

std::string box_name(const char* what, const Box& b) {
  return std::string(what) + "(" + std::to_string(b.l) + ", " + std::to_string(b.t) + ", " +
         std::to_string(b.r) + ", " + std::to_string(b.b) + ")";
}

TEST(AgainstTheReference, LinesAndRectanglesOfEveryThicknessAndStyle) {
  Compare compare;
  for (const Viewport& vp : kViewports) {
    for (const Style& style : line_styles()) {
      compare.use(vp, style);
      const std::string how = " thickness " + std::to_string(style.thickness) + " pattern " +
                              std::to_string(bits_of(style));
      for (const Box& b : kLines) {
        compare.check(box_name("line", b) + how, [&] { line(b.l, b.t, b.r, b.b); },
                      [&](Reference& ref, const Style& s) {
                        ref.line(vp.left + b.l, vp.top + b.t, vp.left + b.r, vp.top + b.b, s.color,
                                 s.thickness, bits_of(s));
                      });
      }
      for (const Box& b : kBoxes) {
        compare.check(box_name("rectangle", b) + how, [&] { rectangle(b.l, b.t, b.r, b.b); },
                      [&](Reference& ref, const Style& s) {
                        ref.rectangle(vp.left + b.l, vp.top + b.t, vp.left + b.r, vp.top + b.b,
                                      s.color, s.thickness, bits_of(s));
                      });
      }
    }
  }
  EXPECT_GT(compare.cases(), 1000);
}

TEST(AgainstTheReference, BarsAndOutlinedBarsWithEveryFill) {
  // Solid, empty (the background colour, black), rows alternately solid and empty, and a
  // pattern of mixed bits.
  const std::vector<std::vector<std::uint8_t>> fills{
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00},
      {0x81, 0x42, 0xFF, 0x18, 0x00, 0x24, 0x5A, 0xC3},
  };
  Compare compare;
  for (const Viewport& vp : kViewports) {
    for (Style style : line_styles()) {
      for (const auto& rows : fills) {
        std::memcpy(style.fill_rows, rows.data(), 8);
        compare.use(vp, style);
        const std::string how = " thickness " + std::to_string(style.thickness) + " pattern " +
                                std::to_string(bits_of(style)) + " fill " + std::to_string(rows[2]);
        for (const Box& b : kBoxes) {
          compare.check(box_name("bar", b) + how, [&] { bar(b.l, b.t, b.r, b.b); },
                        [&](Reference& ref, const Style& s) {
                          ref.fill(vp.left + b.l, vp.top + b.t, vp.left + b.r, vp.top + b.b,
                                   s.fill_rows, s.fill_color);
                        });
          for (const auto& [depth_given, topflag_given] : {std::pair{0, 0}, std::pair{12, 0}, std::pair{9, 1}}) {
            const int depth = depth_given, topflag = topflag_given;
            compare.check(box_name("bar3d", b) + how + " depth " + std::to_string(depth) + " top " +
                              std::to_string(topflag),
                          [&] { bar3d(b.l, b.t, b.r, b.b, depth, topflag); },
                          [&](Reference& ref, const Style& s) {
                            const long l = vp.left + std::min(b.l, b.r), r = vp.left + std::max(b.l, b.r);
                            const long t = vp.top + std::min(b.t, b.b), bo = vp.top + std::max(b.t, b.b);
                            const int w = s.thickness;
                            const std::uint16_t bits = bits_of(s);
                            ref.fill(l, t, r, bo, s.fill_rows, s.fill_color);
                            ref.rectangle(l, t, r, bo, s.color, w, bits);
                            if (depth <= 0) return;
                            const long rise = depth * 3 / 4;
                            ref.line(r, bo, r + depth, bo - rise, s.color, w, bits);
                            ref.line(r + depth, bo - rise, r + depth, t - rise, s.color, w, bits);
                            if (!topflag) return;
                            ref.line(r, t, r + depth, t - rise, s.color, w, bits);
                            ref.line(l, t, l + depth, t - rise, s.color, w, bits);
                            ref.line(l + depth, t - rise, r + depth, t - rise, s.color, w, bits);
                          });
          }
        }
      }
    }
  }
  EXPECT_GT(compare.cases(), 5000);
}

TEST(AgainstTheReference, BitmapTextWithEveryJustificationClippedAtEveryEdge) {
  // ASCII, code page 437 characters (accented letters, box drawing, the check mark, Greek), a
  // character the code page lacks, invalid and cut-off UTF-8, control characters, and nothing.
  const std::vector<std::string> texts{
      "Scanning", "123456789", "Wg|_^~@",  "\xC3\xA9t\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x88\x9A",
      "\xCE\xA9\xCE\xB1\xC2\xB0", "\xE2\x9C\x93 not in the code page", "\xFF\xC3(\xE2\x82 \xED\xA0\x80",
      "\xF0\x9F\x98\x80", "\x01\x1F\x7F", "", "X",
  };
  // Points in viewport coordinates, near and across every edge of the viewports and the screen.
  const std::vector<std::pair<int, int>> points{
      {20, 20}, {0, 0}, {-3, 5}, {-30, 5}, {5, -4}, {5, -9}, {195, 40}, {40, 147},
      {630, 100}, {636, 345}, {100, 347}, {-700, -700}, {700, 10}, {3, 1}, {321, 17},
  };
  // Full blocks and double lines reach a glyph's last column and row: they go across each edge
  // of the viewport a pixel at a time.
  const std::vector<std::string> edge_texts{"\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88",
                                            "\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"};
  Compare compare;
  for (const Viewport& vp : kViewports) {
    struct Placed {
      const std::string* text;
      int x, y;
    };
    std::vector<Placed> placed;
    for (const std::string& text : texts) {
      for (const auto& [x, y] : points) placed.push_back({&text, x, y});
    }
    const int width = vp.right - vp.left, height = vp.bottom - vp.top;
    for (const std::string& text : edge_texts) {
      for (int d = -18; d <= 2; ++d) {
        placed.push_back({&text, d, height / 2});
        placed.push_back({&text, width - d, height / 2});
        placed.push_back({&text, width / 2, d});
        placed.push_back({&text, width / 2, height - d});
      }
    }
    for (const auto& [size_given, direction_given] : {std::pair{1, HORIZ_DIR}, std::pair{2, HORIZ_DIR},
                                                      std::pair{1, VERT_DIR}, std::pair{3, VERT_DIR}}) {
      const int size = size_given, direction = direction_given;
      settextstyle(DEFAULT_FONT, direction, size);
      for (int horiz : {LEFT_TEXT, CENTER_TEXT, RIGHT_TEXT}) {
        for (int vert : {BOTTOM_TEXT, CENTER_TEXT, TOP_TEXT}) {
          settextjustify(horiz, vert);
          Style style;
          style.color = (horiz * 3 + vert + size) % 15 + 1;
          compare.use(vp, style);
          for (const Placed& p : placed) {
            const std::string what = "outtextxy(" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                                     ", \"" + escaped(*p.text) + "\") size " + std::to_string(size) +
                                     " direction " + std::to_string(direction) + " justified " +
                                     std::to_string(horiz) + std::to_string(vert);
            compare.check(what, [&] { outtextxy(p.x, p.y, p.text->c_str()); },
                          [&](Reference& ref, const Style& s) {
                            reference_text(ref, p.x, p.y, size, direction, horiz, vert, s.color, *p.text);
                          });
          }
        }
      }
    }
  }
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  EXPECT_GT(compare.cases(), 5000);
}

TEST(AgainstTheReference, TextWidthCountsEveryCharacterOnce) {
  // Eight pixels a character at size 1: a two-byte, a three-byte and a four-byte sequence count
  // one each, as does every invalid byte.
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  EXPECT_EQ(textwidth(""), 0);
  EXPECT_EQ(textwidth("XXXXXXXXXXXXX"), 104);
  EXPECT_EQ(textwidth("\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80"), 24);
  EXPECT_EQ(textwidth("\xFF\xC3(\xE2\x82"), 40);  // FF, C3, "(", E2, 82: five invalid or plain bytes
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 3);
  EXPECT_EQ(textwidth("ab\x7F"), 72);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
}

}  // namespace
