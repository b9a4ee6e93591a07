// Small directory trees made by hand for the chart tests: records in depth-first order, linked as
// the scanner links them.
#pragma once

#include <deque>
#include <string>

#include "treelist/ztflib.h"

class tree_builder {
 public:
  // The root record "<ROOT>".
  explicit tree_builder(double file_size = 0, double node_size = 0) {
    root_ = add_record(nullptr, "<ROOT>", file_size, node_size);
  }
  Tlist* root() { return root_; }

  // Appends a directory below `parent`; records must be added in depth-first order.
  Tlist* add(Tlist* parent, const std::string& name, double file_size, double node_size) {
    return add_record(parent, name, file_size, node_size);
  }
  // A directory without subdirectories: its whole size is its own.
  Tlist* leaf(Tlist* parent, const std::string& name, double size) {
    return add_record(parent, name, size, size);
  }

 private:
  Tlist* add_record(Tlist* parent, const std::string& name, double file_size, double node_size) {
    names_.push_back(name);
    records_.emplace_back();
    Tlist* t = &records_.back();
    t->Name = names_.back().data();
    t->Parent = parent;
    t->Level = parent ? parent->Level + 1 : 0;
    t->file_size = file_size;
    t->node_size = node_size;
    t->attr_size = 0;
    t->date_size = 0;
    if (last_) {
      last_->Next = t;
      t->Prev = last_;
    }
    if (parent) {
      // The previous child of the same parent gets this one as its next sibling.
      for (Tlist* r = last_; r && r != parent; r = r->Prev) {
        if (r->Parent == parent) {
          r->ASib = t;
          break;
        }
      }
      if (parent->Next == t && parent == root_) root_->ASib = t;
    }
    last_ = t;
    return t;
  }

  std::deque<Tlist> records_;
  std::deque<std::string> names_;
  Tlist* root_ = nullptr;
  Tlist* last_ = nullptr;
};
