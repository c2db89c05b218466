/*
 * Keeps the state of one seat in a battle and shows it in a header panel. Bind ties a panel to a
 * seat and colours its bar; Refresh then copies the seat's current values into the widgets, and
 * does nothing while no seat is bound. Health is worked out from the main unit at each request, so
 * the seat follows the unit. Whether a match connection is open decides which badge and avatar are
 * shown.
 */
#include "Game/Battle/BattleParticipant.h"

#include <algorithm>
#include <string>

#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;

// --- BattleParticipant ---------------------------------------------------------------------------

void BattleParticipant::Ctor(BattleSlot slotKind) {
  markerVisible = true;
  kind = slotKind;
  spawnPosition = SpawnPositionOf(slotKind);
  name = MakeManagedString("");
  displayName = MakeManagedString("");
  badgeName = MakeManagedString("");
  level = 1;
}

VE::Vector3 BattleParticipant::SpawnPositionOf(BattleSlot slotKind) {
  // The sheet's spawn points (the match server's field allowance walks its units from them too).
  constexpr float x = game_content::rules::kSpawnX;
  constexpr float y = game_content::rules::kSpawnY;
  switch (slotKind) {
    case BattleSlot::LeftFirst: return VE::Vector3{-x, y, 0.0f};
    case BattleSlot::RightFirst: return VE::Vector3{x, y, 0.0f};
    case BattleSlot::LeftSecond: return VE::Vector3{-x, -y, 0.0f};
    // Left seats have negative x and first seats positive y. Any value other than the three above
    // also lands here.
    default: return VE::Vector3{x, -y, 0.0f};
  }
}

// Clears what a battle put into the seat but leaves kind and spawnPosition, so the same object can
// serve again on its side. The empty name makes IsPresent false until a new one is set.
void BattleParticipant::Reset() {
  mainUnit = nullptr;
  unusedRefA = nullptr;
  unusedRefB = nullptr;
  name = MakeManagedString("");
  displayName = MakeManagedString("");
  badgeName = MakeManagedString("");
  entrySelection = 0;
  entryRoundUnit = 0;
  extraInt = 0;
  funds = 0;
  income = 0;
  supply = 0;
  selectedUnitId = 0;
  extraFlag = false;
  level = 1;
  markerVisible = true;
}

// The name alone decides whether a seat is taken: null and empty both mean it is free.
bool BattleParticipant::IsPresent() { return name && ManagedStrings::View(name).size() > 0; }

// With 30 of 120 hit points this gives 0.25. Without a main unit it returns 0 and leaves the
// stored hpRatio as it was.
float BattleParticipant::GetHpRatio() {
  if (!VE::Present(mainUnit)) return 0.0f;
  // A unit without a maximum has nothing left to show.
  hpRatio = mainUnit->maxHp > 0.0f ? mainUnit->hp / mainUnit->maxHp : 0.0f;
  return hpRatio;
}

// Works back from the ratio to hit points: 0.5 on a unit with a maximum of 200 sets hp to 100.
void BattleParticipant::SetHpRatio(float ratio) {
  if (!VE::Present(mainUnit)) return;
  hpRatio = ratio;
  mainUnit->hp = mainUnit->maxHp * ratio;
}

// Matches the account against name, not displayName. Empty entries are skipped, the first match
// wins, and null comes back when there is no account or no match.
BattleParticipant* BattleParticipant::FindLocalParticipant(ManagedArrayOf<BattleParticipant*>* participants) {
  ManagedString* account = BattleOnline::LocalAccountId();
  if (!participants || !account) return nullptr;
  for (size_t i = 0; i < participants->GetLength(); ++i)
    if (BattleParticipant* p = participants->Data()[i]; p && ManagedStrings::Equals(p->name, account)) return p;
  return nullptr;
}

// --- ParticipantPanel ----------------------------------------------------------------------------

void ParticipantPanel::Bind(BattleParticipant* bound) {
  participant = bound;
  shownName = nullptr;  // made again in the battle's language
  get_gameObject()->SetActive(bound && bound->IsPresent());
  // The bar fills in its side's colour, the colour the side's units wear.
  if (bound && VE::Present(hpFill)) {
    const auto& rgb = bound->IsLeftSide() ? game_content::sides::kLeftColour : game_content::sides::kRightColour;
    // Byte channels become fractions: 51 turns into 0.2 and 255 into 1.
    hpFill->SetColor(VE::Color{float(rgb[0]) / 255.0f, float(rgb[1]) / 255.0f, float(rgb[2]) / 255.0f, 1.0f});
  }
}

namespace {
// Clamping keeps the bar within its sprite: an income of 30 against a cap of 20 gives 1.5 and is
// drawn as a full bar.
void SetFill(Tarq::UISprite* fill, float amount) {
  if (!VE::Present(fill)) return;
  fill->fillAmount = std::clamp(amount, 0.0f, 1.0f);
  fill->MarkAsChanged();
}
}  // namespace

void ParticipantPanel::Refresh() {
  if (!participant) return;
  participantName = participant->name;
  if (VE::Present(nameLabel)) nameLabel->set_Text(NameToShow());
  const bool online = BattleOnline::IsConnectionOpen();
  if (VE::Present(badgeSprite)) {
    if (online) {
      const std::string badge =
          participant->badgeName ? RuntimeApi::StringToUTF8(participant->badgeName) : std::string();
      badgeSprite->SetSpriteName(MakeManagedString(FillBraces(game_content::sprites::kBadge, {badge}).c_str()));
    } else {
      // Without a connection the badge and the avatar below are fixed ones, whatever the
      // participant holds.
      badgeSprite->SetSpriteName(MakeManagedString(game_content::sprites::kOfflineBadge));
      badgeSprite->MakePixelPerfect();
    }
  }
  if (VE::Present(avatarSprite)) {
    const int32_t avatar = online ? participant->avatarNumber : game_content::leaders::kKing;
    avatarSprite->SetSpriteName(
        MakeManagedString(FillBraces(game_content::sprites::kAvatar, {std::to_string(avatar)}).c_str()));
  }
  SetFill(hpFill, participant->GetHpRatio());
  // The gauge is full at the battle's income cap; without a controller or a cap it shows empty.
  BattleController* controller = BattleController::FindBattleController();
  const int32_t cap = controller ? controller->incomeCap : 0;
  SetFill(counterFill, cap > 0 ? float(participant->income) / float(cap) : 0.0f);
}

ManagedString* ParticipantPanel::NameToShow() {
  ManagedString* from = participant->displayName ? participant->displayName : MakeManagedString("");
  // A match's players are told apart by the mark; a guided or practice battle has one player.
  BattleController* controller = BattleController::FindBattleController();
  ManagedString* local = BattleOnline::LocalAccountId();
  // Presence is tested before the names are compared, so a seat with a null or empty name is never
  // taken for the player's own.
  const bool own = local && BattleOnline::IsConnectionOpen() && VE::Present(controller) &&
                   !controller->IsDecidedLocally() && participant->IsPresent() &&
                   ManagedStrings::Equals(participant->name, local);
  // Made again only when the name or the player's seat changes: the header refreshes every frame.
  if (shownName && own == shownOwn && ManagedStrings::Equals(from, shownFrom)) return shownName;
  // The inputs are stored before either return, so the next call can compare against them
  // whichever form of the name was made.
  shownFrom = from;
  shownOwn = own;
  if (!own) return shownName = from;
  auto* values = ManagedArrayOf<ManagedObject*>::New(1);
  values->Data()[0] = from;
  return shownName = Tarq::Localization::Format(MakeManagedString(game_content::localisation::kBattleOwnName), values);
}

// Numbers below 1000 are written in full. Above that the division drops the remainder, so 1999
// shows as 1 with the suffix.
ManagedString* ParticipantPanel::FormatThousands(int32_t n) {
  if (n < 1000) return MakeManagedString(std::to_string(n).c_str());
  return MakeManagedString((std::to_string(n / 1000) + game_content::texts::kThousandsSuffix).c_str());
}
}  // namespace Game
