#pragma once
// The world of a texture test: the class registry set up, a device of the test's choosing as
// the main device, and the objects a case makes destroyed after it.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Textures/Texture.h"

template <class Device>
class TextureWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllNativeClasses();
    InitializeAllClasses();
    RunClassInitializers();
    SetMainGfxDevice(&device);
  }
  void TearDown() override {
    for (Object* object : made) DestroyObjectChecked(object, 0);
    made.clear();
    SetMainGfxDevice(nullptr);
    Texture::CleanupClass();
  }
  /// A new run-time object of the class, destroyed after the case.
  template <class T>
  T* MakeObject() {
    T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(object);
    return object;
  }

  Device device;
  std::vector<Object*> made;
};
