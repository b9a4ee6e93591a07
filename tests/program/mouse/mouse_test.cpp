// The Mouse class against the emulated driver: each test body runs in a child process whose
// headless machine replays the test's input script on its virtual clock.
#include "mouse/mouse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bios/bios.h"
#include "bios/interrupts.h"
#include "machine/machine.h"
#include "mouse/cursor.h"
#include "support/child_test.h"

using qtest::in_scripted_child;

namespace {

// The program's set-up: the handler for every condition, the mouse enabled.
void start_queue() {
  mouse.InstallHandler(0xFF, MouseHandler);
  mouse.Enable();
}

// Takes the next event. When the ring is empty, that GetEvent lets the machine deliver the next
// scripted input, and the following one takes it.
void take_event() {
  mouse.GetEvent();
  if (Mouse::event == 0) mouse.GetEvent();
}

// Takes events until one holds a press.
void take_press() {
  do take_event();
  while (!(Mouse::event & (LEFT_PRESSED | RIGHT_PRESSED | CENTER_PRESSED)));
}

bool driver_cursor_shown() { return pc::Machine::instance().cursor().visible; }

}  // namespace

TEST(NoDriver, EveryMethodIsANoOpAndEveryQueryZero) {
  if (!in_scripted_child("move 10 20\nclick left\n", 0, {{"QUARLIX_MOUSE", "none"}})) return;
  EXPECT_EQ(Mouse::exists, 0);
  mouse.InstallHandler(0xFF, MouseHandler);
  mouse.Enable();
  EXPECT_EQ(Mouse::handlerInstalled, 0);
  EXPECT_EQ(Mouse::enabled, 0);
  mouse.SetGraphicsCursor(hand);
  EXPECT_EQ(Mouse::hotx, 0);
  mouse.Show();
  EXPECT_EQ(Mouse::visible, 0);
  EXPECT_FALSE(driver_cursor_shown());
  // With no driver nothing waits: GetEvent returns at once, and the script is never asked.
  mouse.GetEvent();
  EXPECT_EQ(mouse.InBox(-1000, -1000, 1000, 1000), 0);
  EXPECT_EQ(mouse.Pressed(LEFT_BUTTON), 0);
  EXPECT_EQ(mouse.Released(LEFT_BUTTON), 0);
  EXPECT_EQ(mouse.MultiClick(LEFT_BUTTON), 0);
  EXPECT_EQ(mouse.DoubleClick(LEFT_BUTTON), 0);
}

TEST(Construction, LearnsTheDriverAndLeavesTheMouseDisabled) {
  if (!in_scripted_child("")) return;
  // The emulated driver reports three buttons and version 8.20 of a PS/2 mouse (line 0).
  EXPECT_EQ(Mouse::exists, 1);
  EXPECT_EQ(Mouse::buttons, 3);
  EXPECT_EQ(mouse.Info.majorvers, 8);
  EXPECT_EQ(mouse.Info.minorvers, 0x20);
  EXPECT_EQ(mouse.Info.type, 4);
  EXPECT_EQ(mouse.Info.irq, 0);
  EXPECT_EQ(Mouse::enabled, 0);
  EXPECT_EQ(Mouse::visible, 0);
  EXPECT_EQ(Mouse::handlerInstalled, 0);
  EXPECT_EQ(Mouse::clickThreshold, 250);
  // Disabled, the queries answer 0 and Show does nothing.
  EXPECT_EQ(mouse.InBox(-1000, -1000, 1000, 1000), 0);
  mouse.Show();
  EXPECT_FALSE(driver_cursor_shown());
}

TEST(ShowHide, ShowsNeverNestAndAHiddenCursorIsNotHiddenAgain) {
  if (!in_scripted_child("")) return;
  mouse.Enable();
  mouse.Show();
  mouse.Show();
  EXPECT_EQ(Mouse::visible, 1);
  EXPECT_TRUE(driver_cursor_shown());
  mouse.Hide();
  EXPECT_EQ(Mouse::visible, 0);
  EXPECT_FALSE(driver_cursor_shown());
  // Had this Hide reached the driver, its counter would be two below shown and the Show after
  // it would leave the cursor hidden.
  mouse.Hide();
  mouse.Show();
  EXPECT_TRUE(driver_cursor_shown());
}

TEST(InBox, EdgesAreInclusive) {
  struct Row {
    int x, y, inside;
  };
  const std::vector<Row> rows = {{10, 20, 1}, {30, 40, 1}, {9, 20, 0},
                                 {31, 40, 0}, {10, 19, 0}, {30, 41, 0}};
  std::string script;
  for (const Row& r : rows)
    script += "move " + std::to_string(r.x) + " " + std::to_string(r.y) + "\n";
  if (!in_scripted_child(script)) return;
  start_queue();
  for (const Row& r : rows) {
    take_event();
    ASSERT_EQ(Mouse::x, r.x);
    ASSERT_EQ(Mouse::y, r.y);
    EXPECT_EQ(mouse.InBox(10, 20, 30, 40), r.inside) << r.x << ", " << r.y;
  }
}

TEST(Exclude, HidesTheCursorWhereItsImageTouchesTheBox) {
  // The box (100, 100) to (200, 150); the hand's hot spot is (7, 0), so its image covers
  // x - 7 .. x + 8 and y .. y + 15.
  struct Row {
    int x, y, shown;
  };
  // clang-format off
  const std::vector<Row> rows = {
      {92, 120, 0}, {91, 120, 1}, {207, 120, 0}, {208, 120, 1},
      {150, 85, 0}, {150, 84, 1}, {150, 150, 0}, {150, 151, 1},
      {85, 120, 1},
      {85, 120, 0},  // after the text cursor below
  };
  // clang-format on
  std::string script;
  for (const Row& r : rows)
    script += "move " + std::to_string(r.x) + " " + std::to_string(r.y) + "\n";
  if (!in_scripted_child(script)) return;
  start_queue();
  mouse.SetGraphicsCursor(hand);
  mouse.Show();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == rows.size() - 1) {
      // A text cursor has its hot spot at 0, 0: the image now covers x .. x + 15.
      mouse.SetTextCursor(tdef);
      EXPECT_EQ(Mouse::hotx, 0);
      EXPECT_EQ(Mouse::hoty, 0);
    }
    take_event();
    mouse.Exclude(100, 100, 200, 150);
    EXPECT_EQ(Mouse::visible, rows[i].shown) << "row " << i;
  }
}

TEST(Pressed, AnswersFromTheLastEventWhileTheHandlerIsInstalled) {
  if (!in_scripted_child("move 50 60\npress right\npress left\n")) return;
  start_queue();
  take_press();
  EXPECT_EQ(mouse.Pressed(RIGHT_BUTTON), 8);
  EXPECT_EQ(mouse.Pressed(LEFT_BUTTON), 0);
  EXPECT_EQ(mouse.Released(RIGHT_BUTTON), 0);
  // Button 3 is not one of the handler's: the driver is asked, and its button state (the right
  // button down) replaces the one from the event.
  Mouse::button = 0;
  EXPECT_EQ(mouse.Pressed(3), 0);
  EXPECT_EQ(Mouse::button, 2);
  // It counted no press, so the position of the last event stays.
  EXPECT_EQ(Mouse::x, 50);
  EXPECT_EQ(Mouse::y, 60);

  take_press();
  EXPECT_EQ(mouse.Pressed(LEFT_BUTTON), 2);
  mouse.ClearEvent();
  EXPECT_EQ(mouse.Pressed(LEFT_BUTTON), 0);
}

TEST(Move, KeepsTheStoredPositionUntilTheNextRead) {
  if (!in_scripted_child("move 10 20\n")) return;
  start_queue();
  take_event();
  mouse.Move(300, 200);
  EXPECT_EQ(Mouse::x, 10);
  EXPECT_EQ(Mouse::y, 20);
  EXPECT_EQ(mouse.InBox(10, 20, 10, 20), 1);
  mouse.Position();
  EXPECT_EQ(Mouse::x, 300);
  EXPECT_EQ(Mouse::y, 200);
}

TEST(Ring, HoldsSevenEventsAndDropsTheEighth) {
  // Eight inputs arrive before the program takes any; the ninth comes later.
  if (!in_scripted_child("press left\n"
                         "move 1 1\nmove 2 2\nmove 3 3\nmove 4 4\nmove 5 5\nmove 6 6\n"
                         "move 8 8\n"
                         "move 9 9\n"))
    return;
  start_queue();
  for (int i = 0; i < 8; ++i) release_time_slice();

  mouse.GetEvent();
  EXPECT_EQ(Mouse::event, LEFT_PRESSED);
  for (int i = 1; i <= 6; ++i) {
    mouse.GetEvent();
    EXPECT_EQ(Mouse::event, MOUSE_MOVED);
    EXPECT_EQ(Mouse::x, i);
    EXPECT_EQ(Mouse::y, i);
  }
  ASSERT_NE(Mouse::xcount, 0);
  // The ring is empty now: no event, no motion, and the last button state and position stay.
  mouse.GetEvent();
  EXPECT_EQ(Mouse::event, 0);
  EXPECT_EQ(Mouse::xcount, 0);
  EXPECT_EQ(Mouse::ycount, 0);
  EXPECT_EQ(Mouse::button, 1);
  EXPECT_EQ(Mouse::x, 6);
  EXPECT_EQ(Mouse::y, 6);
  // The move to (8, 8) was dropped; the next event is the later one.
  mouse.GetEvent();
  EXPECT_EQ(Mouse::x, 9);
}

TEST(Ring, EveryRegistrationChangeAndClearBufferEmptyIt) {
  enum Action { kInstallAgain, kClearHandler, kClearBuffer };
  for (int action : {kInstallAgain, kClearHandler, kClearBuffer}) {
    if (!in_scripted_child("move 1 1\nmove 2 2\nmove 3 3\nmove 9 9\n", action)) continue;
    start_queue();
    for (int i = 0; i < 3; ++i) release_time_slice();
    mouse.GetEvent();
    ASSERT_EQ(Mouse::x, 1);
    if (action == kInstallAgain) mouse.InstallHandler(0xFF, MouseHandler);
    if (action == kClearHandler) mouse.ClearHandler();
    if (action == kClearBuffer) mouse.ClearBuffer();
    // The two moves still waiting are gone; with a handler the next event is the later one.
    mouse.GetEvent();
    EXPECT_EQ(Mouse::event, 0) << "action " << action;
    EXPECT_EQ(Mouse::x, 1) << "action " << action;
    if (action == kClearHandler) continue;
    mouse.GetEvent();
    EXPECT_EQ(Mouse::x, 9) << "action " << action;
  }
}

TEST(ClickCounting, SeveralPressBitsInOneEventCountForTheLeftBeforeTheRight) {
  if (!in_scripted_child("clock 10:00:00.00\nmove 5 5\n")) return;
  start_queue();
  take_event();  // the move, after the clock is set
  mouse.Save(LEFT_PRESSED | RIGHT_PRESSED, 3, 5, 5, 0, 0);
  mouse.Save(RIGHT_PRESSED | CENTER_PRESSED, 6, 5, 5, 0, 0);
  mouse.GetEvent();
  EXPECT_EQ(mouse.MultiClick(LEFT_BUTTON), 1);
  EXPECT_EQ(mouse.MultiClick(RIGHT_BUTTON), 0);
  mouse.GetEvent();
  EXPECT_EQ(mouse.MultiClick(RIGHT_BUTTON), 1);
  EXPECT_EQ(mouse.MultiClick(CENTER_BUTTON), 0);
}

TEST(TimeStamps, PressesCarryMillisecondsSinceMidnightOthersZero) {
  if (!in_scripted_child("clock 12:34:56.78\npress left\nmove 5 5\nrelease left\n")) return;
  start_queue();
  for (int i = 0; i < 3; ++i) release_time_slice();
  EXPECT_EQ(mouse.Buffer[0].time, 12 * 3600000 + 34 * 60000 + 56 * 1000 + 780);
  EXPECT_EQ(mouse.Buffer[1].time, 0);
  EXPECT_EQ(mouse.Buffer[2].time, 0);
}

TEST(ClickCounting, RunsOfPresses) {
  struct Press {
    int button;  // the button whose press is taken
    int count;   // MultiClick of that button afterwards
    int left_double;
  };
  struct Row {
    const char* name;
    const char* script;
    std::vector<Press> presses;
  };
  const std::vector<Row> rows = {
      {"200 ms apart, then 100 ms",
       "press left\nrelease left\nwait 200\npress left\nrelease left\nwait 100\npress left\n",
       {{0, 1, 0}, {0, 2, 1}, {0, 3, 0}}},
      {"exactly the threshold apart",
       "press left\nrelease left\nwait 250\npress left\n",
       {{0, 1, 0}, {0, 1, 0}}},
      {"249 ms apart", "press left\nrelease left\nwait 249\npress left\n", {{0, 1, 0}, {0, 2, 1}}},
      {"a right press between two left presses",
       "press left\nrelease left\nwait 100\nclick right\nwait 100\npress left\n",
       {{0, 1, 0}, {1, 1, 0}, {0, 2, 1}}},
      {"a press at midnight is not counted",
       "clock 00:00:00.00\npress left\nrelease left\nwait 100\npress left\n",
       {{0, 0, 0}, {0, 1, 0}}},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (!in_scripted_child(row.script, static_cast<int>(i))) continue;
    SCOPED_TRACE(row.name);
    start_queue();
    for (const Press& p : row.presses) {
      take_press();
      EXPECT_EQ(mouse.MultiClick(p.button), p.count);
      EXPECT_EQ(mouse.DoubleClick(LEFT_BUTTON), p.left_double);
    }
  }
}

TEST(KeyboardBits, APressStoresTheShiftStateAndOtherEventsDoNot) {
  struct Row {
    const char* keys;  // hold commands before the press
    std::uint8_t press_byte;
  };
  const std::vector<Row> rows = {
      {"hold lshift\n", 0x29},           // 1 + left Shift 0x20 + either Shift 8
      {"hold rshift\n", 0x19},           // 1 + right Shift 0x10 + 8
      {"hold ctrl\nhold caps\n", 0x41},  // 1 + Ctrl 0x40; Caps Lock falls outside the byte
      {"hold alt\n", 0x81},              // 1 + Alt 0x80
  };
  std::string script;
  for (const Row& r : rows)
    script += std::string(r.keys) + "press left\nrelease left\n" +
              "free lshift\nfree rshift\nfree ctrl\nfree caps\nfree alt\n";
  if (!in_scripted_child(script)) return;
  start_queue();
  for (const Row& r : rows) {
    take_event();
    EXPECT_EQ(Mouse::event, LEFT_PRESSED);
    EXPECT_EQ(Mouse::button, r.press_byte) << r.keys;
    take_event();  // the release, made with the keys still held
    EXPECT_EQ(Mouse::event, LEFT_RELEASED);
    EXPECT_EQ(Mouse::button, 0) << r.keys;
  }
}

TEST(EnableDisable, EnableRegistersTheSameHandlerAgainWithTheCountsCleared) {
  if (!in_scripted_child("press left\nrelease left\nwait 100\npress left\n")) return;
  start_queue();
  take_press();
  ASSERT_EQ(mouse.MultiClick(LEFT_BUTTON), 1);
  mouse.Disable();
  EXPECT_EQ(Mouse::handlerInstalled, 0);
  EXPECT_EQ(mouse.eventMask, 0xFF);
  mouse.Enable();
  EXPECT_EQ(Mouse::handlerInstalled, 1);
  EXPECT_EQ(mouse.MultiClick(LEFT_BUTTON), 0);
  // The release and the second press reach the ring again; the press, 100 ms after the first,
  // starts a run of its own because the count was cleared.
  take_press();
  EXPECT_EQ(Mouse::event, LEFT_PRESSED);
  EXPECT_EQ(mouse.MultiClick(LEFT_BUTTON), 1);
}

TEST(EnableDisable, EnableWithoutAHandlerRegistersNothing) {
  if (!in_scripted_child("press left\nmove 5 5\n")) return;
  mouse.Enable();
  EXPECT_EQ(Mouse::handlerInstalled, 0);
  mouse.GetEvent();  // empty: the press is delivered, to the driver alone
  mouse.GetEvent();
  EXPECT_EQ(Mouse::event, 0);
  // Without a handler Pressed asks the driver, which counted the press.
  EXPECT_EQ(mouse.Pressed(LEFT_BUTTON), 1);
  EXPECT_EQ(Mouse::button, 1);
}

namespace {

// A handler that another program registered before this one started. The driver's reset, which
// the mouse object's constructor makes first, drops any registration, so the test stands in for
// what the constructor would have parked and checks what the destructor does with it.
void earlier_handler() {}
constexpr std::uint16_t kEarlierMask = 0x06;
constexpr const char* kEarlierVariable = "QUARLIX_TEST_EARLIER_HANDLER";
// Its far address, kept as plain numbers: the address table may be gone when the check runs.
FarAddress earlier_address;

// Made before the global mouse object, so destroyed after it: it sees what the destructor left.
struct AfterTheProgram {
  ~AfterTheProgram() {
    if (!std::getenv(kEarlierVariable)) return;
    Registers regs;
    regs.ax = 0x14;  // swap in no handler: the driver hands back the one registered now
    software_interrupt(0x33, regs);
    if (regs.cx != kEarlierMask || regs.es != earlier_address.segment ||
        regs.dx != earlier_address.offset) {
      std::fputs("the parked handler was not registered again at exit\n", stderr);
      std::_Exit(9);
    }
  }
};
__attribute__((init_priority(101))) AfterTheProgram after_the_program;

}  // namespace

TEST(Exit, TheParkedHandlerIsRegisteredAgain) {
  if (!in_scripted_child("", 0, {{kEarlierVariable, "1"}})) return;
  // The constructor's swap left no handler registered.
  Registers regs;
  regs.ax = 0x14;
  software_interrupt(0x33, regs);
  EXPECT_EQ(regs.cx, 0);
  EXPECT_EQ(far_handler({regs.es, regs.dx}), nullptr);

  earlier_address = far_address(&earlier_handler);
  Mouse::oldeventmask = kEarlierMask;
  Mouse::oldeventseg = static_cast<std::int16_t>(earlier_address.segment);
  Mouse::oldeventoff = static_cast<std::int16_t>(earlier_address.offset);
  start_queue();  // the program's own handler, which the destructor's reset drops
}
