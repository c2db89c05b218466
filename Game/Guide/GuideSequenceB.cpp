#include "Game/Guide/GuideSequenceB.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace events = game_content::events;
namespace keys = game_content::localisation;
constexpr float kSquadGuideFirstDelay = 0.2f;
constexpr float kSquadGuideStepDelay = 0.7f;
// The squad slot the swapped unit goes to: the eighth.
constexpr int32_t kSquadGuideSlot = 7;

// The last reserve card in the set's order.
VE::Component* ReserveUnit() {
  auto* cards = guide_steps::HomeCollection()->GetReserveCards();
  if (!cards || cards->get_Count() == 0) RuntimeApi::RaiseNullReferenceException("no reserve card");
  return cards->get_Item(cards->get_Count() - 1);
}

// The same card, the collection's list first scrolled so that the card shows inside its window:
// a reserve of more than one row has its last card below the window, where the lifted card and
// the pointer would be out of the player's sight and reach.
VE::Component* ReserveUnitInView() {
  VE::Component* card = ReserveUnit();
  Tarq::UIScrollView* view = guide_steps::HomeCollection()->scrollView;
  if (VE::Present(view) && VE::Present(view->get_panel())) {
    Tarq::UIPanel* panel = view->get_panel();
    VE::Bounds bounds = Tarq::TarqMath::CalculateRelativeBoundsOf(panel->get_transform(), card->get_transform());
    const VE::Vector3 low = bounds.MinCorner(), high = bounds.MaxCorner();
    view->MoveRelative(panel->ConstrainOffset(VE::Vector2{low.x, low.y}, VE::Vector2{high.x, high.y}));
  }
  return card;
}

VE::Component* SquadTab() { return guide_steps::Home()->teamTabButton; }
VE::Component* SwapButton() { return guide_steps::DetailActionButton(); }
}  // namespace

bool GuideSequenceB::CanStart(int32_t flags) {
  PlayerData* player = PlayerData::GetInstance();
  const int32_t squad = player->deck ? player->deck->Length() : 0;
  const int32_t unlocked = player->unitMapB ? player->unitMapB->get_Count() : 0;
  return (flags & 1) != 0 && guide_steps::ServerOpen() && squad < unlocked && !player->hideNameFlag;
}

void GuideSequenceB::Start() { BeginOnHome(); }

int32_t GuideSequenceB::NextStepBody(int32_t from) {
  using Step = SquadGuideStep;
  switch (Step(from)) {
    case Step::Stopped: return int32_t(Step::Opening);
    case Step::Opening: return int32_t(Step::SquadTab);
    case Step::SquadTab: return int32_t(Step::ReserveUnit);
    case Step::ReserveUnit: return int32_t(Step::SwapButton);
    case Step::SwapButton: return int32_t(Step::SquadSlot);
    case Step::SquadSlot:
    case Step::Done: return int32_t(Step::Done);
  }
  return from;
}

void GuideSequenceB::EnterStepBody(int32_t entered) {
  using Step = SquadGuideStep;
  switch (Step(entered)) {
    case Step::Opening:
      guide_commands::Direct::Mask(false);
      AdvanceAfter(kSquadGuideFirstDelay);
      break;
    case Step::SquadTab:
      Highlight(SquadTab, events::kSquadTabOpened, keys::kGuideHintSquad, VE::Vector3{0.0f, -100.0f, 0.0f},
                int32_t(Tarq::UIWidget::Pivot::BottomLeft));
      break;
    case Step::ReserveUnit: HighlightAfter(kSquadGuideStepDelay, ReserveUnitInView, events::kSquadUnitChosen); break;
    case Step::SwapButton:
      HighlightAfter(kSquadGuideStepDelay, SwapButton, events::kSwapModeEntered, keys::kGuideHintSwap,
                     VE::Vector3{91.0f, -203.0f, 0.0f}, int32_t(Tarq::UIWidget::Pivot::BottomRight));
      break;
    case Step::SquadSlot: {
      guide_commands::Direct::Mask(true);
      auto* cards = guide_steps::HomeCollection()->GetFirstSectionCards();
      for (int32_t i = 0; cards && i < cards->get_Count(); ++i)
        savedParent = guide_steps::MoveAboveMask(cards->get_Item(i));
      GameRoot::Reactivate();
      PlayerData* player = PlayerData::GetInstance();
      if (!player->deck || player->deck->Length() <= kSquadGuideSlot) RuntimeApi::RaiseIndexOutOfRangeException();
      const std::string name =
          std::string(game_content::texts::kShopKindUnit) + std::to_string((*player->deck)[kSquadGuideSlot]);
      VE::GameObject* slot = VE::GameObject::Find(MakeManagedString(name.c_str()));
      if (!VE::Present(slot)) RuntimeApi::RaiseNullReferenceException("the eighth squad slot's card is not there");
      guide_commands::Direct::Frame(
          guide_steps::ScreenOffset(slot->get_transform()->get_position(), VE::Vector3{0.0f, 0.0f, 0.0f}),
          VE::Vector2{600.0f, 370.0f});
      guide_commands::Direct::Hint(VE::Vector3{50.0f, 0.0f, 0.0f}, int32_t(Tarq::UIWidget::Pivot::BottomLeft),
                                   guide_steps::Text(keys::kGuideHintSwapSlot));
      AdvanceOn(events::kSwapSent);
      break;
    }
    case Step::Done: FinishGuide(); break;
    case Step::Stopped: break;
  }
}

void GuideSequenceB::ExitStepBody(int32_t left) {
  using Step = SquadGuideStep;
  switch (Step(left)) {
    case Step::SquadTab: PutBackHighlighted(SquadTab, events::kSquadTabOpened); break;
    case Step::ReserveUnit: PutBackHighlighted(ReserveUnit, events::kSquadUnitChosen); break;
    case Step::SwapButton: PutBackHighlighted(SwapButton, events::kSwapModeEntered); break;
    case Step::SquadSlot:
      // The cards were lifted together: put back together, then one reactivation.
      if (VE::Present(savedParent)) {
        auto* cards = guide_steps::HomeCollection()->GetFirstSectionCards();
        for (int32_t i = 0; cards && i < cards->get_Count(); ++i)
          guide_steps::MoveBack(cards->get_Item(i), savedParent);
        GameRoot::Reactivate();
      }
      GameEventBus::GetInstance()->RemoveAllListeners(events::kSwapSent);
      savedParent = nullptr;
      break;
    case Step::Stopped:
    case Step::Opening:
    case Step::Done: break;
  }
}

}  // namespace Game
