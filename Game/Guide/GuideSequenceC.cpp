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
UnitCard* OtherLeaderCard() {
  auto* cards = guide_steps::HomeCollection()->GetFirstSectionCards();
  PlayerData* player = PlayerData::GetInstance();
  const int32_t currentLeader = player->progress && player->progress->Length() > 0 ? (*player->progress)[0] : -1;
  for (int32_t i = 0; cards && i < cards->get_Count(); ++i) {
    UnitCard* card = cards->get_Item(i);
    if (VE::Present(card) && card->GetUnitId() != currentLeader) return card;
  }
  RuntimeApi::RaiseNullReferenceException("no owned leader card other than the current leader's");
}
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
    case 1: {
      Tarq::UIButton* button = guide_steps::Home()->leaderTabButton;
      savedParent = guide_steps::Lift(button);
      guide_commands::Mask(true);
      guide_commands::Hint(VE::Vector3{34.0f, -161.0f, 0.0f}, int32_t(Tarq::UIWidget::Pivot::BottomRight), guide_steps::Text(keys::kGuideHintLeader));
      guide_steps::PointAt(button->get_transform()->get_position());
      AdvanceOn(events::kLeaderTabOpened);
      break;
    }
    case 2:
      guide_commands::Mask(false);
      SetDelayedCall(System::MakeCallableDelegate<System::Action>([this] {
                       guide_commands::Mask(true);
                       UnitCard* card = OtherLeaderCard();
                       savedParent = guide_steps::Lift(card);
                       guide_steps::PointAt(card->get_transform()->get_position());
                       AdvanceOn(events::kLeaderChosen);
                     }),
                     kLeaderGuideStepDelay);
      break;
    case 3:
      guide_commands::Mask(false);
      SetDelayedCall(System::MakeCallableDelegate<System::Action>([this] {
                       guide_commands::Mask(true);
                       VE::Transform* button = guide_steps::DetailActionButton();
                       savedParent = guide_steps::Lift(button);
                       guide_steps::PointAt(button->get_position());
                       guide_commands::Hint(VE::Vector3{6.0f, -195.0f, 0.0f}, int32_t(Tarq::UIWidget::Pivot::BottomRight),
                                            guide_steps::Text(keys::kGuideHintLeaderSet));
                       AdvanceOn(events::kSetLeaderSent);
                     }),
                     kLeaderGuideStepDelay);
      break;
    case kLeaderGuideLastStep:
      FinishGuide();
      break;
    default:
      break;
  }
}

void GuideSequenceC::ExitStepBody(int32_t left) {
  GameEventBus* bus = GameEventBus::GetInstance();
  // An object is put back only when this step lifted it: a step left before its delayed call
  // ran has nothing above the mask.
  const bool lifted = VE::Present(savedParent);
  switch (left) {
    case 1:
      if (lifted) guide_steps::PutBack(guide_steps::Home()->leaderTabButton, savedParent);
      bus->RemoveAllListeners(events::kLeaderTabOpened);
      break;
    case 2:
      if (lifted) guide_steps::PutBack(OtherLeaderCard(), savedParent);
      bus->RemoveAllListeners(events::kLeaderChosen);
      break;
    case 3:
      if (lifted) guide_steps::PutBack(guide_steps::DetailActionButton(), savedParent);
      bus->RemoveAllListeners(events::kSetLeaderSent);
      break;
    default:
      return;
  }
  savedParent = nullptr;
}

}  // namespace Game
