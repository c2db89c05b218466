#pragma once
// A fresh object model per case for the managed UI tests, with the input and time managers,
// the test journal that the recording handlers write, game-object helpers and a frame driver
// that publishes touches, sets the clock and runs the event system's update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Managed/UI/EventSystems/EventSystems.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/Managed/UI/UITestScripts.h"

namespace uitest {

namespace VE = VeltoEngine;
namespace ES = VeltoEngine::EventSystems;

/// The journal the recording handlers append to ("<object name>:<event>").
std::vector<std::string>& Journal();

/// The clock the time manager reads (seconds).
double& Now();

class UITest : public BindingTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  VE::GameObject* Make(const char* name, VE::GameObject* parent = nullptr);
  template <class T>
  T* Add(VE::GameObject* gameObject) {
    return static_cast<T*>(gameObject->AddComponent(RuntimeApi::GetTypeObject(ClassOf<T>())));
  }
  /// An event system with a touch-capable standalone module and a scripted raycaster.
  void MakeEventSystem();
  /// One frame at time `seconds`: the touches published, the clock and input advanced, then the
  /// event system's update.
  void Frame(double seconds, std::vector<TouchRecord> touches = {});
  static TouchRecord Touch(int32_t finger, float x, float y, int32_t phase);
  std::vector<std::string> TakeJournal();

  InputManager* m_Input = nullptr;
  TimeManager* m_Time = nullptr;
  ES::EventSystem* m_EventSystem = nullptr;
  ES::StandaloneInputModule* m_Module = nullptr;
  UITests::ScriptedRaycaster* m_Raycaster = nullptr;
};

}  // namespace uitest
