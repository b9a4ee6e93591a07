// The tree list library's own state, shared by its modules (one scan at a time).
#pragma once

#include <cstddef>
#include <string>

#include "treelist/ztflib.h"

extern int level;           // depth of the directory being scanned; 0 when no scan runs
extern ztTLIST* Tentry;     // root record of the list being built; null after running out of memory
extern std::string lMask;   // search path of the directory being scanned: "C:\DOS\UTIL\*.*"
extern char str2[24];       // decimal text of the progress box's number (any 64-bit count fits)

// The scan's progress box, drawn for every directory found below the top level: "Scanning" and the
// kilobytes counted so far, in str2.
void draw_progress_box(long long kilobytes);
extern std::string dPath;   // the text ztBuildPath returns

// Where records come from and go to: malloc and free, unless a test watches or fails them.
extern void* (*ztAllocate)(std::size_t bytes);
extern void (*ztRelease)(void* block);
