// The window backend: SDL2.
#pragma once

#include <memory>

#include "machine/machine.h"

namespace pc {
std::unique_ptr<Host> make_sdl_host(const Settings& settings);
}  // namespace pc
