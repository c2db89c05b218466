#pragma once
// Shared helpers of the device tests: a null device made the main device for one test, and
// readers of recorded vertices.

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "tests/TestSupport/LogCapture.h"

/// A recording null device as the main device for the scope of a test. The capability
/// choices that a device reads at construction can be set before it is made.
struct NullDeviceScope {
  explicit NullDeviceScope(bool useDynamicVBO = true, bool nativeQuads = false, bool fixedSlots = false) {
    LogCapture quiet;  // the start-up lines
    GpuCapabilities& caps = GetGpuCapabilities();
    caps.immediateUsesDynamicVBO = useDynamicVBO;
    caps.hasNativeQuads = nativeQuads;
    caps.usesFixedVertexInputSlots = fixedSlots;
    device = static_cast<GfxDeviceNull*>(CreateGfxDeviceNull());
    device->SetRecordDraws(true);
    SetMainGfxDevice(device);
    CreateTextureIdMap();
  }
  ~NullDeviceScope() {
    DestroyMainGfxDevice();
    DestroyTextureIdMap();
  }
  GfxDeviceNull* operator->() { return device; }
  GfxDeviceNull& operator*() { return *device; }
  GfxDeviceNull* device;
};

inline float ReadFloat(const uint8_t* p, size_t offset) {
  float f;
  std::memcpy(&f, p + offset, sizeof(f));
  return f;
}
