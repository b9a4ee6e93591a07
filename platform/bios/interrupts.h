// Software interrupts through a register interface, for the services the program reaches that
// way. The BIOS answers 0x16 (the keyboard; function 2, shift flags) and 0x2F (the multiplex
// service; function 0x1680, release the time slice); a resident driver sets the vector of its own
// interrupt (the mouse driver 0x33) before the program starts.
#pragma once

#include <cstdint>

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
};

// Calls interrupt `number` with `regs`; the service's results come back in `regs`. An interrupt
// that no service answers (a vector not set, a number outside 0..255) leaves the registers as
// they were.
void software_interrupt(int number, Registers& regs);

// The service behind one interrupt vector: it reads its function from the registers and leaves
// its results there.
using InterruptService = void (*)(Registers& regs);
// Points vector `number` (0..255) at `service` (null: unanswered) and returns the service it
// pointed at before. A number outside 0..255 changes nothing and returns null. The vectors hold
// their values from before the program's first statement to the end of the process, so a
// service may be set, and called, from the constructors of global objects.
InterruptService set_interrupt_vector(int number, InterruptService service);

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
