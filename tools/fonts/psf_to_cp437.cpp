// Converts an 8x8 console font (PSF 1 or 2, optionally gzip-compressed, with a Unicode table) into
// the graphics library's 8x8 font: one glyph per code page 437 code, written as C++ source.
// Glyphs the console font lacks are drawn here by hand.
//
//   psf_to_cp437 /usr/share/consolefonts/Uni2-VGA8.psf.gz platform/raster/font8x8_data.cpp
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "raster/cp437.h"

namespace {

using Glyph = std::array<std::uint8_t, 8>;

// Hand-drawn glyphs for codes whose characters the console font does not have (bit 7 leftmost).
const std::map<int, Glyph> kHandDrawn{
    {0x00, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  // blank cell
    {0x10, {0x80, 0xE0, 0xF8, 0xFE, 0xF8, 0xE0, 0x80, 0x00}},  // black right-pointing pointer
    {0x11, {0x02, 0x0E, 0x3E, 0xFE, 0x3E, 0x0E, 0x02, 0x00}},  // black left-pointing pointer
    {0x9E, {0xF8, 0xCC, 0xCC, 0xFA, 0xC6, 0xCF, 0xC6, 0xC7}},  // peseta sign
    {0xA9, {0x00, 0x00, 0x00, 0xFC, 0xC0, 0xC0, 0x00, 0x00}},  // reversed not sign
    {0xEC, {0x00, 0x00, 0x7E, 0xDB, 0xDB, 0x7E, 0x00, 0x00}},  // infinity
    {0xEF, {0x00, 0x78, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x00}},  // intersection
    {0xF0, {0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0x00}},  // identical to
    // The console font draws these Greek letters with other glyphs (its table maps them to
    // stand-ins), so they are drawn here.
    {0xE0, {0x00, 0x00, 0x76, 0xDC, 0xC8, 0xDC, 0x76, 0x00}},  // alpha
    {0xE2, {0xFE, 0xC6, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0x00}},  // Gamma
    {0xE3, {0x00, 0xFE, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x00}},  // pi
    {0xE4, {0xFE, 0xC6, 0x60, 0x30, 0x60, 0xC6, 0xFE, 0x00}},  // Sigma
    {0xE5, {0x00, 0x00, 0x7E, 0xD8, 0xD8, 0xD8, 0x70, 0x00}},  // sigma
    {0xE7, {0x00, 0x76, 0xDC, 0x18, 0x18, 0x18, 0x18, 0x00}},  // tau
    {0xE8, {0x7E, 0x18, 0x3C, 0x66, 0x66, 0x3C, 0x18, 0x7E}},  // Phi
    {0xE9, {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0x6C, 0x38, 0x00}},  // Theta
    {0xEA, {0x38, 0x6C, 0xC6, 0xC6, 0x6C, 0x6C, 0xEE, 0x00}},  // Omega
    {0xEB, {0x0E, 0x18, 0x0C, 0x3E, 0x66, 0x66, 0x3C, 0x00}},  // delta
    {0xED, {0x06, 0x0C, 0x7E, 0xDB, 0xDB, 0x7E, 0x60, 0xC0}},  // phi
    {0xEE, {0x1E, 0x30, 0x60, 0x7E, 0x60, 0x30, 0x1E, 0x00}},  // epsilon
};

// The box-drawing codes 0xB3..0xDA by their arms (up, down, left, right): 0 none, 1 single,
// 2 double. The console font draws the double lines as single ones, so all of them are composed
// here in its style: single lines two pixels wide (columns 3-4) or one high (row 4), double
// lines at columns 2-3 and 5-6 or rows 2 and 4.
struct Arms {
  int code, up, down, left, right;
};
constexpr Arms kBoxArms[] = {
    {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0},
    {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0},
    {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
    {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
    {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
    {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
    {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2},
    {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
    {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1},
    {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
};

Glyph box_glyph(const Arms& a) {
  Glyph g{};
  const auto set = [&](int x, int y) { g[std::size_t(y)] |= std::uint8_t(0x80 >> x); };
  // Vertical arms reach the row of the horizontal lines (down to row 4 from above, up to row 2
  // from below when the crossing lines are double, else row 4); horizontal arms likewise.
  const bool horizontal_double = a.left == 2 || a.right == 2;
  const bool vertical_double = a.up == 2 || a.down == 2;
  const int join_top = horizontal_double ? 2 : 4, join_left = vertical_double ? 2 : 3;
  const int join_right = vertical_double ? 6 : 4;
  const auto columns = [](int kind) { return kind == 2 ? std::vector<int>{2, 3, 5, 6} : std::vector<int>{3, 4}; };
  const auto rows = [](int kind) { return kind == 2 ? std::vector<int>{2, 4} : std::vector<int>{4}; };
  if (a.up) for (int x : columns(a.up)) for (int y = 0; y <= 4; ++y) set(x, y);
  if (a.down) for (int x : columns(a.down)) for (int y = join_top; y <= 7; ++y) set(x, y);
  if (a.left) for (int y : rows(a.left)) for (int x = 0; x <= join_right; ++x) set(x, y);
  if (a.right) for (int y : rows(a.right)) for (int x = join_left; x <= 7; ++x) set(x, y);
  return g;
}

bool read_all(const char* path, std::vector<std::uint8_t>& out) {
  gzFile file = gzopen(path, "rb");
  if (!file) return false;
  std::uint8_t buffer[4096];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  gzclose(file);
  return n == 0;
}

struct ConsoleFont {
  int glyph_count = 0;
  int height = 0;
  int bytes_per_glyph = 0;
  std::size_t glyphs_offset = 0;
  std::map<char32_t, int> glyph_of;  // Unicode character -> glyph index
};

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | std::uint32_t(d[at + 3]) << 24;
}

// Decodes one UTF-8 sequence of a PSF 2 Unicode table; returns false at a separator or the end.
bool next_utf8(const std::vector<std::uint8_t>& d, std::size_t& at, char32_t& c) {
  const std::uint8_t b = d[at];
  if (b == 0xFF || b == 0xFE) return false;
  const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  c = extra == 0 ? b : b & (0x3F >> extra);
  ++at;
  for (int i = 0; i < extra && at < d.size(); ++i) c = c << 6 | (d[at++] & 0x3F);
  return true;
}

bool parse(const std::vector<std::uint8_t>& d, ConsoleFont& font) {
  std::size_t table = 0;
  bool utf8_table = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    font.glyph_count = (d[2] & 1) ? 512 : 256;
    font.height = d[3];
    font.bytes_per_glyph = font.height;
    font.glyphs_offset = 4;
    if (!(d[2] & 2)) return false;
    table = 4 + std::size_t(font.glyph_count) * font.height;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
    font.glyphs_offset = le32(d, 8);
    if (!(le32(d, 12) & 1)) return false;
    font.glyph_count = int(le32(d, 16));
    font.bytes_per_glyph = int(le32(d, 20));
    font.height = int(le32(d, 24));
    if (le32(d, 28) != 8) return false;
    table = font.glyphs_offset + std::size_t(font.glyph_count) * font.bytes_per_glyph;
    utf8_table = true;
  } else {
    return false;
  }
  if (font.height != 8) return false;
  std::size_t at = table;
  for (int glyph = 0; glyph < font.glyph_count && at < d.size(); ++glyph) {
    if (utf8_table) {
      char32_t c;
      while (at < d.size() && d[at] != 0xFF) {
        if (d[at] == 0xFE) {  // sequences of several characters: skip them
          while (at < d.size() && d[at] != 0xFF) ++at;
          break;
        }
        if (next_utf8(d, at, c)) font.glyph_of.emplace(c, glyph);
      }
      ++at;
    } else {
      while (at + 1 < d.size()) {
        const char32_t c = d[at] | d[at + 1] << 8;
        at += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) {  // sequences: skip to the glyph's end
          while (at + 1 < d.size() && (d[at] | d[at + 1] << 8) != 0xFFFF) at += 2;
          continue;
        }
        font.glyph_of.emplace(c, glyph);
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FONT.psf[.gz] OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  std::vector<std::uint8_t> data;
  ConsoleFont font;
  if (!read_all(argv[1], data) || !parse(data, font)) {
    std::fprintf(stderr, "%s: not an 8-pixel-high console font with a Unicode table\n", argv[1]);
    return 1;
  }
  std::array<Glyph, 256> glyphs{};
  std::array<bool, 256> by_hand{};
  std::map<int, Glyph> drawn = kHandDrawn;
  for (const Arms& a : kBoxArms) drawn[a.code] = box_glyph(a);
  for (int code = 0; code < 256; ++code) {
    if (auto hand = drawn.find(code); hand != drawn.end()) {
      glyphs[code] = hand->second;
      by_hand[code] = true;
      continue;
    }
    auto found = font.glyph_of.find(pc::kCp437ToUnicode[code]);
    if (found == font.glyph_of.end()) {
      std::fprintf(stderr, "code %02X (U+%04X) is missing from the font; draw it by hand\n", code,
                   unsigned(pc::kCp437ToUnicode[code]));
      return 1;
    }
    const std::size_t at = font.glyphs_offset + std::size_t(found->second) * font.bytes_per_glyph;
    for (int row = 0; row < 8; ++row) glyphs[code][row] = data[at + row * (font.bytes_per_glyph / 8)];
  }

  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  std::fprintf(out,
               "// Generated by tools/fonts/psf_to_cp437 from Uni2-VGA8, the 8x8 console font of\n"
               "// Debian's console-setup-linux; do not edit. Glyphs marked \"by hand\" are drawn in the tool.\n"
               "//\n"
               "// Licence of the source font: \"All console fonts are public domain by nature.\"\n"
               "// (console-setup, copyright.fonts). The hand-drawn glyphs are this project's own.\n"
               "#include \"graphics/font8x8.h\"\n\n"
               "namespace pc::gfx {\n\n"
               "// One glyph per code page 437 code: eight rows top to bottom, bit 7 the leftmost pixel.\n"
               "const std::array<std::array<std::uint8_t, 8>, 256> kFont8x8{{\n");
  for (int code = 0; code < 256; ++code) {
    std::fprintf(out, "    {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X},  // %02X%s\n",
                 glyphs[code][0], glyphs[code][1], glyphs[code][2], glyphs[code][3], glyphs[code][4],
                 glyphs[code][5], glyphs[code][6], glyphs[code][7], code,
                 by_hand[code] ? " by hand" : "");
  }
  std::fprintf(out, "}};\n\n}  // namespace pc::gfx\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
