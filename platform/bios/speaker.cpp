// The speaker and the delay. A tone is traced when it ends (at nosound or at the next sound), with
// the time it sounded on the host's millisecond clock.
#include <cstdint>
#include <optional>

#include "bios/bios.h"
#include "machine/machine.h"
#include "machine/trace.h"

namespace {

struct Tone {
  unsigned hz;
  std::uint64_t started_ms;
};

std::optional<Tone>& sounding() {
  static std::optional<Tone> tone;
  return tone;
}

void end_tone(pc::Machine& machine) {
  std::optional<Tone>& tone = sounding();
  if (!tone) return;
  const std::uint64_t sounded = machine.host().milliseconds() - tone->started_ms;
  machine.trace().tone(tone->hz, static_cast<unsigned>(sounded));
  tone.reset();
}

}  // namespace

void sound(unsigned hz) {
  pc::Machine& machine = pc::Machine::instance();
  machine.service();
  end_tone(machine);
  machine.host().sound(hz);
  sounding() = Tone{hz, machine.host().milliseconds()};
}

void nosound() {
  pc::Machine& machine = pc::Machine::instance();
  machine.service();
  end_tone(machine);
  machine.host().nosound();
}

void delay(unsigned ms) {
  pc::Machine& machine = pc::Machine::instance();
  machine.service();
  machine.host().delay(machine, ms);
}
