// PNG pictures read back: snapshots of the headless machine and screenshots of the window.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace qtest {

// Any PNG as 8-bit red, green and blue per pixel.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, three bytes a pixel
  bool empty() const { return rgb.empty(); }
  // The pixel as 0xRRGGBB.
  std::uint32_t at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
  }
};
// An empty image when the file cannot be read.
RgbImage read_png_rgb(const std::filesystem::path& path);

// A PNG as it is stored: its format, its palette and (at bit depth 8) its pixels as stored values,
// palette indices for a palette PNG.
struct StoredPng {
  bool read = false;  // false: the file is missing or no readable PNG
  int width = 0, height = 0, bit_depth = 0, color_type = 0;
  std::vector<std::array<int, 3>> palette;
  std::vector<std::uint8_t> pixels;
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
StoredPng read_png_stored(const std::filesystem::path& path);

// One of the 16 colours of the screen (0..15) as 0xRRGGBB.
std::uint32_t palette_rgb(int colour);

}  // namespace qtest
