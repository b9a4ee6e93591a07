/*
 * Passes each call straight on to the pool, which holds all the state, so that users of ReadAhead
 * need only the forward declaration of Pool.
 */
#include "dos/read_ahead.h"

#include "dos/read_ahead/pool.h"

namespace pc::dos {

ReadAhead::ReadAhead(int root_fd, ReadAheadOptions options)
    : pool_(std::make_unique<read_ahead::Pool>(root_fd, std::move(options))) {}
// Defined here because destroying the unique_ptr needs Pool to be complete, which it is only after
// pool.h.
ReadAhead::~ReadAhead() = default;

Listing ReadAhead::list(std::string_view dir) { return pool_->list(dir); }
void ReadAhead::recycle(Listing&& spent) { pool_->recycle(std::move(spent)); }
void ReadAhead::stop() { pool_->stop(); }

unsigned ReadAhead::running_workers() { return pool_->running_workers(); }
unsigned ReadAhead::pool_size() { return pool_->pool_size(); }
unsigned ReadAhead::peak_pool_size() { return pool_->peak_pool_size(); }
unsigned ReadAhead::held_descriptors() { return pool_->held_descriptors(); }
std::uint64_t ReadAhead::resolve_byte_steps() const { return pool_->resolve_byte_steps(); }

}  // namespace pc::dos
