// The graphics library: a 640 by 350, 16-colour screen with the drawing state, shapes, fill
// patterns, fonts and images that the program draws with.
//
// Coordinates are pixels, origin top left, y downwards, and relative to the viewport's top left
// corner (the whole screen until setviewport). Angles are whole degrees counter-clockwise from
// three o'clock; an end angle below the start angle is taken a full turn further round (the
// exact pixels of every shape are in raster/raster.h, of text in raster/text.h).
//
// State: one screen and one drawing state, kept between calls and reset by initgraph. Until
// initgraph succeeds, and after closegraph, the drawing calls draw nothing (getpixel reads 0,
// getimage an all-black image) while the state calls keep working.
// Clipping: shapes and text are clipped to the viewport when its clip flag is set, otherwise to
// the screen; getpixel, getimage and putimage reach the whole screen whatever the viewport.
// Colours: a colour number is taken by its low four bits (0..15).
// Errors: a call that is refused sets the error code that graphresult() reports and changes
// nothing else unless its line says so; besides that, only the registrations' return values and
// initgraph's *graphdriver carry an error code.
// Every drawing call is a point where the machine may take input and show the screen, so a
// mouse handler may run there.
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

// What getviewsettings, getarccoords, gettextsettings, getfillsettings and getlinesettings fill in.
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
// Calling them does nothing.
void EGAVGA_driver();
void triplex_font();

// Start-up and the screen.

// Registers the linked-in driver: returns its driver number (VGA). Anything but EGAVGA_driver
// returns grInvalidDriver and sets that error.
int registerbgidriver(void (*driver)());
// Registers the linked-in Triplex font: returns TRIPLEX_FONT. Anything but triplex_font returns
// grInvalidFont and sets that error. The default and small fonts need no registration.
int registerbgifont(void (*font)());
// Reports the adapter: VGA in VGAHI. Without a graphics adapter (QUARLIX_VIDEO=none) sets
// *graphdriver to grNotDetected, leaves *graphmode, and sets that error.
void detectgraph(int* graphdriver, int* graphmode);
// Opens the screen in 640 by 350 (VGA in VGAMED, or EGA in EGAHI), cleared to black, with the
// drawing state reset: colour 15, solid fill in colour 15 (and a solid user pattern), solid thin
// lines, font 0 at size 1 left and top justified and horizontal, the viewport the whole screen
// with clipping on, no arc remembered. DETECT asks detectgraph and sets *graphmode to VGAMED.
// pathtodriver is not used (the driver is linked in). On failure *graphdriver and the error
// become the code: grNotDetected without an adapter, for a negative driver or when the display
// cannot open (the message then says why), grFileNotFound for any other driver, grInvalidMode for
// another mode. Called again while open, it clears and resets without reopening the display.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
// The error code of the last refused call (grOk when none), which reading resets to grOk.
int graphresult();
// The message for an error code; "Unknown graphics error" for a code that is none of them.
// For grNotDetected after initgraph could not open the display, the message ends with the reason.
// The text stays valid until the next initgraph.
const char* grapherrormsg(int errorcode);
// Closes the display; drawing calls then draw nothing until the next initgraph. The drawing
// state is kept. Does nothing when not open.
void closegraph();
// The largest x (639), y (349) and colour number (15), open or not.
int getmaxx();
int getmaxy();
int getmaxcolor();
// The pixel's width to height ratio as *xasp : *yasp, 7750 : 10000. circle, arc and pieslice
// draw a vertical radius of radius x xasp / yasp, rounded, so they look round on the display.
void getaspectratio(int* xasp, int* yasp);
// The viewport, in screen pixels, and its clip flag.
void getviewsettings(viewporttype* viewport);
// Makes the rectangle (screen pixels, corners included) the viewport: later coordinates are
// relative to its top left corner, and a nonzero clip keeps shapes and text inside it. Corners off
// the screen or out of order set grError and leave the viewport. Nothing is drawn or cleared.
void setviewport(int left, int top, int right, int bottom, int clip);

// Drawing state, in force until changed or until initgraph resets it.

// The colour of lines, outlines and text.
void setcolor(int color);
int getcolor();
// The fill of bars, ellipses and slices: pattern EMPTY_FILL .. CLOSE_DOT_FILL, or USER_FILL for
// the last pattern setfillpattern gave, in colour. The pattern is aligned to the screen; its set
// bits take the colour, its clear bits black. Another pattern sets grError and changes nothing.
void setfillstyle(int pattern, int color);
// Makes the user fill pattern eight row bytes, top row first, bit 7 the leftmost pixel, and
// selects it (USER_FILL) in colour. A null pattern sets grError and changes nothing.
void setfillpattern(const char* upattern, int color);
// The fill pattern number and colour in force.
void getfillsettings(fillsettingstype* fillinfo);
// The lines of line, rectangle and bar3d: style SOLID_LINE .. DASHED_LINE, or USERBIT_LINE with
// upattern's 16 bits (bit 15 the first pixel, repeating); thickness NORM_WIDTH or THICK_WIDTH,
// which curves use as well (they are always solid). Another style or thickness sets grError and
// changes nothing.
void setlinestyle(int linestyle, unsigned upattern, int thickness);
// The line style, user pattern and thickness in force.
void getlinesettings(linesettingstype* lineinfo);
// The text's font, direction and size. A font other than 0..2 sets grInvalidFontNum and selects
// font 0 (the direction and size still apply); any direction but VERT_DIR is horizontal; sizes
// are kept within 0..10 (0: the font's normal size).
void settextstyle(int font, int direction, int charsize);
// Where the text's box stands on the point outtextxy is given: horiz LEFT_TEXT, CENTER_TEXT or
// RIGHT_TEXT, vert BOTTOM_TEXT, CENTER_TEXT or TOP_TEXT. Others set grError and change nothing.
void settextjustify(int horiz, int vert);
// The text font, direction, size and justification in force.
void gettextsettings(textsettingstype* texttypeinfo);

// Shapes. Each is drawn in the current colour, line style or fill as its line says, clipped.

// Sets one pixel to colour.
void putpixel(int x, int y, int color);
// The colour of a pixel anywhere on the screen (not clipped to the viewport); 0 off the screen.
unsigned getpixel(int x, int y);
// A line from (x1, y1) to (x2, y2), both ends included: colour, line style and thickness.
void line(int x1, int y1, int x2, int y2);
// The outline of the rectangle with those corners: colour, line style and thickness.
void rectangle(int left, int top, int right, int bottom);
// The rectangle (corners in any order, included) filled with the fill; no outline.
void bar(int left, int top, int right, int bottom);
// A bar filled with the fill and outlined in colour, line style and thickness, with a side
// receding depth pixels to the right and depth x 3 / 4 up, and the top too when topflag is
// nonzero; depth 0 or less draws the outlined front alone.
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
// The outline of a circle: colour and thickness.
void circle(int x, int y, int radius);
// The outline of a circle from stangle to endangle: colour and thickness. Remembered for
// getarccoords.
void arc(int x, int y, int stangle, int endangle, int radius);
// The outline of an ellipse with its own radii from stangle to endangle (0 to 360: the whole
// ellipse): colour and thickness. Remembered for getarccoords.
void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius);
// A whole ellipse filled with the fill and outlined in colour and thickness.
void fillellipse(int x, int y, int xradius, int yradius);
// A slice of a circle from stangle to endangle, filled with the fill and outlined (arc and both
// radii) in colour and thickness. Remembered for getarccoords.
void pieslice(int x, int y, int stangle, int endangle, int radius);
// The centre and the start and end points of the last arc, ellipse or pieslice, in the
// coordinates of the viewport it was drawn in; all zero before the first.
void getarccoords(arccoordstype* arccoords);
// Clears the viewport to black, whatever its clip flag (the trace records a clear).
void clearviewport();
// Clears the whole screen to black; the viewport stays.
void cleardevice();

// Text. A text is UTF-8; each character sits in a cell, and textwidth by textheight is the box
// of all its cells, holding capitals and ascenders at its top row and descenders at its bottom row.
// Font 0: 8 x size pixels square cells, the glyph's descender row at the bottom (at size 1 the
// baseline is the row above it). Font 2 (small): 2 x size pixels high, "X" 6 pixels wide at the
// normal size 4. Font 1 (Triplex): 7 x size pixels high. The stroked fonts' baseline is row 6
// of 8 (small) and row 21 of 28 (Triplex) at size 4. Justification puts the box's left column,
// centre (x - width / 2) or right column (the last one) on x, and its bottom row, centre
// (y - height / 2) or top row on y. An invalid byte, or a character the font lacks, shows as "?".
// See raster/text.h for the details.

// Draws the text's pixels in colour with the text style, justified on (x, y), clipped; the ground
// between them stays. The trace records it (text, point, style, colour) when the screen is open.
void outtextxy(int x, int y, const char* textstring);
// The size in pixels of the text's box with the text style in force, open or not.
int textwidth(const char* textstring);
int textheight(const char* textstring);
// The number of characters of the text that font (0..2) lacks, each invalid byte counting one:
// those are drawn as "?". Font 0 has code page 437, the stroked fonts printable ASCII.
int textmissing(int font, const char* textstring);

// Images: two 16-bit words width - 1 and height - 1, then each row as four planes of one bit per
// pixel, plane 3 first, leftmost pixel in the top bit of each byte.

// The bytes getimage writes for the rectangle (corners in any order, included; sides of at most
// 65536 pixels): 4 + height x 4 x ceil(width / 8).
unsigned imagesize(int left, int top, int right, int bottom);
// Copies the rectangle into bitmap, imagesize bytes; pixels off the screen read as black.
// Not clipped to the viewport.
void getimage(int left, int top, int right, int bottom, void* bitmap);
// Puts an image with its top left corner at (left, top), each pixel combined with the screen's
// by op: COPY_PUT (and any unknown op) copies, XOR_PUT, OR_PUT and AND_PUT combine the colour bits,
// NOT_PUT copies the inverse. Clipped to the screen only, not to the viewport.
void putimage(int left, int top, const void* bitmap, int op);
