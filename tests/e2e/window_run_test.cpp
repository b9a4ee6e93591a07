// The whole program in a real window, on an X server of the test's own (Xvfb): the prompts are
// answered, a directory is entered by clicking its label and left through the corner, the backup
// chart is opened and closed, and Exit ends the run. The mouse is driven from outside (xdotool)
// and the window is photographed (ImageMagick's import). The trace tells the test when the program
// has reached each screen, and every click waits until the program shows that it listens to the
// mouse (its pointer drawn, or a hover message traced), so no click is lost or repeated however
// slow the machine. Skipped where Xvfb, xdotool or import is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// What a program printed, standard output then standard error, for a failure's message.
std::string printed(const qtest::RunResult& r) { return r.out + r.err; }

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

}  // namespace

TEST(Window, AUserClicksThroughTheChartsAndExits) {
  if (!qtest::program_installed("Xvfb") || !qtest::program_installed("xdotool") ||
      !qtest::program_installed("import"))
    GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";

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
  // On an X display SDL loads the X and D-Bus client libraries, which keep allocations to the end
  // of the process; a sanitizer build's leak check would count them as the program's. The
  // address and undefined-behaviour checks stay on.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  std::vector<std::string> env = qtest::child_environment(
      {"DISPLAY=" + x.display(), "QUARLIX_VIDEO=window", "QUARLIX_DRIVE=" + drive.path(),
       "QUARLIX_TRACE=" + trace, "SDL_AUDIODRIVER=dummy"});
  std::erase_if(env, [](const std::string& e) { return e.starts_with("ASAN_OPTIONS="); });
  env.push_back("ASAN_OPTIONS=" + asan_options);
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
  // `--sync` waits for the window to appear; `timeout`, where there is one, keeps that bounded.
  const std::vector<std::string> search = {
      "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(quarlix.pid())};
  std::vector<std::string> bounded = {"timeout", "30"};
  bounded.insert(bounded.end(), search.begin(), search.end());
  const qtest::RunResult found = w.run(qtest::program_installed("timeout") ? bounded : search);
  std::istringstream ids(found.out);
  ids >> w.id;
  ASSERT_FALSE(w.id.empty()) << printed(found);
  const qtest::RunResult geometry = w.run({"xdotool", "getwindowgeometry", w.id});
  const std::size_t at = geometry.out.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << printed(geometry);
  std::sscanf(geometry.out.c_str() + at, "Geometry: %dx%d", &w.width, &w.height);
  ASSERT_GT(w.width, 0);

  // The two prompts: after the scan, and after the disk space chart. Each waits for the screen
  // before it, so that its pointer is not taken for the earlier prompt's.
  const std::string shot = (files / "shot.png").string();
  const Point anywhere{320, 100};
  ASSERT_TRUE(answer_prompt(w, {200, 60}, shot));
  ASSERT_TRUE(wait_until([&] { return count_texts(trace, "Click anywhere...") >= 2; }));
  ASSERT_TRUE(answer_prompt(w, anywhere, shot));
  ASSERT_TRUE(wait_until([&] { return chart_paths(trace).size() == 1; }));

  // The relative-size chart shows the same picture as headless: compare the middles of pixels
  // whose neighbourhood is of one colour, away from both pointers.
  const auto near = [](int x, int y, Point p) {
    return std::abs(x - p.x) < 24 && std::abs(y - p.y) < 24;
  };
  std::vector<Point> samples;
  int in_pie = 0;
  for (int y = 12; y < 346; y += 7) {
    for (int xx = 4; xx < 636; xx += 7) {
      if (near(xx, y, {320, 175}) || near(xx, y, anywhere)) continue;
      bool uniform = true;
      for (int dy = -2; dy <= 2 && uniform; ++dy)
        for (int dx = -2; dx <= 2 && uniform; ++dx)
          uniform = expected.at(xx + dx, y + dy) == expected.at(xx, y);
      if (!uniform) continue;
      samples.push_back({xx, y});
      if (expected.at(xx, y) != palette_rgb(0)) ++in_pie;
    }
  }
  ASSERT_GT(in_pie, 20);  // the slices and the button panel, not only the black ground
  int mismatches = 0;
  const bool shown = wait_until(
      [&] {
        const Image shot = w.photograph((files / "chart.png").string());
        if (shot.width != w.width || shot.height != w.height) return false;
        mismatches = 0;
        for (const Point& s : samples) {
          const auto [wx, wy] = w.to_window(s.x, s.y);
          mismatches += shot.at(wx, wy) != expected.at(s.x, s.y);
        }
        return mismatches == 0;
      },
      30s);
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
