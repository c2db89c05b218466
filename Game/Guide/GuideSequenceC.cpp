#include "Game/Guide/GuideSequenceC.h"

#include "Game/Content/GameContent.h"
#include "Game/Guide/GuideCommands.h"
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
constexpr float kLeaderGuideStepDelay = 0.7f;
constexpr int32_t kLeaderGuideLastStep = 4;

// The first owned leader's card, in the set's order, that is not the current leader.
VE::Component* OtherLeader() {
  auto* cards = guide_steps::HomeCollection()->GetFirstSectionCards();
  PlayerData* player = PlayerData::GetInstance();
  const int32_t currentLeader = player->progress && player->progress->Length() > 0 ? (*player->progress)[0] : -1;
  for (int32_t i = 0; cards && i < cards->get_Count(); ++i) {
    UnitCard* card = cards->get_Item(i);
    if (VE::Present(card) && card->GetUnitId() != currentLeader) return card;
  }
  RuntimeApi::RaiseNullReferenceException("no owned leader card other than the current leader's");
}

VE::Component* LeaderTab() { return guide_steps::Home()->leaderTabButton; }
VE::Component* SetLeaderButton() { return guide_steps::DetailActionButton(); }
}  // namespace

bool GuideSequenceC::CanStart(int32_t flags) {
  PlayerData* player = PlayerData::GetInstance();
  return (flags & 1) != 0 && guide_steps::ServerOpen() && player->unitMapA && player->unitMapA->get_Count() >= 2 && !player->hideNameFlag;
}

void GuideSequenceC::Start() { BeginOnHome(); }

void GuideSequenceC::EnterStepBody(int32_t entered) {
  switch (entered) {
    case 0:
      guide_commands::Mask(false);
      AdvanceAfter(kLeaderGuideFirstDelay);
      break;
    case 1:
      Highlight(LeaderTab, events::kLeaderTabOpened, keys::kGuideHintLeader, VE::Vector3{34.0f, -161.0f, 0.0f},
                int32_t(Tarq::UIWidget::Pivot::BottomRight));
      break;
    case 2: HighlightAfter(kLeaderGuideStepDelay, OtherLeader, events::kLeaderChosen); break;
    case 3:
      HighlightAfter(kLeaderGuideStepDelay, SetLeaderButton, events::kSetLeaderSent, keys::kGuideHintLeaderSet,
                     VE::Vector3{6.0f, -195.0f, 0.0f}, int32_t(Tarq::UIWidget::Pivot::BottomRight));
      break;
    case kLeaderGuideLastStep:
      FinishGuide();
      break;
    default:
      break;
  }
}

void GuideSequenceC::ExitStepBody(int32_t left) {
  switch (left) {
    case 1: PutBackHighlighted(LeaderTab, events::kLeaderTabOpened); break;
    case 2: PutBackHighlighted(OtherLeader, events::kLeaderChosen); break;
    case 3: PutBackHighlighted(SetLeaderButton, events::kSetLeaderSent); break;
    default: break;
  }
}

}  // namespace Game
