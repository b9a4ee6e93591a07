// The driver's cursor on the headless machine: composited onto the snapshot at its hot spot,
// never written into the frame that getimage reads. Runs cursor_probe.cpp as a subprocess.
#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/png_read.h"
#include "support/process.h"

namespace {

TEST(MouseCursor, IsCompositedAtItsHotSpotAndNeverInTheFrame) {
  const qtest::ScratchDir dir("quarlix-cursor");
  ASSERT_FALSE(dir.path().empty());
  qtest::write_file(dir / "script", "move 100 50\nsnap cursor\nkey\n");

  const qtest::RunResult run = qtest::run(
      {QUARLIX_CURSOR_PROBE},
      qtest::child_environment({"QUARLIX_VIDEO=headless", "QUARLIX_SCRIPT=" + (dir / "script").string(),
                                "QUARLIX_SNAPSHOTS=" + dir.path().string()}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "reset 65535 3\ngetimage same\nposition 100 50\n");

  const qtest::RgbImage shot = qtest::read_png_rgb(dir / "cursor.png");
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
    EXPECT_EQ(shot.at(p.x, p.y), qtest::palette_rgb(p.colour)) << "at " << p.x << " " << p.y;
  }
}

}  // namespace
