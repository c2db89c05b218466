#include "Game/Guide/GuideSequenceBase.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Guide/GuideCommands.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Game {
namespace VE = VeltoEngine;

void GuideSequenceBase::TickDelayedCall(float frameTime) {
  if (delay <= 0.0f) return;
  delay -= frameTime;
  if (delay > 0.0f || !delayedCall) return;
  System::Action* call = delayedCall;
  try {
    call->Invoke();
  } catch (const ManagedException& failure) {
    // A step that fails in its delayed call would leave the mask over the screen with nothing
    // to wait for: the guide finishes instead, and the overlay is cleared.
    VE::Debug::LogError(ManagedStrings::FormatValues("A guide step failed in its delayed call; the guide ends: {0}", failure.GetObject()));
    CancelDelayedCall();
    guide_commands::HideAll();
    GameEventBus::GetInstance()->Dispatch(game_content::events::kGuideFinished, nullptr);
    return;
  }
  // A call that stored another delayed call keeps that one.
  if (delayedCall && RuntimeApi::DelegateEquals(delayedCall, call)) delayedCall = nullptr;
}

void GuideSequenceBase::TickDelayedCallForFrame() { TickDelayedCall(VeltoEngine::Time::get_deltaTime()); }

}  // namespace Game
