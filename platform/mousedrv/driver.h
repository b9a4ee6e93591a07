// The resident mouse driver's state and its functions, over one machine.
//
// The driver answers the function numbers of the published mouse driver interface in the
// registers that interface names (see call()). The host's pointer reaches it as MouseInput through
// the machine's mouse sink; each input updates position, buttons and counters and then, when the
// registered handler's mask asks for one of the input's conditions, calls that handler as an
// interrupt would.
#pragma once

#include <array>
#include <cstdint>

#include "bios/interrupts.h"
#include "machine/machine.h"
#include "mousedrv/default_cursor.h"

namespace pc {

// Condition bits, as passed to the handler in AX and as its mask in function 0x14.
namespace condition {
inline constexpr std::uint16_t moved = 0x01;
inline constexpr std::uint16_t left_pressed = 0x02, left_released = 0x04;
inline constexpr std::uint16_t right_pressed = 0x08, right_released = 0x10;
inline constexpr std::uint16_t middle_pressed = 0x20, middle_released = 0x40;
}  // namespace condition

class MouseDriver {
 public:
  // What function 0x24 reports: version 8.20 of a PS/2 mouse (whose interrupt line is reported
  // as 0, as the interface does for that type).
  static constexpr std::uint8_t kMajorVersion = 8, kMinorVersion = 0x20;
  static constexpr std::uint8_t kTypePs2 = 4, kIrq = 0;

  // Starts in the state a reset leaves and installs itself as the machine's mouse sink.
  explicit MouseDriver(Machine& machine);
  ~MouseDriver();
  MouseDriver(const MouseDriver&) = delete;
  MouseDriver& operator=(const MouseDriver&) = delete;

  // Carries out driver function regs.ax; unknown functions leave the registers as they were.
  //   0x00 reset                  out AX = 0xFFFF, BX = 3 buttons
  //   0x01 show cursor, 0x02 hide cursor (one show counter; shown at 0, never above 0)
  //   0x03 position and buttons   out BX buttons, CX x, DX y
  //   0x04 set position           in CX x, DX y (clamped to the ranges)
  //   0x05 presses, 0x06 releases in BX button 0 left, 1 right, 2 middle; out AX buttons, BX count
  //                               since last asked (then 0), CX, DX position at the last of them
  //   0x07, 0x08 horizontal, vertical range in CX min, DX max (swapped when reversed)
  //   0x09 graphics cursor        in BX hot x, CX hot y, ES:DX 16 words screen mask, 16 cursor mask
  //   0x0A text cursor            in BX type, CX, DX masks (kept; the screen is graphics)
  //   0x0B motion counters        out CX, DX mickeys since the last call (then 0)
  //   0x0F mickey ratio           in CX, DX mickeys per 8 pixels
  //   0x13 double-speed threshold in DX mickeys per second (kept)
  //   0x14 swap handlers          in CX mask, ES:DX handler; out the earlier CX, ES, DX
  //   0x24 information            out BH.BL version, CH type, CL interrupt line
  void call(Registers& regs);

  // One input from the host: the pointer at (x, y) before clamping, motion in host pixels.
  void input(const MouseInput& input);

 private:
  struct Range {
    int min, max;
    int clamp(int value) const { return value < min ? min : value > max ? max : value; }
  };
  struct ButtonLog {
    std::uint16_t count = 0;
    int x = 0, y = 0;
  };

  void reset();
  void set_range(Range& range, std::uint16_t a, std::uint16_t b);
  void move_to(int x, int y);
  void report_buttons(Registers& regs, std::array<ButtonLog, 3>& logs);
  void call_handler(std::uint16_t conditions, int mickeys_x, int mickeys_y);
  void update_cursor();

  Machine& machine_;
  int x_ = 0, y_ = 0;
  std::uint8_t buttons_ = 0;
  Range x_range_{}, y_range_{};
  int show_counter_ = -1;
  Cursor image_ = kDefaultArrow;  // the shape: hot spot and masks (shown at x_, y_)
  std::array<ButtonLog, 3> presses_{}, releases_{};
  std::int16_t motion_x_ = 0, motion_y_ = 0;  // mickeys since function 0x0B last read them
  int ratio_x_ = 8, ratio_y_ = 16;            // mickeys per 8 pixels
  std::uint16_t speed_threshold_ = 64;
  std::array<std::uint16_t, 3> text_cursor_{};
  std::uint16_t handler_mask_ = 0;
  FarAddress handler_{};
};

}  // namespace pc
