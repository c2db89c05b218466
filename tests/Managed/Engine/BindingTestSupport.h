#pragma once
// A fresh object model per case (with a tag manager) for the internal-call tests, which call
// the managed wrappers of the engine API.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "tests/TestSupport/ObjectTeardown.h"

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterScriptingClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    tags->ResetToDefaults();
    SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
    // Maps the engine classes to their managed classes, so every engine object gets a wrapper.
    GetScriptingManager();
  }
  /// A manager of the class, reset and put in its slot (taken out again by TearDown).
  template <class T>
  T* InstallManager(int32_t slot) {
    Object* manager = CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    manager->ResetToDefaults();
    SetManagerInSlot(slot, static_cast<GameManager*>(manager));
    m_Slots.push_back(slot);
    return static_cast<T*>(manager);
  }
  void TearDown() override {
    for (int32_t slot : m_Slots) SetManagerInSlot(slot, nullptr);
    DestroyRootGameObjects();
    SetManagerInSlot(kTagManagerSlot, nullptr);
    DestroyEveryObject();
    CleanupObjectModel();
  }
  std::vector<int32_t> m_Slots;
};
