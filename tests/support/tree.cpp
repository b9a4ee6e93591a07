/*
 * Builds a linked directory tree by hand, one record per call, and can total its sizes. Records
 * and names sit in deques because adding at the end leaves earlier elements in place, so the
 * pointers between them stay valid.
 */
#include "support/tree.h"

namespace qtest {

Tree::Tree(double file_size, double node_size) {
  names_.push_back("<ROOT>");
  Tlist root{};
  root.Name = names_.back().data();
  root.file_size = file_size;
  root.node_size = node_size;
  records_.push_back(root);
}

Tlist* Tree::add(Tlist* parent, const std::string& name, double file_size, double node_size) {
  names_.push_back(name);
  Tlist record{};
  record.Name = names_.back().data();
  record.Parent = parent;
  record.Level = parent->Level + 1;
  record.file_size = file_size;
  record.node_size = node_size;
  Tlist* last = &records_.back();
  records_.push_back(record);
  Tlist* added = &records_.back();
  added->Prev = last;
  last->Next = added;
  // The previous directory with the same parent now has a next sibling.
  for (Tlist* r = last; r != nullptr && r != parent; r = r->Prev) {
    if (r->Parent == parent) {
      r->ASib = added;
      break;
    }
  }
  // A first child has no earlier sibling to link from; below the root, the root's own ASib points
  // to it.
  if (parent == root() && root()->ASib == nullptr) root()->ASib = added;
  return added;
}

void Tree::total() {
  for (Tlist& r : records_) r.file_size = r.node_size;
  // Backwards, children come before their parents. With own sizes root 1, A 2 and A's child 3, A
  // becomes 5 and then the root 6.
  for (auto r = records_.rbegin(); r != records_.rend(); ++r) {
    if (r->Parent) r->Parent->file_size += r->file_size;
  }
}

}  // namespace qtest
