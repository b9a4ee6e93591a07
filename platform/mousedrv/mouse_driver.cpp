#include "mousedrv/mouse_driver.h"

#include "machine/machine.h"
#include "mousedrv/driver.h"

namespace pc {
namespace {

// The driver is loaded on the first interrupt, when the machine has a mouse. Like the machine it
// is never unloaded: the program's global objects still call it while the process ends.
MouseDriver* resident_driver() {
  static MouseDriver* const driver = []() -> MouseDriver* {
    Machine& machine = Machine::instance();
    return machine.host().mouse_present() ? new MouseDriver(machine) : nullptr;
  }();
  return driver;
}

}  // namespace

void mouse_driver_interrupt(Registers& regs) {
  if (MouseDriver* driver = resident_driver()) driver->call(regs);
}

}  // namespace pc
