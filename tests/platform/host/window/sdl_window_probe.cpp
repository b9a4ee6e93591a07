// A small program for the window's tests: it runs the steps named on its command line against the
// emulated PC (whatever QUARLIX_VIDEO and DISPLAY say) and prints what it observes on standard
// output, one line each.
//
//   reset     mouse driver function 0; prints "reset AX BX"
//   open      opens the display; prints "display 1", or "display 0 REASON" and ends with status 1
//   picture   draws the test picture: blue, the top left quarter (0..319, 0..174) red, and a white
//             border on the screen's outermost pixels
//   handler   registers a mouse handler for every condition; each call prints "mouse AX BX CX DX"
//   show      shows the driver's cursor (function 1)
//   tone      sounds 440 Hz for 30 ms
//   key       reads one code with getch; prints "key C shift S", S the flags of interrupt 0x16
//             function 2 as the code is read
//   ready     waits for input once, so that the picture is presented; prints "ready"
//   wait      waits for input for ever
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bios/bios.h"
#include "bios/interrupts.h"
#include "machine/machine.h"
#include "mousedrv/mouse_driver.h"
#include "support/registers.h"

namespace {

using qtest::mouse_call;

void print_mouse() {
  const Registers& r = handler_entry_registers();
  std::printf("mouse %u %u %u %u\n", r.ax, r.bx, r.cx, r.dx);
  std::fflush(stdout);
}

void draw_picture(pc::Frame& frame) {
  constexpr std::uint8_t kBlue = 1, kRed = 4, kWhite = 15;
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    std::uint8_t* row = frame.row(y);
    for (int x = 0; x < pc::kScreenWidth; ++x) {
      const bool border =
          x == 0 || y == 0 || x == pc::kScreenWidth - 1 || y == pc::kScreenHeight - 1;
      row[x] = border ? kWhite : (x < 320 && y < 175) ? kRed : kBlue;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  pc::Machine& machine = pc::Machine::instance();
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    if (step == "reset") {
      const Registers r = mouse_call(0x00);
      std::printf("reset %u %u\n", r.ax, r.bx);
    } else if (step == "open") {
      std::string why;
      if (!machine.host().open_display(why)) {
        std::printf("display 0 %s\n", why.c_str());
        return 1;
      }
      std::printf("display 1\n");
    } else if (step == "picture") {
      draw_picture(machine.frame());
      machine.frame_changed();
    } else if (step == "handler") {
      const FarAddress handler = far_address(&print_mouse);
      mouse_call(0x14, 0, 0x7F, handler.offset, handler.segment);
    } else if (step == "show") {
      mouse_call(0x01);
    } else if (step == "tone") {
      sound(440);
      delay(30);
      nosound();
    } else if (step == "key") {
      const int code = getch();
      Registers regs;
      regs.ax = 0x0200;
      software_interrupt(0x16, regs);
      std::printf("key %d shift %u\n", code, regs.ax & 0xFFu);
    } else if (step == "ready") {
      machine.wait_for_input(pc::WaitReason::mouse);
      std::printf("ready\n");
    } else if (step == "wait") {
      for (;;) release_time_slice();
    }
    std::fflush(stdout);
  }
  return 0;
}
