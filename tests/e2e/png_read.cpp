/*
 * Decodes a whole PNG through libpng's simplified API and packs palette entries the way Image::at
 * packs pixels, so the two compare directly.
 */
#include "png_read.h"

#include <png.h>

#include <cstdio>

#include "graphics/palette.h"

namespace e2e {

Image read_png(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  // Row stride 0 means tightly packed rows, which Image::at's indexing relies on.
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return image;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb = std::move(pixels);
  return image;
}

std::uint32_t palette_rgb(int colour) {
  // The index is not range-checked, so callers must stay within 0..15.
  const pc::Rgb c = pc::kPalette[static_cast<std::size_t>(colour)];
  return static_cast<std::uint32_t>(c.r) << 16 | c.g << 8 | c.b;
}

}  // namespace e2e
