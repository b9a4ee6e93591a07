/*
 * Turns an export into per-directory byte totals and answers path lookups on them. Loading tallies
 * file sizes through a callback while the export is parsed, then lays the subdirectories out in
 * one flat array, settles files with several links, and sums subtrees upward. Directories are
 * plain indices with the root at 0, shared by the name, size and child arrays, so these must stay
 * in step. The child runs have to be sorted by name before links are settled, and the subtree sums
 * come last because both earlier steps still add to the directories' own sizes. Gathering splices
 * finished results under a new root by shifting their indices.
 */
#include "dos/baseline/baseline_totals.h"

#include <algorithm>

#include "dos/export/export_input.h"
#include "dos/export/export_read.h"
#include "dos/linked_files.h"
#include "dos/name_mapping.h"

namespace pc::dos::baseline {
namespace {

using du_export::ExportTree;
using du_export::Node;

char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only ASCII a to z fold, so bytes of any other character must match exactly.
bool same_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

// A file with several links, counted only at its first link in the scan's order.
struct LinkedFile {
  std::uint32_t directory;
  // Device and inode together identify the file; bytes is already rounded to clusters, so it can
  // be added as it stands.
  std::uint64_t device, inode, bytes;
};

}  // namespace

std::unique_ptr<Totals> Totals::load(du_export::ExportInput& input, std::uint64_t cluster, Drive::SizeRule rule,
                                     bool fold_case, std::string& error) {
  // With a cluster of 0 the unit is one byte, so each subdirectory then adds a single byte to its
  // parent.
  const std::uint64_t unit = cluster ? cluster : 1;
  std::vector<std::uint64_t> own;
  std::vector<LinkedFile> linked;
  const ExportTree::FileSink sink = [&](std::uint32_t directory, const Node& file, const ExportTree::FileSizes& given) {
    // Files arrive before the number of directories is known, so the array grows to the highest
    // index seen so far.
    if (own.size() <= directory) own.resize(directory + std::size_t{1}, 0);
    std::uint64_t size = static_cast<std::uint64_t>(std::max<std::int64_t>(file.size, 0));
    if (rule == Drive::SizeRule::as_exported) {
      if (given.recorded_cluster) size = du_export::whole_clusters(size, given.recorded_cluster);
    } else if (!given.has_own_size && given.has_length && given.has_blocks) {
      // With a length of 5000, 8192 bytes of blocks and a unit of 4096, the smaller 5000 is taken
      // and then rounded up to 8192.
      size = std::min(given.length, given.blocks);
    }
    const std::uint64_t bytes = du_export::whole_clusters(size, unit);
    // Which link counts depends on the name order of the directories, unknown until the whole tree
    // is read, so these files are set aside.
    if (file.links > 1)
      linked.push_back({directory, file.device, file.inode, bytes});
    else
      own[directory] += bytes;
  };
  std::unique_ptr<ExportTree> tree = du_export::load_export_directories(input, input.modified(), error, sink);
  if (!tree) return nullptr;

  auto totals = std::unique_ptr<Totals>(new Totals);
  Totals& t = *totals;
  t.fold_case_ = fold_case;
  t.made_ = tree->has_timestamp() ? static_cast<std::time_t>(tree->timestamp()) : input.modified();
  const auto& dirs = tree->directories();
  const std::size_t count = dirs.size();
  // Directories after the last one that held a file have no slot yet.
  own.resize(count, 0);
  t.names_.assign(count, std::string());

  // Every entry of a tree that keeps its directories alone is a subdirectory: one cluster in its
  // parent, and its name as the program sees it.
  t.child_begin_.assign(count + 1, 0);
  for (std::uint32_t d = 0; d < count; ++d) {
    own[d] += dirs[d].count * unit;
    // Running sums: child counts 2, 0, 1 give 0, 2, 2, 3, so directory d's run is the half-open
    // range from entry d to entry d + 1.
    t.child_begin_[d + 1] = t.child_begin_[d] + dirs[d].count;
    for (std::uint32_t i = dirs[d].first; i < dirs[d].first + dirs[d].count; ++i) {
      const Node& n = tree->node(i);
      t.names_[n.directory] = n.shown_as_stored ? std::string(n.name_view()) : program_name(n.name_view());
      t.children_.push_back(n.directory);
    }
  }
  for (std::uint32_t d = 0; d < count; ++d) {
    const auto first = t.children_.begin() + static_cast<std::ptrdiff_t>(t.child_begin_[d]);
    const auto last = t.children_.begin() + static_cast<std::ptrdiff_t>(t.child_begin_[d + 1]);
    std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) { return t.names_[a] < t.names_[b]; });
  }

  if (!linked.empty()) {
    // The scan's order: each directory's files, then its subdirectories in name order, depth
    // first.
    std::vector<std::uint32_t> rank(count, 0);
    std::vector<std::uint32_t> stack{root()};
    for (std::uint32_t next = 0; !stack.empty(); ++next) {
      const std::uint32_t d = stack.back();
      stack.pop_back();
      rank[d] = next;
      // Pushed last to first, so that the first name is popped next and its whole subtree is
      // ranked before its sibling.
      for (std::size_t n = t.subdirectory_count(d); n-- > 0;) stack.push_back(t.subdirectory(d, n));
    }
    // Stable, so links within one directory keep the order in which the export listed them.
    std::stable_sort(linked.begin(), linked.end(),
                     [&](const LinkedFile& a, const LinkedFile& b) { return rank[a.directory] < rank[b.directory]; });
    LinkedFiles counted;
    for (const LinkedFile& f : linked)
      if (counted.first_link({f.device, f.inode})) own[f.directory] += f.bytes;
  }

  // A directory's index is above its parent's (directories are numbered as they open), so one
  // pass from the last adds each subtree into its parent.
  t.total_ = own;
  // With parents 0, 0, 1 for directories 0 to 2, directory 2 is added into 1 first, and 1 then
  // carries it into 0.
  for (std::size_t d = count; d-- > 1;) t.total_[dirs[d].parent] += t.total_[d];
  t.own_ = std::move(own);
  return totals;
}

std::unique_ptr<Totals> Totals::gather(const std::vector<std::string>& names,
                                       std::vector<std::unique_ptr<Totals>> parts, std::uint64_t cluster) {
  auto totals = std::unique_ptr<Totals>(new Totals);
  Totals& t = *totals;
  const std::size_t n = parts.size();
  t.fold_case_ = n > 0 && parts[0]->fold_case_;
  t.made_ = n > 0 ? parts[0]->made_ : 0;
  t.own_.push_back(n * (cluster ? cluster : 1));
  t.total_.push_back(t.own_[0]);
  t.names_.emplace_back();
  // The root's run is reserved at the front, so the parts' children can be appended behind it
  // without breaking it up.
  t.children_.resize(n);
  t.child_begin_ = {0, n};
  for (std::size_t i = 0; i < n; ++i) {
    Totals& part = *parts[i];
    const auto base = static_cast<std::uint32_t>(t.total_.size());
    const std::size_t children_base = t.children_.size();
    t.made_ = std::min(t.made_, part.made_);
    t.children_[i] = base;
    t.total_[0] += part.total_[root()];
    t.own_.insert(t.own_.end(), part.own_.begin(), part.own_.end());
    t.total_.insert(t.total_.end(), part.total_.begin(), part.total_.end());
    // A part's own root has no name of its own, so it takes its name here, before the names are
    // moved out and the part is left unusable.
    part.names_[root()] = program_name(names[i]);
    for (std::string& name : part.names_) t.names_.push_back(std::move(name));
    for (const std::uint32_t child : part.children_) t.children_.push_back(base + child);
    // The closing entry equals the start of this part's first run, so it is dropped before the
    // part's entries, which bring their own closing one. For a first part with entries 0, 2, 2, 2
    // among two parts, 0, 2 becomes 0, 2, 4, 4, 4.
    t.child_begin_.pop_back();
    for (const std::size_t begin : part.child_begin_) t.child_begin_.push_back(children_base + begin);
  }
  // Only the root's run needs sorting: the runs inside each part were sorted at loading and
  // shifting indices leaves their order alone.
  std::sort(t.children_.begin(), t.children_.begin() + static_cast<std::ptrdiff_t>(n),
            [&](std::uint32_t a, std::uint32_t b) { return t.names_[a] < t.names_[b]; });
  return totals;
}

std::int64_t Totals::find(std::string_view path) const {
  std::uint32_t at = root();
  while (!path.empty()) {
    const std::size_t cut = path.find('\\');
    const std::string_view component = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    // Leading, trailing and doubled backslashes give empty components, so "\DOS\UTIL\" finds the
    // same directory as "DOS\UTIL".
    if (component.empty()) continue;
    std::int64_t found = -1;
    const std::size_t n = subdirectory_count(at);
    // The runs are in byte order, which is not the order of folded names, so a binary search could
    // miss a match; the scan takes the first one in byte order.
    if (fold_case_) {
      for (std::size_t i = 0; i < n && found < 0; ++i)
        if (same_folded(names_[subdirectory(at, i)], component)) found = subdirectory(at, i);
    } else {
      const auto first = children_.begin() + static_cast<std::ptrdiff_t>(child_begin_[at]);
      const auto last = first + static_cast<std::ptrdiff_t>(n);
      const auto it = std::lower_bound(first, last, component,
                                       [&](std::uint32_t d, std::string_view c) { return names_[d] < c; });
      if (it != last && names_[*it] == component) found = *it;
    }
    if (found < 0) return -1;
    at = static_cast<std::uint32_t>(found);
  }
  return at;
}

}  // namespace pc::dos::baseline
