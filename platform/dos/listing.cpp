/*
 * Appends entries to a listing, locating names by offset so that growth of the block invalidates
 * none.
 */
#include "dos/listing.h"

namespace pc::dos {

void Listing::add(std::string_view name, const Entry& meta) {
  Entry e = meta;
  e.name_offset = static_cast<std::uint32_t>(names.size());
  e.name_length = static_cast<std::uint32_t>(name.size());
  names.append(name);
  names.push_back('\0');
  entries.push_back(e);
}

}  // namespace pc::dos
