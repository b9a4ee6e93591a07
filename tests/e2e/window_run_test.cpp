// The whole program in a real window, on an X server of the test's own (Xvfb): the prompts are
// answered, a directory is entered by clicking its label and left through the corner, the backup
// chart is opened and closed, and Exit ends the run. The mouse is driven from outside (xdotool)
// and the window is photographed (ImageMagick's import). The trace tells the test when the program
// has reached each screen, and every click waits until the program shows that it listens to the
// mouse (its pointer drawn, or a hover message traced), so no click is lost or repeated however
// slow the machine. Skipped where Xvfb, xdotool or import is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "close_request.h"
#include "window_manager_check.h"
#include "support/quarlix_run.h"
#include "support/files.h"
#include "support/png_read.h"
#include "support/process.h"
#include "support/x_server.h"

using namespace qtest;
using namespace std::chrono_literals;
using qtest::palette_rgb;
using Image = qtest::RgbImage;

namespace {

// Waits for `done`, giving up (false) after the deadline; the deadline only guards against a
// hang, it measures nothing.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds deadline = 30s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// The program's window as xdotool and import see it.
struct Window {
  std::string display, id;
  int width = 0, height = 0;

  qtest::RunResult run(const std::vector<std::string>& argv) const {
    return qtest::run(argv, qtest::child_environment({"DISPLAY=" + display}));
  }
  // The middle of screen pixel (x, y) in window coordinates: the 640 by 350 frame fills the
  // largest 4:3 rectangle centred in the window.
  std::pair<int, int> to_window(int x, int y) const {
    int w = width, h = height, left = 0, top = 0;
    if (width * 3 > height * 4) {
      w = height * 4 / 3;
      left = (width - w) / 2;
    } else {
      h = width * 3 / 4;
      top = (height - h) / 2;
    }
    return {left + static_cast<int>((x + 0.5) * w / 640),
            top + static_cast<int>((y + 0.5) * h / 350)};
  }
  void move(Point p) const {
    const auto [wx, wy] = to_window(p.x, p.y);
    run({"xdotool", "mousemove", "--window", id, std::to_string(wx), std::to_string(wy)});
  }
  void click() const { run({"xdotool", "click", "1"}); }
  Image photograph(const std::string& path) const {
    std::remove(path.c_str());  // a failed photograph reads as none, never as the one before
    run({"import", "-window", id, path});
    return qtest::read_png_rgb(path);
  }
};

Outcome read_run(const std::string& trace_path) {
  Outcome run;
  run.trace = parse_trace(qtest::read_file(trace_path));
  return run;
}

std::size_t count_texts(const std::string& trace_path, const std::string& s) {
  return texts_equal(read_run(trace_path), s).size();
}

std::vector<std::string> chart_paths(const std::string& trace_path) {
  std::vector<std::string> paths;
  for (const Chart& c : relative_charts(read_run(trace_path))) paths.push_back(c.current);
  return paths;
}

// Whether a photograph of the window shows the hand pointer with its hot spot (column 7, row 0)
// at p: the image's last row is white across all 16 columns, the row above it black between two
// white ends.
bool pointer_shown_at(const Window& w, Point p, const std::string& path) {
  const Image shot = w.photograph(path);
  if (shot.width != w.width || shot.height != w.height) return false;
  for (int column = 0; column < 16; ++column) {
    const auto [bx, by] = w.to_window(p.x - 7 + column, p.y + 15);
    const auto [ax, ay] = w.to_window(p.x - 7 + column, p.y + 14);
    const bool end = column == 0 || column == 15;
    if (shot.at(bx, by) != palette_rgb(15) || shot.at(ax, ay) != palette_rgb(end ? 15 : 0))
      return false;
  }
  return true;
}

// Answers the prompt now shown. The pointer goes to a place it has not been on this screen, and
// the click waits until the window shows the pointer there: the prompt shows it only after it
// has registered its handler, so the click cannot come too early and be lost.
bool answer_prompt(const Window& w, Point fresh, const std::string& path) {
  if (pointer_shown_at(w, fresh, path)) return false;  // the picture test must tell it apart
  w.move(fresh);
  if (!wait_until([&] { return pointer_shown_at(w, fresh, path); })) return false;
  w.click();
  return true;
}

// Clicks a region of the chart once the loop is listening: the pointer moves to and fro over the
// region until the trace holds one more `message` text, which the loop draws only for a motion it
// took from its queue. Moves may repeat; the click is made once.
bool click_region(const Window& w, Point p, const std::string& trace,
                  const std::string& message) {
  const std::size_t before = count_texts(trace, message);
  bool listening = false;
  for (int attempt = 0; attempt < 30 && !listening; ++attempt) {
    w.move({p.x + attempt % 2, p.y});
    listening = wait_until([&] { return count_texts(trace, message) > before; }, 1s);
  }
  if (listening) w.click();
  return listening;
}

// The environment of quarlix in a window on `display`. On an X display SDL loads the X and D-Bus
// client libraries, which keep allocations to the end of the process; a sanitizer build's leak
// check would count them as the program's. The address and undefined-behaviour checks stay on.
std::vector<std::string> window_environment(const std::string& display, const std::string& drive,
                                            const std::string& trace) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  std::vector<std::string> env = qtest::child_environment(
      {"DISPLAY=" + display, "QUARLIX_VIDEO=window", "QUARLIX_DRIVE=" + drive,
       "QUARLIX_TRACE=" + trace, "SDL_AUDIODRIVER=dummy"});
  std::erase_if(env, [](const std::string& e) { return e.starts_with("ASAN_OPTIONS="); });
  env.push_back("ASAN_OPTIONS=" + asan_options);
  return env;
}

// Whether the trace so far holds a text drawing exactly `s`; read as plain text, since the program
// may be in the middle of writing a line.
bool trace_shows(const std::string& trace, const std::string& s) {
  return qtest::read_file(trace).find(" \"" + s + "\"\n") != std::string::npos;
}

// Finds the window of the quarlix process `pid` once it is on the screen, with its size. Called
// once the program has drawn: while SDL starts it shows and closes a window of its own.
bool find_window(Window& w, pid_t pid) {
  // `--sync` waits for the window to appear; `timeout`, where there is one, keeps that bounded.
  const std::vector<std::string> search = {"xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                           std::to_string(pid)};
  std::vector<std::string> bounded = {"timeout", "30"};
  bounded.insert(bounded.end(), search.begin(), search.end());
  const qtest::RunResult found = w.run(qtest::program_installed("timeout") ? bounded : search);
  std::istringstream ids(found.out);
  ids >> w.id;
  if (w.id.empty()) return false;
  const qtest::RunResult geometry = w.run({"xdotool", "getwindowgeometry", w.id});
  const std::size_t at = geometry.out.find("Geometry: ");
  if (at == std::string::npos) return false;
  std::sscanf(geometry.out.c_str() + at, "Geometry: %dx%d", &w.width, &w.height);
  return w.width > 0;
}

// The middles of pixels of `expected` whose neighbourhood is of one colour, at least 24 pixels
// from each point of `avoid` (where pointers are drawn); among them more than 20 of the slices and
// the panels, not only the black ground.
std::vector<Point> uniform_samples(const Image& expected, std::initializer_list<Point> avoid) {
  const auto near = [](int x, int y, Point p) {
    return std::abs(x - p.x) < 24 && std::abs(y - p.y) < 24;
  };
  std::vector<Point> samples;
  int coloured = 0;
  for (int y = 12; y < 346; y += 7) {
    for (int xx = 4; xx < 636; xx += 7) {
      if (std::any_of(avoid.begin(), avoid.end(), [&](Point p) { return near(xx, y, p); })) continue;
      bool uniform = true;
      for (int dy = -2; dy <= 2 && uniform; ++dy)
        for (int dx = -2; dx <= 2 && uniform; ++dx)
          uniform = expected.at(xx + dx, y + dy) == expected.at(xx, y);
      if (!uniform) continue;
      samples.push_back({xx, y});
      if (expected.at(xx, y) != palette_rgb(0)) ++coloured;
    }
  }
  EXPECT_GT(coloured, 20);
  return samples;
}

// Whether a photograph of `w` (a window, or the root window "root") shows `expected` at the
// samples, the frame filling the largest 4:3 rectangle of `w`; `mismatches` counts the samples that
// differ.
bool shows_picture(const Window& w, const Image& expected, const std::vector<Point>& samples,
                   const qtest::ScratchDir& files, int& mismatches) {
  const Image shot = w.photograph((files / "picture.png").string());
  if (shot.width != w.width || shot.height != w.height) return false;
  mismatches = 0;
  for (const Point& s : samples) {
    const auto [wx, wy] = w.to_window(s.x, s.y);
    mismatches += shot.at(wx, wy) != expected.at(s.x, s.y);
  }
  return mismatches == 0;
}

// quarlix on `drive` in a window of an X server of its own, started by the constructor; on_title()
// once the title waits for its click and the window is found (its id and size in `window`).
struct WindowedRun {
  explicit WindowedRun(const FolderTree& drive)
      : quarlix({QUARLIX_BINARY}, window_environment(x.display(), drive.path(), trace)) {
    window.display = x.display();
    on_title_ = !x.display().empty() && quarlix.started() &&
                wait_until([&] { return count_texts(trace, "Click anywhere...") >= 1; }) &&
                find_window(window, quarlix.pid());
  }
  bool on_title() const { return on_title_; }

  qtest::XServer x;
  qtest::ScratchDir files;
  const std::string trace = (files / "trace").string();
  qtest::Child quarlix;
  Window window;

 private:
  bool on_title_ = false;
};

bool window_tools_installed() {
  return qtest::program_installed("Xvfb") && qtest::program_installed("xdotool") &&
         qtest::program_installed("import");
}

}  // namespace

TEST(Window, AUserClicksThroughTheChartsAndExits) {
  if (!window_tools_installed()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";

  FolderTree drive;
  drive.file("A/a.bin", 100000);
  drive.file("A/A1/c.bin", 50000);
  drive.file("B/b.bin", 300000);

  // The same chart headless, as the picture the window must show.
  const Outcome headless = run_quarlix(drive, answer_prompts() + "snap chart\nquit\n");
  ASSERT_EQ(headless.status, 0) << headless.output;
  const Image expected = qtest::read_png_rgb(headless.snapshot("chart"));
  ASSERT_FALSE(expected.empty());
  const Chart root = relative_charts(headless).at(0);
  const Point a = label_point(headless, root, "A");

  qtest::ScratchDir files;
  qtest::XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not come up";
  const std::string trace = (files / "trace.txt").string();
  const std::vector<std::string> env = window_environment(x.display(), drive.path(), trace);
  qtest::Child quarlix({QUARLIX_BINARY}, env);
  ASSERT_TRUE(quarlix.started());
  // What quarlix has printed so far, standard output then standard error.
  const auto quarlix_log = [&] {
    quarlix.ended();  // reads what has arrived
    return quarlix.unread_out() + quarlix.err();
  };

  Window w{x.display(), "", 0, 0};
  ASSERT_TRUE(wait_until([&] { return count_texts(trace, "Click anywhere...") >= 1; }))
      << quarlix_log();
  ASSERT_TRUE(find_window(w, quarlix.pid())) << "no window found";

  // The two prompts: after the scan, and after the disk space chart. Each waits for the screen
  // before it, so that its pointer is not taken for the earlier prompt's.
  const std::string shot = (files / "shot.png").string();
  const Point anywhere{320, 100};
  ASSERT_TRUE(answer_prompt(w, {200, 60}, shot));
  ASSERT_TRUE(wait_until([&] { return count_texts(trace, "Click anywhere...") >= 2; }));
  ASSERT_TRUE(answer_prompt(w, anywhere, shot));
  ASSERT_TRUE(wait_until([&] { return chart_paths(trace).size() == 1; }));

  // The relative-size chart shows the same picture as headless, away from both pointers.
  const std::vector<Point> samples = uniform_samples(expected, {{320, 175}, anywhere});
  int mismatches = 0;
  const bool shown = wait_until([&] { return shows_picture(w, expected, samples, files, mismatches); });
  EXPECT_TRUE(shown) << mismatches << " of " << samples.size() << " sampled pixels differ";

  // Into A by its label (its tooltip names it), up again through the corner.
  ASSERT_TRUE(click_region(w, a, trace, "A"));
  ASSERT_TRUE(wait_until([&] { return chart_paths(trace).size() == 2; }));
  EXPECT_EQ(chart_paths(trace).back(), "C:\\A\\");
  ASSERT_TRUE(click_region(w, kCorner, trace, "POP UP!"));
  ASSERT_TRUE(wait_until([&] { return chart_paths(trace).size() == 3; }));
  EXPECT_EQ(chart_paths(trace).back(), "C:\\");

  // The backup chart, its prompt, and back.
  const std::size_t prompts = count_texts(trace, "Click anywhere...");
  ASSERT_TRUE(click_region(w, kBackedUp, trace, "Not Backed up"));
  ASSERT_TRUE(wait_until([&] { return count_texts(trace, "Click anywhere...") > prompts; }));
  ASSERT_TRUE(answer_prompt(w, {120, 80}, shot));
  ASSERT_TRUE(wait_until([&] { return chart_paths(trace).size() == 4; }));
  EXPECT_EQ(chart_paths(trace).back(), "C:\\");

  ASSERT_TRUE(click_region(w, kExit, trace, "Quarlix"));
  ASSERT_TRUE(wait_until([&] { return quarlix.ended(); }));
  EXPECT_EQ(quarlix.status().value_or(-1), 0) << quarlix_log();
}

namespace {

// A folder of its own in memory where there is such a file system (/dev/shm), else in the
// temporary folder; removed with all it holds by the destructor. A hundred thousand directories
// are made and removed in memory in about a second, on a busy disk in over a minute.
class MemoryFolder {
 public:
  MemoryFolder() {
    std::error_code error;
    const bool memory = std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0;
    std::string pattern = (memory ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                          "/quarlix-scan-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~MemoryFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  MemoryFolder(const MemoryFolder&) = delete;
  MemoryFolder& operator=(const MemoryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Makes `count` empty directories, a thousand in each folder under `root`, so that a scan takes a
// while.
void make_directories(const std::string& root, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string top = root + "/d" + std::to_string(i / 1000);
    if (i % 1000 == 0) {
      ASSERT_EQ(mkdir(top.c_str(), 0755), 0) << top;
    }
    const std::string sub = top + "/e" + std::to_string(i % 1000);
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0) << sub;
  }
}

}  // namespace

// A close request at any moment of the scan ends the run as the Exit button would: status 0 and
// the trace's last line, however far the read-ahead has gone. The waits only guard against a hang;
// how soon the end comes is measured by bench/exits.
TEST(Window, ACloseRequestDuringTheScanEndsTheRunWithStatus0) {
  if (!window_tools_installed()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
  MemoryFolder drive;
  ASSERT_FALSE(drive.path().empty());
  make_directories(drive.path(), 100000);
  qtest::XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not come up";
  qtest::ScratchDir files;
  // Each run writes the scan as an export, which a run closed before the scan is complete leaves
  // nowhere: neither the file nor a temporary beside it.
  qtest::ScratchDir exports;
  const auto exports_left = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(exports.path())) names.push_back(e.path().filename());
    return names;
  };
  // Runs quarlix on the drive until its trace shows the scan has begun; `run` then sees it.
  auto start = [&](const std::string& trace, const std::function<void(qtest::Child&, Window&)>& run) {
    std::vector<std::string> env = window_environment(x.display(), drive.path(), trace);
    env.push_back("QUARLIX_EXPORT=" + (exports / "scan.json.zst").string());
    qtest::Child quarlix({QUARLIX_BINARY}, env);
    ASSERT_TRUE(quarlix.started());
    ASSERT_TRUE(wait_until([&] { return trace_shows(trace, "Scanning"); })) << quarlix.err();
    Window w{x.display(), "", 0, 0};
    ASSERT_TRUE(find_window(w, quarlix.pid()));
    run(quarlix, w);
  };
  // How long a whole scan takes on this machine, so that the requests below fall at its start,
  // a quarter and half way through however fast the machine is.
  std::chrono::milliseconds scan_time{0};
  start((files / "trace-whole").string(), [&](qtest::Child& quarlix, Window& w) {
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return trace_shows((files / "trace-whole").string(), "DONE!"); }));
    scan_time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    ASSERT_TRUE(request_close(w.display, w.id));
    EXPECT_EQ(quarlix.wait(), std::optional<int>(0)) << quarlix.err();
    EXPECT_EQ(exports_left(), std::vector<std::string>{"scan.json.zst"});
    std::filesystem::remove(exports / "scan.json.zst");
  });
  int during_the_scan = 0;
  for (const auto after : {scan_time * 0, scan_time / 4, scan_time / 2}) {
    SCOPED_TRACE(std::to_string(after.count()) + " ms into the scan");
    const std::string trace = (files / ("trace-" + std::to_string(after.count()))).string();
    start(trace, [&](qtest::Child& quarlix, Window& w) {
      std::this_thread::sleep_for(after);
      during_the_scan += !trace_shows(trace, "DONE!");
      ASSERT_TRUE(request_close(w.display, w.id));
      EXPECT_EQ(quarlix.wait(), std::optional<int>(0)) << quarlix.err();
      EXPECT_EQ(quarlix.err(), "");
      EXPECT_TRUE(qtest::read_file(trace).ends_with("exit 0\n"));
      // The export is in place before DONE! is drawn, and nowhere before the scan is complete.
      const std::vector<std::string> left = exports_left();
      if (!trace_shows(trace, "DONE!")) EXPECT_EQ(left, std::vector<std::string>{});
      else EXPECT_EQ(left, std::vector<std::string>{"scan.json.zst"});
      std::filesystem::remove(exports / "scan.json.zst");
    });
  }
  EXPECT_GE(during_the_scan, 2) << "the scan ended too soon for the close requests to meet it";
}

// The X server kills the client (as `xdotool windowkill` and a window manager's force-quit do):
// the run ends with one line naming the display and status 4, at the prompt and at the chart,
// instead of waiting on the dead connection. A wait that never ended, or spun, runs past the
// patience.
TEST(Window, AKilledClientEndsWithOneLineAndStatus4) {
  if (!window_tools_installed()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
  FolderTree drive;
  drive.file("A/a.bin", 100000);
  qtest::XServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not come up";
  qtest::ScratchDir files;
  for (const bool at_chart : {false, true}) {
    SCOPED_TRACE(at_chart ? "at the chart" : "at the prompt");
    const std::string trace = (files / (at_chart ? "chart" : "prompt")).string();
    qtest::Child quarlix({QUARLIX_BINARY}, window_environment(x.display(), drive.path(), trace));
    ASSERT_TRUE(quarlix.started());
    ASSERT_TRUE(wait_until([&] { return count_texts(trace, "Click anywhere...") >= 1; }));
    Window w{x.display(), "", 0, 0};
    ASSERT_TRUE(find_window(w, quarlix.pid()));
    if (at_chart) {
      const std::string shot = (files / "shot.png").string();
      ASSERT_TRUE(answer_prompt(w, {200, 60}, shot));
      ASSERT_TRUE(wait_until([&] { return count_texts(trace, "Click anywhere...") >= 2; }));
      ASSERT_TRUE(answer_prompt(w, {320, 100}, shot));
      ASSERT_TRUE(wait_until([&] { return chart_paths(trace).size() == 1; }));
    }
    w.run({"xdotool", "windowkill", w.id});
    EXPECT_EQ(quarlix.wait(), std::optional<int>(4));
    EXPECT_EQ(quarlix.err(), "quarlix: lost the connection to the display " + x.display() + "\n");
    EXPECT_TRUE(qtest::read_file(trace).ends_with("exit 4\n"));
  }
}

// When the driver places its pointer (the reset before the chart puts it at the centre), the host
// pointer goes to the same place while the window has the focus: the hand drawn and the real
// pointer are one.
TEST(Window, TheHostPointerFollowsADriverReset) {
  if (!window_tools_installed()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
  FolderTree drive;
  drive.file("A/a.bin", 100000);
  WindowedRun run(drive);
  ASSERT_TRUE(run.on_title()) << "Xvfb, quarlix or its window did not come up";
  const Window& w = run.window;
  const qtest::ScratchDir& files = run.files;
  const std::string& trace = run.trace;
  qtest::Child& quarlix = run.quarlix;
  w.run({"xdotool", "windowfocus", w.id});  // no window manager gives it the focus
  const std::string shot = (files / "shot.png").string();
  ASSERT_TRUE(answer_prompt(w, {200, 60}, shot));
  ASSERT_TRUE(wait_until([&] { return count_texts(trace, "Click anywhere...") >= 2; }));
  ASSERT_TRUE(answer_prompt(w, {100, 300}, shot));  // the pointer is left far from the centre
  ASSERT_TRUE(wait_until([&] { return chart_paths(trace).size() == 1; }));

  // Where xdotool finds the pointer, in window coordinates.
  const auto pointer = [&]() -> std::pair<int, int> {
    const qtest::RunResult moved = w.run({"xdotool", "getmouselocation", "--shell"});
    const qtest::RunResult place = w.run({"xdotool", "getwindowgeometry", "--shell", w.id});
    const auto value = [](const std::string& text, const std::string& name) {
      const std::size_t at = text.find(name + "=");
      return at == std::string::npos ? -100000 : std::atoi(text.c_str() + at + name.size() + 1);
    };
    return {value(moved.out, "X") - value(place.out, "X"), value(moved.out, "Y") - value(place.out, "Y")};
  };
  const auto centre = w.to_window(320, 175);
  const bool there = wait_until([&] {
    const auto [px, py] = pointer();
    return std::abs(px - centre.first) <= 1 && std::abs(py - centre.second) <= 1;
  }, 10s);
  const auto [px, py] = pointer();
  EXPECT_TRUE(there) << "pointer at " << px << "," << py << ", the centre at " << centre.first << ","
                     << centre.second;
  ASSERT_TRUE(request_close(w.display, w.id));
  EXPECT_EQ(quarlix.wait(), std::optional<int>(0)) << quarlix.err();
}

// Alt+Enter on an X server without a window manager, where nobody grants full screen: the window
// becomes as large as the screen and the whole picture fills it at 4:3 (the screen is 1600 by
// 1200, so all of it), as it does with a window manager; Alt+Enter again gives the window back its
// size and place. The same where a window manager ran and has exited, leaving its sign behind.
TEST(Window, AltEnterFillsTheScreenWithoutAWindowManager) {
  if (!window_tools_installed()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
  FolderTree drive;
  drive.file("A/a.bin", 100000);
  const Outcome headless = run_quarlix(drive, "snap title\nquit\n");
  ASSERT_EQ(headless.status, 0) << headless.output;
  const Image expected = qtest::read_png_rgb(headless.snapshot("title"));
  ASSERT_FALSE(expected.empty());

  for (const bool manager_exited : {false, true}) {
    SCOPED_TRACE(manager_exited ? "a window manager has exited" : "no window manager ever ran");
    WindowedRun run(drive);
    ASSERT_TRUE(run.on_title()) << "Xvfb, quarlix or its window did not come up";
    if (manager_exited) {
      ASSERT_TRUE(qtest::leave_exited_window_manager_check(run.x.display()));
    }
    const Window& w = run.window;
    const Window screen{w.display, "root", 1600, 1200};
    ASSERT_LT(w.width, screen.width);
    w.run({"xdotool", "mousemove", "0", "0"});  // the drawn pointer goes to the frame's corner
    w.run({"xdotool", "windowfocus", w.id});     // no window manager gives it the focus
    w.run({"xdotool", "key", "alt+Return"});

    // Away from the corner's pointer and the centre, where the headless machine drew its own.
    const std::vector<Point> samples = uniform_samples(expected, {{0, 0}, {320, 175}});
    int mismatches = 0;
    const bool shown = wait_until([&] { return shows_picture(screen, expected, samples, run.files, mismatches); });
    EXPECT_TRUE(shown) << mismatches << " of " << samples.size() << " sampled pixels differ on the screen";

    Window back = w;
    w.run({"xdotool", "key", "alt+Return"});
    EXPECT_TRUE(wait_until([&] { return find_window(back, run.quarlix.pid()) && back.width == w.width; }, 10s))
        << "the window is " << back.width << "x" << back.height << ", not " << w.width << "x" << w.height;
    EXPECT_EQ(back.height, w.height);
    ASSERT_TRUE(request_close(w.display, w.id));
    EXPECT_EQ(run.quarlix.wait(), std::optional<int>(0)) << run.quarlix.err();
  }
}
