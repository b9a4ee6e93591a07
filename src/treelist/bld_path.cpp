// BLD_PATH: the path text of a record, and the release of a list.
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "treelist/ztglobal.h"

// Drive letter, ":\", then each name from the top level down to the record's own, each followed by
// a backslash. The root record (the one whose Prev is null) adds nothing. The text stays valid until
// the next call; every call returns the same buffer unless a path longer than any before it needs
// a larger one.
char* ztBuildPath(ztTLIST* tlist, int drive) {
  if (!tlist) {
    errno = 13;
    return nullptr;
  }
  std::vector<const ztTLIST*> upward;
  for (const ztTLIST* curr = tlist; curr && curr->Prev; curr = curr->Parent) upward.push_back(curr);
  if (dPath.capacity() < 1024) dPath.reserve(1024);
  dPath.assign(1, static_cast<char>('A' + drive));
  dPath += ":\\";
  for (auto it = upward.rbegin(); it != upward.rend(); ++it) {
    dPath += (*it)->Name;
    dPath += '\\';
  }
  return dPath.data();
}

// Releases `tlist` and every record after it along Next. Each record and its name are one block.
int ztFreeTreeList(ztTLIST* tlist) {
  if (!tlist) {
    errno = 13;
    return 0;
  }
  for (ztTLIST* curr = tlist; curr;) {
    ztTLIST* next = curr->Next;
    ztRelease(curr);
    curr = next;
  }
  return 1;
}
