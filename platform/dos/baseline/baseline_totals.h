// An earlier scan of the drive, read from a disk-usage export, reduced to its directories' totals:
// what the program compares the drive's directories with to show what grew.
//
// The totals are counted by the rule the program's scan counts a drive with: each file's size as
// the drive counts it (Drive::SizeRule: on a file system the smaller of "asize" and "dsize" where
// both are given, else "dsize"; on an export drive the export's own size, in the clusters of the
// drive Quarlix recorded if it records one) rounded up to whole clusters of the drive and at
// least one, a file with several
// links once (at its first link in the order the scan walks: a directory's own files, then its
// subdirectories in name order), and one cluster for each subdirectory. So an export of a tree,
// set against a scan of that same tree, gives every directory the total the scan gives it,
// whichever program wrote the export.
//
// Names are matched as the drive compares them: byte for byte, or without regard to the case of
// ASCII letters (a FAT image); in both cases as the program sees them (name_mapping.h).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drive.h"
#include "dos/export/export_input.h"
#include "dos/export/export_tree.h"

namespace pc::dos::baseline {

class Totals {
 public:
  // Reads the export from `input` with sizes counted by `rule` in clusters of `cluster` bytes (0:
  // whole bytes). On failure returns null with a one-line reason in `error`.
  static std::unique_ptr<Totals> load(du_export::ExportInput& input, std::uint64_t cluster, Drive::SizeRule rule,
                                      bool fold_case, std::string& error);

  // Several baselines under one root (a pattern of exports, export_set.h): a directory `names[i]`
  // for each of `parts`, holding that part's tree and taking one cluster of `cluster` bytes. Its
  // date is the earliest of theirs, so that what grew since then takes them all in.
  static std::unique_ptr<Totals> gather(const std::vector<std::string>& names,
                                        std::vector<std::unique_ptr<Totals>> parts, std::uint64_t cluster);

  static constexpr std::uint32_t root() { return du_export::ExportTree::root(); }
  // The directory at `path`, components separated by backslashes below the root ("" for the
  // root, "DOS\UTIL"), or -1 when the export has none there.
  std::int64_t find(std::string_view path) const;
  // Bytes of the directory's whole subtree, and of the directory alone: its files and one
  // cluster for each subdirectory.
  std::uint64_t total(std::uint32_t dir) const { return total_[dir]; }
  std::uint64_t own(std::uint32_t dir) const { return own_[dir]; }
  // Its subdirectories, in ascending byte order of their names as the program sees them.
  std::size_t subdirectory_count(std::uint32_t dir) const { return child_begin_[dir + 1] - child_begin_[dir]; }
  std::uint32_t subdirectory(std::uint32_t dir, std::size_t n) const { return children_[child_begin_[dir] + n]; }
  // Its name as the program sees it ("" for the root).
  const std::string& name(std::uint32_t dir) const { return names_[dir]; }
  std::size_t directory_count() const { return total_.size(); }
  // When the scan was made: the export's timestamp, or the export file's modification time.
  std::time_t made() const { return made_; }

 private:
  Totals() = default;

  bool fold_case_ = false;
  std::time_t made_ = 0;
  std::vector<std::uint64_t> own_, total_;
  std::vector<std::string> names_;
  std::vector<std::uint32_t> children_;     // each directory's subdirectories, side by side
  std::vector<std::size_t> child_begin_;    // where each directory's run begins; one more at the end
};

}  // namespace pc::dos::baseline
