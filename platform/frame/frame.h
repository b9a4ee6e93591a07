// The picture the machine shows: the framebuffer the graphics library draws into, and the mouse
// driver's graphics cursor, which the display lays over it. Plain data, no machine behind it, so
// the rasteriser and the backends can use it on its own.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;

// The framebuffer: one palette index 0..15 per pixel, rows top to bottom.
struct Frame {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::uint8_t* row(int y) { return pixels.data() + y * kScreenWidth; }
  const std::uint8_t* row(int y) const { return pixels.data() + y * kScreenWidth; }
};

// The graphics cursor: a 16x16 image of two masks with its hot spot, where the pointer is, and
// whether it shows. It is composited over the frame when the frame is presented, never drawn into
// it. Bit 15 of a mask row word is the image's leftmost pixel.
struct Cursor {
  bool visible = false;
  int x = 0, y = 0;          // pointer position (the hot spot) in screen pixels
  int hot_x = 0, hot_y = 0;  // hot spot inside the image
  std::array<std::uint16_t, 16> screen_mask{};
  std::array<std::uint16_t, 16> cursor_mask{};

  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// Composites the cursor onto a picture of the frame, as a display shows it: each pixel under the
// image becomes (pixel AND screen mask) XOR cursor mask on all four bits; the image's columns start
// at x - hot_x and its rows at y - hot_y, clipped to the screen. Does nothing when not visible.
void draw_cursor(const Cursor& cursor, Frame& picture);

}  // namespace pc
