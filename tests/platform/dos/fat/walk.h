// A bounded walk of a drive's whole tree, as a scan makes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dos/drive.h"

namespace fat_test {

struct Walk {
  std::size_t listed = 0;      // directories listed
  std::size_t unreadable = 0;  // of them, those that could not be read
  std::size_t entries = 0;     // entries delivered, "." and ".." left out
  bool finished = false;       // false when the bound stopped the walk
  std::vector<std::string> names;  // every path met, depth first
};

// Lists the root and, depth first, every subdirectory (any entry with bit 0x10 other than "."
// and ".."), stopping after `max_listings` listings or below `max_depth`.
Walk walk_tree(pc::dos::Drive& drive, std::size_t max_listings = 10000, std::size_t max_depth = 64);

}  // namespace fat_test
