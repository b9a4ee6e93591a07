/*
 * Encodes one frame through libpng, storing each pixel byte unchanged as an index into the palette
 * written ahead of the rows. The file handle closes itself on every return, while the libpng
 * structs are destroyed by hand on each path.
 */
#include "host/snapshot_png.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "graphics/palette.h"

namespace pc {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool write_snapshot_png(const std::string& path, const Frame& picture, std::string& why) {
  // Mode "wb" empties an existing file at once, so a later failure does not bring the old picture
  // back.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    why = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One test covers both allocations, because info stays null when png is null.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    why = "cannot write " + path + ": out of memory";
    return false;
  }
  // libpng reports its errors by longjmp; nothing with a destructor is created after this point.
  if (setjmp(png_jmpbuf(png))) {
    // Reached when a libpng call below fails and jumps back to the setjmp.
    png_destroy_write_struct(&png, &info);
    why = "cannot write " + path + ": the PNG could not be written";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, kPalette.size()> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  }
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    png_write_row(png, const_cast<png_bytep>(picture.row(y)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a full disk can first show here; FileCloser
  // discards the result of fclose.
  if (std::fflush(file.get()) != 0) {
    why = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace pc
