// The caller's side of the read-ahead: from a DOS path to its directory, without the pool's lock
// (a node's subdirectories are published before its state says so). The request before is kept,
// with its ancestors, so that the next one, usually a child or a sibling, resolves from there and
// costs its own name however deep it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/read_ahead/node.h"

namespace pc::dos::read_ahead {

class PathResolver {
 public:
  // `ensure_listed` makes a directory's subdirectories known before they are searched.
  PathResolver(Node* root, std::function<void(Node*)> ensure_listed)
      : root_(root), ensure_listed_(std::move(ensure_listed)) {}

  // The directory `dir` names ("" the root, "DOS\UTIL" below it; names compare exactly), or null.
  Node* resolve(std::string_view dir);
  // Bytes of request paths looked at one by one (the part shared with the request before is
  // checked a block at a time), for tests.
  std::uint64_t stepped_bytes() const { return stepped_bytes_; }

 private:
  std::size_t common_prefix(std::string_view a, std::string_view b);
  Node* resolve_every_split(std::string_view dir);

  Node* const root_;
  const std::function<void(Node*)> ensure_listed_;
  // The last directory and its ancestors. ends_[k]: length of the path text of chain_[k] in
  // last_dir_.
  std::vector<Node*> chain_;
  std::vector<std::size_t> ends_;
  std::string last_dir_;
  std::uint64_t stepped_bytes_ = 0;
};

}  // namespace pc::dos::read_ahead
