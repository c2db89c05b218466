/*
 * Shows three ranking lists on tabs, taking them from the server clock's cache and asking the
 * server when the cached one is too old. Opening the screen or choosing a tab leads to SelectTab,
 * which either fills the rows at once or sends a request whose reply comes back through
 * OnListReceived. Both ways go through BindCurrentTab, which copies the chosen list and its time
 * into currentRows and currentListTime, and end in FillRows. Row cells are made from a hidden
 * template and reused from list to list. Awake must run before a request, as it creates the reply
 * callback and the cell list.
 */
#include "Game/Screens/RankingScreen.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Screens/ChatPanel.h"
#include "Game/Screens/HomeScreenTexts.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace texts = game_content::texts;
namespace entry_keys = game_content::ranking_entry_record;
constexpr double kListMaxAgeSeconds = 150.0;
constexpr double kRankingTicksPerSecond = 1e7;
constexpr float kRowSpacing = 50.0f;
constexpr float kOutOfSight = 10000.0f;

// The sheet's cap on the rows one list shows (the row cells grow to the longest list shown).
int32_t RowCap() {
  static const int32_t cap = std::stoi(texts::kRankingRowCap);
  return cap;
}

// Fills the first two "{}" of the line in order, the list's length and then the cap. Each search
// starts over, which works because the numbers put in contain no braces.
std::string CutLine(int32_t count, int32_t cap) {
  std::string line = texts::kRankingListCut;
  for (const std::string& value : {std::to_string(count), std::to_string(cap)})
    if (size_t at = line.find("{}"); at != std::string::npos) line.replace(at, 2, value);
  return line;
}

void SetRankingLabel(Tarq::UILabel* label, ManagedString* text) {
  if (VE::Present(label)) label->SetText(text);
}
}  // namespace

// Turns one received record into an entry and never returns null. A value that is no dictionary,
// or a member that is missing or of another type, leaves the entry's defaults in place, so one bad
// record can't stop the list.
RankingEntry* RankingEntry::FromValue(ManagedObject* value) {
  using RankingMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
  auto* entry = RuntimeApi::New<RankingEntry>();
  if (!RuntimeApi::IsInstance(value, ClassOf<RankingMap>())) return entry;
  auto* record = static_cast<RankingMap*>(value);
  ManagedObject* member = nullptr;
  if (record->TryGetValue(MakeManagedString(entry_keys::kPlayerName), member) &&
      RuntimeApi::IsInstance(member, ClassOf<ManagedString>()))
    entry->playerName = static_cast<ManagedString*>(member);
  member = nullptr;
  // JSON integers arrive as 64-bit integers; others (fractions, texts) read as 0.
  if (record->TryGetValue(MakeManagedString(entry_keys::kScore), member) &&
      RuntimeApi::IsInstance(member, ClassOf<int64_t>())) {
    const int64_t score = *static_cast<int64_t*>(RuntimeApi::Unbox(member));
    // Limits the score to the 32-bit range instead of cutting off its high bits: 3000000000
    // becomes 2147483647.
    entry->score = score > INT32_MAX ? INT32_MAX : score < INT32_MIN ? INT32_MIN : int32_t(score);
  }
  member = nullptr;
  if (record->TryGetValue(MakeManagedString(entry_keys::kIcon), member) && member) {
    // The icon may come as text or as an integer; 12 becomes "12", ready to be joined with the
    // sprite suffix in RankingCell::Set.
    if (RuntimeApi::IsInstance(member, ClassOf<ManagedString>()))
      entry->iconId = static_cast<ManagedString*>(member);
    else if (RuntimeApi::IsInstance(member, ClassOf<int64_t>()))
      entry->iconId = member->ToString();
  }
  return entry;
}

// The position counts from 0 and the place shown from 1, so position 0 shows as 1 plus the suffix.
void RankingCell::Set(RankingEntry* entry, int32_t position) {
  SetRankingLabel(placeLabel, ManagedStrings::Concat(home_texts::Decimal(int64_t(position) + 1),
                                                     MakeManagedString(texts::kRankingPlaceSuffix)));
  // The names are the server's: their markup is shown as typed.
  SetRankingLabel(nameLabel, ChatPanel::SafeReceivedText(entry->playerName));
  if (VE::Present(icon)) {
    icon->SetSpriteName(ManagedStrings::Concat(entry->iconId, MakeManagedString(texts::kRankingIconSuffix)));
    icon->MakePixelPerfect();
  }
  SetRankingLabel(scoreLabel, home_texts::Decimal(entry->score));
}

void RankingScreen::Awake() {
  if (VE::Present(rowTemplate)) rowTemplate->SetActive(false);
  if (!rowCells) rowCells = RuntimeApi::New<System::Collections::Generic::List<RankingCell*>>();
  replyCallback =
      System::MakeCallableDelegate<System::ActionOf<bool>>([this](bool success) { OnListReceived(success); });
}

void RankingScreen::Start() {
  Tarq::AddClick(closeButton, [this](VE::GameObject* clicked) { OnCloseClicked(clicked); });
  if (VE::Present(tabGroup))
    tabGroup->SetOnTabChanged(
        System::MakeCallableDelegate<System::ActionOf<int32_t>>([this](int32_t index) { OnTabChosen(index); }));
  if (VE::Present(rowTemplate)) {
    // Parents the template to the screen itself, apart from the rows, which FillRows puts under
    // listParent.
    rowTemplate->get_transform()->SetParent(get_transform(), false);
    rowTemplate->SetActive(false);
  }
}

void RankingScreen::OnScreenShown() {
  ShowCurrencies();
  Reset();
}

void RankingScreen::ShowCurrencies() {
  PlayerData* player = PlayerData::GetInstance();
  SetRankingLabel(firstCurrencyLabel, home_texts::Decimal(player->Coins()));
  SetRankingLabel(secondCurrencyLabel, home_texts::Decimal(player->Gems()));
}

// The tab group counts from 0 and SelectTab from 1, so both calls mean the first tab. The force is
// needed because currentTab may still be 1 from the last visit, and SelectTab would then do
// nothing.
void RankingScreen::Reset() {
  loading = false;
  if (VE::Present(tabGroup)) tabGroup->Select(0);
  SelectTab(1, true);
}

// Must run again after each reply, since currentRows and currentListTime are copies of what the
// clock held at the time of the call. A tab outside 1 to 3 leaves both unchanged.
void RankingScreen::BindCurrentTab() {
  ServerClock* clock = ServerClock::GetInstance();
  System::Collections::Generic::List<ManagedObject*>* lists[3] = {clock->firstList, clock->secondList,
                                                                  clock->thirdList};
  const int64_t times[3] = {clock->firstUpdateTime, clock->secondUpdateTime, clock->thirdUpdateTime};
  const int32_t at = currentTab - 1;
  if (at < 0 || at > 2) return;
  currentListTime = times[at];
  // A list never received is none, whatever the clock holds before its first record.
  currentRows = times[at] == 0 ? nullptr : lists[at];
}

void RankingScreen::SelectTab(int32_t tab, bool force) {
  if (tab == currentTab && !force) return;
  currentTab = tab;
  BindCurrentTab();
  // The times are in ticks of 100 ns, so the limit of 150 s equals 1.5e9 ticks. A list 100 s old
  // is shown from the cache; one 200 s old is requested again, and the rows then wait for
  // OnListReceived.
  const double elapsed = double(ServerClock::LocalNow() - currentListTime) / kRankingTicksPerSecond;
  if (elapsed > kListMaxAgeSeconds) {
    loading = true;
    SetRankingLabel(statusLabel, home_texts::Text(game_content::localisation::kLoading));
    if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
      client->RequestRankingPage(tab, replyCallback);
    return;
  }
  if (currentRows) FillRows();
}

void RankingScreen::OnTabChosen(int32_t index) {
  SelectTab(index + 1, false);
  home_texts::Sound(game_content::sounds::kClick);
}

// Binds the tab selected now, which needn't be the one the request was made for if the player has
// switched meanwhile. A failure just clears the loading text and leaves the rows alone.
void RankingScreen::OnListReceived(bool success) {
  loading = false;
  // The loading text stands only while the fetch runs.
  SetRankingLabel(statusLabel, MakeManagedString(""));
  if (!success) return;
  BindCurrentTab();
  if (currentRows) FillRows();
}

void RankingScreen::OnCloseClicked(VE::GameObject* clicked) {
  if (!VE::Present(closeButton) || clicked != closeButton) return;
  // Closing works during a fetch as well; just the sound is left out then.
  if (!loading) home_texts::Sound(game_content::sounds::kClose);
  ScreenStack::CloseScreen(MakeManagedString(""));
}

// Needs a non-null currentRows, which both callers check. Cell i shows row i: existing cells are
// filled again, and new ones are added only when the list is longer than any shown before.
void RankingScreen::FillRows() {
  int32_t count = currentRows->get_Count();
  if (count > RowCap()) {
    VE::Debug::LogWarning(MakeManagedString(CutLine(count, RowCap())));
    count = RowCap();
  }
  VE::Transform* parent = VE::Present(listParent) ? listParent->get_transform() : get_transform();
  for (int32_t i = 0; i < count; ++i) {
    RankingCell* cell = i < rowCells->get_Count() ? rowCells->get_Item(i) : nullptr;
    if (!cell) {
      if (!VE::Present(rowTemplate)) return;
      cell = GameHelpers::InstantiatePrefabUnder<RankingCell*>(rowTemplate, parent, VE::Vector3{0.0f, 0.0f, 0.0f});
      if (!VE::Present(cell)) return;
      rowCells->Add(cell);
    }
    // A copy of the inactive template starts inactive too, so it has to be switched on.
    cell->get_gameObject()->SetActive(true);
    cell->Set(RankingEntry::FromValue(currentRows->get_Item(i)), i);
    // Rows run downwards 50 apart: row 0 at y = 0, row 2 at y = -100.
    cell->get_transform()->set_localPosition(VE::Vector3{0.0f, -kRowSpacing * float(i), 0.0f});
  }
  // Cells beyond the list are moved away, not destroyed, and the next longer list moves them back.
  // After 10 rows, a list of 4 sends cells 4 to 9 out of sight.
  for (int32_t i = count; i < rowCells->get_Count(); ++i)
    if (RankingCell* cell = rowCells->get_Item(i); VE::Present(cell))
      cell->get_transform()->set_localPosition(VE::Vector3{kOutOfSight, 0.0f, 0.0f});
  if (VE::Present(listParent))
    if (auto* scroll = listParent->GetComponentGeneric<Tarq::UIScrollView>(); VE::Present(scroll))
      scroll->ResetToContentPivot();
}

}  // namespace Game
