// Draws the desktop icons: an exploded pie chart in the screen's 16 colours. One geometry gives
// the scalable SVG and the large PNGs (anti-aliased); the small sizes, where anti-aliasing turns
// the slices into a blur, are hand-tuned pixel maps kept beside this file (SIZE.txt), which the
// draft mode starts from.
//
//   make_icons FOLDER PIXELS SIZE...   writes FOLDER/SIZExSIZE/apps/quarlix.png for each SIZE, from
//                                      PIXELS/SIZE.txt where that exists, and
//                                      FOLDER/scalable/apps/quarlix.svg
//   make_icons --draft SIZE            prints the pixel map drawn from the geometry, one character
//                                      a pixel ('.' transparent, 0-9 A-F a palette index)
#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "raster/palette.h"

namespace {

constexpr int kTransparent = -1;
constexpr int kOutline = 0;  // black, as the screen behind the program's charts

// The icon in a unit square, y downwards. Angles are degrees counter-clockwise from the right, as
// the program's pie slices are given.
struct Slice {
  double from, to;  // degrees, from < to
  int colour;       // palette index
  bool exploded;    // pulled out of the pie along its middle line
};
constexpr double kCentreX = 0.46, kCentreY = 0.54, kRadius = 0.40, kExplode = 0.11;
constexpr double kOutlineWidth = 1.0 / 28;
constexpr std::array<Slice, 4> kSlices{{
    {0, 90, 14, true},      // yellow, the used space of the drive chart
    {90, 200, 11, false},   // light cyan
    {200, 290, 12, false},  // light red
    {290, 360, 10, false},  // light green
}};

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

struct Point {
  double x, y;
};

Point slice_centre(const Slice& slice) {
  if (!slice.exploded) return {kCentreX, kCentreY};
  const double middle = radians((slice.from + slice.to) / 2);
  return {kCentreX + kExplode * std::cos(middle), kCentreY - kExplode * std::sin(middle)};
}

Point on_rim(Point centre, double degrees) {
  return {centre.x + kRadius * std::cos(radians(degrees)), centre.y - kRadius * std::sin(radians(degrees))};
}

double distance_to_segment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

bool angle_within(double degrees, const Slice& slice) {
  return degrees >= slice.from && degrees <= slice.to;
}

// What covers point p: a slice's colour, the outline (within half its width of a slice's edge),
// or nothing.
int colour_at(Point p, double outline_width) {
  int fill = kTransparent;
  for (const Slice& slice : kSlices) {
    const Point c = slice_centre(slice);
    const double r = std::hypot(p.x - c.x, p.y - c.y);
    double angle = std::atan2(c.y - p.y, p.x - c.x) * 180 / std::numbers::pi;
    if (angle < 0) angle += 360;
    double edge = std::min(distance_to_segment(p, c, on_rim(c, slice.from)),
                           distance_to_segment(p, c, on_rim(c, slice.to)));
    if (angle_within(angle, slice)) edge = std::min(edge, std::abs(r - kRadius));
    if (edge <= outline_width / 2) return kOutline;
    if (r < kRadius && angle_within(angle, slice)) fill = slice.colour;
  }
  return fill;
}

// One palette index (or kTransparent) a pixel, row by row.
struct PixelMap {
  int size = 0;
  std::vector<int> colour;
};

PixelMap draft(int size) {
  PixelMap map{size, std::vector<int>(static_cast<std::size_t>(size) * size)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      map.colour[static_cast<std::size_t>(y) * size + x] =
          colour_at({(x + 0.5) / size, (y + 0.5) / size}, std::max(kOutlineWidth, 1.0 / size));
    }
  }
  return map;
}

constexpr char kDigits[] = "0123456789ABCDEF";

// Reads a pixel map: lines starting with '#' are comments; then `size` lines of `size` characters.
std::optional<PixelMap> read_pixel_map(const std::filesystem::path& path, int size) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  PixelMap map{size, {}};
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with('#')) continue;
    if (static_cast<int>(line.size()) != size) {
      std::fprintf(stderr, "make_icons: %s: a row of %zu pixels, not %d\n", path.c_str(), line.size(), size);
      std::exit(1);
    }
    for (char pixel : line) {
      const char* digit = pixel == '\0' ? nullptr : std::strchr(kDigits, pixel);
      if (pixel != '.' && digit == nullptr) {
        std::fprintf(stderr, "make_icons: %s: '%c' is not a pixel ('.', 0-9, A-F)\n", path.c_str(), pixel);
        std::exit(1);
      }
      map.colour.push_back(pixel == '.' ? kTransparent : static_cast<int>(digit - kDigits));
    }
  }
  if (map.colour.size() != static_cast<std::size_t>(size) * size) {
    std::fprintf(stderr, "make_icons: %s: %zu rows, not %d\n", path.c_str(), map.colour.size() / size, size);
    std::exit(1);
  }
  return map;
}

using Rgba = std::vector<unsigned char>;  // 4 bytes (red, green, blue, alpha) a pixel, row by row

Rgba to_rgba(const PixelMap& map) {
  Rgba icon(map.colour.size() * 4);
  for (std::size_t i = 0; i < map.colour.size(); ++i) {
    if (map.colour[i] == kTransparent) continue;
    const pc::Rgb rgb = pc::kPalette[static_cast<std::size_t>(map.colour[i])];
    icon[i * 4] = rgb.r;
    icon[i * 4 + 1] = rgb.g;
    icon[i * 4 + 2] = rgb.b;
    icon[i * 4 + 3] = 255;
  }
  return icon;
}

// The geometry drawn with 8 by 8 samples a pixel, each pixel the average of what its samples hit.
Rgba render(int size) {
  constexpr int kSamples = 8;
  Rgba icon(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double covered = 0, red = 0, green = 0, blue = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int colour = colour_at({(x + (sx + 0.5) / kSamples) / size, (y + (sy + 0.5) / kSamples) / size},
                                       kOutlineWidth);
          if (colour == kTransparent) continue;
          const pc::Rgb rgb = pc::kPalette[static_cast<std::size_t>(colour)];
          covered += 1;
          red += rgb.r;
          green += rgb.g;
          blue += rgb.b;
        }
      }
      if (covered == 0) continue;
      unsigned char* pixel = &icon[(static_cast<std::size_t>(y) * size + x) * 4];
      pixel[0] = static_cast<unsigned char>(std::lround(red / covered));
      pixel[1] = static_cast<unsigned char>(std::lround(green / covered));
      pixel[2] = static_cast<unsigned char>(std::lround(blue / covered));
      pixel[3] = static_cast<unsigned char>(std::lround(255 * covered / (kSamples * kSamples)));
    }
  }
  return icon;
}

std::string svg_colour(int index) {
  const pc::Rgb rgb = pc::kPalette[static_cast<std::size_t>(index)];
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.r, rgb.g, rgb.b);
  return text;
}

// The same geometry as an SVG of 256 units a side.
std::string svg() {
  constexpr double kUnits = 256;
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
  char element[512];
  std::snprintf(element, sizeof element,
                "<g stroke=\"%s\" stroke-width=\"%.3f\" stroke-linejoin=\"round\">\n",
                svg_colour(kOutline).c_str(), kOutlineWidth * kUnits);
  text += element;
  for (const Slice& slice : kSlices) {
    const Point c = slice_centre(slice), a = on_rim(c, slice.from), b = on_rim(c, slice.to);
    const int large_arc = slice.to - slice.from > 180 ? 1 : 0;
    std::snprintf(element, sizeof element,
                  "  <path fill=\"%s\" d=\"M %.3f %.3f L %.3f %.3f A %.3f %.3f 0 %d 0 %.3f %.3f Z\"/>\n",
                  svg_colour(slice.colour).c_str(), c.x * kUnits, c.y * kUnits, a.x * kUnits, a.y * kUnits,
                  kRadius * kUnits, kRadius * kUnits, large_arc, b.x * kUnits, b.y * kUnits);
    text += element;
  }
  text += "</g>\n</svg>\n";
  return text;
}

void fail(const char* what, const std::filesystem::path& path, const char* why) {
  std::fprintf(stderr, "make_icons: cannot %s %s: %s\n", what, path.c_str(), why);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool write_png(const std::filesystem::path& path, const Rgba& rgba, int size) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    fail("write", path, std::strerror(errno));
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fail("write", path, "out of memory");
    return false;
  }
  // libpng reports its errors by longjmp; nothing with a destructor is created after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fail("write", path, "libpng failed");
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
    fail("write", path, std::strerror(errno));
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> make_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    fail("make", folder, error.message().c_str());
    return std::nullopt;
  }
  return folder;
}

std::optional<int> icon_size(const char* text) {
  char* end = nullptr;
  const long size = std::strtol(text, &end, 10);
  if (*end != '\0' || size < 1 || size > 1024) {
    std::fprintf(stderr, "make_icons: %s is not an icon size (1 to 1024)\n", text);
    return std::nullopt;
  }
  return static_cast<int>(size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--draft") == 0) {
    const std::optional<int> size = icon_size(argv[2]);
    if (!size) return 2;
    const PixelMap map = draft(*size);
    for (int y = 0; y < *size; ++y) {
      for (int x = 0; x < *size; ++x) {
        const int colour = map.colour[static_cast<std::size_t>(y) * *size + x];
        std::putchar(colour == kTransparent ? '.' : kDigits[colour]);
      }
      std::putchar('\n');
    }
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icons FOLDER PIXELS SIZE...\n       make_icons --draft SIZE\n");
    return 2;
  }
  const std::filesystem::path out = argv[1], pixels = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::optional<int> size = icon_size(argv[i]);
    if (!size) return 2;
    const std::string name = std::to_string(*size);
    const auto folder = make_folder(out / (name + "x" + name) / "apps");
    if (!folder) return 1;
    const std::optional<PixelMap> map = read_pixel_map(pixels / (name + ".txt"), *size);
    if (!write_png(*folder / "quarlix.png", map ? to_rgba(*map) : render(*size), *size)) return 1;
  }
  const auto scalable = make_folder(out / "scalable" / "apps");
  if (!scalable) return 1;
  std::ofstream file(*scalable / "quarlix.svg");
  file << svg();
  if (!file.flush()) {
    fail("write", *scalable / "quarlix.svg", std::strerror(errno));
    return 1;
  }
  return 0;
}
