// The order the read-ahead reads directories in: the pre-order of a depth-first walk with each
// directory's subdirectories in name order, the order the program's scanner asks for them.
// Pure functions over a directory's place in the tree.
#pragma once

#include <cstdint>
#include <optional>

namespace pc::dos::read_ahead {

// A directory's place in the walk: the path of indices from the root, each in a code whose bit
// strings sort as the indices do and of which none begins another, as far as 128 bits hold it
// (`full` once a level did not fit; no level is added after that). Comparing two keys orders
// most pairs of directories at once, without climbing their paths.
struct WalkKey {
  unsigned __int128 bits = 0;
  std::uint8_t length = 0;  // bits used
  bool full = false;

  // The key of this directory's subdirectory number `index` (in name order).
  WalkKey child(std::uint32_t index) const;
  // Whether this directory comes before `other`, where the keys tell; nothing where one lies
  // below the other or both lie below where the keys stop.
  std::optional<bool> before(const WalkKey& other) const;
};

// Whether directory `a` comes before `b` in the walk, found by climbing their paths to where they
// part. A Place has `parent` (null for the root), `depth` (the root's 0) and `index` (among its
// parent's subdirectories, in name order).
template <typename Place>
bool precedes(const Place* a, const Place* b) {
  if (a == b) return false;
  while (a->depth > b->depth) {
    a = a->parent;
    if (a == b) return false;  // b is an ancestor of a
  }
  while (b->depth > a->depth) {
    b = b->parent;
    if (a == b) return true;  // a is an ancestor of b
  }
  while (a->parent != b->parent) {
    a = a->parent;
    b = b->parent;
  }
  return a->index < b->index;
}

}  // namespace pc::dos::read_ahead
