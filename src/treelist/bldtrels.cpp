// BLDTRELS: the directory tree scanner.
//
// ztBuildTreeList walks every directory of a drive with the directory search and builds the tree
// list: the root record, then every directory in depth-first pre-order, siblings in name order,
// each with its four space totals. A directory's totals are summed while its subtree is scanned
// and handed up to its parent when the subtree is finished, so that a file costs one addition
// however deep it lies, and a chain of a hundred thousand directories takes linear time.
//
// ztBuildTreeList_2 is the library's recursive worker, and callable as such; the recursion
// itself runs on an explicit stack of small frames (the directories whose subdirectories are being
// descended into), so a tree thousands of levels deep needs no more than a few dozen bytes of
// memory per level and none of the machine stack.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "bios/bios.h"
#include "dos/dos.h"
#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "treelist/ztglobal.h"

namespace {

find_t fblk;  // the current directory entry; each directory is read to its end before descending

// Exact sums of whole bytes: a double would round each addition once the sums pass 2^53 (the
// 128 bits hold any count of 64-bit sizes a drive can list).
__extension__ typedef unsigned __int128 Exact;

// The space totals of one directory's subtree so far (file_size, attr_size and date_size).
struct Sums {
  Exact file = 0, attr = 0, date = 0;
  void add(const Sums& other) {
    file += other.file;
    attr += other.attr;
    date += other.date;
  }
};

Exact scanned = 0;  // every byte charged so far: the progress box's count and the final total

// One directory whose subdirectories are being scanned, one after the other.
struct Frame {
  ztTLIST* first;     // head of the records this directory's call made: the call's result
  ztTLIST* last;      // the last of them so far, subtrees spliced in included
  ztTLIST* curr;      // the subdirectory scanned below right now, or the next one to scan
  ztTLIST* jump;      // curr's Next before its subtree is spliced in
  std::size_t attach; // where "*.*" begins in lMask for this directory
  Sums sums;          // this directory's totals: its own entries and its finished subdirectories
};

// Never destroyed: a run may end in the middle of a scan (an output that cannot be written, a
// signal), and the records these hold must stay reachable as the rest of the tree does.
std::vector<Frame>& frames = *new std::vector<Frame>;
std::vector<ztTLIST*>& made = *new std::vector<ztTLIST*>;  // records of the directory being read, before they are linked

// Files with several links counted so far, by identity: each counts once, at its first link.
struct Identity {
  std::uint64_t device, inode;
  bool operator==(const Identity&) const = default;
};
struct IdentityHash {
  std::size_t operator()(const Identity& i) const noexcept {
    return std::hash<std::uint64_t>()(i.inode * 0x9E3779B97F4A7C15ull ^ i.device);
  }
};
std::unordered_set<Identity, IdentityHash> linked;


unsigned search_first() {
  unsigned done;
  do {
    ztHardRetry = 0;
    done = _dos_findfirst(lMask.c_str(), _A_RDONLY | _A_HIDDEN | _A_SYSTEM | _A_SUBDIR | _A_ARCH, &fblk);
  } while (ztHardRetry != 0);
  return done;
}

unsigned search_next() {
  unsigned done;
  do {
    ztHardRetry = 0;
    done = _dos_findnext(&fblk);
  } while (ztHardRetry != 0);
  return done;
}

ztTLIST* new_record(const char* name) {
  const std::size_t length = std::strlen(name);
  void* block = ztAllocate(sizeof(ztTLIST) + length + 1);
  if (!block) return nullptr;
  auto* r = static_cast<ztTLIST*>(block);
  *r = ztTLIST{};
  r->Name = reinterpret_cast<char*>(r + 1);
  std::memcpy(r->Name, name, length + 1);
  return r;
}

void release_chain(ztTLIST* from) {
  while (from) {
    ztTLIST* after = from->Next;
    ztRelease(from);
    from = after;
  }
}



// The nearest double to an exact sum: each record's totals are rounded once.
double to_double(Exact bytes) { return static_cast<double>(bytes); }

// Reads the entries of the directory whose search has just begun (`done` is the result of the
// first search call), makes a record for each subdirectory and charges every entry: its bytes
// go into `sums` (the directory's totals) and its node_size, a subdirectory's cluster included.
// The records go to `made`. False when memory ran out.
bool read_entries(ztTLIST* parent, unsigned done, Sums& sums) {
  const std::uint64_t unit = cluster ? cluster : 1;  // a cluster of 0 cannot round: whole bytes
  const auto cutoff = static_cast<std::uint16_t>(f_older_date);
  ztTLIST* root = Tentry;
  ztTLIST* const charged = parent ? parent : root;
  while (done == 0) {
    const char* name = fblk.name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
      // the directory itself and its parent
    } else if (fblk.attrib & _A_SUBDIR) {
      made.push_back(nullptr);  // room first, so that a record is never held by nothing
      ztTLIST* entry = new_record(name);
      if (!entry) return false;
      made.back() = entry;
      entry->Parent = level == 1 ? root : parent;
      entry->Level = level;
      charged->node_size += static_cast<double>(unit);
      sums.add({unit, unit, unit});
      scanned += unit;
      // Every directory found below the top level shows the count so far; each drawing covers
      // the one before, and the display shows the frame at its own pace.
      if (parent) draw_progress_box(static_cast<long long>(std::min<Exact>(scanned / 1024, LLONG_MAX)));
    } else if (fblk.links <= 1 || linked.insert({fblk.device, fblk.inode}).second) {
      std::uint64_t s = fblk.size > 0 ? static_cast<std::uint64_t>(fblk.size) : 0;
      if (s < unit) s = unit;
      if (s % unit != 0) s += unit - s % unit;
      charged->node_size += static_cast<double>(s);
      sums.add({s, fblk.attrib != _A_ARCH ? s : 0, fblk.wr_date < cutoff ? s : 0});
      scanned += s;
    }
    done = search_next();
  }
  return true;
}

// Links the records of one directory in ascending strcmp order of their names along Next, Prev
// and ASib, after `head` (the root record in the outermost call) or as a chain of their own.
// `last` is set to the chain's last record.
// Sorting them once gives the order that inserting each as it is found would give: the names of
// one directory differ (where a damaged disk image repeats one, both records are searched by the
// same path and come out alike).
ztTLIST* link_siblings(ztTLIST* head, ztTLIST*& last) {
  std::sort(made.begin(), made.end(), [](const ztTLIST* a, const ztTLIST* b) { return std::strcmp(a->Name, b->Name) < 0; });
  ztTLIST* first = head;
  ztTLIST* prev = head;
  for (ztTLIST* r : made) {
    r->Prev = prev;
    if (prev) {
      prev->Next = r;
      prev->ASib = r;
    } else {
      first = r;
    }
    prev = r;
  }
  made.clear();
  last = prev;
  return first;
}

// Splices the list `sub`, whose last record is `last`, in directly after `curr`, before `conn`.
void splice(ztTLIST* curr, ztTLIST* sub, ztTLIST* last, ztTLIST* conn) {
  curr->Next = sub;
  sub->Prev = curr;
  last->Next = conn;
  if (conn) conn->Prev = last;
}

// Out of memory: everything this scan made goes, the lists not yet spliced into the root's chain
// and the records of the directory being read included.
void release_everything() {
  ztTLIST* root = Tentry;
  release_chain(root);
  for (const Frame& f : frames)
    if (f.first != root) release_chain(f.first);
  for (ztTLIST* r : made) if (r) ztRelease(r);  // null for a failed allocation
  frames.clear();
  made.clear();
  linked = {};
  Tentry = nullptr;
  level = 0;
}

// Adds exact totals to a record's, rounding once.
void set_totals(ztTLIST* record, const Sums& sums) {
  record->file_size += to_double(sums.file);
  record->attr_size += to_double(sums.attr);
  record->date_size += to_double(sums.date);
}

ztTLIST* outer = nullptr;  // where the outermost directory's own entries are charged

// The subdirectory `up.curr`, scanned below `up`'s directory, is finished with `totals`: its record
// gets them, and they join `up`'s. A top-level directory's parent record is the root, which is
// not the outermost directory when a caller's `parent` takes the scan's own entries: it joins the
// root's then.
void hand_up(Frame& up, const Sums& totals) {
  set_totals(up.curr, totals);
  if (frames.size() == 1 && outer != Tentry && up.curr->Parent == Tentry) {
    set_totals(Tentry, totals);
  } else {
    up.sums.add(totals);
  }
}

ztTLIST* build(int drive, ztTLIST* parent) {
  const bool outermost = level == 0;
  ztTLIST* head = nullptr;
  unsigned done;
  if (outermost) {
    linked = {};
    ztTLIST* root = new_record("<ROOT>");
    if (!root) {
      Tentry = nullptr;
      return nullptr;
    }
    Tentry = root;
    head = root;
    lMask.assign(1, static_cast<char>('A' + drive));
    lMask += ":\\*.*";
    scanned = 0;
    ztRootTotal = {0, 0};
    if (search_first() != 0) {
      level = 0;
      return root;
    }
    done = 0;
  } else {
    done = search_first();
  }
  ++level;
  frames.clear();
  Sums sums;
  if (!read_entries(parent, done, sums)) {
    release_everything();
    return nullptr;
  }
  // The outermost directory's totals go up the chain it is charged into (the root, or `parent`
  // and its ancestors), once, when its whole subtree is finished.
  outer = parent ? parent : Tentry;
  const auto finish_outermost = [&](const Sums& totals) {
    for (ztTLIST* climb = outer; climb; climb = climb->Parent) set_totals(climb, totals);
    if (outer == Tentry) {
      const Exact kilobytes = totals.file / 1024;
      ztRootTotal = {Tentry->file_size, kilobytes > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(kilobytes)};
    }
  };
  // The frame is made before the records are linked: while they are linked nothing may fail, or
  // they would be held by nothing.
  frames.push_back({nullptr, nullptr, nullptr, nullptr, lMask.size() - 3, sums});
  head = link_siblings(head, frames.back().last);
  if (!head) {
    finish_outermost(frames.back().sums);
    frames.clear();
    --level;
    return nullptr;
  }
  frames.back().first = head;
  frames.back().curr = outermost ? head->Next : head;
  for (;;) {
    Frame& f = frames.back();
    if (!f.curr) {  // this directory's call returns its list
      ztTLIST* sub = f.first;
      ztTLIST* sub_last = f.last;
      const Sums totals = f.sums;
      frames.pop_back();
      --level;
      if (frames.empty()) {
        finish_outermost(totals);
        if (outermost) linked = {};
        return sub;
      }
      Frame& up = frames.back();
      hand_up(up, totals);
      splice(up.curr, sub, sub_last, up.jump);
      if (!up.jump) up.last = sub_last;  // spliced in at the end of up's list
      up.curr = up.jump;
      continue;
    }
    f.jump = f.curr->Next;
    lMask.resize(f.attach);
    lMask += f.curr->Name;
    lMask += "\\*.*";
    ztTLIST* below = f.curr;
    done = search_first();
    ++level;
    Sums own;
    if (!read_entries(below, done, own)) {
      release_everything();
      return nullptr;
    }
    frames.push_back({nullptr, nullptr, nullptr, nullptr, lMask.size() - 3, own});  // before linking, as above
    ztTLIST* sub = link_siblings(nullptr, frames.back().last);
    if (!sub) {  // no subdirectories: its subtree is finished
      frames.pop_back();
      --level;
      hand_up(frames.back(), own);
      frames.back().curr = frames.back().jump;
      continue;
    }
    frames.back().first = sub;
    frames.back().curr = sub;
  }
}

}  // namespace

void draw_progress_box(long long kilobytes) {
  // Drawn for every directory found: the decimal text is made without the formatter's parsing.
  *std::to_chars(str2, str2 + sizeof str2 - 1, kilobytes).ptr = '\0';
  const int w13 = textwidth("XXXXXXXXXXXXX");
  const int w12 = textwidth("XXXXXXXXXXXX");
  const int h = textheight(str2);
  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  setfillstyle(SOLID_FILL, BLACK);
  setcolor(BLACK);
  bar3d(325 - w13 / 2, 113 - 2 * h, 325 + w13 / 2, 113 + h, 0, 0);  // the shadow
  setfillstyle(SOLID_FILL, BLUE);
  setcolor(YELLOW);
  bar3d(320 - w13 / 2, 110 - 2 * h, 320 + w13 / 2, 110 + h, 0, 0);
  settextjustify(CENTER_TEXT, CENTER_TEXT);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  setcolor(WHITE);
  outtextxy(320, 102, "Scanning");
  setcolor(YELLOW);
  settextjustify(RIGHT_TEXT, CENTER_TEXT);
  outtextxy(320 + w12 / 2, 111, str2);
}

ztTLIST* ztBuildTreeList_2(int drive, ztTLIST* parent) {
  try {
    return build(drive, parent);
  } catch (const std::bad_alloc&) {  // the frame stack, the name list or the link set
    release_everything();
    return nullptr;
  }
}

ztTLIST* ztBuildTreeList(int drive) { return ztBuildTreeList_2(drive, nullptr); }
