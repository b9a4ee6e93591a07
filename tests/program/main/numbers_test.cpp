// Number text, slice order, the shown form of long names and the degrees of each slice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main/quarlix.h"

namespace {

TEST(CommaEdit, GroupsDigitsInThreesFromTheRight) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"1", "1"},
      {"12", "12"},
      {"123", "123"},
      {"1234", "1,234"},
      {"123456", "123,456"},
      {"1234567", "1,234,567"},
      {"2147483647", "2,147,483,647"},
      // 64-bit counts, beyond the 11 characters of a 32-bit long.
      {"18446744073709551615", "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    char buffer[32] = {};
    std::strcpy(buffer, c.in);
    comma_edit(buffer);
    EXPECT_STREQ(buffer, c.out) << "from \"" << c.in << "\"";
  }
}

Tlist entry_of(double file_size) {
  Tlist t{};
  t.file_size = file_size;
  return t;
}

TEST(SortFunction, OrdersByAscendingFileSize) {
  const struct {
    double a, b;
    int expected;
  } cases[] = {
      {1.0, 2.0, -1}, {2.0, 1.0, 1}, {5.0, 5.0, 0}, {0.0, 1.0, -1}, {0.0, 0.0, 0},
      {4096.0, 4096.5, -1}, {1e15, 1e12, 1},
  };
  for (const auto& c : cases) {
    Tlist a = entry_of(c.a), b = entry_of(c.b);
    Tlist* pa = &a;
    Tlist* pb = &b;
    EXPECT_EQ(sort_function(&pa, &pb), c.expected) << c.a << " vs " << c.b;
  }

  // Through qsort, as the chart uses it: the 0-byte entry first.
  std::vector<Tlist> entries = {entry_of(300), entry_of(0), entry_of(20), entry_of(7)};
  std::vector<Tlist*> order;
  for (Tlist& t : entries) order.push_back(&t);
  std::qsort(order.data(), order.size(), sizeof(Tlist*), sort_function);
  std::vector<double> sizes;
  for (Tlist* t : order) sizes.push_back(t->file_size);
  EXPECT_EQ(sizes, (std::vector<double>{0, 7, 20, 300}));
}

TEST(ShownName, KeepsTwelveCharactersAndCutsLongerNamesWithATilde) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"DOS", "DOS"},
      {"", ""},
      {"COMMAND.COM1", "COMMAND.COM1"},          // 12: whole
      {"COMMAND.COM12", "COMMAND.COM~"},         // 13: 11 and a tilde
      {"a-very-long-directory-name", "a-very-long~"},
      // Characters, not bytes: twelve two-byte letters stay whole, thirteen are cut between
      // characters, never inside one.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9~"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_name(c.name), c.shown) << c.name;
}

// The degrees of the slices of one chart, each value given with the chart total.
struct expected_slice {
  double v;
  int pie, stangle, midway, xyz, perc;
};

void check_chart(double total, const std::vector<expected_slice>& slices, const char* what) {
  float precis = 0.0f;
  int stangle = 0;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const expected_slice& e = slices[i];
    const slice_numbers s = next_slice(e.v, total, precis, stangle);
    EXPECT_EQ(s.pie, e.pie) << what << ", slice " << i;
    EXPECT_EQ(s.stangle, e.stangle) << what << ", slice " << i;
    EXPECT_EQ(s.midway, e.midway) << what << ", slice " << i;
    EXPECT_EQ(s.xyz, e.xyz) << what << ", slice " << i;
    EXPECT_EQ(s.perc, e.perc) << what << ", slice " << i;
  }
}

TEST(NextSlice, WholeDegreesCarryStartAndPercentage) {
  // Shares of 10.4, 10.4, 10.4 and 328.8 degrees (total 3600: a value v is v / 10 degrees): the
  // carry after the third passes 1.0 and buys it a degree. Percentages: ceil(104 / 36) = 3 and
  // ceil(3288 / 36) = 92.
  check_chart(3600, {{104, 10, 0, 5, 10, 3},
                     {104, 10, 10, 15, 20, 3},
                     {104, 11, 20, 25, 31, 3},
                     {3288, 329, 31, 195, 360, 92}},
              "10.4 x3 + 328.8");
  // 22.5 and 67.5 degrees round down (a fraction of exactly 0.5 does) and the carry of exactly
  // 1.0 buys nothing; 270 degrees follow.
  check_chart(360, {{22.5, 22, 0, 11, 22, 7}, {67.5, 67, 22, 55, 89, 19}, {270, 270, 89, 224, 359, 75}},
              "22.5 + 67.5 + 270");
  // One slice of everything; a total of 0 is one slice of 360 degrees at 100%.
  check_chart(5000, {{5000, 360, 0, 180, 360, 100}}, "one slice");
  check_chart(0, {{0, 360, 0, 180, 360, 100}}, "total 0");
  // A 0-byte subdirectory gets one degree and 0%, and one-degree slices do not move the start.
  check_chart(1000, {{0, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 0}, {1000, 360, 0, 180, 360, 100}},
              "0-byte slices");
  // 0.3% is labelled 1%, 99.2% is labelled 100%; 7 of 100 is 7%, not 8.
  check_chart(1000, {{3, 1, 0, 0, 1, 1}, {992, 357, 0, 178, 357, 100}}, "0.3% and 99.2%");
  check_chart(100, {{7, 25, 0, 12, 25, 7}, {93, 335, 25, 192, 360, 93}}, "7 of 100");
}

TEST(NextSlice, StartAndMiddleWrapPast360) {
  // A start angle past 360 (only reachable through one-degree slices that did not advance and a
  // carry) is wrapped before drawing; the fill test sees the unwrapped value.
  float precis = 0.0f;
  int stangle = 361;
  const slice_numbers s = next_slice(36, 360, precis, stangle);
  EXPECT_EQ(s.fill_stangle, 361);
  EXPECT_EQ(s.stangle, 1);
  EXPECT_EQ(s.midway, 379 - 360);
  EXPECT_EQ(s.xyz, 37);
  EXPECT_EQ(stangle, 37);
}

// The numbers of a whole chart: next_slice for each slice, and the slices that would run past
// 360 degrees sharing what is left of the circle. `changed` gives the slices from index `from`;
// every slice must start before 360 and end at 360 at most.
void check_whole_chart(double total, const std::vector<double>& values,
                       const std::vector<expected_slice>& changed, std::size_t from,
                       const char* what) {
  const std::vector<slice_numbers> slices = chart_numbers(values, total);
  ASSERT_EQ(slices.size(), values.size()) << what;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const slice_numbers& s = slices[i];
    if (i >= from && i - from < changed.size()) {
      const expected_slice& e = changed[i - from];
      EXPECT_EQ(s.pie, e.pie) << what << ", slice " << i;
      EXPECT_EQ(s.stangle, e.stangle) << what << ", slice " << i;
      EXPECT_EQ(s.fill_stangle, e.stangle) << what << ", slice " << i;
      EXPECT_EQ(s.midway, e.midway) << what << ", slice " << i;
      EXPECT_EQ(s.xyz, e.xyz) << what << ", slice " << i;
      EXPECT_EQ(s.perc, e.perc) << what << ", slice " << i;
    }
    EXPECT_LT(s.stangle, 360) << what << ", slice " << i;
    EXPECT_LE(s.xyz, 360) << what << ", slice " << i;
  }
}

TEST(ChartNumbers, ChartsWithinTheCircleKeepEveryNumber) {
  // The charts above, as whole charts: nothing changes.
  const std::vector<double> values = {104, 104, 104, 3288};
  const std::vector<slice_numbers> slices = chart_numbers(values, 3600);
  const int pies[] = {10, 10, 11, 329}, starts[] = {0, 10, 20, 31};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(slices[i].pie, pies[i]) << i;
    EXPECT_EQ(slices[i].stangle, starts[i]) << i;
  }
  // Twenty tiny slices under the start of one of 360 degrees: the one-degree slices share the
  // start and do not count as running past the circle.
  std::vector<double> tiny(20, 1);
  tiny.push_back(1000000);
  const std::vector<slice_numbers> with_tiny = chart_numbers(tiny, 1000020);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(with_tiny[i].pie, 1) << i;
    EXPECT_EQ(with_tiny[i].stangle, 0) << i;
  }
  EXPECT_EQ(with_tiny[20].pie, 360);
  EXPECT_EQ(with_tiny[20].xyz, 360);
}

TEST(ChartNumbers, SlicesThatWouldRunPastTheCircleShareWhatIsLeft) {
  // A root of 74 and 41 subdirectories of 86 (total 3600): the root's 7.4 degrees round to 7,
  // each 8.6 to 9 and the carry only falls, so D01 .. D39 start at 7, 16, .. 349 and D40 would run
  // from 358 to 367. D40 and D41 share the 2 degrees left, one each in proportion to their equal
  // shares; their labels still say 3% (ceil of 2.39), the root's too (ceil of 2.06).
  std::vector<double> values = {74};
  for (int i = 0; i < 41; ++i) values.push_back(86);
  check_whole_chart(3600, values, {{74, 7, 0, 3, 7, 3}}, 0, "root of 74");
  std::vector<expected_slice> kept;
  for (int i = 0; i < 39; ++i) kept.push_back({86, 9, 7 + 9 * i, 7 + 9 * i + 4, 16 + 9 * i, 3});
  check_whole_chart(3600, values, kept, 1, "D01 .. D39");
  check_whole_chart(3600, values, {{86, 1, 358, 358, 359, 3}, {86, 1, 359, 359, 360, 3}}, 40,
                    "D40 and D41");

  // 225 equal slices of 1.6 degrees round to 2 each: slice 179 ends at exactly 360 and slice 180
  // would start there, so slice 179 shares too. The 2 degrees from 358 go to the last two, the
  // biggest (here equal); the 44 before them keep one degree under the start of slice 223.
  const std::vector<double> equal(225, 1);
  std::vector<expected_slice> tail(44, {1, 1, 358, 358, 359, 1});
  tail.push_back({1, 1, 358, 358, 359, 1});
  tail.push_back({1, 1, 359, 359, 360, 1});
  check_whole_chart(225, equal, {{1, 2, 356, 357, 358, 1}}, 178, "slice 178");
  check_whole_chart(225, equal, tail, 179, "slices 179 .. 224");

  // Thirty slices of 1.6 degrees take 2 each, 0 to 60, and the last, 312 degrees, would end at
  // 372: it alone pays, 300 degrees from 60 (middle 210), and is labelled 87% (ceil of 86.67).
  std::vector<double> skewed(30, 16);
  skewed.push_back(3120);
  check_whole_chart(3600, skewed, {{16, 2, 58, 59, 60, 1}, {3120, 300, 60, 210, 360, 87}}, 29,
                    "one big slice");
}

}  // namespace
