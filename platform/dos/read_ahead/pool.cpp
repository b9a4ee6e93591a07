#include "dos/read_ahead/pool.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "machine/process_end.h"

namespace pc::dos::read_ahead {

// With the lock held: helps with a large directory if one has chunks waiting (true), else false.
// Jobs that can have no more are dropped.
bool Pool::help_somewhere(Lock& lock) {
  std::shared_ptr<LargeDirectory> job;
  for (std::size_t i = big_jobs_.size(); i-- > 0;) {
    const JobState state = state_of(*big_jobs_[i]);
    if (state.waiting) {
      job = big_jobs_[i];
      break;
    }
    if (state.ended) big_jobs_.erase(big_jobs_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (!job) return false;
  lock.unlock();
  help(*job);
  lock_soon(lock);
  return true;
}

namespace {

// A moment's wait for another core: the instruction that tells the processor so, where there is
// one.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// Takes the lock, trying for a moment before sleeping on it. The workers hold it for well under
// a microsecond at a time; one that sleeps on it waits for the kernel to wake it again, which
// costs far more, and with a worker per core that would happen again and again. The program's
// thread takes it so too: on few cores it reads directories beside the workers.
void Pool::lock_soon(Lock& lock) {
  for (unsigned attempt = 0; attempt < kLockSpins; ++attempt) {
    if (lock.try_lock()) return;
    spin_pause();
  }
  lock.lock();
}

Pool::Pool(int root_fd, ReadAheadOptions options)
    : root_fd_(root_fd),
      options_(std::move(options)),
      root_(std::make_unique<Node>()),
      max_size_(std::max(options_.workers, options_.max_workers)),
      resolver_(root_.get(), [this](Node* n) { ensure_listed(n); }) {
  // Half the process's descriptors are the read-ahead's, the other half are left to the program's
  // own files: at most two per worker while it reads, the rest for pending subdirectories.
  const unsigned room = descriptor_room();
  max_size_ = std::min(max_size_, room / 4);
  base_ = std::min(options_.workers, max_size_);
  cap_.store(std::min(options_.descriptor_cap, room - 2 * max_size_));
  folder::examine_self(root_fd_, root_->self, &fs_);
  bool foreign = false;
  if (!folder::examine(root_fd_, "..", fs_, root_parent_, foreign)) root_parent_ = root_->self;
  root_->fd = root_fd_;
  heap_.push_back({root_->key, root_.get()});
  spares_.reserve(kSpares);
  returned_.reserve(kSpareBatch);
}

void Pool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    started_ = true;  // no workers start after this
  }
  work_cv_.notify_all();
  park_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  // Only the caller's thread is left: the directories still to be opened will be opened from the
  // root instead. (Once the whole tree is read no descriptor is held, and there is nothing to do.)
  // The walk allocates nothing: it may run when memory has run out.
  if (open_fds_.load() == 0) return;
  for (Node* n = root_.get(); n;) {
    if (n->fd >= 0 && n != root_.get()) {
      close(n->fd);
      n->fd = -1;
      open_fds_.fetch_sub(1);
    }
    n = next_in_walk(n);
  }
}

// The node after `n` in a pre-order walk of the nodes listed so far, or null.
Node* Pool::next_in_walk(Node* n) {
  const Node::State state = n->state.load();
  if ((state == Node::State::listed || state == Node::State::taken) && !n->subdirs.empty())
    return n->subdirs.front().get();
  while (n->parent && n->index + 1 >= n->parent->subdirs.size()) n = n->parent;
  return n->parent ? n->parent->subdirs[n->index + 1].get() : nullptr;
}

Pool::~Pool() {
  stop();
  // Tear the tree down without recursion (it may be thousands of levels deep) and without
  // allocating: only leaves are freed, climbing back by the parent links.
  for (Node* n = root_.get(); n;) {
    if (!n->subdirs.empty()) {
      n = n->subdirs.back().get();
    } else {
      Node* parent = n->parent;
      if (parent) parent->subdirs.pop_back();
      n = parent;
    }
  }
  root_.reset();
  close(root_fd_);
}

unsigned Pool::running_workers() {
  std::lock_guard lock(mutex_);
  return running_;
}

unsigned Pool::pool_size() {
  std::lock_guard lock(mutex_);
  return size_;
}

unsigned Pool::peak_pool_size() {
  std::lock_guard lock(mutex_);
  return peak_size_;
}

// The heap's order, with the earliest directory on top: by the keys where they tell, otherwise
// by the paths. The keys are in the heap's own records, so that most comparisons touch no node
// (the heap is rearranged with the lock held, by every worker in turn).
bool Pool::later(const Task& x, const Task& y) {
  if (const std::optional<bool> by_key = y.key.before(x.key)) return *by_key;
  return precedes(y.node, x.node);
}

void Pool::push_task(Node* n) {
  heap_.push_back({n->key, n});
  std::push_heap(heap_.begin(), heap_.end(), later);
}

Node* Pool::pop_task() {
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Node* n = heap_.back().node;
  heap_.pop_back();
  return n;
}

// Takes a queued directory for listing, by a worker or by the caller. The claim is counted first,
// so that a worker never sees "nothing queued, nothing being listed" while a claim is under way.
bool Pool::claim(Node* n) {
  listing_.fetch_add(1);
  Node::State expected = Node::State::queued;
  if (n->state.compare_exchange_strong(expected, Node::State::listing)) return true;
  listing_.fetch_sub(1);
  return false;
}

// With the lock held, as are the four below.
void Pool::start_workers() {
  started_ = true;
  try {
    threads_.reserve(max_size_);
  } catch (const std::bad_alloc&) {
    max_size_ = 0;  // no room even for the threads' handles: every directory is read on request
  }
  resize_pool(std::min(base_, max_size_));
}

// Starts one more worker; false when the system refuses a thread (the pool stays as it is).
bool Pool::spawn_worker() {
  try {
    threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  pthread_setname_np(threads_.back().native_handle(), "read-ahead");  // named from the start
  ++running_;
  ++active_;
  return true;
}

void Pool::resize_pool(unsigned size) {
  size_ = size;
  while (threads_.size() < size_ && !stopping_) {
    if (!spawn_worker()) {
      max_size_ = size_ = static_cast<unsigned>(threads_.size());
      break;
    }
  }
  peak_size_ = std::max(peak_size_, size_);
  window_.restart();
  park_cv_.notify_all();
}

void Pool::note_sample(bool blocked) {
  const std::optional<SizeWindow::Decision> d = window_.note(blocked, size_, base_, max_size_);
  if (!d) return;
  sample_all_.store(d->sample_all, std::memory_order_relaxed);
  if (d->size != size_) resize_pool(d->size);
}

bool Pool::tree_read() const { return heap_.empty() && listing_.load() == 0; }

// A worker ends on its own when it cannot get memory or a descriptor for a directory: the
// directory goes back to be read by another worker or by the caller, and the pool's bound drops
// so that no thread takes its place. No exception leaves the thread.
void Pool::work() {
  try {
    work_loop();
  } catch (...) {  // only a broken lock or condition variable gets here
    std::lock_guard lock(mutex_);
    --running_;
    --active_;
    max_size_ = size_ = std::min(size_, active_);
  }
  work_cv_.notify_all();  // the others may be waiting for the last listing to end
  park_cv_.notify_all();
}

void Pool::work_loop() {
  thread_local unsigned reads = 0;
  // The first subdirectory of the directory this worker read last, claimed as that was published
  // (publish says why): it goes back if the worker is to wait for anything.
  Node* next = nullptr;
  const auto hand_back = [this, &next] {
    Result none;
    if (next) give_back(next, none);
    next = nullptr;
  };
  Lock lock(mutex_);
  while (!stopping_) {
    if (active_ > size_) {  // the pool shrank: wait until it grows again, or the tree is read
      hand_back();
      --active_;
      park_cv_.wait(lock, [this] { return stopping_ || active_ < size_ || tree_read(); });
      ++active_;
      continue;
    }
    if (help_somewhere(lock)) continue;
    Node* n = std::exchange(next, nullptr);
    while (!n && !heap_.empty()) {
      Node* top = pop_task();
      if (claim(top)) {
        n = top;
        break;
      }  // otherwise the caller took it
      if (held_bytes_.load() >= options_.budget_bytes) break;
    }
    if (!n) {
      if (tree_read()) break;
      ++idle_;
      work_cv_.wait(lock);
      --idle_;
      continue;
    }
    lock.unlock();
    // A thread's first reads also make its buffers and its allocator's arena, and those can wait
    // on other threads doing the same: they tell nothing of the device.
    const bool sample = ++reads % kSampleEvery == 0 ||
                        (reads > kFirstReadsUnsampled && sample_all_.load(std::memory_order_relaxed));
    const long switches = sample ? voluntary_switches() : 0;
    Result r;
    bool read_done = false;
    try {
      r = read(n);
      read_done = !r.out_of_descriptors;
    } catch (const std::bad_alloc&) {
    }
    const bool blocked = sample && voluntary_switches() > switches;
    lock_soon(lock);
    if (read_done) {
      try {
        next = publish(n, r, true);
      } catch (const std::bad_alloc&) {
        read_done = false;
      }
    }
    if (!read_done) {
      give_back(n, r);
      if (r.out_of_descriptors) cap_.store(open_fds_.load() / 2);  // keep fewer open
      max_size_ = size_ = std::min(size_, active_ - 1);
      break;
    }
    if (sample) note_sample(blocked);
    // Wait while the listings held exceed the budget, unless the caller needs one of them.
    while (!stopping_ && held_bytes_.load() >= options_.budget_bytes) {
      hand_back();  // the caller may be waiting for it
      if (help_somewhere(lock)) continue;
      ++idle_;
      work_cv_.wait(lock);
      --idle_;
    }
  }
  hand_back();
  --running_;
  --active_;
}

// With the lock held: a directory claimed and not listed goes back to be claimed again. It goes
// back on the heap only where that needs no memory; otherwise the caller reads it when it asks.
void Pool::give_back(Node* n, Result& r) {
  if (r.fd >= 0 && r.fd != root_fd_) close(r.fd);
  r.fd = -1;
  n->state.store(Node::State::queued);
  listing_.fetch_sub(1);
  if (heap_.size() < heap_.capacity()) push_task(n);
  done_cv_.notify_all();
}

const Entry& Pool::parent_meta(const Node* n) const {
  return n->parent ? n->parent->self : root_parent_;
}

int Pool::open_by_chain(const Node* n) {
  std::vector<const Node*> path;
  for (const Node* p = n; p->parent; p = p->parent) path.push_back(p);
  int fd = root_fd_;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const int next = folder::open_subdirectory(fd, (*it)->name.c_str());
    const int error = errno;
    if (fd != root_fd_) close(fd);
    if (next < 0) {
      errno = error;  // the caller tells a missing directory from a lack of descriptors
      return -1;
    }
    fd = next;
  }
  return fd;
}

// Opens a claimed directory for its first listing, through its parent's descriptor when the
// parent holds one. The parent's descriptor stays open until its last subdirectory is opened.
int Pool::open_node(Node* n) {
  if (!n->parent) return root_fd_;
  Node* p = n->parent;
  if (n->counted) return open_by_chain(n);  // tried before: the parent's descriptor may be gone
  n->counted = true;
  const int parent_fd = p->fd;  // set before n was published, and closed only after n's count
  if (parent_fd < 0) return open_by_chain(n);
  const int fd = folder::open_subdirectory(parent_fd, n->name.c_str());
  const int error = errno;
  if (p->unopened.fetch_sub(1) == 1 && parent_fd != root_fd_) {
    p->fd = -1;
    close(parent_fd);
    open_fds_.fetch_sub(1);
  }
  errno = error;
  return fd;
}

// Lists a claimed directory, without the lock.
Pool::Result Pool::read(Node* n) {
  if (options_.before_read) options_.before_read();
  Result res;
  res.fd = open_node(n);
  if (res.fd < 0) {
    res.out_of_descriptors = errno == EMFILE || errno == ENFILE;
    return res;
  }
  res.opened = true;
  // Closes the directory when reading it fails for want of memory.
  struct CloseOnThrow {
    int fd, root;
    bool armed = true;
    ~CloseOnThrow() {
      if (armed && fd != root) close(fd);
    }
  } guard{res.fd, root_fd_};
  thread_local folder::DirentBuffer buffer;
  thread_local folder::Names names;
  thread_local std::vector<folder::Found> found;
  std::shared_ptr<LargeDirectory> job;  // once the directory proves large
  // However reading ends, the job's chunks handed out are examined before it is left: they use the
  // descriptor.
  struct FinishJob {
    std::shared_ptr<LargeDirectory>& job;
    ~FinishJob() {
      if (job) finish(*job);
    }
  } finish_on_throw{job};
  folder::begin_names(res.fd, names, res.fd == root_fd_);
  std::size_t handed = 0;  // names handed to the job
  for (bool more = true; more;) {
    more = folder::read_more_names(res.fd, buffer, names);
    if (!job && names.offsets.size() >= kSplitAt) {
      job = std::make_shared<LargeDirectory>();
      job->fd = res.fd;
      job->fs = &fs_;
      job->self = &n->self;
      job->parent = &parent_meta(n);
      std::lock_guard lock(mutex_);
      big_jobs_.push_back(job);
    }
    if (job && hand_out(*job, names, handed, !more)) {
      std::lock_guard lock(mutex_);
      if (idle_ > 0) work_cv_.notify_all();
      if (awaited_) done_cv_.notify_all();  // the program's thread lends a hand too while it waits
    }
  }
  const std::size_t count = names.offsets.size();
  Spare spare = take_spare();
  std::vector<Entry> meta = std::move(spare.entries);  // in the usual directory, the listing's
  meta.assign(count, Entry{});                          // entries
  found.resize(count);
  if (!job) {
    folder::examine_names(res.fd, fs_, names, 0, count, n->self, parent_meta(n), meta, found);
  } else {
    finish(*job);
    for (const LargeDirectory::Chunk& c : job->chunks) {
      std::copy(c.meta.begin(), c.meta.end(), meta.begin() + static_cast<std::ptrdiff_t>(c.first));
      std::copy(c.found.begin(), c.found.end(), found.begin() + static_cast<std::ptrdiff_t>(c.first));
    }
    job.reset();
  }
  thread_local folder::DirectoryRead r;
  r.listing.names = std::move(spare.names);
  folder::assemble(names, std::move(meta), found, r);
  thread_local std::vector<std::uint32_t> order;
  order.assign(r.subdirs.begin(), r.subdirs.end());
  order.insert(order.end(), r.foreign.begin(), r.foreign.end());
  const Listing& l = r.listing;
  std::sort(order.begin(), order.end(),
            [&l](std::uint32_t x, std::uint32_t y) { return l.name(l.entries[x]) < l.name(l.entries[y]); });
  res.subdirs.reserve(order.size());
  for (std::uint32_t i : order) {
    auto s = std::make_unique<Node>();
    s->parent = n;
    s->name = l.name(l.entries[i]);
    s->index = static_cast<std::uint32_t>(res.subdirs.size());
    s->depth = n->depth + 1;
    s->key = n->key.child(s->index);
    s->self = l.entries[i];
    res.subdirs.push_back(std::move(s));
  }
  for (std::uint32_t i : r.foreign) {
    const std::string_view name = l.name(l.entries[i]);
    auto it = std::lower_bound(res.subdirs.begin(), res.subdirs.end(), name,
                               [](const std::unique_ptr<Node>& s, std::string_view v) { return s->name < v; });
    (*it)->state.store(Node::State::foreign, std::memory_order_relaxed);
  }
  res.to_open = static_cast<std::uint32_t>(r.subdirs.size());
  res.listing = std::move(r.listing);
  guard.armed = false;
  // Keep the descriptor for the subdirectories, unless too many are held already.
  if (n->parent && (res.to_open == 0 || open_fds_.load() >= cap_.load())) {
    close(res.fd);
    res.fd = -1;
  }
  return res;
}

Node* Pool::publish(Node* n, Result& r, bool go_on) {
  // The one allocation, made before anything changes (and doubling, as push_back would).
  const std::size_t needed = heap_.size() + r.subdirs.size();
  if (needed > heap_.capacity()) heap_.reserve(std::max(needed, 2 * heap_.capacity()));
  unsigned pushed = 0;
  Node* next = nullptr;
  if (!r.opened) {
    n->state.store(Node::State::failed);
  } else {
    n->listing = std::move(r.listing);
    held_bytes_.fetch_add(n->listing.bytes());
    if (n->parent && r.fd >= 0) {
      n->fd = r.fd;
      open_fds_.fetch_add(1);
    }
    n->unopened.store(r.to_open);
    n->subdirs = std::move(r.subdirs);
    go_on = go_on && held_bytes_.load() < options_.budget_bytes;
    for (auto& s : n->subdirs)
      if (s->state.load(std::memory_order_relaxed) == Node::State::queued) {
        if (go_on && !next && claim(s.get())) {
          next = s.get();
          continue;
        }
        push_task(s.get());
        ++pushed;
      }
    n->state.store(Node::State::listed);  // publishes the listing and the subdirectories
  }
  listing_.fetch_sub(1);
  if (awaited_ == n) done_cv_.notify_all();
  const bool finished = heap_.empty() && listing_.load() == 0;
  if (idle_ == 0) return next;
  if (finished || pushed >= idle_) {
    work_cv_.notify_all();
  } else {
    for (unsigned i = 0; i < pushed; ++i) work_cv_.notify_one();
  }
  return next;
}

// The caller needs n's listing or subdirectories: it lists n itself when no worker has begun to,
// or waits for the worker that has.
void Pool::ensure_listed(Node* n) {
  Node::State s = n->state.load();
  if (s != Node::State::queued && s != Node::State::listing) return;
  if (s == Node::State::queued && claim(n)) {
    list_here(n);
    return;
  }
  // While a worker lists n, the caller lends a hand: with a large directory, and, in a pool of
  // two or fewer workers, with the next directory queued (on few cores it would otherwise sit
  // idle; kCallerHelpsUpTo says why no more).
  Lock lock(mutex_, std::defer_lock);
  lock_soon(lock);
  while (n->state.load() == Node::State::listing || n->state.load() == Node::State::queued) {
    Node* todo = nullptr;
    if (n->state.load() == Node::State::queued && claim(n)) {
      todo = n;
    } else if (help_somewhere(lock)) {
      continue;
    } else if (active_ <= kCallerHelpsUpTo) {
      while (!todo && !heap_.empty()) {
        Node* top = pop_task();
        if (claim(top)) todo = top;
      }
    }
    if (!todo) {
      awaited_ = n;
      done_cv_.wait(lock);
      awaited_ = nullptr;
      continue;
    }
    lock.unlock();
    list_here(todo);
    lock_soon(lock);
    if (todo == n) return;
  }
}

// Lists a directory the caller claimed, on the caller's thread, without the lock. When memory runs
// out the directory goes back unlisted and the exception goes on to the program, whose records
// are what could not be held.
void Pool::list_here(Node* n) {
  Result r;
  try {
    r = read_here(n);
  } catch (...) {
    Lock lock(mutex_);
    give_back(n, r);
    throw;
  }
  Lock lock(mutex_, std::defer_lock);
  lock_soon(lock);
  try {
    publish(n, r, false);
  } catch (...) {
    give_back(n, r);
    throw;
  }
}

// The caller's own read, without the lock. When descriptors run out the search falls back to
// reading one directory at a time: the workers are stopped, which closes every descriptor they
// held, and the read is tried again.
Pool::Result Pool::read_here(Node* n) {
  Result r = read(n);
  if (!r.out_of_descriptors) return r;
  stop();
  r = read(n);
  if (r.out_of_descriptors) out_of_descriptors();
  return r;
}

// Even alone the search has no descriptor to open a directory with: the program holds them all.
// Going on would give totals that leave directories out, so the run ends here, saying why.
void Pool::out_of_descriptors() {
  end_process(1, std::string("no file descriptor is left to read a directory with: ") + std::strerror(EMFILE));
}

Listing Pool::read_again(const Node* n) {
  int fd = n->parent ? open_by_chain(n) : root_fd_;
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
    stop();
    fd = open_by_chain(n);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) out_of_descriptors();
  }
  if (fd < 0) return {};
  folder::DirectoryRead r;
  thread_local folder::DirentBuffer buffer;
  folder::read_directory(fd, fs_, n->self, parent_meta(n), buffer, r, fd == root_fd_);
  if (fd != root_fd_) close(fd);
  return std::move(r.listing);
}

Listing Pool::take(Node* n) {
  ensure_listed(n);
  switch (n->state.load()) {
    case Node::State::listed: {
      Listing out = std::move(n->listing);
      n->listing = Listing{};
      n->state.store(Node::State::taken, std::memory_order_release);  // no other thread waits on it
      const std::size_t before = held_bytes_.fetch_sub(out.bytes());
      if (before >= options_.budget_bytes && before - out.bytes() < options_.budget_bytes) {
        std::lock_guard lock(mutex_);
        if (idle_ > 0) work_cv_.notify_all();
      }
      return out;
    }
    case Node::State::taken:  // searched a second time: read it again
      return read_again(n);
    case Node::State::foreign: {  // another file system: searched as empty
      Listing empty;
      empty.readable = true;
      return empty;
    }
    default:
      return {};
  }
}

Pool::Spare Pool::take_spare() {
  std::unique_lock lock(spare_mutex_, std::try_to_lock);  // busy: a new one costs no more
  if (!lock.owns_lock() || spares_.empty()) return {};
  Spare spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

void Pool::recycle(Listing&& spent) {
  const std::size_t bytes = spent.bytes();
  Spare spare{std::move(spent.entries), std::move(spent.names)};
  spent = Listing{};
  if (spare.entries.capacity() == 0 || bytes > kSpareBytes) return;
  returned_.push_back(std::move(spare));  // within the capacity reserved
  if (returned_.size() < kSpareBatch) return;
  {
    std::lock_guard lock(spare_mutex_);
    for (Spare& s : returned_) {
      if (spares_.size() == spares_.capacity()) break;
      spares_.push_back(std::move(s));
    }
  }
  returned_.clear();  // those that found no room are freed here
}

Listing Pool::list(std::string_view dir) {
  if (!started_ && base_ > 0) {
    std::lock_guard lock(mutex_);
    start_workers();
  }
  Node* n = resolver_.resolve(dir);
  if (!n) return {};
  return take(n);
}

}  // namespace pc::dos::read_ahead
