/*
 * Installs a machine built from the test's settings; the flag is set before the attempt, so a
 * failed one is not repeated.
 */
#include "support/own_machine.h"

#include <gtest/gtest.h>

#include <memory>

#include "machine/machine.h"

namespace qtest {

void use_own_machine(const pc::Settings& settings) {
  static bool done = false;
  if (done) return;
  done = true;
  EXPECT_TRUE(pc::Machine::install(std::make_unique<pc::Machine>(settings, pc::make_host(settings))))
      << "a machine was in use before the test gave its own";
}

}  // namespace qtest
