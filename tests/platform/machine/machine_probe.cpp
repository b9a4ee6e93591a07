// A small program for the machine's tests: it runs the steps named on its command line against the
// emulated PC and prints what it observes, one line per observation, on standard output.
//
//   open            opens graphics (VGA, mode 1: 640x350), prints "graphics N", the graphresult
//   style F D S     settextstyle      justify H V    settextjustify      color C    setcolor
//   text X Y S      outtextxy         clear          clearviewport
//   pixel X Y C     sets one pixel of the frame          fill C       sets every pixel
//   cursor X Y HX HY shows the cursor at X Y with hot spot HX HY: its top row's two left pixels
//                   inverted, the two below them white      hide         hides it
//   getch           prints "key N"                        kbhit        prints "kbhit N"
//   time            prints "time HH:MM:SS.hh"             ms           prints "ms N" (host clock)
//   delay MS        sound HZ        nosound
//   shift           prints "shift N", the flags of interrupt 0x16 function 2
//   idle            releases the time slice through interrupt 0x2F, prints "idle AL"
//   mouse           prints every mouse input from now on: "mouse KIND X Y MX MY BUTTON"
//   present         prints "present N", whether a mouse driver is installed
//   display         prints "display 1", or "display 0 REASON" when the display cannot be opened
//   exit N          ends with status N
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bios/bios.h"
#include "bios/interrupts.h"
#include "graphics/graphics.h"
#include "machine/machine.h"

namespace {

const char* kind_name(pc::MouseInput::Kind kind) {
  switch (kind) {
    case pc::MouseInput::Kind::motion: return "motion";
    case pc::MouseInput::Kind::press: return "press";
    case pc::MouseInput::Kind::release: return "release";
  }
  return "?";
}

// Created before main, as the program's global mouse object does when it asks for the driver.
pc::Machine& machine = pc::Machine::instance();

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  auto next_int = [&]() { return i < argc ? std::atoi(argv[i++]) : 0; };
  while (i < argc) {
    const std::string step = argv[i++];
    if (step == "open") {
      int driver = VGA, mode = VGAMED;  // 640x350, 16 colours
      initgraph(&driver, &mode, "");
      std::printf("graphics %d\n", graphresult());
    } else if (step == "style") {
      const int font = next_int(), direction = next_int(), size = next_int();
      settextstyle(font, direction, size);
    } else if (step == "justify") {
      const int horiz = next_int(), vert = next_int();
      settextjustify(horiz, vert);
    } else if (step == "color") {
      setcolor(next_int());
    } else if (step == "text") {
      const int x = next_int(), y = next_int();
      outtextxy(x, y, i < argc ? argv[i++] : "");
    } else if (step == "clear") {
      clearviewport();
    } else if (step == "pixel") {
      const int x = next_int(), y = next_int(), c = next_int();
      machine.frame().row(y)[x] = static_cast<std::uint8_t>(c);
      machine.frame_changed();
    } else if (step == "fill") {
      machine.frame().pixels.fill(static_cast<std::uint8_t>(next_int()));
      machine.frame_changed();
    } else if (step == "cursor") {
      pc::Cursor& cursor = machine.cursor();
      cursor.visible = true;
      cursor.x = next_int();
      cursor.y = next_int();
      cursor.hot_x = next_int();
      cursor.hot_y = next_int();
      // Row 0: columns 0 and 1 inverted (screen mask 1, cursor mask 1); row 1: columns 0 and 1
      // set to colour 15 (screen mask 0, cursor mask 1); everything else left as it is.
      cursor.screen_mask.fill(0xFFFF);
      cursor.cursor_mask.fill(0x0000);
      cursor.cursor_mask[0] = 0xC000;
      cursor.screen_mask[1] = 0x3FFF;
      cursor.cursor_mask[1] = 0xC000;
      machine.frame_changed();
    } else if (step == "hide") {
      machine.cursor().visible = false;
      machine.frame_changed();
    } else if (step == "getch") {
      const int key = getch();
      std::printf("key %d\n", key);
    } else if (step == "kbhit") {
      std::printf("kbhit %d\n", kbhit());
    } else if (step == "time") {
      const pc::TimeOfDay t = machine.host().time_of_day();
      std::printf("time %02d:%02d:%02d.%02d\n", t.hour, t.minute, t.second, t.hundredths);
    } else if (step == "ms") {
      std::printf("ms %llu\n", static_cast<unsigned long long>(machine.host().milliseconds()));
    } else if (step == "delay") {
      delay(static_cast<unsigned>(next_int()));
    } else if (step == "sound") {
      sound(static_cast<unsigned>(next_int()));
    } else if (step == "nosound") {
      nosound();
    } else if (step == "shift") {
      Registers regs;
      regs.ax = 0x0200;
      software_interrupt(0x16, regs);
      std::printf("shift %d\n", regs.ax & 0xFF);
    } else if (step == "idle") {
      Registers regs;
      regs.ax = 0x1680;
      software_interrupt(0x2F, regs);
      std::printf("idle %d\n", regs.ax & 0xFF);
    } else if (step == "mouse") {
      machine.set_mouse_sink([](const pc::MouseInput& m) {
        std::printf("mouse %s %d %d %d %d %d\n", kind_name(m.kind), m.x, m.y, m.mickeys_x,
                    m.mickeys_y, static_cast<int>(m.button));
      });
    } else if (step == "present") {
      std::printf("present %d\n", machine.host().mouse_present() ? 1 : 0);
    } else if (step == "display") {
      std::string why;
      if (machine.host().open_display(why)) {
        std::printf("display 1\n");
      } else {
        std::printf("display 0 %s\n", why.c_str());
      }
    } else if (step == "exit") {
      std::fflush(stdout);
      std::exit(next_int());
    } else {
      std::fprintf(stderr, "probe: unknown step %s\n", step.c_str());
      return 99;
    }
    std::fflush(stdout);
  }
  return 0;
}
