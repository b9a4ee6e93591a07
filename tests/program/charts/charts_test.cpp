// The three fixed charts: their numbers and texts through the trace, their slices through pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "charts/pies.h"
#include "graphics/graphics.h"
#include "support/headless_env.h"
#include "main/quarlix.h"
#include "support/tree.h"

namespace {

using qtest::text_line;

// The chart's own text lines: the continue prompt's lines (bottom right) are left out.
std::vector<std::string> chart_texts() {
  std::vector<std::string> own;
  for (const std::string& line : qtest::texts_since_mark()) {
    if (line.find("Press any Key") == std::string::npos &&
        line.find("No Mouse Driver") == std::string::npos &&
        line.find("Click anywhere") == std::string::npos) {
      own.push_back(line);
    }
  }
  return own;
}

// A point at `degrees` on a circle of `r` pixels around the chart centre (319, 174), vertical
// distances scaled by the aspect ratio 0.775.
struct point {
  int x, y;
};
point at(double degrees, double r) {
  const double a = degrees * M_PI / 180.0;
  return {319 + static_cast<int>(std::lround(std::cos(a) * r)),
          174 - static_cast<int>(std::lround(std::sin(a) * r * 0.775))};
}

// Whether any pixel of the 5 by 5 square around p has `colour` (patterned fills leave gaps).
bool colour_near(point p, int colour) {
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      if (static_cast<int>(getpixel(p.x + dx, p.y + dy)) == colour) return true;
    }
  }
  return false;
}

class ChartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtest::open_graphics();
    color = 1;
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  }
  void TearDown() override { color = 1; }
};

TEST_F(ChartsTest, DiskSpace) {
  const struct {
    std::uint64_t avail, total;
    unsigned long cluster;
    const char* full;
    const char* used_line;
    const char* free_line;
    std::vector<double> filled, empty;  // angles inside the used slice and outside it
  } cases[] = {
      {1000, 4000, 2048, "Drive C: is 75% full",
       "6,144,000 bytes are used out of the 8,192,000 available", "2,048,000 bytes are free",
       {45, 135, 225}, {315}},
      // 30.85% free truncates to 30: 70% full; 360 - 111.06 = 248 degrees.
      {1234, 4000, 2048, "Drive C: is 70% full",
       "5,664,768 bytes are used out of the 8,192,000 available", "2,527,232 bytes are free",
       {45, 200, 240}, {256, 315}},
      {0, 4000, 2048, "Drive C: is 100% full",
       "8,192,000 bytes are used out of the 8,192,000 available", "0 bytes are free",
       {45, 315}, {}},
      {4000, 4000, 2048, "Drive C: is 0% full",
       "0 bytes are used out of the 8,192,000 available", "8,192,000 bytes are free", {},
       {45, 135, 225, 315}},
      // No clusters at all: an empty disc, nothing divided by zero.
      {0, 0, 4096, "Drive C: is 0% full", "0 bytes are used out of the 0 available",
       "0 bytes are free", {}, {45, 225}},
      // Past 32 bits: a third free of 3,000,000,000 clusters of 4096 bytes.
      {1000000000, 3000000000, 4096, "Drive C: is 67% full",
       "8,192,000,000,000 bytes are used out of the 12,288,000,000,000 available",
       "4,096,000,000,000 bytes are free", {45, 200}, {300}},
  };
  for (const auto& c : cases) {
    disk = {c.avail, c.total, 512, static_cast<unsigned>(c.cluster / 512)};
    cluster = c.cluster;
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, YELLOW);
    qtest::mark_trace();
    space_chart();
    EXPECT_EQ(chart_texts(), (std::vector<std::string>{
                                 text_line(319, 325, 1, 0, 0, 1, 15, c.full),
                                 text_line(319, 337, 1, 0, 0, 1, 15, c.used_line),
                                 text_line(319, 349, 1, 0, 0, 1, 15, c.free_line)}))
        << c.full;
    for (double angle : c.filled) {
      EXPECT_EQ(getpixel(at(angle, 100).x, at(angle, 100).y), static_cast<unsigned>(YELLOW))
          << c.full << " at " << angle;
    }
    for (double angle : c.empty) {
      EXPECT_EQ(getpixel(at(angle, 100).x, at(angle, 100).y), static_cast<unsigned>(BLACK))
          << c.full << " at " << angle;
    }
    // The outline of the whole disc: radius 174 round (319, 174), so its top is row 174 - 135.
    EXPECT_EQ(getpixel(319, 39), static_cast<unsigned>(WHITE)) << c.full;
  }

  // The free fraction is stored as a double; the degrees and the percentage are formed from it in
  // extended precision and only then cut. 1 of 5 free is the double just above 0.2: 360 - 360 f is
  // 287.999999999999996 and cuts to 287 (the slice's end, the arc's end point, is at x 319 +
  // round(174 cos 287) = 370, where 288 would give 373). 3 of 5 free is just below 0.6: 100 f is
  // 59.999999999999998 and cuts to 59, so 41% full; 144 degrees end at 319 + round(174 cos 144).
  const struct {
    std::uint64_t avail, total;
    const char* full;
    int end_x;
  } extended[] = {{1, 5, "Drive C: is 80% full", 370}, {3, 5, "Drive C: is 41% full", 178}};
  for (const auto& c : extended) {
    disk = {c.avail, c.total, 512, 4};
    cluster = 2048;
    setcolor(WHITE);
    qtest::mark_trace();
    space_chart();
    const std::vector<std::string> texts = chart_texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], text_line(319, 325, 1, 0, 0, 1, 15, c.full));
    arccoordstype arc{};
    getarccoords(&arc);
    EXPECT_EQ(arc.xend, c.end_x) << c.full;
  }
}

TEST_F(ChartsTest, Backup) {
  const struct {
    double file_size, attr_size;
    const char* count_line;
    std::vector<double> filled, empty;
  } cases[] = {
      {40960, 10240, "30,720 Bytes require backup in the current directory", {45, 135, 225}, {315}},
      {0, 0, "0 Bytes require backup in the current directory", {45, 315}, {}},
      {8192, 8192, "0 Bytes require backup in the current directory", {}, {45, 135, 225, 315}},
  };
  for (const auto& c : cases) {
    qtest::Tree tree(c.file_size, c.file_size);
    tree.root()->attr_size = c.attr_size;
    pie_start_point = tree.root();
    qtest::mark_trace();
    attrib_chart();
    EXPECT_EQ(chart_texts(), (std::vector<std::string>{
                                 text_line(319, 0, 1, 2, 0, 1, 2, "<ROOT> is the current directory"),
                                 text_line(319, 333, 1, 0, 0, 1, 2, c.count_line)}))
        << c.count_line;
    for (double angle : c.filled) EXPECT_TRUE(colour_near(at(angle, 100), CYAN)) << angle;
    for (double angle : c.empty) EXPECT_FALSE(colour_near(at(angle, 100), CYAN)) << angle;
    EXPECT_EQ(getpixel(319, 39), static_cast<unsigned>(RED));
  }
}

TEST_F(ChartsTest, OlderFilesWithoutADateDrawsNothing) {
  f_older_date = 0x7FFF;
  putpixel(5, 5, MAGENTA);
  qtest::mark_trace();
  old_files_chart();
  EXPECT_TRUE(qtest::trace_since_mark().empty());  // no clear, no text, no prompt
  EXPECT_EQ(getpixel(5, 5), static_cast<unsigned>(MAGENTA));
}

TEST_F(ChartsTest, OlderFiles) {
  std::strcpy(save_date, "94-06-15");
  f_older_date = 0x1CCF;
  const struct {
    double file_size, date_size;
    int label_x, label_y, label_h;  // "NEWER FILES", top-justified
    int rim_x, rim_y;               // where its leader line starts
    const char* percent;
    const char* newer;
    const char* older;
    int middle;  // the middle angle in degrees
  } cases[] = {
      // A quarter older: a 270-degree slice, middle 135: up and left, right-aligned.
      {40960, 10240, 172, 60, 2, 196, 79, "25", "30,720", "10,240", 135},
      // Nothing at all: the whole disc, middle 180; with pi as 3.14159 the cosine stays above -1.
      {0, 0, 111, 174, 2, 146, 174, "0", "0", "0", 180},
      // Everything older: a slice of 0 degrees, middle 0: right of the pie, left-aligned.
      {8192, 8192, 527, 174, 0, 493, 174, "100", "0", "8,192", 0},
      // 317 of 720 older: 360 - 158.5 gives 201, halved down to 100 degrees:
      // (319 + trunc(-36.26), 174 - trunc(159.36)); the rim (319 + trunc(-30.2), 174 - trunc(132.8)).
      {720, 317, 283, 15, 2, 289, 42, "44", "403", "317", 100},
  };
  for (const auto& c : cases) {
    qtest::Tree tree(c.file_size, c.file_size);
    tree.root()->date_size = c.date_size;
    pie_start_point = tree.root();
    qtest::mark_trace();
    old_files_chart();
    const std::string heading = std::string(c.percent) +
                                "% of the files in <ROOT> have not changed since: 94-06-15 ";
    EXPECT_EQ(chart_texts(),
              (std::vector<std::string>{
                  text_line(c.label_x, c.label_y, c.label_h, 2, 0, 1, 4, "NEWER FILES"),
                  text_line(319, 0, 1, 2, 0, 1, 3, heading),
                  text_line(319, 329, 1, 2, 0, 1, 3, std::string(c.newer) + " Bytes are in newer files"),
                  text_line(319, 339, 1, 2, 0, 1, 3, std::string(c.older) + " Bytes are in older files")}))
        << heading;
    EXPECT_EQ(getpixel(c.rim_x, c.rim_y), static_cast<unsigned>(RED)) << heading;
    // In radians: pi is the double 3.14159 (not a longer value), the product and quotient carried
    // in extended precision and rounded when stored.
    EXPECT_EQ(radians, static_cast<double>(c.middle * static_cast<long double>(3.14159) / 180.0L))
        << heading;
  }

  // The last chart's newer slice, 0 to 201 degrees, is filled with the user pattern E0 A0 EA AA
  // EE 02 02 00 in the highest colour, white, on black: one 8 by 8 cell of it at (344, 120).
  const unsigned char rows[8] = {0xE0, 0xA0, 0xEA, 0xAA, 0xEE, 0x02, 0x02, 0x00};
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      const unsigned expected = rows[r] & (0x80 >> k) ? WHITE : BLACK;
      EXPECT_EQ(getpixel(344 + k, 120 + r), expected) << "pattern row " << r << ", column " << k;
    }
  }

  // On a monochrome display everything stays in red.
  color = 0;
  qtest::Tree tree(40960, 40960);
  tree.root()->date_size = 10240;
  pie_start_point = tree.root();
  qtest::mark_trace();
  old_files_chart();
  for (const std::string& line : chart_texts()) {
    EXPECT_NE(line.find(" 0 1 4 \""), std::string::npos) << line;
  }
  f_older_date = 0x7FFF;
}

}  // namespace
