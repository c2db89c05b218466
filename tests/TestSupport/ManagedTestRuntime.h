#pragma once
// Starts the managed runtime once per test program, after the test main has brought the core
// runtime up. Include it in one *Tests.cpp of a suite and write VELTO_MANAGED_TEST_RUNTIME();
// at namespace scope.
#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/RuntimeApi.h"

class ManagedTestRuntime : public ::testing::Environment {
 public:
  void SetUp() override { RuntimeApi::Init("Test Domain"); }
};

#define VELTO_MANAGED_TEST_RUNTIME()                                                      \
  [[maybe_unused]] static ::testing::Environment* const s_ManagedTestRuntimeEnvironment = \
      ::testing::AddGlobalTestEnvironment(new ManagedTestRuntime)
