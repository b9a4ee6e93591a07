#include "raster/held_drawing.h"

#include <algorithm>
#include <utility>

namespace pc::gfx {
namespace {

// r widened by `by` on every side, within clip; left > right when nothing of it is.
Rect within(const Rect& clip, long left, long top, long right, long bottom, long by) {
  const Rect none{1, 1, 0, 0};
  const long l = std::max<long>(left - by, clip.left), r = std::min<long>(right + by, clip.right);
  const long t = std::max<long>(top - by, clip.top), b = std::min<long>(bottom + by, clip.bottom);
  if (l > r || t > b) return none;
  return {int(l), int(t), int(r), int(b)};
}

bool is_empty(const Rect& r) { return r.left > r.right || r.top > r.bottom; }

bool inside(const Rect& inner, const Rect& outer) {
  return is_empty(inner) || (inner.left >= outer.left && inner.right <= outer.right &&
                             inner.top >= outer.top && inner.bottom <= outer.bottom);
}

// A thick outline reaches a pixel beyond the bar on every side.
long outline_reach(int thickness) { return thickness >= 3 ? 1 : 0; }

Rect bar_reach(const HeldBar& b) {
  return within(b.clip, b.bar.left, b.bar.top, b.bar.right, b.bar.bottom, outline_reach(b.thickness));
}

// Whether the bar sets every pixel of its reach: a solid outline sets every pixel of its rows and
// columns, and the fill, of a pattern or not, every pixel inside (its clear bits the ground).
bool paints_all_of_its_reach(const HeldBar& b) { return b.line_bits == 0xFFFF; }

}  // namespace

void HeldDrawing::hold(HeldBar bar) {
  const Rect reach = bar_reach(bar);
  if (paints_all_of_its_reach(bar)) {
    std::erase_if(held_, [&reach](const Held& h) { return inside(h.reach, reach); });
  }
  held_.push_back({reach, std::move(bar)});
}

void HeldDrawing::hold(HeldText text) {
  const Rect box = text_box(text.style, text.at.x, text.at.y, text.text());
  const Rect reach = within(text.clip, box.left, box.top, box.right, box.bottom, 0);
  held_.push_back({reach, std::move(text)});
}

void HeldDrawing::finish(Frame& frame) {
  for (const Held& h : held_) {
    if (const auto* b = std::get_if<HeldBar>(&h.call)) {
      outlined_bar(frame, b->clip, b->bar, b->fill, b->color, b->thickness, b->line_bits);
    } else {
      const auto& t = std::get<HeldText>(h.call);
      draw_text(frame, t.clip, t.at.x, t.at.y, t.style, t.color, t.text());
    }
  }
  held_.clear();
}

}  // namespace pc::gfx
