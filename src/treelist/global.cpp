// GLOBAL: the tree list library's state.
#include <cstdlib>

#include "treelist/ztglobal.h"

// Defines the state one scan shares, starting idle.
int ztHardRetry = 0;
ztExactTotal ztRootTotal = {0, 0};
const int ztVersion = 10;

int level = 0;
ztTLIST* Tentry = nullptr;
std::string lMask;
char str2[24] = "";
std::string dPath;

// Blocks not from malloc need ztRelease changed too, as free cannot take them.
void* (*ztAllocate)(std::size_t bytes) = std::malloc;
void (*ztRelease)(void* block) = std::free;
