#include "Game/Guide/GuideSequenceB.h"

#include <algorithm>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Guide/GuideCommands.h"
#include "Game/Guide/GuideManager.h"
#include "Game/Guide/GuideSteps.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/UnitCard.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Game/Screens/UnitDetailPanel.h"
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
// The reserve step's hint, from the step's start: in the reserve heading's band, right of the
// heading, above the reserve's first row.
constexpr VE::Vector3 kReserveHintAt{0.0f, -102.0f, 0.0f};
// The squad step's hint: above the squad, right of the collection's title (the detail panel lies
// beneath the squad then).
constexpr VE::Vector3 kSquadHintAt{100.0f, 190.0f, 0.0f};

// The card's bounds in the list window's space.
VE::Bounds BoundsInWindow(Tarq::UIPanel* window, VE::Component* card) {
  return Tarq::TarqMath::CalculateRelativeBoundsOf(window->get_transform(), card->get_transform());
}

// The reserve card the step points at: the last one, in the set's order, that the list's window
// shows together with the squad's first row, so that bringing it into view cuts no squad card
// at the top; the last reserve card when none does (a squad too long for the window).
VE::Component* ReserveUnit() {
  UnitCollectionScreen* collection = guide_steps::HomeCollection();
  auto* cards = collection->GetReserveCards();
  if (!cards || cards->get_Count() == 0) RuntimeApi::RaiseNullReferenceException("no reserve card");
  UnitCard* last = cards->get_Item(cards->get_Count() - 1);
  Tarq::UIScrollView* view = collection->scrollView;
  auto* squad = collection->GetFirstSectionCards();
  if (!VE::Present(view) || !VE::Present(view->get_panel()) || !squad || squad->get_Count() == 0 ||
      !VE::Present(squad->get_Item(0)))
    return last;
  Tarq::UIPanel* window = view->get_panel();
  const float height = window->get_finalClipRegion().w;
  const float top = BoundsInWindow(window, squad->get_Item(0)).MaxCorner().y;
  for (int32_t i = cards->get_Count() - 1; i >= 0; --i) {
    UnitCard* card = cards->get_Item(i);
    if (VE::Present(card) && top - BoundsInWindow(window, card).MinCorner().y <= height) return card;
  }
  return last;
}

// The same card, the collection's list first scrolled the least way that shows it whole inside
// its window, where the lifted card and the pointer are in the player's sight and reach.
VE::Component* ReserveUnitInView() {
  VE::Component* card = ReserveUnit();
  Tarq::UIScrollView* view = guide_steps::HomeCollection()->scrollView;
  if (VE::Present(view) && VE::Present(view->get_panel())) {
    Tarq::UIPanel* panel = view->get_panel();
    VE::Bounds bounds = BoundsInWindow(panel, card);
    const VE::Vector3 low = bounds.MinCorner(), high = bounds.MaxCorner();
    view->MoveRelative(panel->ConstrainOffset(VE::Vector2{low.x, low.y}, VE::Vector2{high.x, high.y}));
  }
  return card;
}

// Where the list shows the squad: inside the list's window (the detail panel goes down beneath
// the squad while it is chosen from); false without the list's window.
bool SquadShownRegion(VE::Vector3& low, VE::Vector3& high) {
  Tarq::UIScrollView* view = guide_steps::HomeCollection()->scrollView;
  if (!VE::Present(view) || !VE::Present(view->get_panel())) return false;
  ManagedArrayOf<VE::Vector3>* corners = view->get_panel()->GetWorldCorners();
  low = (*corners)[0];
  high = (*corners)[2];
  return true;
}

// The eighth squad slot's card, by the name the collection gives it.
VE::GameObject* EighthSlotCard() {
  PlayerData* player = PlayerData::GetInstance();
  if (!player->deck || player->deck->Length() <= kSquadGuideSlot) RuntimeApi::RaiseIndexOutOfRangeException();
  const std::string name =
      std::string(game_content::texts::kShopKindUnit) + std::to_string((*player->deck)[kSquadGuideSlot]);
  VE::GameObject* slot = VE::GameObject::Find(MakeManagedString(name.c_str()));
  if (!VE::Present(slot)) RuntimeApi::RaiseNullReferenceException("the eighth squad slot's card is not there");
  return slot;
}

// The squad lifted above the mask and framed where the list shows it: the lifted cards drawn only
// inside the list's window and the frame around the squad's cards as far as they show; without the
// list's window, the frame 600 x 370 over the eighth slot's card.
void LiftSquadWhereShown(VE::GameObject*& savedParent) {
  auto* cards = guide_steps::HomeCollection()->GetFirstSectionCards();
  for (int32_t i = 0; cards && i < cards->get_Count(); ++i)
    savedParent = guide_steps::MoveAboveMask(cards->get_Item(i));
  VE::Vector3 low{}, high{};
  const bool shown = SquadShownRegion(low, high);
  if (shown) guide_steps::ClipLifted(low, high);
  GameRoot::Reactivate();
  VE::GameObject* slot = EighthSlotCard();  // the step needs it with or without the list
  if (shown && cards && cards->get_Count() > 0) {
    // The frame around the squad's cards, as far as the list shows them.
    VE::Bounds squad = Tarq::TarqMath::CalculateAbsoluteBounds(cards->get_Item(0)->get_transform());
    for (int32_t i = 1; i < cards->get_Count(); ++i)
      squad.GrowToBounds(Tarq::TarqMath::CalculateAbsoluteBounds(cards->get_Item(i)->get_transform()));
    const VE::Vector3 a = squad.MinCorner(), b = squad.MaxCorner();
    guide_steps::FrameAround(VE::Vector3{std::max(low.x, a.x), std::max(low.y, a.y), low.z},
                             VE::Vector3{std::min(high.x, b.x), std::min(high.y, b.y), high.z});
  } else {
    guide_commands::Direct::Frame(
        guide_steps::ScreenOffset(slot->get_transform()->get_position(), VE::Vector3{0.0f, 0.0f, 0.0f}),
        VE::Vector2{600.0f, 370.0f});
  }
}

VE::Component* SquadTab() { return guide_steps::Home()->teamTabButton; }
VE::Component* SwapButton() { return guide_steps::DetailActionButton(); }
}  // namespace

bool GuideSequenceB::CanStart(int32_t flags) {
  PlayerData* player = PlayerData::GetInstance();
  const int32_t squad = player->deck ? player->deck->Length() : 0;
  const int32_t unlocked = player->UnlockedUnitCount();
  return (flags & GuideManager::GuideFlagDefault) != 0 && guide_steps::ServerOpen() && squad < unlocked &&
         !player->hideNameFlag;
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
                Tarq::UIWidget::Pivot::BottomLeft);
      break;
    case Step::ReserveUnit: {
      HighlightAfter(kSquadGuideStepDelay, ReserveUnitInView, events::kSquadUnitChosen);
      // The hint names the unit whose card the step points at.
      auto* card = ManagedCast<UnitCard>(ReserveUnit());
      guide_commands::Direct::Hint(kReserveHintAt, Tarq::UIWidget::Pivot::Center,
                                   guide_steps::UnitText(keys::kGuideHintReserve, card->GetUnitId()), card);
      break;
    }
    case Step::SwapButton:
      HighlightAfter(kSquadGuideStepDelay, SwapButton, events::kSwapModeEntered, keys::kGuideHintSwap,
                     VE::Vector3{91.0f, -203.0f, 0.0f}, Tarq::UIWidget::Pivot::BottomRight);
      break;
    case Step::SquadSlot:
      guide_commands::Direct::Mask(true);
      LiftSquadWhereShown(savedParent);
      guide_commands::Direct::Hint(kSquadHintAt, Tarq::UIWidget::Pivot::Center,
                                   guide_steps::Text(keys::kGuideHintSwapSlot));
      AdvanceOn(events::kSwapSent);
      break;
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
      guide_steps::UnclipLifted();
      GameEventBus::GetInstance()->RemoveAllListeners(events::kSwapSent);
      savedParent = nullptr;
      break;
    case Step::Stopped:
    case Step::Opening:
    case Step::Done: break;
  }
}

}  // namespace Game
