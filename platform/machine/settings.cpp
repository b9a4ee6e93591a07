/*
 * Collects the settings in one pass over the environment and stops at the first value it cannot
 * use, handing back a message instead of settings. Paths and names are taken as they stand,
 * without a look at the disk; only numbers and values from a fixed set are checked. Nothing here
 * prints or ends the process: the caller decides that from the empty optional.
 */
#include "machine/settings.h"

#include <charconv>
#include <cstdlib>
#include <system_error>
#include <string_view>

namespace pc {
namespace {

// An unset variable and one set to nothing both come back empty, so the checks below cannot tell
// them apart.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

SettingsResult settings_from_environment() {
  Settings settings;
  settings.drive = environment("QUARLIX_DRIVE");
  settings.baseline = environment("QUARLIX_BASELINE");
  settings.script = environment("QUARLIX_SCRIPT");
  settings.snapshots = environment("QUARLIX_SNAPSHOTS");
  settings.trace = environment("QUARLIX_TRACE");
  settings.export_path = environment("QUARLIX_EXPORT");

  settings.export_parts = environment("QUARLIX_EXPORT_PARTS");
  const std::string part_bytes = environment("QUARLIX_EXPORT_PART_BYTES");
  // The size counts only along with a folder of parts; without one, even a malformed size is
  // ignored.
  if (!settings.export_parts.empty() && !part_bytes.empty()) {
    const auto [end, fault] =
        std::from_chars(part_bytes.data(), part_bytes.data() + part_bytes.size(), settings.export_part_bytes);
    // Stopping short is an error too: "64k" parses as 64 but leaves the k unread.
    if (fault != std::errc() || end != part_bytes.data() + part_bytes.size()) {
      return {std::nullopt, "QUARLIX_EXPORT_PART_BYTES must be a number of bytes, not \"" + part_bytes + "\""};
    }
  }

#ifdef __EMSCRIPTEN__
  settings.export_root = environment("QUARLIX_EXPORT_ROOT");
  const std::string optional = environment("QUARLIX_EXPORT_OPTIONAL");
  if (optional == "1") {
    settings.export_optional = true;
  } else if (!optional.empty()) {
    return {std::nullopt, "QUARLIX_EXPORT_OPTIONAL must be 1 or unset, not \"" + optional + "\""};
  }
#endif

  const std::string video = environment("QUARLIX_VIDEO");
  if (video.empty() || video == "window") {
    settings.video = Video::window;
  } else if (video == "headless") {
    settings.video = Video::headless;
  } else if (video == "none") {
    settings.video = Video::none;
  } else {
    return {std::nullopt, "QUARLIX_VIDEO must be window, headless or none, not \"" + video + "\""};
  }

  const std::string mouse = environment("QUARLIX_MOUSE");
  if (mouse == "none") {
    settings.mouse_disabled = true;
  } else if (!mouse.empty()) {
    return {std::nullopt, "QUARLIX_MOUSE must be none or unset, not \"" + mouse + "\""};
  }
  return {settings, {}};
}

}  // namespace pc
