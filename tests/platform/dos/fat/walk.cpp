#include "walk.h"

namespace fat_test {
namespace {

bool walk_from(pc::dos::Drive& drive, std::vector<std::string>& path, Walk& walk,
               std::size_t max_listings, std::size_t max_depth) {
  if (walk.listed == max_listings || path.size() > max_depth) return false;
  ++walk.listed;
  pc::dos::Listing listing = drive.list(path);
  if (!listing.readable) ++walk.unreadable;
  for (const pc::dos::Entry& entry : listing.entries) {
    if (entry.name == "." || entry.name == "..") continue;
    ++walk.entries;
    std::string full;
    for (const std::string& part : path) full += part + "\\";
    walk.names.push_back(full + entry.name);
    if (!(entry.attrib & 0x10)) continue;
    path.push_back(entry.name);
    bool finished = walk_from(drive, path, walk, max_listings, max_depth);
    path.pop_back();
    if (!finished) return false;
  }
  return true;
}

}  // namespace

Walk walk_tree(pc::dos::Drive& drive, std::size_t max_listings, std::size_t max_depth) {
  Walk walk;
  std::vector<std::string> path;
  walk.finished = walk_from(drive, path, walk, max_listings, max_depth);
  return walk;
}

}  // namespace fat_test
