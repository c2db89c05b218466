// Sections: loosely typed JSON values; the units text; MatchUnitEntry; BattleSync;
// OnlineBattleBridge.

#include "Game/Battle/BattleSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Battle/BattleMode.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/OnlineBattleLink.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/RepeatedFaults.h"
#include "Game/Online/OnlineJson.h"
#include "Game/Online/WebSocketConnection.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Object.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;
using JsonMap = Dictionary<ManagedString*, ManagedObject*>;
using NumbersMap = Dictionary<ManagedString*, MatchPlayerNumbers*>;

namespace {
// ApplyPlayers reads a record's player list only this far; entries past it are ignored, not
// treated as an error.
constexpr int32_t kMaxPlayers = game_content::match_mode_seats::kFourSeats;
// The units a battle's field holds, both sides together (the rules' field_units, which the match
// server deploys no more than): a match state lists no more, a spawn of the match's makes no more.
// The entry pool has room for them and a hundred more.
constexpr int32_t kFieldUnits = game_content::rules::kFieldUnits;
// This is a starting size, not a cap: GetBody makes a fresh entry when the pool is empty, and that
// entry joins the pool once it is released.
constexpr int32_t kEntryPoolSize = kFieldUnits + 100;
// Seconds of battle time between two reports from the authority. SendStep subtracts this from its
// timer, so the overshoot of a frame counts towards the next report.
constexpr float kReportEvery = 0.1f;

// Guards s_Spare wherever entries are taken, returned or counted. As a function-local static the
// mutex is built on first use, so it exists however early the pool is touched.
std::mutex& EntryPoolLock() {
  static std::mutex lock;
  return lock;
}

// --- loosely typed JSON values -------------------------------------------------------------------

// A number of any JSON kind as a double; false for a value that is no number.
bool NumberOf(ManagedObject* value, double& out) {
  if (!value) return false;
  ManagedClass* k = value->GetClass();
  void* p = RuntimeApi::Unbox(value);
  // The class must match exactly, so a flag or a text is no number here even when its characters
  // are digits.
  if (k == ClassOf<int64_t>())
    out = double(*static_cast<int64_t*>(p));
  else if (k == ClassOf<int32_t>())
    out = double(*static_cast<int32_t*>(p));
  else if (k == ClassOf<double>())
    out = *static_cast<double*>(p);
  else if (k == ClassOf<float>())
    out = double(*static_cast<float*>(p));
  else
    return false;
  return true;
}

// An int32 of any JSON number (a fraction truncated, out of range held to the ends), into an
// int field or an enum field (which keeps the number as it came).
template <class Field>
bool IntOf(ManagedObject* value, Field& out) {
  double d = 0;
  // NaN has to be refused before the range test: it fails both comparisons and would reach the
  // int32 cast, whose result is then undefined.
  if (!NumberOf(value, d) || std::isnan(d)) return false;
  // The ends are tested before the cast because converting an out-of-range double to an int is
  // undefined in C++. So 2.9 gives 2, -2.9 gives -2 and 3000000000 gives 2147483647.
  out = Field(d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? int32_t(-2147483647 - 1) : int32_t(d));
  return true;
}

// Any value as text: a text as it is, a number or flag in its decimal form.
bool TextOf(ManagedObject* value, ManagedString*& out) {
  if (!value) return false;
  if (ManagedString* s = ManagedCast<ManagedString>(value)) {
    out = s;
    return true;
  }
  if (value->GetClass() == ClassOf<bool>()) {
    out = MakeManagedString(*static_cast<bool*>(RuntimeApi::Unbox(value)) ? "true" : "false");
    return true;
  }
  double d = 0;
  // Flags and texts were handled above, so what fails here is null-free but neither text, flag nor
  // number, such as a nested list or map; out keeps its old value.
  if (!NumberOf(value, d)) return false;
  char buffer[64];
  // Seventeen significant digits carry any double without loss, and %g drops a needless fraction:
  // 5.0 becomes 5, while 0.1 becomes 0.10000000000000001. Integers pass through a double too, so
  // an int64 beyond 2^53 may come out rounded.
  std::snprintf(buffer, sizeof buffer, "%.17g", d);
  out = MakeManagedString(buffer);
  return true;
}

// Gives null both for a missing key and for a key that holds null. Callers that must tell the two
// apart ask Has as well.
ManagedObject* Member(JsonMap* map, const char* key) {
  ManagedObject* value = nullptr;
  return map && map->TryGetValue(MakeManagedString(key), value) ? value : nullptr;
}

bool Has(JsonMap* map, const char* key) { return map && map->ContainsKey(MakeManagedString(key)); }

// The record's number of the key into the field; false when the record holds the key with a
// value that is no number (the field is then left as it was).
template <class Field>
bool ReadInt(JsonMap* record, const char* key, Field& field) {
  // A missing key counts as success, which lets a record carry only the members that changed. A
  // key that holds null fails, since IntOf gets no number from it.
  return !Has(record, key) || IntOf(Member(record, key), field);
}

// --- the units text ------------------------------------------------------------------------------

int32_t Base64Digit(char c) {
  // Maps A-Z to 0-25, a-z to 26-51 and 0-9 to 52-61. The padding sign yields -1 like any foreign
  // character, so DecodeBase64 handles it before calling here.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 with its padding; false for any other character, a bad length or padding
// before the end.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  // An empty text passes this test and decodes to no bytes, which is a success; ApplyUnits then
  // treats it as a snapshot without units.
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    int32_t d[4];
    int32_t pads = 0;
    for (int32_t j = 0; j < 4; ++j) {
      const char c = text[i + size_t(j)];
      if (c == '=') {
        // Padding only in the last group's last two places.
        if (i + 4 != text.size() || j < 2) return false;
        d[j] = 0;
        ++pads;
      } else {
        // Once a padding sign has been seen, no digit may follow it in the group, so "AA=A" is
        // refused.
        if (pads > 0) return false;
        d[j] = Base64Digit(c);
        if (d[j] < 0) return false;
      }
    }
    // Four 6-bit digits form 24 bits, cut into up to three bytes, highest first. "UsAAAA==" gives
    // 52 C0 00 from its first group; the second has two padding signs and gives a single 00.
    const uint32_t bits = (uint32_t(d[0]) << 18) | (uint32_t(d[1]) << 12) | (uint32_t(d[2]) << 6) | uint32_t(d[3]);
    out.push_back(uint8_t(bits >> 16));
    if (pads < 2) out.push_back(uint8_t(bits >> 8));
    if (pads < 1) out.push_back(uint8_t(bits));
  }
  return true;
}

// One comma-separated part of packed decimals (empty items skipped); false at a bad item.
bool ParseDeltaPart(std::string_view part, std::vector<int32_t>& out) {
  size_t from = 0;
  // The bound is inclusive so that an empty part, or one ending in a comma, still gets a last
  // empty item, which is skipped. After the last item from becomes size + 1 and the loop ends.
  while (from <= part.size()) {
    size_t to = part.find(',', from);
    if (to == std::string_view::npos) to = part.size();
    std::string_view item = part.substr(from, to - from);
    if (!item.empty()) {
      size_t at = 0;
      bool negative = false;
      if (item[0] == '-' || item[0] == '+') {
        negative = item[0] == '-';
        at = 1;
      }
      // A sign with no digits after it is a bad item.
      if (at == item.size()) return false;
      int64_t value = 0;
      for (; at < item.size(); ++at) {
        const char c = item[at];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Checked at each digit, so value never grows near the int64 limit however long the item
        // is. 2147483648 itself may pass because it is valid with a minus sign; the range test
        // after the sign is applied refuses it as a positive number.
        if (value > 2147483648LL) return false;
      }
      if (negative) value = -value;
      if (value > 2147483647LL || value < -2147483648LL) return false;
      out.push_back(int32_t(value));
    }
    from = to + 1;
  }
  return true;
}

// Returns the entries to the pool before emptying the list. From then on they can be handed out
// again with new contents, so nobody may keep an entry past the next message that refills the
// list.
void ReleaseAll(List<MatchUnitEntry*>* list) {
  for (int32_t i = 0; i < list->get_Count(); ++i) MatchUnitEntry::Release(list->get_Item(i));
  list->Clear();
}

// The entries of a message whose unit types the catalogue lacks: counted, the first kept for
// the message's one log line (a message at the size cap holds some 196,000 entries).
struct UnknownTypes {
  size_t count = 0;
  int32_t firstType = 0, firstSerial = 0;
  void Log() const {
    if (count == 0) return;
    const std::string line =
        FillBraces(game_content::texts::kMatchUnitTypeMissing,
                   {std::to_string(count), std::to_string(firstType), std::to_string(firstSerial)});
    VE::Debug::LogWarning(MakeManagedString(line.c_str()));
  }
};

// The unpacked entries of the values, as many as a battle's field holds (the number of values
// beyond them is added to `beyond`, unread); a number that names no slot or a type the catalogue
// lacks gives no entry.
void FillEntries(List<MatchUnitEntry*>* list, const std::vector<int32_t>& values, UnknownTypes& unknown,
                 size_t& beyond) {
  for (size_t i = 0; i < values.size(); ++i) {
    // The count is that of accepted entries, so values skipped below take up no room. If the list
    // fills up with ten values still to read, beyond grows by 10.
    if (list->get_Count() >= kFieldUnits) {
      beyond += values.size() - i;
      return;
    }
    const int32_t packed = values[i];
    MatchUnitEntry* entry = MatchUnitEntry::Unpack(packed);
    if (!IsBattleSlot(entry->kind)) {
      // An entry that is turned down goes straight back to the pool; otherwise every bad value of
      // a message would cost the pool one entry.
      MatchUnitEntry::Release(entry);
      continue;
    }
    if (!UnitCatalog::GetUnitById(entry->unitTypeId)) {
      // The counter rises for each unknown type, but only the first one's numbers are stored,
      // which keeps the work and the log small for a large message.
      if (unknown.count++ == 0) {
        unknown.firstType = entry->unitTypeId;
        unknown.firstSerial = entry->serial;
      }
      MatchUnitEntry::Release(entry);
      continue;
    }
    list->Add(entry);
  }
}

// A linear search by serial. Both the entry lists and the field are bounded by kFieldUnits, which
// keeps the nested searches in KillUnits and SpawnEntries short.
bool ListContains(List<MatchUnitEntry*>* list, int32_t serial) {
  for (int32_t i = 0; i < list->get_Count(); ++i)
    if (list->get_Item(i)->serial == serial) return true;
  return false;
}
}  // namespace

// --- MatchUnitEntry ------------------------------------------------------------------------------

void MatchUnitEntry::StaticCtor() {
  // Fills the pool up front so that ordinary messages reuse entries instead of allocating one per
  // unit.
  s_Spare = RuntimeApi::New<System::Collections::Generic::Queue<MatchUnitEntry*>>();
  for (int32_t i = 0; i < kEntryPoolSize; ++i) s_Spare->Enqueue(RuntimeApi::New<MatchUnitEntry>());
}

// Takes a spare entry or makes a new one, the latter after the lock is released. A reused entry
// still holds its former values; UnpackBody overwrites kind, unitTypeId and serial.
MatchUnitEntry* MatchUnitEntry::GetBody() {
  {
    std::lock_guard<std::mutex> hold(EntryPoolLock());
    if (s_Spare->get_Count() > 0) return s_Spare->Dequeue();
  }
  return RuntimeApi::New<MatchUnitEntry>();
}

// Each entry may be released only once per use: released twice, it would sit in the queue twice
// and be handed to two owners at the same time.
void MatchUnitEntry::ReleaseBody(MatchUnitEntry* entry) {
  if (!entry) return;
  std::lock_guard<std::mutex> hold(EntryPoolLock());
  s_Spare->Enqueue(entry);
}

MatchUnitEntry* MatchUnitEntry::UnpackBody(int32_t packed) {
  MatchUnitEntry* entry = Get();
  // Unsigned, so that the shifts bring in zeros. With a signed value a set top bit would turn the
  // serial negative.
  const uint32_t bits = uint32_t(packed);
  // From the lowest bit: 4 bits of slot, 10 bits of unit type, 18 bits of serial. Packed 49234 is
  // 3 * 16384 + 5 * 16 + 2, so it gives slot 2, type 5 and serial 3. The slot may still be no
  // valid one; FillEntries checks it.
  entry->kind = BattleSlot(bits & 15u);
  entry->unitTypeId = int32_t((bits >> 4) & 1023u);
  entry->serial = int32_t(bits >> 14);
  return entry;
}

int32_t MatchUnitEntry::SpareCountBody() {
  std::lock_guard<std::mutex> hold(EntryPoolLock());
  return s_Spare->get_Count();
}

// --- BattleSync ----------------------------------------------------------------------------------

void BattleSync::StaticCtor() {
  // The handler lists are static, so subscriptions belong to no single BattleSync and outlast a
  // Reset. Whoever adds a handler has to remove it.
  s_ClockHandlers = RuntimeApi::New<List<MatchClockHandler*>>();
  s_SnapshotHandlers = RuntimeApi::New<List<MatchSnapshotHandler*>>();
  s_DeltaHandlers = RuntimeApi::New<List<MatchDeltaHandler*>>();
  s_ForfeitHandlers = RuntimeApi::New<List<MatchForfeitHandler*>>();
}

void BattleSync::Ctor() {
  matchText = MakeManagedString("");
  authorityName = MakeManagedString("");
  unitsText = MakeManagedString("");
  // The lists and the numbers map are created once and then refilled in place; handlers receive
  // these very objects, not copies.
  players = RuntimeApi::New<List<MatchPlayerEntry*>>();
  playerNumbers = RuntimeApi::New<NumbersMap>();
  intBuffer = RuntimeApi::New<List<int32_t>>();
  snapshotUnits = RuntimeApi::New<List<MatchUnitEntry*>>();
  addedUnits = RuntimeApi::New<List<MatchUnitEntry*>>();
  removedUnits = RuntimeApi::New<List<MatchUnitEntry*>>();
  awayPlayers = RuntimeApi::New<List<ManagedString*>>();
}

// Makes this the instance that the static questions about authority and listing consult.
void BattleSync::Init() { s_Existing = this; }

// Tells whether this device decides the battle's outcome. The order matters: without an open
// connection, or in a battle decided locally, the answer is yes whatever name the last record
// left; only then is the authority's name compared with the local account.
bool BattleSync::IsLocalAuthorityBody() {
  if (!BattleOnline::IsConnectionOpen()) return true;
  BattleController* controller = BattleController::FindBattleController();
  // The guided battles and the practice battles (1 to 4) are decided here alone: without a
  // server nothing else would ever end them.
  if (VE::Present(controller) && controller->IsDecidedLocally()) return true;
  ManagedString* account = BattleOnline::LocalAccountId();
  ManagedString* authority = s_Existing ? s_Existing->authorityName : nullptr;
  if (!authority) authority = MakeManagedString("");
  if (!account) account = MakeManagedString("");
  return ManagedStrings::Equals(authority, account);
}

// Needs an open connection, an instance and a local account that appears among the match's
// players. KeepPresent uses it to hold back heartbeats from a device the match does not count.
bool BattleSync::IsLocalPlayerListedBody() {
  if (!BattleOnline::IsConnectionOpen() || !s_Existing) return false;
  ManagedString* account = BattleOnline::LocalAccountId();
  return account && s_Existing->FindPlayer(account) != nullptr;
}

// Compares names by their text, not by object. Null entries and entries still without a name are
// passed over.
MatchPlayerEntry* BattleSync::FindPlayer(ManagedString* playerName) {
  if (!playerName) return nullptr;
  for (int32_t i = 0; i < players->get_Count(); ++i)
    if (MatchPlayerEntry* p = players->get_Item(i); p && ManagedStrings::Equals(p->name, playerName)) return p;
  return nullptr;
}

void BattleSync::Reset() {
  // Closes the run of faults that NoteUnitsBeyondField counts in the same field, so the next match
  // starts its own.
  RepeatedFaults::End(unitsBeyondField, "BattleSync: units beyond what a battle holds were left out {} times");
  matchText = MakeManagedString("");
  authorityName = MakeManagedString("");
  phase = 0;
  mode = BattleMode::None;
  extraValue = 0;
  mapNumber = 0;
  localResult = nullptr;
  resultList = nullptr;
  players->Clear();
  awayPlayers->Clear();
}

void BattleSync::SetPresence(ManagedString* player, bool away) {
  if (!player) return;
  // Removing first means a player stands in the list at most once, however often the absence is
  // announced. The walk goes backwards so that RemoveAt does not shift items not yet looked at.
  for (int32_t i = awayPlayers->get_Count() - 1; i >= 0; --i)
    if (ManagedStrings::Equals(awayPlayers->get_Item(i), player)) awayPlayers->RemoveAt(i);
  if (away) awayPlayers->Add(player);
}

// The absence is cleared before the handlers run, so they already see the player as no longer
// away. EndAbsences also depends on this removal: it is what shortens its list and ends its loop.
void BattleSync::Forfeited(ManagedString* player) {
  SetPresence(player, false);
  for (int32_t i = 0; i < s_ForfeitHandlers->get_Count(); ++i) s_ForfeitHandlers->get_Item(i)->Invoke(player);
}

void BattleSync::EndAbsences() {
  while (awayPlayers->get_Count() > 0) Forfeited(awayPlayers->get_Item(0));
}

// Entry point for a match record. Members are applied in a fixed order and only if present; the
// first one that cannot be converted stops the rest, while those already applied stay. The
// authority comes before the numbers because ApplyNumbers reads its name to recognise forfeits,
// and the units come last so that their handlers are given the updated numbers.
void BattleSync::ApplyMatchState(JsonMap* record) {
  namespace m = game_content::match_record;
  if (!record) return;
  ManagedObject* value = nullptr;
  // Members 1 to 7, each kept as it comes; one of a type without a conversion ends the record.
  if ((value = Member(record, m::kMatchText)) || Has(record, m::kMatchText)) {
    if (!TextOf(value, matchText)) return;
  }
  if (!ReadInt(record, m::kPhase, phase) || !ReadInt(record, m::kSelectionMode, selectionMode) ||
      !ReadInt(record, m::kMode, mode) || !ReadInt(record, m::kExtraValue, extraValue) ||
      !ReadInt(record, m::kMapNumber, mapNumber))
    return;
  if (Has(record, m::kAuthority)) {
    if (!TextOf(Member(record, m::kAuthority), authorityName)) return;
    // A named authority means the match goes on, so each player still marked away is now reported
    // as having forfeited.
    if (authorityName->GetLength() > 0) EndAbsences();
  }
  if (Has(record, m::kClock)) {
    double d = 0;
    if (!NumberOf(Member(record, m::kClock), d)) return;
    // The clock is stored first and then passed on. Handlers run inside this call, before the
    // players, numbers and units of the same record are applied.
    clock = float(d);
    for (int32_t i = 0; i < s_ClockHandlers->get_Count(); ++i) s_ClockHandlers->get_Item(i)->Invoke(clock);
  }
  if (Has(record, m::kPlayers) && !ApplyPlayers(Member(record, m::kPlayers))) return;
  if (Has(record, m::kPlayerNumbers) && !ApplyNumbers(Member(record, m::kPlayerNumbers))) return;
  if (Has(record, m::kResults) && !ApplyResults(Member(record, m::kResults))) return;
  if (Has(record, m::kUnits)) {
    // Decoded through a local, so a value that is no text leaves the previous unitsText in place.
    ManagedString* text = nullptr;
    if (!TextOf(Member(record, m::kUnits), text)) return;
    unitsText = text;
    ApplyUnits(text);
  }
}

bool BattleSync::ApplyPlayers(ManagedObject* value) {
  namespace p = game_content::match_player_record;
  namespace u = game_content::match_main_unit_record;
  // Fills the seat list in place, matching entries by position, and then copies it to the battle's
  // participants. A shorter list leaves later seats as they were. A bad member returns false at
  // once: earlier changes to the entries remain, but the participants are not touched.
  auto* list = ManagedCast<List<ManagedObject*>>(value);
  if (!list) return false;
  for (int32_t i = 0; i < list->get_Count() && i < kMaxPlayers; ++i) {
    while (players->get_Count() <= i) players->Add(RuntimeApi::New<MatchPlayerEntry>());
    MatchPlayerEntry* entry = players->get_Item(i);
    auto* object = ManagedCast<JsonMap>(list->get_Item(i));
    // An item that is no map still uses up its seat, so the players after it keep their positions.
    if (!object) continue;
    if (Has(object, p::kName) && !TextOf(Member(object, p::kName), entry->name)) return false;
    if (Has(object, p::kDisplayName) && !TextOf(Member(object, p::kDisplayName), entry->displayName)) return false;
    if (Has(object, p::kBadgeName) && !TextOf(Member(object, p::kBadgeName), entry->badgeName)) return false;
    if (!ReadInt(object, p::kFirstNumber, entry->entrySelection)) return false;
    if (!ReadInt(object, p::kSecondNumber, entry->entryRoundUnit)) return false;
    if (Has(object, p::kMainUnit)) {
      auto* unit = ManagedCast<JsonMap>(Member(object, p::kMainUnit));
      // A key that holds no map, such as null, clears the main unit; a missing key leaves it
      // alone.
      if (!unit) {
        entry->mainUnit = nullptr;
      } else {
        // A new main unit starts as the king at level 1, so a record that gives only one of the
        // two numbers still yields a complete unit.
        if (!entry->mainUnit) entry->mainUnit = RuntimeApi::New<MatchMainUnit>(game_content::leaders::kKing, 1);
        if (!ReadInt(unit, u::kUnitTypeId, entry->mainUnit->typeId)) return false;
        if (!ReadInt(unit, u::kLevel, entry->mainUnit->level)) return false;
      }
    }
  }
  BattleController* controller = BattleController::FindBattleController();
  // Without a battle in the scene the entries alone are kept; that is no failure, so the remaining
  // members are still applied.
  if (!VE::Present(controller) || !controller->participants) return true;
  for (int32_t i = 0; i < 4; ++i) {
    BattleParticipant* participant = controller->participants->Data()[i];
    if (i < players->get_Count()) {
      MatchPlayerEntry* entry = players->get_Item(i);
      participant->name = entry->name ? entry->name : MakeManagedString("");
      participant->displayName = entry->displayName ? entry->displayName : MakeManagedString("");
      participant->badgeName = entry->badgeName ? entry->badgeName : MakeManagedString("");
      participant->entrySelection = entry->entrySelection;
      participant->entryRoundUnit = entry->entryRoundUnit;
      participant->avatarNumber = entry->mainUnit ? entry->mainUnit->typeId : game_content::leaders::kKing;
      participant->level = entry->mainUnit ? entry->mainUnit->level : 1;
    } else {
      participant->name = MakeManagedString("");
      participant->displayName = MakeManagedString("");
    }
  }
  return true;
}

bool BattleSync::ApplyNumbers(ManagedObject* value) {
  namespace n = game_content::player_numbers_record;
  auto* map = ManagedCast<JsonMap>(value);
  if (!map) return false;
  bool ok = true;
  // A main unit brought down by a record that names no authority fell by no device's hits (the
  // match names none while it holds, and when a player forfeits): its player has forfeited.
  const bool authorityNamed = authorityName && authorityName->GetLength() > 0;
  // Forfeits are collected here and raised only after the walk, so that no handler runs while the
  // map is being enumerated.
  auto* fallen = RuntimeApi::New<List<ManagedString*>>();
  map->ForEach([&](ManagedString* account, ManagedObject* numbers) {
    auto* object = ManagedCast<JsonMap>(numbers);
    // After one bad number the remaining accounts are skipped. An account whose value is no map is
    // passed over without failing the record.
    if (!ok || !account || !object) return;
    MatchPlayerNumbers* entry = nullptr;
    if (!playerNumbers->TryGetValue(account, entry) || !entry) {
      entry = RuntimeApi::New<MatchPlayerNumbers>();
      playerNumbers->set_Item(account, entry);
    }
    // Remembered before the update, because a forfeit is the step from above zero to zero or
    // below. With no authority named, 2500 followed by 0 counts; a repeated 0 does not, so the
    // same fall is not raised twice.
    const int32_t before = entry->hpRatio10000;
    struct IntMember {
      const char* key;
      int32_t* field;
    } ints[] = {{n::kHpRatio, &entry->hpRatio10000},
                {n::kCounter1, &entry->funds},
                {n::kCounter2, &entry->income},
                {n::kCounter3, &entry->supply}};
    for (const IntMember& member : ints)
      if (!ReadInt(object, member.key, *member.field)) ok = false;
    if (!authorityNamed && before > 0 && entry->hpRatio10000 <= 0) fallen->Add(account);
  });
  // Raised even if a later number was bad, because the stored ratios have already changed and the
  // next record would no longer show the fall.
  for (int32_t i = 0; i < fallen->get_Count(); ++i) Forfeited(fallen->get_Item(i));
  if (!ok) return false;
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller) || !controller->participants) return true;
  for (int32_t i = 0; i < 4; ++i) {
    BattleParticipant* participant = controller->participants->Data()[i];
    MatchPlayerNumbers* entry = nullptr;
    // Numbers are matched to participants by account name, so this relies on ApplyPlayers having
    // set the names, which comes earlier in the same record.
    if (participant->name && playerNumbers->TryGetValue(participant->name, entry) && entry)
      participant->SetCounters(entry->funds, entry->income, entry->supply);
  }
  return true;
}

bool BattleSync::ApplyResults(ManagedObject* value) {
  namespace r = game_content::result_record;
  auto* list = ManagedCast<List<ManagedObject*>>(value);
  if (!list) return false;
  // Built apart and published only after the check below, so a refused list leaves the earlier
  // results untouched.
  auto* results = ManagedArrayOf<MatchResultEntry*>::New(list->get_Count());
  ManagedString* account = BattleOnline::LocalAccountId();
  MatchResultEntry* local = nullptr;
  for (int32_t i = 0; i < list->get_Count(); ++i) {
    auto* entry = RuntimeApi::New<MatchResultEntry>();
    if (auto* object = ManagedCast<JsonMap>(list->get_Item(i))) {
      // Unlike the other members, a value missing or of the wrong type here does not fail the
      // record; the field keeps its initial value.
      TextOf(Member(object, r::kName), entry->name);
      if (ManagedObject* won = Member(object, r::kWon); won && won->GetClass() == ClassOf<bool>())
        entry->won = *static_cast<bool*>(RuntimeApi::Unbox(won));
      IntOf(Member(object, r::kExperience), entry->experience);
      IntOf(Member(object, r::kCoins), entry->coins);
      IntOf(Member(object, r::kRankPoints), entry->rankPoints);
      IntOf(Member(object, r::kRewardItem), entry->rewardItem);
    }
    results->Data()[i] = entry;
    // The first entry with the local account's name wins. The local result stays null when no
    // entry names this account.
    if (!local && account && entry->name && ManagedStrings::Equals(entry->name, account)) local = entry;
  }
  // Only results that name every player of the match decide it: an empty list, or one that
  // leaves a player out, is no end of the battle (a close before the end then leaves it).
  std::string unnamed = players->get_Count() == 0 ? "no players are known" : "";
  for (int32_t i = 0; unnamed.empty() && i < players->get_Count(); ++i) {
    MatchPlayerEntry* player = players->get_Item(i);
    // Seats without a name need no result. With players A and B known, results for A alone are
    // refused, while an extra result for an unknown C does no harm.
    if (!player || !player->name || player->name->GetLength() == 0) continue;
    bool named = false;
    for (int32_t j = 0; !named && j < results->Length(); ++j)
      named = results->Data()[j]->name && ManagedStrings::Equals(results->Data()[j]->name, player->name);
    if (!named) unnamed = RuntimeApi::StringToUTF8(player->name) + " has none";
  }
  if (!unnamed.empty()) {
    VE::Debug::LogWarning(MakeManagedString(
        ("BattleSync: a match record's results do not name the match's players (" + unnamed + "); they are left out")
            .c_str()));
    // Reported as success although the results are dropped, so that the units of the same record
    // are still applied.
    return true;
  }
  resultList = results;
  localResult = local;
  resultRoad = true;
  return true;
}

void BattleSync::ApplyUnits(ManagedString* text) {
  const std::string units = RuntimeApi::StringToUTF8(text);
  // The record's units are decoded apart first: a text that does not read drops them alone.
  std::vector<int32_t> first, second;
  // The bar tells the two forms apart, as Base64 has no such character. With it, the text is a
  // delta of decimals, added before removed: "49234|" adds one unit and removes none. Without it,
  // the text is a full snapshot.
  const size_t bar = units.find('|');
  bool ok = true;
  if (bar != std::string::npos) {
    ok = ParseDeltaPart(std::string_view(units).substr(0, bar), first) &&
         ParseDeltaPart(std::string_view(units).substr(bar + 1), second);
  } else {
    std::vector<uint8_t> bytes;
    ok = DecodeBase64(units, bytes) && bytes.size() % 4 == 0;
    if (ok) {
      first.resize(bytes.size() / 4);
      // Four bytes make one value, lowest byte first: 52 C0 00 00 becomes 0xC052, or 49234. The
      // bytes are widened to uint32 so that shifting by 24 cannot overflow a signed int.
      for (size_t i = 0; i < first.size(); ++i)
        first[i] = int32_t(uint32_t(bytes[4 * i]) | (uint32_t(bytes[4 * i + 1]) << 8) |
                           (uint32_t(bytes[4 * i + 2]) << 16) | (uint32_t(bytes[4 * i + 3]) << 24));
    }
  }
  if (!ok) {
    // At most 64 bytes of the text go into the log line, whatever its size.
    const std::string shown = units.size() > 64 ? units.substr(0, 64) : units;
    VE::Debug::LogWarning(MakeManagedString(FillBraces(game_content::texts::kMatchUnitsUnreadable, {shown}).c_str()));
    // Nothing has been released yet, so the lists still hold the last readable message and no
    // handler is called.
    return;
  }
  UnknownTypes unknown;
  size_t beyond = 0;
  if (bar != std::string::npos) {
    // The old entries go back first so that the new ones can reuse them. The lists stay valid for
    // handlers until the next message of the same kind.
    ReleaseAll(addedUnits);
    ReleaseAll(removedUnits);
    FillEntries(addedUnits, first, unknown, beyond);
    FillEntries(removedUnits, second, unknown, beyond);
    unknown.Log();
    NoteUnitsBeyondField(beyond);
    // Called even if both lists are empty, since handlers also receive the players' numbers with
    // it.
    for (int32_t i = 0; i < s_DeltaHandlers->get_Count(); ++i)
      s_DeltaHandlers->get_Item(i)->Invoke(addedUnits, removedUnits, playerNumbers);
  } else {
    intBuffer->Clear();
    for (int32_t v : first) intBuffer->Add(v);
    ReleaseAll(snapshotUnits);
    FillEntries(snapshotUnits, first, unknown, beyond);
    unknown.Log();
    NoteUnitsBeyondField(beyond);
    for (int32_t i = 0; i < s_SnapshotHandlers->get_Count(); ++i)
      s_SnapshotHandlers->get_Item(i)->Invoke(snapshotUnits, playerNumbers);
  }
}

void BattleSync::NoteUnitsBeyondField(size_t units) {
  // The note is taken for each message with a surplus, but a line is written only when
  // RepeatedFaults::Note says so, which keeps a match that repeats the fault from flooding the
  // log.
  if (units == 0 || !RepeatedFaults::Note(unitsBeyondField)) return;
  const std::string line = "BattleSync: a match state names more units than a battle holds (" +
                           std::to_string(kFieldUnits) + "); " + std::to_string(units) + " are left out";
  VE::Debug::LogWarning(MakeManagedString(line.c_str()));
}

// --- OnlineBattleBridge --------------------------------------------------------------------------

void OnlineBattleBridge::Ctor() {
  removalQueue = RuntimeApi::New<List<int32_t>>();
  lastSentRatios = ManagedArrayOf<int32_t>::New(4);
}

OnlineBattleBridge* OnlineBattleBridge::Find() {
  // The remembered bridge is searched for again once it no longer counts as a living engine
  // object, not merely when the pointer is null.
  if (!VE::Object::ImplicitToBool(s_Found)) s_Found = VE::Object::FindObjectOfTypeGeneric<OnlineBattleBridge>();
  return s_Found;
}

BattleController* OnlineBattleBridge::Controller() {
  // Looks the controller up again when the remembered one is gone. The result can still be null,
  // so entry points check it before calling helpers such as KillUnits, which do not.
  if (!VE::Present(controller)) controller = BattleController::FindBattleController();
  return controller;
}

// Joins the match's messages to the battle. BattleSync decodes records and calls the handlers set
// here, which change the battle; in the other direction Update sends this device's deaths,
// main-unit ratios and heartbeat. The delegates capture this and are kept in fields because
// OnDestroy must remove those same objects.
void OnlineBattleBridge::Start() {
  s_Found = this;
  OnlineBattleLink::Install();
  // Zero keeps SendStep silent about a seat, since only a ratio below the last sent one is
  // reported. OnMatchStarted raises it to 10000 once the seat's main unit is spawned.
  for (size_t i = 0; i < 4; ++i) lastSentRatios->Data()[i] = 0;
  BattleSync::GetInstance();
  clockHandler = System::MakeCallableDelegate<MatchClockHandler>([this](float value) { OnClock(value); });
  snapshotHandler = System::MakeCallableDelegate<MatchSnapshotHandler>(
      [this](List<MatchUnitEntry*>* units, NumbersMap* numbers) { OnSnapshot(units, numbers); });
  deltaHandler = System::MakeCallableDelegate<MatchDeltaHandler>(
      [this](List<MatchUnitEntry*>* added, List<MatchUnitEntry*>* removed, NumbersMap* numbers) {
        OnDelta(added, removed, numbers);
      });
  diedHandler = System::MakeCallableDelegate<System::ActionOf<int32_t>>([this](int32_t serial) { OnUnitDied(serial); });
  startedHandler = System::MakeCallableDelegate<System::Action>([this] { OnMatchStarted(); });
  BattleSync::AddClockHandler(clockHandler);
  BattleSync::AddSnapshotHandler(snapshotHandler);
  BattleSync::AddDeltaHandler(deltaHandler);
  BattleOnline::AddMatchStartedHandler(startedHandler);
  if (BattleController* c = Controller()) c->AddUnitDiedHandler(diedHandler);
}

void OnlineBattleBridge::OnDestroy() {
  if (clockHandler) BattleSync::RemoveClockHandler(clockHandler);
  if (snapshotHandler) BattleSync::RemoveSnapshotHandler(snapshotHandler);
  if (deltaHandler) BattleSync::RemoveDeltaHandler(deltaHandler);
  if (startedHandler) BattleOnline::RemoveMatchStartedHandler(startedHandler);
  // Uses the field and not Controller(), so that no new controller is searched for during
  // teardown; the handler was added to the one remembered here.
  if (VE::Present(controller) && diedHandler) controller->RemoveUnitDiedHandler(diedHandler);
  if (s_Found == this) s_Found = nullptr;
}

void OnlineBattleBridge::OnMatchStarted() {
  BattleController* c = Controller();
  BattleSync* sync = BattleSync::Existing();
  if (!c || !sync) return;
  for (int32_t i = 0; i < sync->players->get_Count() && i < 4; ++i) {
    MatchPlayerEntry* entry = sync->players->get_Item(i);
    // Seats are filled from the front, so the first one without a name ends the loop. A named
    // player without a main unit is only skipped.
    if (!entry->name || RuntimeApi::GetStringLength(entry->name) == 0) break;
    if (!entry->mainUnit) continue;
    BattleParticipant* participant = c->participants->Data()[i];
    // A main unit already standing is left alone, so a second start signal neither spawns another
    // nor resets its reported ratio.
    if (VE::Present(participant->mainUnit)) continue;
    // Main units get serial 0. KillUnits touches only serials above 0, so a snapshot, which does
    // not list them, cannot remove them.
    c->SpawnUnit(participant, 0, entry->mainUnit->typeId, entry->mainUnit->level);
    lastSentRatios->Data()[i] = 10000;
  }
}

void OnlineBattleBridge::OnClock(float value) {
  BattleController* c = Controller();
  if (!c) return;
  // The match sets the clock to exactly a round's length when a round begins.
  if (value == game_content::rules::kRoundSeconds)
    if (BattleParticipant* local = BattleParticipant::FindLocalParticipant(c->participants))
      local->alternativeUnitId = local->selectedUnitId;
  c->remaining = value;
}

void OnlineBattleBridge::ApplyNumbers(NumbersMap* numbers) {
  BattleController* c = Controller();
  if (!c || !numbers) return;
  // The authority takes over the counters but not the main units' ratios: its own battle is the
  // source of those, and an older value coming back would undo newer hits.
  const bool authority = BattleSync::IsLocalAuthority();
  for (int32_t i = 0; i < 4; ++i) {
    BattleParticipant* participant = c->participants->Data()[i];
    MatchPlayerNumbers* entry = nullptr;
    if (!participant->name || !numbers->TryGetValue(participant->name, entry) || !entry) continue;
    participant->SetCounters(entry->funds, entry->income, entry->supply);
    if (authority) continue;
    // The match's ratio is untrusted: a main unit never grows past its maximum.
    const float r = std::min(float(entry->hpRatio10000) / 10000.0f, 1.0f);
    // Only the step from alive to fallen calls Die, so a repeated zero does not kill again. The
    // reference is dropped afterwards, which also stops OnDelta from spawning on that side.
    if (participant->GetHpRatio() > 0.0f && r <= 0.0f) {
      BattleUnit* main = participant->mainUnit;
      main->Die();
      participant->mainUnit = nullptr;
    }
    participant->SetHpRatio(r);
  }
}

bool OnlineBattleBridge::QueuedOrOnField(int32_t unitSerial) {
  // A queued serial died here, but the match has not confirmed it yet. A state that still lists it
  // must not bring the unit back.
  if (removalQueue->Contains(unitSerial)) return true;
  BattleController* c = Controller();
  for (List<BattleUnit*>* list : {c->leftUnits, c->rightUnits})
    for (int32_t i = 0; i < list->get_Count(); ++i)
      if (BattleUnit* unit = list->get_Item(i); unit && unit->serial == unitSerial) return true;
  return false;
}

// With listed true, the units named in the entries die; with listed false, those not named die. An
// empty list with false therefore clears every unit with a serial above 0.
void OnlineBattleBridge::KillUnits(List<MatchUnitEntry*>* entries, bool listed) {
  BattleController* c = Controller();
  for (List<BattleUnit*>* list : {c->leftUnits, c->rightUnits})
    for (int32_t i = list->get_Count() - 1; i >= 0; --i) {
      // Die can shorten the list by more than the current unit, so the index is checked again
      // before each access.
      if (i >= list->get_Count()) continue;
      BattleUnit* unit = list->get_Item(i);
      if (unit && unit->serial > 0 && ListContains(entries, unit->serial) == listed) unit->Die();
    }
}

void OnlineBattleBridge::SpawnEntries(List<MatchUnitEntry*>* entries, bool withoutMain) {
  BattleController* c = Controller();
  for (int32_t i = 0; i < entries->get_Count(); ++i) {
    MatchUnitEntry* entry = entries->get_Item(i);
    if (QueuedOrOnField(entry->serial)) continue;
    if (c->leftUnits->get_Count() + c->rightUnits->get_Count() >= kFieldUnits) {
      // The field is full: deltas that only add would grow it without end.
      if (BattleSync* sync = BattleSync::Existing()) sync->NoteUnitsBeyondField(size_t(entries->get_Count() - i));
      // Stops at the first entry without room; the rest are counted as left out and not retried
      // later from this list.
      return;
    }
    BattleParticipant* participant = c->ParticipantInSlot(entry->kind);
    // A main unit that is present must have hp left. If there is none, withoutMain decides: a
    // snapshot spawns anyway, a delta does not.
    const bool spawns = VE::Present(participant->mainUnit) ? participant->mainUnit->hp > 0.0f : withoutMain;
    if (spawns) c->SpawnUnit(participant, entry->serial, entry->unitTypeId, 1);
  }
}

// Drops queued deaths the match has taken in. With 7 and 9 queued, a snapshot that still lists 9
// (listed false) removes 7 and keeps 9, which is then sent again.
void OnlineBattleBridge::ForgetQueued(List<MatchUnitEntry*>* entries, bool listed) {
  for (int32_t i = removalQueue->get_Count() - 1; i >= 0; --i)
    if (ListContains(entries, removalQueue->get_Item(i)) == listed) removalQueue->RemoveAt(i);
}

// The whole field: what the snapshot lacks dies, what it has and the field lacks spawns.
void OnlineBattleBridge::OnSnapshot(List<MatchUnitEntry*>* units, NumbersMap* numbers) {
  if (!Controller()) return;
  // The numbers come first because a main unit they bring down affects which spawns follow. Kills
  // precede spawns so that any room they free counts towards the field's limit.
  ApplyNumbers(numbers);
  KillUnits(units, false);
  SpawnEntries(units, true);
  // Comes after the kills, so that a serial queued while those units die is dropped too: the match
  // already knows of them.
  ForgetQueued(units, false);
}

// The changes: the removed units die, the added ones spawn on sides whose main unit lives.
void OnlineBattleBridge::OnDelta(List<MatchUnitEntry*>* added, List<MatchUnitEntry*>* removed, NumbersMap* numbers) {
  if (!Controller()) return;
  ApplyNumbers(numbers);
  KillUnits(removed, true);
  SpawnEntries(added, false);
  ForgetQueued(removed, true);
}

void OnlineBattleBridge::OnUnitDied(int32_t unitSerial) {
  // Only the authority reports deaths, and each serial is queued once even if its death is
  // signalled again.
  if (BattleSync::IsLocalAuthority() && !removalQueue->Contains(unitSerial)) removalQueue->Add(unitSerial);
}

void OnlineBattleBridge::Update() {
  // Reports follow battle time, which slows or stops with the time scale, while the heartbeat uses
  // unscaled time and a steady clock so that a paused battle still shows the player as present.
  SendStep(VE::Time::get_deltaTime());
  KeepPresent(VE::Time::get_unscaledDeltaTime(), SteadyTicks());
}

void OnlineBattleBridge::KeepPresent(float dt, int64_t nowTicks) {
  constexpr float kHeartbeat = float(game_content::match_presence::kHeartbeatSeconds);
  constexpr int64_t kHeartbeatTicks = int64_t(game_content::match_presence::kHeartbeatSeconds) * kTicksPerSecond;
  BattleController* c = Controller();
  BattleParticipant* local = c ? BattleParticipant::FindLocalParticipant(c->participants) : nullptr;
  // No battle of a match that counts this device: the heartbeat starts afresh with the next.
  if (!local || !c->running || c->IsDecidedLocally() || !BattleSync::IsLocalPlayerListed()) {
    heartbeatStarted = false;
    return;
  }
  // The first eligible call only starts the count; the first heartbeat goes out a full interval
  // later.
  if (!heartbeatStarted) {
    heartbeatStarted = true;
    heartbeatTimer = 0.0f;
    heartbeatTicks = nowTicks;
    return;
  }
  heartbeatTimer += dt;
  // Either measure is enough to send. The tick clock covers long gaps that the summed frame times
  // may not show in full.
  if (heartbeatTimer < kHeartbeat && nowTicks - heartbeatTicks < kHeartbeatTicks) return;
  heartbeatTimer = 0.0f;
  heartbeatTicks = nowTicks;
  int32_t selected = local->selectedUnitId;
  // The heartbeat carries the currently selected unit id, boxed as an int32.
  BattleOnline::SendReport(MakeManagedString(game_content::keys::kInteger),
                           RuntimeApi::Box(ClassOf<int32_t>(), &selected));
}

void OnlineBattleBridge::SendStep(float dt) {
  BattleController* c = Controller();
  if (!c || !c->running || !BattleSync::IsLocalAuthority()) return;
  tickTimer += dt;
  if (!(tickTimer > kReportEvery)) return;
  // Subtracting keeps the average rate: at 0.25 one report goes out and 0.15 remains, so the next
  // frame reports again. At most one round of reports is sent per frame.
  tickTimer -= kReportEvery;
  if (removalQueue->get_Count() > 0) {
    auto* serials = ManagedArrayOf<int32_t>::New(removalQueue->get_Count());
    // The queue is copied, not emptied. The same serials go out with each report until
    // ForgetQueued sees them confirmed, so a lost report is made good by the next.
    for (int32_t i = 0; i < removalQueue->get_Count(); ++i) serials->Data()[i] = removalQueue->get_Item(i);
    BattleOnline::SendReport(MakeManagedString(game_content::match_record::kUnits), serials);
  }
  bool changed = false;
  for (int32_t i = 0; i < 4; ++i) {
    BattleParticipant* participant = c->participants->Data()[i];
    const int32_t f = int32_t(participant->GetHpRatio() * 10000.0f);
    // Ratios are reported only when they fall: after 10000, a ratio of 0.75 sends 7500, and a
    // later rise to 0.8 sends nothing.
    if (f >= lastSentRatios->Data()[i]) continue;
    lastSentRatios->Data()[i] = f;
    // Truncation makes a ratio under 1/10000 a zero, which counts as fallen; 0.00005 becomes 0 and
    // the main unit is let go.
    if (f < 1) participant->mainUnit = nullptr;
    changed = true;
  }
  if (changed && BattleSync::IsLocalAuthority()) {
    // All four seats are sent together as a fresh array, so later changes to lastSentRatios cannot
    // alter a report already handed over.
    auto* ratios = ManagedArrayOf<int32_t>::New(4);
    std::memcpy(ratios->Data(), lastSentRatios->Data(), 4 * sizeof(int32_t));
    BattleOnline::SendReport(MakeManagedString(game_content::player_numbers_record::kHpRatio), ratios);
  }
}
}  // namespace Game
