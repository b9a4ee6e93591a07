// QUARLIX: the program-wide variables and records shared by every module.
#pragma once

#include <cstdint>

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
extern Tlist** pie_array;     // the slices of the current chart in drawing order, null-terminated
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

// main module routines
void scan_disk();
void annoy();
void make_pie();
void show_page(page* mypage);
void comma_edit(char* toa);
int sort_function(const void* arg1, const void* arg2);
