// QUARLIX: the program-wide variables and records shared by every module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

extern int f_older_date;      // cut-off date as a DOS date word; 0x7FFF: none given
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
void show_page(page* mypage);
// The allocation make_pie takes its pages from (std::malloc); pages are released with std::free.
// Tests point it at a failing allocator to reach the out-of-memory exit.
extern void* (*page_allocate)(std::size_t size);
void comma_edit(char* toa);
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

// Placing one label around the pie (middle angle 3 or more): text, leader lines and the
// rectangle stored in `entry`. `rim` is the middle of the slice's rim, `anchor` the label's point
// on the label ellipse; the metrics are those of the chart font: th = textheight("Xy"), W12 and
// w12 the widths of 12 capital and 12 small x. `overlap` holds the rows of the last moved label in
// the upper right (prev_y) and lower right (prev_y_se) quarters through one chart.
struct label_point {
  int x, y;
};
struct label_metrics {
  int th, W12, w12;
};
struct label_overlap {
  int prev_y, prev_y_se;
};
void place_label(Tlist* entry, const std::string& label, int midway, label_point rim,
                 label_point anchor, const label_metrics& m, label_overlap& overlap);

// A directory name as labels and page-box lines show it: names of up to `kShownNameLength`
// characters whole; a longer one as its first kShownNameLength - 1 characters and "~", so that it
// keeps its width and stays recognisable. Characters are counted as UTF-8 sequences.
inline constexpr int kShownNameLength = 12;
std::string shown_name(const char* name);
