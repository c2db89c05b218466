#pragma once
// Reader entries for fuzzing the light and render-settings reads: the first byte picks the
// stored serialized version (older versions run the upgrade paths), the rest is read as the
// stored fields through the name-matching safe read, then the consistency check runs. The
// object model (with both classes) must be up. True when the read returned without harm.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

template <class T>
bool FuzzSafeReadObject(int32_t classID, const uint8_t* data, size_t size) {
  if (size == 0) return true;
  auto* object = static_cast<T*>(CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!object) return false;
  object->ResetToDefaults();
  TypeTree tree = TransferTest::BuildTree(*object);
  tree.NodeAt(tree.Root()).m_Version = int16_t(data[0] % 8);
  const std::vector<uint8_t> bytes(data + 1, data + size);
  TransferTest::SafeRead(*object, tree, bytes);
  object->CheckConsistency();
  DestroyObject(object);
  return true;
}

inline bool FuzzLightRead(const uint8_t* data, size_t size) {
  return FuzzSafeReadObject<Light>(kLightClassID, data, size);
}
inline bool FuzzRenderSettingsRead(const uint8_t* data, size_t size) {
  return FuzzSafeReadObject<RenderSettings>(kRenderSettingsClassID, data, size);
}
