// The driver's cursor on the headless machine: composited onto the snapshot at its hot spot,
// never written into the frame that getimage reads. Runs cursor_probe.cpp as a subprocess.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/palette.h"

namespace {

namespace fs = std::filesystem;

// Runs the probe program under a short mouse script, then checks the text it prints and the
// picture it leaves behind. The script and the snapshot share one temporary folder, and the
// picture is read only after the probe has ended. Expected pixels are palette indices, turned into
// RGB triples for the comparison.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<std::uint8_t, 3> at(int x, int y) const {
    // Rows are packed without padding: at width 640, pixel 100 50 starts at byte (50 * 640 + 100)
    // * 3 = 96300. Neither coordinate is checked.
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// A failed read gives a 0 by 0 picture, which the size assertions stop before any pixel is
// indexed.
Picture read_png(const fs::path& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  // Set after the header is read, which fills in the file's own format, and before the buffer is
  // sized from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(rgb);
  return picture;
}

std::array<std::uint8_t, 3> colour(int index) {
  const pc::Rgb c = pc::kPalette[static_cast<std::size_t>(index)];
  return {c.r, c.g, c.b};
}

TEST(MouseCursor, IsCompositedAtItsHotSpotAndNeverInTheFrame) {
  std::string pattern = (fs::temp_directory_path() / "quarlix-cursor-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // mkdtemp has replaced the X's in place by now.
  const fs::path dir = pattern;
  // The temporary stream closes at the semicolon, so the script is complete before the probe
  // starts.
  std::ofstream(dir / "script") << "move 100 50\nsnap cursor\nkey\n";

  const std::string command = "QUARLIX_VIDEO=headless QUARLIX_SCRIPT='" +
                              (dir / "script").string() + "' QUARLIX_SNAPSHOTS='" + dir.string() +
                              "' QUARLIX_MOUSE= " + QUARLIX_CURSOR_PROBE;
  std::FILE* probe = popen(command.c_str(), "r");
  ASSERT_NE(probe, nullptr);
  std::string out;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, probe)) out += chunk;
  // Waits for the probe to exit.
  const int status = pclose(probe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, "reset 65535 3\ngetimage same\nposition 100 50\n");

  const Picture shot = read_png(dir / "cursor.png");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 350);
  // Hot spot 3 2 at 100 50: the image covers columns 97..112 and rows 48..63.
  struct Pixel {
    int x, y, colour;
  };
  const Pixel pixels[] = {
      {97, 48, 15}, {98, 48, 0},   {100, 50, 0}, {112, 62, 0},  // opaque: white, black
      {97, 63, 14}, {112, 63, 14},                              // inverted over blue (1 ^ 15)
      {96, 48, 1},  {113, 48, 1},  {97, 47, 1},  {97, 64, 1},   // just outside
  };
  for (const Pixel& p : pixels) {
    EXPECT_EQ(shot.at(p.x, p.y), colour(p.colour)) << "at " << p.x << " " << p.y;
  }
  fs::remove_all(dir);
}

}  // namespace
