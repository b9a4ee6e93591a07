// Drawing held back until the frame is next looked at.
//
// The scan's progress box is drawn for every directory found, each time over the one before, and
// almost none of those pictures is ever presented. So its bars (the fronts of flat bar3d bars) and
// texts are held instead of drawn, and a bar that paints every pixel of its box (one with a solid
// outline: its fill paints every pixel inside) drops every drawing held that lies within that
// box: it would paint over all of it before anyone could see it. Whatever is held is drawn, in the order of the calls, before the
// frame is read or changed otherwise, so the frame then holds exactly what drawing everything at
// once would have left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "raster/raster.h"
#include "raster/text.h"

namespace pc::gfx {

// outlined_bar's arguments, the bar's corners in order (left <= right, top <= bottom).
struct HeldBar {
  Rect clip, bar;
  Fill fill;
  std::uint8_t color = 0;
  int thickness = 1;
  std::uint16_t line_bits = 0xFFFF;
};

// draw_text's arguments, of a text in font 0, whose characters stay within their box (text.h).
// The text is kept in the record itself, so that holding and dropping calls copies plain bytes.
struct HeldText {
  static constexpr std::size_t kLongest = 46;  // bytes; a longer text is drawn at once
  Rect clip;
  Point at;
  TextStyle style;
  std::uint8_t color = 0;
  std::uint8_t length = 0;
  char bytes[kLongest] = {};
  std::string_view text() const { return {bytes, length}; }
};

class HeldDrawing {
 public:
  static constexpr std::size_t kMost = 16;  // calls held at most: the caller finishes them first

  bool full() const { return held_.size() >= kMost; }
  bool empty() const { return held_.empty(); }
  // Holds a call; precondition: !full(). A bar that paints its whole box drops, first, each call
  // held that draws only within it.
  void hold(HeldBar bar);
  void hold(HeldText text);
  // Draws every call held, in order, and holds none.
  void finish(Frame& frame);

 private:
  struct Held {
    Rect reach;  // every pixel the call may set lies within; left > right when none
    std::variant<HeldBar, HeldText> call;
  };
  std::vector<Held> held_;
};

}  // namespace pc::gfx
