/*
 * Copies rectangles of 4-bit pixels between a frame and planar images. image_size and get_image
 * order the corners and cap the sides alike, so a buffer of the reported size holds exactly what
 * get_image writes. put_image takes its dimensions from the image's own header and relies on the
 * planes behind it being that large.
 */
#include "raster/image.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pc::gfx {
namespace {

Rect normalised(Rect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Images keep their size in 16-bit words, so no side is longer than this.
constexpr long kMaxSide = 65536;

// Needs from <= to, which normalised ensures. Widening before the subtraction keeps distant
// corners from overflowing an int, and the cap lets side - 1 fit a header word.
long side(int from, int to) { return std::min<long>(long(to) - from + 1, kMaxSide); }

}  // namespace

unsigned image_size(Rect r) {
  r = normalised(r);
  const long width = side(r.left, r.right), height = side(r.top, r.bottom);
  // A 10 by 3 rectangle needs 2 bytes per plane row: 4 + 3 * 4 * 2 = 28.
  return unsigned(4 + height * 4 * ((width + 7) / 8));
}

void get_image(const Frame& frame, Rect r, std::uint8_t* image) {
  r = normalised(r);
  const long width = side(r.left, r.right), height = side(r.top, r.bottom);
  const long row_bytes = (width + 7) / 8;
  image[0] = std::uint8_t((width - 1) & 0xFF);
  image[1] = std::uint8_t((width - 1) >> 8);
  image[2] = std::uint8_t((height - 1) & 0xFF);
  image[3] = std::uint8_t((height - 1) >> 8);
  std::uint8_t* out = image + 4;
  // The loop below only sets bits and skips pixels off the screen, so the zeroes must be there
  // first.
  std::memset(out, 0, std::size_t(height * 4 * row_bytes));
  for (long row = 0; row < height; ++row, out += 4 * row_bytes) {
    const long y = r.top + row;
    if (y < 0 || y >= kScreenHeight) continue;
    const std::uint8_t* pixels = frame.row(int(y));
    // With r.left = -3 the copy starts at x = 3, which is screen column 0.
    const long x_first = std::max<long>(0, -long(r.left));
    const long x_last = std::min<long>(width - 1, kScreenWidth - 1 - long(r.left));
    for (long x = x_first; x <= x_last; ++x) {
      const std::uint8_t c = pixels[r.left + x];
      const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
      const long at = x >> 3;
      if (c & 8) out[at] |= bit;
      if (c & 4) out[row_bytes + at] |= bit;
      if (c & 2) out[2 * row_bytes + at] |= bit;
      if (c & 1) out[3 * row_bytes + at] |= bit;
    }
  }
}

void put_image(Frame& frame, const Rect& clip, int left, int top, const std::uint8_t* image, int op) {
  const long width = long(image[0] | image[1] << 8) + 1;
  const long height = long(image[2] | image[3] << 8) + 1;
  const long row_bytes = (width + 7) / 8;
  const std::uint8_t* in = image + 4;
  // These four bounds alone keep the frame accesses in range, so clip must lie within the screen.
  // With top = -2 and clip.top = 0, rows 0 and 1 are skipped.
  const long row_first = std::max<long>(0, long(clip.top) - top);
  const long row_last = std::min<long>(height - 1, long(clip.bottom) - top);
  const long x_first = std::max<long>(0, long(clip.left) - left);
  const long x_last = std::min<long>(width - 1, long(clip.right) - left);
  for (long row = row_first; row <= row_last; ++row) {
    const std::uint8_t* planes = in + row * 4 * row_bytes;
    std::uint8_t* pixels = frame.row(int(top + row));
    for (long x = x_first; x <= x_last; ++x) {
      const long at = x >> 3;
      const int shift = 7 - int(x & 7);
      const std::uint8_t c = std::uint8_t(((planes[at] >> shift) & 1) << 3 |
                                           ((planes[row_bytes + at] >> shift) & 1) << 2 |
                                           ((planes[2 * row_bytes + at] >> shift) & 1) << 1 |
                                           ((planes[3 * row_bytes + at] >> shift) & 1));
      std::uint8_t& p = pixels[left + x];
      switch (op) {
        case 1: p ^= c; break;
        case 2: p |= c; break;
        case 3: p &= c; break;
        // The mask keeps the inverse within four bits: 5 becomes 10.
        case 4: p = std::uint8_t(~c & 0x0F); break;
        default: p = c; break;
      }
    }
  }
}

}  // namespace pc::gfx
