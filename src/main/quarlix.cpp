// QUARLIX: the program's entry. Reads the optional date, learns the drive's cluster size, and runs
// the fixed sequence of screens: title and scan, disk space chart, relative-size chart, and then
// the mouse loop or a last key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bios/interrupts.h"
#include "charts/pies.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "screen/screen.h"
#include "ui/ui.h"

namespace {

constexpr std::size_t kLongestDate = 10;  // YYYY-MM-DD

[[noreturn]] void usage() {
  error_msg();
  std::exit(1);
}

// A field as atol reads it (leading digits; no number reads as 0), kept to 16 bits.
int field_value(const char* field) {
  return static_cast<std::int16_t>(std::strtol(field, nullptr, 10));
}

// The command-line date as a DOS date word. Two-digit years 80..99 are 1980..1999 and 00..79 are
// 2000..2079; four-digit years 1980..2107 are taken as they stand. Anything else, fewer than
// three fields, a month outside 1..12 or a day outside 1..31 ends in the usage text. The day is
// not checked against the month.
void read_date(const char* argument) {
  if (std::strlen(argument) > kLongestDate) usage();
  std::strcpy(save_date, argument);

  char fields[kLongestDate + 1];
  std::strcpy(fields, argument);
  const char* year_field = std::strtok(fields, "-");
  const char* month_field = std::strtok(nullptr, "-");
  const char* day_field = std::strtok(nullptr, "-");
  if (!year_field || !month_field || !day_field) usage();

  // The year is judged by the number as typed, so that 67616 does not pass for 2080.
  const long f_year = std::strtol(year_field, nullptr, 10);
  const int f_month = field_value(month_field);
  if (f_month > 12 || f_month < 1) usage();
  const int f_day = field_value(day_field);
  if (f_day > 31 || f_day < 1) usage();

  long year = 0;
  if (f_year >= 0 && f_year <= 79) {
    year = 2000 + f_year;
  } else if (f_year >= 80 && f_year <= 99) {
    year = 1900 + f_year;
  } else if (f_year >= 1980 && f_year <= 2107) {
    year = f_year;
  } else {
    usage();
  }
  f_older_date = static_cast<int>(year - 1980) * 512 + f_month * 32 + f_day;
}

}  // namespace

int main(int argc, char** argv) {
  // Only a command line with exactly one argument carries a date.
  if (argc == 2) read_date(argv[1]);

  getdfree(0, &disk);
  cluster = static_cast<unsigned long>(disk.df_bsec) * disk.df_sclus;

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
  }

  closegraph();
  return 0;
}
