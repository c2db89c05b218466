/*
 * Fills the detail panel for one unit id and turns its two action buttons into events for a
 * listener or into a leader upgrade request. ShowUnit stores unitId, from which the later clicks,
 * price and level checks work, then picks captions, colours and visibility by whether the unit is
 * a leader, is owned or is for sale. An upgrade runs from OnActionBClicked through the game server
 * client to OnUpgradeReply, which shows the unit again with its new figures. Separately, ApplyRest
 * moves the slide tween's target and Update glides the panel there once the tween has stopped.
 */
#include "Game/Screens/UnitDetailPanel.h"

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitDefinition.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/OnlineJson.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Screens/DailyRewardScreen.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/ParticipantInfoPopup.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/ShopCatalog.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace loc = game_content::localisation;
constexpr float kRestGlideSpeed = 1500.0f;  // design units a second

void PanelSound(const char* name) { GameHelpers::PlayNamedSound(MakeManagedString(name)); }
ManagedObject* BoxedPanelInt(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }
ManagedObject* BoxedPanelFloat(float value) { return RuntimeApi::Box(ClassOf<float>(), &value); }
ManagedString* DetailKeyText(const std::string& key) { return Tarq::Localization::Get(MakeManagedString(key)); }
ManagedString* DetailUnitName(int32_t id) {
  return DetailKeyText(FillNumber(game_content::texts::kUnitNameKeyFormat, id));
}
// The values fill the text's placeholders by position, so their order in the list has to agree
// with the localised format under the key. Numbers must be boxed first, because the managed array
// holds objects.
ManagedString* DetailFormat(const char* key, const std::vector<ManagedObject*>& values) {
  auto* array = ManagedArrayOf<ManagedObject*>::New(int32_t(values.size()));
  for (size_t i = 0; i < values.size(); ++i) array->Data()[i] = values[i];
  return Tarq::Localization::Format(MakeManagedString(key), array);
}
// A price on a button: the amount and the currency's word.
ManagedString* PriceCaption(int32_t price, Currency currency) {
  return DetailFormat(game_content::localisation::kDetailPrice, {BoxedPanelInt(price), CurrencyWord(currency)});
}
void SetPanelText(Tarq::UILabel* label, ManagedString* text) {
  if (VE::Present(label)) label->SetText(text);
}
void ShowPanelObject(VE::GameObject* object, bool shown) {
  if (VE::Present(object)) object->SetActive(shown);
}
bool DetailInSquad(int32_t id) { return PlayerData::GetInstance()->IsInDeck(id); }
int32_t DetailCurrentLeader() { return PlayerData::GetInstance()->CurrentLeader(); }
}  // namespace

// Returns 0 for a leader the player does not own and at least 1 for an owned one, even when the
// record cannot be read. Callers therefore use 0 as the test for "not owned".
int32_t UnitDetailPanel::OwnedLevel(int32_t id) {
  PlayerData* player = PlayerData::GetInstance();
  ManagedObject* record = nullptr;
  if (!player->TryGetOwnedLeader(id, record)) return 0;
  // A unit record's first number is its id, its second the owned level.
  const Json json = LooseValueToJson(record);
  int32_t level = 1;
  if (json.is_object() && json.size() >= 2) {
    auto second = std::next(json.begin());
    if (!JsonToInt(second.value(), level)) level = 1;
  }
  return level < 1 ? 1 : level;
}

// The first call collects the ids from the daily reward table into s_RewardUnits, and later calls
// search that list without reading the table again. An empty table still leaves an empty array,
// not null, so it too is read once. Negative ids are filtered out, which is why StartBody can pass
// -1 to fill the list without matching anything.
bool UnitDetailPanel::IsRewardUnit(int32_t id) {
  if (!s_RewardUnits) {
    std::vector<int32_t> ids;
    ManagedArrayOf<DailyRewardRecord*>* rewards = DailyRewardScreen::GetRewards();
    for (size_t i = 0; rewards && i < rewards->GetLength(); ++i) {
      DailyRewardRecord* entry = rewards->Data()[i];
      if (entry && entry->unit >= 0 && UnitCatalog::GetUnitById(entry->unit)) ids.push_back(entry->unit);
    }
    s_RewardUnits = ManagedArrayOf<int32_t>::New(int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) s_RewardUnits->Data()[i] = ids[i];
  }
  for (size_t i = 0; i < s_RewardUnits->GetLength(); ++i)
    if (s_RewardUnits->Data()[i] == id) return true;
  return false;
}

// Both StartBody and ShowUnit call this, since a unit may be shown before the panel has started.
// The flag keeps the handlers from being added a second time.
void UnitDetailPanel::Wire() {
  if (wired) return;
  wired = true;
  Tarq::AddClick(closeButton, [this](VE::GameObject* clicked) { OnCloseClicked(clicked); });
  Tarq::AddClick(chooseButton, [this] { OnActionAClicked(); });
  Tarq::AddClick(coinsButton, [this] { OnActionBClicked(); });
}

void UnitDetailPanel::StartBody() {
  SlidingPanel::StartBody();
  Wire();
  IsRewardUnit(-1);  // the reward table is read once, before the first unit shows
}

void UnitDetailPanel::OnShowBody() {
  if (VE::Present(innerScrollView)) innerScrollView->ResetToContentPivot();
  ApplyRest();
}

// The amount is kept even while the panel is hidden; OnShowBody then applies it at the next
// showing.
void UnitDetailPanel::RestLowered(float lowering) {
  restLowering = lowering;
  if (isShown) ApplyRest();
}

void UnitDetailPanel::ApplyRest() {
  auto* slide = VE::Present(tween) ? ManagedCast<Tarq::TweenPosition>(tween) : nullptr;
  if (!slide) return;
  // The tween's own target is saved once, before it is first changed. Each lowering is measured
  // from that saved place, so repeated calls do not add up: with y at 100, a lowering of 300 gives
  // -200, and a lowering of 0 brings back 100.
  if (!shownPlaceKept) {
    shownPlace = slide->to;
    shownPlaceKept = true;
  }
  slide->to = VE::Vector3{shownPlace.x, shownPlace.y - restLowering, shownPlace.z};
  // Lowered, the panel shows what is being put in (its title and card) and its close.
  if (VE::Present(innerScrollView)) innerScrollView->get_gameObject()->SetActive(restLowering <= 0.0f);
}

void UnitDetailPanel::Update() {
  auto* slide = VE::Present(tween) ? ManagedCast<Tarq::TweenPosition>(tween) : nullptr;
  // While the tween is still running it owns the position, so the glide waits until the tween is
  // disabled.
  if (!isShown || !slide || slide->get_enabled()) return;
  VE::Transform* place = get_transform();
  const VE::Vector3 at = place->get_localPosition();
  // Exact comparison is enough here, because the last step of the glide assigns the target itself.
  if (at.x == slide->to.x && at.y == slide->to.y && at.z == slide->to.z) return;
  const float step = kRestGlideSpeed * VE::Time::get_deltaTime();
  const float left = VE::Vector3::Distance(at, slide->to);
  // Lerp takes the share of the remaining way that one frame covers. At 60 frames a second a step
  // is 1500 / 60 = 25 units, so with 100 left the share is 0.25, and the fourth frame lands on the
  // target. The first branch prevents overshooting and a division by zero.
  place->set_localPosition(left <= step ? slide->to : VE::Vector3::Lerp(at, slide->to, step / left));
}

// A leader may rise as far as the player's level and no further: with the player at level 4, a
// leader at 3 can be upgraded and one at 4 cannot. An unowned leader has level 0 and fails the
// first test.
bool UnitDetailPanel::CanUpgrade() {
  const int32_t level = OwnedLevel(unitId);
  return level > 0 && level < PlayerData::GetInstance()->GetLevel();
}

// The price grows with the level being left, so going from level 3 to 4 costs three times the
// per-level amount.
int32_t UnitDetailPanel::GetUpgradePrice() { return OwnedLevel(unitId) * game_content::rules::kUpgradeCoinsPerLevel; }

bool UnitDetailPanel::HasCoinsForUpgrade() {
  return PlayerData::GetInstance()->CanPay(GetUpgradePrice(), Currency::Coins);
}

void UnitDetailPanel::ShowUnit(int32_t id) {
  Wire();
  unitId = id;
  const bool leader = UnitDefinition::IsLargeCode(id);
  // Owned levels exist for leaders alone here. An ordinary unit keeps 0, which also steers it to
  // the catalogue definition below.
  const int32_t owned = leader ? OwnedLevel(id) : 0;
  // An owned leader gets a definition built for its level, which has to be released to the pool
  // further down; the catalogue's definition is not released.
  UnitDefinition* definition = owned > 0 ? LevelScaling::BuildDefinition(id, owned) : UnitCatalog::GetUnitById(id);
  if (!definition) return;
  PlayerData* player = PlayerData::GetInstance();

  ManagedString* name = DetailUnitName(id);
  if (!leader)
    SetPanelText(titleLabel, name);
  else if (owned > 0)
    SetPanelText(titleLabel, DetailFormat(loc::kUnitTitleLevel, {name, BoxedPanelInt(owned)}));
  else
    SetPanelText(titleLabel, DetailFormat(loc::kUnitTitle, {name}));

  if (!leader) {
    SetPanelText(descriptionLabel,
                 DetailFormat(loc::kUnitDescription,
                              {BoxedPanelInt(definition->IncomeBonus()), BoxedPanelInt(definition->SupplyCost()),
                               BoxedPanelInt(definition->Cost()), BoxedPanelInt(definition->hitPoints),
                               BoxedPanelInt(definition->armor), UnitKindText(definition),
                               BoxedPanelFloat(definition->moveSpeed), BoxedPanelInt(definition->AttackVsLight()),
                               BoxedPanelInt(definition->AttackVsArmoured()), BoxedPanelFloat(definition->reach),
                               BoxedPanelFloat(definition->attackRate)}));
  } else {
    ManagedString* statistics =
        DetailFormat(loc::kLeaderDescription,
                     {BoxedPanelInt(definition->hitPoints), BoxedPanelInt(definition->armor), UnitKindText(definition),
                      BoxedPanelInt(definition->AttackVsLight()), BoxedPanelInt(definition->AttackVsArmoured()),
                      BoxedPanelFloat(definition->reach), BoxedPanelFloat(definition->attackRate)});
    // A skill shows unlocked at the owned level, or, for a leader not owned, at level 1.
    ManagedString* skills = ParticipantInfoPopup::AbilitiesText(id, owned > 0 ? owned : 1);
    SetPanelText(descriptionLabel, DetailFormat(loc::kUnitDetailText, {statistics, skills}));
  }
  // This has to come after the last read of the definition, and the condition repeats the one
  // under which it was built.
  if (owned > 0) UnitDefinitionPool::Release(definition);

  if (VE::Present(card)) card->ShowUnitCard(id, 1, leader);

  // Sets up the notice and both buttons for a unit that is not yet the player's. Coins are offered
  // on coinsButton and gems on chooseButton, each only with a price above 0. A daily reward unit
  // shows a notice instead and no price, and a null record hides both buttons.
  auto buyButtons = [&](ShopRecord* record) {
    const bool reward = IsRewardUnit(id);
    ShowPanelObject(noticeLabel ? noticeLabel->get_gameObject() : nullptr, true);
    SetPanelText(noticeLabel, reward ? DetailFormat(loc::kRewardUnitNotice, {LocalText(loc::kRewardUnitText)})
                                     : MakeManagedString(""));
    const bool showCoins = !reward && record && record->coinPrice > 0;
    const bool showGems = !reward && record && record->gemPrice > 0;
    ShowPanelObject(coinsButton, showCoins);
    ShowPanelObject(chooseButton, showGems);
    if (showCoins) SetPanelText(coinsLabel, PriceCaption(record->coinPrice, Currency::Coins));
    if (showGems) SetPanelText(chooseLabel, PriceCaption(record->gemPrice, Currency::Gems));
    // A hidden price counts as within reach, and the short circuit keeps a null record from being
    // read.
    ShowReach(coinsLabel, !showCoins || player->CanPay(record->coinPrice, Currency::Coins), coinsColour,
              coinsColourKept);
    ShowReach(chooseLabel, !showGems || player->CanPay(record->gemPrice, Currency::Gems), chooseColour,
              chooseColourKept);
  };
  // Captions of actions that cost nothing read in their own colour.
  ShowReach(coinsLabel, true, coinsColour, coinsColourKept);
  ShowReach(chooseLabel, true, chooseColour, chooseColourKept);
  if (leader && owned > 0) {
    ShowPanelObject(noticeLabel ? noticeLabel->get_gameObject() : nullptr, false);
    ShowPanelObject(coinsButton, owned < game_content::rules::kTopLevel);
    // An upgrade above the player's level reads as the level it waits for, and a press says how
    // to get there; one the coins do not cover reads as its price out of reach, and a press
    // shows where coins come from.
    if (CanUpgrade())
      SetPanelText(coinsLabel, PriceCaption(GetUpgradePrice(), Currency::Coins));
    else
      SetPanelText(coinsLabel, DetailFormat(loc::kDetailUpgradeLevel, {BoxedPanelInt(owned + 1)}));
    // The out-of-reach colour means missing coins only. A leader waiting for the player's level
    // keeps the normal colour, since its caption names a level and not a price.
    ShowReach(coinsLabel, !CanUpgrade() || HasCoinsForUpgrade(), coinsColour, coinsColourKept);
    const bool current = DetailCurrentLeader() == id;
    ShowPanelObject(chooseButton, !current);
    SetPanelText(chooseLabel, LocalText(loc::kUnitMakeLeader));
  } else if (leader) {
    buyButtons(ShopCatalog::FindShopRecordById(id));
  } else if (player->HasUnlockedUnit(id)) {
    ShowPanelObject(noticeLabel ? noticeLabel->get_gameObject() : nullptr, false);
    ShowPanelObject(coinsButton, false);
    ShowPanelObject(chooseButton, !DetailInSquad(id));
    // The same button starts a swap and, while one is being chosen, cancels it, so the caption
    // follows swapMode.
    SetPanelText(chooseLabel, LocalText(swapMode == SwapMode::Choosing ? loc::kUnitSwapCancel : loc::kUnitUse));
  } else {
    buyButtons(UnitShopRecord(id));
  }
}

void UnitDetailPanel::OnActionAClicked() {
  PanelSound(game_content::sounds::kClick);
  // The listener receives this same key whether the button reads as a gem price, as making a
  // leader or as using or cancelling, so it has to tell these apart from the unit's state.
  if (onAction) onAction->Invoke(MakeManagedString(game_content::texts::kRewardGemsKey));
}

void UnitDetailPanel::OnActionBClicked() {
  PanelSound(game_content::sounds::kClick);
  // Only an owned leader is upgraded here. For other units the press is passed to the listener
  // under the coins key.
  if (!UnitDefinition::IsLargeCode(unitId) || OwnedLevel(unitId) == 0) {
    if (onAction) onAction->Invoke(MakeManagedString(game_content::texts::kRewardCoinsKey));
    return;
  }
  // Level is tested before coins, in the same order as the caption chosen in ShowUnit, so the
  // answer to a press fits what the button says.
  if (!CanUpgrade()) {
    MessageBox::ShowMessageBox(LevelWaitText(), nullptr, nullptr);
    return;
  }
  if (!HasCoinsForUpgrade()) {
    ShowNotEnough(Currency::Coins);
    return;
  }
  GameServerClient* client = GameServerClient::GetInstance();
  // The price is taken before the request and carried into the reply, because GetUpgradePrice
  // depends on the owned level and would give the next upgrade's price once that level has risen.
  const int32_t price = GetUpgradePrice();
  if (VE::Present(client))
    client->UpgradeUnit(unitId, System::MakeCallableDelegate<System::ActionOf<bool>>(
                                    [this, price](bool ok) { OnUpgradeReply(ok, price); }));
}

ManagedString* UnitDetailPanel::LevelWaitText() {
  // The next level waits for the player's: the experience still to win, which online battles bring.
  PlayerData* player = PlayerData::GetInstance();
  const int32_t next = OwnedLevel(unitId) + 1;
  // Clamped at 0, so a player whose experience already covers the level is not shown a negative
  // amount.
  const int32_t missing = std::max(0, PlayerData::XpForLevel(next) - player->experience);
  return DetailFormat(loc::kUpgradeWaitsForLevel, {DetailUnitName(unitId), BoxedPanelInt(next),
                                                   BoxedPanelInt(player->GetLevel()), BoxedPanelInt(missing)});
}

void UnitDetailPanel::OnUpgradeReply(bool ok, int32_t price) {
  // The reply arrives later, when the panel may already have been destroyed, so its presence is
  // tested before any member is used.
  if (!ok || !VE::Present(this)) return;
  // Refreshing comes first, because ShowUnit hides the notice of an owned leader; writing the
  // result before it would lose the text.
  ShowUnit(unitId);
  // What the upgrade spent and gained, until the panel shows the leader again.
  if (!VE::Present(noticeLabel)) return;
  ShowPanelObject(noticeLabel->get_gameObject(), true);
  SetPanelText(noticeLabel, DetailFormat(loc::kUpgradeResult, {BoxedPanelInt(price), DetailUnitName(unitId),
                                                               BoxedPanelInt(OwnedLevel(unitId))}));
  PopObject(noticeLabel->get_gameObject());
}

void UnitDetailPanel::OnCloseClicked(VE::GameObject* clicked) {
  Hide();
  PanelSound(game_content::sounds::kClose);
  if (onCloseButton) onCloseButton->Invoke(clicked);
}

}  // namespace Game
