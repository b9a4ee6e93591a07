/*
 * Shares the examining of one directory among threads: its reader queues chunks with hand_out and
 * closes the queue with finish, while other threads run help on it. The queue and its counters
 * change only under the job's mutex; a chunk's results are written outside it.
 */
#include "dos/read_ahead/large_directory.h"

#include <algorithm>

namespace pc::dos::read_ahead {

void help(LargeDirectory& job) {
  for (;;) {
    LargeDirectory::Chunk* c;
    {
      std::lock_guard lock(job.mutex);
      if (job.next == job.chunks.size()) return;
      // Advancing next under the lock gives the chunk to one thread; the pointer stays valid
      // because push_back on a deque moves no element.
      c = &job.chunks[job.next++];
    }
    folder::examine_names(job.fd, *job.fs, c->names, 0, c->names.offsets.size(), *job.self, *job.parent, c->meta,
                          c->found);
    std::lock_guard lock(job.mutex);
    if (++job.done == job.chunks.size() && !job.reading) job.all_done.notify_all();
  }
}

void finish(LargeDirectory& job) {
  {
    std::lock_guard lock(job.mutex);
    // From here on the last chunk done notifies; if all were done earlier, the wait's predicate is
    // already true.
    job.reading = false;
  }
  help(job);
  std::unique_lock lock(job.mutex);
  job.all_done.wait(lock, [&job] { return job.done == job.chunks.size(); });
}

bool hand_out(LargeDirectory& job, const folder::Names& names, std::size_t& handed, bool last) {
  const std::size_t count = names.offsets.size();
  std::deque<LargeDirectory::Chunk> ready;
  // With 600 names and handed at 0 this makes two chunks of 256; the other 88 wait for more names
  // or for last.
  for (; count - handed >= LargeDirectory::kChunk || (last && handed < count);) {
    const std::size_t to = std::min(count, handed + LargeDirectory::kChunk);
    LargeDirectory::Chunk& c = ready.emplace_back();
    c.first = handed;
    const std::uint32_t base = names.offsets[handed];
    const std::size_t end = to < count ? names.offsets[to] : names.text.size();
    c.names.readable = true;
    c.names.text.assign(names.text, base, end - base);
    c.names.offsets.reserve(to - handed);
    for (std::size_t i = handed; i < to; ++i) c.names.offsets.push_back(names.offsets[i] - base);
    c.meta.resize(to - handed);
    c.found.resize(to - handed);
    handed = to;
  }
  if (ready.empty()) return false;
  std::lock_guard lock(job.mutex);
  for (LargeDirectory::Chunk& c : ready) job.chunks.push_back(std::move(c));
  return true;
}

JobState state_of(LargeDirectory& job) {
  std::lock_guard lock(job.mutex);
  return {job.next < job.chunks.size(), !job.reading};
}

}  // namespace pc::dos::read_ahead
