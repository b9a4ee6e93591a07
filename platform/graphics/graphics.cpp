// The graphics library's global functions: the drawing state of the one screen, drawn into the
// machine's frame through the rasteriser.
#include "graphics/graphics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "raster/held_drawing.h"
#include "raster/image.h"
#include "raster/raster.h"
#include "raster/text.h"
#include "machine/machine.h"
#include "machine/trace.h"

namespace {

using pc::gfx::Point;
using pc::gfx::Rect;

constexpr int kAspectX = 7750, kAspectY = 10000;
constexpr int kMaxColor = 15;

// Everything the library remembers between calls but the error message (error_text()). Plain
// values only, so that the one state is set up at compile time, ready before any other object
// of the program is made, and each call reaches it without a check.
struct GraphicsState {
  bool open = false;
  int result = grOk;
  int color = kMaxColor;
  int fill_style = SOLID_FILL;
  int fill_color = kMaxColor;
  std::array<std::uint8_t, 8> user_pattern{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  int line_style = SOLID_LINE;
  unsigned line_pattern = 0xFFFF;
  int thickness = NORM_WIDTH;
  pc::gfx::TextStyle text{};
  viewporttype viewport{0, 0, pc::kScreenWidth - 1, pc::kScreenHeight - 1, 1};
  arccoordstype arc{};

  void reset_drawing_state() {
    const int keep_result = result;
    const bool keep_open = open;
    *this = GraphicsState{};
    result = keep_result;
    open = keep_open;
  }
};

constinit GraphicsState the_state;

GraphicsState& state() { return the_state; }

// grapherrormsg(grNotDetected) after initgraph could not open the display: with the host's reason.
std::string& error_text() {
  static std::string text;
  return text;
}

pc::Machine& machine() { return pc::Machine::instance(); }

// The clip rectangle in screen pixels: the viewport when it clips, otherwise the screen.
Rect clip_rect() {
  const viewporttype& vp = state().viewport;
  if (!vp.clip) return pc::gfx::kScreen;
  return {std::max(vp.left, 0), std::max(vp.top, 0), std::min(vp.right, pc::kScreenWidth - 1),
          std::min(vp.bottom, pc::kScreenHeight - 1)};
}

// Viewport coordinates to screen coordinates.
Point to_screen(int x, int y) { return {x + state().viewport.left, y + state().viewport.top}; }

std::uint8_t color_index(int color) { return std::uint8_t(color & kMaxColor); }

pc::gfx::Fill current_fill() {
  const GraphicsState& s = state();
  pc::gfx::Fill fill;
  fill.rows = s.fill_style == USER_FILL ? s.user_pattern : pc::gfx::fill_pattern(s.fill_style);
  fill.color = color_index(s.fill_color);
  fill.background = 0;
  return fill;
}

// The pixels a line of the current style sets, bit 15 first (see raster.h).
std::uint16_t line_bits() {
  switch (state().line_style) {
    case DOTTED_LINE: return 0xCCCC;   // two on, two off
    case CENTER_LINE: return 0xFF18;   // a long dash and a short one
    case DASHED_LINE: return 0xF8F8;   // five on, three off
    case USERBIT_LINE: return std::uint16_t(state().line_pattern);
    default: return 0xFFFF;
  }
}

int vertical_radius(int radius) {
  return int((long(radius) * kAspectX + kAspectY / 2) / kAspectY);
}

// Runs a drawing operation on the frame when graphics are open, then lets the machine present.
template <typename Draw>
void draw(Draw&& operation) {
  if (!state().open) return;
  pc::Machine& m = machine();
  operation(m.frame());
  m.frame_changed();
  m.service();
}

// The fronts of flat bar3d bars (depth 0) and font-0 texts are held back rather than drawn
// (raster/held_drawing.h): the machine has them drawn before anything reads, changes or presents
// the frame. Never destroyed, as the
// machine is not.
pc::gfx::HeldDrawing& held() {
  static pc::gfx::HeldDrawing& calls = *new pc::gfx::HeldDrawing;
  return calls;
}

void finish_held(pc::Frame& frame) {
  if (!held().empty()) held().finish(frame);
}

// Holds a drawing call when graphics are open, then lets the machine present, as draw() does.
template <typename Call>
void hold(Call&& call) {
  if (!state().open) return;
  pc::Machine& m = machine();
  if (held().full()) m.frame();  // draws what is held
  held().hold(std::forward<Call>(call));
  m.frame_changed();
  m.service();
}

void remember_arc(Point centre, int rx, int ry, int start_angle, int end_angle) {
  const pc::gfx::ArcEnds ends = pc::gfx::arc_ends(centre, rx, ry, start_angle, end_angle);
  const viewporttype& vp = state().viewport;
  state().arc = {centre.x - vp.left, centre.y - vp.top, ends.start.x - vp.left,
                 ends.start.y - vp.top, ends.end.x - vp.left, ends.end.y - vp.top};
}

void draw_arc(int x, int y, int stangle, int endangle, int rx, int ry) {
  if (!state().open) return;
  const Point centre = to_screen(x, y);
  remember_arc(centre, rx, ry, stangle, endangle);
  draw([&](pc::Frame& frame) {
    pc::gfx::ellipse_arc(frame, clip_rect(), centre, rx, ry, pc::gfx::make_arc(stangle, endangle),
                         color_index(state().color), state().thickness);
  });
}

void draw_pie(int x, int y, int stangle, int endangle, int rx, int ry) {
  if (!state().open) return;
  const Point centre = to_screen(x, y);
  remember_arc(centre, rx, ry, stangle, endangle);
  draw([&](pc::Frame& frame) {
    pc::gfx::pie_slice(frame, clip_rect(), centre, rx, ry, stangle, endangle, current_fill(),
                       color_index(state().color), state().thickness);
  });
}

const char* message_for(int code) {
  switch (code) {
    case grOk: return "No error";
    case grNoInitGraph: return "Graphics not initialized (use initgraph)";
    case grNotDetected: return "Graphics hardware not detected";
    case grFileNotFound: return "Device driver file not found";
    case grInvalidDriver: return "Invalid device driver file";
    case grNoLoadMem: return "Not enough memory to load driver";
    case grNoScanMem: return "Out of memory in scan fill";
    case grNoFloodMem: return "Out of memory in flood fill";
    case grFontNotFound: return "Font file not found";
    case grNoFontMem: return "Not enough memory to load font";
    case grInvalidMode: return "Invalid graphics mode for selected driver";
    case grError: return "Graphics error";
    case grIOerror: return "Graphics I/O error";
    case grInvalidFont: return "Invalid font file";
    case grInvalidFontNum: return "Invalid font number";
    case grInvalidVersion: return "Invalid file version number";
    default: return "Unknown graphics error";
  }
}

}  // namespace

// The driver and font are linked in; these functions only name them for registration.
void EGAVGA_driver() {}
void triplex_font() {}

int registerbgidriver(void (*driver)()) {
  if (driver != &EGAVGA_driver) return state().result = grInvalidDriver;
  return VGA;
}

int registerbgifont(void (*font)()) {
  if (font != &triplex_font) return state().result = grInvalidFont;
  return TRIPLEX_FONT;
}

void detectgraph(int* graphdriver, int* graphmode) {
  if (machine().settings().video == pc::Video::none) {
    *graphdriver = grNotDetected;
    state().result = grNotDetected;
    return;
  }
  *graphdriver = VGA;
  *graphmode = VGAHI;
}

void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
  GraphicsState& s = state();
  error_text().clear();
  if (*graphdriver == DETECT) {
    detectgraph(graphdriver, graphmode);
    if (*graphdriver < 0) return;
    *graphmode = VGAMED;  // the 640 by 350 mode is the only one this screen has
  }
  // No adapter, or a driver number that is detectgraph's failure: nothing to open.
  if (machine().settings().video == pc::Video::none || *graphdriver < 0) {
    s.result = *graphdriver = grNotDetected;
    return;
  }
  if (*graphdriver != VGA && *graphdriver != EGA) {
    // Any other adapter would need its driver file, and there is none.
    s.result = *graphdriver = grFileNotFound;
    return;
  }
  if ((*graphdriver == VGA && *graphmode != VGAMED) || (*graphdriver == EGA && *graphmode != EGAHI)) {
    s.result = *graphdriver = grInvalidMode;
    return;
  }
  std::string why;
  if (!s.open && !machine().host().open_display(why)) {
    s.result = *graphdriver = grNotDetected;
    error_text() = std::string(message_for(grNotDetected)) + (why.empty() ? "" : ": " + why);
    return;
  }
  s.open = true;
  s.reset_drawing_state();
  s.result = grOk;
  pc::Machine& m = machine();
  m.set_held_drawing(finish_held);
  m.frame().pixels.fill(0);
  m.frame_changed();
  m.service();
}

int graphresult() {
  const int result = state().result;
  state().result = grOk;
  return result;
}

const char* grapherrormsg(int errorcode) {
  if (errorcode == grNotDetected && !error_text().empty()) return error_text().c_str();
  return message_for(errorcode);
}

void closegraph() {
  GraphicsState& s = state();
  if (!s.open) return;
  s.open = false;
  machine().host().close_display();
}

int getmaxx() { return pc::kScreenWidth - 1; }
int getmaxy() { return pc::kScreenHeight - 1; }
int getmaxcolor() { return kMaxColor; }

void getaspectratio(int* xasp, int* yasp) {
  *xasp = kAspectX;
  *yasp = kAspectY;
}

void getviewsettings(viewporttype* viewport) { *viewport = state().viewport; }

void setviewport(int left, int top, int right, int bottom, int clip) {
  if (left < 0 || top < 0 || right >= pc::kScreenWidth || bottom >= pc::kScreenHeight ||
      left > right || top > bottom) {
    state().result = grError;
    return;
  }
  state().viewport = {left, top, right, bottom, clip};
}

void setcolor(int color) { state().color = color_index(color); }
int getcolor() { return state().color; }

void setfillstyle(int pattern, int color) {
  if (pattern < EMPTY_FILL || pattern > USER_FILL) {
    state().result = grError;
    return;
  }
  state().fill_style = pattern;
  state().fill_color = color_index(color);
}

void setfillpattern(const char* upattern, int color) {
  if (!upattern) {
    state().result = grError;
    return;
  }
  for (std::size_t row = 0; row < 8; ++row) state().user_pattern[row] = std::uint8_t(upattern[row]);
  state().fill_style = USER_FILL;
  state().fill_color = color_index(color);
}

void getfillsettings(fillsettingstype* fillinfo) {
  fillinfo->pattern = state().fill_style;
  fillinfo->color = state().fill_color;
}

void setlinestyle(int linestyle, unsigned upattern, int thickness) {
  if (linestyle < SOLID_LINE || linestyle > USERBIT_LINE ||
      (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
    state().result = grError;
    return;
  }
  state().line_style = linestyle;
  state().line_pattern = upattern;
  state().thickness = thickness;
}

void getlinesettings(linesettingstype* lineinfo) {
  lineinfo->linestyle = state().line_style;
  lineinfo->upattern = state().line_pattern;
  lineinfo->thickness = state().thickness;
}

void settextstyle(int font, int direction, int charsize) {
  pc::gfx::TextStyle& t = state().text;
  if (font < DEFAULT_FONT || font > SMALL_FONT) {
    state().result = grInvalidFontNum;
    font = DEFAULT_FONT;
  }
  t.font = font;
  t.direction = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
  t.size = std::clamp(charsize, 0, 10);
}

void settextjustify(int horiz, int vert) {
  if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
    state().result = grError;
    return;
  }
  state().text.horiz = horiz;
  state().text.vert = vert;
}

void gettextsettings(textsettingstype* texttypeinfo) {
  const pc::gfx::TextStyle& t = state().text;
  *texttypeinfo = {t.font, t.direction, t.size, t.horiz, t.vert};
}

void putpixel(int x, int y, int color) {
  draw([&](pc::Frame& frame) {
    const Point p = to_screen(x, y);
    pc::gfx::put_pixel(frame, clip_rect(), p.x, p.y, color_index(color));
  });
}

unsigned getpixel(int x, int y) {
  if (!state().open) return 0;
  const Point p = to_screen(x, y);
  if (p.x < 0 || p.x >= pc::kScreenWidth || p.y < 0 || p.y >= pc::kScreenHeight) return 0;
  return machine().frame().row(p.y)[p.x];
}

void line(int x1, int y1, int x2, int y2) {
  draw([&](pc::Frame& frame) {
    pc::gfx::line(frame, clip_rect(), to_screen(x1, y1), to_screen(x2, y2),
                  color_index(state().color), state().thickness, line_bits());
  });
}

void rectangle(int left, int top, int right, int bottom) {
  draw([&](pc::Frame& frame) {
    const Point a = to_screen(left, top), b = to_screen(right, bottom);
    pc::gfx::rectangle(frame, clip_rect(), {a.x, a.y, b.x, b.y}, color_index(state().color),
                       state().thickness, line_bits());
  });
}

void bar(int left, int top, int right, int bottom) {
  draw([&](pc::Frame& frame) {
    const Point a = to_screen(left, top), b = to_screen(right, bottom);
    pc::gfx::fill_rect(frame, clip_rect(), {a.x, a.y, b.x, b.y}, current_fill());
  });
}

void bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
  if (!state().open) return;
  const Rect clip = clip_rect();
  const std::uint8_t color = color_index(state().color);
  const int thickness = state().thickness;
  const std::uint16_t bits = line_bits();
  const Point a = to_screen(left, top), b = to_screen(right, bottom);
  const Rect front{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  if (depth <= 0) {  // the front alone
    hold(pc::gfx::HeldBar{clip, front, current_fill(), color, thickness, bits});
    return;
  }
  draw([&](pc::Frame& frame) {
    pc::gfx::outlined_bar(frame, clip, front, current_fill(), color, thickness, bits);
    // The side, and the top when asked for, recede up and to the right at three quarters of
    // the depth in height.
    const int rise = depth * 3 / 4;
    const Point back_bottom{front.right + depth, front.bottom - rise};
    const Point back_top{front.right + depth, front.top - rise};
    pc::gfx::line(frame, clip, {front.right, front.bottom}, back_bottom, color, thickness, bits);
    pc::gfx::line(frame, clip, back_bottom, back_top, color, thickness, bits);
    if (topflag) {
      pc::gfx::line(frame, clip, {front.right, front.top}, back_top, color, thickness, bits);
      pc::gfx::line(frame, clip, {front.left, front.top}, {front.left + depth, front.top - rise},
                    color, thickness, bits);
      pc::gfx::line(frame, clip, {front.left + depth, front.top - rise}, back_top, color, thickness, bits);
    }
  });
}

void circle(int x, int y, int radius) {
  draw([&](pc::Frame& frame) {
    pc::gfx::ellipse_arc(frame, clip_rect(), to_screen(x, y), radius, vertical_radius(radius),
                         pc::gfx::Arc{}, color_index(state().color), state().thickness);
  });
}

void arc(int x, int y, int stangle, int endangle, int radius) {
  draw_arc(x, y, stangle, endangle, radius, vertical_radius(radius));
}

void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius) {
  draw_arc(x, y, stangle, endangle, xradius, yradius);
}

void fillellipse(int x, int y, int xradius, int yradius) {
  draw([&](pc::Frame& frame) {
    const Rect clip = clip_rect();
    const Point centre = to_screen(x, y);
    pc::gfx::fill_ellipse_slice(frame, clip, centre, xradius, yradius, pc::gfx::Arc{}, current_fill());
    pc::gfx::ellipse_arc(frame, clip, centre, xradius, yradius, pc::gfx::Arc{},
                         color_index(state().color), state().thickness);
  });
}

void pieslice(int x, int y, int stangle, int endangle, int radius) {
  draw_pie(x, y, stangle, endangle, radius, vertical_radius(radius));
}

void getarccoords(arccoordstype* arccoords) { *arccoords = state().arc; }

void clearviewport() {
  if (!state().open) return;
  machine().trace().clear();
  draw([&](pc::Frame& frame) {
    const viewporttype& vp = state().viewport;
    pc::gfx::Fill background;
    background.rows.fill(0);
    background.background = 0;
    pc::gfx::fill_rect(frame, pc::gfx::kScreen, {vp.left, vp.top, vp.right, vp.bottom}, background);
  });
}

void cleardevice() {
  draw([&](pc::Frame& frame) { frame.pixels.fill(0); });
}

void outtextxy(int x, int y, const char* textstring) {
  if (!state().open) return;
  const GraphicsState& s = state();
  const std::string_view text = textstring;
  pc::Trace& trace = machine().trace();
  if (trace.enabled()) {
    trace.text(x, y, s.text.horiz, s.text.vert, s.text.font, s.text.size, s.color, text);
  }
  const Point p = to_screen(x, y);
  // Font 0 keeps within the text's box, which a bar drawn later may then cover whole. (Far off
  // the screen the box is not worked out, and a long text is not held: such texts are drawn at
  // once.)
  constexpr int kFar = 1 << 20;
  if (s.text.font == 0 && std::abs(p.x) < kFar && std::abs(p.y) < kFar &&
      text.size() <= pc::gfx::HeldText::kLongest) {
    pc::gfx::HeldText held_text{clip_rect(), p, s.text, color_index(s.color), std::uint8_t(text.size())};
    std::copy(text.begin(), text.end(), held_text.bytes);
    hold(held_text);
    return;
  }
  draw([&](pc::Frame& frame) {
    pc::gfx::draw_text(frame, clip_rect(), p.x, p.y, s.text, color_index(s.color), text);
  });
}

int textwidth(const char* textstring) { return pc::gfx::text_width(state().text, textstring); }
int textheight(const char* textstring) { return pc::gfx::text_height(state().text, textstring); }
int textmissing(int font, const char* textstring) {
  return pc::gfx::missing_characters(font, textstring);
}

unsigned imagesize(int left, int top, int right, int bottom) {
  return pc::gfx::image_size({left, top, right, bottom});
}

void getimage(int left, int top, int right, int bottom, void* bitmap) {
  const Point a = to_screen(left, top), b = to_screen(right, bottom);
  if (!state().open) {
    // Nothing is on the screen: the image is all black, of the size asked for.
    static const pc::Frame blank{};
    pc::gfx::get_image(blank, {a.x, a.y, b.x, b.y}, static_cast<std::uint8_t*>(bitmap));
    return;
  }
  pc::gfx::get_image(machine().frame(), {a.x, a.y, b.x, b.y}, static_cast<std::uint8_t*>(bitmap));
  machine().service();
}

void putimage(int left, int top, const void* bitmap, int op) {
  draw([&](pc::Frame& frame) {
    const Point p = to_screen(left, top);
    pc::gfx::put_image(frame, pc::gfx::kScreen, p.x, p.y, static_cast<const std::uint8_t*>(bitmap), op);
  });
}
