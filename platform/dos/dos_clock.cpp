// The C library's localtime_r takes a process-wide lock on every call, which would serialise the
// read-ahead workers (one call per entry). Instead the zone's UTC offset is sampled once per year
// into a table of transitions, and each stamp is plain arithmetic on top of it.
#include "dos/dos_clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

namespace pc::dos {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr int kFirstYear = 1979;  // one year of margin each side: the local date may differ
constexpr int kLastYear = 2108;   // from the UTC one near New Year

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// The civil date of a day counted from 1970-01-01 on (every stamp's day is): unsigned arithmetic
// throughout, which is the cheaper.
constexpr Civil civil_from_days(std::uint32_t days) {
  const std::uint32_t z = days + 719468;
  const std::uint32_t era = z / 146097;
  const std::uint32_t doe = z - era * 146097;
  const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint32_t mp = (5 * doy + 2) / 153;
  const std::uint32_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::uint32_t m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe + era * 400 + (m <= 2)), m, d};
}

long utc_offset(std::int64_t t) {
  const auto tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return 0;
  return tm.tm_gmtoff;
}

// The offsets in force during one UTC year: the offset at its start, then each change.
struct YearOffsets {
  std::int64_t start = 0, end = 0;
  std::vector<std::pair<std::int64_t, long>> changes;  // (first second of the new offset, offset)
  long initial = 0;

  long at(std::int64_t t) const {
    auto it = std::upper_bound(changes.begin(), changes.end(), t,
                               [](std::int64_t v, const auto& c) { return v < c.first; });
    return it == changes.begin() ? initial : std::prev(it)->second;
  }
};

// Samples the offset at every UTC midnight; a day whose two ends differ holds one change, found to
// the second by bisection. Zones change their offset at most once a day.
std::unique_ptr<YearOffsets> sample_year(int year) {
  auto y = std::make_unique<YearOffsets>();
  y->start = days_from_civil(year, 1, 1) * kDay;
  y->end = days_from_civil(year + 1, 1, 1) * kDay;
  y->initial = utc_offset(y->start);
  long before = y->initial;
  for (std::int64_t day = y->start; day < y->end; day += kDay) {
    const long after = utc_offset(day + kDay);
    if (after == before) continue;
    std::int64_t lo = day, hi = day + kDay;  // offset(lo) == before, offset(hi) == after
    while (hi - lo > 1) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      (utc_offset(mid) == before ? lo : hi) = mid;
    }
    if (hi < y->end) y->changes.emplace_back(hi, after);
    before = after;
  }
  return y;
}

class OffsetTable {
 public:
  OffsetTable() {
    for (int i = 0; i <= kYears; ++i) starts_[i] = days_from_civil(kFirstYear + i, 1, 1) * kDay;
    for (auto& f : fixed_) f.store(kUnsampled, std::memory_order_relaxed);
  }

  // `t` lies within the table's years (dos_stamp clamps it). A scan stamps every entry, with a
  // system call between two stamps that leaves little of this table in the cache: the usual year
  // (one offset all through) costs, past the table of New Years, one load: a word that holds its
  // offset.
  long at(std::int64_t t) {
    // The UTC year from an estimate by its average length, corrected by the table of New Years.
    int slot = std::clamp(static_cast<int>((t - starts_[0]) / 31556952), 0, kYears - 1);
    while (slot > 0 && t < starts_[slot]) --slot;
    while (slot < kYears - 1 && t >= starts_[slot + 1]) ++slot;
    std::int64_t fixed = fixed_[slot].load(std::memory_order_acquire);
    if (fixed == kUnsampled) fixed = sample(slot);
    if (fixed != kChanges) return static_cast<long>(fixed);
    return years_[slot].load(std::memory_order_acquire)->at(t);
  }

 private:
  static constexpr int kYears = kLastYear - kFirstYear + 1;
  // What fixed_ holds besides an offset in force all year: the year is not sampled yet, or its
  // offset changes within it (years_ tells how).
  static constexpr std::int64_t kUnsampled = INT64_MIN, kChanges = INT64_MIN + 1;

  std::int64_t sample(int slot) {
    std::lock_guard lock(mutex_);
    std::int64_t fixed = fixed_[slot].load(std::memory_order_relaxed);
    if (fixed != kUnsampled) return fixed;
    owned_[slot] = sample_year(slot + kFirstYear);
    const YearOffsets* y = owned_[slot].get();
    years_[slot].store(y, std::memory_order_relaxed);
    fixed = y->changes.empty() ? y->initial : kChanges;
    fixed_[slot].store(fixed, std::memory_order_release);  // publishes years_[slot] too
    return fixed;
  }

  std::mutex mutex_;
  std::array<std::int64_t, kYears + 1> starts_{};  // 1 January of each year, UTC
  std::array<std::atomic<std::int64_t>, kYears> fixed_{};
  std::array<std::atomic<const YearOffsets*>, kYears> years_{};
  std::array<std::unique_ptr<YearOffsets>, kYears> owned_{};
};

// Never destroyed: read-ahead workers may still stamp entries while the process's static objects
// are destroyed.
OffsetTable& offsets() {
  static OffsetTable& table = *new OffsetTable;
  return table;
}

}  // namespace

DosStamp dos_stamp(std::time_t t) {
  const std::int64_t lowest = days_from_civil(1979, 12, 30) * kDay;
  const std::int64_t highest = days_from_civil(2108, 1, 2) * kDay;
  const std::int64_t clamped = std::clamp<std::int64_t>(t, lowest, highest);
  // Positive: the earliest time is in 1979, and an offset is less than a day.
  const auto local = static_cast<std::uint64_t>(clamped + offsets().at(clamped));
  const auto days = static_cast<std::uint32_t>(local / kDay);
  const auto secs = static_cast<std::uint32_t>(local % kDay);
  const Civil c = civil_from_days(days);
  if (c.year < 1980) return {(1 << 5) | 1, 0};
  if (c.year > 2107) return {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29};
  DosStamp s;
  s.date = static_cast<std::uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
  s.time = static_cast<std::uint16_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) |
                                      ((secs % 60) / 2));
  return s;
}

}  // namespace pc::dos
