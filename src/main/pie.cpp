// The relative-size chart: slices of the current directory and its subdirectories, their labels
// around an exploded pie, the page box of the tiny ones, and the saved middle for the tooltips.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "dos/baseline.h"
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
std::vector<slice_numbers> pie_numbers;
chart_rest pie_rest;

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

// Left edge of the page box's name column, in the current text style.
int page_column() { return MaxX - textwidth("XXXXXXXXXX") - upoff_image_width; }

// Offsets of the first byte of each character of `text` (UTF-8 continuation bytes are 10xxxxxx).
std::vector<std::size_t> character_starts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

int width_of(const std::string& text) { return textwidth(text.c_str()); }

}  // namespace

std::string shown_name(const char* name) {
  std::string whole(name ? name : "");
  const std::vector<std::size_t> starts = character_starts(whole);
  if (starts.size() <= static_cast<std::size_t>(kShownNameLength)) return whole;
  return whole.substr(0, starts[kShownNameLength - 1]) + "~";
}

std::string fitted_name(const char* name, int width) {
  std::string shown = shown_name(name);
  if (width_of(shown) <= width) return shown;
  const std::string whole(name ? name : "");
  const std::vector<std::size_t> starts = character_starts(whole);
  for (std::size_t keep = std::min<std::size_t>(starts.size(), kShownNameLength - 1); keep > 0;
       --keep) {
    std::string cut = whole.substr(0, starts[keep]) + "~";
    if (width_of(cut) <= width) return cut;
  }
  return width_of("~") <= width ? "~" : "";
}

namespace {

// The text as the font in force draws it: each character the font lacks as "?".
std::string as_drawn(const std::string& text) {
  textsettingstype style{};
  gettextsettings(&style);
  const std::vector<std::size_t> starts = character_starts(text);
  std::string drawn;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    const std::string piece = text.substr(starts[i], end - starts[i]);
    drawn += textmissing(style.font, piece.c_str()) > 0 ? "?" : piece;
  }
  return drawn;
}

// The first characters of `name` that a tail of `tail_length` characters keeps, so that the two
// together are at most kShownNameLength - 1 characters.
std::string tail_stem(const std::string& name, std::size_t tail_length) {
  const std::vector<std::size_t> starts = character_starts(name);
  const std::size_t keep = std::min(starts.size(), kShownNameLength - 1 - tail_length);
  return name.substr(0, keep < starts.size() ? starts[keep] : name.size());
}

// The name's first characters and the tail "~N", together at most kShownNameLength - 1
// characters: never wider than the name's shown form.
std::string with_tail(const std::string& name, int n) {
  const std::string tail = "~" + std::to_string(n);
  return tail_stem(name, tail.size()) + tail;
}

bool has_tail(const std::string& label, const char* name) { return label != shown_name(name); }

// Where a form reads (as drawn) as an earlier one, it becomes the first of candidate(i, 1),
// candidate(i, 2), ... that reads as no form and as no candidate taken before.
// `stem`, where given, names what candidate(i, n) reads as apart from n: two calls that give the
// same stem for the same n give candidates that read the same. Each stem then keeps the next n
// to try, so that many forms of one stem are told apart in time in proportion to their number
// rather than each trying again the tails the others took. What is tried and found taken stays
// taken, so the forms are the ones trying every n from 1 would give.
void tell_apart(std::vector<std::string>& forms,
                const std::function<std::string(std::size_t, int)>& candidate,
                const std::function<std::string(std::size_t, int)>& stem = nullptr) {
  std::unordered_set<std::string> plain, taken;
  std::unordered_map<std::string, int> next_to_try;
  for (const std::string& form : forms) plain.insert(as_drawn(form));
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (taken.insert(as_drawn(forms[i])).second) continue;  // the first to read so keeps it
    for (int n = 1;; ++n) {
      int* next = nullptr;
      while (stem) {  // past the tails of this stem found taken; a jump may change the stem
        next = &next_to_try[stem(i, n)];
        if (*next <= n) break;
        n = *next;
      }
      if (next) *next = n + 1;
      std::string tailed = candidate(i, n);
      const std::string key = as_drawn(tailed);
      if (!plain.count(key) && taken.insert(key).second) {
        forms[i] = std::move(tailed);
        break;
      }
    }
  }
}

// The names the chart on screen shows for its entries.
std::unordered_map<const Tlist*, std::string> chart_names;

}  // namespace

std::vector<const Tlist*> children_of(const Tlist* dir) {
  std::vector<const Tlist*> children;
  if (!dir || !dir->Next || dir->Next->Level <= dir->Level) return children;
  for (const Tlist* child = dir->Next; child; child = child->ASib) children.push_back(child);
  return children;
}

std::vector<std::string> sibling_names(const std::vector<const Tlist*>& siblings) {
  std::vector<std::string> shown;
  shown.reserve(siblings.size());
  for (const Tlist* s : siblings) shown.push_back(shown_name(s->Name));
  tell_apart(
      shown, [&](std::size_t i, int n) { return with_tail(siblings[i]->Name, n); },
      [&](std::size_t i, int n) {
        const std::size_t tail_length = std::to_string(n).size() + 1;
        return std::to_string(tail_length) + ":" +
               as_drawn(tail_stem(siblings[i]->Name, tail_length));
      });
  return shown;
}

std::string sibling_label(const Tlist* dir) {
  if (!dir->Prev || !dir->Parent) return shown_name(dir->Name);
  const std::vector<const Tlist*> siblings = children_of(dir->Parent);
  const std::vector<std::string> names = sibling_names(siblings);
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] == dir) return names[i];
  }
  return shown_name(dir->Name);
}

std::string chart_name(const Tlist* entry) {
  const auto found = chart_names.find(entry);
  return found != chart_names.end() ? found->second : shown_name(entry->Name);
}

std::string fitted_label(const char* name, const std::string& label, int width) {
  if (!has_tail(label, name)) return fitted_name(name, width);
  if (width_of(label) <= width) return label;
  const std::size_t mark = label.rfind('~');
  const std::string tail = label.substr(mark);
  const std::vector<std::size_t> starts = character_starts(label.substr(0, mark));
  for (std::size_t keep = starts.size(); keep-- > 0;) {
    std::string cut = label.substr(0, starts[keep]) + tail;
    if (width_of(cut) <= width) return cut;
  }
  return tail;
}

std::string whole_name(const char* name, int width) {
  const std::string whole(name ? name : "");
  const std::vector<std::size_t> starts = character_starts(whole);
  const std::size_t n = starts.size();
  std::string count;
  if (textmissing(DEFAULT_FONT, whole.c_str()) > 0) {
    count = " (" + std::to_string(n) + (n == 1 ? " character)" : " characters)");
  }
  if (width_of(whole + count) <= width) return whole + count;
  // The most characters that fit, as many from the end as from the start (one more there).
  for (std::size_t keep = n; keep-- > 0;) {
    const std::size_t front = (keep + 1) / 2, back = keep / 2;
    const std::string cut =
        whole.substr(0, starts[front]) + "..." + (back ? whole.substr(starts[n - back]) : "") +
        count;
    if (width_of(cut) <= width) return cut;
  }
  return "..." + count;
}

std::string corner_path(const Tlist* dir, const std::string& whole, const std::string& rest,
                        int width) {
  const auto fits = [&](const std::string& path) { return width_of(path + rest) <= width; };
  if (fits(whole)) return whole;

  // The names from the top level down to the directory's own, as the whole path has them.
  std::vector<std::string> names;
  for (const Tlist* curr = dir; curr && curr->Prev; curr = curr->Parent) {
    names.emplace_back(curr->Name);
  }
  std::reverse(names.begin(), names.end());
  const std::string drive = whole.substr(0, std::min<std::size_t>(3, whole.size()));
  if (names.empty()) return whole;
  const std::size_t n = names.size();

  // The drive, the first directory when it is kept, "...\" where names are left out, and the last
  // `last` names, the directory's own in the given form.
  const auto compose = [&](const std::string& own, bool first, std::size_t last) {
    std::string path = drive;
    std::size_t from = n - last;
    if (first && from > 0) path += names[0] + "\\";
    if (from > (first ? 1u : 0u)) path += "...\\";
    for (std::size_t i = from; i < n; ++i) path += (i + 1 == n ? own : names[i]) + "\\";
    return path;
  };
  const std::string own_label = sibling_label(dir);
  for (const std::string& own : {names.back(), own_label}) {
    for (const bool first : {true, false}) {
      for (std::size_t last = n; last >= 1; --last) {
        const std::string path = compose(own, first, last);
        if (fits(path)) return path;
      }
    }
  }
  // Even the drive and the shortened own name are too wide: the name is cut to what is left.
  const std::string frame = compose("", false, 1);
  return drive + (n > 1 ? "...\\" : "") +
         fitted_label(dir->Name, own_label, width - width_of(frame + rest)) + "\\";
}

int slice_percent(double v, double T) {
  if (T == 0) return 100;
  // Rounded to double before ceil, so that 7 of 100 gives 7 and not 8.
  return static_cast<int>(
      std::ceil(static_cast<double>(static_cast<long double>(v) / static_cast<long double>(T) *
                                    100.0L)));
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
  s.perc = slice_percent(v, T);
  // A slice of one degree does not move the start: it is drawn over the start of the next one.
  if (s.pie > 1) stangle += s.pie;
  return s;
}

namespace {

// Exact share of the circle, as next_slice forms it.
float exact_degrees(double v, double T) {
  return T == 0 ? 360.0f
                : static_cast<float>(static_cast<long double>(v) / static_cast<long double>(T) *
                                     360.0L);
}

// Whole degrees as the slices round: a fraction above one half rounds up, any other down.
int whole_degrees(double degrees) {
  double whole = 0;
  const double fraction = std::modf(degrees, &whole);
  return static_cast<int>(fraction > 0.5 ? std::ceil(degrees) : std::floor(degrees));
}

}  // namespace

std::vector<slice_numbers> chart_numbers(const std::vector<double>& values, double T) {
  std::vector<slice_numbers> slices;
  slices.reserve(values.size());
  float precis = 0.0f;
  int stangle = 0;
  for (double v : values) slices.push_back(next_slice(v, T, precis, stangle));
  fit_to_circle(slices, values, T);
  return slices;
}

void fit_to_circle(std::vector<slice_numbers>& slices, const std::vector<double>& values,
                   double T) {
  const std::size_t n = slices.size();
  // The first slice that would end past 360; every later one does too, since starts never go
  // back. When the one before it ended exactly at 360 it joins in, so that no slice starts at 360.
  std::size_t k = 0;
  while (k < n && slices[k].fill_stangle + slices[k].pie <= 360) ++k;
  if (k == n) return;
  if (slices[k].fill_stangle >= 360) --k;

  const int begin = slices[k].fill_stangle;
  const int room = 360 - begin;
  double shares = 0;
  for (std::size_t j = k; j < n; ++j) shares += exact_degrees(values[j], T);
  double share_so_far = 0;
  int start = begin;
  for (std::size_t j = k; j < n; ++j) {
    share_so_far += exact_degrees(values[j], T);
    const int later = static_cast<int>(n - 1 - j);
    int end = 360;
    if (later > 0) {
      const int proportional =
          begin + (shares > 0 ? whole_degrees(share_so_far / shares * room)
                              : static_cast<int>((j - k + 1) * room / (n - k)));
      // At least a degree of its own, but a degree left for every later slice.
      end = std::min(std::max(proportional, start + 1), 360 - later);
    }
    slice_numbers& s = slices[j];
    s.fill_stangle = s.stangle = start;
    if (end > start) {
      s.pie = end - start;
      s.xyz = end;
      s.midway = start + s.pie / 2;
      start = end;
    } else {
      s.pie = 1;
      s.xyz = start + 1;
      s.midway = start;
    }
  }
}

slice_numbers rest_of_circle(const std::vector<slice_numbers>& slices) {
  int end = 0;
  for (const slice_numbers& s : slices) end = std::max(end, s.xyz);
  slice_numbers rest{};
  if (slices.empty() || end >= 360) return rest;
  rest.pie = 360 - end;
  rest.fill_stangle = rest.stangle = end;
  rest.xyz = 360;
  rest.midway = end + rest.pie / 2;
  return rest;
}

bool boxes_overlap(const pixel_box& a, const pixel_box& b) {
  return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
}

namespace {

// Where and how one label is drawn when anchored on a given row.
struct label_geometry {
  int tx, ty, horiz, vert;  // the text's point and justification
  pixel_box text;           // the pixels of the text
  pixel_box stored;         // the rectangle stored for the mouse
  bool near;                // right-hand quarters: the anchor is too close to the rim
};

label_geometry geometry_at(int midway, label_point rim, int xend, int yend, int L,
                           const label_metrics& m) {
  const int x = rim.x, th = m.th, W12 = m.W12;
  label_geometry g{};
  g.ty = yend;
  if (midway < 90 || midway >= 270) {
    const bool upper = midway < 90;
    g.horiz = RIGHT_TEXT;
    g.vert = upper ? CENTER_TEXT : TOP_TEXT;
    g.near = xend - W12 < x;
    int right;
    if (g.near) {
      right = upper ? x + W12 : x;
      g.stored = {upper ? x + W12 - L : x - W12 - L, yend - th / 2, right, yend + th / 2};
    } else {
      right = xend;
      g.stored = {xend - L, yend - th / 2, xend, yend + th / 2};
    }
    g.tx = right;
    const int top = upper ? yend - th / 2 : yend;
    g.text = {right - L + 1, top, right + 1, top + th};
  } else {
    const bool upper = midway < 180;
    g.horiz = LEFT_TEXT;
    g.vert = upper ? CENTER_TEXT : TOP_TEXT;
    g.tx = xend;
    const int top = upper ? yend - th / 2 : yend;
    g.text = {xend, top, xend + L, top + th};
    g.stored = upper ? pixel_box{xend, yend - th / 2, xend + L, yend + th / 2}
                     : pixel_box{xend, yend, xend + L, yend + th};
  }
  return g;
}

// Whether any pixel of `box` lies inside the ellipse round (cx, cy) with radii rx and ry.
bool box_in_ellipse(const pixel_box& box, int cx, int cy, int rx, int ry) {
  if (rx <= 0 || ry <= 0) return false;
  // The box's point nearest the centre, in units of the radii.
  const double dx = std::clamp(cx, box.l, box.r - 1) - cx;
  const double dy = std::clamp(cy, box.t, box.b - 1) - cy;
  return (dx / rx) * (dx / rx) + (dy / ry) * (dy / ry) < 1.0;
}

pixel_box bounds(const pixel_box& a, const pixel_box& b) {
  return {std::min(a.l, b.l), std::min(a.t, b.t), std::max(a.r, b.r), std::max(a.b, b.b)};
}

}  // namespace

namespace {

// The leader lines of a label placed with geometry `g` at (xend, yend), in the order they are
// drawn: from the rim straight up or down to the label's row and along it (right-hand quarters,
// near the rim), from the rim to W12 short of the anchor and along the row to the text (far from
// it), or from the rim to the text's right end (left-hand quarters).
std::vector<leader_line> leaders_of(const label_geometry& g, int midway, label_point rim,
                                    int xend, int yend, int L, const label_metrics& m) {
  const int x = rim.x, y = rim.y;
  if (midway < 90 || midway >= 270) {
    if (g.near) {
      std::vector<leader_line> lines{{{x, y}, {x, yend}}};
      if (midway < 90) lines.push_back({{x, yend}, {x + m.w12 - L, yend}});
      return lines;
    }
    return {{{xend - m.W12, yend}, {x, y}}, {{xend - m.W12, yend}, {xend - L, yend}}};
  }
  return {{{x, y}, {xend + L, yend}}};
}

// Whether the line (both ends included) passes through a pixel of `box`.
bool line_meets(const leader_line& line, const pixel_box& box) {
  if (std::max(line.from.x, line.to.x) < box.l || std::min(line.from.x, line.to.x) >= box.r ||
      std::max(line.from.y, line.to.y) < box.t || std::min(line.from.y, line.to.y) >= box.b)
    return false;
  const int dx = line.to.x - line.from.x, dy = line.to.y - line.from.y;
  const int steps = std::max(std::abs(dx), std::abs(dy));
  for (int i = 0; i <= steps; ++i) {
    const int px = line.from.x + (steps ? static_cast<int>(std::lround(1.0 * dx * i / steps)) : 0);
    const int py = line.from.y + (steps ? static_cast<int>(std::lround(1.0 * dy * i / steps)) : 0);
    if (px >= box.l && px < box.r && py >= box.t && py < box.b) return true;
  }
  return false;
}

// Whether any pixel of `box` is one a slice fills.
bool on_slices(const pixel_box& box, const label_layout& layout) {
  if (layout.filled.empty()) return false;
  const int width = layout.max_x + 1, height = layout.max_y + 1;
  for (int py = std::max(box.t, 0); py < std::min(box.b, height); ++py) {
    for (int px = std::max(box.l, 0); px < std::min(box.r, width); ++px) {
      if (layout.filled[static_cast<std::size_t>(py) * width + px]) return true;
    }
  }
  return false;
}

// Whether the text of a label with geometry `g` lies on a leader line drawn before.
bool on_lines(const label_geometry& g, const label_layout& layout) {
  for (const leader_line& drawn : layout.leaders) {
    if (line_meets(drawn, g.text)) return true;
  }
  return false;
}

// The first label placed before that one of `lines` crosses; null when none.
const label_layout::placed* crossed_by(const std::vector<leader_line>& lines,
                                       const label_layout& layout) {
  for (const label_layout::placed& other : layout.labels) {
    for (const leader_line& own : lines) {
      if (line_meets(own, other.text)) return &other;
    }
  }
  return nullptr;
}

}  // namespace

bool place_label(Tlist* entry, const std::string& label, int midway, label_point rim,
                 label_point anchor, const label_metrics& m, label_layout& layout) {
  const int L = textwidth(label.c_str());
  const int x = rim.x, y = rim.y;
  const bool right_side = midway < 90 || midway >= 270;
  const bool upper = midway < 180;
  // Right-hand labels are pulled in towards the pie by W12; labels run upwards on the right-hand
  // side and downwards on the left as the slices are drawn.
  int xend = right_side ? anchor.x - m.W12 : anchor.x;
  const int step = right_side ? -m.th : m.th;
  int yend = anchor.y;

  // Whether the label at (xend, yend) stays on the screen and in its half; `met` and `blocked`
  // tell whether it overlaps a label placed before or what no label may cover.
  label_geometry g{};
  const label_layout::placed* met = nullptr;
  bool blocked = false;
  const auto try_at = [&](int at_x, int at_y) {
    g = geometry_at(midway, rim, at_x, at_y, L, m);
    const pixel_box whole = bounds(g.text, g.stored);
    const bool on_screen = whole.l >= 0 && whole.t >= 0 && whole.r <= layout.max_x + 1 &&
                           whole.b <= layout.max_y + 1;
    const bool in_half = upper ? at_y <= layout.ycenter : at_y >= layout.ycenter;
    met = nullptr;
    for (const label_layout::placed& other : layout.labels) {
      if (boxes_overlap(g.text, other.text) || boxes_overlap(g.stored, other.stored)) {
        met = &other;
        break;
      }
    }
    blocked = false;
    for (const pixel_box& obstacle : layout.obstacles) blocked |= boxes_overlap(whole, obstacle);
    return on_screen && in_half;
  };

  std::vector<leader_line> lines;
  for (;;) {
    if (!try_at(xend, yend)) return false;
    const bool in_pie = yend != anchor.y && box_in_ellipse(bounds(g.text, g.stored), layout.xcenter,
                                                           layout.ycenter, layout.pie_rx,
                                                           layout.pie_ry);
    if (in_pie) return false;
    if (!met && !blocked) {
      // A leader line of its own across a label placed before is met as that label is; a leader
      // line drawn before across its text blocks it.
      lines = leaders_of(g, midway, rim, xend, yend, L, m);
      met = crossed_by(lines, layout);
      blocked = !met && on_lines(g, layout);
      if (!met && !blocked) break;
    }
    // One text line past the label met, or, where that would not move it on, one line on from
    // where it stands.
    const int past = met ? met->yend + step : yend + step;
    const bool onwards = right_side ? past < yend : past > yend;
    yend = onwards ? past : yend + step;
  }

  // A label on a slice moves outward along its leader line, a pixel at a time, until it is clear
  // of the slices and of all the above; it is listed in the page box where it would leave the
  // screen or its half first. Outward is from the rim towards the label's end of the line; for a
  // leader running straight up or down from the rim, away from the pie's centre row (the label
  // then moves past the rim if need be).
  if (on_slices(g.text, layout)) {
    double ux = 0, uy = upper ? -1 : 1;
    if (!(right_side && g.near)) {
      const label_point reach = lines.front().from.x == x && lines.front().from.y == y
                                    ? lines.front().to
                                    : lines.front().from;
      const double length = std::hypot(reach.x - x, reach.y - y);
      if (length > 0) {
        ux = (reach.x - x) / length;
        uy = (reach.y - y) / length;
      }
    }
    const int from_x = xend, from_y = yend;
    for (int t = 1;; ++t) {
      const int at_x = from_x + static_cast<int>(std::lround(t * ux));
      const int at_y = from_y + static_cast<int>(std::lround(t * uy));
      if (!try_at(at_x, at_y)) return false;
      if (met || blocked || on_slices(g.text, layout) || on_lines(g, layout)) continue;
      lines = leaders_of(g, midway, rim, at_x, at_y, L, m);
      if (!crossed_by(lines, layout)) {
        xend = at_x;
        yend = at_y;
        break;
      }
    }
  }

  settextjustify(g.horiz, g.vert);
  for (const leader_line& l : lines) line(l.from.x, l.from.y, l.to.x, l.to.y);
  outtextxy(g.tx, g.ty, label.c_str());
  if (entry) store_rect(entry, g.stored.l, g.stored.r, g.stored.t, g.stored.b);
  layout.labels.push_back({g.text, g.stored, yend});
  layout.leaders.insert(layout.leaders.end(), lines.begin(), lines.end());
  return true;
}

double middle_radians(int midway) {
  return static_cast<double>(midway * static_cast<long double>(chart_pi) / 180.0L);
}

label_point exploded_centre(int midway, int xcenter, int ycenter) {
  const double angle = middle_radians(midway);
  return {xcenter + static_cast<int>(std::cos(angle) * iradius),
          ycenter - static_cast<int>(std::sin(angle) * iradius * AspectRatio)};
}

std::vector<std::uint8_t> slice_pixels(const std::vector<slice_numbers>& slices, int xcenter,
                                       int ycenter, int width, int height) {
  std::vector<std::uint8_t> filled(static_cast<std::size_t>(width) * height, 0);
  int xasp = 0, yasp = 1;
  getaspectratio(&xasp, &yasp);
  const int rx = static_cast<int>(radius);
  const int ry = static_cast<int>(std::lround(static_cast<double>(rx) * xasp / yasp));
  const double ex = rx + 0.5, ey = ry + 0.5;
  const auto mark = [&](int px, int py) {
    // A pixel more all round, for the outline and the radii drawn along the edges.
    for (int qy = py - 1; qy <= py + 1; ++qy) {
      for (int qx = px - 1; qx <= px + 1; ++qx) {
        if (qx >= 0 && qx < width && qy >= 0 && qy < height)
          filled[static_cast<std::size_t>(qy) * width + qx] = 1;
      }
    }
  };
  std::vector<std::array<int, 3>> seen;  // slices drawn over one another are looked at once
  for (const slice_numbers& s : slices) {
    if (s.pie <= 0) continue;
    const std::array<int, 3> key{s.stangle, s.xyz, s.midway};
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    const label_point c = exploded_centre(s.midway, xcenter, ycenter);
    const int sweep = s.xyz - s.stangle;
    // The slice lies within the box of its centre, its arc's ends and the ellipse's extremes
    // its angles pass.
    int l = c.x, r = c.x, t = c.y, b = c.y;
    const auto take = [&](double degrees) {
      const double a = degrees * std::acos(-1.0) / 180.0;
      const int px = c.x + static_cast<int>(std::lround(rx * std::cos(a)));
      const int py = c.y - static_cast<int>(std::lround(ry * std::sin(a)));
      l = std::min(l, px);
      r = std::max(r, px);
      t = std::min(t, py);
      b = std::max(b, py);
    };
    take(s.stangle);
    take(s.xyz);
    for (int extreme = 0; extreme < 720; extreme += 90) {
      if (extreme >= s.stangle && extreme <= s.stangle + sweep) take(extreme);
    }
    // The pixel's angle on the ellipse, counter-clockwise from three o'clock, is that of
    // (dx ry, -dy rx); it lies within the slice when it is on the inner side of both edges (of
    // either edge, for a slice wider than a half circle).
    const double pi = std::acos(-1.0);
    const double c0 = std::cos(s.stangle * pi / 180), s0 = std::sin(s.stangle * pi / 180);
    const double c1 = std::cos(s.xyz * pi / 180), s1 = std::sin(s.xyz * pi / 180);
    const auto within = [&](double u, double w) {
      const bool after_start = c0 * w - s0 * u >= 0;
      const bool before_end = u * s1 - w * c1 >= 0;
      return sweep >= 360 || (sweep <= 180 ? after_start && before_end : after_start || before_end);
    };
    for (int py = std::max(t - 1, 0); py <= std::min(b + 1, height - 1); ++py) {
      for (int px = std::max(l - 1, 0); px <= std::min(r + 1, width - 1); ++px) {
        const double dx = px - c.x, dy = py - c.y;
        if ((dx / ex) * (dx / ex) + (dy / ey) * (dy / ey) > 1.0) continue;
        if (within(dx * ry, -dy * rx)) mark(px, py);
      }
    }
  }
  return filled;
}

namespace {

// The rest wedge's fill: a light grey half-tone, as grey as the page box it stands for, and a
// pattern no slice is filled with.
constexpr char kRestPattern[8] = {'\xAA', '\x55', '\xAA', '\x55', '\xAA', '\x55', '\xAA', '\x55'};

}  // namespace

void draw_rest_wedge(chart_rest& rest, int listed, int percent, const label_metrics& m,
                     label_layout& layout) {
  rest.listed = listed;
  rest.labelled = false;
  const slice_numbers& s = rest.numbers;
  if (s.pie == 0) return;
  const double angle = middle_radians(s.midway);
  const label_point centre = exploded_centre(s.midway, layout.xcenter, layout.ycenter);
  setfillpattern(kRestPattern, LIGHTGRAY);
  setcolor(WHITE);
  pieslice(centre.x, centre.y, s.stangle, s.xyz, static_cast<int>(radius));
  if (s.pie < kRestLabelDegrees || listed == 0) return;

  // Labelled as a slice is, on the label ellipse at one degree past its middle (where the end of
  // a slice's one-degree anchor arc lies), with no arc drawn.
  const std::string label = std::to_string(listed) + " more " + std::to_string(percent) + "%";
  const label_point rim{
      layout.xcenter + static_cast<int>(std::cos(angle) * (iradius + radius)),
      layout.ycenter - static_cast<int>(std::sin(angle) * (iradius + radius) * AspectRatio)};
  const double past = (s.midway + 1) * std::acos(-1.0) / 180.0;
  const label_point anchor{
      layout.xcenter + static_cast<int>(std::lround((MaxX / 2) * std::cos(past))),
      layout.ycenter -
          static_cast<int>(std::lround((MaxY / 2 - textheight(" ")) * std::sin(past)))};
  rest.labelled = place_label(nullptr, label, s.midway, rim, anchor, m, layout);
}

void make_pie() {
  Tlist* const P = pie_start_point;

  // Selection: P and its direct subdirectories, sorted by slice value. P's file_size and
  // node_size are exchanged while sorting, so that every entry sorts by its slice value.
  put_slice(0, P);
  pie_index = 1;
  swap_totals(P);
  if (P->Next && P->Next->Level > P->Level) {
    next = P->Next;
    pie_level = next->Level;
    // The children follow one another along ASib, each past the subtree of the one before: the
    // same entries in the same order as walking the whole subtree along Next, without the walk.
    for (; next; next = next->ASib) put_slice(pie_index++, next);
  }
  put_slice(pie_index, nullptr);
  // Stable, so that slices of equal value keep the tree's order (the directory first, then its
  // subdirectories by name) on every C library, as the merge sort of glibc's qsort has kept it.
  std::stable_sort(pie_array, pie_array + pie_index, [](Tlist* a, Tlist* b) {
    return sort_function(&a, &b) < 0;
  });
  for (pie_index = 0; pie_array[pie_index]; ++pie_index) {
    if (pie_array[pie_index] == P) swap_totals(P);
  }

  chart_text text;
  text.values.reserve(pie_index);
  for (int i = 0; pie_array[i]; ++i) {
    text.values.push_back(pie_array[i] == P ? P->node_size : pie_array[i]->file_size);
  }
  text.total = P->file_size;
  text.rest = " is the current directory";
  draw_chart(text);
}

void set_slices(const std::vector<Tlist*>& slices) {
  int i = 0;
  for (Tlist* entry : slices) put_slice(i++, entry);
  put_slice(i, nullptr);
  pie_index = i;
}

void draw_chart(const chart_text& text) {
  const int hite = static_cast<int>(1.5 * textheight("Xy"));  // in the style in force on entry

  release_pages();
  Page = next_Page = new_page(nullptr);

  int page_pos = 0;
  Tlist* const P = pie_start_point;

  // Screen set-up.
  const int xcenter = (vp.right - vp.left) / 2;
  const int ycenter = (vp.bottom - vp.top) / 2;
  iradius = static_cast<int>(radius / 6.0);
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  clearviewport();

  // The names the chart shows, in the chart font: subdirectories told apart from one another,
  // the directory itself as among its own siblings.
  chart_names.clear();
  const std::vector<const Tlist*> children = children_of(P);
  const std::vector<std::string> child_names = sibling_names(children);
  for (std::size_t i = 0; i < children.size(); ++i) chart_names[children[i]] = child_names[i];
  chart_names[P] = sibling_label(P);

  const label_metrics metrics{textheight("Xy"), textwidth("XXXXXXXXXXXX"),
                              textwidth("xxxxxxxxxxxx")};
  const int th = metrics.th;
  const int W12 = metrics.W12;
  const double T = text.total;
  int fillstyle = 6;

  // The current-directory line, worked out first: labels keep clear of it, as of the page box
  // and the button panel beside the pie.
  const std::string& rest = text.rest;
  const char* built = ztBuildPath(P, getdisk());
  const std::string path = corner_path(P, built ? built : "", rest, vp.right - vp.left + 1);
  const std::string line_text = path + rest;
  const int pie_reach = static_cast<int>(iradius + radius);
  label_layout layout{xcenter, ycenter, pie_reach, static_cast<int>(pie_reach * AspectRatio) + 1,
                      MaxX, MaxY, {}, {}};
  layout.obstacles = {
      {vp.left, vp.top, vp.left + textwidth(line_text.c_str()), vp.top + th},
      {page_column() - 2, MaxY / 2 - 2, MaxX + 1, MaxY - 61 + 1},
      {MaxX - 101, MaxY - 61, MaxX + 1, MaxY + 1},
  };
  if (baseline_given()) {
    const hotspot h = grown_button();
    layout.obstacles.push_back({h.l - 6, h.t - 3, h.r + 1, MaxY + 1});
  }
  if (!text.bottom.empty())
    layout.obstacles.push_back({vp.left, vp.bottom - th, vp.left + textwidth(text.bottom.c_str()), vp.bottom + 1});

  pie_numbers = chart_numbers(text.values, T);
  pie_rest = {rest_of_circle(pie_numbers), 0, false};
  std::vector<slice_numbers> drawn = pie_numbers;
  drawn.push_back(pie_rest.numbers);
  layout.filled = slice_pixels(drawn, xcenter, ycenter, MaxX + 1, MaxY + 1);
  int listed_count = 0;
  double listed_share = 0;
  std::unordered_set<const Tlist*> paged;  // what the page box lists, so that it lists each once
  const auto list_in_page = [&](Tlist* entry) {
    if (!paged.insert(entry).second) return;
    store_rect(entry, 9999, 9999, 9999, 9999);
    if (page_pos > kPageSlots - 1) {
      page* fresh = new_page(next_Page);
      next_Page->next = fresh;
      next_Page = fresh;
      page_pos = 0;
    }
    next_Page->pie_array[page_pos++] = entry;
  };

  for (pie_index = 0; pie_array[pie_index]; ++pie_index) {
    Tlist* const entry = pie_array[pie_index];
    const slice_numbers& s = pie_numbers[pie_index];

    radians = middle_radians(s.midway);
    const label_point centre = exploded_centre(s.midway, xcenter, ycenter);
    int x = centre.x;
    int y = centre.y;

    fillstyle = fillstyle >= 11 ? 2 : fillstyle + 1;
    slicecolor = slicecolor >= 15 ? 1 : slicecolor + 1;
    setfillstyle(fillstyle, slicecolor);
    if (s.fill_stangle > 250) {
      setfillstyle(SOLID_FILL, slicecolor);
      if (slicecolor > 9) slicecolor -= 9;
    }

    setcolor(WHITE);
    pieslice(x, y, s.stangle, s.xyz, static_cast<int>(radius));

    const std::string label = chart_name(entry) + " " + text.sign + std::to_string(s.perc) + "%";

    // Middle of the rim.
    x = xcenter + static_cast<int>(std::cos(radians) * (iradius + radius));
    y = ycenter - static_cast<int>(std::sin(radians) * (iradius + radius) * AspectRatio);

    // The label anchor: the end of a one-degree arc of the label ellipse, drawn in black.
    setcolor(BLACK);
    ellipse(xcenter, ycenter, s.midway, s.midway + 1, MaxX / 2, MaxY / 2 - textheight(" "));
    setcolor(entry == P && color ? GREEN : WHITE);
    arccoordstype arcc{};
    getarccoords(&arcc);
    bool listed = s.midway < 3;
    if (listed) {
      // Listed in the page box instead; only a leader towards the box is drawn.
      settextjustify(RIGHT_TEXT, CENTER_TEXT);
      line(MaxX - W12, MaxY / 2, x, y);
      layout.leaders.push_back({{MaxX - W12, MaxY / 2}, {x, y}});
    } else {
      // A label with no room left is listed in the page box as well.
      listed = !place_label(entry, label, s.midway, {x, y}, {arcc.xend, arcc.yend}, metrics,
                            layout);
    }
    if (listed) {
      list_in_page(entry);
      ++listed_count;
      listed_share += text.values[static_cast<std::size_t>(pie_index)];
    }
  }
  for (Tlist* entry : text.listed) list_in_page(entry);

  draw_rest_wedge(pie_rest, listed_count, slice_percent(listed_share, T), metrics, layout);

  // The current-directory line: the path in green, the rest in white.
  settextjustify(LEFT_TEXT, TOP_TEXT);
  if (color) setcolor(WHITE);
  outtextxy(vp.left, vp.top, line_text.c_str());
  if (!text.bottom.empty()) {
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    outtextxy(vp.left, vp.bottom, text.bottom.c_str());
    settextjustify(LEFT_TEXT, TOP_TEXT);
  }
  if (color) setcolor(GREEN);
  outtextxy(vp.left, vp.top, path.c_str());

  if (!text.middle.empty()) {
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    if (color) setcolor(WHITE);
    outtextxy(xcenter, ycenter, text.middle.c_str());
    settextjustify(LEFT_TEXT, TOP_TEXT);
  }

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
  const int p = page_column();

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
  // The lines, each name cut to the column so that a wide one never reaches the arrows. Where
  // the cut makes a line read as an earlier one of the page, the later one gets the first
  // numeric tail that reads as no line of the page.
  std::vector<std::string> lines;
  for (int i = 0; i < kPageSlots && mypage->pie_array[i]; ++i) {
    const Tlist* entry = mypage->pie_array[i];
    const std::string mark = page_mark(entry);
    lines.push_back(mark + fitted_label(entry->Name, chart_name(entry),
                                        W10 - textwidth(mark.c_str())));
  }
  tell_apart(lines, [&](std::size_t i, int n) {
    const Tlist* entry = mypage->pie_array[i];
    const std::string mark = page_mark(entry);
    return mark + fitted_label(entry->Name, with_tail(entry->Name, n),
                               W10 - textwidth(mark.c_str()));
  });

  int top = MaxY / 2 + 1;
  for (int i = 0; i < kPageSlots && mypage->pie_array[i]; ++i) {
    Tlist* const entry = mypage->pie_array[i];
    setcolor(entry == pie_start_point ? GREEN : BLACK);
    outtextxy(p, top, lines[static_cast<std::size_t>(i)].c_str());
    Page_line.box_line[i] = {p, p + W10, top, top + hite};
    top += hite;
    ++box_line_count;
  }
  --box_line_count;
}
