#include "support/tree.h"

namespace testsupport {

Tree::Tree() {
  names_.push_back("<ROOT>");
  Tlist root{};
  root.Name = names_.back().data();
  records_.push_back(root);
}

Tlist* Tree::add(Tlist* parent, const std::string& name, double own) {
  names_.push_back(name);
  Tlist record{};
  record.Name = names_.back().data();
  record.Parent = parent;
  record.Level = parent->Level + 1;
  record.node_size = own;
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
  if (parent == root() && root()->ASib == nullptr) root()->ASib = added;
  return added;
}

void Tree::total() {
  for (Tlist& r : records_) r.file_size = r.node_size;
  for (auto r = records_.rbegin(); r != records_.rend(); ++r) {
    if (r->Parent) r->Parent->file_size += r->file_size;
  }
}

}  // namespace testsupport
