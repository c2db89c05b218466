/*
 * Builds a small animated scene in code: a one-clip, two-state controller and game objects whose
 * Animator runs it on a child transform. The world's constructor makes the clip first,
 * MakeController puts that clip in its list, and MakeAnimator attaches the controller to a new
 * hierarchy. Objects are created by class ID, so the classes must be registered and the object
 * model up before a world is constructed.
 */
#include "tests/Runtime/Animation/AnimatorTestSupport.h"

#include "Runtime/Animation/Bindings/AnimatorBindings.h"
#include "Runtime/Animation/Bindings/GenericAnimationBindingCache.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/DirectorPlayer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

VELTO_IMPLEMENT_TRANSFER_SLOTS(TestController)
VELTO_IMPLEMENT_TRANSFER_SLOTS(TestAvatar)

namespace fx = kinevra::fixtures;

void RegisterAnimatorTestClasses() {
  RegisterClassCallbacks(
      TestController::kClassID, [] { RegisterClassTypeInfo<TestController>(); }, nullptr, nullptr, nullptr);
  RegisterClassCallbacks(
      TestAvatar::kClassID, [] { RegisterClassTypeInfo<TestAvatar>(); }, nullptr, nullptr, nullptr);
}

// Class registrations come before InitializeObjectModel, since they only take effect in the
// registry build that follows them.
void StartAnimatorProgram() {
  InitializeRuntime();
  RegisterAnimationClasses();
  RegisterDirectorClasses();
  RegisterAnimatorClasses();
  RegisterAnimatorTestClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  CreateDirectorManager();
  CreateGenericAnimationBindingCache();
}

AnimatorFixtureWorld::AnimatorFixtureWorld() {
  fx::ClipDesc d;
  d.constants = {1.0f, 2.0f, 3.0f};
  fx::BlobBuilder b;
  fx::WriteClip(b, d);
  m_ClipBlob = b.Finish();
  // Must hash the same name MakeAnimator gives the child object, or the clip finds no transform to
  // move.
  m_ClipBinding.path = AnimationPathHash("child");
  m_ClipBinding.attribute = kAnimatorPosition;
  m_ClipBinding.classID = kTransformClassID;
  m_Clip = static_cast<AnimationClip*>(
      CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // One binding covers all three constants, because a position takes x, y and z: the child lands
  // at (1, 2, 3).
  m_Clip->SetClipConstant(m_ClipBlob.Root<kinevra::ClipConstant>(), &m_ClipBinding, 1);
}

TestController* AnimatorFixtureWorld::MakeController() {
  auto* c = static_cast<TestController*>(
      CreateObjectFromClassID(TestController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  fx::ControllerDesc d;
  d.parameters = {{kFixtureSpeed, kinevra::kFloatType, 0.5f},
                  {kFixtureJump, kinevra::kTriggerType, 0.0f},
                  {kFixtureDriven, kinevra::kFloatType, 0.0f}};
  fx::BlendNodeDesc leaf;
  leaf.clip = 0;
  // The first value is the target's index in the state list, not its id: 1 is state 20, and `back`
  // returns to 0, state 10.
  fx::TransitionDesc toRun{1, 0.0f};
  toRun.conditions = {{1, kFixtureJump}};
  fx::TransitionDesc back{0, 0.25f, 0.5f, true};
  // State 20 has no motion, so while it plays the child falls back to its default position.
  d.stateMachines = {{0, 1, {{10, 1.0f, {{leaf}}, {toRun}}, {20, 1.0f, {}, {back}}}, {}}};
  d.layers = {{}};
  c->Build(d);
  c->clips = {m_Clip};
  // Build resets the map to -1 for each parameter, so this must follow it. Entry 2 is
  // kFixtureDriven; once mapped, setting it by hash answers 16 instead of 1.
  c->parameterMap[2] = 0;
  return c;
}

Animator* AnimatorFixtureWorld::MakeAnimator(TestController* controller, Transform** child) {
  GameObject* go = MakeGameObjectWithComponents("animated", "Transform", nullptr);
  GameObject* c = MakeGameObjectWithComponents("child", "Transform", nullptr);
  c->GetTransform()->SetParent(go->GetTransform());
  if (child) *child = c->GetTransform();
  auto* a = static_cast<Animator*>(AddComponentByClass(*go, kAnimatorClassID, nullptr, nullptr));
  a->SetController(controller);
  return a;
}
