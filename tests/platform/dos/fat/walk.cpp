/*
 * Walks a drive's directories by recursion, with one path vector pushed and popped along the way
 * and one Walk collecting counts and names.
 */
#include "walk.h"

namespace fat_test {
namespace {

bool walk_from(pc::dos::Drive& drive, std::vector<std::string>& path, Walk& walk,
               std::size_t max_listings, std::size_t max_depth) {
  // Checked before counting, so a tree of exactly max_listings directories still finishes. The
  // root has depth 0.
  if (walk.listed == max_listings || path.size() > max_depth) return false;
  ++walk.listed;
  std::string dir;
  for (const std::string& part : path) dir += (dir.empty() ? "" : "\\") + part;
  pc::dos::Listing listing = drive.list(dir);
  if (!listing.readable) ++walk.unreadable;
  for (const pc::dos::Entry& entry : listing.entries) {
    const std::string name(listing.name(entry));
    if (name == "." || name == "..") continue;
    ++walk.entries;
    walk.names.push_back(dir + (dir.empty() ? "" : "\\") + name);
    if (!(entry.attrib & 0x10)) continue;
    path.push_back(name);
    bool finished = walk_from(drive, path, walk, max_listings, max_depth);
    path.pop_back();
    // A bound reached anywhere ends the whole walk, not just this branch.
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
