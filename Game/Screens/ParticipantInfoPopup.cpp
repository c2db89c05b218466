/*
 * Shows a battle participant's unit, level, stats and abilities, and lets the player mute that
 * participant. Show keeps the name, on which the muting depends, and fills the labels from a unit
 * definition built for the level. The muted names are kept in a list on the battle screen and not
 * in the popup: OnMuteClicked changes that list and RefreshMuteButton reads it back.
 */
#include "Game/Screens/ParticipantInfoPopup.h"

#include <string>

#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Battle/UnitEffectRegistry.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/BattleScreen.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace gc = game_content;
ManagedString* PopupText(const std::string& text) { return MakeManagedString(text.c_str()); }
std::string Localized(const std::string& key) {
  return RuntimeApi::StringToUTF8(Tarq::Localization::Get(PopupText(key)));
}
const VE::Color kMutedGray{0.5f, 0.5f, 0.5f, 1.0f};

template <class T>
ManagedObject* PopupBox(T value) {
  // The value is a parameter of its own, so Box gets an address to read even when the caller
  // passes a temporary.
  return RuntimeApi::Box(ClassOf<T>(), &value);
}
}  // namespace

void ParticipantInfoPopup::Start() {
  auto close =
      System::MakeCallableDelegate<Tarq::UIEventListener::VoidCallback>([this](VE::GameObject*) { OnCloseClicked(); });
  for (int32_t i = 0; closeButtons && i < closeButtons->Length(); ++i)
    Tarq::AddClick((*closeButtons)[size_t(i)], close);
  Tarq::AddClick(Tarq::ButtonObject(muteButton), [this] { OnMuteClicked(); });
}

void ParticipantInfoPopup::OnCloseClicked() {
  GameHelpers::PlayNamedSound(MakeManagedString(gc::sounds::kClose));
  HidePanel();
}

void ParticipantInfoPopup::OnMuteClicked() {
  BattleScreen* hud = BattleScreen::GetInstance();
  if (!VE::Present(hud) || !participantName) return;
  System::Collections::Generic::List<ManagedString*>* muted = hud->mutedNames;
  bool removed = false;
  // Going from the end to the start lets RemoveAt drop an entry without skipping the next one, and
  // clears duplicates too. If nothing was removed the name was not muted, and it is added instead.
  for (int32_t i = muted->get_Count() - 1; i >= 0; --i)
    if (ManagedStrings::Equals(muted->get_Item(i), participantName)) {
      muted->RemoveAt(i);
      removed = true;
    }
  if (!removed) muted->Add(participantName);
  RefreshMuteButton();
}

void ParticipantInfoPopup::RefreshMuteButton() {
  if (!VE::Present(muteButton)) return;
  GameServerClient* client = GameServerClient::GetInstance();
  const bool open = VE::Present(client) && client->IsConnected();
  // The player's own entry is known by its name being equal to the account id, and gets no mute
  // button; nor does anyone while the client is not connected.
  const bool other = participantName && !ManagedStrings::Equals(participantName, PlayerData::GetInstance()->accountId);
  muteButton->get_gameObject()->SetActive(other && open);
  BattleScreen* hud = BattleScreen::GetInstance();
  bool muted = false;
  // Without a battle screen there is no list to read, and the button takes its unmuted colour.
  for (int32_t i = 0; VE::Present(hud) && participantName && i < hud->mutedNames->get_Count(); ++i)
    muted = muted || ManagedStrings::Equals(hud->mutedNames->get_Item(i), participantName);
  muteButton->SetNormalColor(muted ? kMutedGray : VE::Color::White());
}

ManagedString* ParticipantInfoPopup::AbilitiesText(int32_t unitId, int32_t level) {
  std::string out = std::string(gc::texts::kAbilityTitlePrefix) + Localized(gc::localisation::kAbilitiesTitle) +
                    gc::texts::kAbilityTitleSuffix;
  System::Collections::Generic::List<EffectDefinition*>* abilities = UnitEffectRegistry::GetDefinitions(unitId);
  for (int32_t i = 0; i < abilities->get_Count(); ++i) {
    EffectDefinition* ability = abilities->get_Item(i);
    const std::string text = RuntimeApi::StringToUTF8(UnitEffectRegistry::DescribeDefinition(ability));
    // An ability opens at its required level, not above it: with 5 required, level 4 gets the
    // locked line followed by the unlock level, and level 5 the unlocked line.
    if (level < ability->requiredLevel)
      out += FillBraces(gc::texts::kAbilityLockedLine, {text}) +
             FillBraces(gc::texts::kAbilityUnlockLevel, {RuntimeApi::StringToUTF8(LevelText(ability->requiredLevel))});
    else
      out += FillBraces(gc::texts::kAbilityUnlockedLine, {text});
  }
  return PopupText(out);
}

void ParticipantInfoPopup::Show(BattleParticipant* participant) {
  participantName = participant->name;
  ShowPanel();
  RefreshMuteButton();
  const int32_t level = participant->level;
  // With an avatar number the catalogue does not know, the panel is open and the mute button set,
  // but the icon and the labels are left untouched.
  if (!UnitCatalog::GetUnitById(participant->avatarNumber)) return;
  UnitDefinition* definition = LevelScaling::BuildDefinition(participant->avatarNumber, level);
  if (VE::Present(unitIcon))
    unitIcon->SetSpriteName(PopupText(FillBraces(gc::texts::kPortraitFormat, {std::to_string(definition->id)})));
  if (VE::Present(nameLabel)) {
    const std::string name = Localized(FillBraces(gc::texts::kUnitNameKeyFormat, {std::to_string(definition->id)}));
    nameLabel->SetText(
        PopupText(FillBraces(gc::texts::kParticipantNameLevel, {name, RuntimeApi::StringToUTF8(LevelText(level))})));
  }
  if (VE::Present(statsLabel)) {
    // The values are matched to the localized text by position, so a change in their order or
    // number needs the same change in that text.
    auto* values = ManagedArrayOf<ManagedObject*>::New(7);
    ManagedObject** v = values->Data();
    v[0] = PopupBox(definition->hitPoints);
    v[1] = PopupBox(definition->armor);
    v[2] = UnitKindText(definition);
    v[3] = PopupBox(definition->AttackVsLight());
    v[4] = PopupBox(definition->AttackVsArmoured());
    v[5] = PopupBox(definition->reach);
    v[6] = PopupBox(definition->attackRate);
    statsLabel->SetText(Tarq::Localization::Format(MakeManagedString(gc::localisation::kParticipantStats), values));
  }
  // This is the last use of the definition, which goes back to the pool right after; anything
  // further that reads it belongs above the release.
  if (VE::Present(abilitiesLabel)) abilitiesLabel->SetText(AbilitiesText(definition->id, level));
  // The catalogue hands out a pooled copy at every level.
  UnitDefinitionPool::Release(definition);
}

}  // namespace Game
