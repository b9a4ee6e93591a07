// The resident mouse driver, reached through software interrupt 0x33.
#pragma once

#include "bios/interrupts.h"

namespace pc {

// Carries out the driver function in regs.ax with the registers of the published mouse driver
// interface. Without a driver (none configured) the registers are left as they were, so a reset
// reports AX = 0.
void mouse_driver_interrupt(Registers& regs);

}  // namespace pc
