/*
 * Answers queries on a loaded tree without changing it. A path is followed one component at a
 * time, each shown name turned back into its stored form and looked up among the parent's
 * subdirectories. A listing goes the other way, from stored names to shown ones. Directories are
 * passed as indices into directories_, with -1 for not found.
 */
#include "dos/export/export_tree.h"

#include <algorithm>
#include <optional>

#include "dos/dos.h"
#include "dos/name_mapping.h"

namespace pc::dos::du_export {
ExportTree::ExportTree() = default;
ExportTree::~ExportTree() = default;

std::int64_t ExportTree::find_subdirectory(std::uint32_t dir, std::string_view name) const {
  const Directory& d = directories_[dir];
  const auto first = subdirs_.begin() + d.subdirs_first, last = first + d.subdirs_count;
  // Relies on the run being sorted by this same comparison. It gives the first name not below the
  // one sought, so equality is still to be checked.
  const auto it = std::lower_bound(first, last, name, [&](std::uint32_t n, std::string_view v) { return node(n).name_view() < v; });
  if (it == last || node(*it).name_view() != name) return -1;
  return node(*it).directory;
}

std::int64_t ExportTree::find(const std::vector<std::string_view>& components) const {
  // Signed and 64 bits wide, to hold any 32-bit index as well as -1. With no components the root
  // itself is the answer.
  std::int64_t dir = root();
  for (std::string_view c : components) {
    dir = find_shown(static_cast<std::uint32_t>(dir), c);
    if (dir < 0) return -1;
  }
  return dir;
}

std::int64_t ExportTree::find_shown(std::uint32_t dir, std::string_view component) const {
  if (maps_to_itself(component)) return find_subdirectory(dir, component);
  const std::optional<std::string> stored = stored_name(component);
  return stored ? find_subdirectory(dir, *stored) : -1;
}

Listing ExportTree::listing(std::uint32_t dir) const {
  Listing out;
  out.readable = true;
  const Directory& d = directories_[dir];
  const Directory& parent = directories_[d.parent];
  // Sized once and filled in place: the directory search lists every directory of the tree.
  std::size_t name_bytes = sizeof ".." + sizeof ".";
  // Each name takes its length and a NUL: files "a" and "bc" make 5 + 2 + 3 = 10 bytes. Stored
  // lengths are counted, so a longer shown name merely makes the string grow.
  for (std::uint32_t i = d.first; i < d.first + d.count; ++i) name_bytes += node(i).name_length + std::size_t{1};
  out.names.reserve(name_bytes);
  out.entries.resize(d.count + std::size_t{2});
  const auto put_name = [&](Entry& e, std::string_view name) {
    e.name_offset = static_cast<std::uint32_t>(out.names.size());
    e.name_length = static_cast<std::uint32_t>(name.size());
    out.names.append(name);
    out.names.push_back('\0');
  };
  Entry* e = out.entries.data();
  // In the root both entries carry the same date, as it is its own parent.
  for (const auto& [name, from] : {std::pair<std::string_view, const Directory*>{".", &d}, {"..", &parent}}) {
    e->attrib = _A_SUBDIR;
    e->wr_date = from->wr_date;
    e->wr_time = from->wr_time;
    put_name(*e++, name);
  }
  for (std::uint32_t i = d.first; i < d.first + d.count; ++i, ++e) {
    const Node& n = node(i);
    e->attrib = n.attrib;
    e->wr_time = n.wr_time;
    e->wr_date = n.wr_date;
    e->size = n.size;
    e->device = n.device;
    e->inode = n.inode;
    e->links = n.links;
    if (n.shown_as_stored) put_name(*e, n.name_view());
    else put_name(*e, program_name(n.name_view()));
  }
  return out;
}

}  // namespace pc::dos::du_export
