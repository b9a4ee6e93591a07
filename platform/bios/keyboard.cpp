// Console keyboard: the machine's type-ahead buffer.
#include "bios/bios.h"
#include "machine/machine.h"

// Checks again after every wait, so a wait that ends without a key code only leads to another.
int getch() {
  pc::Machine& machine = pc::Machine::instance();
  machine.service();
  while (!machine.key_waiting()) machine.wait_for_input(pc::WaitReason::key);
  return machine.take_key();
}

int kbhit() {
  pc::Machine& machine = pc::Machine::instance();
  machine.service();
  // Takes nothing: the code stays for getch.
  return machine.key_waiting() ? 1 : 0;
}
