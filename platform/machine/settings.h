// The machine's settings, read from the environment (QUARLIX_*).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pc {

enum class Video { window, headless, none };

struct Settings {
  std::string drive;                     // QUARLIX_DRIVE as given; empty: the current directory's file system
  std::string baseline;                  // QUARLIX_BASELINE, an earlier export of the drive; empty: none
  Video video = Video::window;           // QUARLIX_VIDEO
  std::string script;                    // QUARLIX_SCRIPT, headless input script; empty: none
  std::string snapshots;                 // QUARLIX_SNAPSHOTS, folder for PNGs; empty: none written
  std::string trace;                     // QUARLIX_TRACE, file for the trace; empty: none
  bool mouse_disabled = false;           // QUARLIX_MOUSE=none
  std::string export_path;               // QUARLIX_EXPORT, file the scan is written to; "-": standard output
  // The page's hand-over, read only in the browser: the folder where its workers left the parts
  // of a large export they read (a file per part, named by its number; QUARLIX_EXPORT_PARTS) and
  // the size it cut them to (QUARLIX_EXPORT_PART_BYTES); 0 when there are none.
  std::string export_parts;
  std::size_t export_part_bytes = 0;
  // The page's hand-over for the export it writes for "Save scan", read only in the browser: the
  // name its root gets, the user's own name for what was opened (QUARLIX_EXPORT_ROOT; empty: the
  // drive as named), and that nobody asked for it (QUARLIX_EXPORT_OPTIONAL=1), so an export that
  // cannot be written is said in one line and the run goes on without it.
  std::string export_root;
  bool export_optional = false;
};

// Reads the settings from the environment. A value that cannot be understood yields a message
// for the user instead.
struct SettingsResult {
  std::optional<Settings> settings;
  std::string error;
};
SettingsResult settings_from_environment();

}  // namespace pc
