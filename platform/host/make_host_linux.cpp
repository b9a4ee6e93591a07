// Chooses the host backend that the settings ask for.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/headless/headless_host.h"
#include "host/window/sdl_host.h"
#include "machine/machine.h"
#include "machine/output_descriptor.h"
#include "machine/printable.h"
#include "machine/process_end.h"

namespace pc {
namespace {

[[noreturn]] void bad_setting(const std::string& line) {
  end_process(exit_status::bad_setting, line);
}

// Reads the whole script before the program starts; a line that cannot be read ends the run. A
// script is a file or a pipe: a directory or a device (an endless /dev/zero) is no script.
std::vector<ScriptCommand> read_script_or_exit(const std::string& path) {
  const std::string named = "the input script " + printable(path) + " (QUARLIX_SCRIPT)";
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) bad_setting("cannot read " + named + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    bad_setting("cannot read " + named + ": it is not a file or a pipe");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) bad_setting("cannot read " + named + ": " + std::strerror(errno));
  ScriptParse parse = parse_script(in);
  if (!parse.error.empty()) {
    bad_setting("input script " + printable(path) + ", " + parse.error);
  }
  if (in.bad()) bad_setting("cannot read " + named);
  return std::move(parse.commands);
}

// The snapshot folder is made at start-up, so that a path that cannot be one stops the run at once.
void make_snapshot_folder_or_exit(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && !std::filesystem::is_directory(folder, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    bad_setting("cannot make the snapshot folder " + printable(folder) +
                " (QUARLIX_SNAPSHOTS): " + error.message());
  }
}

std::unique_ptr<Host> make_headless(const Settings& settings, bool has_display,
                                    std::string no_display_reason) {
  HeadlessHost::Options options;
  options.has_display = has_display;
  options.no_display_reason = std::move(no_display_reason);
  options.scripted = !settings.script.empty();
  if (options.scripted) options.script = read_script_or_exit(settings.script);
  options.mouse = options.scripted && !settings.mouse_disabled;
  options.snapshots = settings.snapshots;
  if (!options.snapshots.empty() && !output_descriptor(options.snapshots)) make_snapshot_folder_or_exit(options.snapshots);
  return std::make_unique<HeadlessHost>(std::move(options));
}

}  // namespace

std::unique_ptr<Host> make_host(const Settings& settings) {
  switch (settings.video) {
    case Video::headless:
      return make_headless(settings, true, {});
    case Video::none:
      return make_headless(settings, false, {});
    case Video::window:
      break;
  }
  // Where no display can be reached the window's open_display fails, naming the headless setting.
  return make_sdl_host(settings);
}

}  // namespace pc
