// Snapshots: a picture of the screen as an 8-bit palette PNG with the 16 EGA colours.
#pragma once

#include <string>

#include "frame/frame.h"

namespace pc {

// Writes `picture` as the file `name` in the folder open as `folder_fd`. The PNG goes into a new
// temporary file in that folder and is renamed over `name` once it is complete, so the name never
// holds half a picture and a failed write leaves nothing behind. A symbolic link at `name` is
// refused and stays as it is; nothing outside the folder is written. On failure returns false and
// says why, naming the file as `shown` (its path for the user).
bool write_snapshot_png(int folder_fd, const std::string& name, const std::string& shown,
                        const Frame& picture, std::string& why);

// Writes `picture` as a PNG to the open descriptor `fd` (standard output, say), in full, after
// whatever was written there before. On failure returns false and says why, naming it `shown`.
bool write_snapshot_png_to(int fd, const std::string& shown, const Frame& picture, std::string& why);

}  // namespace pc
