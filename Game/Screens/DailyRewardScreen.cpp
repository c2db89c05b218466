/*
 * Draws the daily reward calendar from a cached data table and sends the player's claim to the
 * server. GetRewards parses the table once into a static array and subscribes to the cache, so a
 * table update drops the array, parses again and redraws a calendar that is on screen. Refresh
 * matches records to grid cells by index, which works because RewardsDamage turns away a table
 * whose rows are out of day order. A claim takes the reward popup's listener, and the reply gives
 * it back before the screen closes. The callbacks handed to the server client and the message box
 * are static and hold no screen pointer.
 */
#include "Game/Screens/DailyRewardScreen.h"

#include <string>

#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Flow/TextTable.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/HomeScreenTexts.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/RewardCell.h"
#include "Game/Screens/RewardPopup.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/TextAsset.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace keys = game_content::localisation;
// Width and height set on a unit's icon. The currency branch of Refresh leaves the sprite's size
// as it is.
constexpr int32_t kDailyIconSize = 96;

}  // namespace

// True only for a known unit the player still lacks. A negative id, an unknown id and a unit
// already owned all give false, and Refresh then shows the currency amount in that cell.
bool DailyRewardScreen::IsRewardUnowned(int32_t id) {
  if (id < 0) return false;
  UnitDefinition* definition = UnitCatalog::GetUnitById(id);
  if (!definition) return false;
  PlayerData* player = PlayerData::GetInstance();
  // Units with a fixed position are looked up among the owned leaders, the others among the
  // unlocked units.
  return definition->HasFixedPosition() ? !player->OwnsLeader(id) : !player->HasUnlockedUnit(id);
}

// Returns an empty string for a table that can be used, otherwise the first problem found. Rows
// count from 0 and days from 1, so the row at index 2 must say day 3; a 4 there gives "row 3 is
// day 4".
std::string DailyRewardScreen::RewardsDamage(ManagedArray* records) {
  auto* rewards = static_cast<ManagedArrayOf<DailyRewardRecord*>*>(records);
  // A null array counts as zero days and is reported as "no day".
  const size_t days = rewards ? rewards->GetLength() : 0;
  const size_t most = size_t(game_content::tables::kDailyRewardsCalendarDays);
  if (days == 0) return "no day";
  if (days > most) return std::to_string(days) + " days, more than the calendar's " + std::to_string(most);
  for (size_t i = 0; i < days; ++i) {
    const DailyRewardRecord* day = rewards->Data()[i];
    const std::string place = "day " + std::to_string(i + 1);
    if (!day) return place + " is unreadable";
    if (day->day != int32_t(i + 1)) return "row " + std::to_string(i + 1) + " is day " + std::to_string(day->day);
    // A null currency is read as empty text, so the conversion is not handed a null.
    const std::string currency = day->currency ? RuntimeApi::StringToUTF8(day->currency) : std::string();
    if (currency != game_content::texts::kRewardCoinsKey && currency != game_content::texts::kRewardGemsKey)
      return place + " pays '" + currency.substr(0, 32) + "', not coins or gems";
    // Zero and negative amounts are both refused; the smallest payout accepted is 1.
    if (day->amount < 1) return place + " pays " + std::to_string(day->amount);
  }
  return {};
}

namespace {
// The data-table cache checks the daily table with the records the screen reads it into.
[[maybe_unused]] const bool kDailyReaderSet = DataTableCache::SetTableReader(
    game_content::tables::kDailyRewards, &ClassOf<DailyRewardRecord>, &DailyRewardScreen::RewardsDamage);
}  // namespace

// Updates of other tables are ignored. The old array must be dropped before GetRewards is called,
// since GetRewards returns a cached array without looking at the table again.
void DailyRewardScreen::OnTableUpdated(ManagedString* tableName) {
  if (!tableName || !ManagedStrings::EqualsUTF8(tableName, game_content::tables::kDailyRewards)) return;
  s_Rewards = nullptr;
  GetRewards();
  // A calendar on screen shows the server's days at once.
  if (auto* shown = VE::Object::FindObjectOfTypeGeneric<DailyRewardScreen>(); VE::Present(shown)) shown->Refresh();
}

// May return null when the table can't be parsed, so callers test the result. A failed parse
// leaves s_Rewards null, and the next call tries again.
ManagedArrayOf<DailyRewardRecord*>* DailyRewardScreen::GetRewards() {
  DataTableCache* cache = DataTableCache::GetInstance();
  // Remembering which cache was subscribed to keeps repeated calls from adding the handler twice,
  // while a new cache instance still gets one.
  if (s_ListenedCache != cache) {
    s_ListenedCache = cache;
    cache->tableUpdated = RuntimeApi::CombineDelegates(
        cache->tableUpdated,
        System::MakeCallableDelegate<TableUpdatedHandler>([](ManagedString* name) { OnTableUpdated(name); }));
  }
  if (s_Rewards) return s_Rewards;
  // The cache keeps only a table this screen can read (its reader above): a failure here is a
  // fault of the store, logged, the calendar left empty.
  ManagedString* text = cache->Get(MakeManagedString(game_content::tables::kDailyRewards));
  // The line feed that ends the last day leaves no place of a day behind it.
  const int32_t length = int32_t(RuntimeApi::GetStringLength(text));
  // For example, "a\nb\n" has length 4 and becomes "a\nb", two rows and no empty third. Only one
  // line feed is cut.
  if (length > 0 && ManagedStrings::View(text).back() == u'\n') text = ManagedStrings::Substring(text, 0, length - 1);
  try {
    // The array is assigned only if parsing returns, so an exception leaves no half-read table
    // behind.
    s_Rewards = TextTable::ParseTextTable<DailyRewardRecord*>(text);
  } catch (const ManagedException& failure) {
    VE::Debug::LogError(
        MakeManagedString(std::string("DailyRewardScreen: the daily reward table is unreadable: ") + failure.what()));
  }
  return s_Rewards;
}

// A missing or empty last date means no daily reward is on record, so the claim is open without
// asking IsNewDay.
bool DailyRewardScreen::CanClaim() {
  PlayerData* player = PlayerData::GetInstance();
  // The same calendar test as the player data's new day: server dates are invariant ISO-8601.
  return !player->lastDailyDate || player->lastDailyDate->GetLength() == 0 || player->IsNewDay();
}

void DailyRewardScreen::Start() {
  Tarq::AddClick(claimButton, [this] { Claim(); });
  Tarq::AddClick(closeButton, [this] { NotifyClosed(); });
  Tarq::AddClick(confirmCloseButton, [this] { ConfirmClose(); });
}

// Safe to repeat: it reads the player's day, the table and the claim state afresh and overwrites
// the cells. With no table the loop is skipped, but the title, the subtitle and the claim state
// are still set.
void DailyRewardScreen::Refresh() {
  PlayerData* player = PlayerData::GetInstance();
  const int32_t day = player->DailyRewardDay();
  ManagedArrayOf<DailyRewardRecord*>* rewards = GetRewards();
  const int32_t count = rewards ? int32_t(rewards->GetLength()) : 0;
  for (int32_t i = 0; i < count; ++i) {
    DailyRewardRecord* entry = rewards->Data()[i];
    // The child count is tested before the lookup, so a grid with fewer cells than the table has
    // days leaves the extra days undrawn.
    DailyRewardSlot* slot = VE::Present(grid) && i < grid->get_transform()->get_childCount()
                                ? GameHelpers::GetChildComponent<DailyRewardSlot*>(grid, i)
                                : nullptr;
    if (!entry || !slot) continue;
    // Past the end of the calendar the last cell stays lit. With 7 days, day 3 lights index 2, day
    // 9 lights index 6 because 9 > 6, and day 0 lights none.
    const bool highlighted = day == i + 1 || (i == count - 1 && day > i);
    if (VE::Present(slot->frameSprite))
      slot->frameSprite->SetSpriteName(MakeManagedString(highlighted ? game_content::texts::kDailyFrameHighlight
                                                                     : game_content::texts::kDailyFrame));
    // The cell shows the unit only while the player lacks it. Once it is owned, the same day is
    // drawn as its currency amount.
    if (IsRewardUnowned(entry->unit)) {
      // The unit's localised name, keyed by its id as on its card.
      const std::string nameKey = FillBraces(game_content::texts::kUnitNameKeyFormat, {std::to_string(entry->unit)});
      if (VE::Present(slot->captionLabel))
        slot->captionLabel->SetText(Tarq::Localization::Get(MakeManagedString(nameKey.c_str())));
      if (VE::Present(slot->iconSprite)) {
        slot->iconSprite->SetSpriteName(ManagedStrings::FormatValues(
            "{0}{1}", MakeManagedString(game_content::texts::kDailyIconPrefix), entry->unit));
        slot->iconSprite->SetWidth(kDailyIconSize);
        slot->iconSprite->SetHeight(kDailyIconSize);
      }
    } else {
      // The amount in the currency the server pays it in, drawn with that currency's icon.
      if (VE::Present(slot->iconSprite))
        slot->iconSprite->SetSpriteName(
            MakeManagedString(RewardCell::KindIcon(RuntimeApi::StringToUTF8(entry->currency))));
      if (VE::Present(slot->captionLabel))
        slot->captionLabel->SetText(ManagedStrings::FormatValues(
            "{0}{1}", MakeManagedString(game_content::texts::kDailyAmountPrefix), entry->amount));
    }
  }
  if (VE::Present(titleLabel)) titleLabel->SetText(home_texts::Numbers(keys::kDailyDay, {day}));
  if (VE::Present(subtitleLabel)) subtitleLabel->SetText(home_texts::Text(keys::kDailySubtitle));
  // Both value labels come from the first record, so they keep their old text when the table is
  // empty.
  DailyRewardRecord* first = count > 0 ? rewards->Data()[0] : nullptr;
  if (first && VE::Present(firstValueLabel)) firstValueLabel->SetText(home_texts::Decimal(first->day));
  if (first && VE::Present(secondValueLabel)) secondValueLabel->SetText(home_texts::Decimal(first->calendarDays));
  const bool claimable = CanClaim();
  // The button and the claimed marker are opposites: exactly one of them is meant to show.
  if (VE::Present(claimButton)) claimButton->get_gameObject()->SetActive(claimable);
  if (VE::Present(claimedMarker)) claimedMarker->SetActive(!claimable);
}

// The listener is taken before the request goes out, so it is in place whenever the reply comes.
// Without a client the reply is called here with false, which still releases the listener.
void DailyRewardScreen::Claim() {
  RewardPopup::AcquireListener();
  if (!s_ClaimReply)
    s_ClaimReply = System::MakeCallableDelegate<System::ActionOf<bool>>([](bool ok) { OnClaimReply(ok); });
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(client))
    client->ClaimDailyReward(s_ClaimReply);
  else
    OnClaimReply(false);
}

// Runs for success and failure alike, so each AcquireListener in Claim is matched by one release.
// A failed claim leaves the screen open for another try.
void DailyRewardScreen::OnClaimReply(bool success) {
  RewardPopup::ReleaseListener();
  if (success) CloseScreenByName();
}

// Adds the close sound to the common way out. The listeners are told later, from OnScreenHidden,
// not here.
void DailyRewardScreen::NotifyClosed() {
  home_texts::Sound(game_content::sounds::kClose);
  CloseScreenByName();
}

void DailyRewardScreen::OnScreenHidden() {
  // Every road out (the close button, a claim, a confirmed close) tells the listeners once.
  if (s_Closed) s_Closed->Invoke();
}

// The confirm action is built once and reused. It closes by screen name, so it needs no pointer to
// the screen that asked.
void DailyRewardScreen::ConfirmClose() {
  if (!s_CloseConfirmed) s_CloseConfirmed = System::MakeCallableDelegate<System::Action>([] { CloseScreenByName(); });
  MessageBox::ShowMessageBox(home_texts::Text(keys::kDailyCloseConfirm), s_CloseConfirmed, nullptr);
}

void DailyRewardScreen::CloseScreenByName() {
  ScreenStack::CloseScreen(MakeManagedString(game_content::screens::kDailyReward));
}

}  // namespace Game
