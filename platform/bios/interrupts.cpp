// Software interrupts the program reaches: the mouse driver, the keyboard's shift flags and the
// multiplex service's time-slice release.
#include "bios/interrupts.h"

#include "bios/bios.h"
#include "machine/machine.h"
#include "mousedrv/mouse_driver.h"

namespace {

constexpr int kKeyboardService = 0x16;
constexpr int kMouseService = 0x33;
constexpr int kMultiplexService = 0x2F;
constexpr std::uint16_t kReadShiftFlags = 0x02;      // AH
constexpr std::uint16_t kReleaseTimeSlice = 0x1680;  // AX

void set_al(Registers& regs, std::uint8_t value) {
  regs.ax = static_cast<std::uint16_t>((regs.ax & 0xFF00u) | value);
}

}  // namespace

void software_interrupt(int number, Registers& regs) {
  switch (number) {
    case kMouseService:
      pc::mouse_driver_interrupt(regs);
      break;
    case kKeyboardService:
      if ((regs.ax >> 8) == kReadShiftFlags) set_al(regs, pc::Machine::instance().shift_flags());
      break;
    case kMultiplexService:
      if (regs.ax == kReleaseTimeSlice) {
        release_time_slice();
        set_al(regs, 0);
      }
      break;
    default:
      break;
  }
}
