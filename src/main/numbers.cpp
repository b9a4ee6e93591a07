// Number text and slice order for the charts.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "main/quarlix.h"

// Inserts a "," before every group of three characters counted from the right end. The working
// copy grows with the text, so any length is safe; the caller's buffer must have room for the
// grown text: n characters become n + (n - 1) / 3.
void comma_edit(char* toa) {
  std::string aot(toa);
  std::string reversed(aot.rbegin(), aot.rend());
  std::size_t x = reversed.size();
  std::size_t i = 0;
  while (x > 0) {
    if (x % 3 == 0 && i >= 1) toa[i++] = ',';
    --x;
    toa[i++] = reversed[x];
  }
  toa[i] = '\0';
}

count_text grouped(std::uint64_t count) {
  count_text result{};
  std::snprintf(result.text, sizeof result.text, "%" PRIu64, count);
  comma_edit(result.text);
  return result;
}

std::uint64_t bytes_of(double total) { return total > 0 ? static_cast<std::uint64_t>(total) : 0; }

// qsort comparison of two pie_array elements: ascending file_size.
int sort_function(const void* arg1, const void* arg2) {
  const double a1 = (*static_cast<Tlist* const*>(arg1))->file_size;
  const double a2 = (*static_cast<Tlist* const*>(arg2))->file_size;
  if (a1 < a2) return -1;
  if (a1 > a2) return 1;
  return 0;
}
