// The step tables' interpreter (included by GuideStepRunner.h).
#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Guide/GuideOverlay.h"
#include "Game/Screens/BattleScreen.h"
#include "Game/Screens/GameRoot.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace guide_run {

template <class Sequence>
void GiveUp(Sequence* s) {
  s->CancelDelayedCall();
  s->RemoveOwnListeners();
  Traced::HideAll();
  Traced::ActionButton(false);
  Raise(game_content::events::kGuideFinished);
}

template <class Sequence>
void RunOps(Sequence* s, const guide_tables::GuideStepOp* ops, int32_t count) {
  using guide_tables::GuideOp;
  for (int32_t i = 0; i < count; ++i) {
    const guide_tables::GuideStepOp& op = ops[i];
    switch (op.op) {
      case GuideOp::kHint: Traced::Hint({op.values[0], op.values[1], 0.0f}, op.index, HintText(op.text)); break;
      case GuideOp::kHintUnit: {
        // Beside its card, wherever the bar puts the card (placed from the card's middle until
        // the layout stands it there).
        VeltoEngine::Transform* target = TargetTransform(guide_tables::kTargetCard, op.target);
        const VeltoEngine::Vector3 card = Game::GuideOverlay::HintPlaceAt(target->get_position());
        Traced::Hint({card.x + op.values[0], card.y + op.values[1], 0.0f}, op.index, UnitHintText(op.text, op.target),
                     target);
        break;
      }
      case GuideOp::kHintByWinner:
        // The opponent's side (1) lost: the player won.
        Traced::Hint({op.values[0], op.values[1], 0.0f}, op.index,
                     HintText(RequireController()->losingSide == 1 ? op.text : op.alternate));
        break;
      case GuideOp::kTap:
        Traced::TapAdvances(true);
        Listen(game_content::events::kGuideTap, s->Handler(0));
        break;
      case GuideOp::kTapWith:
        Traced::TapAdvances(true);
        Listen(game_content::events::kGuideTap, s->Handler(op.target));
        break;
      case GuideOp::kMask: Traced::Mask(op.index != 0); break;
      case GuideOp::kHalt: RequireController()->Halt(); break;
      case GuideOp::kRun: RequireController()->Run(); break;
      case GuideOp::kCameraMode: Game::BattleCamera::SetSavedMode(Game::BattleCameraMode(op.index)); break;
      case GuideOp::kCameraOn: {
        Game::BattleParticipant* p = Participant(op.index);
        Game::BattleCamera* camera = Game::BattleCamera::Current();
        if (!camera || !p->mainUnit) RuntimeApi::RaiseNullReferenceException();
        camera->Configure(p->mainUnit->get_transform()->get_position());
        break;
      }
      case GuideOp::kStartBattle: {
        Game::BattleStartOverlay* start = Game::BattleStartOverlay::FindBattleStartOverlay();
        if (!start) RuntimeApi::RaiseNullReferenceException();
        start->Show(Game::BattleMode(op.index));
        break;
      }
      case GuideOp::kSkipButton:
        if (op.index != 0)
          Traced::ActionButton(true, SkipText());
        else
          Traced::ActionButton(false);
        break;
      case GuideOp::kListen: Listen(op.index, s->Handler(op.target)); break;
      case GuideOp::kUnlisten: Unlisten(op.index, s->Handler(op.target)); break;
      case GuideOp::kUnlistenAll: UnlistenAll(op.index); break;
      case GuideOp::kDelay: s->SetDelayedCall(s->Call(op.target), op.values[0]); break;
      case GuideOp::kMarkers: ShowMarkers(op.markers, op.markerCount); break;
      case GuideOp::kPointerSpot: {
        VeltoEngine::Transform* target = TargetTransform(op.target, op.index);
        const VeltoEngine::Vector3 p = ScreenOffset(target->get_position(), 0.0f, 0.0f);
        Traced::Pointer(p);
        ShowSpot(false, p, target, op.values[0]);
        break;
      }
      case GuideOp::kLift: {
        VeltoEngine::Transform* lifted = TargetTransform(op.target, op.index);
        VeltoEngine::Transform* parent = lifted->get_parent();
        s->savedParent = parent ? parent->get_gameObject() : nullptr;
        auto* highlight = Game::GuideOverlay::GetHighlightParent();
        if (!VeltoEngine::Present(highlight)) RuntimeApi::RaiseNullReferenceException();
        lifted->SetParent(highlight->get_transform(), true);
        break;
      }
      case GuideOp::kRestoreLifted: {
        VeltoEngine::Transform* lifted = TargetTransform(op.target, op.index);
        lifted->SetParent(VeltoEngine::Present(s->savedParent) ? s->savedParent->get_transform() : nullptr, true);
        s->savedParent = nullptr;
        break;
      }
      case GuideOp::kReactivate: Game::GameRoot::Reactivate(); break;
      case GuideOp::kWeakenOpponent: {
        Game::BattleUnit* unit = Participant(2)->mainUnit;
        if (!unit) RuntimeApi::RaiseNullReferenceException();
        unit->maxHp *= 0.8f;
        unit->hp = unit->maxHp;
        break;
      }
      case GuideOp::kHideDetails: {
        Game::BattleScreen* screen = Game::BattleScreen::GetInstance();
        if (!screen) RuntimeApi::RaiseNullReferenceException();
        screen->HideUnitDetails();
        break;
      }
      case GuideOp::kSecondSpot: {
        VeltoEngine::Transform* target = TargetTransform(op.target, op.index);
        ShowSpot(true, ScreenOffset(target->get_position(), 0.0f, 0.0f), target, op.values[0]);
        break;
      }
      case GuideOp::kFrameUnderHint: {
        const VeltoEngine::Vector3 q = ScreenOffset(TargetTransform(op.target, op.index)->get_position(), 0.0f, 0.0f);
        const VeltoEngine::Vector3 hint = Game::GuideOverlay::GetHintPosition();
        Traced::Frame({hint.x, q.y, 0.0f}, {op.values[0], op.values[1]});
        break;
      }
      case GuideOp::kSpotLocal: Traced::Spot(TargetTransform(op.target, op.index)->get_localPosition()); break;
      case GuideOp::kWaitTimer:
        if constexpr (requires { s->waitTimer; }) s->waitTimer = op.values[0];
        break;
      case GuideOp::kFinish: s->Finish(); break;
    }
  }
}

template <class Sequence, class BeforeExit>
void ChangeStep(Sequence* s, const guide_tables::GuideStepTable& table, int32_t newStep, BeforeExit beforeExit) {
  if (newStep == s->step) return;
  const int32_t oldStep = s->step;
  TraceStep(table.guideId, oldStep, newStep);
  Traced::HideAll();
  Traced::TapAdvances(false);
  Unlisten(game_content::events::kGuideTap, s->Handler(0));
  beforeExit();
  const guide_tables::GuideStepRow* old = table.Find(oldStep);
  const guide_tables::GuideStepRow* next = table.Find(newStep);
  // A failing action stops part-way: logged, and the guide stays in the new step.
  try {
    if (old) RunOps(s, old->exit, old->exitCount);
  } catch (const ManagedException& e) {
    LogFailure(e);
  }
  s->step = newStep;
  try {
    if (next) RunOps(s, next->entry, next->entryCount);
  } catch (const ManagedException& e) {
    LogFailure(e);
  }
}

}  // namespace guide_run
