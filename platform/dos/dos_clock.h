// Host times as DOS date and time words, in the host's local time zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace pc::dos {

struct DosStamp {
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  std::uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2
};

// The local date and time of `t`. Before 1980 gives 1 January 1980 00:00:00, after 2107 gives
// 31 December 2107 23:59:58. Safe to call from any thread; after the first call for a given year
// it takes no lock (the zone's offsets are looked up once per year and kept).
DosStamp dos_stamp(std::time_t t);

}  // namespace pc::dos
