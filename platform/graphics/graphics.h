// The graphics library: a 640 by 350, 16-colour screen with the drawing state, shapes, fill
// patterns, fonts and images that the program draws with. Coordinates are pixels, origin top left,
// y downwards; angles are degrees counter-clockwise from three o'clock.
#pragma once

// Drivers and modes.
enum graphics_drivers { DETECT = 0, EGA = 3, VGA = 9 };
enum graphics_modes { EGAHI = 1, VGALO = 0, VGAMED = 1, VGAHI = 2 };

// graphresult() codes.
enum graphics_errors {
  grOk = 0,
  grNoInitGraph = -1,
  grNotDetected = -2,
  grFileNotFound = -3,
  grInvalidDriver = -4,
  grNoLoadMem = -5,
  grNoScanMem = -6,
  grNoFloodMem = -7,
  grFontNotFound = -8,
  grNoFontMem = -9,
  grInvalidMode = -10,
  grError = -11,
  grIOerror = -12,
  grInvalidFont = -13,
  grInvalidFontNum = -14,
  grInvalidVersion = -18
};

enum colors {
  BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
  DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

enum fill_patterns {
  EMPTY_FILL, SOLID_FILL, LINE_FILL, LTSLASH_FILL, SLASH_FILL, BKSLASH_FILL, LTBKSLASH_FILL,
  HATCH_FILL, XHATCH_FILL, INTERLEAVE_FILL, WIDE_DOT_FILL, CLOSE_DOT_FILL, USER_FILL
};

enum line_styles { SOLID_LINE = 0, DOTTED_LINE = 1, CENTER_LINE = 2, DASHED_LINE = 3, USERBIT_LINE = 4 };
enum line_widths { NORM_WIDTH = 1, THICK_WIDTH = 3 };

enum font_names { DEFAULT_FONT = 0, TRIPLEX_FONT = 1, SMALL_FONT = 2 };
enum text_directions { HORIZ_DIR = 0, VERT_DIR = 1 };
enum text_just { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2, BOTTOM_TEXT = 0, TOP_TEXT = 2 };

enum putimage_ops { COPY_PUT = 0, XOR_PUT = 1, OR_PUT = 2, AND_PUT = 3, NOT_PUT = 4 };

struct viewporttype {
  int left, top, right, bottom;
  int clip;
};

struct arccoordstype {
  int x, y;
  int xstart, ystart, xend, yend;
};

struct textsettingstype {
  int font;
  int direction;
  int charsize;
  int horiz;
  int vert;
};

struct fillsettingstype {
  int pattern;
  int color;
};

struct linesettingstype {
  int linestyle;
  unsigned upattern;
  int thickness;
};

// The linked-in EGA/VGA driver and Triplex font, for registerbgidriver and registerbgifont.
void EGAVGA_driver();
void triplex_font();

// Start-up.
int registerbgidriver(void (*driver)());  // the driver number, or negative when refused
int registerbgifont(void (*font)());      // the font number, or negative when refused
void detectgraph(int* graphdriver, int* graphmode);
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
int graphresult();  // the last error code, reset to grOk by reading it
const char* grapherrormsg(int errorcode);
void closegraph();
int getmaxx();
int getmaxy();
int getmaxcolor();
void getaspectratio(int* xasp, int* yasp);
void getviewsettings(viewporttype* viewport);
void setviewport(int left, int top, int right, int bottom, int clip);

// Drawing state, in force until changed.
void setcolor(int color);
int getcolor();
void setfillstyle(int pattern, int color);
void setfillpattern(const char* upattern, int color);  // eight row bytes, bit 7 leftmost
void getfillsettings(fillsettingstype* fillinfo);
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void getlinesettings(linesettingstype* lineinfo);
void settextstyle(int font, int direction, int charsize);
void settextjustify(int horiz, int vert);
void gettextsettings(textsettingstype* texttypeinfo);

// Shapes.
void putpixel(int x, int y, int color);
unsigned getpixel(int x, int y);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
void circle(int x, int y, int radius);
void arc(int x, int y, int stangle, int endangle, int radius);
void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius);
void fillellipse(int x, int y, int xradius, int yradius);
void pieslice(int x, int y, int stangle, int endangle, int radius);
void getarccoords(arccoordstype* arccoords);
void clearviewport();
void cleardevice();

// Text. A text is UTF-8; each character sits in a cell, and textwidth by textheight is the box
// of all its cells, holding capitals and ascenders at its top row and descenders at its bottom row.
// Font 0: 8 x size pixels square cells, the glyph's descender row at the bottom (at size 1 the
// baseline is the row above it). Font 2 (small): 2 x size pixels high, "X" 6 pixels wide at the
// normal size 4. Font 1 (Triplex): 7 x size pixels high. The stroked fonts' baseline is row 6
// of 8 (small) and row 21 of 28 (Triplex) at size 4. Justification puts the box's left column,
// centre (x - width / 2) or right column (the last one) on x, and its bottom row, centre
// (y - height / 2) or top row on y. See graphics/text.h for the details.
void outtextxy(int x, int y, const char* textstring);
int textwidth(const char* textstring);
int textheight(const char* textstring);

// Images: two 16-bit words width - 1 and height - 1, then each row as four planes of one bit per
// pixel, plane 3 first, leftmost pixel in the top bit of each byte.
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);
