// The relative-size chart and the fixed charts' headings on awkward directories: crowded labels,
// slices whose rounding runs past the circle, very long and very wide names, deep paths. Each
// chart is read back through the trace (every text with its place and style) and through the
// numbers its slices were drawn with, and checked against what a legible chart needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "charts/pies.h"
#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "support/headless_env.h"
#include "support/tree.h"

namespace {

constexpr double kCluster = 4096;
const std::string kRest = " is the current directory";

// One text of the trace, with the pixels it covers.
struct drawn_text {
  int x = 0, y = 0, h = 0, v = 0, font = 0, size = 0, color = 0;
  std::string s;
  pixel_box box{};
};

// Reads `text X Y H V FONT SIZE COLOR "S"` (S with \" \\ and \xHH escapes) and works out the box
// from the justification: left column, centre (x - width / 2) or right column on x; bottom row,
// centre (y - height / 2) or top row on y.
drawn_text parse_text(const std::string& line) {
  drawn_text t;
  int consumed = 0;
  std::sscanf(line.c_str(), "text %d %d %d %d %d %d %d %n", &t.x, &t.y, &t.h, &t.v, &t.font,
              &t.size, &t.color, &consumed);
  for (std::size_t i = static_cast<std::size_t>(consumed) + 1; i + 1 < line.size(); ++i) {
    if (line[i] != '\\') {
      t.s += line[i];
    } else if (line[i + 1] == 'x') {
      t.s += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      t.s += line[++i];
    }
  }
  textsettingstype saved{};
  gettextsettings(&saved);
  settextstyle(t.font, HORIZ_DIR, t.size);
  const int w = textwidth(t.s.c_str()), h = textheight(t.s.c_str());
  settextstyle(saved.font, saved.direction, saved.charsize);
  const int left = t.h == 0 ? t.x : t.h == 1 ? t.x - w / 2 : t.x - w + 1;
  const int top = t.v == 0 ? t.y - h + 1 : t.v == 1 ? t.y - h / 2 : t.y;
  t.box = {left, top, left + w, top + h};
  return t;
}

std::vector<drawn_text> texts_since_mark() {
  std::vector<drawn_text> texts;
  for (const std::string& line : qtest::texts_since_mark()) texts.push_back(parse_text(line));
  return texts;
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// `shown` is `name` itself or a cut of it: its first characters followed by "~", or by "~" and
// a number (a name told apart from a sibling's), the number then at least 1.
bool is_form_of(const std::string& shown, const std::string& name) {
  if (shown == name) return true;
  const std::size_t mark = shown.rfind('~');
  if (mark == std::string::npos) return false;
  const std::string tail = shown.substr(mark + 1);
  const bool numbered = !tail.empty() && tail.find_first_not_of("0123456789") == std::string::npos &&
                        tail[0] != '0';
  if (!tail.empty() && !numbered) return false;
  return name.compare(0, mark, shown, 0, mark) == 0 && (numbered || mark < name.size());
}

// The text as the chart's small font draws it: each character outside printable ASCII as "?".
std::string as_drawn(const std::string& text) {
  std::string drawn;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 && (c & 0xC0) == 0x80) continue;  // inside a character
    drawn += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return drawn;
}

// The name part of a label "NAME P%".
std::string label_name(const std::string& label) { return label.substr(0, label.rfind(' ')); }

std::string describe(const pixel_box& b) {
  char text[64];
  std::snprintf(text, sizeof text, "(%d, %d) to (%d, %d)", b.l, b.t, b.r, b.b);
  return text;
}

// What no label may cover on the 640 by 350 screen: the page box, the button panel.
const pixel_box kPageBox{558, 172, 640, 289};
const pixel_box kButtonPanel{538, 288, 640, 350};
const pixel_box kScreen{0, 0, 640, 350};

bool inside(const pixel_box& inner, const pixel_box& outer) {
  return inner.l >= outer.l && inner.t >= outer.t && inner.r <= outer.r && inner.b <= outer.b;
}

// What a chart drawn by make_pie showed.
struct chart {
  std::vector<drawn_text> labels, page_lines;
  drawn_text corner, path;
};

// Draws the chart of `dir` and checks every invariant of a legible chart; returns what it drew.
chart draw_and_check(Tlist* dir, const std::string& what) {
  pie_start_point = dir;
  qtest::mark_trace();
  make_pie();
  const std::vector<drawn_text> texts = texts_since_mark();
  chart c;
  std::size_t i = 0;
  while (i < texts.size() && !(texts[i].x == 0 && texts[i].y == 0 && ends_with(texts[i].s, kRest)))
    c.labels.push_back(texts[i++]);
  if (i + 1 >= texts.size()) {
    ADD_FAILURE() << what << ": no current-directory line";
    return c;
  }
  c.corner = texts[i];
  c.path = texts[i + 1];
  c.page_lines.assign(texts.begin() + static_cast<long>(i) + 2, texts.end());

  // Labels: on the screen, clear of the page box, the buttons, the current-directory line and
  // each other.
  for (std::size_t a = 0; a < c.labels.size(); ++a) {
    const drawn_text& t = c.labels[a];
    EXPECT_TRUE(inside(t.box, kScreen)) << what << ": \"" << t.s << "\" at " << describe(t.box);
    EXPECT_FALSE(boxes_overlap(t.box, kPageBox)) << what << ": \"" << t.s << "\" on the page box";
    EXPECT_FALSE(boxes_overlap(t.box, kButtonPanel))
        << what << ": \"" << t.s << "\" on the buttons";
    EXPECT_FALSE(boxes_overlap(t.box, c.corner.box)) << what << ": \"" << t.s << "\" on the path";
    for (std::size_t b = a + 1; b < c.labels.size(); ++b) {
      EXPECT_FALSE(boxes_overlap(t.box, c.labels[b].box))
          << what << ": \"" << t.s << "\" " << describe(t.box) << " and \"" << c.labels[b].s
          << "\" " << describe(c.labels[b].box);
    }
  }

  // Labels of subdirectories read differently, and so do the lines of each page.
  std::set<std::string> names_read;
  for (const drawn_text& t : c.labels) {
    if (t.color == GREEN || (pie_rest.labelled && &t == &c.labels.back())) continue;
    EXPECT_TRUE(names_read.insert(as_drawn(label_name(t.s))).second)
        << what << ": two labels read \"" << as_drawn(label_name(t.s)) << "\"";
  }
  names_read.clear();
  for (const drawn_text& t : c.page_lines) {
    if (t.color == GREEN) continue;
    EXPECT_TRUE(names_read.insert(as_drawn(t.s)).second)
        << what << ": two page lines read \"" << as_drawn(t.s) << "\"";
  }

  // Stored rectangles of the labelled entries: none overlaps another, the page box or the buttons.
  std::vector<Tlist*> entries;
  for (int k = 0; pie_array[k]; ++k) entries.push_back(pie_array[k]);
  std::vector<Tlist*> labelled;
  for (Tlist* e : entries)
    if (e->left != 9999) labelled.push_back(e);
  // The rest wedge's label comes last and stores no rectangle.
  const std::size_t rest_labels = pie_rest.labelled ? 1 : 0;
  EXPECT_EQ(labelled.size() + rest_labels, c.labels.size())
      << what << ": a stored rectangle for every directory's label";
  for (std::size_t a = 0; a < labelled.size(); ++a) {
    const pixel_box r{labelled[a]->left, labelled[a]->top, labelled[a]->right, labelled[a]->bottom};
    EXPECT_FALSE(boxes_overlap(r, kPageBox)) << what << ": " << labelled[a]->Name;
    EXPECT_FALSE(boxes_overlap(r, kButtonPanel)) << what << ": " << labelled[a]->Name;
    for (std::size_t b = a + 1; b < labelled.size(); ++b) {
      const pixel_box q{labelled[b]->left, labelled[b]->top, labelled[b]->right,
                        labelled[b]->bottom};
      EXPECT_FALSE(boxes_overlap(r, q))
          << what << ": rectangles of " << labelled[a]->Name << " " << describe(r) << " and "
          << labelled[b]->Name << " " << describe(q);
    }
  }

  // Every entry is labelled or listed on a page, never both.
  std::set<Tlist*> listed;
  for (page* p = Page; p; p = p->next)
    for (int k = 0; k < 14 && p->pie_array[k]; ++k) listed.insert(p->pie_array[k]);
  for (Tlist* e : entries) {
    EXPECT_NE(e->left != 9999, listed.count(e) == 1) << what << ": " << e->Name;
  }
  // The rest wedge is labelled only when it is 10 degrees or more and stands for a listed entry,
  // with their number and their share rounded up.
  if (pie_rest.labelled) {
    EXPECT_GE(pie_rest.numbers.pie, 10) << what;
    EXPECT_FALSE(listed.empty()) << what;
    double share = 0;
    for (Tlist* e : listed) share += e == dir ? e->node_size : e->file_size;
    const long double percent = share / static_cast<long double>(dir->file_size) * 100.0L;
    EXPECT_EQ(c.labels.back().s, std::to_string(listed.size()) + " more " +
                                     std::to_string(static_cast<int>(std::ceil(
                                         static_cast<double>(percent)))) + "%")
        << what;
  }

  // Degrees: at least one each, drawn one after another from 0 (a one-degree slice may lie under
  // the start of the next), no slice starting at 360 or past it, none ending past it.
  EXPECT_EQ(pie_numbers.size(), entries.size()) << what;
  int circle = 0;
  for (std::size_t k = 0; k < pie_numbers.size(); ++k) {
    const slice_numbers& s = pie_numbers[k];
    EXPECT_GE(s.pie, 1) << what << ", slice " << k;
    EXPECT_EQ(s.xyz, s.stangle + s.pie) << what << ", slice " << k;
    EXPECT_LT(s.stangle, 360) << what << ", slice " << k;
    EXPECT_LE(s.xyz, 360) << what << ", slice " << k;
    const bool last = k + 1 == pie_numbers.size();
    const bool advances = !last && pie_numbers[k + 1].stangle == s.xyz;
    if (!last && !advances) {
      EXPECT_EQ(pie_numbers[k + 1].stangle, s.stangle) << what << ", slice " << k;
      EXPECT_EQ(s.pie, 1) << what << ", slice " << k;
    }
    if (last || advances) circle += s.pie;
  }
  // The rest wedge fills the circle from the last slice's end.
  EXPECT_EQ(circle + pie_rest.numbers.pie, 360) << what;
  if (pie_rest.numbers.pie > 0) {
    EXPECT_EQ(pie_rest.numbers.stangle, circle) << what;
    EXPECT_EQ(pie_rest.numbers.xyz, 360) << what;
  }

  // The current-directory line fits and keeps its words, the drive and the directory's own name.
  EXPECT_TRUE(inside(c.corner.box, kScreen)) << what << ": " << c.corner.s;
  EXPECT_EQ(c.corner.s, c.path.s + kRest) << what;
  EXPECT_EQ(c.path.s.compare(0, 3, "C:\\"), 0) << what << ": " << c.path.s;
  if (dir->Prev) {
    const std::string& p = c.path.s;
    const std::size_t before_own = p.rfind('\\', p.size() - 2);
    const std::string own = p.substr(before_own + 1, p.size() - before_own - 2);
    EXPECT_TRUE(ends_with(p, "\\") &&
                (ends_with(p, std::string(dir->Name) + "\\") || is_form_of(own, dir->Name)))
        << what << ": " << p;
  }

  // Label texts lie on no slice: every slice and the rest wedge drawn alone, solid, where the
  // chart drew them, leave every label's pixels black. The chart is then drawn again.
  cleardevice();
  setcolor(WHITE);
  setfillstyle(SOLID_FILL, WHITE);
  std::vector<slice_numbers> slices = pie_numbers;
  slices.push_back(pie_rest.numbers);
  for (const slice_numbers& s : slices) {
    if (s.pie == 0) continue;
    const double middle = s.midway * 3.14159 / 180.0;
    pieslice(319 + static_cast<int>(std::cos(middle) * 29),
             174 - static_cast<int>(std::sin(middle) * 29 * 0.775), s.stangle, s.xyz, 174);
  }
  for (const drawn_text& t : c.labels) {
    bool clear = true;
    for (int y = t.box.t; y < t.box.b; ++y)
      for (int x = t.box.l; x < t.box.r; ++x) clear = clear && getpixel(x, y) == BLACK;
    EXPECT_TRUE(clear) << what << ": \"" << t.s << "\" " << describe(t.box) << " on a slice";
  }
  make_pie();

  // Page lines stay inside their column, short of the arrows, and show a form of the name.
  for (std::size_t k = 0; k < c.page_lines.size(); ++k) {
    EXPECT_LE(c.page_lines[k].box.r, 620) << what << ": \"" << c.page_lines[k].s << "\"";
    EXPECT_TRUE(is_form_of(c.page_lines[k].s, Page->pie_array[k]->Name)) << what << ": " << k;
  }
  return c;
}

// The backup and older/newer headings of `dir`, in the text style in force: they fit the
// screen and keep their fixed words.
void check_headings(Tlist* dir, const std::string& what) {
  pie_start_point = dir;
  qtest::mark_trace();
  attrib_chart();
  std::vector<drawn_text> texts = texts_since_mark();
  ASSERT_FALSE(texts.empty()) << what;
  EXPECT_TRUE(inside(texts[0].box, kScreen)) << what << ": " << texts[0].s;
  EXPECT_TRUE(ends_with(texts[0].s, kRest)) << what << ": " << texts[0].s;
  EXPECT_TRUE(is_form_of(texts[0].s.substr(0, texts[0].s.size() - kRest.size()), dir->Name))
      << what;

  std::strcpy(save_date, "94-06-15");
  f_older_date = 0x1CCF;
  qtest::mark_trace();
  old_files_chart();
  f_older_date = 0x7FFF;
  texts = texts_since_mark();
  ASSERT_GE(texts.size(), 2u) << what;
  const drawn_text& heading = texts[1];
  EXPECT_TRUE(inside(heading.box, kScreen)) << what << ": " << heading.s;
  EXPECT_TRUE(ends_with(heading.s, " have not changed since: 94-06-15 "))
      << what << ": " << heading.s;
  const int percent =
      dir->file_size == 0 ? 0 : static_cast<int>(100.0L * (dir->date_size / dir->file_size));
  const std::string lead = std::to_string(percent) + "% of the files in ";
  EXPECT_EQ(heading.s.compare(0, lead.size(), lead), 0) << what << ": " << heading.s;
}

class ChartFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qtest::open_graphics();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    color = 1;
  }
};

TEST_F(ChartFitTest, CrowdedLabelsOnTheRightStackOneLineApart) {
  // A root file of 1712 clusters beside ALPHA .. HOTEL of 10 clusters each: the root's share is
  // 1712 + 8 (a cluster for each directory) of 1800, 344 degrees, and each directory gets 2 from
  // 0, so the middles are 1, 3, .. 15. The first goes to the page box; the others are anchored on
  // rows 174 - round(166 sin(m + 1)): 162, 157, 151, 145, 139, 134, 128, each within a text line of
  // the one before. Each moves one line above it: 162, 154, .., 114. The texts stand right-aligned
  // at the rim's column + 72: 319 + trunc(203 cos m) + 72.
  qtest::Tree tree(1800 * kCluster, 1720 * kCluster);
  std::set<std::string> names;
  for (const char* name :
       {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL"}) {
    tree.add(tree.root(), name, 10 * kCluster);
    names.insert(std::string(name) + " 1%");
  }
  const chart c = draw_and_check(tree.root(), "ALPHA .. HOTEL");
  ASSERT_EQ(c.labels.size(), 8u);
  const int rows[] = {162, 154, 146, 138, 130, 122, 114};
  const int columns[] = {593, 593, 592, 591, 590, 588, 587};
  std::set<std::string> shown;
  for (int k = 0; k < 7; ++k) {
    const drawn_text& t = c.labels[k];
    EXPECT_EQ(t.x, columns[k]) << t.s;
    EXPECT_EQ(t.y, rows[k]) << t.s;
    EXPECT_EQ(t.h, 2);
    EXPECT_EQ(t.v, 1);
    shown.insert(t.s);
  }
  EXPECT_EQ(c.labels[7].s, "<ROOT> 96%");
  ASSERT_EQ(c.page_lines.size(), 1u);
  shown.insert(c.page_lines[0].s + " 1%");
  EXPECT_EQ(shown, names);
}

TEST_F(ChartFitTest, EqualSlicesThatRoundUpEndAt360) {
  // The root's own 33 clusters and one for each of D01 .. D41 of 86 clusters: 74 and 41 x 86 of
  // 3600. Rounded up, the slices would need 367 degrees; D40 and D41 share the last two (see the
  // chart numbers' test), so D41 no longer starts at 7 over D01, and D40 is labelled, not listed.
  qtest::Tree tree(3600 * kCluster, 74 * kCluster);
  for (int i = 1; i <= 41; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i);
    tree.add(tree.root(), name, 86 * kCluster);
  }
  draw_and_check(tree.root(), "41 equal");
  ASSERT_EQ(pie_numbers.size(), 42u);
  EXPECT_EQ(pie_numbers[40].stangle, 358);
  EXPECT_EQ(pie_numbers[40].xyz, 359);
  EXPECT_EQ(pie_numbers[41].stangle, 359);
  EXPECT_EQ(pie_numbers[41].xyz, 360);
  for (int k = 1; k < 42; ++k) EXPECT_GT(pie_numbers[k].stangle, pie_numbers[k - 1].stangle) << k;
}

// Whether the two neighbouring pixels from (x, y) rightwards show the rest wedge's light grey
// half-tone: one of them light grey, the other black.
bool rest_fill_at(int x, int y) {
  const unsigned a = getpixel(x, y), b = getpixel(x + 1, y);
  return (a == LIGHTGRAY && b == BLACK) || (a == BLACK && b == LIGHTGRAY);
}

TEST_F(ChartFitTest, TheRestOfTheCircleIsOneWedgeForTheListedEntries) {
  // 900 subdirectories of one cluster beside C 540, the root's own 960, B 1200 and A 1800 of
  // 5400 clusters: each small one is drawn with one degree at 0 and listed; C, the root, B and A
  // take 36, 64, 80 and 120 degrees from 0, ending at 300. The wedge fills 300 to 360 (middle
  // 330) and stands for the 900 listed ones, 900 of 5400, 16.7%, shown as 17%.
  qtest::Tree tree(5400 * kCluster, 960 * kCluster);
  for (int i = 0; i < 900; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "d%03d", i);
    tree.add(tree.root(), name, kCluster);
  }
  tree.add(tree.root(), "A", 1800 * kCluster);
  tree.add(tree.root(), "B", 1200 * kCluster);
  tree.add(tree.root(), "C", 540 * kCluster);
  const chart c = draw_and_check(tree.root(), "900 small");
  EXPECT_EQ(pie_rest.numbers.stangle, 300);
  EXPECT_EQ(pie_rest.numbers.pie, 60);
  EXPECT_EQ(pie_rest.numbers.midway, 330);
  EXPECT_EQ(pie_rest.listed, 900);
  ASSERT_TRUE(pie_rest.labelled);
  std::vector<std::string> labels;
  for (const drawn_text& t : c.labels) labels.push_back(t.s);
  EXPECT_EQ(labels, (std::vector<std::string>{"C 10%", "<ROOT> 18%", "B 23%", "A 34%",
                                              "900 more 17%"}));
  // Pushed out 29 pixels along 330 degrees, the wedge's centre is (344, 185); 100 pixels further
  // along its middle lies (430, 223).
  EXPECT_TRUE(rest_fill_at(430, 223));

  // Twenty subdirectories of three clusters beside the root's 940, B 1000 and A 1600 of 3600:
  // the small ones fill no degree of their own, so 6 degrees are left after A. That wedge is
  // drawn but not labelled: the chart keeps the texts it had.
  qtest::Tree few(3600 * kCluster, 940 * kCluster);
  for (int i = 0; i < 20; ++i) few.add(few.root(), "e" + std::to_string(i), 3 * kCluster);
  few.add(few.root(), "A", 1600 * kCluster);
  few.add(few.root(), "B", 1000 * kCluster);
  const chart f = draw_and_check(few.root(), "20 small");
  EXPECT_EQ(pie_rest.numbers.stangle, 354);
  EXPECT_EQ(pie_rest.numbers.pie, 6);
  EXPECT_FALSE(pie_rest.labelled);
  labels.clear();
  for (const drawn_text& t : f.labels) labels.push_back(t.s);
  EXPECT_EQ(labels, (std::vector<std::string>{"<ROOT> 27%", "B 28%", "A 45%"}));
  // Centre (347, 175); 120 pixels along 357 degrees, (466, 180).
  EXPECT_TRUE(rest_fill_at(466, 180));
}

TEST_F(ChartFitTest, SiblingsThatWouldReadAlikeGetNumericTails) {
  // In the tree's order (by name): four names whose first eleven characters are the same, a
  // directory really named "libharfbu~1", two names of characters the small font lacks (each
  // drawn "??") and two whose accented letter it lacks ("M?ller"). The first of each keeps its
  // form; the later ones get the first tail that reads as no other sibling's name, within
  // eleven characters: "libharfbu~2" .. "~4", since "libharfbu~1" is a sibling's own.
  qtest::Tree tree(1000 * kCluster, 100 * kCluster);
  const char* names[] = {"M\xC3\xA4ller",  "M\xC3\xBCller",     "libharfbuzz-dev",
                         "libharfbuzz-gobject0", "libharfbuzz-icu0", "libharfbuzz0b",
                         "libharfbu~1",         "\xE5\x86\x99\xE7\x9C\x9F",
                         "\xE9\x9F\xB3\xE6\xA5\xBD"};
  std::vector<Tlist*> dirs;
  for (const char* name : names) dirs.push_back(tree.add(tree.root(), name, 100 * kCluster));
  const chart c = draw_and_check(tree.root(), "alike");
  std::set<std::string> labels;
  for (const drawn_text& t : c.labels) labels.insert(t.s);
  EXPECT_EQ(labels, (std::set<std::string>{
                        "M\xC3\xA4ller 10%", "M\xC3\xBCller~1 10%", "libharfbuzz~ 10%",
                        "libharfbu~2 10%", "libharfbu~3 10%", "libharfbu~4 10%",
                        "libharfbu~1 10%", "\xE5\x86\x99\xE7\x9C\x9F 10%",
                        "\xE9\x9F\xB3\xE6\xA5\xBD~1 10%", "<ROOT> 10%"}));

  // The backup chart's heading of the last of the four shows its tail too.
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  pie_start_point = dirs[5];
  qtest::mark_trace();
  attrib_chart();
  const std::vector<drawn_text> texts = texts_since_mark();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].s, "libharfbu~4 is the current directory");

  // Tiny ones in the page box, cut to the column: "W" and "~" are 7 pixels wide, digits fewer,
  // so seven "W"s and "~" fill 56 of the 60 pixels and a tail "~1" leaves room for six. The two
  // of eleven letters have labels of their own but are cut alike; the two longer ones share
  // their label's start ("WWWWWWWWWWW~" and "WWWWWWWWW~1"). On the page the first cut keeps its
  // form, "-two" its tail, and the others take the first tails that read as no line there.
  qtest::Tree listed(2004 * kCluster, 2000 * kCluster);
  for (const char* name : {"WWWWWWWWWWA", "WWWWWWWWWWB", "WWWWWWWWWWWW-one", "WWWWWWWWWWWW-two"})
    listed.add(listed.root(), name, kCluster);
  const chart d = draw_and_check(listed.root(), "alike, listed");
  std::vector<std::string> lines;
  for (const drawn_text& t : d.page_lines) lines.push_back(t.s);
  EXPECT_EQ(lines, (std::vector<std::string>{"WWWWWWW~", "WWWWWW~2", "WWWWWW~3", "WWWWWW~1"}));
}

TEST_F(ChartFitTest, ManySiblingsOfOneStartTakeTheTailsInTurnPastEachNumberOfDigits) {
  // 120 names "snapshot-2026-000" .. "-119" that all read "snapshot-20~", then two real names
  // that read as tailed forms. The first keeps its form; the other 119 take the tails in turn:
  // one digit after "snapshot-" (1 .. 9 without 5, a sibling's own), eight; two digits after
  // "snapshot", ninety; three after "snapsho" from 101 (100 is a sibling's own), 21.
  qtest::Tree tree(200 * kCluster, 50 * kCluster);
  for (int i = 0; i < 120; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "snapshot-2026-%03d", i);
    tree.add(tree.root(), name, kCluster);
  }
  tree.add(tree.root(), "snapshot-~5", kCluster);
  tree.add(tree.root(), "snapsho~100", kCluster);
  std::vector<std::string> want = {"snapshot-20~"};
  for (int n : {1, 2, 3, 4, 6, 7, 8, 9}) want.push_back("snapshot-~" + std::to_string(n));
  for (int n = 10; n <= 99; ++n) want.push_back("snapshot~" + std::to_string(n));
  for (int n = 101; n <= 121; ++n) want.push_back("snapsho~" + std::to_string(n));
  want.push_back("snapshot-~5");
  want.push_back("snapsho~100");
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  EXPECT_EQ(sibling_names(children_of(tree.root())), want);
}

TEST_F(ChartFitTest, LongNamesAndDeepPathsFitWithTheirFixedWords) {
  // A directory of 179 letters: the corner line, the backup heading and the older/newer heading
  // all show it shortened as its label does, eleven letters and "~".
  const std::string long_name(179, 'L');
  qtest::Tree tree(20 * kCluster, 10 * kCluster);
  Tlist* l = tree.add(tree.root(), long_name, 10 * kCluster);
  const chart c = draw_and_check(l, "179 letters");
  EXPECT_EQ(c.corner.s, "C:\\LLLLLLLLLLL~\\ is the current directory");
  EXPECT_EQ(c.path.s, "C:\\LLLLLLLLLLL~\\");

  settextstyle(SMALL_FONT, HORIZ_DIR, 4);  // as the chart leaves it
  pie_start_point = l;
  qtest::mark_trace();
  attrib_chart();
  std::vector<drawn_text> texts = texts_since_mark();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].s, "LLLLLLLLLLL~ is the current directory");
  std::strcpy(save_date, "94-06-15");
  f_older_date = 0x1CCF;
  qtest::mark_trace();
  old_files_chart();
  f_older_date = 0x7FFF;
  texts = texts_since_mark();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[1].s, "0% of the files in LLLLLLLLLLL~ have not changed since: 94-06-15 ");
  for (const drawn_text& t : texts) EXPECT_TRUE(inside(t.box, kScreen)) << t.s;
  check_headings(l, "179 letters, 8 by 8 font");

  // A deep path of ordinary names, far wider than the screen: the drive, "usr", "...\" for the
  // names left out, and the last names down to the directory's own; one more of them would not
  // fit. Clicking the corner still goes up: the path starts at the top left as before.
  const char* deep[] = {"usr",      "local",     "lib",     "python3.11", "dist-packages",
                        "numpy",    "core",      "include", "numpy",      "random",
                        "examples", "cython",    "build",   "temp",       "linux",
                        "x86_64",   "reference", "share",   "doc"};
  qtest::Tree path_tree(0, 0);
  Tlist* parent = path_tree.root();
  std::string whole = "C:\\";
  for (const char* name : deep) {
    parent = path_tree.add(parent, name, 10 * kCluster, 10 * kCluster);
    whole += std::string(name) + "\\";
  }
  const chart d = draw_and_check(parent, "deep path");
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  ASSERT_GT(textwidth((whole + kRest).c_str()), 640);
  EXPECT_EQ(d.path.s.compare(0, 11, "C:\\usr\\...\\"), 0) << d.path.s;
  EXPECT_TRUE(ends_with(d.path.s, "\\share\\doc\\")) << d.path.s;
  const std::string kept = d.path.s.substr(11);  // the last names, each with its backslash
  EXPECT_TRUE(ends_with(whole, "\\" + kept)) << d.path.s;
  // The name before the kept ones, put back, makes the line too wide.
  const std::string before = whole.substr(0, whole.size() - kept.size() - 1);
  const std::string next = before.substr(before.rfind('\\') + 1);
  EXPECT_GT(textwidth(("C:\\usr\\...\\" + next + "\\" + kept + kRest).c_str()), 640) << next;
}

TEST_F(ChartFitTest, WideNamesInThePageBoxStopShortOfTheArrows) {
  // "M" and "W" are 7 pixels wide, "~" 7: seven of them and "~" are 56 pixels, eight would be 63,
  // over the 60-pixel column that ends where the arrows begin.
  qtest::Tree tree(1002 * kCluster, 1000 * kCluster);
  tree.add(tree.root(), "MMMMMMMMMMMM", kCluster);
  tree.add(tree.root(), "WWWWWWWWWWWWWWW", kCluster);
  const chart c = draw_and_check(tree.root(), "wide names");
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  ASSERT_EQ(textwidth("M"), 7);
  ASSERT_EQ(textwidth("W"), 7);
  ASSERT_EQ(textwidth("~"), 7);
  ASSERT_EQ(c.page_lines.size(), 2u);
  std::set<std::string> lines;
  for (const drawn_text& t : c.page_lines) {
    lines.insert(qtest::text_line(t.x, t.y, t.h, t.v, t.font, t.size, t.color, t.s));
  }
  // Equal sizes in the tree's order.
  EXPECT_EQ(lines, (std::set<std::string>{qtest::text_line(560, 175, 0, 2, 2, 4, 0, "MMMMMMM~"),
                                          qtest::text_line(560, 183, 0, 2, 2, 4, 0, "WWWWWWW~")}));
}

// Generated directories: 1 to 400 subdirectories, sizes from all equal to wildly skewed or many
// tiny ones beside a few large, names of 1 to 255 characters (some sharing a long start, some of
// characters the chart font lacks), some below a chain of parents with long names; and a home
// directory's shape.
TEST_F(ChartFitTest, GeneratedDirectoriesKeepEveryInvariant) {
  std::mt19937 random(20261225);
  const std::string alphabet = "MWmwiIl1.-_ abcxyzXYZ0123456789";
  const auto random_name = [&](int length) {
    std::string name;
    for (int k = 0; k < length; ++k) {
      if (random() % 40 == 0) {
        name += "\xC3\xA9";  // a two-byte letter now and then
      } else {
        name += alphabet[random() % alphabet.size()];
      }
    }
    return name;
  };
  // Sibling names, each new: of the alphabet, or a shared start and a few more characters, or
  // one to four CJK characters (each drawn "?").
  const char* const cjk[] = {"\xE5\x86\x99", "\xE7\x9C\x9F", "\xE9\x9F\xB3",
                             "\xE6\xA5\xBD", "\xE6\x96\x87", "\xE6\x9B\xB8"};
  const auto sibling_name = [&](int kind, std::set<std::string>& used) {
    for (;;) {
      std::string name;
      if (kind == 1) {
        name = "libharfbuzz-" + random_name(1 + static_cast<int>(random() % 6));
      } else if (kind == 2) {
        for (int k = 0; k < 1 + static_cast<int>(random() % 4); ++k) name += cjk[random() % 6];
      } else {
        name = random_name(1 + static_cast<int>(random() % 255));
      }
      if (used.insert(name).second) return name;
    }
  };
  const int counts[] = {1, 2, 3, 5, 8, 13, 20, 30, 41, 60, 90, 130, 180, 225, 300, 361, 400};
  int trial = 0;
  for (const int n : counts) {
    for (int pattern = 0; pattern < 5; ++pattern, ++trial) {
      std::vector<double> sizes;
      for (int k = 0; k < n; ++k) {
        switch (pattern) {
          case 0:
            sizes.push_back(86);
            break;  // all equal
          case 1:
            sizes.push_back(1 + static_cast<double>(random() % 1000));
            break;  // similar
          case 2:
            sizes.push_back(std::max(1.0, 1e7 / ((k + 1.0) * (k + 1.0))));
            break;  // skewed
          case 4:
            sizes.push_back(k < 3 ? 200.0 * n : 1);
            break;  // many tiny beside a few large
          default:
            sizes.push_back(static_cast<double>(1ull << (random() % 34)));
            break;  // wild
        }
      }
      const double own = pattern == 3 ? static_cast<double>(random() % 5000) : n;
      double total = own;
      for (double s : sizes) total += s;

      qtest::Tree tree(total, own);
      Tlist* dir = tree.root();
      if (trial % 3 == 1) {
        // Below a chain of parents, so that the current-directory line has a path to shorten.
        Tlist* parent = tree.root();
        for (int depth = 0; depth < 1 + trial % 7; ++depth)
          parent = tree.add(parent, random_name(1 + static_cast<int>(random() % 60)), total, 0);
        dir = tree.add(parent, random_name(1 + static_cast<int>(random() % 255)), total, own);
      }
      std::set<std::string> used;
      for (int k = 0; k < n; ++k) {
        tree.add(dir, sibling_name(trial % 3 == 0 ? 0 : (trial / 3) % 3, used), sizes[k] * kCluster);
      }
      dir->file_size = total * kCluster;
      dir->node_size = own * kCluster;
      const std::string what = "trial " + std::to_string(trial) + ": " + std::to_string(n) +
                               " subdirectories, sizes " + std::to_string(pattern);
      draw_and_check(dir, what);
      if (trial % 5 == 0) check_headings(dir, what);
      if (HasFailure()) return;  // the first failing directory says enough
    }
  }

  // A home directory: a few large folders, hidden ones of every size, many small ones.
  const struct {
    const char* name;
    double clusters;
  } home[] = {{".cache", 90000},   {".config", 2500},  {".local", 40000}, {".mozilla", 12000},
              {".ssh", 3},         {".vim", 40},       {"Desktop", 12},   {"Documents", 30000},
              {"Downloads", 81000}, {"Music", 52000},  {"Pictures", 64000}, {"Public", 1},
              {"Templates", 1},    {"Videos", 31000},  {"bin", 300},      {"projects", 22000},
              {"snap", 9000},      {"src", 7000}};
  double total = 120;
  for (const auto& h : home) total += h.clusters;
  qtest::Tree tree(total * kCluster, 120 * kCluster);
  for (const auto& h : home) tree.add(tree.root(), h.name, h.clusters * kCluster);
  for (int k = 0; k < 3; ++k) draw_and_check(tree.root(), "home, drawing " + std::to_string(k));
}

}  // namespace
