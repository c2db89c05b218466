/*
 * Lets animation read and write a script behaviour's enabled flag as a float. Register creates one
 * shared object and hands it to the animation module; GenerateBinding accepts the property path,
 * BindValue fills in the curve's attribute, and the float calls act on the curve's target object.
 */
#include "Runtime/Scripting/GameBehaviourPropertyBinding.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scripting/GameBehaviour.h"

namespace {

constexpr int32_t kTypeBool = 100001;
constexpr int32_t kGameBehaviourBindingType = 24;
/// A written value this close to zero disables the behaviour.
constexpr float kEnabledThreshold = 0.001f;

GameBehaviourPropertyBinding* s_Binding = nullptr;

// The class ID is tested before the static cast, so for a null or unrelated target reads give 0
// and writes do nothing.
GameBehaviour* BoundBehaviour(const BoundCurve& bind) {
  Object* target = bind.targetObject;
  return target && IsDerivedFrom(target->GetClassID(), kGameBehaviourClassID) ? static_cast<GameBehaviour*>(target)
                                                                              : nullptr;
}

}  // namespace

float GameBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bind) const {
  const GameBehaviour* behaviour = BoundBehaviour(bind);
  return behaviour && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

// The limits themselves do not enable: 0.5 and -0.5 enable, while 0.001 and NaN disable.
void GameBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const {
  if (GameBehaviour* behaviour = BoundBehaviour(bind))
    behaviour->SetEnabled(value < -kEnabledThreshold || value > kEnabledThreshold);
}

bool GameBehaviourPropertyBinding::GenerateBinding(const char* propertyPath, bool isObjectReference,
                                                   GenericBinding& out) const {
  out.attribute = 0;
  return !isObjectReference && propertyPath && std::strcmp(propertyPath, "m_Enabled") == 0;
}

int32_t GameBehaviourPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const {
  out.attribute = binding.attribute;
  return kTypeBool;
}

void GameBehaviourPropertyBinding::Register() {
  IAnimation* animation = GetAnimationInterface();
  // A second call registers nothing; a call without the module leaves s_Binding null, so a later
  // one can still succeed.
  if (!animation || s_Binding) return;
  s_Binding = NewWithLabel<GameBehaviourPropertyBinding>(kMemAnimation);
  animation->RegisterBinding(kGameBehaviourClassID, kGameBehaviourBindingType, s_Binding);
}

void GameBehaviourPropertyBinding::Unregister() {
  if (s_Binding) DeleteWithLabel(s_Binding, kMemAnimation);
  // Cleared so that Register can create a new object afterwards.
  s_Binding = nullptr;
}

GameBehaviourPropertyBinding* GameBehaviourPropertyBinding::Get() { return s_Binding; }
