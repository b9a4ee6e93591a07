// BUTTON: the bevelled push buttons, the button panel and the redraw of the chart screen.
#include "dos/baseline.h"
#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "mouse/cursor.h"
#include "mouse/mouse.h"
#include "ui/ui.h"

void button(int left, int top, int width, int height, const char* val) {
  const int R = left + width;
  const int B = top + height;

  // The face is whatever lies beneath (the light grey panel); only the bevels are drawn.
  setfillstyle(SOLID_FILL, LIGHTGRAY);

  setcolor(WHITE);
  line(left, top, R, top);
  line(left, top + 1, R - 1, top + 1);
  line(left, top + 2, R - 2, top + 2);
  line(left, top, left, B);
  line(left + 1, top, left + 1, B - 1);
  line(left + 2, top, left + 2, B - 2);

  // The shaded edges come last, so they cover the corners they share with the lit ones.
  setcolor(BLACK);
  line(left, B, R, B);
  line(left + 1, B - 1, R, B - 1);
  line(left + 2, B - 2, R, B - 2);
  line(R, top, R, B);
  line(R - 1, top + 1, R - 1, B);
  line(R - 2, top + 2, R - 2, B);

  settextjustify(CENTER_TEXT, CENTER_TEXT);
  outtextxy(left + width / 2, top + height / 2, val);
}

void button_panel() {
  // Outlined in whatever colour the chart drawing left current.
  setfillstyle(SOLID_FILL, LIGHTGRAY);
  bar3d(MaxX - 101, MaxY - 61, MaxX, MaxY, 0, 0);
  button(MaxX - 95, MaxY - 58, 88, 18, "Old / New");
  button(MaxX - 95, MaxY - 39, 88, 18, "Backed Up?");
  button(MaxX - 95, MaxY - 20, 88, 18, "Exit");
  if (baseline_given()) {
    // Left of Exit, on a panel of its own that shares the panel's left edge.
    const hotspot h = grown_button();
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar3d(h.l - 6, h.t - 3, MaxX - 101, MaxY, 0, 0);
    button(h.l, h.t, h.r - h.l, h.b - h.t, growth_shown ? "Sizes?" : "Grown?");
  }
}

void draw_pie() {
  // With the mouse disabled its handler is off the driver, so nothing done during the redraw
  // is queued; the click counts go too.
  mouse.Disable();
  if (growth_shown)
    growth_pie();
  else
    make_pie();
  button_panel();
  mouse.Enable();
  mouse.SetGraphicsCursor(hand);
  mouse.Show();
  mouse.ClearBuffer();
  mouse.ClearEvent();
}
