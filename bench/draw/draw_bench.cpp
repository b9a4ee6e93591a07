// How long the scan's progress box takes to draw on the headless machine: the program's own
// (draw_progress_box: two outlined bars, a shadow and the box, then "Scanning" and the kilobytes
// so far), 100,000 times, and its calls in groups.
// Prints the median over several rounds in nanoseconds per box, and a checksum of the screen
// after the last box so that two builds can be seen to draw the same picture.
//
//   draw_bench [ROUNDS]      (bench/draw/run.sh builds and runs it)
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/graphics.h"
#include "treelist/ztglobal.h"

namespace {

constexpr int kBoxes = 100'000;

char number[32];

// The kilobytes the box shows for the i-th directory: growing, from one digit to nine.
long long kilobytes(int i) { return 1 + static_cast<long long>(i) * 1237; }

// The program's own progress box.
void progress_box(long long kb) { draw_progress_box(kb); }

// The number's text as the program makes it.
void format(long long kb) { *std::to_chars(number, number + sizeof number - 1, kb).ptr = '\0'; }

// Its parts alone, with the state each needs.
void bars_only(long long) {
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  setfillstyle(SOLID_FILL, BLACK);
  setcolor(BLACK);
  bar3d(273, 97, 377, 121, 0, 0);
  setfillstyle(SOLID_FILL, BLUE);
  setcolor(YELLOW);
  bar3d(268, 94, 372, 118, 0, 0);
}

void text_only(long long kb) {
  format(kb);
  settextjustify(CENTER_TEXT, CENTER_TEXT);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(WHITE);
  outtextxy(320, 102, "Scanning");
  setcolor(YELLOW);
  settextjustify(RIGHT_TEXT, CENTER_TEXT);
  outtextxy(368, 111, number);
}

int sink = 0;
void metrics_only(long long kb) {
  format(kb);
  sink += textwidth("XXXXXXXXXXXXX") + textwidth("XXXXXXXXXXXX") + textheight(number);
}

// Median nanoseconds per box over the rounds.
double time_per_box(void (*draw)(long long), int rounds) {
  std::vector<double> per_box;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBoxes; ++i) draw(kilobytes(i));
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    per_box.push_back(took.count() / kBoxes);
  }
  std::sort(per_box.begin(), per_box.end());
  return per_box[per_box.size() / 2];
}

// FNV-1a over every pixel of the screen.
std::uint64_t screen_checksum() {
  std::uint64_t h = 14695981039346656037ull;
  for (int y = 0; y <= getmaxy(); ++y) {
    for (int x = 0; x <= getmaxx(); ++x) h = (h ^ getpixel(x, y)) * 1099511628211ull;
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  setenv("QUARLIX_VIDEO", "headless", 1);
  unsetenv("QUARLIX_TRACE");
  unsetenv("QUARLIX_SNAPSHOTS");
  unsetenv("QUARLIX_SCRIPT");
  int driver = VGA, mode = VGAMED;
  initgraph(&driver, &mode, "");
  if (graphresult() != grOk) {
    std::fprintf(stderr, "draw_bench: the headless screen did not open\n");
    return 1;
  }
  std::printf("%d boxes, median of %d rounds, ns per box:\n", kBoxes, rounds);
  std::printf("  progress box        %8.1f\n", time_per_box(progress_box, rounds));
  std::printf("  two bar3d           %8.1f\n", time_per_box(bars_only, rounds));
  std::printf("  two outtextxy       %8.1f\n", time_per_box(text_only, rounds));
  std::printf("  textwidth x2, textheight %8.1f\n", time_per_box(metrics_only, rounds));
  cleardevice();
  for (int i = 0; i < 1000; ++i) progress_box(kilobytes(i * 97));
  std::printf("screen checksum after 1000 boxes: %016llx\n",
              static_cast<unsigned long long>(screen_checksum()));
  closegraph();
  return sink == 42 ? 2 : 0;
}
