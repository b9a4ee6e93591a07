// Reads a PNG (a snapshot or a screenshot) as 8-bit red, green and blue per pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, three bytes a pixel
  bool empty() const { return rgb.empty(); }
  // The pixel as 0xRRGGBB.
  std::uint32_t at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return static_cast<std::uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2];
  }
};

// An empty image when the file cannot be read.
Image read_png(const std::string& path);

// A palette colour (0..15) as 0xRRGGBB.
std::uint32_t palette_rgb(int colour);

}  // namespace e2e
