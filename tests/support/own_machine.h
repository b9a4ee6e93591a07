// A test process's machine made from settings the test gives, not from the environment: for
// tests that link the platform alone (no program object reaches the machine before main runs).
//
//   class HeadlessMachine : public ::testing::Environment {
//     void SetUp() override { pc::Settings s; s.video = pc::Video::headless; qtest::use_own_machine(s); }
//   };
//   const auto* const machine = ::testing::AddGlobalTestEnvironment(new HeadlessMachine);
#pragma once

#include "machine/settings.h"

namespace qtest {

// Makes a machine with `settings` and its host the process's one machine, once a process (later
// calls change nothing). Fails the test when a machine was already in use (a service was called
// before).
void use_own_machine(const pc::Settings& settings);

}  // namespace qtest
