// A directory with many entries is examined by every thread that is free, in chunks: alone, one
// worker would hold back the whole walk behind it. Its chunks are handed out while its names are
// still being read (on a cold disk reading the names of tens of thousands of entries takes a good
// part of a second), so each chunk has its names, and its results, to itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "dos/folder_read.h"
#include "dos/listing.h"

namespace pc::dos::read_ahead {

// A directory is read in chunks once it has this many names.
inline constexpr std::size_t kSplitAt = 2048;

struct LargeDirectory {
  static constexpr std::size_t kChunk = 256;
  struct Chunk {
    std::size_t first = 0;  // the directory's index of its first name
    folder::Names names;
    std::vector<Entry> meta;
    std::vector<folder::Found> found;
  };
  int fd = -1;
  const folder::FileSystem* fs = nullptr;
  const Entry* self = nullptr;
  const Entry* parent = nullptr;
  std::mutex mutex;  // guards what follows
  std::condition_variable all_done;
  std::deque<Chunk> chunks;  // handed out in order; a deque keeps those handed out in place
  std::size_t next = 0;      // the next chunk to examine
  std::size_t done = 0;      // chunks examined
  bool reading = true;       // more chunks may come
};

// Examines chunks of `job` until none is waiting.
void help(LargeDirectory& job);
// Ends the job's reading, and returns once every chunk handed out has been examined, helping.
void finish(LargeDirectory& job);
// Hands the names read since `handed` to `job` in whole chunks, and the rest too when `last`;
// true when it handed any.
bool hand_out(LargeDirectory& job, const folder::Names& names, std::size_t& handed, bool last);
// Whether `job` has chunks waiting, and whether its reading has ended.
struct JobState {
  bool waiting, ended;
};
JobState state_of(LargeDirectory& job);

}  // namespace pc::dos::read_ahead
