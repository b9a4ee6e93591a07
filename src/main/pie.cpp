// The relative-size chart: slices of the current directory and its subdirectories, their labels
// around an exploded pie, the page box of the tiny ones, and the saved middle for the tooltips.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/dos.h"
#include "graphics/graphics.h"
#include "main/downoff.h"
#include "main/downon.h"
#include "main/quarlix.h"
#include "main/upoff.h"
#include "main/upon.h"
#include "screen/screen.h"
#include "treelist/ztflib.h"

void* (*page_allocate)(std::size_t size) = std::malloc;

namespace {

constexpr int kPageSlots = 14;  // slot 14 of a page stays null and ends it
int pie_array_capacity = 0;

[[noreturn]] void out_of_memory(const char* what) {
  std::fprintf(stderr, "memory allocation error in %s", what);
  std::exit(1);
}

page* new_page(page* last) {
  auto* fresh = static_cast<page*>(page_allocate(sizeof(page)));
  if (!fresh) out_of_memory("page");
  fresh->next = nullptr;
  fresh->last = last;
  for (Tlist*& slot : fresh->pie_array) slot = nullptr;
  return fresh;
}

void release_pages() {
  if (!Page) return;
  page* current = Page;
  while (current->next) {
    page* following = current->next;
    std::free(current);
    current = following;
  }
  std::free(current);
  Page = next_Page = nullptr;
}

// Stores `entry` at `index`, growing the array so that any number of subdirectories fits.
void put_slice(int index, Tlist* entry) {
  if (index >= pie_array_capacity) {
    int capacity = pie_array_capacity ? pie_array_capacity * 2 : 64;
    while (capacity <= index) capacity *= 2;
    auto* grown = static_cast<Tlist**>(std::realloc(pie_array, sizeof(Tlist*) * capacity));
    if (!grown) out_of_memory("pie_array");
    pie_array = grown;
    pie_array_capacity = capacity;
  }
  pie_array[index] = entry;
}

void swap_totals(Tlist* entry) {
  const double kludge = entry->file_size;
  entry->file_size = entry->node_size;
  entry->node_size = kludge;
}

void store_rect(Tlist* entry, int l, int r, int t, int b) {
  entry->left = l;
  entry->right = r;
  entry->top = t;
  entry->bottom = b;
}

}  // namespace

std::string shown_name(const char* name) {
  std::string whole(name ? name : "");
  // Offsets of the first byte of each character (UTF-8 continuation bytes are 10xxxxxx).
  int characters = 0;
  std::size_t cut = whole.size();
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if ((static_cast<unsigned char>(whole[i]) & 0xC0) == 0x80) continue;
    if (characters == kShownNameLength - 1) cut = i;
    ++characters;
  }
  if (characters <= kShownNameLength) return whole;
  return whole.substr(0, cut) + "~";
}

slice_numbers next_slice(double v, double T, float& precis, int& stangle) {
  slice_numbers s{};
  const long double value = v;
  const long double total = T;
  const float fdeg = T == 0 ? 360.0f : static_cast<float>(value / total * 360.0L);
  double whole = 0;
  const double fraction = std::modf(fdeg, &whole);
  s.pie = static_cast<int>(fraction > 0.5 ? std::ceil(fdeg) : std::floor(fdeg));
  precis = static_cast<float>(static_cast<long double>(precis) +
                              (static_cast<long double>(fdeg) - s.pie));
  if (precis > 1.0f) {
    precis = static_cast<float>(static_cast<long double>(precis) - 1.0L);
    ++s.pie;
  }
  if (s.pie == 0) s.pie = 1;
  s.midway = stangle + s.pie / 2;
  if (s.midway > 360) s.midway -= 360;
  s.fill_stangle = stangle;
  if (stangle > 360) stangle -= 360;
  s.stangle = stangle;
  s.xyz = stangle + s.pie;
  if (s.xyz > 359) s.xyz = 360;
  if (T == 0) {
    s.perc = 100;
  } else {
    // Rounded to double before ceil, so that 7 of 100 gives 7 and not 8.
    s.perc = static_cast<int>(std::ceil(static_cast<double>(value / total * 100.0L)));
  }
  // A slice of one degree does not move the start: it is drawn over the start of the next one.
  if (s.pie > 1) stangle += s.pie;
  return s;
}

void place_label(Tlist* entry, const std::string& label, int midway, label_point rim,
                 label_point anchor, const label_metrics& m, label_overlap& overlap) {
  const int L = textwidth(label.c_str());
  const int x = rim.x, y = rim.y;
  int xend = anchor.x, yend = anchor.y;
  const int th = m.th, W12 = m.W12, w12 = m.w12;

  if (midway < 90 || midway >= 270) {
    const bool upper = midway < 90;
    settextjustify(RIGHT_TEXT, upper ? CENTER_TEXT : TOP_TEXT);
    // Overlap step: a label that would touch the last moved one goes one text line past it;
    // any other is pulled in towards the pie, and the last moved one stays the reference.
    int& last_moved = upper ? overlap.prev_y : overlap.prev_y_se;
    if (last_moved - th < yend && last_moved - th > th) {
      last_moved -= th;
      yend = last_moved;
    } else {
      xend -= W12;
    }
    if (xend - W12 < x) {  // near: the anchor is too close to the rim
      line(x, y, x, yend);
      if (upper) {
        line(x, yend, x + w12 - L, yend);
        outtextxy(x + W12, yend, label.c_str());
        store_rect(entry, x + W12 - L, x + W12, yend - th / 2, yend + th / 2);
      } else {
        outtextxy(x, yend, label.c_str());
        store_rect(entry, x - W12 - L, x, yend - th / 2, yend + th / 2);
      }
    } else {
      line(xend - W12, yend, x, y);
      line(xend - W12, yend, xend - L, yend);
      outtextxy(xend, yend, label.c_str());
      store_rect(entry, xend - L, xend, yend - th / 2, yend + th / 2);
    }
  } else {
    const bool upper = midway < 180;
    settextjustify(LEFT_TEXT, upper ? CENTER_TEXT : TOP_TEXT);
    line(x, y, xend + L, yend);
    outtextxy(xend, yend, label.c_str());
    if (upper) {
      store_rect(entry, xend, xend + L, yend - th / 2, yend + th / 2);
    } else {
      store_rect(entry, xend, xend + L, yend, yend + th);
    }
  }
}

void make_pie() {
  const int hite = static_cast<int>(1.5 * textheight("Xy"));  // in the style in force on entry

  release_pages();
  Page = next_Page = new_page(nullptr);

  int page_pos = 0;
  int stangle = 0;
  float precis = 0.0f;
  Tlist* const P = pie_start_point;

  // Selection: P and its direct subdirectories, sorted by slice value. P's file_size and
  // node_size are exchanged while sorting, so that every entry sorts by its slice value.
  put_slice(0, P);
  pie_index = 1;
  swap_totals(P);
  if (P->Next && P->Next->Level > P->Level) {
    next = P->Next;
    pie_level = next->Level;
    while (next && next->Level >= pie_level) {
      if (next->Level == pie_level) put_slice(pie_index++, next);
      next = next->Next;
    }
  }
  put_slice(pie_index, nullptr);
  std::qsort(pie_array, pie_index, sizeof(Tlist*), sort_function);
  for (pie_index = 0; pie_array[pie_index]; ++pie_index) {
    if (pie_array[pie_index] == P) swap_totals(P);
  }

  // Screen set-up.
  const int xcenter = (vp.right - vp.left) / 2;
  const int ycenter = (vp.bottom - vp.top) / 2;
  label_overlap overlap{ycenter, vp.bottom};
  iradius = static_cast<int>(radius / 6.0);
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  clearviewport();

  const label_metrics metrics{textheight("Xy"), textwidth("XXXXXXXXXXXX"),
                              textwidth("xxxxxxxxxxxx")};
  const int th = metrics.th;
  const int W12 = metrics.W12;
  const double T = P->file_size;
  int fillstyle = 6;

  for (pie_index = 0; pie_array[pie_index]; ++pie_index) {
    Tlist* const entry = pie_array[pie_index];
    const double v = entry == P ? P->node_size : entry->file_size;
    const slice_numbers s = next_slice(v, T, precis, stangle);

    radians = static_cast<double>(s.midway * static_cast<long double>(chart_pi) / 180.0L);
    int x = xcenter + static_cast<int>(std::cos(radians) * iradius);
    int y = ycenter - static_cast<int>(std::sin(radians) * iradius * AspectRatio);

    fillstyle = fillstyle >= 11 ? 2 : fillstyle + 1;
    slicecolor = slicecolor >= 15 ? 1 : slicecolor + 1;
    setfillstyle(fillstyle, slicecolor);
    if (s.fill_stangle > 250) {
      setfillstyle(SOLID_FILL, slicecolor);
      if (slicecolor > 9) slicecolor -= 9;
    }

    setcolor(WHITE);
    pieslice(x, y, s.stangle, s.xyz, static_cast<int>(radius));

    const std::string label = shown_name(entry->Name) + " " + std::to_string(s.perc) + "%";

    // Middle of the rim.
    x = xcenter + static_cast<int>(std::cos(radians) * (iradius + radius));
    y = ycenter - static_cast<int>(std::sin(radians) * (iradius + radius) * AspectRatio);

    // The label anchor: the end of a one-degree arc of the label ellipse, drawn in black.
    setcolor(BLACK);
    ellipse(xcenter, ycenter, s.midway, s.midway + 1, MaxX / 2, MaxY / 2 - textheight(" "));
    setcolor(entry == P && color ? GREEN : WHITE);
    arccoordstype arcc{};
    getarccoords(&arcc);
    const int xend = arcc.xend;
    const int yend = arcc.yend;
    if (s.midway < 3) {
      // Listed in the page box instead; only a leader towards the box is drawn.
      settextjustify(RIGHT_TEXT, CENTER_TEXT);
      if (overlap.prev_y + th > yend) overlap.prev_y += th;
      line(MaxX - W12, MaxY / 2, x, y);
      store_rect(entry, 9999, 9999, 9999, 9999);
      if (page_pos > kPageSlots - 1) {
        page* fresh = new_page(next_Page);
        next_Page->next = fresh;
        next_Page = fresh;
        page_pos = 0;
      }
      next_Page->pie_array[page_pos++] = entry;
    } else {
      place_label(entry, label, s.midway, {x, y}, {xend, yend}, metrics, overlap);
    }
  }

  // The current-directory line: the path in green, the rest in white.
  settextjustify(LEFT_TEXT, TOP_TEXT);
  const char* built = ztBuildPath(P, getdisk());
  const std::string path = built ? built : "";
  const std::string line_text = path + " is the current directory";
  if (color) setcolor(WHITE);
  outtextxy(vp.left, vp.top, line_text.c_str());
  if (color) setcolor(GREEN);
  outtextxy(vp.left, vp.top, path.c_str());

  next_Page = Page;
  if (Page->pie_array[0]) {
    show_page(Page);
  } else {
    box_line_count = 0;
  }

  const int wx = textwidth("X");
  donut_cut(MaxX / 2 - 10 * wx, MaxY / 2 - 2 * hite, MaxX / 2 + 10 * wx, MaxY / 2 + 4 * th);
}

void show_page(page* mypage) {
  const int hite = textheight("Xy");
  const int W10 = textwidth("XXXXXXXXXX");
  const int p = MaxX - W10 - upoff_image_width;

  box_line_count = 0;
  arrow_up = {MaxX - upoff_image_width, MaxX, MaxY / 2 - 2, MaxY / 2 - 2 + upoff_image_height};
  arrow_down = {MaxX - downoff_image_width, MaxX, MaxY - 61 - upoff_image_height, MaxY - 61};

  setcolor(DARKGRAY);
  setfillstyle(SOLID_FILL, LIGHTGRAY);
  bar3d(p - 2, MaxY / 2 - 2, MaxX, MaxY - 61, 0, 0);

  if (mypage->last) {
    putimage(MaxX - upon_image_width, MaxY / 2 - 2, upon_image, COPY_PUT);
  } else {
    putimage(MaxX - upoff_image_width, MaxY / 2 - 2, upoff_image, COPY_PUT);
  }
  const int down_y = MaxY - 61 - upoff_image_height;
  putimage(MaxX - downoff_image_width, down_y, mypage->next ? downon_image : downoff_image,
           COPY_PUT);

  settextjustify(LEFT_TEXT, TOP_TEXT);
  int top = MaxY / 2 + 1;
  for (int i = 0; i < kPageSlots && mypage->pie_array[i]; ++i) {
    Tlist* const entry = mypage->pie_array[i];
    setcolor(entry == pie_start_point ? GREEN : BLACK);
    outtextxy(p, top, shown_name(entry->Name).c_str());
    Page_line.box_line[i] = {p, p + W10, top, top + hite};
    top += hite;
    ++box_line_count;
  }
  --box_line_count;
}
