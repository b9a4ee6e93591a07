// The mouse driver over a headless machine of its own: each test gives the machine a script,
// calls driver functions and lets the program "wait" so that the script's next input arrives.
#include "mousedrv/driver.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "bios/interrupts.h"
#include "host/headless/headless_host.h"
#include "machine/machine.h"
#include "mousedrv/mouse_driver.h"
#include "support/registers.h"

namespace {

using pc::Machine;
using pc::MouseDriver;

std::unique_ptr<pc::Host> scripted_host(const std::string& script) {
  std::istringstream in(script);
  pc::ScriptParse parse = pc::parse_script(in);
  EXPECT_EQ(parse.error, "");
  pc::HeadlessHost::Options options;
  options.scripted = true;
  options.mouse = true;
  options.script = std::move(parse.commands);
  return std::make_unique<pc::HeadlessHost>(std::move(options));
}

// A machine whose pointer follows `script` (it starts at the centre, 320 175), with a driver.
struct Rig {
  explicit Rig(const std::string& script)
      : machine(pc::Settings{}, scripted_host(script)), driver(machine) {}

  Registers call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0,
                 std::uint16_t es = 0) {
    Registers regs = qtest::registers(ax, bx, cx, dx, es);
    driver.call(regs);
    return regs;
  }
  // The program waits: the script's next input event reaches the driver.
  void next_input(int count = 1) {
    for (int i = 0; i < count; ++i) machine.wait_for_input(pc::WaitReason::mouse);
  }
  bool cursor_shown() { return machine.cursor().visible; }

  Machine machine;
  MouseDriver driver;
};

std::uint16_t w(int value) { return static_cast<std::uint16_t>(value); }

// What the handler saw on each call.
struct Entry {
  std::uint16_t ax, bx, cx, dx, di, si;
  bool inside;
  bool operator==(const Entry&) const = default;
};
std::vector<Entry> entries;
Machine* handler_machine = nullptr;

void recording_handler() {
  const Registers& r = handler_entry_registers();
  entries.push_back({r.ax, r.bx, r.cx, r.dx, r.di, r.si, handler_machine->in_interrupt()});
}

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{ax " << e.ax << " bx " << e.bx << " cx " << e.cx << " dx " << e.dx << " di "
             << e.di << " si " << e.si << " inside " << e.inside << "}";
}

TEST(MouseDriver, HandlerGetsExactlyTheEventsOfItsMask) {
  const std::string script =
      "move 100 50\n"
      "click left\n"
      "click right\n"
      "click middle\n";
  // After a reset the mickey ratio is 8 across and 16 down: the move of -220, -125 pixels is
  // -220, -250 mickeys.
  const std::vector<Entry> all = {
      {0x01, 0, 100, 50, w(-220), w(-250), true},
      {0x02, 1, 100, 50, 0, 0, true},
      {0x04, 0, 100, 50, 0, 0, true},
      {0x08, 2, 100, 50, 0, 0, true},
      {0x10, 0, 100, 50, 0, 0, true},
      {0x20, 4, 100, 50, 0, 0, true},
      {0x40, 0, 100, 50, 0, 0, true},
  };
  struct Case {
    std::uint16_t mask;
    std::vector<std::size_t> expected;  // indices into `all`
  };
  const Case cases[] = {
      {0x01, {0}},  {0x06, {1, 2}}, {0x0A, {1, 3}}, {0x60, {5, 6}}, {0x7F, {0, 1, 2, 3, 4, 5, 6}},
      {0xFF80, {}}, {0x0000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << std::hex << c.mask);
    Rig rig(script);
    handler_machine = &rig.machine;
    entries.clear();
    const FarAddress handler = far_address(&recording_handler);
    rig.call(0x14, 0, c.mask, handler.offset, handler.segment);
    rig.next_input(7);
    std::vector<Entry> expected;
    for (std::size_t i : c.expected) expected.push_back(all[i]);
    EXPECT_EQ(entries, expected);
    EXPECT_FALSE(rig.machine.in_interrupt());
  }
}

TEST(MouseDriver, MotionCountersFollowTheMickeyRatioAndResetWhenRead) {
  Rig rig("move 100 50\nmove 110 40\nmove 120 60\nmove 123 61\n");
  rig.next_input(2);
  // -220 + 10 pixels across at 8 mickeys per 8 pixels; -125 - 10 down at 16 per 8.
  Registers r = rig.call(0x0B);
  EXPECT_EQ(r.cx, w(-210));
  EXPECT_EQ(r.dx, w(-270));
  r = rig.call(0x0B);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.dx, 0);

  rig.call(0x0F, 0, 8, 8);
  rig.next_input();  // +10, +20 pixels
  r = rig.call(0x0B);
  EXPECT_EQ(r.cx, 10);
  EXPECT_EQ(r.dx, 20);

  rig.call(0x0F, 0, 4, 24);
  rig.next_input();  // +3, +1 pixels: 3 * 4 / 8 cuts to 1, 1 * 24 / 8 is 3
  r = rig.call(0x0B);
  EXPECT_EQ(r.cx, 1);
  EXPECT_EQ(r.dx, 3);
}

TEST(MouseDriver, RangesClampThePosition) {
  Rig rig("move 5 349\nmove 639 0\n");
  rig.call(0x07, 0, 600, 100);  // given reversed: 100..600
  rig.call(0x08, 0, 50, 300);
  Registers r = rig.call(0x03);
  EXPECT_EQ(r.cx, 320);  // the centre lies inside both ranges and stays
  EXPECT_EQ(r.dx, 175);

  rig.call(0x04, 0, 700, 10);
  r = rig.call(0x03);
  EXPECT_EQ(r.cx, 600);
  EXPECT_EQ(r.dx, 50);

  rig.next_input();
  r = rig.call(0x03);
  EXPECT_EQ(r.cx, 100);
  EXPECT_EQ(r.dx, 300);

  rig.call(0x08, 0, 320, 340);  // the pointer, now above the range, is moved into it
  r = rig.call(0x03);
  EXPECT_EQ(r.dx, 320);
  rig.next_input();
  r = rig.call(0x03);
  EXPECT_EQ(r.cx, 600);
  EXPECT_EQ(r.dx, 320);
  EXPECT_EQ(rig.machine.cursor().x, 600);
  EXPECT_EQ(rig.machine.cursor().y, 320);
}

TEST(MouseDriver, ShowAndHideFollowTheCounter) {
  Rig rig("");
  struct Step {
    std::uint16_t function;  // 1 show, 2 hide
    bool shown_after;
  };
  // A reset leaves the counter at -1; a show never raises it above 0 (shown).
  const Step steps[] = {
      {1, true},  {1, true},  {2, false},  // two shows, one hide: hidden
      {2, false}, {1, false}, {1, true},   // two hides need two shows
      {2, false}, {2, false}, {2, false}, {1, false}, {1, false}, {1, true},
  };
  EXPECT_FALSE(rig.cursor_shown());
  int index = 0;
  for (const Step& step : steps) {
    rig.call(step.function);
    EXPECT_EQ(rig.cursor_shown(), step.shown_after) << "after step " << index;
    ++index;
  }
  rig.call(0x00);
  EXPECT_FALSE(rig.cursor_shown());
  rig.call(0x01);
  EXPECT_TRUE(rig.cursor_shown());
}

TEST(MouseDriver, PressAndReleaseCountsResetWhenRead) {
  Rig rig(
      "click left\n"
      "move 200 100\n"
      "click left\n"
      "press right\n");
  rig.next_input(6);
  // Left: two presses, the last at 200 100; right down now.
  Registers r = rig.call(0x05, 0);
  EXPECT_EQ(r.ax, 2);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 200);
  EXPECT_EQ(r.dx, 100);
  r = rig.call(0x05, 0);
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(r.cx, 200);  // the last press's position stays
  r = rig.call(0x06, 0);
  EXPECT_EQ(r.bx, 2);
  r = rig.call(0x06, 0);
  EXPECT_EQ(r.bx, 0);
  r = rig.call(0x05, 1);
  EXPECT_EQ(r.bx, 1);
  r = rig.call(0x06, 1);
  EXPECT_EQ(r.bx, 0);
  r = rig.call(0x05, 3);  // no such button
  EXPECT_EQ(r.ax, 2);
  EXPECT_EQ(r.bx, 0);
}

TEST(MouseDriver, HandlerSwapReturnsTheEarlierHandlerUnchanged) {
  Rig rig("click left\n");
  handler_machine = &rig.machine;
  entries.clear();
  // A handler at an address no program function has, as one loaded before the program.
  Registers r = rig.call(0x14, 0, 0x001F, 0x5670, 0x1234);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.es, 0);
  EXPECT_EQ(r.dx, 0);
  rig.next_input();  // its press is not delivered anywhere, and nothing breaks

  const FarAddress mine = far_address(&recording_handler);
  r = rig.call(0x14, 0, 0x00FF, mine.offset, mine.segment);
  EXPECT_EQ(r.cx, 0x001F);
  EXPECT_EQ(r.es, 0x1234);
  EXPECT_EQ(r.dx, 0x5670);
  rig.next_input();
  EXPECT_EQ(entries.size(), 1u);

  r = rig.call(0x14, 0, 0x001F, 0x5670, 0x1234);
  EXPECT_EQ(r.cx, 0x00FF);
  EXPECT_EQ(r.es, mine.segment);
  EXPECT_EQ(r.dx, mine.offset);

  rig.call(0x00);  // a reset removes the handler
  r = rig.call(0x14);
  EXPECT_EQ(r.cx, 0);
  EXPECT_EQ(r.es, 0);
  EXPECT_EQ(r.dx, 0);
}

TEST(MouseDriver, ResetRestoresTheDefaults) {
  Rig rig("move 330 185\n");
  Registers r = rig.call(0x00);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  rig.call(0x07, 0, 10, 20);
  rig.call(0x08, 0, 10, 20);
  rig.call(0x0F, 0, 8, 8);
  rig.call(0x01);
  rig.call(0x00);
  EXPECT_FALSE(rig.cursor_shown());
  r = rig.call(0x03);
  EXPECT_EQ(r.cx, 320);  // the centre of the screen
  EXPECT_EQ(r.dx, 175);
  rig.call(0x04, 0, 5000, 5000);
  r = rig.call(0x03);
  EXPECT_EQ(r.cx, 639);
  EXPECT_EQ(r.dx, 349);
  // The host's pointer moves from the centre by +10 +10 pixels: 8 and 16 mickeys per 8 pixels.
  rig.next_input();
  r = rig.call(0x0B);
  EXPECT_EQ(r.cx, 10);
  EXPECT_EQ(r.dx, 20);

  r = rig.call(0x24);
  EXPECT_EQ(r.bx, 0x0820);  // version 8.20
  EXPECT_EQ(r.cx, 0x0400);  // a PS/2 mouse, whose interrupt line reads 0
}

TEST(MouseDriver, GraphicsCursorTakesItsMasksAndHotSpotFromFarData) {
  Rig rig("");
  static std::uint16_t image[32];
  for (int i = 0; i < 16; ++i) {
    image[i] = static_cast<std::uint16_t>(0xF000 + i);
    image[16 + i] = static_cast<std::uint16_t>(0x0F00 + i);
  }
  const FarAddress data = far_address(static_cast<const void*>(image));
  rig.call(0x09, 7, 3, data.offset, data.segment);
  const pc::Cursor& cursor = rig.machine.cursor();
  EXPECT_EQ(cursor.hot_x, 7);
  EXPECT_EQ(cursor.hot_y, 3);
  EXPECT_EQ(cursor.screen_mask[0], 0xF000);
  EXPECT_EQ(cursor.screen_mask[15], 0xF00F);
  EXPECT_EQ(cursor.cursor_mask[0], 0x0F00);
  EXPECT_EQ(cursor.cursor_mask[15], 0x0F0F);

  rig.call(0x09, 1, 1, 0, 0);  // a null image keeps the shape
  EXPECT_EQ(cursor.hot_x, 7);
  EXPECT_EQ(cursor.cursor_mask[15], 0x0F0F);
}

}  // namespace
