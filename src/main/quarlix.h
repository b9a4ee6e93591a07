// QUARLIX: the program-wide variables and records shared by every module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "graphics/graphics.h"
#include "treelist/ztflib.h"

struct hotspot {
  int l, r, t, b;  // note the order: left, right, top, bottom
};

struct page {
  Tlist* pie_array[15];  // slots 0..13 in order; an unfilled slot is null; slot 14 always null
  page* next;            // following page, null on the last
  page* last;            // preceding page, null on the first
};

struct page_line {
  hotspot box_line[15];
};

inline constexpr int kNoDate = 0x7FFF;  // f_older_date when no date was given
extern int f_older_date;      // cut-off date as a DOS date word; kNoDate: none given
extern char save_date[11];    // the date argument as typed (up to YYYY-MM-DD)
extern dfree disk;            // free-space record of the current drive
extern unsigned long cluster;  // bytes per cluster
extern Tlist* first;          // root of the scanned tree
extern Tlist* pie_start_point;  // the directory whose relative-size chart is shown
extern int pie_level;
extern Tlist* next;           // cursor of the walk that collects the subdirectories
extern Tlist** pie_array;     // the slices of the current chart in drawing order, null-terminated;
                              // grows with the directory (make_pie owns the block)
extern int pie_index;
extern page* Page;
extern page* next_Page;
extern int box_line_count;
extern page_line Page_line;
extern hotspot arrow_up;
extern hotspot arrow_down;
extern int slicecolor;
extern int iradius;
extern double radians;
extern int color;
extern double radius;
extern double piesize;
extern double AspectRatio;
extern viewporttype vp;
extern int MaxX, MaxY;
extern int GraphDriver, GraphMode, ErrorCode;
extern struct time t;

// Pi as the charts take it when they turn degrees into radians: the double nearest 3.14159,
// multiplied and divided in extended precision, the result rounded when stored in `radians`.
inline constexpr double chart_pi = 3.14159;

// main module routines
void scan_disk();
void annoy();
void finished_scan_box();  // "DONE!" and the scanned total in kilobytes over the scanning box
void make_pie();

// What a chart of the current directory draws besides its slices: make_pie, or the growth chart,
// puts the slices in pie_array (set_slices) in drawing order first.
struct chart_text {
  std::vector<double> values;  // each slice's value, in the order of pie_array
  double total = 0;            // the chart total the shares are taken of
  const char* sign = "";       // written before each label's percentage
  std::string rest;            // written after the path on the current-directory line
  std::string bottom;          // a line in the bottom left corner; empty: none
  std::vector<Tlist*> listed;  // listed in the page box after the slices that go there, once each
  std::string middle;          // written at the pie's centre (before it is saved); empty: none
};
void draw_chart(const chart_text& text);
// pie_array becomes `slices`, ended by a null pointer; pie_index their count.
void set_slices(const std::vector<Tlist*>& slices);
void show_page(page* mypage);
// The allocation make_pie takes its pages from (std::malloc); pages are released with std::free.
// Tests point it at a failing allocator to reach the out-of-memory exit.
extern void* (*page_allocate)(std::size_t size);
void comma_edit(char* toa);
// A byte count as the charts write it, in groups of three digits parted by commas; the text has
// room for the 20 digits of a 64-bit count and its separators.
struct count_text {
  char text[32];
};
count_text grouped(std::uint64_t count);
// Byte totals are whole numbers held as doubles; converted toward zero.
std::uint64_t bytes_of(double total);
int sort_function(const void* arg1, const void* arg2);

// The numbers of one slice of the relative-size chart, from its value v and the chart total T.
// `precis` (the rounding carry) and `stangle` (the start angle of the next slice) run through one
// chart; the call advances both.
struct slice_numbers {
  int pie;            // whole degrees the slice is drawn with, at least 1
  int midway;         // middle angle, which decides where the label goes
  int fill_stangle;   // start angle before it is wrapped; the fill style is chosen by it
  int stangle;        // start angle the slice is drawn from
  int xyz;            // end angle, at most 360
  int perc;           // percentage written in the label
};
slice_numbers next_slice(double v, double T, float& precis, int& stangle);
// The percentage a slice of value v of the chart total T is labelled with: 100 when T is 0,
// otherwise the share rounded up, so that any nonzero share shows at least 1.
int slice_percent(double v, double T);
// The numbers each slice of the chart on screen was drawn with, in the order of pie_array.
extern std::vector<slice_numbers> pie_numbers;

// The numbers of every slice of one chart, in drawing order, from the slice values and the chart
// total: next_slice for each, and where the running end would pass 360 degrees the slices from
// there on share the degrees left (fit_to_circle). Percentages are never changed.
std::vector<slice_numbers> chart_numbers(const std::vector<double>& values, double T);

// Where the slices as next_slice gives them would end past 360 degrees, the slices from the first
// one that does so share the degrees left between its start and 360, in proportion to their exact
// shares: each gets at least one degree of its own while degrees are left for every later one,
// and the last one ends at 360. A slice that can have no degree of its own keeps one degree drawn
// under the start of the next slice, as the tiny slices at 0 are. Slices before that point, and
// every chart that stays within the circle, keep their numbers.
void fit_to_circle(std::vector<slice_numbers>& slices, const std::vector<double>& values, double T);

// Where the slices' whole degrees leave the circle unfilled after the last slice (the tiny slices
// at the start are drawn over one another, and rounding may fall short), the rest of it, from the
// end of the last slice to 360, as one more wedge: it stands for the entries listed in the page
// box. Its pie is 0 where the slices fill the circle. Its perc is not worked out.
slice_numbers rest_of_circle(const std::vector<slice_numbers>& slices);
// The rest wedge of the chart on screen, the number of entries it stands for, and whether it was
// labelled.
struct chart_rest {
  slice_numbers numbers;
  int listed;
  bool labelled;
};
extern chart_rest pie_rest;
// A rest wedge narrower than this has no label, so that a sliver of blank takes no room from the
// slices' labels; nor has one while the page box is empty.
inline constexpr int kRestLabelDegrees = 10;

// A rectangle of pixels: columns l to r - 1 and rows t to b - 1. Stored label rectangles, whose
// right and bottom edges the mouse test includes, are compared in this form too, so that two
// rectangles which only share an edge (labels one text line apart, like the page lines) touch
// without overlapping.
struct pixel_box {
  int l, t, r, b;
};
bool boxes_overlap(const pixel_box& a, const pixel_box& b);

// Placing one label around the pie (middle angle 3 or more): text, leader lines and the
// rectangle stored in `entry`. `rim` is the middle of the slice's rim, `anchor` the label's point
// on the label ellipse; the metrics are those of the chart font: th = textheight("Xy"), W12 and
// w12 the widths of 12 capital and 12 small x.
//
// A label whose text or stored rectangle would overlap one placed before (in `layout`), or that
// would overlap the page box, the button panel or the current-directory line, or whose leader
// lines would cross the text of one placed before, or whose text a leader line drawn before
// (layout.leaders) would cross, moves one text line at a time past what it meets, upwards on the
// right-hand side and downwards on the left, with its leader lines following; a label moved so
// never reaches into the pie (the ellipse round the exploded slices). A text that then lies on a
// slice's pixels (layout.filled) moves outward along its leader line a pixel at a time until it
// is clear of them and of all the above (a leader straight up or down from the rim: away from the
// pie's centre row). Labels of the upper quarters stay at or above the pie's centre row, those of
// the lower quarters at or below it, and all stay on the screen. A label that runs out of room is
// not drawn, nothing is stored, and the result is false (the slice is then listed in the page
// box). A label that touches nothing is placed exactly where it would always go. Its leader lines
// are added to layout.leaders. `entry` may be null: a label that stands for no directory.
struct label_point {
  int x, y;
};
struct label_metrics {
  int th, W12, w12;
};
struct leader_line {
  label_point from, to;
};
struct label_layout {
  int xcenter, ycenter;              // the pie's centre
  int pie_rx, pie_ry;                // radii of the ellipse that holds every exploded slice
  int max_x, max_y;                  // the screen's last column and row
  std::vector<pixel_box> obstacles;  // what no label may cover
  struct placed {
    pixel_box text, stored;
    int yend;  // the row the label is anchored on
  };
  std::vector<placed> labels;  // labels of this chart so far
  // The pixels the chart's slices fill, row by row across the screen (slice_pixels); empty
  // where they are not known.
  std::vector<std::uint8_t> filled = {};
  std::vector<leader_line> leaders = {};  // leader lines drawn so far
};
bool place_label(Tlist* entry, const std::string& label, int midway, label_point rim,
                 label_point anchor, const label_metrics& m, label_layout& layout);

// A slice's middle angle in radians, as the chart turns degrees into radians.
double middle_radians(int midway);
// The centre of the slice with middle angle `midway`, pushed out by iradius from the pie's
// centre along its middle.
label_point exploded_centre(int midway, int xcenter, int ycenter);
// The pixels of a width by height screen, row by row, that the slices (each pushed out along its
// middle, of radius `radius`) fill and outline, one pixel more all round: 1 there, 0 elsewhere.
std::vector<std::uint8_t> slice_pixels(const std::vector<slice_numbers>& slices, int xcenter,
                                       int ycenter, int width, int height);

// Draws the rest wedge `rest.numbers` (nothing where its pie is 0), exploded along its middle as
// the slices are, in a light grey half-tone of its own, and, when it is wide enough and `listed`
// entries (holding `percent` of the chart's total, as slice_percent gives it) are in the page box,
// its label "N more P%" placed as the slices' labels are. No rectangle is stored: the wedge is no
// directory.
void draw_rest_wedge(chart_rest& rest, int listed, int percent, const label_metrics& m,
                     label_layout& layout);

// A directory name as labels and page-box lines show it: names of up to `kShownNameLength`
// characters whole; a longer one as its first kShownNameLength - 1 characters and "~", so that it
// keeps its width and stays recognisable. Characters are counted as UTF-8 sequences.
inline constexpr int kShownNameLength = 12;
std::string shown_name(const char* name);
// shown_name, cut further where that is wider than `width` pixels in the current text style: as
// many first characters as fit with "~" after them.
std::string fitted_name(const char* name, int width);

// The direct subdirectories of `dir`, in the tree's order (by name).
std::vector<const Tlist*> children_of(const Tlist* dir);
// The short names of siblings (in the tree's order) as labels show them, told apart: each one's
// shown_name, except where that would read (in the font in force, a character it lacks as "?")
// as an earlier sibling's. Such a later one gets a numeric tail within the same width: its first
// characters and "~1", "~2", ... (at most kShownNameLength - 1 characters in all: libharfbu~1),
// the first number that makes it read as no other sibling's name.
std::vector<std::string> sibling_names(const std::vector<const Tlist*>& siblings);
// `dir`'s name among its siblings as sibling_names gives it; the root's as shown_name.
std::string sibling_label(const Tlist* dir);
// The name the chart on screen shows for one of its entries (label and page line): its
// sibling_names form, in the chart font.
std::string chart_name(const Tlist* entry);
// `label`, the short form of `name`, cut to `width` pixels in the current text style: a plain
// one as fitted_name cuts the name, one with a numeric tail keeping the tail after as many first
// characters as fit.
std::string fitted_label(const char* name, const std::string& label, int width);

// A directory's whole name as the tooltip shows it within `width` pixels in the current text
// style: the name itself, cut in the middle with "..." (as many characters kept from its end as
// from its start) only where it does not fit. A name holding a character outside code page 437
// (drawn as "?") is followed by the number of its characters, " (2 characters)", which stays.
std::string whole_name(const char* name, int width);

// The path the current-directory line shows for `dir`, whose whole path is `whole` (from
// ztBuildPath): the whole path when `whole` followed by `rest` is at most `width` pixels wide in
// the current text style; otherwise the drive, the first directory and as many of the last ones
// as fit, "...\" standing for those left out. The current directory's own name always stays,
// shortened as on its label (and further if need be) only when nothing else fits.
std::string corner_path(const Tlist* dir, const std::string& whole, const std::string& rest,
                        int width);

// GROWTH: the growth chart of the current directory against the baseline (dos/baseline.h).
extern int growth_shown;  // nonzero while the growth chart, not the relative-size chart, is shown
// Draws the growth chart of pie_start_point.
void growth_pie();
// The mark before a page-box line on the growth chart: "+" for a new directory, "-" for one
// that shrank, "x" for one that is gone; "" for any other, and on the relative-size chart.
std::string page_mark(const Tlist* entry);
// Nonzero for a directory of the growth chart that the baseline holds and the drive no longer.
int growth_gone(const Tlist* entry);
// The tooltip's lines of a directory of the growth chart: its size now, then, and the change.
struct growth_lines {
  std::string now, then, change;
};
growth_lines growth_tooltip(const Tlist* entry);
// The button that switches between the relative-size chart and the growth chart, left of Exit;
// there only when a baseline is given.
hotspot grown_button();
