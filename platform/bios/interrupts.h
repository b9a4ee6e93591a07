// Software interrupts through a register interface, for the services the program reaches that
// way: 0x33 the mouse driver, 0x16 the keyboard (function 2, shift flags), 0x2F function 0x1680
// (release the time slice).
#pragma once

#include <cstdint>

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
};

// Calls interrupt `number` with `regs`; the service's results come back in `regs`. An interrupt
// that no service answers leaves the registers as they were.
void software_interrupt(int number, Registers& regs);

// Far addresses: a segment:offset pair stands for a pointer the program handed to a service, so
// that it can be passed in registers (ES:DX) and come back unchanged. 0000:0000 is null.
struct FarAddress {
  std::uint16_t segment = 0, offset = 0;
};
using FarHandler = void (*)();
FarAddress far_address(const void* data);
FarAddress far_address(FarHandler handler);
const void* far_data(FarAddress address);
FarHandler far_handler(FarAddress address);

// Inside a mouse handler: the registers the driver passed on entry (AX condition bits, BX button
// state, CX column, DX row, DI horizontal and SI vertical mickeys).
const Registers& handler_entry_registers();
