// A FAT12, FAT16 or FAT32 disk image as a drive (bare, or the first FAT partition of an MBR disk).
// The image is only ever read. Its boot sector is checked when it is opened; damage found later,
// in a directory, makes that directory unreadable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/drive.h"

namespace pc::dos {

// Opens the image at `path` read-only. On failure returns null and puts a one-line reason in
// `error`.
std::unique_ptr<Drive> open_fat_image(const std::string& path, std::string& error);

// The same over an image held in memory.
std::unique_ptr<Drive> open_fat_image_bytes(std::vector<std::uint8_t> bytes, std::string& error);

}  // namespace pc::dos
