// Draws the desktop icons from the title picture. The picture is put on the screen of the headless
// machine with our own graphics library, read back in the screen's 16 colours, and scaled into
// square RGBA PNGs: the picture fills the width, centred between transparent bands above and below
// (it is wider than high). Each icon pixel is the average of the picture area it covers, so small
// icons stay smooth and the 256-pixel one is not blocky.
//
//   make_icons FOLDER SIZE...    writes FOLDER/SIZExSIZE/apps/quarlix.png for each SIZE
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "graphics/graphics.h"
#include "raster/palette.h"
#include "screen/quarlix_image.h"

namespace {

// The title picture as palette indices, row by row.
struct Picture {
  int width = quarlix_image_width;
  int height = quarlix_image_height;
  std::vector<int> colour;
  int at(int x, int y) const { return colour[static_cast<std::size_t>(y) * width + x]; }
};

bool read_title_picture(Picture& picture) {
  int driver = VGA, mode = VGAMED;
  initgraph(&driver, &mode, "");
  if (graphresult() != grOk) return false;
  putimage(0, 0, quarlix_image, COPY_PUT);
  picture.colour.resize(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.colour[static_cast<std::size_t>(y) * picture.width + x] =
          static_cast<int>(getpixel(x, y));
    }
  }
  closegraph();
  return true;
}

// The length of [a0, a1) that lies in the unit cell [cell, cell + 1).
double overlap(double a0, double a1, int cell) {
  return std::max(0.0, std::min(a1, cell + 1.0) - std::max(a0, static_cast<double>(cell)));
}

// The icon of `size` by `size` pixels, 4 bytes (red, green, blue, alpha) a pixel.
std::vector<unsigned char> scale_to_icon(const Picture& picture, int size) {
  const double step = static_cast<double>(picture.width) / size;  // picture pixels per icon pixel
  const double top = (size - picture.height / step) / 2;          // icon rows above the picture
  std::vector<unsigned char> icon(static_cast<std::size_t>(size) * size * 4);
  for (int oy = 0; oy < size; ++oy) {
    const double y0 = (oy - top) * step, y1 = (oy + 1 - top) * step;
    for (int ox = 0; ox < size; ++ox) {
      const double x0 = ox * step, x1 = (ox + 1) * step;
      double covered = 0, red = 0, green = 0, blue = 0;
      for (int y = std::max(0, static_cast<int>(std::floor(y0)));
           y < std::min(picture.height, static_cast<int>(std::ceil(y1))); ++y) {
        const double height = overlap(y0, y1, y);
        for (int x = std::max(0, static_cast<int>(std::floor(x0)));
             x < std::min(picture.width, static_cast<int>(std::ceil(x1))); ++x) {
          const double weight = height * overlap(x0, x1, x);
          const pc::Rgb rgb = pc::kPalette[static_cast<std::size_t>(picture.at(x, y))];
          covered += weight;
          red += weight * rgb.r;
          green += weight * rgb.g;
          blue += weight * rgb.b;
        }
      }
      unsigned char* pixel = &icon[(static_cast<std::size_t>(oy) * size + ox) * 4];
      if (covered > 0) {
        pixel[0] = static_cast<unsigned char>(std::lround(red / covered));
        pixel[1] = static_cast<unsigned char>(std::lround(green / covered));
        pixel[2] = static_cast<unsigned char>(std::lround(blue / covered));
        pixel[3] = static_cast<unsigned char>(std::lround(255 * std::min(1.0, covered / (step * step))));
      }
    }
  }
  return icon;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool write_png(const std::filesystem::path& path, const std::vector<unsigned char>& rgba, int size) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fprintf(stderr, "make_icons: cannot write %s: out of memory\n", path.c_str());
    return false;
  }
  // libpng reports its errors by longjmp; nothing with a destructor is created after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<std::size_t>(y) * size * 4]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0) {
    std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icons FOLDER SIZE...\n");
    return 2;
  }
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 1 || size > 1024) {
      std::fprintf(stderr, "make_icons: %s is not an icon size (1 to 1024)\n", argv[i]);
      return 2;
    }
    sizes.push_back(static_cast<int>(size));
  }

  setenv("QUARLIX_VIDEO", "headless", 1);
  unsetenv("QUARLIX_TRACE");
  unsetenv("QUARLIX_SCRIPT");
  unsetenv("QUARLIX_SNAPSHOTS");
  Picture picture;
  if (!read_title_picture(picture)) {
    std::fprintf(stderr, "make_icons: graphics did not start\n");
    return 1;
  }

  for (int size : sizes) {
    const std::string name = std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / (name + "x" + name) / "apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      std::fprintf(stderr, "make_icons: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
      return 1;
    }
    if (!write_png(folder / "quarlix.png", scale_to_icon(picture, size), size)) return 1;
  }
  return 0;
}
