// QUARLIX: the program's entry. Reads the optional date, learns the drive's cluster size, and runs
// the fixed sequence of screens: title and scan, disk space chart, relative-size chart, and then
// the mouse loop or a last key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bios/interrupts.h"
#include "charts/pies.h"
#include "dos/baseline.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "screen/screen.h"
#include "ui/ui.h"

namespace {

[[noreturn]] void usage() {
  error_msg();
  std::exit(1);
}

// The value of a field of `fewest` to `most` decimal digits and nothing else; -1 for any other
// field (empty, too long, or holding a sign, a blank or any byte that is not a digit).
long field_value(std::string_view field, std::size_t fewest, std::size_t most) {
  if (field.size() < fewest || field.size() > most) return -1;
  long value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The command-line date as a DOS date word. The argument is YY-MM-DD or YYYY-MM-DD, the month
// and the day of one or two digits, the three fields parted by single hyphens. Two-digit years
// 80..99 are 1980..1999 and 00..79 are 2000..2079; four-digit years 1980..2107 are taken as they
// stand. Anything else, a month outside 1..12 or a day outside 1..31 ends in the usage text.
// The day is not checked against the month.
void read_date(const char* argument) {
  const std::string_view text(argument);
  const std::size_t first = text.find('-');
  const std::size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
  if (second == std::string_view::npos) usage();
  const std::string_view year_field = text.substr(0, first);
  const long f_year = field_value(year_field, 2, 4);
  const long f_month = field_value(text.substr(first + 1, second - first - 1), 1, 2);
  const long f_day = field_value(text.substr(second + 1), 1, 2);
  // A year of two or four digits; the month and the day in range.
  if (f_year < 0 || year_field.size() == 3 || f_month > 12 || f_month < 1 || f_day > 31 || f_day < 1) usage();

  long year = 0;
  if (year_field.size() == 2) {
    year = f_year <= 79 ? 2000 + f_year : 1900 + f_year;
  } else if (f_year >= 1980 && f_year <= 2107) {
    year = f_year;
  } else {
    usage();
  }
  std::strcpy(save_date, argument);  // at most YYYY-MM-DD, which save_date holds
  f_older_date = static_cast<int>(year - 1980) * 512 + static_cast<int>(f_month) * 32 + static_cast<int>(f_day);
}

}  // namespace

int main(int argc, char** argv) {
  // Only a command line with exactly one argument carries a date.
  if (argc == 2) read_date(argv[1]);

  getdfree(0, &disk);
  cluster = static_cast<unsigned long>(disk.df_bsec) * disk.df_sclus;
  // An earlier scan to compare with is read while the drive is scanned.
  baseline_open(cluster);

  initialize_graphics();
  paint_title();
  if (color) setcolor(YELLOW);
  settextjustify(RIGHT_TEXT, BOTTOM_TEXT);

  scan_disk();
  finished_scan_box();
  annoy();
  anykey();

  space_chart();

  pie_level = 1;
  pie_start_point = first;
  make_pie();

  // A driver reset undoes the ranges the continue prompt set; its answer says whether a mouse
  // is there to drive the interactive loop.
  Registers regs;
  regs.ax = 0;
  software_interrupt(0x33, regs);
  const unsigned found = regs.ax;
  if (found) {
    mouse_house();
  } else {
    anykey();
    // Without a mouse the growth chart of the root follows the relative-size chart.
    if (baseline_given()) {
      growth_shown = 1;
      growth_pie();
      anykey();
    }
  }

  closegraph();
  return 0;
}
