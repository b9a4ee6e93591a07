// Where the 640x350 frame sits in the window, and which frame pixel the host pointer is over.
//
// The frame fills the largest 4:3 rectangle centred in the window, the way a 640 by 350 mode
// filled a 4:3 monitor: each of the 350 lines is stretched to 1/350 of that rectangle's height.
#pragma once

namespace pc {

struct ViewRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The 4:3 rectangle inside an area of width by height (window points or output pixels).
ViewRect picture_rect(int width, int height);

struct FramePoint {
  int x = 0, y = 0;
};

// The frame pixel under the point (px, py) of an area of width by height, clamped to the screen
// (0..639, 0..349) when the point lies outside the picture.
FramePoint frame_point(int width, int height, int px, int py);

struct AreaPoint {
  int x = 0, y = 0;
};

// The point of an area of width by height at the middle of frame pixel p (0..639, 0..349), which
// frame_point maps back to p: where the host pointer goes when the driver places its pointer.
AreaPoint area_point(int width, int height, FramePoint p);

}  // namespace pc
