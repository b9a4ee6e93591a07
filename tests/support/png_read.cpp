/*
 * Reads PNG files back through two libpng interfaces. The simplified one converts a picture to
 * packed RGB; the low-level one keeps the stored format, palette and 8-bit values. Neither throws
 * on a bad file: the caller gets a default result and tests empty() or the read flag.
 */
#include "support/png_read.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "raster/palette.h"

namespace qtest {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports errors by longjmp, so this keeps to plain data between setjmp and the end.
bool decode(std::FILE* in, StoredPng& result) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failed allocations, since it is only created when png exists.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, in);
  // The identity transform leaves samples as stored. The rows belong to info, so they are copied
  // out before it is destroyed.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  result.width = static_cast<int>(png_get_image_width(png, info));
  result.height = static_cast<int>(png_get_image_height(png, info));
  result.bit_depth = png_get_bit_depth(png, info);
  result.color_type = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count)) {
    for (int i = 0; i < count; ++i) {
      result.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    }
  }
  // Only here is a row exactly width bytes long; other formats leave pixels empty.
  if (result.bit_depth == 8 && png_get_channels(png, info) == 1) {
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < result.height; ++y) {
      result.pixels.insert(result.pixels.end(), rows[y], rows[y] + result.width);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

RgbImage read_png_rgb(const std::filesystem::path& path) {
  RgbImage image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGB;
  // The size depends on the format set just above: 2x2 pixels in RGB take 12 bytes.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return image;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb = std::move(pixels);
  return image;
}

StoredPng read_png_stored(const std::filesystem::path& path) {
  StoredPng result;
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
  if (!in) return result;
  // Drops whatever decode had filled in before it failed.
  if (!decode(in.get(), result)) return StoredPng{};
  result.read = true;
  return result;
}

std::uint32_t palette_rgb(int colour) {
  const pc::Rgb c = pc::kPalette[static_cast<std::size_t>(colour)];
  return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

}  // namespace qtest
