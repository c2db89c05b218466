/*
 * Slides in a small window beside a clicked chest slot and lets the player start that chest's
 * unlock or pay gems to open it at once. OfSlot finds the panel of the page that holds the slot,
 * and Show fills the labels, lines the window up with the slot and slides it in. The press handler
 * relies on the slot, the cost and the otherUnlocking flag that Show stored, so Show has to run
 * before a press means anything. The server's answer updates the slot and closes the panel; a
 * refused request leaves both as they were.
 */
#include "Game/Screens/ChestPanel.h"

#include "Game/Content/GameContent.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/HomeScreenTexts.h"
#include "Game/Screens/MainScreen.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace keys = game_content::localisation;
constexpr float kChestSlideSeconds = 0.2f;
// Local x positions of the window. SlideTo changes only x between these two, so the height chosen
// by Show is kept.
constexpr float kChestShownX = -120.0f;
constexpr float kChestHiddenX = -800.0f;
// Half the pages' height: the window slid in beside a low slot stays on the page.
constexpr float kPageHalfHeight = 230.0f;

// Compares pointers only, so null entries do no harm, and a null array simply holds nothing.
bool HoldsSlot(ManagedArrayOf<ChestSlot*>* slots, ChestSlot* slot) {
  for (size_t i = 0; slots && i < slots->GetLength(); ++i)
    if (slots->Data()[i] == slot) return true;
  return false;
}
}  // namespace

// Looks on the home page first and then on the main screen. The siblings pointer is optional and
// is written only when a page holds the slot, so callers must preset it to null. It can be filled
// even when the result is null, because the page may have the slot but no panel.
ChestPanel* ChestPanel::OfSlot(ChestSlot* slot, ManagedArrayOf<ChestSlot*>** siblings) {
  if (HomeScreen* home = HomeScreen::GetInstance(); home && HoldsSlot(home->slotCells, slot)) {
    if (siblings) *siblings = home->slotCells;
    return VE::Present(home->chestPanel) ? home->chestPanel : nullptr;
  }
  if (MainScreen* main = MainScreen::GetInstance(); main && HoldsSlot(main->chestSlots, slot)) {
    if (siblings) *siblings = main->chestSlots;
    return VE::Present(main->chestPanel) ? main->chestPanel : nullptr;
  }
  return nullptr;
}

void ChestPanel::Awake() {
  // The panel starts closed; a slot's click opens it.
  if (!open) get_gameObject()->SetActive(false);
}

void ChestPanel::Start() {
  Tarq::AddClick(actionButton, [this] { OnActionClick(); });
  Tarq::AddClick(closeButton, [this] { Close(); });
}

// Decides from the slot's state what the panel offers. A locked chest with no other unlock running
// can be started; a locked chest beside a running unlock, or one that is itself unlocking, can be
// opened for gems. An empty or ready slot, or one without a kind, returns before the panel is
// opened.
void ChestPanel::Show(ChestSlot* shown) {
  if (!VE::Present(shown)) return;
  slot = shown;
  otherUnlocking = false;
  ManagedArrayOf<ChestSlot*>* siblings = nullptr;
  OfSlot(shown, &siblings);
  // One unlocking neighbour on the same page is enough to turn the free unlock into the paid
  // opening.
  for (size_t i = 0; siblings && i < siblings->GetLength(); ++i) {
    ChestSlot* other = siblings->Data()[i];
    if (VE::Present(other) && other != shown && other->state == ChestSlot::kUnlocking) otherUnlocking = true;
  }
  cost = 0;
  ChestKindRecord* kind = shown->chestKind;
  if (!kind) return;
  // The button says what its press does: start the unlock, or open the chest now for gems.
  const bool unlocks = shown->state == ChestSlot::kLocked && !otherUnlocking;
  if (VE::Present(actionButton))
    SetButtonTextKey(actionButton->get_gameObject(), unlocks ? keys::kChestUnlock : keys::kChestOpen);
  if (unlocks) {
    if (VE::Present(actionButton)) actionButton->get_gameObject()->SetActive(true);
    if (VE::Present(statusLabel)) statusLabel->SetText(home_texts::Numbers(keys::kChestUnlockHours, {kind->hours}));
    if (VE::Present(costLabel)) costLabel->SetText(home_texts::Text(keys::kChestUnlockFree));
  } else if (shown->state == ChestSlot::kLocked || shown->state == ChestSlot::kUnlocking) {
    if (VE::Present(actionButton)) actionButton->get_gameObject()->SetActive(PlayerData::GetInstance()->openNowOffered);
    // The price is taken once, here, and stays fixed while the panel is shown; OnActionClick
    // checks the player's gems against this number.
    cost = shown->GetOpenCost();
    if (VE::Present(statusLabel))
      statusLabel->SetText(
          home_texts::Text(shown->state == ChestSlot::kLocked ? keys::kChestOtherUnlocking : keys::kUnlocking));
    if (VE::Present(costLabel))
      costLabel->SetText(
          ManagedStrings::FormatValues(game_content::texts::kChestCostFormat, cost, home_texts::Text(keys::kGemsWord)));
  } else {
    return;
  }
  if (VE::Present(titleLabel) && kind->nameKey) titleLabel->SetText(Tarq::Localization::Get(kind->nameKey));
  if (VE::Present(window)) {
    VE::Transform* moved = window->get_transform();
    VE::Vector3 at = moved->get_position();
    // The slot and the window may have different parents, so the height is matched in world space.
    // The limit below is then applied in local space.
    at.y = shown->get_transform()->get_position().y;
    moved->set_position(at);
    if (auto* frame = window->GetComponentGeneric<Tarq::UIWidget>(); VE::Present(frame)) {
      VE::Vector3 local = moved->get_localPosition();
      // Keeps the whole frame within the page. A frame 300 high gives a reach of 230 - 150 = 80,
      // so its local y is held between -80 and 80.
      const float reach = kPageHalfHeight - float(frame->GetHeight()) * 0.5f;
      local.y = local.y < -reach ? -reach : (local.y > reach ? reach : local.y);
      moved->set_localPosition(local);
    }
  }
  // Open before the object wakes: its first wake-up closes a panel that is not open.
  open = true;
  get_gameObject()->SetActive(true);
  SlideTo(kChestShownX, true);
}

// Moves the window sideways and deactivates the panel at the end of a closing slide. With
// onlyWhenClosed set, as for an opening slide, the end deactivates it only if the panel was closed
// in the meantime.
void ChestPanel::SlideTo(float x, bool onlyWhenClosed) {
  // Without a window no tween can finish, so a closed panel is deactivated here directly.
  if (!VE::Present(window)) {
    if (!open) get_gameObject()->SetActive(false);
    return;
  }
  // Starts from the present local position so that y and z stay as they are.
  VE::Vector3 target = window->get_transform()->get_localPosition();
  target.x = x;
  slideTween = Tarq::TweenPosition::BeginLocal(window, kChestSlideSeconds, target);
  slideTween->SetOnFinishedCallback(System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this, onlyWhenClosed] {
    if (!onlyWhenClosed || !open) get_gameObject()->SetActive(false);
  }));
}

// Appends the remaining time to the unlocking text. Slots in other states keep the text that Show
// wrote.
void ChestPanel::UpdateRemaining() {
  if (!VE::Present(slot) || slot->state != ChestSlot::kUnlocking || !VE::Present(statusLabel)) return;
  statusLabel->SetText(
      ManagedStrings::Concat(ManagedStrings::Concat(home_texts::Text(keys::kUnlocking),
                                                    MakeManagedString(game_content::texts::kChestRemainingSeparator)),
                             slot->GetRemainingText()));
}

// Repeats the choice made by Show, using the slot's present state and the stored otherUnlocking.
void ChestPanel::OnActionClick() {
  if (!VE::Present(slot)) return;
  GameServerClient* client = GameServerClient::GetInstance();
  ChestSlot* shown = slot;
  if (shown->state == ChestSlot::kLocked && !otherUnlocking) {
    if (!VE::Present(client)) return;
    // The answer works on the slot captured at the press, since the panel may show another slot by
    // the time it arrives.
    client->StartChestUnlock(shown->slotIndex,
                             System::MakeCallableDelegate<System::ActionOf<bool>>([this, shown](bool ok) {
                               if (!ok) return;
                               shown->Refresh();
                               Close();
                             }));
    return;
  }
  // The currency is checked before anything is sent.
  if (!PlayerData::GetInstance()->CanPay(cost, Currency::Gems)) {
    // Nothing has been sent at this point; the panel closes only through the callback handed to
    // the message.
    ShowNotEnough(Currency::Gems, System::MakeCallableDelegate<System::Action>([this] { Close(); }));
    return;
  }
  if (!VE::Present(client)) return;
  client->OpenChestNow(shown->slotIndex, System::MakeCallableDelegate<System::ActionOf<bool>>([this, shown](bool ok) {
                         if (!ok) return;
                         shown->SetEmpty();
                         Close();
                       }));
}

void ChestPanel::Close() {
  // Cleared before the slide, because SlideTo reads it when there is no window.
  open = false;
  SlideTo(kChestHiddenX, false);
}

}  // namespace Game
