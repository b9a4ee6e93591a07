// The resident mouse driver, reached through software interrupt 0x33 with the registers of the
// published mouse driver interface (mousedrv/driver.h lists its functions). It is installed at
// that vector before the program starts and stays until the process ends. Without a mouse (none
// configured) the interrupt leaves the registers as they were, so a reset reports AX = 0.
#pragma once

#include "bios/interrupts.h"

// Inside a mouse handler: the registers the driver passed on entry (AX condition bits, BX button
// state, CX column, DX row, DI horizontal and SI vertical mickeys).
const Registers& handler_entry_registers();
