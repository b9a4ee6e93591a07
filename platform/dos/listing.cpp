#include "dos/listing.h"

namespace pc::dos {

void PackedListing::add(std::string_view name, const PackedEntry& meta) {
  PackedEntry e = meta;
  e.name_offset = static_cast<std::uint32_t>(names.size());
  e.name_length = static_cast<std::uint32_t>(name.size());
  names.append(name);
  names.push_back('\0');
  entries.push_back(e);
}

PackedListing pack(const Listing& listing) {
  PackedListing out;
  out.readable = listing.readable;
  out.entries.reserve(listing.entries.size());
  for (const Entry& e : listing.entries) {
    PackedEntry meta;
    meta.attrib = e.attrib;
    meta.wr_time = e.wr_time;
    meta.wr_date = e.wr_date;
    meta.size = e.size;
    meta.device = e.device;
    meta.inode = e.inode;
    meta.links = e.links;
    out.add(e.name, meta);
  }
  return out;
}

Listing unpack(const PackedListing& packed) {
  Listing out;
  out.readable = packed.readable;
  out.entries.reserve(packed.entries.size());
  for (const PackedEntry& p : packed.entries) {
    Entry e;
    e.name = std::string(packed.name(p));
    e.attrib = p.attrib;
    e.wr_time = p.wr_time;
    e.wr_date = p.wr_date;
    e.size = p.size;
    e.device = p.device;
    e.inode = p.inode;
    e.links = p.links;
    out.entries.push_back(std::move(e));
  }
  return out;
}

}  // namespace pc::dos
