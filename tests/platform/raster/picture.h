// Test helpers: a frame on the heap and a region of it as text, one character per pixel
// ('.' for colour 0, the hexadecimal digit otherwise), so that expected pictures can be drawn
// by hand in the tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace pc::gfx::testing {

inline std::unique_ptr<Frame> blank_frame() { return std::make_unique<Frame>(); }

inline std::vector<std::string> picture(const Frame& frame, Rect r) {
  std::vector<std::string> rows;
  for (int y = r.top; y <= r.bottom; ++y) {
    std::string row;
    for (int x = r.left; x <= r.right; ++x) {
      const int c = frame.row(y)[x];
      row += c == 0 ? '.' : "0123456789ABCDEF"[c];
    }
    rows.push_back(row);
  }
  return rows;
}

// The smallest rectangle holding every pixel of the given colour, or left > right if none.
inline Rect ink_box(const Frame& frame, int color) {
  Rect box{kScreenWidth, kScreenHeight, -1, -1};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (frame.row(y)[x] != color) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

}  // namespace pc::gfx::testing
