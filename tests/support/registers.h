// Mouse driver calls by register, for tests and the small programs they run.
#pragma once

#include <cstdint>

#include "bios/interrupts.h"

namespace qtest {

inline Registers registers(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                           std::uint16_t dx = 0, std::uint16_t es = 0) {
  Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  regs.es = es;
  return regs;
}

// Mouse driver function `ax` through interrupt 0x33; the registers it returns.
inline Registers mouse_call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                            std::uint16_t dx = 0, std::uint16_t es = 0) {
  Registers regs = registers(ax, bx, cx, dx, es);
  software_interrupt(0x33, regs);
  return regs;
}

}  // namespace qtest
