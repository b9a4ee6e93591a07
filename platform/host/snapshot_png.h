// Snapshots: a picture of the screen as an 8-bit palette PNG with the 16 EGA colours.
#pragma once

#include <string>

#include "machine/frame.h"

namespace pc {

// Writes `picture` to `path`. On failure returns false and says why.
bool write_snapshot_png(const std::string& path, const Frame& picture, std::string& why);

}  // namespace pc
