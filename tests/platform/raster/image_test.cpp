// Images: their size, their byte layout, the put operations and clipping, and that putting back
// what was got restores a region exactly.
#include "raster/image.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture.h"

namespace pc::gfx {
namespace {

using testing::blank_frame;

// Corners are inclusive and may come in either order. Columns 0..9 are 10 pixels, so 2 bytes per
// plane; with 3 rows of 4 planes and the 4-byte header that makes 28. Columns 0..7 still fit one
// byte, 0..8 need a second.
TEST(Image, SizeIsFourBytesAndFourPlanesOfWholeBytesPerRow) {
  struct Case {
    Rect r;
    unsigned size;
  };
  const Case cases[] = {
      {{0, 0, 9, 2}, 4 + 3 * 4 * 2},
      {{9, 2, 0, 0}, 4 + 3 * 4 * 2},
      {{0, 0, 0, 0}, 4 + 4},
      {{0, 0, 7, 0}, 4 + 4},
      {{0, 0, 8, 0}, 4 + 8},
      {{0, 0, 639, 349}, 4 + 350 * 4 * 80},
  };
  for (const Case& c : cases) EXPECT_EQ(image_size(c.r), c.size) << c.r.right << "x" << c.r.bottom;
}

TEST(Image, LayoutIsSizeWordsThenPlanesThreeToZeroLeftmostInTheTopBit) {
  auto frame = blank_frame();
  // Colour 15 sets the top bit of the first byte in all four planes. Colour 1 at column 8 opens
  // the second byte and shows in plane 0 only.
  frame->row(0)[0] = 15;
  frame->row(0)[8] = 1;
  frame->row(1)[1] = 10;  // binary 1010: planes 3 and 1
  std::vector<std::uint8_t> image(image_size({0, 0, 8, 1}));
  get_image(*frame, {0, 0, 8, 1}, image.data());
  const std::vector<std::uint8_t> expected{
      8, 0, 1, 0,                                  // width - 1, height - 1
      0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x80,  // row 0: planes 3, 2, 1, 0
      0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,  // row 1
  };
  EXPECT_EQ(image, expected);
}

TEST(Image, PixelsOffTheScreenReadAsZero) {
  auto frame = blank_frame();
  frame->row(0)[0] = 15;
  // Four columns by two rows, so the header holds 3 and 1. Row -1 reads as zeros; screen column 0
  // is image column 2, hence bit 0x80 >> 2 = 0x20 in each plane.
  std::vector<std::uint8_t> image(image_size({-2, -1, 1, 0}));
  get_image(*frame, {-2, -1, 1, 0}, image.data());
  const std::vector<std::uint8_t> expected{3, 0, 1, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20};
  EXPECT_EQ(image, expected);
}

TEST(Image, PuttingBackWhatWasGotRestoresTheRegionExactly) {
  auto frame = blank_frame();
  for (int y = 30; y < 35; ++y)
    for (int x = 20; x < 33; ++x) frame->row(y)[x] = std::uint8_t((x * 7 + y * 3) % 16);
  const auto before = testing::picture(*frame, {19, 29, 33, 35});
  std::vector<std::uint8_t> image(image_size({20, 30, 32, 34}));
  get_image(*frame, {20, 30, 32, 34}, image.data());
  frame->pixels.fill(0);
  put_image(*frame, kScreen, 20, 30, image.data(), 0);
  EXPECT_EQ(testing::picture(*frame, {19, 29, 33, 35}), before);
  // Over zeros, OR and XOR would restore the region too. Over 9 they would give 15 where the image
  // holds 6, so this pass proves that operation 0 replaces, and that the neighbours outside the 13
  // columns and 5 rows keep their 9.
  frame->pixels.fill(9);
  put_image(*frame, kScreen, 20, 30, image.data(), 0);
  EXPECT_EQ(frame->row(30)[20], (20 * 7 + 30 * 3) % 16);
  EXPECT_EQ(frame->row(30)[19], 9);
  EXPECT_EQ(frame->row(35)[20], 9);
}

TEST(Image, OperationsCombineImageAndScreen) {
  struct Case {
    int op;
    std::uint8_t result;
  };
  // Screen 1010, image 0110.
  const Case cases[] = {{0, 6}, {1, 12}, {2, 14}, {3, 2}, {4, 9}};
  auto source = blank_frame();
  source->row(0)[0] = 6;
  std::vector<std::uint8_t> image(image_size({0, 0, 0, 0}));
  get_image(*source, {0, 0, 0, 0}, image.data());
  for (const Case& c : cases) {
    // Each operation needs a fresh frame, because a put overwrites the 10 it combines with.
    // Operation 4 ignores the screen: 6 inverted within four bits is 9.
    auto frame = blank_frame();
    frame->row(5)[5] = 10;
    put_image(*frame, kScreen, 5, 5, image.data(), c.op);
    EXPECT_EQ(frame->row(5)[5], c.result) << "op " << c.op;
  }
}

TEST(Image, PutClipsAtTheScreenEdges) {
  auto source = blank_frame();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source->row(y)[x] = 5;
  std::vector<std::uint8_t> image(image_size({0, 0, 3, 3}));
  get_image(*source, {0, 0, 3, 3}, image.data());
  auto frame = blank_frame();
  // Only the image's top left 2x2 pixels land here, and only its bottom right 2x2 in the next put.
  put_image(*frame, kScreen, 638, 348, image.data(), 0);
  put_image(*frame, kScreen, -2, -2, image.data(), 0);
  EXPECT_EQ(frame->row(348)[638], 5);
  EXPECT_EQ(frame->row(349)[639], 5);
  EXPECT_EQ(frame->row(349)[0], 0);  // nothing wraps round to the next row
  EXPECT_EQ(frame->row(0)[0], 5);
  EXPECT_EQ(frame->row(1)[1], 5);
  EXPECT_EQ(frame->row(2)[2], 0);
  EXPECT_EQ(frame->row(0)[2], 0);
}

}  // namespace
}  // namespace pc::gfx
