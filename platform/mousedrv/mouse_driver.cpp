#include "mousedrv/mouse_driver.h"

#include "machine/machine.h"
#include "mousedrv/driver.h"

namespace pc {
namespace {

constexpr int kMouseInterrupt = 0x33;

// The driver is loaded on the first interrupt, when the machine has a mouse. Like the machine it
// is never unloaded: the program's global objects still call it while the process ends.
MouseDriver* resident_driver() {
  static MouseDriver* const driver = []() -> MouseDriver* {
    Machine& machine = Machine::instance();
    return machine.host().mouse_present() ? new MouseDriver(machine) : nullptr;
  }();
  return driver;
}

void mouse_driver_interrupt(Registers& regs) {
  if (MouseDriver* driver = resident_driver()) driver->call(regs);
}

// Sets the vector before the constructors of the program's global objects run (they call the
// driver: the program's mouse object resets it), as a driver loaded before the program would.
// The build links this file into every program that links the platform.
struct Installation {
  Installation() { set_interrupt_vector(kMouseInterrupt, mouse_driver_interrupt); }
};
__attribute__((init_priority(101))) const Installation installation;

}  // namespace
}  // namespace pc
