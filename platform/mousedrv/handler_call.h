// Calling the program's mouse handler the way the driver's interrupt did: between two statements
// of the program, with the machine told that an interrupt runs (so services neither pump nor
// present) and the entry registers readable through handler_entry_registers()
// (mousedrv/mouse_driver.h).
#pragma once

#include "bios/interrupts.h"
#include "machine/machine.h"

namespace pc {

void call_as_interrupt(Machine& machine, FarHandler handler, const Registers& entry);

}  // namespace pc
