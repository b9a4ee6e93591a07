// The 8x8 bitmap font (font 0): one glyph per code page 437 code.
#pragma once

#include <array>
#include <cstdint>

namespace pc::gfx {

// Eight rows per glyph, top to bottom; bit 7 of a row is its leftmost pixel.
extern const std::array<std::array<std::uint8_t, 8>, 256> kFont8x8;

}  // namespace pc::gfx
