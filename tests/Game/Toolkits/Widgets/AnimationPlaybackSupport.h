#pragma once
// The playback tests' fixture: the drawing fixture with a real-time clock the test steps, the
// director and binding cache an animator needs, legacy menus whose clips come from the legacy
// animation tests' clip maker, and animator menus over a one-state controller built with the
// animator tests' fixture classes.
#include <memory>

#include "Game/Toolkits/Widgets/Interaction/ActiveAnimation.h"
#include "Managed/Engine/Animation.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/Runtime/Animation/AnimatorTestSupport.h"
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"

namespace widget_toolkit_tests {

/// The legacy tests' clip maker, used outside their fixture (it touches no fixture state).
struct LegacyClipMaker : LegacyAnimationTest {
  using LegacyAnimationTest::MakeClip;
  void TestBody() override {}
};

class PlaybackTest : public DrawingTest {
 protected:
  void SetUp() override {
    RegisterAnimatorTestClasses();
    CreateDirectorManager();
    DrawingTest::SetUp();
    CreateGenericAnimationBindingCache();
    Clock() = 50.0;
    SetTimeSinceStartupClock(&ReadClock);
    m_Time->ResetTime(true);
    m_Time->Update();
    Tarq::ActiveAnimation::current = nullptr;
  }
  void TearDown() override {
    Tarq::ActiveAnimation::current = nullptr;
    SetTimeSinceStartupClock(nullptr);
    DrawingTest::TearDown();
    DestroyGenericAnimationBindingCache();
    DestroyDirectorManager();
    m_World.reset();
  }
  static double& Clock() {
    static double seconds = 0.0;
    return seconds;
  }
  static double ReadClock() { return Clock(); }
  /// One frame of `seconds` of real time.
  void Step(float seconds) {
    Clock() += double(seconds);
    m_Time->Update();
  }
  /// An object with a legacy Animation whose default clip "open" lasts `length` seconds.
  VeltoEngine::Animation* NewLegacyMenu(const char* name, float length) {
    GameObject* object = MakeGameObjectWithComponents(name, "Transform", nullptr);
    auto* animation = static_cast<::Animation*>(AddComponentByClass(*object, ::Animation::kClassID, nullptr, nullptr));
    LegacyClipMaker maker;
    AnimationClip* clip = maker.MakeClip(0.0f, length);
    clip->SetName("open");
    animation->AddClip(clip);
    animation->SetClip(clip);
    return static_cast<VeltoEngine::Animation*>(GetOrCreateScriptingWrapper(animation));
  }
  /// An object with an Animator whose controller's one state "Open" plays a one-second clip.
  VeltoEngine::Animator* NewAnimatorMenu(const char* name) {
    if (!m_World) m_World = std::make_unique<AnimatorFixtureWorld>();
    auto* controller = static_cast<TestController*>(
        CreateObjectFromClassID(TestController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    kinevra::fixtures::ControllerDesc d;
    kinevra::fixtures::BlendNodeDesc leaf;
    leaf.clip = 0;
    kinevra::fixtures::StateDesc open;
    open.nameHash = ::Animator::StringToHash("Open");
    open.blendTrees = {{leaf}};
    d.stateMachines = {{0, 1, {open}, {}}};
    d.layers = {{}};
    controller->Build(d);
    controller->clips = {m_World->Clip()};
    ::Animator* animator = m_World->MakeAnimator(controller);
    animator->GetGameObjectPtr()->SetName(name);
    return static_cast<VeltoEngine::Animator*>(GetOrCreateScriptingWrapper(animator));
  }
  static float NormalizedTime(VeltoEngine::Animator* animator) {
    return animator->GetCurrentAnimatorStateInfo(0).get_normalizedTime();
  }
  std::unique_ptr<AnimatorFixtureWorld> m_World;
};

}  // namespace widget_toolkit_tests
