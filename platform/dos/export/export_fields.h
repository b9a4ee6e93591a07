// What a disk-usage export written by Quarlix holds beyond the fields that ncdu and gdu know, so
// that reading it back shows the drive exactly as the scan that wrote it. Other readers ignore
// these fields; the reader here and the writer share their names and the rules below.
//
// In the metadata object, the drive:
//   quarlix_drive            its letter, "A" to "Z"
//   quarlix_sector_bytes     bytes per sector
//   quarlix_cluster_sectors  sectors per cluster
//   quarlix_total_clusters   clusters in all, used and free
//   quarlix_free_clusters    clusters free
// In an entry's info object, each only where the rule without it would give another value:
//   quarlix_attrib  the DOS attribute byte (otherwise derived_attributes below)
//   quarlix_stamp   the DOS date and time words as date << 16 | time (otherwise those of "mtime")
//   quarlix_files_before  for a directory: how many of its parent's files the drive listed before
//                   it (otherwise it comes after them all; the writer puts the files of a
//                   directory first, as the scan's walk reaches subdirectories only later)
//   quarlix_size    the size the program sees, in bytes (otherwise, in an export whose metadata
//                   has quarlix_drive, the smaller of "asize" and "dsize": a file's length, or its
//                   allocated space when that is less; in any other export "dsize")
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/dos.h"

namespace pc::dos::du_export {

inline constexpr std::string_view kDriveField = "quarlix_drive";
inline constexpr std::string_view kSectorBytesField = "quarlix_sector_bytes";
inline constexpr std::string_view kClusterSectorsField = "quarlix_cluster_sectors";
inline constexpr std::string_view kTotalClustersField = "quarlix_total_clusters";
inline constexpr std::string_view kFreeClustersField = "quarlix_free_clusters";
inline constexpr std::string_view kAttribField = "quarlix_attrib";
inline constexpr std::string_view kStampField = "quarlix_stamp";
inline constexpr std::string_view kSizeField = "quarlix_size";
inline constexpr std::string_view kFilesBeforeField = "quarlix_files_before";

// The attributes an entry of an export gets from its other fields: directory or archive; hidden
// for a name that starts with "."; read-only for a mode without the owner's write bit; system for
// something that is neither a file nor a directory ("notreg").
inline std::uint8_t derived_attributes(bool directory, std::string_view name, bool has_mode, std::uint32_t mode,
                                       bool notreg) {
  std::uint8_t a = directory ? _A_SUBDIR : _A_ARCH;
  if (!name.empty() && name[0] == '.') a |= _A_HIDDEN;
  if (has_mode && !(mode & 0200)) a |= _A_RDONLY;
  if (!directory && notreg) a |= _A_SYSTEM;
  return a;
}

}  // namespace pc::dos::du_export
