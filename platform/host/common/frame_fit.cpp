#include "host/common/frame_fit.h"

#include <algorithm>

#include "frame/frame.h"

namespace pc {

ViewRect picture_rect(int width, int height) {
  ViewRect rect;
  if (width <= 0 || height <= 0) return rect;
  if (static_cast<long>(width) * 3 >= static_cast<long>(height) * 4) {
    rect.h = height;  // wider than 4:3: bars left and right
    rect.w = std::max(1, height * 4 / 3);
  } else {
    rect.w = width;  // taller than 4:3: bars above and below
    rect.h = std::max(1, width * 3 / 4);
  }
  rect.x = (width - rect.w) / 2;
  rect.y = (height - rect.h) / 2;
  return rect;
}

FramePoint frame_point(int width, int height, int px, int py) {
  const ViewRect rect = picture_rect(width, height);
  if (rect.w == 0) return {};
  // Offsets left of or above the picture clamp to 0 before the division cuts toward zero.
  const long dx = std::max(0, px - rect.x);
  const long dy = std::max(0, py - rect.y);
  return {static_cast<int>(std::min<long>(dx * kScreenWidth / rect.w, kScreenWidth - 1)),
          static_cast<int>(std::min<long>(dy * kScreenHeight / rect.h, kScreenHeight - 1))};
}

namespace {

// The middle one of the points d of 0..length-1 whose pixel floor(d * pixels / length) is p, or
// the nearest point where a pixel is narrower than one point.
int middle_point(int p, int pixels, int length) {
  const long first = (static_cast<long>(p) * length + pixels - 1) / pixels;
  const long last = ((static_cast<long>(p) + 1) * length + pixels - 1) / pixels - 1;
  return static_cast<int>(first <= last ? (first + last) / 2 : std::min<long>(first, length - 1));
}

}  // namespace

AreaPoint area_point(int width, int height, FramePoint p) {
  const ViewRect rect = picture_rect(width, height);
  return {rect.x + middle_point(p.x, kScreenWidth, rect.w),
          rect.y + middle_point(p.y, kScreenHeight, rect.h)};
}

}  // namespace pc
