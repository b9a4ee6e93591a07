// Chooses the host backend that the settings ask for.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/headless_host.h"
#include "host/sdl_host.h"
#include "machine/machine.h"

namespace pc {
namespace {

// Reads the whole script before the program starts; a line that cannot be read ends the run.
std::vector<ScriptCommand> read_script_or_exit(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "quarlix: cannot read the input script %s (QUARLIX_SCRIPT)\n", path.c_str());
    std::exit(2);
  }
  ScriptParse parse = parse_script(in);
  if (!parse.error.empty()) {
    std::fprintf(stderr, "quarlix: input script %s, %s\n", path.c_str(), parse.error.c_str());
    std::exit(2);
  }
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
    std::fprintf(stderr, "quarlix: cannot make the snapshot folder %s (QUARLIX_SNAPSHOTS): %s\n",
                 folder.c_str(), error.message().c_str());
    std::exit(2);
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
  if (!options.snapshots.empty()) make_snapshot_folder_or_exit(options.snapshots);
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
