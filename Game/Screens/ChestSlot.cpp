/*
 * Runs one chest slot through its states: empty, locked, unlocking and ready. ApplyChest turns a
 * server record into a state and a sprite, looking the kind up in a table that is loaded on first
 * use. Tick then compares the server's clock with the unlock's start, writes the time left and
 * makes the chest ready when the time is up. A click opens the page's ChestPanel for a locked or
 * unlocking chest and asks the server to open a ready one. SetEmpty is the common way back, for
 * missing or unreadable records as well as for opened chests.
 */
#include "Game/Screens/ChestSlot.h"

#include <string>

#include <nlohmann/json.hpp>

#include "Game/Content/GameContent.h"
#include "Game/Flow/TextTable.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/OnlineJson.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Screens/ChestPanel.h"
#include "Game/Screens/HomeScreenTexts.h"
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
namespace slot_keys = game_content::chest_slot_record;
constexpr float kShakeSeconds = 0.2f;
constexpr float kShakeDegrees = 5.0f;

// The slot record's kind id and start text; false when the value is no record with a kind.
bool ReadChestRecord(ManagedObject* record, int32_t& kind, std::string& start) {
  if (!record) return false;
  const Json json = LooseValueToJson(record);
  if (!json.is_object()) return false;
  auto found = json.find(slot_keys::kKind);
  // The kind is required, while the start is optional: a missing or non-text start becomes empty
  // text, which ApplyChest reads as a chest not yet started.
  if (found == json.end() || !JsonToInt(*found, kind)) return false;
  auto text = json.find(slot_keys::kStart);
  start = text != json.end() && text->is_string() ? text->get<std::string>() : std::string();
  return true;
}
}  // namespace

// Returns null for an unknown id. A missing or unreadable table is logged and leaves s_Kinds
// unset, so the next call tries to load it again.
ChestKindRecord* ChestSlot::FindChestKind(int32_t id) {
  if (!s_Kinds) {
    auto* asset = VE::Resources::LoadGeneric<VE::TextAsset>(
        DataTableCache::ResourcePathOf(MakeManagedString(game_content::tables::kChests)));
    ManagedString* text = VE::Present(asset) ? asset->get_text() : nullptr;
    if (!text) {
      VE::Debug::LogError(MakeManagedString("ChestSlot: the chest table is missing"));
      return nullptr;
    }
    try {
      s_Kinds = TextTable::ParseTextTable<ChestKindRecord*>(text);
    } catch (const ManagedException& failure) {
      VE::Debug::LogError(
          MakeManagedString(std::string("ChestSlot: the chest table is unreadable: ") + failure.what()));
      return nullptr;
    }
  }
  for (size_t i = 0; i < s_Kinds->GetLength(); ++i)
    if (ChestKindRecord* kind = s_Kinds->Data()[i]; kind && kind->id == id) return kind;
  return nullptr;
}

void ChestSlot::Awake() { SetEmpty(); }

void ChestSlot::Start() {
  // Emptied when it wakes; a record applied since (the page's showing) stays.
  Tarq::AddClick(chestButton, [this] { OnClick(); });
}

// Drops the kind and hides the chest. unlockStart may keep its old value, because it is read only
// while unlocking.
void ChestSlot::SetEmpty() {
  state = kEmpty;
  chestKind = nullptr;
  unlockDuration = 0;
  if (VE::Present(statusLabel)) statusLabel->SetText(MakeManagedString(""));
  if (VE::Present(chestButton)) chestButton->get_gameObject()->SetActive(false);
  StopShake();
}

void ChestSlot::Refresh() {
  PlayerData* player = PlayerData::GetInstance();
  auto* records = player->indexedRecords;
  // The slot's index picks its record, so a list shorter than the row of slots empties the slots
  // beyond its end.
  if (!records || slotIndex < 0 || slotIndex >= records->get_Count()) {
    SetEmpty();
    return;
  }
  ApplyRecord(records->get_Item(slotIndex));
}

// Needs chestKind to be set, as its id completes the sprite's name; ApplyChest calls this only
// after finding a kind.
void ChestSlot::ShowChestSprite() {
  if (!VE::Present(chestButton)) return;
  chestButton->SetNormalSprite(ManagedStrings::FormatValues(
      "{0}{1}", MakeManagedString(game_content::texts::kChestSpritePrefix), chestKind->id));
  chestButton->get_gameObject()->SetActive(true);
}

void ChestSlot::ApplyRecord(ManagedObject* record) { ApplyChest(record, false); }

void ChestSlot::ApplyNewChest(ManagedObject* record) { ApplyChest(record, true); }

// A new chest is locked whatever start its record holds. A record whose unlock has already run out
// still becomes unlocking here, and the next Tick makes it ready.
void ChestSlot::ApplyChest(ManagedObject* record, bool isNew) {
  int32_t kind = 0;
  std::string start;
  ChestKindRecord* found = ReadChestRecord(record, kind, start) ? FindChestKind(kind) : nullptr;
  if (!found) {
    SetEmpty();
    return;
  }
  chestKind = found;
  // The table counts hours, everything else here counts seconds: 3 hours become 10800.
  unlockDuration = found->hours * 3600;
  if (isNew || start.empty()) {
    state = kLocked;
    if (VE::Present(statusLabel) && found->nameKey) statusLabel->SetText(Tarq::Localization::Get(found->nameKey));
  } else {
    // The server's dates are invariant ISO-8601, whatever the device's culture.
    int64_t ticks = 0;
    if (!ParseIsoDateTime(start, ticks)) {
      VE::Debug::LogError(
          MakeManagedString("ChestSlot: the unlock start is not an ISO-8601 date: " + RedactForLog(start, 64)));
      // Also clears the kind and duration already set above, so no half-applied chest remains.
      SetEmpty();
      return;
    }
    state = kUnlocking;
    unlockStart = ticks;
  }
  ShowChestSprite();
}

// Whole seconds since the unlock began, by the server's clock. Meaningful only in the unlocking
// state, the only one that sets unlockStart.
int64_t ChestSlot::ElapsedSeconds() {
  return (ServerClock::GetInstance()->GetServerNow() - unlockStart) / kTicksPerSecond;
}

// One gem for each started ten minutes. A locked 3-hour chest costs (10800 + 599) / 600 = 18;
// after 10000 seconds of unlocking 800 are left, which cost 1399 / 600 = 2. A finished unlock
// costs nothing.
int32_t ChestSlot::OpenCostFor(int32_t slotState, int32_t duration, int64_t elapsed) {
  if (slotState == kUnlocking) {
    if (elapsed > duration) return 0;
    const int64_t left = int64_t(duration) - elapsed;
    return int32_t((left + 599) / 600);
  }
  return (duration + 599) / 600;
}

int32_t ChestSlot::GetOpenCost() {
  return OpenCostFor(state, unlockDuration, state == kUnlocking ? ElapsedSeconds() : 0);
}

void ChestSlot::SplitRemaining(int64_t seconds, int32_t& hours, int32_t& minutes) {
  // An overdue unlock counts as no time left, not as negative hours.
  if (seconds < 0) seconds = 0;
  // Total hours: a chest of more than a day shows 25, not 1.
  hours = int32_t(seconds / 3600);
  minutes = int32_t((seconds % 3600) / 60);
}

ManagedString* ChestSlot::GetRemainingText() {
  if (state != kUnlocking) return MakeManagedString("");
  int32_t hours = 0, minutes = 0;
  SplitRemaining(int64_t(unlockDuration) - ElapsedSeconds(), hours, minutes);
  // Under an hour the minutes are counted up by one, so 30 seconds left read as 1 minute and never
  // as 0. Above an hour they are rounded down: 5430 seconds read as 1 hour 30 minutes.
  if (hours <= 0) return home_texts::Numbers(game_content::localisation::kChestMinutes, {minutes + 1});
  return home_texts::Numbers(game_content::localisation::kChestHoursMinutes, {hours, minutes});
}

// The only place where a chest becomes ready, at the moment the elapsed time reaches the full
// duration. The state changes once, so the later calls return at the first line.
void ChestSlot::Tick() {
  if (state != kUnlocking) return;
  if (ElapsedSeconds() < unlockDuration) {
    // A ready chest can return to unlocking when its record is applied again, so any leftover
    // shake ends here.
    StopShake();
    if (VE::Present(statusLabel)) statusLabel->SetText(GetRemainingText());
    return;
  }
  state = kReady;
  StartShake();
  if (VE::Present(statusLabel)) statusLabel->SetText(home_texts::Text(game_content::localisation::kReady));
}

void ChestSlot::StartShake() {
  // One tween at a time: a shake still running from before is kept.
  if (VE::Present(shakeTween) || !VE::Present(chestButton)) return;
  VE::GameObject* target = chestButton->get_gameObject();
  shakeTween =
      Tarq::TweenRotation::Begin(target, kShakeSeconds, VE::Quaternion::FromEulerDegrees(0.0f, 0.0f, kShakeDegrees));
  // The swing is centred by setting both ends, from -5 to 5 degrees, and the ping-pong style
  // repeats it back and forth.
  shakeTween->from = VE::Vector3{0.0f, 0.0f, -kShakeDegrees};
  shakeTween->to = VE::Vector3{0.0f, 0.0f, kShakeDegrees};
  shakeTween->style = Tarq::UITweenBase::Style::PingPong;
}

void ChestSlot::StopShake() {
  if (!VE::Present(shakeTween)) {
    // The tween may have been destroyed elsewhere, so the stale pointer is cleared too.
    shakeTween = nullptr;
    return;
  }
  VE::Object::DestroyImmediateKeepAssets(shakeTween);
  shakeTween = nullptr;
  // The tween can stop in mid-swing, which would leave the chest tilted.
  if (VE::Present(chestButton)) chestButton->get_transform()->set_localRotation(VE::Quaternion::Identity());
}

void ChestSlot::OnClick() {
  if (!interactive) return;
  if (state == kLocked || state == kUnlocking) {
    // The panel of the page the slot is on: the home page's cells have their own.
    if (ChestPanel* panel = ChestPanel::OfSlot(this, nullptr)) panel->Show(this);
    return;
  }
  if (state != kReady) return;
  GameServerClient* client = GameServerClient::GetInstance();
  if (!VE::Present(client)) return;
  // The slot is emptied only after the server agrees; a failed request leaves the chest ready for
  // another click.
  client->OpenChest(slotIndex, System::MakeCallableDelegate<System::ActionOf<bool>>([this](bool ok) {
                      if (ok) SetEmpty();
                    }));
}

}  // namespace Game
