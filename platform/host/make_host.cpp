// Chooses the host backend. (Being written.)
#include "machine/machine.h"

namespace pc {
std::unique_ptr<Host> make_host(const Settings&) { return nullptr; }
}  // namespace pc
