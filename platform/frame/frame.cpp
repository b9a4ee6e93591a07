/*
 * Lays the cursor's image over a picture in place, testing each row and pixel against the screen's
 * edges before anything is written.
 */
#include "frame/frame.h"

namespace pc {

void draw_cursor(const Cursor& cursor, Frame& picture) {
  if (!cursor.visible) return;
  const int left = cursor.x - cursor.hot_x;
  const int top = cursor.y - cursor.hot_y;
  for (int row = 0; row < 16; ++row) {
    const int y = top + row;
    if (y < 0 || y >= kScreenHeight) continue;
    std::uint8_t* line = picture.row(y);
    for (int column = 0; column < 16; ++column) {
      const int x = left + column;
      if (x < 0 || x >= kScreenWidth) continue;
      const unsigned bit = 15u - static_cast<unsigned>(column);
      // Screen and cursor bits 1,0 keep the pixel; 0,0 gives 0; 0,1 gives 15; 1,1 inverts it, so 5
      // becomes 10.
      const std::uint8_t and_bits = ((cursor.screen_mask[row] >> bit) & 1u) ? 0x0F : 0x00;
      const std::uint8_t xor_bits = ((cursor.cursor_mask[row] >> bit) & 1u) ? 0x0F : 0x00;
      line[x] = static_cast<std::uint8_t>((line[x] & and_bits) ^ xor_bits);
    }
  }
}

}  // namespace pc
