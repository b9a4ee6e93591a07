// The scan of the current drive and what announces its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bios/bios.h"
#include "dos/baseline.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "treelist/ztflib.h"

// The rest of the run needs the tree: a scan that ran out of memory ends the program here.
void scan_disk() {
  first = ztBuildTreeList(getdisk());
  if (!first) {
    closegraph();
    std::fputs("Not enough memory to hold the directory tree of the drive.\n", stderr);
    std::exit(1);
  }
  // The baseline was read beside the scan; one that could not be read ends the run before any
  // chart is shown.
  if (baseline_given()) baseline_wait();
}

// Drawn in the text style the title screen leaves (the 8 by 8 font at size 1).
void finished_scan_box() {
  const int th = textheight("Xy");
  const int W13 = textwidth("XXXXXXXXXXXXX");
  const int W12 = textwidth("XXXXXXXXXXXX");

  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  setfillstyle(SOLID_FILL, BLUE);
  setcolor(CYAN);
  bar3d(320 - W13 / 2, 110 - 2 * th, 320 + W13 / 2, 110 + th, 0, 0);

  settextjustify(CENTER_TEXT, CENTER_TEXT);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(WHITE);
  outtextxy(320, 102, "DONE!");

  // Whole kilobytes, cut toward zero; 64 bits hold any drive's total. Past 2^53 bytes the root's
  // double is rounded: the scan's exact count is shown while the root still holds what it summed.
  settextjustify(RIGHT_TEXT, CENTER_TEXT);
  const double kilobytes = first->file_size / 1024.0;
  const std::uint64_t shown = first->file_size == ztRootTotal.file_size ? ztRootTotal.kilobytes
                              : kilobytes > 0                            ? static_cast<std::uint64_t>(kilobytes)
                                                                          : 0;
  const std::string str2 = std::to_string(shown);
  setcolor(YELLOW);
  outtextxy(320 + W12 / 2, 111, str2.c_str());
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

// Four rising tones, 100 ms each, with no pause between them.
void annoy() {
  for (int i = 100; i < 2000; i += 500) {
    sound(i + 1000);
    delay(100);
  }
  nosound();
}
