/*
 * Draws one reward, an icon with a name, an amount and a frame. The item's runtime class decides
 * its meaning: a boxed 32-bit integer is a unit id handled by ShowUnit, a string is a reward key
 * handled by ShowKind. CanShow applies the same split beforehand, so a caller can drop items that
 * would give an empty card.
 */
#include "Game/Screens/RewardCell.h"

#include <string>

#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
namespace gc = game_content;

void SetName(Tarq::UILabel* label, ManagedString* text) {
  if (VE::Present(label)) label->SetText(text);
}
}  // namespace

// Uses itemIcon unchecked; Show tests it before calling. A negative id blanks both icon and name.
// An id the catalog doesn't know still sets a sprite name, but its name stays blank.
void RewardCell::ShowUnit(int32_t unitId) {
  if (unitId < 0) {
    itemIcon->SetSpriteName(MakeManagedString(""));
    SetName(nameLabel, MakeManagedString(""));
    return;
  }
  const std::string id = std::to_string(unitId);
  itemIcon->SetSpriteName(MakeManagedString(FillBraces(gc::texts::kCardNameFormat, {id}).c_str()));
  ManagedString* name =
      UnitCatalog::GetUnitById(unitId) != nullptr
          ? Tarq::Localization::Get(MakeManagedString(FillBraces(gc::texts::kUnitNameKeyFormat, {id}).c_str()))
          : MakeManagedString("");
  SetName(nameLabel, name);
}

// Returns an empty string, never null, for an unknown key. CanShow relies on this: it tests the
// first character to tell whether the kind is known.
const char* RewardCell::KindIcon(const std::string& k) {
  if (k == gc::texts::kRewardGemsKey || k == gc::texts::kRewardGemsAltKey) return gc::sprites::kRewardGemsIcon;
  if (k == gc::texts::kRewardCoinsKey || k == gc::texts::kRewardCoinsAltKey) return gc::sprites::kRewardCoinsIcon;
  if (k == gc::texts::kRewardXpKey) return gc::sprites::kRewardXpIcon;
  if (k == gc::texts::kRewardTicketKey) return gc::sprites::kRewardTicketIcon;
  return "";
}

bool RewardCell::CanShow(ManagedObject* item) {
  if (item && item->GetClass() == ClassOf<int32_t>())
    return UnitCatalog::GetUnitById(*static_cast<int32_t*>(RuntimeApi::Unbox(item))) != nullptr;
  auto* key = ManagedCast<ManagedString>(item);
  return key && *KindIcon(RuntimeApi::StringToUTF8(key)) != '\0';
}

// A key that KindIcon doesn't know clears the icon and the name.
void RewardCell::ShowKind(ManagedString* key) {
  const std::string k = RuntimeApi::StringToUTF8(key);
  ManagedString* name = MakeManagedString("");
  if (k == gc::texts::kRewardGemsKey || k == gc::texts::kRewardGemsAltKey) {
    auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
    // The gems' text is a format; its argument stays empty here because Show writes the amount on
    // a label of its own.
    arguments->Data()[0] = MakeManagedString("");
    name = Tarq::Localization::Format(MakeManagedString(gc::localisation::kRewardGems), arguments);
  } else if (k == gc::texts::kRewardCoinsKey || k == gc::texts::kRewardCoinsAltKey) {
    name = Tarq::Localization::Get(MakeManagedString(gc::localisation::kRewardCoins));
  } else if (k == gc::texts::kRewardXpKey) {
    name = Tarq::Localization::Get(MakeManagedString(gc::localisation::kRewardXp));
  } else if (k == gc::texts::kRewardTicketKey) {
    name = Tarq::Localization::Get(MakeManagedString(gc::localisation::kRewardTicket));
  }
  itemIcon->SetSpriteName(MakeManagedString(KindIcon(k)));
  SetName(nameLabel, name);
}

// Sets everything anew so that a reused cell keeps nothing from a framed showing: the icon is
// switched on and the frame gets its plain sprite before framed is looked at.
void RewardCell::Show(ManagedObject* item, int32_t amount, bool framed) {
  if (VE::Present(itemIcon)) {
    itemIcon->get_gameObject()->SetActive(true);
    if (item && item->GetClass() == ClassOf<int32_t>())
      ShowUnit(*static_cast<int32_t*>(RuntimeApi::Unbox(item)));
    else if (item && item->GetClass() == ClassOf<ManagedString>())
      ShowKind(static_cast<ManagedString*>(item));
  }
  if (VE::Present(frame)) {
    frame->get_gameObject()->SetActive(true);
    frame->SetSpriteName(MakeManagedString(gc::sprites::kRewardFrame));
    if (framed && VE::Present(itemIcon)) {
      itemIcon->get_gameObject()->SetActive(false);
      // The framed picture's name is built from the icon's sprite name, so the icon must be set
      // first even though it is hidden here.
      frame->SetSpriteName(
          ManagedStrings::Concat(itemIcon->GetSpriteName(), MakeManagedString(gc::texts::kFramedSpriteSuffix)));
    }
  }
  if (VE::Present(amountLabel))
    amountLabel->SetText(amount < 2 ? MakeManagedString("") : MakeManagedString(std::to_string(amount).c_str()));
}

}  // namespace Game
