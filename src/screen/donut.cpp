// DONUT: one saved rectangle of the screen, put back to wipe out a tooltip or a note.
#include <cstdio>
#include <cstdlib>

#include "graphics/graphics.h"
#include "screen/screen.h"

void* (*donut_allocate)(std::size_t size) = std::malloc;

namespace {
void* buf = nullptr;  // the one saved image, in getimage's layout
}

void donut_cut(int l, int t, int r, int b) {
  if (buf) {
    std::free(buf);
    buf = nullptr;
  }
  const unsigned size = imagesize(l, t, r, b);
  buf = donut_allocate(size);
  if (!buf) {
    closegraph();
    std::printf("Error: not enough heap space in save_screen().\n");
    std::exit(21);
  }
  getimage(l, t, r, b, buf);
}

// Nothing saved yet: nothing to put back.
void donut_paste(int l, int t) {
  if (buf) putimage(l, t, buf, COPY_PUT);
}
