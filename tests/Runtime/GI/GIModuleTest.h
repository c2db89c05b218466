#pragma once
// A case with a fresh GI module whose kit memory goes through a counting allocator: the module
// made at start-up is taken down before the case and made again after it, with the processor
// count override and the lightmap settings slot cleared.
#include <gtest/gtest.h>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/Objects/GameManager.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

class GIModuleTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    CreateFileSystem();
    DestroyEnlightenRuntimeManager();
  }
  void TearDown() override {
    DestroyEnlightenRuntimeManager();
    if (counting) {
      EXPECT_EQ(allocator.GetLiveCount(), 0) << "kit memory left after shutdown";
      Geo::SetMemoryAllocator(nullptr);
    }
    SetProcessorCountOverride(0);
    SetManagerInSlot(kLightmapSettingsSlot, nullptr);
    CleanUpCase();
    CreateEnlightenRuntimeManager();
    AfterModuleRemade();
    DestroyFileSystem();
    HierarchyTest::TearDown();
  }
  /// What a case's own fixture clears before the start-up module is made again.
  virtual void CleanUpCase() {}
  /// What it ends after that.
  virtual void AfterModuleRemade() {}
  /// Creates the module with the kit memory counted by this case.
  EnlightenRuntimeManager& Create(int32_t processors) {
    SetProcessorCountOverride(processors);
    CreateEnlightenRuntimeManager();
    Geo::SetMemoryAllocator(&allocator);
    counting = true;
    return *GetEnlightenRuntimeManager();
  }

  Geo::AnsiAllocator allocator;
  bool counting = false;
};
