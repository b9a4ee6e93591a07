// Listing a folder drive's directories, reading ahead.
//
// A pool of worker threads lists directories and reads their entries' metadata before the program
// asks for them, in the order a depth-first walk in name order would ask (the order the program's
// scanner walks the tree; read_ahead/walk_order.h). Whatever order the program really asks in,
// each request gets exactly what a one-at-a-time search would: a directory not yet read ahead is
// read on the caller's thread. Read-ahead stops while the listings it holds exceed a memory
// budget, and workers end once the whole tree has been read; a descriptor is held only while a
// directory still has subdirectories to open through it. Besides the listings it keeps a small
// index record per directory (name, place in the walk), about what the program's own tree list
// costs per directory. The options are in read_ahead/options.h, the pool in read_ahead/pool.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "dos/listing.h"
#include "dos/read_ahead/options.h"

namespace pc::dos {

namespace read_ahead {
class Pool;
}

class ReadAhead final {
 public:
  // Takes ownership of `root_fd`, the drive's root directory.
  ReadAhead(int root_fd, ReadAheadOptions options);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The listing of `dir`, a DOS path below the root ("" the root, "DOS\UTIL" below it; names
  // compare exactly). Called from one thread only, the program's.
  Listing list(std::string_view dir);
  // Takes back a listing the program is done with (from the same thread as list()): its storage
  // goes to the next directories read, up to the bounds read_ahead/pool.h sets (kSpareBytes a
  // listing, kSpares listings held), and is freed otherwise. A listing is made on a worker's
  // thread, and freeing it on the program's would cost that thread's heap lock, which the worker
  // is busy taking for its next one.
  void recycle(Listing&& spent);
  // Stops the workers and joins them, and closes the descriptors they held open for directories
  // still to be read; list() goes on working, reading on the caller's thread. Safe to call again;
  // the destructor calls it.
  void stop();

  // The pool's own counters, for tests: worker threads still running, the size the pool is at and
  // the largest it has been, and descriptors held besides the root's.
  unsigned running_workers();
  unsigned pool_size();
  unsigned peak_pool_size();
  unsigned held_descriptors();
  // Bytes of request paths that resolving them has looked at one by one (the part already known
  // from the request before is checked a block at a time): for tests, which show it grows with
  // the names a walk adds, not with the depth they lie at.
  std::uint64_t resolve_byte_steps() const;

 private:
  std::unique_ptr<read_ahead::Pool> pool_;
};

}  // namespace pc::dos
