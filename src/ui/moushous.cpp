// MOUSHOUS: the interactive loop over the relative-size chart, the continue prompt, and the
// message window in the middle of the pie (directory tooltips and notes).
#include <cmath>
#include <cstdio>
#include <string>

#include "bios/bios.h"
#include "charts/pies.h"
#include "dos/baseline.h"
#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "mouse/cursor.h"
#include "mouse/mouse.h"
#include "screen/screen.h"
#include "ui/ui.h"

namespace {

// The message window's measures, in the current text style.
struct WindowGeometry {
  int cx, cy;  // centre of the screen
  int w;       // width of "X"
  int th;      // height of "Xy"
  int hite;    // th * 1.5, truncated
};

WindowGeometry window_geometry() {
  WindowGeometry g;
  g.cx = MaxX / 2;
  g.cy = MaxY / 2;
  g.th = textheight("Xy");
  g.hite = static_cast<int>(g.th * 1.5f);
  g.w = textwidth("X");
  return g;
}

void draw_window(const WindowGeometry& g) { fillellipse(g.cx, g.cy, 10 * g.w, 2 * g.hite); }

// The size line of a tooltip: whole kilobytes, truncated, with thousands separators.
void kilobytes_line(double bytes, char* label, std::size_t size) {
  char number[32];
  std::snprintf(number, sizeof number, "%lld", static_cast<long long>(bytes / 1024.0f));
  comma_edit(number);
  std::snprintf(label, size, "%s Kb", number);
}

// Regions of the screen that the loop tests.
bool in_rect(int left, int top, int right, int bottom) {
  return mouse.InBox(left, top, right, bottom) != 0;
}
bool in_hotspot(const hotspot& h) { return in_rect(h.l, h.t, h.r, h.b); }
bool in_popup_corner() { return in_rect(0, 0, 90, 10); }
bool in_exit_button() { return in_rect(MaxX - 95, MaxY - 20, MaxX - 7, MaxY - 2); }
bool in_old_new_button() { return in_rect(MaxX - 95, MaxY - 58, MaxX - 7, MaxY - 40); }
bool in_backed_up_button() { return in_rect(MaxX - 95, MaxY - 39, MaxX - 7, MaxY - 21); }
bool in_grown_button() { return baseline_given() && in_hotspot(grown_button()); }

bool page_has_entries() { return next_Page != nullptr && next_Page->pie_array[0] != nullptr; }

bool in_page_box() {
  const hotspot& top = Page_line.box_line[0];
  const hotspot& bottom = Page_line.box_line[box_line_count];
  return in_rect(top.l, top.t, bottom.r, bottom.b);
}

// The page entry under the pointer; null when no line holds it.
Tlist* page_entry_under_pointer() {
  for (int i = 0; i <= box_line_count && i < 14; ++i) {
    if (in_hotspot(Page_line.box_line[i])) return next_Page->pie_array[i];
  }
  return nullptr;
}

// Scans pie_array for the first label holding the pointer; pie_index is left on it, or on the
// terminating null.
Tlist* label_under_pointer() {
  for (pie_index = 0; pie_array[pie_index] != nullptr; ++pie_index) {
    Tlist* entry = pie_array[pie_index];
    if (in_rect(entry->left, entry->top, entry->right, entry->bottom)) return entry;
  }
  return nullptr;
}

// Every matching region draws its message, in this order, so a later one covers an earlier one.
void hover_pass() {
  int erase_LABEL_info = 1, erase_NOTE1_info = 1, erase_SCROLL_info = 1;
  int erase_NOTE2_info = 1, erase_NOTE3_info = 1, erase_NOTE4_info = 1, erase_NOTE5_info = 1;

  if (Tlist* entry = label_under_pointer()) {
    show_ellipse(entry);
    erase_LABEL_info = 0;
  }
  if (in_popup_corner() && pie_start_point->Parent != nullptr) {
    note("Click green to", "POP UP!");
    erase_NOTE1_info = 0;
  }
  if (page_has_entries() && in_page_box()) {
    if (Tlist* entry = page_entry_under_pointer()) {
      show_ellipse(entry);
      erase_SCROLL_info = 0;
    }
  }
  if (in_exit_button()) {
    note("Exit", "Quarlix");
    erase_NOTE2_info = 0;
  }
  if (in_old_new_button()) {
    note("Click for", "Older/Newer");
    erase_NOTE3_info = 0;
  }
  if (in_backed_up_button()) {
    note("Click for", "Not Backed up");
    erase_NOTE4_info = 0;
  }
  if (in_grown_button()) {
    note("Click for", growth_shown ? "Sizes" : "What grew");
    erase_NOTE5_info = 0;
  }
  if (erase_LABEL_info && erase_NOTE1_info && erase_SCROLL_info && erase_NOTE2_info &&
      erase_NOTE3_info && erase_NOTE4_info && erase_NOTE5_info)
    hide_ellipse();
}

// The current directory's parent becomes current, when there is one.
void pop_up() {
  if (pie_start_point->Parent == nullptr) return;
  pie_start_point = pie_start_point->Parent;
  mouse.Disable();
  draw_pie();
}

void drill_down(Tlist* entry) {
  pie_start_point = entry;
  mouse.Disable();
  draw_pie();
}

void turn_page(page* to) {
  mouse.Disable();
  next_Page = to;
  show_page(next_Page);
  mouse.Enable();
  mouse.SetGraphicsCursor(hand);
  mouse.Show();
  mouse.ClearBuffer();
  mouse.ClearEvent();
}

// Acts on one accepted click. Every redraw leaves the last event at (0, 0) with no button, which
// no later region holds. Returns false when Exit was clicked.
bool handle_click() {
  Tlist* entry = label_under_pointer();
  const bool corner = in_popup_corner();
  if (entry != nullptr || corner) {
    if (entry == pie_start_point || corner)
      pop_up();
    else
      drill_down(entry);
    return true;
  }

  if (in_hotspot(arrow_up) && next_Page != nullptr && next_Page->last != nullptr)
    turn_page(next_Page->last);
  if (page_has_entries() && in_page_box()) {
    if (Tlist* line_entry = page_entry_under_pointer()) {
      if (line_entry == pie_start_point)
        pop_up();
      else if (!growth_gone(line_entry))  // a gone directory has nothing to show
        drill_down(line_entry);
    }
  }
  if (in_hotspot(arrow_down) && next_Page != nullptr && next_Page->next != nullptr)
    turn_page(next_Page->next);
  if (in_exit_button()) {
    mouse.Disable();
    return false;
  }
  if (in_backed_up_button()) {
    mouse.Disable();
    attrib_chart();
    draw_pie();
  }
  if (in_grown_button()) {
    growth_shown = !growth_shown;
    mouse.Disable();
    draw_pie();
  }
  if (in_old_new_button()) {
    if (f_older_date == kNoDate) {
      note("Command line", "date not supplied");
    } else {
      mouse.Disable();
      old_files_chart();
      draw_pie();
    }
  }
  return true;
}

}  // namespace

void mouse_house() {
  // Flips at every handled click; a left-button state is handled only when it differs from it.
  // A click that redraws nothing is therefore handled on its press and again on its release; a
  // redraw clears the click counts, so its own release is ignored and the next click is handled
  // on its release.
  int LBDN = 0;

  mouse.Enable();
  button_panel();
  mouse.SetGraphicsCursor(hand);
  mouse.Show();
  mouse.SetGraphicsCursor(hand);
  setcolor(WHITE);
  settextjustify(CENTER_TEXT, BOTTOM_TEXT);
  mouse.ClearBuffer();
  mouse.ClearEvent();

  for (;;) {
    mouse.GetEvent();
    if (Mouse::xcount != 0 || Mouse::ycount != 0) hover_pass();
    if ((Mouse::button & 1) == LBDN || mouse.MultiClick(LEFT_BUTTON) != 1) continue;
    if (!handle_click()) return;
    LBDN = 1 - LBDN;
  }
}

void anykey() {
  if (Mouse::exists) {
    settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    setfillstyle(SOLID_FILL, CYAN);
    setcolor(CYAN);
    bar3d(vp.right - textwidth("Click anywhere..."), vp.bottom - textheight("Xy") - 3, vp.right,
          vp.bottom, 0, 0);
    if (color) setcolor(BLUE);
    outtextxy(vp.right, vp.bottom, "Click anywhere...");
    if (color) setcolor(GREEN);
    setfillstyle(SOLID_FILL, YELLOW);

    mouse.InstallHandler(0xFF, MouseHandler);
    mouse.yLimit(0, getmaxy());
    mouse.Enable();
    mouse.SetSpeedThreshold(32);
    mouse.MickToPix(8, 8);
    mouse.SetGraphicsCursor(hand);
    mouse.Show();
    mouse.SetGraphicsCursor(hand);
    setcolor(WHITE);
    mouse.ClearBuffer();
    mouse.ClearEvent();

    do {
      mouse.GetEvent();
    } while (!((Mouse::button & 1) && mouse.MultiClick(LEFT_BUTTON) == 1));
    mouse.Disable();
    return;
  }

  settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
  if (color) setcolor(CYAN);
  setfillstyle(SOLID_FILL, CYAN);
  bar3d(vp.right - textwidth(" No Mouse Driver"),
        static_cast<int>(vp.bottom - 2.5 * textheight("Xy")), vp.right, vp.bottom, 0, 0);
  if (color) setcolor(BLUE);
  outtextxy(vp.right, static_cast<int>(vp.bottom - 1.5 * textheight("xY")), " No Mouse Driver");
  outtextxy(vp.right, vp.bottom - 2, " Press any Key  ");
  if (color) setcolor(GREEN);
  setfillstyle(SOLID_FILL, YELLOW);
  getch();
}

void show_ellipse(Tlist* curr) {
  const WindowGeometry g = window_geometry();
  textsettingstype texttype;
  gettextsettings(&texttype);

  if (color) {
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
  }
  settextjustify(CENTER_TEXT, CENTER_TEXT);
  draw_window(g);

  // The whole name, cut in the middle only where it is wider than the window at its row (half
  // way up the window's vertical radius): a name running out of the saved pie middle could no
  // longer be wiped out.
  const int room = 2 * static_cast<int>(10 * g.w * std::sqrt(0.75));
  if (growth_shown) {
    // The name over its size now, then, and the change, a text line apart.
    const growth_lines lines = growth_tooltip(curr);
    outtextxy(g.cx, g.cy - 3 * g.th / 2, whole_name(curr->Name, room).c_str());
    outtextxy(g.cx, g.cy - g.th / 2, lines.now.c_str());
    outtextxy(g.cx, g.cy + g.th / 2, lines.then.c_str());
    outtextxy(g.cx, g.cy + 3 * g.th / 2, lines.change.c_str());
  } else {
    char label[40] = "";
    const char* kind;
    if (curr == pie_start_point) {
      // "Empty" goes by the whole subtree; the number is the directory's own files.
      if (curr->file_size == 0)
        std::snprintf(label, sizeof label, "Empty");
      else
        kilobytes_line(curr->node_size, label, sizeof label);
      kind = "current dir";
    } else {
      if (curr->file_size == 0)
        std::snprintf(label, sizeof label, "Empty");
      else
        kilobytes_line(curr->file_size, label, sizeof label);
      // The list is depth-first, so a directory with subdirectories is followed by its first one.
      kind = curr->Next != nullptr && curr->Next->Level > curr->Level ? "has subdirs" : "no subdirs";
    }
    outtextxy(g.cx, g.cy + g.hite, kind);
    outtextxy(g.cx, g.cy - g.hite, whole_name(curr->Name, room).c_str());
    outtextxy(g.cx, g.cy, label);
  }

  if (color) setcolor(WHITE);
  settextstyle(texttype.font, texttype.direction, texttype.charsize);
  settextjustify(texttype.horiz, texttype.vert);
}

void note(const char* note1, const char* note2) {
  if (color) {
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    setcolor(BLACK);
  }
  const WindowGeometry g = window_geometry();
  draw_window(g);
  settextjustify(CENTER_TEXT, CENTER_TEXT);
  // Five pixels either side of the centre whatever the font.
  outtextxy(g.cx, g.cy - 5, note1);
  outtextxy(g.cx, g.cy + 5, note2);
}

void hide_ellipse() {
  const WindowGeometry g = window_geometry();
  setcolor(BLACK);
  // While the pointer is over the window (or near it) the message stays.
  if (mouse.InBox(g.cx - 11 * g.w, g.cy - 3 * g.hite, g.cx + 11 * g.w, g.cy + 3 * g.hite)) return;
  donut_paste(g.cx - 10 * g.w, g.cy - 2 * g.hite);
}
