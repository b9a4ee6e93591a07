// The machine, the headless host, the BIOS services and the trace. Most tests run the probe program
// (probe.cpp) as a subprocess with QUARLIX_* settings and a script, and read back what it printed,
// its exit status, the trace and the snapshots.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bios/interrupts.h"
#include "machine/machine.h"
#include "machine/printable.h"
#include "machine/trace.h"
#include "support/files.h"
#include "support/png_read.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using qtest::read_file;
using qtest::write_file;
using Outcome = qtest::RunResult;

// A scratch folder per test for the probe's script, trace and snapshots.
class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  fs::path path(const std::string& name) const { return dir_ / name; }

  // Runs the probe with `steps`, the QUARLIX_* settings in `settings` (none other from this
  // process's environment) and, unless empty, `script` as QUARLIX_SCRIPT.
  Outcome probe(const std::vector<std::string>& steps, std::map<std::string, std::string> settings,
                const std::string& script = {}) {
    if (!script.empty()) {
      write_file(path("script"), script);
      settings.emplace("QUARLIX_SCRIPT", path("script").string());
    }
    std::vector<std::string> extra;
    for (const auto& [name, value] : settings) extra.push_back(name + "=" + value);
    std::vector<std::string> argv{QUARLIX_PROBE};
    argv.insert(argv.end(), steps.begin(), steps.end());
    const Outcome run = qtest::run(argv, qtest::child_environment(extra));
    if (run.status < 0) ADD_FAILURE() << "cannot run " << QUARLIX_PROBE;
    return run;
  }

  std::map<std::string, std::string> headless() const {
    return {{"QUARLIX_VIDEO", "headless"}};
  }

  qtest::ScratchDir dir_{"quarlix-machine"};
};

qtest::StoredPng read_png(const fs::path& file) {
  qtest::StoredPng png = qtest::read_png_stored(file);
  if (!png.read) ADD_FAILURE() << file << " is missing or not a readable PNG";
  return png;
}

std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST_F(ProbeTest, DrawsWaitsAndBeepsIntoSnapshotsAndTrace) {
  auto settings = headless();
  settings["QUARLIX_SNAPSHOTS"] = path("snaps").string();
  settings["QUARLIX_TRACE"] = path("trace").string();
  const Outcome run = probe(
      {"open",                                 // graphics on a black screen
       "fill", "1", "pixel", "10", "20", "4",  // blue screen, one red pixel
       "getch",                                // 001: the first picture
       "getch",                                // the same picture: no snapshot
       "sound", "1100", "delay", "100", "sound", "1600", "delay", "250", "nosound",
       "sound", "440", "nosound",  // a tone that lasted no time at all
       "style", "2", "0", "4", "justify", "1", "0", "color", "14", "text", "320", "100",
       "Hi \"q\"", "clear",
       "fill", "1", "pixel", "10", "20", "4", "pixel", "639", "349", "14",
       "cursor", "100", "50", "1", "1",
       "getch"},  // 002: changed, with the cursor; then the script's snap and quit
      settings, "key a\nkey b\nsnap final\nquit\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "graphics 0\nkey 97\nkey 98\n");
  EXPECT_EQ(read_file(path("trace")),
            "snap 001\n"
            "tone 1100 100\n"
            "tone 1600 250\n"
            "tone 440 0\n"
            "text 320 100 1 0 2 4 14 \"Hi \\\"q\\\"\"\n"
            "clear\n"
            "snap 002\n"
            "snap final\n"
            "exit 0\n");
  EXPECT_EQ(files_in(path("snaps")), (std::set<std::string>{"001.png", "002.png", "final.png"}));

  const qtest::StoredPng first = read_png(path("snaps") / "001.png");
  ASSERT_EQ(first.width, 640);
  ASSERT_EQ(first.height, 350);
  EXPECT_EQ(first.bit_depth, 8);
  EXPECT_EQ(first.color_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(first.palette.size(), 16u);
  // The standard EGA colours, by index.
  const std::vector<std::pair<int, std::array<int, 3>>> colours{
      {0, {0x00, 0x00, 0x00}}, {1, {0x00, 0x00, 0xAA}}, {4, {0xAA, 0x00, 0x00}},
      {6, {0xAA, 0x55, 0x00}}, {7, {0xAA, 0xAA, 0xAA}}, {8, {0x55, 0x55, 0x55}},
      {14, {0xFF, 0xFF, 0x55}}, {15, {0xFF, 0xFF, 0xFF}}};
  for (const auto& [index, rgb] : colours) EXPECT_EQ(first.palette[index], rgb) << index;
  EXPECT_EQ(first.at(10, 20), 4);
  EXPECT_EQ(first.at(0, 0), 1);
  EXPECT_EQ(first.at(639, 349), 1);

  // The cursor's image starts at (100 - 1, 50 - 1): its top row inverts blue (1) to 14, the
  // row below becomes white; the rest of the image leaves the screen alone.
  const qtest::StoredPng second = read_png(path("snaps") / "002.png");
  ASSERT_EQ(second.pixels.size(), 640u * 350u);
  const std::vector<std::array<int, 3>> expected{
      {99, 49, 14}, {100, 49, 14}, {101, 49, 1}, {98, 49, 1}, {99, 48, 1},
      {99, 50, 15}, {100, 50, 15}, {101, 50, 1}, {99, 51, 1}, {10, 20, 4}, {639, 349, 14}};
  for (const auto& [x, y, colour] : expected) EXPECT_EQ(second.at(x, y), colour) << x << "," << y;
  EXPECT_EQ(read_png(path("snaps") / "final.png").pixels, second.pixels);
}

TEST_F(ProbeTest, UnreadableScriptLineStopsBeforeTheProgramWithStatus2) {
  const std::vector<std::string> bad_lines{
      "mvoe 1 2",          "move 640 0",       "move 1",           "move 1 2 3",
      "click sideways",    "press",            "hold shift",       "free",
      "wait -5",           "wait 10ms",        "clock 24:00:00.00", "clock 10:00:00",
      "snap ../escape",    "snap",             "quit now"};
  for (const std::string& bad : bad_lines) {
    const Outcome run = probe({"getch"}, headless(), "# a comment\n\nkey a\n  " + bad + "  # why\n");
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_EQ(run.out, "") << bad;
    EXPECT_NE(run.err.find("line 4"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(bad), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST_F(ProbeTest, BadSettingsStopWithStatus2) {
  write_file(path("plain"), "a file, not a folder");
  const std::string under_a_file = (path("plain") / "inside").string();
  const std::vector<std::map<std::string, std::string>> bad{
      {{"QUARLIX_VIDEO", "vga"}},
      {{"QUARLIX_VIDEO", "headless"}, {"QUARLIX_MOUSE", "yes"}},
      {{"QUARLIX_VIDEO", "headless"}, {"QUARLIX_SCRIPT", "/nonexistent/script"}},
      {{"QUARLIX_VIDEO", "headless"}, {"QUARLIX_TRACE", under_a_file}},
      {{"QUARLIX_VIDEO", "headless"}, {"QUARLIX_SNAPSHOTS", under_a_file}},
      {{"QUARLIX_VIDEO", "headless"}, {"QUARLIX_SNAPSHOTS", path("plain").string()}}};
  for (const auto& settings : bad) {
    const Outcome run = probe({"getch"}, settings);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST_F(ProbeTest, ScriptRunningOutWhileWaitingEndsWithStatus3) {
  auto settings = headless();
  settings["QUARLIX_TRACE"] = path("trace").string();
  const Outcome run = probe({"getch", "getch", "getch"}, settings, "key x\nwait 10\nkey y\n");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "key 120\nkey 121\n");
  EXPECT_NE(run.err.find("ran out"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(path("trace")), "exit 3\n");
}

TEST_F(ProbeTest, VirtualTimeMovesOnlyByDelayWaitAndClock) {
  const Outcome run = probe(
      {"time", "ms", "delay", "600000", "time", "ms", "getch", "time", "getch", "time", "ms"},
      headless(), "clock 23:59:59.95\nkey a\nwait 100\nkey b\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "time 10:00:00.00\nms 0\n"
            "time 10:10:00.00\nms 600000\n"
            "key 97\ntime 23:59:59.95\n"  // the clock is set, the monotonic clock keeps going
            "key 98\ntime 00:00:00.05\nms 600100\n");
}

TEST_F(ProbeTest, KeysShiftFlagsAndTimeSliceWithoutAndWithAScript) {
  struct Case {
    std::vector<std::string> steps;
    std::string script;
    std::string out;
  };
  const std::vector<Case> cases{
      // No script: every wait for a key is answered with Enter, no mouse, idling returns.
      {{"kbhit", "getch", "kbhit", "getch", "idle", "present", "shift"}, "",
       "kbhit 0\nkey 13\nkbhit 0\nkey 13\nidle 0\npresent 0\nshift 0\n"},
      // One key press per character; a bare `key` is a blank; comments are not typed.
      {{"getch", "getch", "getch", "getch", "getch", "kbhit"}, "key ab c\nkey\nkey x # no\n",
       "key 97\nkey 98\nkey 32\nkey 99\nkey 32\nkbhit 0\n"},
      // The keys arrive one per wait, so a key is not waiting before the program asks again.
      {{"getch", "kbhit", "getch"}, "key pq\n", "key 112\nkbhit 0\nkey 113\n"},
      // hold and free set the shift bits: right 1, left 2, Ctrl 4, Alt 8, Caps Lock 64.
      {{"shift", "getch", "shift", "getch", "shift"},
       "hold lshift\nhold ctrl\nhold caps\nkey a\nfree ctrl\nhold rshift\nhold alt\nfree lshift\nkey b\n",
       "shift 0\nkey 97\nshift 70\nkey 98\nshift 73\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = probe(c.steps, headless(), c.script);
    EXPECT_EQ(run.status, 0) << c.script << run.err;
    EXPECT_EQ(run.out, c.out) << c.script;
  }
}

TEST_F(ProbeTest, MouseCommandsPostOneEventPerWait) {
  const Outcome run = probe({"present", "mouse", "idle", "idle", "idle", "idle", "idle", "idle"},
                        headless(),
                        "move 330 170\nmove 0 349\npress right\nrelease right\nclick middle\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // The pointer starts at the centre (320, 175); mickeys are the motion in pixels.
  EXPECT_EQ(run.out,
            "present 1\n"
            "mouse motion 330 170 10 -5 0\nidle 0\n"
            "mouse motion 0 349 -330 179 0\nidle 0\n"
            "mouse press 0 349 0 0 1\nidle 0\n"
            "mouse release 0 349 0 0 1\nidle 0\n"
            "mouse press 0 349 0 0 2\nidle 0\n"
            "mouse release 0 349 0 0 2\nidle 0\n");

  auto no_mouse = headless();
  no_mouse["QUARLIX_MOUSE"] = "none";
  EXPECT_EQ(probe({"present"}, no_mouse, "quit\n").out, "present 0\n");
}

TEST_F(ProbeTest, QuitEndsTheRunWithStatus0) {
  auto settings = headless();
  settings["QUARLIX_TRACE"] = path("trace").string();
  const Outcome run = probe({"getch", "getch"}, settings, "key a\nquit\nkey b\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "key 97\n");
  EXPECT_EQ(read_file(path("trace")), "exit 0\n");
}

TEST_F(ProbeTest, TraceEndsWithTheExitStatusHoweverTheProgramEnds) {
  auto settings = headless();
  settings["QUARLIX_TRACE"] = path("trace").string();
  // A return from main, and exit() with a status.
  const std::vector<std::pair<std::vector<std::string>, int>> cases{
      {{"time"}, 0}, {{"exit", "5"}, 5}, {{"exit", "1"}, 1}};
  for (const auto& [steps, status] : cases) {
    const Outcome run = probe(steps, settings);
    EXPECT_EQ(run.status, status) << run.err;
    EXPECT_EQ(read_file(path("trace")), "exit " + std::to_string(status) + "\n");
  }
}

TEST_F(ProbeTest, DisplayOpensOnlyWhereThereIsOne) {
  EXPECT_EQ(probe({"display"}, headless()).out, "display 1\n");
  EXPECT_EQ(probe({"display"}, {{"QUARLIX_VIDEO", "none"}}).out, "display 0 \n");
  // No display reachable (DISPLAY is not passed on): the reason says how to run headless.
  const Outcome window = probe({"display"}, {{"QUARLIX_VIDEO", "window"}});
  EXPECT_EQ(window.out.rfind("display 0 ", 0), 0u) << window.out;
  EXPECT_NE(window.out.find("QUARLIX_VIDEO=headless"), std::string::npos) << window.out;
}

TEST(Trace, WritesEachLineInItsFormat) {
  const fs::path file = fs::temp_directory_path() / ("quarlix-trace-" + std::to_string(getpid()));
  {
    pc::Trace trace(file.string());
    ASSERT_TRUE(trace.enabled());
    trace.text(320, -4, 1, 2, 0, 3, 15, "Quit \"now\" \\ \x01\xfb~");
    trace.clear();
    trace.tone(2600, 100);
    trace.snap("page-2");
    trace.exit(1);
  }
  EXPECT_EQ(read_file(file),
            "text 320 -4 1 2 0 3 15 \"Quit \\\"now\\\" \\\\ \\x01\\xFB~\"\n"
            "clear\ntone 2600 100\nsnap page-2\nexit 1\n");
  fs::remove(file);
  EXPECT_FALSE(pc::Trace("").enabled());
}

// A host that counts what the machine asks of it, on a clock the test moves.
class CountingHost final : public pc::Host {
 public:
  int pumps = 0, presents = 0, waits = 0;
  std::uint64_t now_ms = 1000;
  std::uint64_t wait_ms = 0;  // how long each wait for input lasts
  std::uint64_t milliseconds() override { return now_ms; }
  bool open_display(std::string&) override { return true; }
  void close_display() override {}
  void pump(pc::Machine&) override { ++pumps; }
  void wait_for_input(pc::Machine&, pc::WaitReason) override {
    ++waits;
    now_ms += wait_ms;
  }
  void present(const pc::Frame& frame, const pc::Cursor&) override {
    ++presents;
    first_pixel = frame.pixels[0];
  }
  int first_pixel = -1;  // of the frame last presented
  pc::TimeOfDay time_of_day() override { return {}; }
  void delay(pc::Machine&, unsigned) override {}
  void sound(unsigned) override {}
  void nosound() override {}
  bool mouse_present() const override { return false; }
};

TEST(Machine, ServicesStayOutOfTheWayOfAMouseHandler) {
  auto owned = std::make_unique<CountingHost>();
  CountingHost& host = *owned;
  pc::Machine machine(pc::Settings{}, std::move(owned));

  machine.set_in_interrupt(true);
  machine.frame_changed();
  machine.service();
  EXPECT_EQ(host.pumps, 0);
  EXPECT_EQ(host.presents, 0);

  machine.set_in_interrupt(false);
  machine.service();
  EXPECT_EQ(host.pumps, 1);
  EXPECT_EQ(host.presents, 1);
}

TEST(Machine, WaitingPresentsAChangedPictureFirst) {
  auto owned = std::make_unique<CountingHost>();
  CountingHost& host = *owned;
  pc::Machine machine(pc::Settings{}, std::move(owned));

  machine.frame_changed();
  machine.wait_for_input(pc::WaitReason::key);
  EXPECT_EQ(host.presents, 1);
  EXPECT_EQ(host.waits, 1);
  host.now_ms += 100;
  machine.wait_for_input(pc::WaitReason::mouse);  // nothing changed: nothing to show
  EXPECT_EQ(host.presents, 1);
  EXPECT_EQ(host.waits, 2);
  machine.cursor().visible = true;
  machine.frame_changed();
  machine.wait_for_input(pc::WaitReason::mouse);
  EXPECT_EQ(host.presents, 2);
}

// At most about 60 pictures a second (one per 16 ms of the host's clock), however often the
// program draws or waits; a picture held back goes out with the first service or wait after that,
// and the machine tells when that may be.
TEST(Machine, PresentsAtMostOncePerSixteenMilliseconds) {
  auto owned = std::make_unique<CountingHost>();
  CountingHost& host = *owned;
  pc::Machine machine(pc::Settings{}, std::move(owned));

  struct Step {
    std::uint64_t at_ms;  // the host's clock, from 1000
    bool wait;            // a wait for input, else a service call
    int presents;         // presents so far, after the step
    std::uint64_t due_ms;  // when the picture held back may go out, after the step; 0: none
  };
  const Step steps[] = {
      {1000, false, 1, 0},  // the first picture goes out at once
      {1000, true, 1, 1016},   {1015, false, 1, 1016}, {1015, true, 1, 1016},  // held back
      {1016, false, 2, 0},                                                 // 16 ms later
      {1020, true, 2, 1032},   {1031, true, 2, 1032},  {1032, true, 3, 0},   // waits: out after 16 ms
  };
  for (const Step& step : steps) {
    host.now_ms = step.at_ms;
    machine.frame_changed();
    if (step.wait) {
      machine.wait_for_input(pc::WaitReason::mouse);
    } else {
      machine.service();
    }
    EXPECT_EQ(host.presents, step.presents) << "at " << step.at_ms;
    EXPECT_EQ(machine.picture_due_ms(), step.due_ms) << "at " << step.at_ms;
  }
  // Held back when the wait starts, the picture goes out as it ends, 10 ms later.
  host.now_ms = 1040;
  host.wait_ms = 10;
  machine.frame_changed();
  machine.wait_for_input(pc::WaitReason::mouse);
  EXPECT_EQ(host.presents, 4);
}

// Drawing the graphics library holds back is done on the frame before the frame is presented or
// handed to anyone.
TEST(Machine, HeldDrawingIsDoneBeforeTheFrameIsPresentedOrRead) {
  auto owned = std::make_unique<CountingHost>();
  CountingHost& host = *owned;
  pc::Machine machine(pc::Settings{}, std::move(owned));
  static int finished = 0;
  machine.set_held_drawing([](pc::Frame& frame) {
    frame.pixels[0] = 9;
    ++finished;
  });
  machine.frame_changed();
  machine.service();
  EXPECT_EQ(host.presents, 1);
  EXPECT_EQ(host.first_pixel, 9);
  EXPECT_EQ(finished, 1);
  machine.frame().pixels[0] = 3;  // drawing: what is held is drawn first
  EXPECT_EQ(finished, 2);
  machine.set_held_drawing(nullptr);
  host.now_ms += 16;
  machine.frame_changed();
  machine.service();
  EXPECT_EQ(host.presents, 2);
  EXPECT_EQ(host.first_pixel, 3);
  EXPECT_EQ(finished, 2);
}

TEST(Machine, KeyBufferHoldsFifteenKeysInOrder) {
  pc::Machine machine(pc::Settings{}, std::make_unique<CountingHost>());
  EXPECT_FALSE(machine.key_waiting());
  for (int code = 1; code <= 17; ++code) machine.post_key(static_cast<std::uint8_t>(code));
  std::vector<int> taken;
  while (machine.key_waiting()) taken.push_back(machine.take_key());
  EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

void handler_a() {}
void handler_b() {}

TEST(FarAddress, StablePerPointerAndRoundTrips) {
  EXPECT_EQ(far_address(static_cast<const void*>(nullptr)).segment, 0);
  EXPECT_EQ(far_address(static_cast<FarHandler>(nullptr)).offset, 0);
  EXPECT_EQ(far_data(FarAddress{}), nullptr);
  EXPECT_EQ(far_handler(FarAddress{}), nullptr);

  const FarAddress a = far_address(&handler_a);
  const FarAddress b = far_address(&handler_b);
  EXPECT_FALSE(a.segment == 0 && a.offset == 0);
  EXPECT_FALSE(a.segment == b.segment && a.offset == b.offset);
  EXPECT_EQ(far_handler(a), &handler_a);
  EXPECT_EQ(far_handler(b), &handler_b);
  const FarAddress again = far_address(&handler_a);
  EXPECT_EQ(again.segment, a.segment);
  EXPECT_EQ(again.offset, a.offset);

  static const std::uint16_t masks[32] = {};
  const FarAddress data = far_address(static_cast<const void*>(masks));
  EXPECT_EQ(far_data(data), masks);
  EXPECT_EQ(far_handler(data), nullptr);  // a data address is no handler
  EXPECT_EQ(far_data(a), nullptr);
  EXPECT_EQ(far_handler(FarAddress{0xFFFF, 0xFFF0}), nullptr);  // never handed out
}

TEST(DrawCursor, CompositesAtTheHotSpotAndClipsAtTheEdges) {
  pc::Cursor solid;
  solid.visible = true;
  solid.screen_mask.fill(0x0000);
  solid.cursor_mask.fill(0xFFFF);  // a white 16x16 block
  struct Case {
    int x, y, hot_x, hot_y;
    std::vector<std::array<int, 3>> pixels;  // x, y, expected colour
  };
  const std::vector<Case> cases{
      // Image from (3 - 8, 2 - 8) = (-5, -6) to (10, 9).
      {3, 2, 8, 8, {{0, 0, 15}, {10, 9, 15}, {11, 0, 0}, {0, 10, 0}, {10, 10, 0}}},
      // Image from (639, 349): only the corner pixel is on the screen.
      {639, 349, 0, 0, {{639, 349, 15}, {638, 349, 0}, {639, 348, 0}}},
      // Image from (624, 334) to (639, 349).
      {639, 349, 15, 15, {{624, 334, 15}, {623, 334, 0}, {624, 333, 0}, {639, 349, 15}}},
  };
  for (const Case& c : cases) {
    auto picture = std::make_unique<pc::Frame>();
    pc::Cursor cursor = solid;
    cursor.x = c.x;
    cursor.y = c.y;
    cursor.hot_x = c.hot_x;
    cursor.hot_y = c.hot_y;
    pc::draw_cursor(cursor, *picture);
    for (const auto& [x, y, colour] : c.pixels) {
      EXPECT_EQ(picture->row(y)[x], colour) << c.x << "," << c.y << " at " << x << "," << y;
    }
  }
  auto picture = std::make_unique<pc::Frame>();
  pc::Cursor hidden = solid;
  hidden.visible = false;
  pc::draw_cursor(hidden, *picture);
  EXPECT_EQ(picture->row(0)[0], 0);
}

}  // namespace

TEST(Printable, EscapesControlBytesAndInvalidUtf8AndKeepsCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:/plain path\\ ~", "C:/plain path\\ ~"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\x95", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\x95"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},         // U+009B, a one-character CSI: a C1 control
      {"\xc2\xa0", "\xc2\xa0"},                   // U+00A0, the first after the C1 controls
      {"\xff\xfe", "\\xff\\xfe"},                 // never UTF-8
      {"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf"},  // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},        // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"cut \xe2\x82", "cut \\xe2\\x82"},         // a character cut short at the end
      {"\xe2\x82x", "\\xe2\\x82x"},               // ... or by a plain byte
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(pc::printable(text), shown) << shown;
}
