// A small program for the driver's cursor test, run on the headless machine with a script that
// moves the pointer to 100 50, then snaps "cursor" and types a key. It fills the screen blue,
// gives the driver a 16x16 test cursor with hot spot 3 2, and prints:
//   reset AX BX            the reset's answer
//   getimage same|differs  whether the region under the cursor reads the same before the cursor
//                          is shown and after it has moved there
//   position X Y           function 3 once the key has come
#include <cstdio>
#include <cstring>
#include <vector>

#include "bios/bios.h"
#include "bios/interrupts.h"
#include "graphics/graphics.h"
#include "support/registers.h"

namespace {

using qtest::mouse_call;

// Opaque black everywhere but: row 0 column 0 white, row 15 inverted.
constexpr std::uint16_t kImage[32] = {
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // screen mask
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF,
    0x8000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // cursor mask
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xFFFF,
};

std::vector<unsigned char> image_of(int left, int top, int right, int bottom) {
  std::vector<unsigned char> bytes(imagesize(left, top, right, bottom));
  getimage(left, top, right, bottom, bytes.data());
  return bytes;
}

}  // namespace

int main() {
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "");
  setfillstyle(SOLID_FILL, BLUE);
  bar(0, 0, getmaxx(), getmaxy());

  const Registers reset = mouse_call(0x00);
  std::printf("reset %u %u\n", reset.ax, reset.bx);
  const FarAddress image = far_address(static_cast<const void*>(kImage));
  mouse_call(0x09, 3, 2, image.offset, image.segment);

  const std::vector<unsigned char> before = image_of(90, 40, 120, 70);
  mouse_call(0x01);
  release_time_slice();  // the pointer moves to 100 50
  const std::vector<unsigned char> after = image_of(90, 40, 120, 70);
  std::printf("getimage %s\n", before == after ? "same" : "differs");

  getch();  // the snapshot is taken, then the key comes
  const Registers position = mouse_call(0x03);
  std::printf("position %u %u\n", position.cx, position.dx);
  closegraph();
  return 0;
}
