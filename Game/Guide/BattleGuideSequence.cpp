/*
 * Runs one guided battle as a step machine: Start picks the first step, and taps, game events,
 * delayed calls and the per-frame Tick then move it on through SetState. The table kGuide1002
 * describes the steps to the shared runner, while Handler and Call turn its numeric ids into
 * delegates on this object. Tick also keeps battleTime, which decides the long-battle ending and
 * later how OnRoundStart sets up the opponent.
 */
#include "Game/Guide/BattleGuideSequence.h"

#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GuideId.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideStepRunner.h"
#include "Game/Guide/GuideStepTables.h"
#include "Game/Screens/BattleScreen.h"
#include "Game/Screens/RewardPopup.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Random.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace gc = game_content;
namespace VE = VeltoEngine;
using namespace guide_tables;

// Both limits are compared with battleTime, which grows only while the controller reports a
// running battle.
constexpr float kLongBattleSeconds = 220.0f;
constexpr float kLateRoundSeconds = 170.0f;
constexpr int32_t kReinforcementCount = 30;
constexpr int32_t kReinforcementType = 17;
// Inclusive: nine units in leftUnits still count as danger, ten do not.
constexpr int32_t kDangerUnitCount = 9;

}  // namespace

bool BattleGuideSequence::CanStart(int32_t) {
  return !guide_run::DoneForPlayedAccount(kBattleGuide) && GuideManager::IsGuideStepDone(kFirstBattleGuide);
}

void BattleGuideSequence::Start() {
  step = -1;
  delayedCall = nullptr;
  BattleCamera::SetSavedMode(BattleCameraMode::Following);
  // Both are cleared together: a leftover endingTriggered would keep WatchEnding from counting
  // time or showing an ending in this run.
  battleTime = 0.0f;
  endingTriggered = false;
  guide_run::Traced::ActionButton(false);
  // The popup of the larger deck's units is shown once: a start of the guide again (the game
  // ended before its battle did) goes on where the popup's close leads.
  if (GuideManager::ReachedStep(kBattleGuide) >= battle_guide_steps::kPlayButton) {
    OnRewardClosed(nullptr);
    return;
  }
  // The units the larger deck adds, as (item, count) pairs for the reward popup.
  int32_t added = 0;
  // Sized for the whole larger deck, the most that can be added; only the first `added` entries
  // are filled and read.
  int32_t ids[gc::decks::kGuide11.size()];
  // Keeps what the larger deck has and the smaller lacks, in deck order: {1, 2, 3} against {1, 3}
  // would leave 2.
  for (int32_t id : gc::decks::kGuide11) {
    bool inSmall = false;
    for (int32_t small : gc::decks::kGuide6) inSmall |= small == id;
    if (!inSmall) ids[added++] = id;
  }
  // Two slots for each unit: three added units make six slots, the last unit's id at 4 and its
  // count at 5.
  auto* rewards = ManagedArrayOf<ManagedObject*>::New(2 * added);
  for (int32_t i = 0; i < added; ++i) {
    (*rewards)[size_t(2 * i)] = guide_commands::Box(ids[i]);
    (*rewards)[size_t(2 * i + 1)] = guide_commands::Box(int32_t(1));
  }
  RewardPopup::AcquireListener();
  GameEventBus::GetInstance()->Dispatch(gc::events::kRewards, rewards);
  RewardPopup::ReleaseListener();
  // Records kPlayButton although kRewardPopup is entered next, because that is the value the test
  // at the top compares with.
  GuideManager::KeepReachedStep(kBattleGuide, battle_guide_steps::kPlayButton);
  SetState(battle_guide_steps::kRewardPopup);
}

void BattleGuideSequence::Update() { Tick(VE::Time::get_deltaTime()); }

void BattleGuideSequence::Tick(float dt) {
  // The delayed call comes first as it may change the step, and the funds check below must see the
  // new one.
  TickDelayedCall(dt);
  if (step == battle_guide_steps::kSaveFunds) WatchFunds(dt);
  WatchEnding(dt);
}

void BattleGuideSequence::WatchFunds(float dt) {
  // Once run down, the timer stays at or below zero, so the check repeats each frame until the
  // step changes. From 0.5 with frames of 0.2, the third call is the first to look at the funds.
  waitTimer -= dt;
  if (waitTimer > 0.0f) return;
  BattleController* controller = BattleController::FindBattleController();
  BattleParticipant* player = controller ? controller->participant1 : nullptr;
  if (!player) return;
  // A unit id without a definition skips this frame's check; the next frame tries again.
  UnitDefinition* definition = UnitCatalog::GetUnitById(player->selectedUnitId);
  if (!definition) return;
  if (FundsReady(player->funds, definition->Cost())) SetState(battle_guide_steps::kNewUnits);
}

// Shows at most one ending per start. The long battle is tested first, so it wins when both
// conditions hold in the same frame.
void BattleGuideSequence::WatchEnding(float dt) {
  if (endingTriggered) return;
  BattleController* controller = BattleController::FindBattleController();
  if (!controller || !controller->running) return;
  battleTime += dt;
  if (battleTime > kLongBattleSeconds) {
    SetState(battle_guide_steps::kLongBattle);
    endingTriggered = true;
    return;
  }
  BattleUnit* main = controller->participant1 ? controller->participant1->mainUnit : nullptr;
  // Strictly below half: with maxHp 1000, 500 hp does not trigger this and 499 does.
  if (main && main->hp < 0.5f * main->maxHp && controller->leftUnits &&
      controller->leftUnits->get_Count() <= kDangerUnitCount) {
    SetState(battle_guide_steps::kBaseInDanger);
    endingTriggered = true;
  }
}

void BattleGuideSequence::Skip() { guide_run::SkipGuidedBattle(this, battle_guide_steps::kDone); }

void BattleGuideSequence::Stop() {
  // The step changes before the listeners are removed, so one added by the change itself goes too.
  SetState(battle_guide_steps::kStopped);
  // A stopped guide hears no later battle: every listener of its own goes, 10004's included.
  RemoveOwnListeners();
}

void BattleGuideSequence::SetStateBody(int32_t newStep) {
  guide_run::ChangeStep(this, kGuide1002, newStep, [this] { CancelDelayedCall(); });
}

void BattleGuideSequence::Finish() {
  BattleCamera::SetSavedMode(BattleCameraMode::Following);
  delayedCall = nullptr;
  guide_run::Unlisten(gc::events::kBattleOver, Handler(kGuide1002OnBattleOver));
  guide_run::Traced::HideAll();
  // Raised last, when the battle-over listener is gone and the overlay has been told to hide.
  guide_run::Raise(gc::events::kGuideFinished);
}

void BattleGuideSequence::OnTap(GameEvent*) {
  // The tap on the battle's end hint answers it: its result banner does not ask for another.
  if (step == battle_guide_steps::kBattleOver)
    if (BattleScreen* screen = BattleScreen::GetInstance(); VE::Present(screen)) screen->TakeResultAhead();
  SetState(guide_run::NextStep(kGuide1002, step));
}

void BattleGuideSequence::OnEndingTapped(GameEvent*) { SetState(battle_guide_steps::kReinforcements); }

void BattleGuideSequence::OnBattleOver(GameEvent*) { SetState(battle_guide_steps::kBattleOver); }

void BattleGuideSequence::OnRoundStart(GameEvent*) {
  if (step != battle_guide_steps::kRounds) return;
  guide_run::Guarded([this] {
    BattleStartOverlay* start = BattleStartOverlay::FindBattleStartOverlay();
    BattleParticipant* opponent = guide_run::Participant(2);
    if (!start) RuntimeApi::RaiseNullReferenceException();
    // battleTime stands still once an ending has triggered, so after the long-battle ending it
    // remains above 220 and each later round takes this branch.
    if (battleTime > kLateRoundSeconds) {
      start->SetOpponentActive(false);
      opponent->funds = 6000;
      opponent->selectedUnitId = 10;
      return;
    }
    // A draw of 0.15 activates the opponent on the overlay and leaves its selected unit alone;
    // from 0.2 up the unit is drawn here instead.
    if (VE::Random::get_value() < 0.2f) {
      start->SetOpponentActive(true);
    } else {
      start->SetOpponentActive(false);
      opponent->selectedUnitId = VE::Random::RangeInt(0, 5);
    }
  });
}

void BattleGuideSequence::OnPlayButton(GameEvent*) { SetState(battle_guide_steps::kBattleStart); }

// Also called directly by Start with a null event, so the argument must stay unused. Without an
// open game server the play button step is passed over.
void BattleGuideSequence::OnRewardClosed(GameEvent*) {
  SetState(guide_run::GameServerOpen() ? battle_guide_steps::kPlayButton : battle_guide_steps::kBattleStart);
}

void BattleGuideSequence::OnTryCard(GameEvent* e) {
  guide_run::Guarded([this, e] {
    const int32_t id = guide_run::EventUnitId(e);
    // Another card leaves the step as it is, and the guide goes on waiting for the unit the table
    // names.
    if (id != kGuide1002.AwaitedUnit(battle_guide_steps::kTryUnit)) return;
    SetState(battle_guide_steps::kWinTheBattle);
    // Putting the lifted card back re-enables the battle screen, which opens with the bar's first
    // card chosen: the card the player tapped stays the chosen one.
    guide_run::Participant(1)->selectedUnitId = id;
  });
}

void BattleGuideSequence::CallAfterIntro() { SetState(battle_guide_steps::kFundsAndName); }

void BattleGuideSequence::CallReinforce() {
  BattleController* controller = guide_run::RequireController();
  // The battle is set running before the units are spawned one by one, and kRounds is entered only
  // after the last, since OnRoundStart ignores rounds in other steps.
  controller->Run();
  for (int32_t i = 0; i < kReinforcementCount; ++i)
    controller->SpawnUnit(controller->participant1, 0, kReinforcementType, 1);
  SetState(battle_guide_steps::kRounds);
}

// A new handler needs a case here and an id between kGuide1002OnTap and kGuide1002OnTryCard, or
// RemoveOwnListeners will not reach it. Unknown ids give null.
EventListener* BattleGuideSequence::Handler(int32_t id) {
  switch (id) {
    case kGuide1002OnTap: return MakeDelegate<EventListener, &BattleGuideSequence::OnTap>(this);
    case kGuide1002OnEndingTapped: return MakeDelegate<EventListener, &BattleGuideSequence::OnEndingTapped>(this);
    case kGuide1002OnBattleOver: return MakeDelegate<EventListener, &BattleGuideSequence::OnBattleOver>(this);
    case kGuide1002OnRoundStart: return MakeDelegate<EventListener, &BattleGuideSequence::OnRoundStart>(this);
    case kGuide1002OnPlayButton: return MakeDelegate<EventListener, &BattleGuideSequence::OnPlayButton>(this);
    case kGuide1002OnRewardClosed: return MakeDelegate<EventListener, &BattleGuideSequence::OnRewardClosed>(this);
    case kGuide1002OnTryCard: return MakeDelegate<EventListener, &BattleGuideSequence::OnTryCard>(this);
    default: return nullptr;
  }
}

System::Action* BattleGuideSequence::Call(int32_t id) {
  switch (id) {
    case kGuide1002AfterIntro: return MakeDelegate<System::Action, &BattleGuideSequence::CallAfterIntro>(this);
    case kGuide1002Reinforce: return MakeDelegate<System::Action, &BattleGuideSequence::CallReinforce>(this);
    default: return nullptr;
  }
}

void BattleGuideSequence::RemoveOwnListeners() {
  static constexpr int32_t kEvents[] = {gc::events::kGuideTap,        gc::events::kBattleOver,
                                        gc::events::kRoundStart,      gc::events::kHighlightedButton,
                                        gc::events::kUnitCardClicked, gc::events::kRewardPopupClosed};
  // Tries each event with each handler id, so no record of the registered pairs is needed.
  for (int32_t eventId : kEvents)
    for (int32_t h = kGuide1002OnTap; h <= kGuide1002OnTryCard; ++h) guide_run::Unlisten(eventId, Handler(h));
}

void BattleGuideSequence::GiveUpBody() { guide_run::GiveUp(this); }

}  // namespace Game
