// Chooses the host backend that the settings ask for.
#include <cstdio>
#include <cstdlib>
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

std::unique_ptr<Host> make_headless(const Settings& settings, bool has_display,
                                    std::string no_display_reason) {
  HeadlessHost::Options options;
  options.has_display = has_display;
  options.no_display_reason = std::move(no_display_reason);
  options.scripted = !settings.script.empty();
  if (options.scripted) options.script = read_script_or_exit(settings.script);
  options.mouse = options.scripted && !settings.mouse_disabled;
  options.snapshots = settings.snapshots;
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
  if (std::unique_ptr<Host> window = make_sdl_host(settings)) return window;
  return make_headless(settings, false,
                       "no window can be opened here; set QUARLIX_VIDEO=headless to run without one");
}

}  // namespace pc
