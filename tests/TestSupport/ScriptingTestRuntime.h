#pragma once
// Starts the scripting runtime once per test program the way the player does, and lists the
// engine and game assemblies as the loaded images. Include it in one *Tests.cpp of a suite
// and write VELTO_SCRIPTING_TEST_RUNTIME("Game.dll") at namespace scope.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

class ScriptingTestRuntime : public ::testing::Environment {
 public:
  explicit ScriptingTestRuntime(const char* gameAssembly) : m_GameAssembly(gameAssembly) {}
  void SetUp() override {
    const char* arguments[] = {"velto_tests"};
    InitializeScriptingRuntime("", "", 1, arguments);
    std::vector<ScriptingImagePtr> images = {RuntimeApi::OpenAssembly("VeltoEngine.dll")};
    if (m_GameAssembly) images.push_back(RuntimeApi::OpenAssembly(m_GameAssembly));
    SetScriptingAssemblyImages(images.data(), static_cast<int>(images.size()));
  }
  void TearDown() override {
    ShutdownScriptingRuntime();
    // The program ends next: as the player does at its exit, every finalizer runs first, so
    // that the native records managed objects still own (GUI styles, curves) are freed.
    RuntimeApi::FinalizeEverythingForExit();
  }

 private:
  const char* m_GameAssembly;
};

#define VELTO_SCRIPTING_TEST_RUNTIME(gameAssembly)                                          \
  [[maybe_unused]] static ::testing::Environment* const s_ScriptingTestRuntimeEnvironment = \
      ::testing::AddGlobalTestEnvironment(new ScriptingTestRuntime(gameAssembly))
