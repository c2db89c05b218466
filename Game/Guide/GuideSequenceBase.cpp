/*
 * Shared machinery for guides that walk the player through the home screen by lifting one control
 * at a time above a mask. A step is entered through SetStateBody, usually lifts its target with
 * Highlight, and waits for an event or a delay that calls Advance. On leaving, PutBackHighlighted
 * undoes the lift using savedParent, which holds the target's former parent in between. Delays are
 * counted down frame by frame, and a managed exception in a delayed call ends the guide.
 */
#include "Game/Guide/GuideSequenceBase.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Game {
namespace VE = VeltoEngine;

void GuideSequenceBase::SetStateBody(int32_t newStep) {
  // Entering the current step again does nothing, so its listeners and lifted cards are not set up
  // twice.
  if (newStep == step) return;
  guide_commands::Direct::HideAll();
  guide_commands::Direct::TapAdvances(false);
  // The old step is left while step still names it, and step is updated before EnterStep, so a
  // further change made during entry starts from the right step.
  ExitStep(step);
  step = newStep;
  EnterStep(step);
}

void GuideSequenceBase::BeginOnHome() {
  guide_steps::HomeCollection()->HideImmediately();
  // With -1 here, SetState(0) counts as a change even if an earlier run ended on step 0.
  step = -1;
  guide_commands::Direct::ActionButton(false);
  SetState(0);
}

void GuideSequenceBase::AdvanceOn(int32_t eventId) {
  // Made once and reused for every event the guide waits on.
  if (!advanceHandler) advanceHandler = System::MakeCallableDelegate<EventListener>([this](GameEvent*) { Advance(); });
  GameEventBus::GetInstance()->AddListener(eventId, advanceHandler);
}

void GuideSequenceBase::AdvanceAfter(float seconds) {
  SetDelayedCall(System::MakeCallableDelegate<System::Action>([this] { Advance(); }), seconds);
}

void GuideSequenceBase::Highlight(HighlightTarget target, int32_t eventId, const char* hintKey, VE::Vector3 hintAt,
                                  Tarq::UIWidget::Pivot pivot) {
  guide_commands::Direct::Mask(true);
  VE::Component* lifted = target();
  savedParent = guide_steps::Lift(lifted);
  guide_steps::PointAtTarget(lifted);
  // The hint beside what the step lifts and points at.
  if (hintKey) guide_commands::Direct::Hint(hintAt, pivot, guide_steps::Text(hintKey), lifted);
  AdvanceOn(eventId);
}

void GuideSequenceBase::HighlightAfter(float seconds, HighlightTarget target, int32_t eventId, const char* hintKey,
                                       VE::Vector3 hintAt, Tarq::UIWidget::Pivot pivot) {
  guide_commands::Direct::Mask(false);
  // The target function is stored, not its result, so the component is looked up when the delay
  // ends. The hint key is kept as a bare pointer and must stay valid until then.
  SetDelayedCall(System::MakeCallableDelegate<System::Action>([this, target, eventId, hintKey, hintAt, pivot] {
                   Highlight(target, eventId, hintKey, hintAt, pivot);
                 }),
                 seconds);
}

void GuideSequenceBase::PutBackHighlighted(HighlightTarget target, int32_t eventId) {
  // No saved parent means nothing was lifted, as when the step is left before its delay ends;
  // target() might then fail and is not called. Otherwise it must return the same component as in
  // Highlight.
  if (VE::Present(savedParent)) guide_steps::PutBack(target(), savedParent);
  GameEventBus::GetInstance()->RemoveAllListeners(eventId);
  savedParent = nullptr;
}

void GuideSequenceBase::TickDelayedCall(float frameTime) {
  if (delay <= 0.0f) return;
  // A delay of 0.5 with frames of 0.25 leaves 0.25, then 0, and the call runs in the second frame.
  delay -= frameTime;
  if (delay > 0.0f || !delayedCall) return;
  System::Action* call = delayedCall;
  try {
    call->Invoke();
  } catch (const ManagedException& failure) {
    // A step that fails in its delayed call would leave the mask over the screen with nothing
    // to wait for: the guide is given up instead.
    VE::Debug::LogError(ManagedStrings::FormatValues("A guide step failed in its delayed call; the guide ends: {0}",
                                                     failure.GetObject()));
    GiveUp();
    return;
  }
  // A call that stored another delayed call keeps that one.
  if (delayedCall && RuntimeApi::DelegateEquals(delayedCall, call)) delayedCall = nullptr;
}

void GuideSequenceBase::TickDelayedCallForFrame() { TickDelayedCall(VeltoEngine::Time::get_deltaTime()); }

void GuideSequenceBase::GiveUpBody() {
  CancelDelayedCall();
  FinishGuide();
}

void GuideSequenceBase::FinishGuide() {
  delayedCall = nullptr;
  guide_commands::Direct::HideAll();
  GameEventBus::GetInstance()->Dispatch(game_content::events::kGuideFinished, nullptr);
}

}  // namespace Game
