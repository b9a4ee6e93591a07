// A FAT12, FAT16 or FAT32 disk image as a drive (bare, or the first FAT partition of an MBR disk).
#pragma once

#include <memory>
#include <string>

#include "dos/drive.h"

namespace pc::dos {

// Opens the image at `path` read-only. On failure returns null and puts a one-line reason in
// `error`.
std::unique_ptr<Drive> open_fat_image(const std::string& path, std::string& error);

}  // namespace pc::dos
