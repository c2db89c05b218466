/*
 * Guides the player to choosing another leader: the leader tab, the card of an owned leader who is
 * not the current one, then the button that sets the leader. NextStepBody gives the order,
 * EnterStepBody lifts each step's control and names the event that ends the step, and ExitStepBody
 * puts the control back. The targets are passed as functions, which are called once to lift and
 * again to put back.
 */
#include "Game/Guide/GuideSequenceC.h"

#include "Game/Content/GameContent.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace events = game_content::events;
namespace keys = game_content::localisation;
constexpr float kLeaderGuideFirstDelay = 0.2f;
// Wait before the card and the button are looked up and lifted, after the tap that ended the
// previous step.
constexpr float kLeaderGuideStepDelay = 0.7f;
// The leaders page's hint, from the step's start: right of the owned leaders' row.
constexpr VE::Vector3 kLeaderCardHintAt{0.0f, 77.5f, 0.0f};

// The first owned leader's card, in the set's order, that is not the current leader; none when
// every card shows the current leader.
UnitCard* FindOtherLeader() {
  auto* cards = guide_steps::HomeCollection()->GetFirstSectionCards();
  PlayerData* player = PlayerData::GetInstance();
  const int32_t currentLeader = player->CurrentLeader();
  for (int32_t i = 0; cards && i < cards->get_Count(); ++i) {
    UnitCard* card = cards->get_Item(i);
    // With cards for leaders 12, 15 and 18 and 12 as the current leader, the card of 15 is
    // returned.
    if (VE::Present(card) && card->GetUnitId() != currentLeader) return card;
  }
  return nullptr;
}

// Unlike FindOtherLeader this never returns null: it raises, and inside the delayed call that
// makes the base class give the guide up.
VE::Component* OtherLeader() {
  if (UnitCard* card = FindOtherLeader()) return card;
  RuntimeApi::RaiseNullReferenceException("no owned leader card other than the current leader's");
}

VE::Component* LeaderTab() { return guide_steps::Home()->leaderTabButton; }
VE::Component* SetLeaderButton() { return guide_steps::DetailActionButton(); }
}  // namespace

bool GuideSequenceC::CanStart(int32_t flags) {
  PlayerData* player = PlayerData::GetInstance();
  // Two owned leaders are the least that leave one besides the current leader for the second step
  // to point at.
  return (flags & GuideManager::GuideFlagDefault) != 0 && guide_steps::ServerOpen() &&
         player->OwnedLeaderCount() >= 2 && !player->hideNameFlag;
}

void GuideSequenceC::Start() { BeginOnHome(); }

int32_t GuideSequenceC::NextStepBody(int32_t from) {
  using Step = LeaderGuideStep;
  switch (Step(from)) {
    case Step::Stopped: return int32_t(Step::Opening);
    case Step::Opening: return int32_t(Step::LeaderTab);
    case Step::LeaderTab: return int32_t(Step::OtherLeader);
    case Step::OtherLeader: return int32_t(Step::SetLeaderButton);
    case Step::SetLeaderButton:
    // Done leads to itself, and SetStateBody ignores a change to the same step, so a late advance
    // does not finish the guide twice.
    case Step::Done: return int32_t(Step::Done);
  }
  return from;
}

void GuideSequenceC::EnterStepBody(int32_t entered) {
  using Step = LeaderGuideStep;
  switch (Step(entered)) {
    case Step::Opening:
      guide_commands::Direct::Mask(false);
      AdvanceAfter(kLeaderGuideFirstDelay);
      break;
    case Step::LeaderTab:
      // Lifted without a delay, unlike the two later targets, because the tab belongs to the home
      // screen itself.
      Highlight(LeaderTab, events::kLeaderTabOpened, keys::kGuideHintLeader, VE::Vector3{34.0f, -161.0f, 0.0f},
                Tarq::UIWidget::Pivot::BottomRight);
      break;
    case Step::OtherLeader: {
      // No hint key is passed, since this hint needs the leader's name filled in. It is shown
      // below at once, while the card is lifted after 0.7 seconds.
      HighlightAfter(kLeaderGuideStepDelay, OtherLeader, events::kLeaderChosen);
      // The hint names the leader whose card the step points at (without one, the delayed call
      // fails and the guide ends).
      if (UnitCard* card = FindOtherLeader())
        guide_commands::Direct::Hint(kLeaderCardHintAt, Tarq::UIWidget::Pivot::Left,
                                     guide_steps::UnitText(keys::kGuideHintLeaderCard, card->GetUnitId()), card);
      break;
    }
    case Step::SetLeaderButton:
      HighlightAfter(kLeaderGuideStepDelay, SetLeaderButton, events::kSetLeaderSent, keys::kGuideHintLeaderSet,
                     VE::Vector3{6.0f, -195.0f, 0.0f}, Tarq::UIWidget::Pivot::BottomRight);
      break;
    case Step::Done: FinishGuide(); break;
    case Step::Stopped: break;
  }
}

// Each case must name the same target and event as its case in EnterStepBody. With another event,
// the old listener would remain and could advance a later step.
void GuideSequenceC::ExitStepBody(int32_t left) {
  using Step = LeaderGuideStep;
  switch (Step(left)) {
    case Step::LeaderTab: PutBackHighlighted(LeaderTab, events::kLeaderTabOpened); break;
    // OtherLeader searches again here, so it finds the lifted card only while the current leader
    // is still the one from the time of the lift.
    case Step::OtherLeader: PutBackHighlighted(OtherLeader, events::kLeaderChosen); break;
    case Step::SetLeaderButton: PutBackHighlighted(SetLeaderButton, events::kSetLeaderSent); break;
    case Step::Stopped:
    // Opening lifts nothing and listens to no event, so there is nothing to undo.
    case Step::Opening:
    case Step::Done: break;
  }
}

}  // namespace Game
