// Screen images: a rectangle of pixels in the layout of getimage and putimage. Two 16-bit
// little-endian words, width - 1 and height - 1, then each row as four planes of
// ceil(width / 8) bytes, plane 3 (colour bit 3) first, the leftmost pixel in bit 7.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace pc::gfx {

// Bytes an image of the rectangle takes (corners in any order).
unsigned image_size(Rect r);
// Copies the rectangle into image (image_size(r) bytes); pixels off the screen read as 0.
void get_image(const Frame& frame, Rect r, std::uint8_t* image);
// Combines the image with the screen, its top left corner at (left, top): op 0 copies, 1 XOR,
// 2 OR, 3 AND, 4 copies the inverse. Pixels outside clip are left alone.
void put_image(Frame& frame, const Rect& clip, int left, int top, const std::uint8_t* image, int op);

}  // namespace pc::gfx
