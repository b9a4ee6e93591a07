#include "host/window/sdl_library.h"

#include <dlfcn.h>

namespace pc {
namespace {

// The sonames the development packages link to: the ABI the headers describe.
constexpr const char* kSdlSoname = "libSDL2-2.0.so.0";
constexpr const char* kXlibSoname = "libX11.so.6";

struct Loaded {
  bool ok = false;
  std::string why;
  SdlLibrary functions;
};

// Finds `name` in `library` into `slot`; false, saying which, when it is missing.
template <typename Function>
bool find(void* library, const char* soname, const char* name, Function& slot, std::string& why) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (slot) return true;
  why = std::string("the window cannot be opened: ") + soname + " has no " + name;
  return false;
}

Loaded load() {
  Loaded result;
  // Neither library is ever closed: SDL's threads and Xlib's handlers live to the process's end.
  void* const sdl_library = dlopen(kSdlSoname, RTLD_NOW | RTLD_LOCAL);
  void* const xlib_library = sdl_library ? dlopen(kXlibSoname, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!sdl_library || !xlib_library) {
    const char* error = dlerror();
    result.why = std::string("the window needs SDL2 and Xlib, which cannot be loaded: ") +
                 (error ? error : "unknown error");
    return result;
  }
  bool ok = true;
#define QUARLIX_FIND_SDL(name) ok = ok && find(sdl_library, kSdlSoname, #name, result.functions.name, result.why);
#define QUARLIX_FIND_XLIB(name) ok = ok && find(xlib_library, kXlibSoname, #name, result.functions.name, result.why);
  QUARLIX_SDL_FUNCTIONS(QUARLIX_FIND_SDL)
  QUARLIX_XLIB_FUNCTIONS(QUARLIX_FIND_XLIB)
#undef QUARLIX_FIND_SDL
#undef QUARLIX_FIND_XLIB
  result.ok = ok;
  return result;
}

// Set by the first load_sdl(), and never destroyed: the window host's end steps call SDL while
// static objects are destroyed.
const Loaded* loaded = nullptr;

}  // namespace

bool load_sdl(std::string& why) {
  if (!loaded) loaded = new Loaded(load());
  if (!loaded->ok) why = loaded->why;
  return loaded->ok;
}

bool sdl_loaded() { return loaded && loaded->ok; }

const SdlLibrary& sdl() { return loaded->functions; }

}  // namespace pc
