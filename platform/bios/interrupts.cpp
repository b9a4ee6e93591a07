// The interrupt vector table and the BIOS's own services in it: the keyboard's shift flags and the
// multiplex service's time-slice release.
#include "bios/interrupts.h"

#include <array>

#include "bios/bios.h"
#include "machine/machine.h"

namespace {

constexpr int kKeyboardService = 0x16;
constexpr int kMultiplexService = 0x2F;
constexpr std::uint16_t kReadShiftFlags = 0x02;      // AH
constexpr std::uint16_t kReleaseTimeSlice = 0x1680;  // AX

void set_al(Registers& regs, std::uint8_t value) {
  regs.ax = static_cast<std::uint16_t>((regs.ax & 0xFF00u) | value);
}

void keyboard_service(Registers& regs) {
  if ((regs.ax >> 8) == kReadShiftFlags) set_al(regs, pc::Machine::instance().shift_flags());
}

void multiplex_service(Registers& regs) {
  if (regs.ax == kReleaseTimeSlice) {
    release_time_slice();
    set_al(regs, 0);
  }
}

using VectorTable = std::array<InterruptService, 256>;

// Constant-initialised, so it is complete before any constructor of a global object runs, and
// never destroyed.
constinit VectorTable vectors = [] {
  VectorTable table{};
  table[kKeyboardService] = keyboard_service;
  table[kMultiplexService] = multiplex_service;
  return table;
}();

bool valid_vector(int number) { return number >= 0 && number < static_cast<int>(vectors.size()); }

}  // namespace

InterruptService set_interrupt_vector(int number, InterruptService service) {
  if (!valid_vector(number)) return nullptr;
  const InterruptService previous = vectors[static_cast<std::size_t>(number)];
  vectors[static_cast<std::size_t>(number)] = service;
  return previous;
}

void software_interrupt(int number, Registers& regs) {
  if (!valid_vector(number)) return;
  if (const InterruptService service = vectors[static_cast<std::size_t>(number)]) service(regs);
}
