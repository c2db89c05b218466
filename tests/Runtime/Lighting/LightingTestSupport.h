#pragma once
// The lighting tests' world: the object model with the light class, one light per game object.

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

class LightingTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    InitializeLightManager();
  }
  void TearDown() override {
    HierarchyTest::TearDown();
    CleanupLightManager();
  }
  /// An active game object with an enabled light of the type.
  Light* MakeLight(const char* name, int32_t type) {
    GameObject* gameObject = MakeGameObjectWithComponents(name, "Transform", "Light", nullptr);
    auto* light = static_cast<Light*>(gameObject->QueryComponentExactClass(kLightClassID));
    light->SetType(type);
    return light;
  }
};
