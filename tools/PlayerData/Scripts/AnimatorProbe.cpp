/*
 * Watches the animator on its own game object and logs two milestones, one when the first state
 * plays and one when the second follows. Each Update samples the current state's name hash, and
 * the field said carries progress from 0 through 1 to 2. The second state counts only after the
 * first has been seen, so each message appears once.
 */
#include "tools/PlayerData/Scripts/AnimatorProbe.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AvatarAsset.h"
#include "Runtime/Animation/Kinevra/KinevraRecords.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"

namespace Battle {
namespace VE = VeltoEngine;

void AnimatorProbe::Update() {
  auto* gameObject = static_cast<GameObject*>(OptionalNativeObject(get_gameObject()));
  auto* animator =
      gameObject ? static_cast<::Animator*>(gameObject->QueryComponentExactClass(kAnimatorClassID)) : nullptr;
  if (!animator || said == 2) return;
  // Argument 0 picks the one layer sampled; a state that comes and goes between two Updates is
  // missed.
  const uint32_t playing = animator->GetCurrentStateInfo(0).m_NameHash;
  if (said == 0 && playing == ::Animator::StringToHash(kFirstState)) {
    said = 1;
    VE::Debug::Log(MakeManagedString("AnimatorProbe: the animator plays Wait"));
    // The stored avatar is the one the animator bound, its skeleton read back whole.
    const auto* avatar = dynamic_cast<const AvatarAsset*>(animator->GetAvatarObject());
    const kinevra::AvatarConstant* bound = animator->GetAvatarConstant();
    // Equality with a constant already known to be non-null also proves bound non-null for the
    // node count below.
    if (avatar && avatar->GetConstant() && bound == avatar->GetConstant())
      VE::Debug::Log(MakeManagedString("AnimatorProbe: the animator binds the avatar " +
                                       std::string(avatar->GetName()) + " of " +
                                       std::to_string(bound->m_AvatarSkeleton->m_NodeCount) + " nodes"));
  } else if (said == 1 && playing == ::Animator::StringToHash(kSecondState)) {
    said = 2;
    VE::Debug::Log(MakeManagedString("AnimatorProbe: the transition took the animator from Wait to Slide"));
  }
}

}  // namespace Battle
