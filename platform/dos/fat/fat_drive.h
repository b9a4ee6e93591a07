// A FAT12, FAT16 or FAT32 disk image as a drive (bare, or the first FAT partition of an MBR disk).
// The image is only ever read. Its boot sector is checked when it is opened; damage found later,
// in a directory, makes that directory unreadable, or ends it where its cluster chain breaks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/drive.h"

namespace pc::dos {

// Opens the image at `path` read-only. On failure returns null and puts a one-line reason in
// `error`.
std::unique_ptr<Drive> open_fat_image(const std::string& path, std::string& error);

// The same over an image held in memory.
std::unique_ptr<Drive> open_fat_image_bytes(std::vector<std::uint8_t> bytes, std::string& error);

// The work a FAT drive has done since it was opened, for tests that show it grows with the
// image's entries, not with their depth or how often their names repeat.
struct FatDriveWork {
  std::uint64_t slots_read = 0;   // 32-byte directory entries looked at
  std::uint64_t names_tried = 0;  // names looked up among a directory's, to list each once
  std::uint64_t bytes_held = 0;   // what the drive keeps between listings, about
};

// The work of `drive`; nothing when it is no drive these functions opened.
std::optional<FatDriveWork> fat_drive_work(Drive& drive);

}  // namespace pc::dos
