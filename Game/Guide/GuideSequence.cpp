/*
 * Runs the first guided battle as a state machine over the step table kGuide1001. Start picks the
 * first step; after that, game events arrive at the On methods and expired delays at the Call
 * methods, and these move the guide on through SetState. Handler and Call turn numeric ids into
 * delegates bound to this object, so listeners and timers can be named by number. In the choice
 * rounds the battle may be halted, and whichever comes first, the card tap or the timeout, must
 * set it running again. Finish announces the end of the guide, while Stop enters kStopped and
 * takes the guide's listeners away.
 */
#include "Game/Guide/GuideSequence.h"

#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Content/GameContent.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideStepRunner.h"
#include "Game/Guide/GuideStepTables.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Screens/BattleScreen.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace gc = game_content;
namespace VE = VeltoEngine;
using namespace guide_tables;

// The table behind each lookup of a next step or an awaited unit in this file, so the handlers and
// the step changes cannot disagree about the order.
constexpr const GuideStepTable& kFirstGuideSteps = kGuide1001;
// How long a choice round waits for a card before CallChoiceTimeout goes on without one.
constexpr float kChoiceSeconds = 6.0f;
// How long the battle runs on after the first card before the guide turns to the opponent.
constexpr float kFirstCardSeconds = 10.0f;
constexpr float kOpponentFocusSeconds = 0.5f;

void ShowHint(const GuideHint& hint) {
  // A hint without a key shows nothing, so a table row may leave its hint out.
  if (!hint.key) return;
  guide_run::Traced::Hint({hint.x, hint.y, 0.0f}, hint.pivot, guide_run::HintText(hint.key));
}

// The table's round of a choice step; none for another step.
const GuideChoiceRound* ChoiceRound(int32_t step) {
  for (const GuideChoiceRound& round : kGuide1001ChoiceRounds)
    if (round.step == step) return &round;
  // Null sends OnRoundStart on to its switch, which deals with the steps that are no choice
  // rounds.
  return nullptr;
}

}  // namespace

// Needs two things: the guide not yet done for the account being played, and at least one bit in
// common between the flags and GuideFlagAny.
bool GuideSequence::CanStart(int32_t flags) {
  return !guide_run::DoneForPlayedAccount(kFirstBattleGuide) && (flags & GuideManager::GuideFlagAny) != 0;
}

void GuideSequence::Start() {
  // The step and the pending call are reset before the first SetState, so nothing from an earlier
  // run carries over into this one.
  step = -1;
  delayedCall = nullptr;
  guide_run::Traced::ActionButton(false);
  // The play button step needs the game server; without it the guide goes directly to
  // kBattleStart, the step OnPlayButton would lead to.
  SetState(guide_run::GameServerOpen() ? first_battle_steps::kPlayButton : first_battle_steps::kBattleStart);
}

void GuideSequence::Update() { Tick(VE::Time::get_deltaTime()); }

void GuideSequence::Skip() { guide_run::SkipGuidedBattle(this, first_battle_steps::kDone); }

void GuideSequence::Stop() {
  // The step changes first and the listeners go afterwards, so one registered during the change
  // would be removed as well.
  SetState(first_battle_steps::kStopped);
  // A stopped guide hears no later battle: every listener of its own goes, 10004's included.
  RemoveOwnListeners();
}

void GuideSequence::SetStateBody(int32_t newStep) {
  guide_run::ChangeStep(this, kFirstGuideSteps, newStep, [] {});
}

void GuideSequence::Finish() {
  BattleCamera::SetSavedMode(BattleCameraMode::Following);
  guide_run::Unlisten(gc::events::kBattleOver, Handler(kGuide1001OnBattleOver));
  // The result tap that led here is the guide's last: a later guide's taps must not reach it.
  guide_run::Unlisten(gc::events::kGuideTap, Handler(kGuide1001OnResultTapped));
  delayedCall = nullptr;
  guide_run::Traced::HideAll();
  // Raised last: whoever hears it finds the two handlers above removed, no delayed call pending
  // and the guide's overlay hidden.
  guide_run::Raise(gc::events::kGuideFinished);
}

// Looks up each unit id on the battle screen's card bar and shows a marker at the bar position of
// the first card that matches. With ids {4, 7} and a bar showing 7, 2, 4, the rows get the indices
// 2 and 0. An id without a card on the bar is skipped, and with no match at all no markers are
// shown.
void GuideSequence::MarkCards(ManagedArrayOf<int32_t>* unitIds) {
  BattleScreen* screen = BattleScreen::GetInstance();
  if (!screen || !screen->unitCards || !unitIds) return;
  GuideMarkerRow rows[16];
  int32_t count = 0;
  // The count limit keeps the writes inside rows, which holds 16.
  for (int32_t i = 0; i < unitIds->Length() && count < 16; ++i) {
    for (int32_t c = 0; c < screen->unitCards->Length(); ++c) {
      BattleCard* card = (*screen->unitCards)[size_t(c)];
      if (VE::Present(card) && card->GetUnitId() == (*unitIds)[size_t(i)]) {
        // The table's marker row is copied whole and just its index replaced, so the look of the
        // marker stays in the table.
        rows[count] = kGuide1001CardMarker;
        rows[count++].index = c;
        break;
      }
    }
  }
  if (count > 0) guide_run::ShowMarkers(rows, count);
}

void GuideSequence::OnTap(GameEvent*) { SetState(guide_run::NextStep(kFirstGuideSteps, step)); }

void GuideSequence::OnResultTapped(GameEvent*) {
  // Removed before anything else, so a further tap cannot run this ending twice.
  guide_run::Unlisten(gc::events::kGuideTap, Handler(kGuide1001OnResultTapped));
  guide_run::Guarded([] { guide_run::RequireController()->Run(); });
  // This tap answers the battle's end: its result banner does not ask for another.
  if (BattleScreen* screen = BattleScreen::GetInstance(); VE::Present(screen)) screen->TakeResultAhead();
  SetState(first_battle_steps::kDone);
}

void GuideSequence::OnBattleOver(GameEvent*) {
  BattleController* controller = BattleController::FindBattleController();
  // Without a controller to ask, the step is kDefeat.
  SetState(controller && controller->losingSide == 1 ? first_battle_steps::kVictory : first_battle_steps::kDefeat);
}

// Sets up the round for the current step: a choice round from the table, the look at the opponent,
// or a free round. It does not change the step itself; a card tap or a delayed call does that
// later.
void GuideSequence::OnRoundStart(GameEvent*) {
  guide_run::Guarded([this] {
    // Rounds count for kOpponentFocus and for the steps from kFirstChoice to kFreeRounds, both
    // ends included. The range test relies on the numeric order of the step constants, so a new
    // choice step has to be numbered between those two.
    if (step != first_battle_steps::kOpponentFocus &&
        (step < first_battle_steps::kFirstChoice || step > first_battle_steps::kFreeRounds))
      return;
    BattleParticipant* player = guide_run::Participant(1);
    BattleParticipant* opponent = guide_run::Participant(2);
    BattleController* controller = guide_run::RequireController();
    const int32_t chosen = player->selectedUnitId;
    if (const GuideChoiceRound* round = ChoiceRound(step)) {
      // The opponent sends the round's unit; the battle waits unless the player has one of the
      // marked answers chosen already.
      opponent->selectedUnitId = round->opponentUnit;
      auto* ids = ManagedArrayOf<int32_t>::New(round->markedCount);
      // One match is enough, since |= never turns the flag back. With marked units {2, 5} and unit
      // 5 chosen, the flag goes from false to true and the battle is not halted; with unit 1
      // chosen it stays false and the battle halts.
      bool answered = false;
      for (int32_t i = 0; i < round->markedCount; ++i) {
        (*ids)[size_t(i)] = round->marked[i];
        answered |= chosen == round->marked[i];
      }
      MarkCards(ids);
      if (!answered) controller->Halt();
      ShowHint(round->hint);
      guide_run::Listen(gc::events::kUnitCardClicked, MakeDelegate<EventListener, &GuideSequence::OnChoiceCard>(this));
      // Set even when the answer was already chosen and the battle runs on: without a card tap,
      // this call is what ends the step.
      SetDelayedCall(Call(kGuide1001ChoiceTimeout), kChoiceSeconds);
      return;
    }
    switch (step) {
      case first_battle_steps::kOpponentFocus: {
        BattleStartOverlay* start = BattleStartOverlay::FindBattleStartOverlay();
        if (!start) RuntimeApi::RaiseNullReferenceException();
        start->SetOpponentActive(false);
        opponent->selectedUnitId = 3;
        guide_run::Traced::Mask(false);
        BattleCamera* camera = BattleCamera::Current();
        // Both are checked before the camera is turned, because the next line reads the main
        // unit's position.
        if (!camera || !opponent->mainUnit) RuntimeApi::RaiseNullReferenceException();
        camera->Configure(opponent->mainUnit->get_transform()->get_position());
        SetDelayedCall(Call(kGuide1001ToFirstDetails), kOpponentFocusSeconds);
        return;
      }
      // Free rounds have no halt, hint or timer: the opponent gets a random unit and the step
      // stays as it is.
      case first_battle_steps::kFreeRounds: opponent->selectedUnitId = VE::Random::RangeInt(0, 5); return;
      default: return;
    }
  });
}

void GuideSequence::OnPlayButton(GameEvent*) { SetState(first_battle_steps::kBattleStart); }

void GuideSequence::OnFirstCard(GameEvent*) {
  guide_run::Guarded([] { guide_run::RequireController()->Run(); });
  guide_run::Traced::Hide(GuideCommand::HideFrame);
  guide_run::Traced::Hide(GuideCommand::HideHint);
  // With the listeners gone, a second card tap cannot start the ten seconds again.
  guide_run::UnlistenAll(gc::events::kUnitCardClicked);
  SetDelayedCall(Call(kGuide1001ToOpponentFocus), kFirstCardSeconds);
}

// Lets the player open the details of the awaited unit only. The right unit moves the guide on,
// and the panel of another unit is closed again so that the step keeps waiting.
void GuideSequence::OnDetails(GameEvent* e) {
  guide_run::Guarded([this, e] {
    const int32_t id = guide_run::EventUnitId(e);
    // Outside the two details steps the result is -1, and the handler leaves the opened panel
    // alone.
    const int32_t wanted = step == first_battle_steps::kFirstDetails || step == first_battle_steps::kSecondDetails
                               ? kFirstGuideSteps.AwaitedUnit(step)
                               : -1;
    if (wanted < 0) return;
    if (id == wanted) {
      SetState(guide_run::NextStep(kFirstGuideSteps, step));
      return;
    }
    if (BattleScreen* screen = BattleScreen::GetInstance()) screen->HideUnitDetails();
  });
}

void GuideSequence::OnLiftedCard(GameEvent* e) {
  guide_run::Guarded([this, e] {
    const int32_t id = guide_run::EventUnitId(e);
    // Another unit's card is ignored: the battle is not set running and the step stays.
    if (id != kFirstGuideSteps.AwaitedUnit(first_battle_steps::kChooseSecondUnit)) return;
    guide_run::RequireController()->Run();
    SetState(first_battle_steps::kFirstChoice);
    // Putting the card back re-enables the battle screen, which opens with the bar's first card
    // chosen: the card the player tapped stays the chosen one.
    guide_run::Participant(1)->selectedUnitId = id;
  });
}

void GuideSequence::OnChoiceCard(GameEvent*) {
  guide_run::Guarded([] { guide_run::RequireController()->Run(); });
  // Cancelled before the step changes. Left pending, the timeout could move the guide on a second
  // time; cancelled after SetState, a delayed call set by the new step would be lost.
  CancelDelayedCall();
  SetState(guide_run::NextStep(kFirstGuideSteps, step));
}

void GuideSequence::CallNext() { SetState(guide_run::NextStep(kFirstGuideSteps, step)); }

// Makes the same choice as Start: with the game server open the guide continues at
// kDestroyTheBase, otherwise at kUnitsMarch.
void GuideSequence::CallAfterIntro() {
  SetState(guide_run::GameServerOpen() ? first_battle_steps::kDestroyTheBase : first_battle_steps::kUnitsMarch);
}

void GuideSequence::CallShowFocusHint() {
  ShowHint(kGuide1001FocusHint);
  // The hint names the player's base: the pointer shows it.
  if (VE::Vector3 at{}; guide_steps::LeaderOnOverlay(guide_run::Participant(1), at))
    guide_commands::Direct::Pointer(at);
  guide_run::Traced::TapAdvances(true);
  guide_run::Listen(gc::events::kGuideTap, Handler(kGuide1001OnTap));
  guide_run::Traced::Mask(false);
}

void GuideSequence::CallToOpponentFocus() { SetState(first_battle_steps::kOpponentFocus); }

// The counterpart of OnChoiceCard when no card was tapped in time. The battle has to run again
// here too, or a halted round would stay halted.
void GuideSequence::CallChoiceTimeout() {
  guide_run::RequireController()->Run();
  SetState(guide_run::NextStep(kFirstGuideSteps, step));
}

void GuideSequence::CallToFirstDetails() { SetState(first_battle_steps::kFirstDetails); }

// Listen and Unlisten each ask for a delegate of their own, so removal rests on two delegates with
// the same object and method counting as equal. An id without a case gives null.
EventListener* GuideSequence::Handler(int32_t id) {
  switch (id) {
    case kGuide1001OnTap: return MakeDelegate<EventListener, &GuideSequence::OnTap>(this);
    case kGuide1001OnResultTapped: return MakeDelegate<EventListener, &GuideSequence::OnResultTapped>(this);
    case kGuide1001OnBattleOver: return MakeDelegate<EventListener, &GuideSequence::OnBattleOver>(this);
    case kGuide1001OnRoundStart: return MakeDelegate<EventListener, &GuideSequence::OnRoundStart>(this);
    case kGuide1001OnPlayButton: return MakeDelegate<EventListener, &GuideSequence::OnPlayButton>(this);
    case kGuide1001OnFirstCard: return MakeDelegate<EventListener, &GuideSequence::OnFirstCard>(this);
    case kGuide1001OnDetails: return MakeDelegate<EventListener, &GuideSequence::OnDetails>(this);
    case kGuide1001OnLiftedCard: return MakeDelegate<EventListener, &GuideSequence::OnLiftedCard>(this);
    default: return nullptr;
  }
}

// Does for delayed calls what Handler does for events; a new id needs a case here, or null is
// handed to the timer.
System::Action* GuideSequence::Call(int32_t id) {
  switch (id) {
    case kGuide1001Next: return MakeDelegate<System::Action, &GuideSequence::CallNext>(this);
    case kGuide1001AfterIntro: return MakeDelegate<System::Action, &GuideSequence::CallAfterIntro>(this);
    case kGuide1001ShowFocusHint: return MakeDelegate<System::Action, &GuideSequence::CallShowFocusHint>(this);
    case kGuide1001ToOpponentFocus: return MakeDelegate<System::Action, &GuideSequence::CallToOpponentFocus>(this);
    case kGuide1001ChoiceTimeout: return MakeDelegate<System::Action, &GuideSequence::CallChoiceTimeout>(this);
    case kGuide1001ToFirstDetails: return MakeDelegate<System::Action, &GuideSequence::CallToFirstDetails>(this);
    default: return nullptr;
  }
}

void GuideSequence::RemoveOwnListeners() {
  // An event the guide starts listening to has to be added here, or its listener outlives Stop.
  static constexpr int32_t kEvents[] = {gc::events::kGuideTap,        gc::events::kBattleOver,
                                        gc::events::kRoundStart,      gc::events::kHighlightedButton,
                                        gc::events::kUnitCardClicked, gc::events::kUnitDetailsOpened};
  for (int32_t eventId : kEvents) {
    // Tries each handler on each event, whether or not that pair was registered. The loop needs
    // the handler ids to be consecutive, with kGuide1001OnTap first and kGuide1001OnLiftedCard
    // last.
    for (int32_t h = kGuide1001OnTap; h <= kGuide1001OnLiftedCard; ++h) guide_run::Unlisten(eventId, Handler(h));
    // OnChoiceCard has no id in Handler, so the loop above misses it.
    guide_run::Unlisten(eventId, MakeDelegate<EventListener, &GuideSequence::OnChoiceCard>(this));
  }
}

void GuideSequence::GiveUpBody() { guide_run::GiveUp(this); }

}  // namespace Game
