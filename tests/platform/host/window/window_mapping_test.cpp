// The window's pure mappings, with no display: where the pointer lands on the frame when it is
// over the bars or outside the picture, and the shift flags for each modifier.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "host/window/sdl_keys.h"
#include "host/common/frame_fit.h"

namespace {

TEST(WindowMapping, PointerOutsideThePictureClampsToTheScreenEdge) {
  struct Case {
    int width, height, px, py, x, y;
  };
  // 1000x600: the picture is 800x600 from column 100. 800x1000: 800x600 from row 200.
  const Case cases[] = {
      {1000, 600, 50, 300, 0, 175},    {1000, 600, 950, 300, 639, 175},
      {1000, 600, 500, -5, 320, 0},    {1000, 600, 899, 599, 639, 349},
      {1000, 600, 100, 0, 0, 0},       {800, 1000, 400, 100, 320, 0},
      {800, 1000, 400, 900, 320, 349}, {800, 1000, 400, 500, 320, 175},
  };
  for (const Case& c : cases) {
    const pc::FramePoint p = pc::frame_point(c.width, c.height, c.px, c.py);
    EXPECT_EQ(p.x, c.x) << c.width << "x" << c.height << " at " << c.px << " " << c.py;
    EXPECT_EQ(p.y, c.y) << c.width << "x" << c.height << " at " << c.px << " " << c.py;
  }
}

// Where the host pointer goes when the driver places its pointer: the middle of the frame pixel,
// at hand-worked points, and every pixel maps back to itself, also where pixels are narrower than
// one window point.
TEST(WindowMapping, APlacedPointerGoesToTheMiddleOfItsPixel) {
  // 1280x960: 2 points a column, 960/350 a line. 1000x600: 800x600 from column 100.
  const pc::AreaPoint centre = pc::area_point(1280, 960, {320, 175});
  EXPECT_EQ(centre.x, 640);  // column 320 is points 640 and 641
  EXPECT_EQ(centre.y, 481);  // line 175 is points 480 (175 * 960 / 350 = 480) to 482 (< 482.7)
  const pc::AreaPoint corner = pc::area_point(1000, 600, {639, 349});
  EXPECT_EQ(corner.x, 899);  // column 639 is point 100 + 799 (798.75 to 800)
  EXPECT_EQ(corner.y, 599);  // line 349 is point 599 (598.3 to 600)
  for (const auto& [width, height] : {std::pair{1280, 960}, {1000, 600}, {800, 1000}, {320, 240}}) {
    int wrong = 0;
    for (int y = 0; y < 350; ++y) {
      for (int x = 0; x < 640; ++x) {
        const pc::AreaPoint a = pc::area_point(width, height, {x, y});
        const pc::FramePoint back = pc::frame_point(width, height, a.x, a.y);
        // Where a pixel is narrower than a point, the point's own pixel is the nearest one.
        wrong += std::abs(back.x - x) > (width < 640 ? 1 : 0) || std::abs(back.y - y) > (height < 350 ? 1 : 0);
      }
    }
    EXPECT_EQ(wrong, 0) << width << "x" << height;
  }
}

TEST(WindowMapping, ShiftFlagsFollowTheModifiers) {
  struct Case {
    Uint16 modifiers;
    bool insert;
    std::uint8_t flags;
  };
  const Case cases[] = {
      {KMOD_NONE, false, 0x00},   {KMOD_RSHIFT, false, 0x01},
      {KMOD_LSHIFT, false, 0x02}, {KMOD_RCTRL, false, 0x04},
      {KMOD_LALT, false, 0x08},   {KMOD_SCROLL, false, 0x10},
      {KMOD_NUM, false, 0x20},    {KMOD_CAPS, false, 0x40},
      {KMOD_NONE, true, 0x80},    {KMOD_LCTRL | KMOD_CAPS, false, 0x44},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::shift_flags_for(c.modifiers, c.insert), c.flags) << std::hex << c.modifiers;
  }
}

}  // namespace
