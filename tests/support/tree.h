// Small directory trees built by hand, in the list shape the scanner makes: depth-first,
// root first, every total worked out from the directories' own sizes.
#pragma once

#include <deque>
#include <string>

#include "treelist/ztflib.h"

namespace testsupport {

class Tree {
 public:
  Tree();  // the root, "<ROOT>", with no files of its own
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Tlist* root() { return &records_.front(); }
  // Adds a directory below `parent` with `own` bytes of its own files. Call in depth-first order:
  // every directory after the whole subtree of its previous sibling.
  Tlist* add(Tlist* parent, const std::string& name, double own);
  // Sets file_size of every record to its node_size plus its children's file_size.
  void total();

 private:
  std::deque<Tlist> records_;
  std::deque<std::string> names_;
};

}  // namespace testsupport
