// The SDL2 window on a real X server: each test starts its own Xvfb, runs the window probe
// (window_probe.cpp) on it, and looks at the window from outside with ImageMagick's import,
// xdotool and Xlib. Skipped only when Xvfb is not installed.
// gtest comes before Xlib, whose macros (None, Bool, ...) would break it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/png_read.h"
#include "support/process.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qtest::child_environment;
using qtest::Child;
using qtest::kPatience;
using Screenshot = qtest::RgbImage;

int run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  return qtest::run(argv, env).status;
}

constexpr std::uint32_t kBlack = 0x000000, kBlue = 0x0000AA, kRed = 0xAA0000, kWhite = 0xFFFFFF;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qtest::program_installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<qtest::XServer>();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    x_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(x_, nullptr);
    ASSERT_FALSE(dir_.path().empty());
  }
  void TearDown() override {
    probe_.reset();
    if (x_) XCloseDisplay(x_);
    server_.reset();
  }

  std::vector<std::string> env(std::vector<std::string> extra = {}) const {
    extra.push_back("DISPLAY=" + server_->display());
    std::vector<std::string> result = child_environment(extra);
    // On an X display SDL loads the X and D-Bus client libraries, which keep some allocations to
    // the end of the process; in a sanitizer build the leak check would report those as the
    // probe's. Address and undefined-behaviour checks stay on.
    bool set = false;
    for (std::string& entry : result) {
      if (entry.starts_with("ASAN_OPTIONS=")) {
        entry += ":detect_leaks=0";
        set = true;
      }
    }
    if (!set) result.push_back("ASAN_OPTIONS=detect_leaks=0");
    return result;
  }

  // Starts the probe with `steps` and waits until it says it is ready (its picture presented).
  void start_probe(std::vector<std::string> steps) {
    steps.insert(steps.begin(), QUARLIX_WINDOW_PROBE);
    probe_ = std::make_unique<Child>(steps, env());
    ASSERT_TRUE(probe_->started());
    std::vector<std::string> seen;
    ASSERT_TRUE(probe_->read_until("ready", &seen));
    ASSERT_EQ(seen, (std::vector<std::string>{"reset 65535 3", "display 1"}));
    window_ = find_window("Quarlix");
    ASSERT_NE(window_, 0u);
    // Typed keys go to the window with the input focus, and with no window manager nothing gives
    // the window the focus: give it once the window is on the screen.
    const auto deadline = Clock::now() + kPatience;
    XWindowAttributes attributes{};
    while (!(XGetWindowAttributes(x_, window_, &attributes) && attributes.map_state == IsViewable)) {
      ASSERT_LT(Clock::now(), deadline) << "the window never came on the screen";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XSetInputFocus(x_, window_, RevertToPointerRoot, CurrentTime);
    XSync(x_, False);
  }

  Window find_window(const char* title) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      Window found = 0;
      if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
          char* name = nullptr;
          if (XFetchName(x_, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0) found = children[i];
            XFree(name);
          }
        }
        if (children) XFree(children);
      }
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }

  std::string window_id() const { return std::to_string(window_); }

  // Screenshots of the window until `ready` holds for one (the X server shows what the probe
  // presented a moment after it presented it).
  std::optional<Screenshot> screenshot_when(const std::function<bool(const Screenshot&)>& ready) {
    const fs::path file = dir_ / "window.png";
    const auto deadline = Clock::now() + kPatience;
    std::optional<Screenshot> shot;
    while (Clock::now() < deadline) {
      if (run({"import", "-window", window_id(), file.string()}, env()) == 0) {
        shot = qtest::read_png_rgb(file);
        if (!shot->empty() && ready(*shot)) return shot;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return shot;  // the last one, for the assertions to describe
  }

  std::unique_ptr<qtest::XServer> server_;
  Display* x_ = nullptr;
  qtest::ScratchDir dir_{"quarlix-window"};
  std::unique_ptr<Child> probe_;
  Window window_ = 0;
};

struct Pixel {
  int x, y;
  std::uint32_t rgb;
};

void expect_pixels(const Screenshot& shot, const std::vector<Pixel>& pixels) {
  for (const Pixel& p : pixels) {
    EXPECT_EQ(shot.at(p.x, p.y), p.rgb) << "at " << p.x << " " << p.y;
  }
}

TEST_F(WindowTest, ShowsTheFrameStretchedTo4By3) {
  start_probe({"reset", "open", "picture", "ready", "wait"});

  // 1280x960 by default: each frame column is 2 pixels wide, each of the 350 lines 960/350 high,
  // so the red quarter (0..319, 0..174) ends at window column 639 and row 479.
  std::optional<Screenshot> shot = screenshot_when(
      [](const Screenshot& s) { return s.width == 1280 && s.at(639, 479) == kRed; });
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 1280);
  ASSERT_EQ(shot->height, 960);
  expect_pixels(*shot, {{0, 0, kWhite},
                        {1, 1, kWhite},
                        {639, 479, kRed},
                        {640, 479, kBlue},
                        {639, 480, kBlue},
                        {1279, 480, kWhite},
                        {640, 959, kWhite},
                        {640, 955, kBlue},
                        {1277, 955, kBlue}});

  // Resized to 1000x600, the picture is the 800x600 rectangle in the middle, black bars beside.
  ASSERT_EQ(run({"xdotool", "windowsize", window_id(), "1000", "600"}, env()), 0);
  shot = screenshot_when([](const Screenshot& s) {
    return s.width == 1000 && s.height == 600 && s.at(100, 300) == kWhite;
  });
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 1000);
  expect_pixels(*shot, {{99, 300, kBlack},
                        {100, 300, kWhite},
                        {499, 299, kRed},
                        {500, 299, kBlue},
                        {499, 300, kBlue},
                        {899, 300, kWhite},
                        {900, 300, kBlack},
                        {500, 0, kWhite},
                        {500, 599, kWhite}});
}

TEST_F(WindowTest, AClickReachesTheDriverWhereTheCursorIsDrawn) {
  start_probe({"reset", "open", "picture", "handler", "show", "ready", "wait"});

  // Window point 321 275 of the 1280x960 window is frame pixel 321/2 = 160, 275 * 350 / 960 = 100.
  ASSERT_EQ(
      run({"xdotool", "mousemove", "--window", window_id(), "321", "275", "click", "1"}, env()), 0);
  std::vector<std::string> moves;
  ASSERT_TRUE(probe_->read_until("mouse 2 1 160 100", &moves));  // left press, left button down
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back(), "mouse 1 0 160 100");
  std::optional<std::string> release = probe_->line();
  ASSERT_TRUE(release);
  EXPECT_EQ(*release, "mouse 4 0 160 100");

  // The arrow's tip is its hot spot, at 160 100; its row 4 is black at column 0, white at 1..3
  // and clear from 5 on (over the red quarter): frame pixels 160, 162 and 166 of line 104, which
  // covers window rows 286 and 287.
  std::optional<Screenshot> shot = screenshot_when(
      [](const Screenshot& s) { return s.width == 1280 && s.at(325, 286) == kWhite; });
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 1280);
  expect_pixels(*shot, {{321, 286, kBlack}, {325, 286, kWhite}, {333, 286, kRed}});
}

TEST_F(WindowTest, KeysReachGetchWithTheShiftFlags) {
  // A tone first: with no audio device it is silence, and no error.
  start_probe({"reset", "open", "tone", "ready", "key", "key", "key", "key", "key", "key", "key",
               "key", "wait"});
  struct Case {
    std::vector<std::string> xdotool;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {{"key", "F1"}, {0, 0x3B}}, {{"key", "Up"}, {0, 0x48}}, {{"key", "Return"}, {13}},
      {{"key", "x"}, {'x'}},      {{"key", "ctrl+b"}, {2}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), c.xdotool.begin(), c.xdotool.end());
    ASSERT_EQ(run(argv, env()), 0);
    for (const int code : c.codes) {
      const std::optional<std::string> line = probe_->line();
      ASSERT_TRUE(line);
      EXPECT_TRUE(line->starts_with("key " + std::to_string(code) + " "))
          << c.xdotool[1] << ": " << *line;
    }
  }
  // With the left Shift key held down while the key is read, the flags hold left Shift (0x02).
  ASSERT_EQ(run({"xdotool", "keydown", "Shift_L", "key", "a"}, env()), 0);
  EXPECT_EQ(probe_->line(), std::optional<std::string>("key 65 shift 2"));
  ASSERT_EQ(run({"xdotool", "keyup", "Shift_L"}, env()), 0);
}

// Alt+Enter asks the X server's window manager to make the window full screen, and a second
// Alt+Enter asks for the window back (the test's X server has no window manager, so the test
// watches the requests themselves, as one would receive them).
TEST_F(WindowTest, AltEnterTogglesFullScreen) {
  start_probe({"reset", "open", "picture", "ready", "wait"});
  const Window root = DefaultRootWindow(x_);
  XSelectInput(x_, root, SubstructureNotifyMask);
  XSync(x_, False);
  const Atom state = XInternAtom(x_, "_NET_WM_STATE", False);
  const Atom full_screen = XInternAtom(x_, "_NET_WM_STATE_FULLSCREEN", False);
  // The next full-screen request for the window: 1 to add the state, 0 to remove it.
  const auto next_request = [&]() -> std::optional<long> {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      while (XPending(x_) > 0) {
        XEvent event{};
        XNextEvent(x_, &event);
        if (event.type == ClientMessage && event.xclient.window == window_ &&
            event.xclient.message_type == state &&
            static_cast<Atom>(event.xclient.data.l[1]) == full_screen) {
          return event.xclient.data.l[0];
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  };
  ASSERT_EQ(run({"xdotool", "key", "alt+Return"}, env()), 0);
  EXPECT_EQ(next_request(), std::optional<long>(1));
  ASSERT_EQ(run({"xdotool", "key", "alt+Return"}, env()), 0);
  EXPECT_EQ(next_request(), std::optional<long>(0));
}

// Where the host has no sound card the tones are silence: no error, and none of the sound
// library's complaints about the missing card reach the user.
TEST_F(WindowTest, TonesWithoutASoundCardPassQuietly) {
  Child probe({QUARLIX_WINDOW_PROBE, "open", "tone", "tone"}, env());
  ASSERT_TRUE(probe.started());
  EXPECT_EQ(probe.wait(), std::optional<int>(0));
  EXPECT_EQ(probe.unread_out(), "display 1\n");
  EXPECT_EQ(probe.err().find("ALSA lib"), std::string::npos) << probe.err();
}

TEST_F(WindowTest, ClosingTheWindowEndsTheRunWithStatusZero) {
  start_probe({"reset", "open", "picture", "ready", "wait"});
  const Atom protocols = XInternAtom(x_, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(x_, "WM_DELETE_WINDOW", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(delete_window);
  event.xclient.data.l[1] = CurrentTime;
  ASSERT_NE(XSendEvent(x_, window_, False, NoEventMask, &event), 0);
  XFlush(x_);
  EXPECT_EQ(probe_->wait(), std::optional<int>(0));
}

// Without any display the window cannot open, and says how to run without one; the mouse driver
// is there unless QUARLIX_MOUSE=none. What the display libraries SDL probes say about their own
// set-up ("XDG_RUNTIME_DIR is invalid or not set") adds nothing to that and is not shown.
TEST(WindowWithoutDisplay, FailsNamingTheHeadlessSetting) {
  struct Case {
    std::vector<std::string> env;
    std::string reset;
  };
  const Case cases[] = {
      {{}, "reset 65535 3"},
      {{"QUARLIX_MOUSE=none"}, "reset 0 0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = child_environment(c.env);
    std::erase_if(env, [](const std::string& e) { return e.starts_with("XDG_RUNTIME_DIR="); });
    Child probe({QUARLIX_WINDOW_PROBE, "reset", "open"}, env);
    ASSERT_TRUE(probe.started());
    EXPECT_EQ(probe.line(), std::optional<std::string>(c.reset));
    const std::optional<std::string> display = probe.line();
    ASSERT_TRUE(display);
    EXPECT_TRUE(display->starts_with("display 0 ")) << *display;
    EXPECT_NE(display->find("QUARLIX_VIDEO=headless"), std::string::npos) << *display;
    EXPECT_EQ(probe.wait(), std::optional<int>(1));
    EXPECT_EQ(probe.err(), "");
  }
}

}  // namespace
