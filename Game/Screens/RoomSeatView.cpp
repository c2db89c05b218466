/*
 * Paints one seat of a room from a member slot and, separately, eases a widget's size towards its
 * resting value. Show runs on demand and sets name, portrait and frame from the slot alone,
 * keeping no state. SizeEasing finds its widget in Awake, then moves it a step in each Update.
 */
#include "Game/Screens/RoomSeatView.h"

#include <string>

#include "Game/Battle/BattleTexts.h"
#include "Game/Content/GameContent.h"
#include "Managed/Engine/GameObject.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
constexpr float kSettledSize = 68.0f;
constexpr float kEasingFraction = 0.2f;
}  // namespace

void RoomSeatView::Show(RoomMemberSlot* slot) {
  if (VE::Present(nameLabel)) {
    // Another player's name: its markup is shown as typed, never interpreted.
    nameLabel->SetSupportEncoding(false);
    nameLabel->SetText(slot && slot->displayName ? slot->displayName : MakeManagedString(""));
  }
  // Without a slot only the name is cleared; portrait and frame keep what they last showed.
  if (!slot) return;
  const bool free = !slot->memberId || slot->memberId->GetLength() == 0;
  if (VE::Present(portrait))
    portrait->SetSpriteName(
        free ? MakeManagedString("")
             : MakeManagedString(
                   FillBraces(game_content::texts::kPortraitFormat, {std::to_string(slot->leaderUnitId)}).c_str()));
  if (VE::Present(seatFrame)) {
    seatFrame->SetSpriteName(
        MakeManagedString(free ? game_content::sprites::kSeatFreeFrame : game_content::sprites::kSeatTakenFrame));
    seatFrame->SetWidth(free ? 90 : 86);
    seatFrame->SetHeight(free ? 90 : 80);
  }
}

void SizeEasing::Awake() { widget = get_gameObject()->GetComponentGeneric<Tarq::UIWidget>(); }

void SizeEasing::Update() {
  // Each call closes a fifth of the remaining gap: 100 becomes 93.6, then 88.48.
  size = size + (kSettledSize - size) * kEasingFraction;
  if (!VE::Present(widget)) return;
  const int32_t whole = int32_t(size);  // truncated toward zero
  widget->SetHeight(whole);
  widget->SetWidth(whole);
}

}  // namespace Game
