// ZTFLIB: the tree list library. The whole directory tree of one drive in memory as one list of
// Tlist records, root first, depth-first pre-order, siblings in name order.
#pragma once

#include <cstdint>

struct Tlist {
  Tlist* Next;    // following record of the list; null for the last
  Tlist* Prev;    // preceding record; null only for the root
  Tlist* Parent;  // directory that holds this one; null only for the root
  Tlist* ASib;    // next directory with the same parent in name order; null for the last
  int Level;      // 0 for the root, 1 for the directories of the root directory, ...
  char* Name;     // the whole name as the directory search returns it; "<ROOT>" for the root
  std::uint16_t Flags;
  double file_size;  // bytes of the whole subtree, cluster-rounded, one cluster per directory below
  double node_size;  // bytes of this directory alone: its files and one cluster per subdirectory
  double attr_size;  // as file_size, counting only files whose attribute byte is not exactly 0x20
  double date_size;  // as file_size, counting only files written before f_older_date
  int left, right, top, bottom;  // the label's rectangle on the relative-size chart
};
typedef Tlist ztTLIST;

// The last scan's root total as summed exactly: the double its file_size holds (rounded, once
// past 2^53 bytes) and its whole kilobytes, cut toward zero (at most UINT64_MAX).
struct ztExactTotal {
  double file_size;
  std::uint64_t kilobytes;
};
extern ztExactTotal ztRootTotal;

extern int ztHardRetry;       // set by a hard-error handler to have a failed search call repeated
extern const int ztVersion;   // 10

// Builds the list of `drive` (0 for A); the root record, or null when memory ran out.
ztTLIST* ztBuildTreeList(int drive);
ztTLIST* ztBuildTreeList_2(int drive, ztTLIST* parent);
// Path text of a record: drive letter, ":\", each name from the top down followed by "\".
char* ztBuildPath(ztTLIST* tlist, int drive);
// Releases `tlist` and every record after it; 1, or 0 (errno 13) for a null list.
int ztFreeTreeList(ztTLIST* tlist);
