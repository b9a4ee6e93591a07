// The interrupt vector table, in-process: services set and reset by number, and the vectors the
// BIOS and the resident mouse driver hold before the test's main() runs. Nothing here calls the
// machine's own services, so no machine is made.
#include <gtest/gtest.h>

#include "bios/interrupts.h"

namespace {

// A service of the test's own: it reports its call in BX and CX.
void answer(Registers& regs) {
  regs.bx = static_cast<std::uint16_t>(regs.ax + 1);
  regs.cx = 0xBEEF;
}

constexpr int kFreeVector = 0x60;  // no service of the platform's uses it

TEST(InterruptVectors, ASetServiceAnswersAndResettingItLeavesTheRegistersAlone) {
  ASSERT_EQ(set_interrupt_vector(kFreeVector, answer), nullptr);
  Registers regs;
  regs.ax = 41;
  software_interrupt(kFreeVector, regs);
  EXPECT_EQ(regs.bx, 42);
  EXPECT_EQ(regs.cx, 0xBEEF);

  EXPECT_EQ(set_interrupt_vector(kFreeVector, nullptr), &answer);
  Registers untouched;
  untouched.ax = 41;
  software_interrupt(kFreeVector, untouched);
  EXPECT_EQ(untouched.bx, 0);
  EXPECT_EQ(untouched.cx, 0);
}

TEST(InterruptVectors, NumbersOutsideTheTableChangeNothingAndAnswerNothing) {
  for (const int number : {-1, 256, 0x10000}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(set_interrupt_vector(number, answer), nullptr);
    Registers regs;
    regs.ax = 7;
    software_interrupt(number, regs);
    EXPECT_EQ(regs.bx, 0);
  }
  EXPECT_EQ(set_interrupt_vector(0xFF, nullptr), nullptr);  // the last vector is a real one, unset
}

TEST(InterruptVectors, TheBiosAndTheMouseDriverAreInstalledBeforeMain) {
  for (const int number : {0x16, 0x2F, 0x33}) {
    SCOPED_TRACE(number);
    const InterruptService service = set_interrupt_vector(number, nullptr);
    EXPECT_NE(service, nullptr);
    set_interrupt_vector(number, service);
  }
}

}  // namespace
