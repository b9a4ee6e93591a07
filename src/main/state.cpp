// The program-wide variables, with their values at program start.
#include "main/quarlix.h"

int f_older_date = kNoDate;
char save_date[11] = "";
dfree disk = {};
// While this is 0 the scan counts in single bytes, so an empty file is charged 1; at 2048, a file
// of 2049 bytes is charged 4096.
unsigned long cluster = 0;
Tlist* first = nullptr;
Tlist* pie_start_point = nullptr;
int pie_level = 0;
Tlist* next = nullptr;
Tlist** pie_array = nullptr;
int pie_index = 0;
page* Page = nullptr;
page* next_Page = nullptr;
int box_line_count = 0;
page_line Page_line = {};
hotspot arrow_up = {};
hotspot arrow_down = {};
int slicecolor = 1;
int iradius = 0;
double radians = 0.0;
int color = 0;
// Starts at half the viewport height, then grows by 1 until AspectRatio times it is at least
// piesize.
double radius = 0.0;
double piesize = 0.0;
double AspectRatio = 0.0;
viewporttype vp = {};
int MaxX = 0, MaxY = 0;
int GraphDriver = 0, GraphMode = 0, ErrorCode = 0;
struct time t = {};
