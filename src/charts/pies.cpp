// PIES: the three fixed charts: how full the drive is, what needs backing up, what is older than
// the command-line date.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "charts/pies.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "ui/ui.h"

namespace {

// The directory's name in a heading: shortened as on its label, and further where the heading's
// other words (`words`) leave less room on the screen, so that they all stay in sight. Headings
// are centred on column vp.right / 2, which leaves room for 2 * (vp.right / 2) + 1 columns.
std::string heading_name(const Tlist* dir, const std::string& words) {
  return fitted_label(dir->Name, sibling_label(dir),
                      2 * (vp.right / 2) + 1 - textwidth(words.c_str()));
}

// A line of byte counts centred on column vp.right / 2: with thousands separators where that fits
// on the screen, and with the bare digits where it does not (counts near 2^64), so that the line
// stays in sight and every digit is shown.
std::string counts_line(const char* format, std::uint64_t first, std::uint64_t second) {
  char line[160];
  std::snprintf(line, sizeof line, format, grouped(first).text, grouped(second).text);
  if (textwidth(line) > 2 * (vp.right / 2) + 1) {
    const std::string a = std::to_string(first), b = std::to_string(second);
    std::snprintf(line, sizeof line, format, a.c_str(), b.c_str());
  }
  return line;
}

}  // namespace

void space_chart() {
  const int cx = vp.right / 2;
  const int cy = vp.bottom / 2;
  const int r = static_cast<int>(radius);

  clearviewport();
  const char ondisk = static_cast<char>(getdisk() + 'A');
  const std::uint64_t free_bytes = disk.df_avail * cluster;
  const std::uint64_t avail = disk.df_total * cluster;
  const std::uint64_t used = avail - free_bytes;
  circle(cx, cy, r);

  // A drive that reports no clusters at all is shown as empty rather than divided by zero.
  const double f = disk.df_total == 0
                       ? 1.0
                       : static_cast<double>(static_cast<long double>(disk.df_avail) /
                                             static_cast<long double>(disk.df_total));
  const int pie = static_cast<int>(360.0L - 360.0L * f);
  pieslice(cx, cy, 0, pie, r);

  const int i = static_cast<int>(100.0L * f);
  char label[128];
  std::snprintf(label, sizeof label, "Drive %c: is %d%% full", ondisk, 100 - i);
  settextjustify(CENTER_TEXT, BOTTOM_TEXT);
  outtextxy(cx, vp.bottom - 3 * textheight("Xy"), label);

  const std::string counts = counts_line("%s bytes are used out of the %s available", used, avail);
  outtextxy(cx, static_cast<int>(vp.bottom - 1.5 * textheight("Xy")), counts.c_str());

  std::snprintf(label, sizeof label, "%s bytes are free", grouped(free_bytes).text);
  outtextxy(cx, vp.bottom, label);

  anykey();
}

void attrib_chart() {
  const int cx = vp.right / 2;
  const int cy = vp.bottom / 2;
  const int r = static_cast<int>(radius);
  const Tlist* const dir = pie_start_point;

  clearviewport();
  if (color) setcolor(RED);
  circle(cx, cy, r);
  const double f = dir->file_size == 0 ? 0.0 : dir->attr_size / dir->file_size;
  const int pie = static_cast<int>(360.0L - 360.0L * f);
  setfillstyle(CLOSE_DOT_FILL, CYAN);
  pieslice(cx, cy, 0, pie, r);

  if (color) setcolor(GREEN);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  const std::string rest = " is the current directory";
  std::string label = heading_name(dir, rest) + rest;
  outtextxy(cx, vp.top, label.c_str());

  settextjustify(CENTER_TEXT, BOTTOM_TEXT);
  label = std::string(grouped(bytes_of(dir->file_size - dir->attr_size)).text) +
          " Bytes require backup in the current directory";
  outtextxy(cx, vp.bottom - 2 * textheight("Xy"), label.c_str());

  anykey();
}

void old_files_chart() {
  // The user pattern's rows, top to bottom, bit 7 the leftmost pixel.
  static const char fillpattern[8] = {'\xE0', '\xA0', '\xEA', '\xAA',
                                      '\xEE', '\x02', '\x02', '\x00'};
  // No date on the command line. Only the mark itself counts: dates from 2044 on have the top bit
  // of the date word set and are charted like any other.
  if (f_older_date == kNoDate) return;

  const int cx = vp.right / 2;
  const int cy = vp.bottom / 2;
  const int r = static_cast<int>(radius);
  const Tlist* const dir = pie_start_point;

  setfillpattern(fillpattern, getmaxcolor());
  clearviewport();
  setcolor(RED);
  circle(cx, cy, r);
  const double f = dir->file_size == 0 ? 0.0 : dir->date_size / dir->file_size;
  const int pie = static_cast<int>(360.0L - 360.0L * f);
  pieslice(cx, cy, 0, pie, r);

  // The label stands 1.2 radii out on the middle line of the newer files' slice.
  radians = static_cast<double>((pie / 2) * static_cast<long double>(chart_pi) / 180.0L);
  const int x = cx + static_cast<int>(std::cos(radians) * radius * 1.2);
  const int y = cy - static_cast<int>(std::sin(radians) * radius * 1.2 * AspectRatio);
  if (cx > x) {
    settextjustify(RIGHT_TEXT, TOP_TEXT);
  } else {
    settextjustify(LEFT_TEXT, TOP_TEXT);
  }
  outtextxy(x, y, "NEWER FILES");
  line(cx + static_cast<int>(std::cos(radians) * radius),
       cy - static_cast<int>(std::sin(radians) * radius * AspectRatio), x, y);

  const int i = static_cast<int>(100.0L * f);
  const std::string lead = std::to_string(i) + "% of the files in ";
  const std::string rest = std::string(" have not changed since: ") + save_date + " ";
  const std::string label2 = lead + heading_name(dir, lead + rest) + rest;
  settextjustify(CENTER_TEXT, TOP_TEXT);
  if (color) setcolor(CYAN);
  outtextxy(cx, vp.top, label2.c_str());

  std::string label = std::string(grouped(bytes_of(dir->file_size - dir->date_size)).text) +
                      " Bytes are in newer files";
  outtextxy(cx, vp.bottom - 20, label.c_str());
  label = std::string(grouped(bytes_of(dir->date_size)).text) + " Bytes are in older files";
  outtextxy(cx, vp.bottom - 10, label.c_str());

  anykey();
}
