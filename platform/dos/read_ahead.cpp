#include "dos/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace pc::dos {

struct ReadAhead::Node {
  enum class State : std::uint8_t { queued, listing, listed, taken, foreign, failed };
  Node* parent = nullptr;
  std::string name;
  std::uint32_t index = 0;  // among the parent's subdirectories, in name order
  std::uint32_t depth = 0;
  State state = State::queued;
  int fd = -1;                 // held while subdirectories still have to be opened through it
  std::uint32_t unopened = 0;  // those subdirectories
  PackedEntry self;            // its own metadata: its "." entry and its children's ".."
  PackedListing listing;       // while listed
  std::vector<std::unique_ptr<Node>> subdirs;  // name order; known once listed
};

unsigned default_read_ahead_workers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::max(2u, cores);
}

ReadAhead::ReadAhead(int root_fd, ReadAheadOptions options)
    : root_fd_(root_fd), options_(options), root_(std::make_unique<Node>()) {
  host::examine_self(root_fd_, root_->self, &fs_);
  bool foreign = false;
  if (!host::examine(root_fd_, "..", fs_, root_parent_, foreign)) root_parent_ = root_->self;
  root_->fd = root_fd_;
  heap_.push_back(root_.get());
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
  // Tear the tree down without recursion: it may be thousands of levels deep.
  std::vector<std::unique_ptr<Node>> pending;
  pending.push_back(std::move(root_));
  while (!pending.empty()) {
    std::unique_ptr<Node> n = std::move(pending.back());
    pending.pop_back();
    if (n->fd >= 0 && n->fd != root_fd_) close(n->fd);
    for (auto& s : n->subdirs) pending.push_back(std::move(s));
  }
  close(root_fd_);
}

unsigned ReadAhead::running_workers() {
  std::lock_guard lock(mutex_);
  return running_;
}

unsigned ReadAhead::held_descriptors() {
  std::lock_guard lock(mutex_);
  return open_fds_;
}

// Pre-order of a depth-first walk with subdirectories in name order.
bool ReadAhead::precedes(const Node* a, const Node* b) {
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

void ReadAhead::push_task(Node* n) {
  heap_.push_back(n);
  std::push_heap(heap_.begin(), heap_.end(), [](const Node* x, const Node* y) { return precedes(y, x); });
}

ReadAhead::Node* ReadAhead::pop_task() {
  std::pop_heap(heap_.begin(), heap_.end(), [](const Node* x, const Node* y) { return precedes(y, x); });
  Node* n = heap_.back();
  heap_.pop_back();
  return n;
}

void ReadAhead::start_workers() {
  started_ = true;
  running_ = options_.workers;
  threads_.reserve(options_.workers);
  for (unsigned i = 0; i < options_.workers; ++i) threads_.emplace_back([this] { work(); });
}

void ReadAhead::work() {
  Lock lock(mutex_);
  for (;;) {
    while (!heap_.empty() && heap_.front()->state != Node::State::queued) pop_task();  // taken by the caller
    if (stopping_ || (heap_.empty() && listing_ == 0)) break;  // nothing left anywhere in the tree
    if (heap_.empty() || held_bytes_ >= options_.budget_bytes) {
      work_cv_.wait(lock);
      continue;
    }
    Node* n = pop_task();
    n->state = Node::State::listing;
    ++listing_;
    lock.unlock();
    process(n);
    lock.lock();
  }
  --running_;
  lock.unlock();
  work_cv_.notify_all();  // the others may be waiting for the last listing to end
}

const PackedEntry& ReadAhead::parent_meta(const Node* n) const {
  return n->parent ? n->parent->self : root_parent_;
}

int ReadAhead::open_by_chain(const Node* n) {
  std::vector<const Node*> path;
  for (const Node* p = n; p->parent; p = p->parent) path.push_back(p);
  int fd = root_fd_;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const int next = host::open_subdirectory(fd, (*it)->name.c_str());
    if (fd != root_fd_) close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}

// Opens a queued directory for its first listing, through its parent's descriptor when the parent
// still holds one.
int ReadAhead::open_node(Node* n) {
  if (!n->parent) return root_fd_;
  Node* p = n->parent;
  int parent_fd;
  {
    std::lock_guard lock(mutex_);
    parent_fd = p->fd;
  }
  if (parent_fd < 0) return open_by_chain(n);
  const int fd = host::open_subdirectory(parent_fd, n->name.c_str());
  std::lock_guard lock(mutex_);
  if (--p->unopened == 0 && p->fd != root_fd_) {
    close(p->fd);
    p->fd = -1;
    --open_fds_;
  }
  return fd;
}

void ReadAhead::process(Node* n) {
  const int fd = open_node(n);
  host::DirectoryRead r;
  std::vector<std::unique_ptr<Node>> subdirs;
  std::uint32_t queued = 0;
  if (fd >= 0) {
    thread_local std::vector<char> buffer;
    host::read_directory(fd, fs_, n->self, parent_meta(n), buffer, r);
    std::vector<std::uint32_t> order(r.subdirs);
    order.insert(order.end(), r.foreign.begin(), r.foreign.end());
    const PackedListing& l = r.listing;
    std::sort(order.begin(), order.end(),
              [&l](std::uint32_t x, std::uint32_t y) { return l.name(l.entries[x]) < l.name(l.entries[y]); });
    subdirs.reserve(order.size());
    for (std::uint32_t i : order) {
      auto s = std::make_unique<Node>();
      s->parent = n;
      s->name = l.name(l.entries[i]);
      s->index = static_cast<std::uint32_t>(subdirs.size());
      s->depth = n->depth + 1;
      s->self = l.entries[i];
      subdirs.push_back(std::move(s));
    }
    for (std::uint32_t i : r.foreign) {
      const std::string_view name = l.name(l.entries[i]);
      auto it = std::lower_bound(subdirs.begin(), subdirs.end(), name,
                                 [](const std::unique_ptr<Node>& s, std::string_view v) { return s->name < v; });
      (*it)->state = Node::State::foreign;
    }
    queued = static_cast<std::uint32_t>(r.subdirs.size());
  }
  bool wake_workers = false;
  {
    std::lock_guard lock(mutex_);
    --listing_;
    if (fd < 0) {
      n->state = Node::State::failed;
    } else {
      n->listing = std::move(r.listing);
      held_bytes_ += n->listing.bytes();
      n->subdirs = std::move(subdirs);
      for (auto& s : n->subdirs)
        if (s->state == Node::State::queued) push_task(s.get());
      if (n->parent) {
        if (queued > 0 && open_fds_ < options_.descriptor_cap) {
          n->fd = fd;
          n->unopened = queued;
          ++open_fds_;
        } else {
          close(fd);
        }
      } else {
        n->unopened = queued;
      }
      n->state = Node::State::listed;
      wake_workers = queued > 0;
    }
    if (heap_.empty() && listing_ == 0) wake_workers = true;  // let idle workers end
  }
  done_cv_.notify_all();
  if (wake_workers) work_cv_.notify_all();
}

void ReadAhead::ensure_listed(Node* n, Lock& lock) {
  for (;;) {
    switch (n->state) {
      case Node::State::queued:
        n->state = Node::State::listing;  // the caller reads it itself; workers skip it
        ++listing_;
        lock.unlock();
        process(n);
        lock.lock();
        break;
      case Node::State::listing:
        done_cv_.wait(lock);
        break;
      default:
        return;
    }
  }
}

ReadAhead::Node* ReadAhead::resolve(std::string_view dir, Lock& lock) {
  if (chain_.empty()) {
    chain_.push_back(root_.get());
    ends_.push_back(0);
  }
  // The deepest directory of the last request whose path text begins the new one.
  std::size_t common = 0;
  while (common < dir.size() && common < last_dir_.size() && dir[common] == last_dir_[common]) ++common;
  std::size_t k = chain_.size() - 1;
  while (k > 0 && !(ends_[k] <= common && (ends_[k] == dir.size() || dir[ends_[k]] == '\\'))) --k;
  chain_.resize(k + 1);
  ends_.resize(k + 1);
  last_dir_.assign(dir);

  Node* cur = chain_.back();
  std::size_t pos = k == 0 ? 0 : ends_[k] + 1;
  if (k > 0 && ends_[k] == dir.size()) return cur;
  if (dir.empty()) return cur;
  while (pos <= dir.size()) {
    ensure_listed(cur, lock);
    // A host name may itself hold backslashes: try each split, shortest name first.
    Node* child = nullptr;
    std::size_t end = pos;
    for (; end <= dir.size(); ++end) {
      if (end < dir.size() && dir[end] != '\\') continue;
      const std::string_view want = dir.substr(pos, end - pos);
      auto it = std::lower_bound(cur->subdirs.begin(), cur->subdirs.end(), want,
                                 [](const std::unique_ptr<Node>& s, std::string_view v) { return s->name < v; });
      if (it != cur->subdirs.end() && (*it)->name == want) {
        child = it->get();
        break;
      }
    }
    if (!child) {
      chain_.resize(1);
      ends_.resize(1);
      last_dir_.clear();
      return nullptr;
    }
    chain_.push_back(child);
    ends_.push_back(end);
    cur = child;
    if (end == dir.size()) return cur;
    pos = end + 1;
  }
  return cur;
}

PackedListing ReadAhead::read_again(const Node* n) {
  const int fd = n->parent ? open_by_chain(n) : root_fd_;
  if (fd < 0) return {};
  host::DirectoryRead r;
  thread_local std::vector<char> buffer;
  host::read_directory(fd, fs_, n->self, parent_meta(n), buffer, r);
  if (fd != root_fd_) close(fd);
  return std::move(r.listing);
}

PackedListing ReadAhead::take(Node* n, Lock& lock) {
  ensure_listed(n, lock);
  switch (n->state) {
    case Node::State::listed: {
      PackedListing out = std::move(n->listing);
      n->listing = PackedListing{};
      n->state = Node::State::taken;
      const bool was_full = held_bytes_ >= options_.budget_bytes;
      held_bytes_ -= out.bytes();
      if (was_full && held_bytes_ < options_.budget_bytes) work_cv_.notify_all();
      return out;
    }
    case Node::State::taken:  // searched a second time: read it again
      lock.unlock();
      return read_again(n);
    case Node::State::foreign: {  // another file system: searched as empty
      PackedListing empty;
      empty.readable = true;
      return empty;
    }
    default:
      return {};
  }
}

PackedListing ReadAhead::list(std::string_view dir) {
  Lock lock(mutex_);
  if (!started_ && options_.workers > 0) start_workers();
  Node* n = resolve(dir, lock);
  if (!n) return {};
  return take(n, lock);
}

}  // namespace pc::dos
