#include "Game/Guide/GuideSequenceBase.h"

#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Game {

void GuideSequenceBase::TickDelayedCall(float frameTime) {
  if (delay <= 0.0f) return;
  delay -= frameTime;
  if (delay > 0.0f || !delayedCall) return;
  System::Action* call = delayedCall;
  call->Invoke();
  // A call that stored another delayed call keeps that one.
  if (delayedCall && RuntimeApi::DelegateEquals(delayedCall, call)) delayedCall = nullptr;
}

void GuideSequenceBase::TickDelayedCallForFrame() { TickDelayedCall(VeltoEngine::Time::get_deltaTime()); }

}  // namespace Game
