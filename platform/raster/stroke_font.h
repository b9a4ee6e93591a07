// The stroked fonts (font 1 Triplex, font 2 small): printable ASCII drawn as line strokes.
#pragma once

#include <cstdint>

namespace pc::gfx {

// Font units: x to the right from the glyph's centre line, y downwards; capitals run from
// kCapTop to kBaseline, lower-case letters from kXHeight, descenders reach kDescent.
inline constexpr int kCapTop = -12;
inline constexpr int kXHeight = -5;
inline constexpr int kBaseline = 9;
inline constexpr int kDescent = 16;
inline constexpr std::int8_t kPenUp = -128;  // an x of this value lifts the pen
inline constexpr char kFirstStroked = 0x20, kLastStroked = 0x7E;

struct StrokeGlyph {
  std::int8_t left, right;  // extents: the glyph advances right - left units
  std::uint16_t first;      // its first point in the font's points
  std::uint16_t count;      // number of (x, y) pairs
};

struct StrokeFont {
  const StrokeGlyph* glyphs;  // one per character kFirstStroked..kLastStroked
  const std::int8_t* points;  // (x, y) pairs
};

extern const StrokeFont kSmallFont;
extern const StrokeFont kTriplexFont;

}  // namespace pc::gfx
