// Being written: until the driver lands the machine has no mouse, and every call leaves the
// registers unchanged.
#include "mousedrv/mouse_driver.h"

namespace pc {
void mouse_driver_interrupt(Registers&) {}
}  // namespace pc

const Registers& handler_entry_registers() {
  static const Registers none;
  return none;
}
