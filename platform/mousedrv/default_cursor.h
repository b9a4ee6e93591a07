// The driver's cursor shapes, written as pictures.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "frame/frame.h"

namespace pc {

// A cursor shape (hidden, at 0, 0) from a 16x16 picture and its hot spot: 'X' black (mask 0,
// cursor 0), 'o' white (mask 0, cursor 1), '^' inverted (mask 1, cursor 1), anything else
// transparent (mask 1, cursor 0).
constexpr Cursor cursor_from_picture(int hot_x, int hot_y,
                                     const std::array<std::string_view, 16>& rows) {
  Cursor image;
  image.hot_x = hot_x;
  image.hot_y = hot_y;
  for (std::size_t row = 0; row < 16; ++row) {
    std::uint16_t screen = 0xFFFF, cursor = 0;
    for (std::size_t column = 0; column < 16 && column < rows[row].size(); ++column) {
      const auto bit = static_cast<std::uint16_t>(0x8000u >> column);
      switch (rows[row][column]) {
        case 'X': screen = static_cast<std::uint16_t>(screen & ~bit); break;
        case 'o': screen = static_cast<std::uint16_t>(screen & ~bit); cursor |= bit; break;
        case '^': cursor |= bit; break;
        default: break;
      }
    }
    image.screen_mask[row] = screen;
    image.cursor_mask[row] = cursor;
  }
  return image;
}

// The shape a reset selects: an arrow pointing up and left, white with a black outline, its tip
// the hot spot.
inline constexpr Cursor kDefaultArrow = cursor_from_picture(0, 0, {
    "X...............",
    "XX..............",
    "XoX.............",
    "XooX............",
    "XoooX...........",
    "XooooX..........",
    "XoooooX.........",
    "XooooooX........",
    "XoooooooX.......",
    "XooooXXXXX......",
    "XooXooX.........",
    "XoX.XooX........",
    "XX..XooX........",
    "X....XooX.......",
    ".....XooX.......",
    "......XX........",
});

}  // namespace pc
