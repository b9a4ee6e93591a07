// TITLE: the title screen shown while the drive is scanned, and the usage text.
#include <cstdio>

#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "mouse/mouse.h"
#include "screen/quarlix_image.h"
#include "screen/screen.h"

namespace {

// The PC check mark (code page 437 0xFB), written as UTF-8 for U+221A; each title is 33
// characters so that the check marks line up when the lines are centred.
#define CHECK_MARK "\xE2\x88\x9A"
const char* const chart_titles[] = {
    CHECK_MARK " Available disk space           ",
    CHECK_MARK " Relative size of each directory",
    CHECK_MARK " Files requiring backup         ",
    CHECK_MARK " Files Before/After a date      ",
};
#undef CHECK_MARK

// Keep each line within 80 characters: at 8 pixels a character, the default font then just fills a
// 640-pixel row.
const char* const instructions[] = {
    "Placing the mouse cursor on a directory label on the 'Relative Sizes' chart will",
    "display the number of Kilobytes in that directory. A click on that label changes",
    "the chart to reflect the contents of that directory, whether it is the parent or",
    "a subdirectory.  Clicking any green text (except <ROOT>) 'pops' up a directory.",
};

}  // namespace

// Needs initialize_graphics first, which sets color, MaxX and vp.
void paint_title() {
  if (color) setfillstyle(SOLID_FILL, LIGHTGRAY);
  // The band covers rows 0 to 145; the pictures fill rows 3 to 142, leaving three rows of it above
  // and below.
  bar(0, 0, MaxX, quarlix_image_height + 5);
  putimage(7, 3, quarlix_image, COPY_PUT);
  // With MaxX 639 the three left edges are 7, 217 and 428, so the 204-pixel copies don't overlap.
  putimage(MaxX / 2 - quarlix_image_width / 2, 3, quarlix_image, COPY_PUT);
  putimage(MaxX - quarlix_image_width - 7, 3, quarlix_image, COPY_PUT);

  // Measured before the style is set below, so the line step follows the font in effect on entry;
  // a height of 8 gives 12.
  const int hite = static_cast<int>(textheight("Xy") * 1.5);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  if (color) setcolor(YELLOW);
  settextjustify(CENTER_TEXT, BOTTOM_TEXT);
  // With bottom justification ln is a line's lower edge. It is advanced before each draw, so a
  // step of 12 puts the titles at 164, 176, 188 and 200.
  int ln = quarlix_image_height + 12;
  for (const char* title : chart_titles) {
    ln += hite;
    outtextxy(vp.right / 2, ln, title);
  }

  settextjustify(LEFT_TEXT, BOTTOM_TEXT);
  if (color) setcolor(YELLOW);
  // Widens the gap between the two blocks: the instructions then start at 216.
  ln += 4;
  for (const char* text : instructions) {
    ln += hite;
    outtextxy(vp.left, ln, text);
  }

  if (color) setcolor(LIGHTRED);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  settextjustify(CENTER_TEXT, BOTTOM_TEXT);
  // Anchored to the viewport's bottom, independent of ln, so added lines above would approach it.
  outtextxy(vp.right / 2, vp.bottom, "Release 3.00");
}

void error_msg() {
  std::puts("FORMAT:  QUARLIX [YY-MM-DD] (Where YY = year, MM = month and DD = Date)  ");
  std::puts("                 [ ] = optional parameter ");
  std::puts(" ");
  // The flag is static and set when the global mouse is constructed, before main.
  if (Mouse::exists) {
    std::puts("   Responding to the 'Click ' prompt reveals a pie chart with the ");
  } else {
    std::puts("   Responding to the 'Press any key' prompt reveals a pie chart with the ");
  }
  // Completes the sentence begun in either branch, so both must end at the same point.
  std::puts("solid portion representing files and the remainder representing available ");
  std::puts("space on the disk.  Responding  again displays a pie chart of the current ");
  std::puts("directory and its subdirectories relative space consumption.  Pie slices with");
  std::puts("0% occupy less than 1 percent of the area charted; file sizes are rounded up to");
  std::puts("the nearest cluster; percentages are also rounded. ");
  std::puts("   Including the optional date command line parameter will create a piechart ");
  std::puts("showing the proportion of files in the current directory last altered prior ");
  std::puts("to this date.  This allows you to see the proportion of files that may be ");
  std::puts("suitable for archiving off line.  ");
}
