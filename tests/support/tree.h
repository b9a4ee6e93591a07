// Small directory trees built by hand, in the list shape the scanner makes: records in
// depth-first order, root first, linked as the scanner links them.
#pragma once

#include <deque>
#include <string>

#include "treelist/ztflib.h"

namespace qtest {

class Tree {
 public:
  // The root record "<ROOT>" with `file_size` bytes in all and `node_size` of its own files.
  explicit Tree(double file_size = 0, double node_size = 0);
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  Tlist* root() { return &records_.front(); }
  // Adds a directory below `parent`. Call in depth-first order: every directory after the whole
  // subtree of its previous sibling. With `own` alone, its files hold `own` bytes and so does
  // the directory in all (until total()).
  Tlist* add(Tlist* parent, const std::string& name, double own) { return add(parent, name, own, own); }
  Tlist* add(Tlist* parent, const std::string& name, double file_size, double node_size);
  // Sets file_size of every record to its node_size plus its children's file_size.
  void total();

 private:
  std::deque<Tlist> records_;
  std::deque<std::string> names_;
};

}  // namespace qtest
