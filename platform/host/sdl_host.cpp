// Being written.
#include "host/sdl_host.h"

namespace pc {
std::unique_ptr<Host> make_sdl_host(const Settings&) { return nullptr; }
}  // namespace pc
