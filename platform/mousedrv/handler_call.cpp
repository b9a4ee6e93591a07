#include "mousedrv/handler_call.h"

#include <utility>

#include "mousedrv/mouse_driver.h"

namespace {
// The registers of the handler call in progress; the program's handler reads them on entry.
Registers entry_registers;
}  // namespace

const Registers& handler_entry_registers() { return entry_registers; }

namespace pc {

void call_as_interrupt(Machine& machine, FarHandler handler, const Registers& entry) {
  const Registers outer = std::exchange(entry_registers, entry);
  const bool was_inside = machine.in_interrupt();
  machine.set_in_interrupt(true);
  handler();
  machine.set_in_interrupt(was_inside);
  entry_registers = outer;
}

}  // namespace pc
