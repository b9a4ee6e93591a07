// A directory of the tree the read-ahead has found: what the pool, the walk and the caller's path
// resolution share about it. Internal to the read-ahead.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/listing.h"
#include "dos/read_ahead/walk_order.h"

namespace pc::dos::read_ahead {

struct Node {
  enum class State : std::uint8_t { queued, listing, listed, taken, foreign, failed };
  Node* parent = nullptr;
  std::string name;
  std::uint32_t index = 0;  // among the parent's subdirectories, in name order
  std::uint32_t depth = 0;
  WalkKey key;                             // its place in the walk, as far as the key holds it
  std::atomic<State> state{State::queued};
  int fd = -1;                             // held while subdirectories still have to be opened
  std::atomic<std::uint32_t> unopened{0};  // through it: those subdirectories
  bool counted = false;                    // its open has been taken off its parent's `unopened`
  Entry self;                              // its own metadata: its "." and its children's ".."
  Listing listing;                         // while listed
  std::vector<std::unique_ptr<Node>> subdirs;  // name order; known once listed
};

}  // namespace pc::dos::read_ahead
