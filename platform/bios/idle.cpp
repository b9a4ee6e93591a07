// The program's idle point: with nothing to do it hands its time slice back to the host, which
// sleeps until input comes (window) or feeds the next scripted event (headless).
#include "bios/bios.h"
#include "machine/machine.h"

void release_time_slice() { pc::Machine::instance().wait_for_input(pc::WaitReason::mouse); }
