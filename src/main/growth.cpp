// GROWTH: the growth chart of the current directory, set against the baseline (an earlier scan of
// the drive): a slice for each subdirectory that grew, and one for the directory's own files when
// they grew, sized by how much; the directories that shrank, are new or are gone are listed in the
// page box, marked. It is drawn by the relative-size chart's own drawing (draw_chart).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/baseline.h"
#include "dos/dos.h"
#include "main/quarlix.h"
#include "treelist/ztflib.h"

int growth_shown = 0;

namespace {

enum class change { same, grew, shrank, added, gone };

struct growth_entry {
  Tlist* entry;
  double now, then;
  change kind;
};

// The chart's directory, its subdirectories and the directories gone from it, as last charted.
std::vector<growth_entry> growth_entries;
// Records standing for the gone directories, which the tree does not hold; made for each chart.
std::vector<Tlist*> gone_records;

void release_gone_records() {
  for (Tlist* r : gone_records) std::free(r);
  gone_records.clear();
}

Tlist* gone_record(Tlist* parent, const char* name) {
  const std::size_t length = std::strlen(name);
  auto* r = static_cast<Tlist*>(std::malloc(sizeof(Tlist) + length + 1));
  if (!r) {
    std::fputs("memory allocation error in growth chart", stderr);
    std::exit(1);
  }
  *r = Tlist{};
  r->Name = reinterpret_cast<char*>(r + 1);
  std::memcpy(r->Name, name, length + 1);
  r->Parent = parent;
  r->Prev = parent;
  r->Level = parent->Level + 1;
  return r;
}

change kind_of(bool in_baseline, double now, double then) {
  if (!in_baseline) return change::added;
  return now > then ? change::grew : now < then ? change::shrank : change::same;
}

const growth_entry* entry_of(const Tlist* entry) {
  for (const growth_entry& g : growth_entries)
    if (g.entry == entry) return &g;
  return nullptr;
}

// "26-12-29": the baseline's date, as the command line writes dates.
std::string baseline_day() {
  const unsigned date = baseline_date();
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%02u", (1980 + (date >> 9)) % 100, (date >> 5) & 15, date & 31);
  return text;
}

// The change in whole kilobytes with its sign, or "no change"; a change below a kilobyte is "<1".
std::string change_line(double now, double then) {
  if (now == then) return "no change";
  const double change = now - then;
  const std::uint64_t kilobytes = bytes_of((change > 0 ? change : -change) / 1024.0);
  const std::string number = kilobytes == 0 ? "<1" : grouped(kilobytes).text;
  return (change > 0 ? "+" : "-") + number + " Kb";
}

std::string kilobytes_text(const char* word, double bytes) {
  return std::string(word) + " " + grouped(bytes_of(bytes / 1024.0)).text + " Kb";
}

}  // namespace

void growth_pie() {
  Tlist* const P = pie_start_point;
  release_gone_records();
  growth_entries.clear();

  const long base = baseline_find(ztBuildPath(P, getdisk()));
  const double own_then = base >= 0 ? baseline_own_size(base) : 0;
  growth_entries.push_back({P, P->node_size, own_then, kind_of(base >= 0, P->node_size, own_then)});
  std::vector<long> matched;
  if (P->Next && P->Next->Level > P->Level) {
    for (Tlist* child = P->Next; child; child = child->ASib) {
      const long b = baseline_find(ztBuildPath(child, getdisk()));
      const double then = b >= 0 ? baseline_size(b) : 0;
      growth_entries.push_back({child, child->file_size, then, kind_of(b >= 0, child->file_size, then)});
      if (b >= 0) matched.push_back(b);
    }
  }
  std::sort(matched.begin(), matched.end());
  if (base >= 0) {
    for (long n = 0, sub; (sub = baseline_subdir(base, n)) >= 0; ++n) {
      if (std::binary_search(matched.begin(), matched.end(), sub)) continue;
      gone_records.push_back(gone_record(P, baseline_name(sub)));
      growth_entries.push_back({gone_records.back(), 0, baseline_size(sub), change::gone});
    }
  }

  // The slices: what grew, smallest first; equal ones in the tree's order.
  std::vector<const growth_entry*> grown;
  for (const growth_entry& g : growth_entries)
    if (g.now > g.then) grown.push_back(&g);
  std::stable_sort(grown.begin(), grown.end(), [](const growth_entry* a, const growth_entry* b) {
    return a->now - a->then < b->now - b->then;
  });
  chart_text text;
  std::vector<Tlist*> slices;
  for (const growth_entry* g : grown) {
    slices.push_back(g->entry);
    text.values.push_back(g->now - g->then);
    text.total += g->now - g->then;
  }
  set_slices(slices);
  text.sign = "+";

  // Every other change is listed: the new directories, those that shrank, those that are gone.
  for (const change kind : {change::added, change::shrank, change::gone})
    for (const growth_entry& g : growth_entries)
      if (g.kind == kind && g.entry != P) text.listed.push_back(g.entry);

  const double now = P->file_size;
  const double then = base >= 0 ? baseline_size(base) : 0;
  if (now > then)
    text.rest = std::string(" grew ") + grouped(bytes_of(now - then)).text + " Bytes since " + baseline_day();
  else if (now < then)
    text.rest = std::string(" shrank ") + grouped(bytes_of(then - now)).text + " Bytes since " + baseline_day();
  else
    text.rest = " has not changed since " + baseline_day();
  text.bottom = std::string(grouped(bytes_of(now)).text) + " Bytes now, " + grouped(bytes_of(then)).text +
                " Bytes then";
  if (grown.empty()) text.middle = "Nothing grew";
  draw_chart(text);
}

std::string page_mark(const Tlist* entry) {
  if (!growth_shown) return "";
  const growth_entry* g = entry_of(entry);
  if (!g || g->entry == pie_start_point) return "";
  switch (g->kind) {
    case change::added: return "+";
    case change::shrank: return "-";
    case change::gone: return "x";
    default: return "";
  }
}

int growth_gone(const Tlist* entry) {
  const growth_entry* g = growth_shown ? entry_of(entry) : nullptr;
  return g && g->kind == change::gone;
}

growth_lines growth_tooltip(const Tlist* entry) {
  growth_lines lines;
  const growth_entry* g = entry_of(entry);
  if (!g) return lines;
  lines.now = kilobytes_text("now", g->now);
  lines.then = kilobytes_text("then", g->then);
  lines.change = change_line(g->now, g->then);
  return lines;
}

hotspot grown_button() { return {MaxX - 190, MaxX - 102, MaxY - 20, MaxY - 2}; }
