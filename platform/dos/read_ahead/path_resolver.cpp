#include "dos/read_ahead/path_resolver.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace pc::dos::read_ahead {

// The length of the text `a` and `b` begin with. Compared a block at a time (memcmp), and only
// the last block byte by byte: the path of a deep directory can be megabytes long.
std::size_t PathResolver::common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0;
  constexpr std::size_t kBlock = 64;
  std::size_t i = 0;
  if (std::memcmp(a.data(), b.data(), n) == 0) {
    i = n;
  } else {
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  }
  const std::size_t from = i;
  while (i < n && a[i] == b[i]) ++i;
  stepped_bytes_ += i - from;
  return i;
}

Node* PathResolver::resolve(std::string_view dir) {
  if (chain_.empty()) {
    chain_.push_back(root_);
    ends_.push_back(0);
  }
  // The deepest directory of the last request whose path text begins the new one. Only the text
  // past the common part is copied, so a request for a subdirectory costs its own name, however
  // deep it lies.
  const std::size_t common = common_prefix(dir, last_dir_);
  std::size_t k = chain_.size() - 1;
  while (k > 0 && !(ends_[k] <= common && (ends_[k] == dir.size() || dir[ends_[k]] == '\\'))) --k;
  const Node* passed = k + 1 < chain_.size() ? chain_[k + 1] : nullptr;  // left, below chain_[k]
  chain_.resize(k + 1);
  ends_.resize(k + 1);
  last_dir_.resize(common);
  last_dir_.append(dir.substr(common));

  Node* cur = chain_.back();
  if (dir.empty() || (k > 0 && ends_[k] == dir.size())) return cur;
  std::size_t pos = k == 0 ? 0 : ends_[k] + 1;
  for (;;) {
    ensure_listed_(cur);
    // The walk asks for the sibling after the directory it has left, or else for a first
    // subdirectory: that one is tried before the search among all of them.
    const std::size_t guess = passed ? passed->index + 1u : 0u;
    passed = nullptr;
    Node* child = nullptr;
    std::size_t end = pos;
    if (guess < cur->subdirs.size()) {
      const std::string_view first = dir.substr(pos, std::min(dir.find('\\', pos), dir.size()) - pos);
      stepped_bytes_ += first.size() + 1;
      if (cur->subdirs[guess]->name == first) {
        child = cur->subdirs[guess].get();
        end = pos + first.size();
      }
    }
    // A Linux file name may itself hold backslashes: try each split, shortest name first.
    for (; !child; ++end) {
      const std::size_t from = end;
      end = std::min(dir.find('\\', end), dir.size());
      stepped_bytes_ += end - from + 1;
      const std::string_view want = dir.substr(pos, end - pos);
      auto it = std::lower_bound(cur->subdirs.begin(), cur->subdirs.end(), want,
                                 [](const std::unique_ptr<Node>& s, std::string_view v) { return s->name < v; });
      if (it != cur->subdirs.end() && (*it)->name == want) {
        child = it->get();
        break;
      }
      if (end == dir.size()) break;
    }
    if (!child) {
      chain_.resize(1);
      ends_.resize(1);
      last_dir_.clear();
      return resolve_every_split(dir);
    }
    chain_.push_back(child);
    ends_.push_back(end);
    cur = child;
    if (end == dir.size()) return cur;
    pos = end + 1;
  }
}

// For a path that taking the shortest matching name at each step does not find: beside a
// directory "A", a directory "A\B" looks like B inside A. Tries every way of cutting the path at
// its backslashes, shorter names first, from the root down; without recursion, since a path may
// be thousands deep.
Node* PathResolver::resolve_every_split(std::string_view dir) {
  struct Attempt {
    Node* in;              // the directory the name is looked up in
    std::size_t pos;       // where the name begins in dir
    std::size_t next_end;  // where the next cut to try ends the name
  };
  std::vector<Attempt> attempts{{root_, 0, 0}};
  while (!attempts.empty()) {
    Attempt& a = attempts.back();
    ensure_listed_(a.in);
    Node* child = nullptr;
    std::size_t end = std::max(a.pos, a.next_end);
    for (; end <= dir.size(); ++end) {
      if (end < dir.size() && dir[end] != '\\') continue;
      const std::string_view want = dir.substr(a.pos, end - a.pos);
      auto it = std::lower_bound(a.in->subdirs.begin(), a.in->subdirs.end(), want,
                                 [](const std::unique_ptr<Node>& s, std::string_view v) { return s->name < v; });
      if (it != a.in->subdirs.end() && (*it)->name == want) {
        child = it->get();
        break;
      }
    }
    if (!child) {
      attempts.pop_back();
      continue;
    }
    if (end == dir.size()) return child;
    a.next_end = end + 1;
    attempts.push_back({child, end + 1, end + 1});
  }
  return nullptr;
}

}  // namespace pc::dos::read_ahead
