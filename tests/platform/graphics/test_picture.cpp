// Draws one picture with every primitive, fill pattern and font of the graphics library on the
// headless machine and writes it as a binary PPM, to look at:
//   graphics_test_picture picture.ppm && convert picture.ppm picture.png
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/graphics.h"
#include "raster/palette.h"
#include "machine/machine.h"

// Selects the headless machine, starts the library, draws group after group and finally turns the
// frame into RGB bytes. Colour, line style, fill, font and justification stay set between calls,
// so a group inherits what earlier ones left, and moving a block can change those after it. The
// exit status is 2 for a wrong argument count, 1 when graphics or the output file fails, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.ppm\n", argv[0]);
    return 2;
  }
  // Set before the first graphics call; the final 1 replaces a value inherited from the shell.
  setenv("QUARLIX_VIDEO", "headless", 1);
  int driver = DETECT, mode = 0;
  detectgraph(&driver, &mode);
  mode = VGAMED;
  initgraph(&driver, &mode, "");
  if (graphresult() != grOk) return 1;

  // Patterns 0..12 as a row of swatches, each labelled with its number.
  const char user[8] = {'\xE0', '\xA0', '\xEA', '\xAA', '\xEE', '\x02', '\x02', '\x00'};
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  for (int style = 0; style <= 12; ++style) {
    // A swatch covers 41 columns of its 48, leaving a gap of 7; the last starts at 4 + 12 * 48 =
    // 580 and ends at 620, still on the screen.
    const int left = 4 + style * 48;
    setcolor(WHITE);
    if (style == USER_FILL) {
      setfillpattern(user, 15);
    } else {
      // The colour stays within 1..15, so no pattern is drawn in black on black.
      setfillstyle(style, 1 + style % 15);
    }
    bar3d(left, 4, left + 40, 40, 0, 0);
    outtextxy(left + 20, 44, std::to_string(style).c_str());
  }

  // Lines at both thicknesses, a rectangle and a bar with depth.
  setcolor(YELLOW);
  line(10, 60, 200, 100);
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  setcolor(LIGHTRED);
  line(10, 70, 200, 110);
  line(220, 60, 240, 120);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(LIGHTCYAN);
  rectangle(260, 60, 320, 110);
  const int styles[] = {DOTTED_LINE, CENTER_LINE, DASHED_LINE, USERBIT_LINE};
  for (int i = 0; i < 4; ++i) {
    setlinestyle(styles[i], 0xA0F0, NORM_WIDTH);
    line(420, 62 + i * 6, 630, 62 + i * 6);
  }
  setlinestyle(DASHED_LINE, 0, THICK_WIDTH);
  rectangle(420, 90, 470, 115);
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  setcolor(LIGHTGREEN);
  circle(540, 100, 14);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setfillstyle(HATCH_FILL, GREEN);
  bar3d(340, 70, 400, 110, 15, 1);

  // Circles, arcs, ellipses and slices.
  setcolor(WHITE);
  circle(80, 180, 50);
  setcolor(LIGHTGREEN);
  arc(80, 180, 30, 150, 40);
  setcolor(LIGHTMAGENTA);
  ellipse(220, 180, 0, 270, 70, 30);
  setfillstyle(CLOSE_DOT_FILL, CYAN);
  setcolor(WHITE);
  fillellipse(220, 180, 40, 15);
  int slice_style = LINE_FILL;
  // Eight slices of 45 degrees close a full disc, their colours running from 1 to 1 + 315 / 45 =
  // 8.
  for (int angle = 0; angle < 360; angle += 45, ++slice_style) {
    setfillstyle(slice_style > CLOSE_DOT_FILL ? SOLID_FILL : slice_style, 1 + angle / 45);
    pieslice(390, 190, angle, angle + 45, 60);
  }
  setfillstyle(SOLID_FILL, YELLOW);
  pieslice(540, 190, 30, 300, 50);
  arccoordstype arcc{};
  // This reports the most recent arc, so it has to follow the slice before anything else round is
  // drawn.
  getarccoords(&arcc);
  setcolor(LIGHTRED);
  line(arcc.xend - 3, arcc.yend, arcc.xend + 3, arcc.yend);

  // Fonts and justification.
  setcolor(WHITE);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  outtextxy(4, 250, "Font 0: The quick brown fox \xE2\x88\x9A \xC3\xA9\xC3\xA0 \xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 \xCE\xA3\xCF\x80 \xFF");
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
  outtextxy(4, 262, "Size 2 Xy");
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  setcolor(YELLOW);
  outtextxy(200, 262, "Small font size 4: DOS 12% <ROOT> Xy gq");
  settextstyle(SMALL_FONT, HORIZ_DIR, 6);
  outtextxy(200, 274, "Small size 6 Xy");
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
  setcolor(LIGHTCYAN);
  outtextxy(4, 290, "Triplex 4: Quarlix Xy");
  settextstyle(TRIPLEX_FONT, VERT_DIR, 2);
  outtextxy(620, 220, "Up");
  settextstyle(DEFAULT_FONT, VERT_DIR, 1);
  outtextxy(600, 230, "Vertical");

  // Justification marks: each text is placed on the red cross.
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  setcolor(WHITE);
  const int jx[3] = {380, 470, 560};
  for (int h = 0; h <= 2; ++h) {
    for (int v = 0; v <= 2; ++v) {
      // The loop counters are themselves the justification constants: columns go left, centre,
      // right and rows bottom, centre, top.
      const int x = jx[h], y = 300 + v * 18;
      setcolor(RED);
      line(x - 2, y, x + 2, y);
      line(x, y - 2, x, y + 2);
      setcolor(WHITE);
      settextjustify(h, v);
      outtextxy(x, y, "Jg");
    }
  }

  // An image copied and XORed.
  const unsigned size = imagesize(4, 4, 100, 40);
  void* image = std::malloc(size);
  // The rectangle must match the one given to imagesize, which sized the buffer. It takes in two
  // swatches and the left edge of the third.
  getimage(4, 4, 100, 40, image);
  putimage(4, 312, image, COPY_PUT);
  putimage(120, 312, image, XOR_PUT);
  std::free(image);

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", pc::kScreenWidth, pc::kScreenHeight);
  // Each pixel is a palette index that becomes three bytes; the order matches PPM because the
  // frame is stored row by row from the top.
  for (std::uint8_t p : pc::Machine::instance().frame().pixels) {
    const pc::Rgb& c = pc::kPalette[p];
    std::fputc(c.r, out);
    std::fputc(c.g, out);
    std::fputc(c.b, out);
  }
  closegraph();
  // Closing writes out what is still buffered, so a failure there, such as a full disk, also gives
  // status 1.
  return std::fclose(out) == 0 ? 0 : 1;
}
