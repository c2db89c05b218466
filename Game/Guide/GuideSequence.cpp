#include "Game/Guide/GuideSequence.h"

#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleParticipant.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Content/GameContent.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideStepRunner.h"
#include "Game/Guide/GuideStepTables.h"
#include "Game/Screens/BattleScreen.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace gc = game_content;
namespace VE = VeltoEngine;
using namespace guide_tables;

constexpr const GuideStepTable& kFirstGuideSteps = kGuide1001;
constexpr int32_t kFirstGuideLastStep = 21;
constexpr float kChoiceSeconds = 6.0f;
constexpr float kFirstCardSeconds = 10.0f;
constexpr float kOpponentFocusSeconds = 0.5f;

}  // namespace

bool GuideSequence::CanStart(int32_t flags) { return !guide_run::DoneForPlayedAccount(GetId()) && (flags & 3) != 0; }

void GuideSequence::Start() {
  step = -1;
  delayedCall = nullptr;
  guide_run::Command(11, {guide_run::BoxBool(false)});
  SetState(guide_run::GameServerOpen() ? 0 : 1);
}

void GuideSequence::Update() { Tick(VE::Time::get_deltaTime()); }

void GuideSequence::Skip() { guide_run::SkipGuidedBattle(this, kFirstGuideLastStep); }

void GuideSequence::Stop() {
  SetState(-1);
  // A stopped guide hears no later battle: every listener of its own goes, 10004's included.
  RemoveOwnListeners();
}

void GuideSequence::SetStateBody(int32_t newStep) { guide_run::ChangeStep(this, kFirstGuideSteps, newStep, [] {}); }

void GuideSequence::Finish() {
  BattleCamera::SetSavedMode(1);
  guide_run::Unlisten(gc::events::kBattleOver, Handler(kGuide1001OnBattleOver));
  // The result tap that led here is the guide's last: a later guide's taps must not reach it.
  guide_run::Unlisten(gc::events::kGuideTap, Handler(kGuide1001OnResultTapped));
  delayedCall = nullptr;
  guide_run::Command(0, {});
  guide_run::Raise(gc::events::kGuideFinished);
}

void GuideSequence::MarkCards(ManagedArrayOf<int32_t>* unitIds) {
  BattleScreen* screen = BattleScreen::GetInstance();
  if (!screen || !screen->unitCards || !unitIds) return;
  GuideMarkerRow rows[16];
  int32_t count = 0;
  for (int32_t i = 0; i < unitIds->Length() && count < 16; ++i) {
    for (int32_t c = 0; c < screen->unitCards->Length(); ++c) {
      BattleCard* card = (*screen->unitCards)[size_t(c)];
      if (VE::Present(card) && card->GetUnitId() == (*unitIds)[size_t(i)]) {
        rows[count++] = GuideMarkerRow{kTargetCard, c, 0.0f, 30.0f, 0.0f, 40.0f, 50.0f};
        break;
      }
    }
  }
  if (count > 0) guide_run::ShowMarkers(rows, count);
}

void GuideSequence::OnTap(GameEvent*) { SetState(step + 1); }

void GuideSequence::OnResultTapped(GameEvent*) {
  guide_run::Unlisten(gc::events::kGuideTap, Handler(kGuide1001OnResultTapped));
  guide_run::Guarded([] { guide_run::RequireController()->Run(); });
  SetState(kFirstGuideLastStep);
}

void GuideSequence::OnBattleOver(GameEvent*) {
  BattleController* controller = BattleController::FindBattleController();
  SetState(controller && controller->losingSide == 1 ? 19 : 20);
}

void GuideSequence::OnRoundStart(GameEvent*) {
  guide_run::Guarded([this] {
    if (step != 9 && (step < 15 || step > 18)) return;
    BattleParticipant* player = guide_run::Participant(1);
    BattleParticipant* opponent = guide_run::Participant(2);
    BattleController* controller = guide_run::RequireController();
    const int32_t chosen = player->selectedUnitId;
    auto markTwo = [](int32_t a, int32_t b) {
      auto* ids = ManagedArrayOf<int32_t>::New(2);
      (*ids)[0] = a;
      (*ids)[1] = b;
      MarkCards(ids);
    };
    switch (step) {
      case 9: {
        BattleStartOverlay* start = BattleStartOverlay::FindBattleStartOverlay();
        if (!start) RuntimeApi::RaiseNullReferenceException();
        start->SetOpponentActive(false);
        opponent->selectedUnitId = 3;
        guide_run::Command(100, {guide_run::BoxBool(false)});
        BattleCamera* camera = BattleCamera::Current();
        if (!camera || !opponent->mainUnit) RuntimeApi::RaiseNullReferenceException();
        camera->Configure(opponent->mainUnit->get_transform()->get_position());
        SetDelayedCall(Call(kGuide1001ToStep10), kOpponentFocusSeconds);
        return;
      }
      case 15:
        opponent->selectedUnitId = 5;
        markTwo(2, 3);
        if (chosen != 2 && chosen != 3) controller->Halt();
        guide_run::Command(103, {guide_run::BoxVector3({-240.0f, -200.0f, 0.0f}), guide_run::BoxInt(8),
                                 reinterpret_cast<ManagedObject*>(guide_run::HintText(gc::localisation::kGuide1001_15))});
        break;
      case 16:
        opponent->selectedUnitId = 4;
        markTwo(0, 1);
        if (chosen != 0 && chosen != 1) controller->Halt();
        break;
      case 17:
        opponent->selectedUnitId = 2;
        markTwo(1, 4);
        if (chosen != 1 && chosen != 4) controller->Halt();
        guide_run::Command(103, {guide_run::BoxVector3({-240.0f, -200.0f, 0.0f}), guide_run::BoxInt(8),
                                 reinterpret_cast<ManagedObject*>(guide_run::HintText(gc::localisation::kGuide1001_17))});
        break;
      case 18: opponent->selectedUnitId = VE::Random::RangeInt(0, 5); return;
      default: return;
    }
    guide_run::Listen(gc::events::kUnitCardClicked, MakeDelegate<EventListener, &GuideSequence::OnChoiceCard>(this));
    SetDelayedCall(Call(kGuide1001ChoiceTimeout), kChoiceSeconds);
  });
}

void GuideSequence::OnPlayButton(GameEvent*) { SetState(1); }

void GuideSequence::OnFirstCard(GameEvent*) {
  guide_run::Guarded([] { guide_run::RequireController()->Run(); });
  guide_run::Command(204, {});
  guide_run::Command(203, {});
  guide_run::UnlistenAll(gc::events::kUnitCardClicked);
  SetDelayedCall(Call(kGuide1001ToStep9), kFirstCardSeconds);
}

void GuideSequence::OnDetails(GameEvent* e) {
  guide_run::Guarded([this, e] {
    const int32_t id = guide_run::EventUnitId(e);
    const int32_t wanted = step == 10 ? 3 : step == 12 ? 4 : -1;
    if (wanted < 0) return;
    if (id == wanted) {
      SetState(step + 1);
      return;
    }
    if (BattleScreen* screen = BattleScreen::GetInstance()) screen->HideUnitDetails();
  });
}

void GuideSequence::OnLiftedCard(GameEvent* e) {
  guide_run::Guarded([this, e] {
    if (guide_run::EventUnitId(e) != 4) return;
    guide_run::RequireController()->Run();
    SetState(15);
  });
}

void GuideSequence::OnChoiceCard(GameEvent*) {
  guide_run::Guarded([] { guide_run::RequireController()->Run(); });
  CancelDelayedCall();
  SetState(step + 1);
}

void GuideSequence::CallNext() { SetState(step + 1); }

void GuideSequence::CallAfterIntro() { SetState(guide_run::GameServerOpen() ? 4 : 3); }

void GuideSequence::CallShowFocusHint() {
  guide_run::Command(103, {guide_run::BoxVector3({-122.0f, 0.0f, 0.0f}), guide_run::BoxInt(5),
                           reinterpret_cast<ManagedObject*>(guide_run::HintText(gc::localisation::kGuide1001_5))});
  guide_run::Command(10, {guide_run::BoxBool(true)});
  guide_run::Listen(gc::events::kGuideTap, Handler(kGuide1001OnTap));
  guide_run::Command(100, {guide_run::BoxBool(false)});
}

void GuideSequence::CallToStep9() { SetState(9); }

void GuideSequence::CallChoiceTimeout() {
  guide_run::RequireController()->Run();
  SetState(step + 1);
}

void GuideSequence::CallToStep10() { SetState(10); }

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

System::Action* GuideSequence::Call(int32_t id) {
  switch (id) {
    case kGuide1001Next: return MakeDelegate<System::Action, &GuideSequence::CallNext>(this);
    case kGuide1001AfterIntro: return MakeDelegate<System::Action, &GuideSequence::CallAfterIntro>(this);
    case kGuide1001ShowFocusHint: return MakeDelegate<System::Action, &GuideSequence::CallShowFocusHint>(this);
    case kGuide1001ToStep9: return MakeDelegate<System::Action, &GuideSequence::CallToStep9>(this);
    case kGuide1001ChoiceTimeout: return MakeDelegate<System::Action, &GuideSequence::CallChoiceTimeout>(this);
    case kGuide1001ToStep10: return MakeDelegate<System::Action, &GuideSequence::CallToStep10>(this);
    default: return nullptr;
  }
}

void GuideSequence::RemoveOwnListeners() {
  static constexpr int32_t kEvents[] = {gc::events::kGuideTap, gc::events::kBattleOver, gc::events::kRoundStart,
                                        gc::events::kHighlightedButton, gc::events::kUnitCardClicked,
                                        gc::events::kUnitDetailsOpened};
  for (int32_t eventId : kEvents) {
    for (int32_t h = kGuide1001OnTap; h <= kGuide1001OnLiftedCard; ++h) guide_run::Unlisten(eventId, Handler(h));
    guide_run::Unlisten(eventId, MakeDelegate<EventListener, &GuideSequence::OnChoiceCard>(this));
  }
}

void GuideSequence::GiveUpBody() { guide_run::GiveUp(this); }

}  // namespace Game
