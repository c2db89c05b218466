/*
 * Reads the battle's data tables and builds unit definitions from them, scaled by level where
 * needed. A lookup loads its table on first use through DataTableCache, and an update from that
 * cache calls ReloadTable and LevelScaling::OnTableUpdated. An unreadable update leaves the
 * earlier records in use. PrepareParticipantDefinitions fills a cache of copies under side and
 * unit id, which GetDefinition prefers to the plain tables, and ReleaseParticipantDefinitions
 * gives those copies back to their pool.
 */
#include "Game/Battle/UnitCatalog.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/UnitEffectRegistry.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/TextTable.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Math/Mathf.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/TextAsset.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game {
namespace VE = VeltoEngine;
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;

namespace {
// A null name matches no table.
bool NameIs(ManagedString* name, const char* table) { return name && RuntimeApi::StringToUTF8(name) == table; }

// The records of a table text, or none when the text cannot be read (`failure` says why).
template <class Record>
ManagedArrayOf<Record*>* ReadRecords(ManagedString* text, std::string& failure) {
  // A null text is parsed as an empty one. Only a ManagedException counts as an unreadable table;
  // anything else passes on to the caller.
  try {
    return TextTable::ParseTextTable<Record*>(text ? text : MakeManagedString(""));
  } catch (const ManagedException& refused) {
    failure = refused.what();
    return nullptr;
  }
}

// The records of a table text. One that cannot be read keeps the table's records read before
// (`kept`, logged); with none, the shipped copy's are read, and when even that fails the table
// is empty (each logged): a table is never left unread, so no lookup reads a bad text again.
template <class Record>
ManagedArrayOf<Record*>* ReadOrKeep(ManagedString* text, const char* tableName, ManagedArrayOf<Record*>* kept) {
  std::string failure;
  if (auto* records = ReadRecords<Record>(text, failure)) return records;
  namespace t = game_content::texts;
  // Returning the same array tells callers that nothing changed: they compare the pointer and skip
  // rebuilding their maps.
  if (kept) {
    VE::Debug::LogError(MakeManagedString(FillBraces(t::kBattleTableUnreadable, {tableName, failure}).c_str()));
    return kept;
  }
  VE::Debug::LogError(MakeManagedString(FillBraces(t::kBattleTableUnreadableShipped, {tableName, failure}).c_str()));
  auto* shipped =
      VE::Resources::LoadGeneric<VE::TextAsset>(DataTableCache::ResourcePathOf(MakeManagedString(tableName)));
  ManagedString* shippedText = VE::Object::ImplicitToBool(shipped) ? shipped->get_text() : nullptr;
  // Stands as the reason when no shipped text was found; a failed parse overwrites it.
  std::string shippedFailure = "there is no shipped copy";
  if (auto* records = shippedText ? ReadRecords<Record>(shippedText, shippedFailure) : nullptr) return records;
  VE::Debug::LogError(
      MakeManagedString(FillBraces(t::kBattleTableUnreadableEmpty, {tableName, shippedFailure}).c_str()));
  return ManagedArrayOf<Record*>::New(0);
}

template <class Record>
ManagedArrayOf<Record*>* ReadCachedTable(const char* tableName, ManagedArrayOf<Record*>* kept) {
  return ReadOrKeep<Record>(DataTableCache::GetInstance()->Get(MakeManagedString(tableName)), tableName, kept);
}

// The data-table cache checks the tables it keeps with the classes the catalogue reads them into.
[[maybe_unused]] const bool kTableReadersSet = [] {
  using namespace game_content::tables;
  // Runs during static initialisation, the constant existing only for that. Addresses of ClassOf
  // are passed rather than results, so no class is looked up this early.
  DataTableCache::SetTableReader(kUnitSets, &ClassOf<UnitListRecord>);
  DataTableCache::SetTableReader(kTuning, &ClassOf<TuningRecord>);
  DataTableCache::SetTableReader(kLevelScaling, &ClassOf<ScalingRecord>);
  DataTableCache::SetTableReader(kProgress, &ClassOf<ProgressRecord>);
  DataTableCache::SetTableReader(kUnits, &ClassOf<UnitDefinition>);
  DataTableCache::SetTableReader(kItems, &ClassOf<EighthRecord>);
  return true;
}();

// Searches in table order, so of several matching records the first one wins. Null entries are
// skipped.
template <class Record, class Match>
Record* FirstRecord(ManagedArrayOf<Record*>* records, Match match) {
  if (!records) return nullptr;
  for (size_t i = 0; i < records->GetLength(); ++i)
    if (Record* record = records->Data()[i]; record && match(record)) return record;
  return nullptr;
}

// Level 1 gives the base value in every mode. At level 3, a value of 100 grows to 110 with a
// linear factor of 5, and to 121 with a compound factor of 0.1. Any other mode leaves the value as
// it is.
float ScaledNumber(int32_t level, LevelGrowth mode, float value, float factor) {
  if (mode == LevelGrowth::Linear) return value + float(level - 1) * factor;
  if (mode == LevelGrowth::Compound) {
    for (int32_t i = 1; i < level; ++i) value *= factor + 1.0f;
  }
  return value;
}
}  // namespace

// --- UnitCatalog ---------------------------------------------------------------------------------

void UnitCatalog::StaticCtor() {
  s_UnitRecords = nullptr;
  s_UnitsById = nullptr;
  s_UnitListRecords = nullptr;
  s_TuningRecords = nullptr;
  s_TuningByKey = nullptr;
  s_ProgressRecords = nullptr;
  s_EighthRecords = nullptr;
  s_DefinitionCache = RuntimeApi::New<Dictionary<ManagedString*, UnitDefinition*>>();
  s_ListenedCache = nullptr;
}

// Remembers which cache instance was subscribed to: repeated calls add no second listener, while a
// new instance gets its own.
void UnitCatalog::EnsureListening() {
  DataTableCache* cache = DataTableCache::GetInstance();
  if (s_ListenedCache == cache) return;
  s_ListenedCache = cache;
  auto* listener = System::MakeCallableDelegate<TableUpdatedHandler>([](ManagedString* tableName) {
    UnitCatalog::ReloadTable(tableName);
    LevelScaling::OnTableUpdated(tableName);
  });
  // Combined with the listeners already there; assigning alone would drop them.
  cache->tableUpdated = RuntimeApi::CombineDelegates(cache->tableUpdated, listener);
}

void UnitCatalog::LoadUnits() {
  if (!s_UnitRecords) ReloadTable(MakeManagedString(game_content::tables::kUnits));
}

// Reads one table by name and ignores names it does not know. The level scaling table is not
// handled here, as LevelScaling reads its own.
void UnitCatalog::ReloadTableBody(ManagedString* tableName) {
  EnsureListening();
  using namespace game_content::tables;
  if (NameIs(tableName, kUnitSets)) {
    s_UnitListRecords = ReadCachedTable<UnitListRecord>(kUnitSets, s_UnitListRecords);
  } else if (NameIs(tableName, kProgress)) {
    s_ProgressRecords = ReadCachedTable<ProgressRecord>(kProgress, s_ProgressRecords);
  } else if (NameIs(tableName, kItems)) {
    s_EighthRecords = ReadCachedTable<EighthRecord>(kItems, s_EighthRecords);
  } else if (NameIs(tableName, kUnits)) {
    auto* records = ReadCachedTable<UnitDefinition>(kUnits, s_UnitRecords);
    // The old records were kept, so the id map and the registered effects still fit.
    if (records == s_UnitRecords) return;
    s_UnitRecords = records;
    // Refilled in place: an id a newer table lacks keeps its old record.
    if (!s_UnitsById) s_UnitsById = RuntimeApi::New<Dictionary<int32_t, UnitDefinition*>>();
    for (size_t i = 0; i < records->GetLength(); ++i) {
      UnitDefinition* record = records->Data()[i];
      if (!record) continue;
      // Effects are registered for large codes only, and again on each reload so that they follow
      // the newest record.
      if (UnitDefinition::IsLargeCode(record->id)) UnitEffectRegistry::Register(record->id, record->effects);
      s_UnitsById->set_Item(record->id, record);
    }
  } else if (NameIs(tableName, kTuning)) {
    auto* records = ReadCachedTable<TuningRecord>(kTuning, s_TuningRecords);
    // Unchanged records still go on when the map has not been built yet.
    if (records == s_TuningRecords && s_TuningByKey) return;
    s_TuningRecords = records;
    // Refilled rather than replaced: a key that a newer table lacks keeps its last value.
    if (!s_TuningByKey) s_TuningByKey = RuntimeApi::New<Dictionary<ManagedString*, float>>();
    for (size_t i = 0; i < records->GetLength(); ++i)
      if (TuningRecord* record = records->Data()[i]; record && record->key)
        s_TuningByKey->set_Item(record->key, record->value);
  }
}

// Null for an id the table does not have.
UnitDefinition* UnitCatalog::GetUnitByIdBody(int32_t id) {
  LoadUnits();
  UnitDefinition* record = nullptr;
  return s_UnitsById && s_UnitsById->TryGetValue(id, record) ? record : nullptr;
}

// Callers loop over the result without a check, so an empty array stands in for a missing one.
ManagedArrayOf<UnitDefinition*>* UnitCatalog::GetUnitRecordsBody() {
  LoadUnits();
  return s_UnitRecords ? s_UnitRecords : ManagedArrayOf<UnitDefinition*>::New(0);
}

ManagedString* UnitCatalog::SideKeyBody(ManagedString* sideName, int32_t id) {
  const std::string side = sideName ? RuntimeApi::StringToUTF8(sideName) : std::string();
  return MakeManagedString(FillBraces(game_content::texts::kSideKeyFormat, {side, std::to_string(id)}).c_str());
}

// A copy prepared for this side wins and already has its level, so the level argument is then
// ignored. Otherwise a small code gives the shared table record, which callers must not change,
// and a large code gives a new copy scaled to the level that is not put in the cache.
UnitDefinition* UnitCatalog::GetDefinitionBody(ManagedString* sideName, int32_t id, int32_t level) {
  UnitDefinition* cached = nullptr;
  if (s_DefinitionCache->TryGetValue(SideKey(sideName, id), cached) && cached) return cached;
  if (!UnitDefinition::IsLargeCode(id)) return GetUnitById(id);
  return LevelScaling::BuildDefinition(id, level);
}

// Gives 0 for an unknown key, which cannot be told from a stored 0; use GetTuningOr where that
// matters.
float UnitCatalog::GetTuningBody(ManagedString* key) { return GetTuningOrBody(key, 0.0f); }

// The fallback serves a null or unknown key. A stored value is returned as it is, even 0.
float UnitCatalog::GetTuningOrBody(ManagedString* key, float fallback) {
  if (!s_TuningByKey) ReloadTable(MakeManagedString(game_content::tables::kTuning));
  float value = 0.0f;
  return key && s_TuningByKey && s_TuningByKey->TryGetValue(key, value) ? value : fallback;
}

ManagedArrayOf<UnitListRecord*>* UnitCatalog::GetUnitListRecordsBody() {
  if (!s_UnitListRecords) ReloadTable(MakeManagedString(game_content::tables::kUnitSets));
  return s_UnitListRecords ? s_UnitListRecords : ManagedArrayOf<UnitListRecord*>::New(0);
}

EighthRecord* UnitCatalog::FindEighthRecordBody(int32_t id) {
  if (!s_EighthRecords) ReloadTable(MakeManagedString(game_content::tables::kItems));
  return FirstRecord(s_EighthRecords, [id](EighthRecord* r) { return r->id == id; });
}

ProgressRecord* UnitCatalog::FindProgressByIdBody(int32_t id) {
  if (!s_ProgressRecords) ReloadTable(MakeManagedString(game_content::tables::kProgress));
  return FirstRecord(s_ProgressRecords, [id](ProgressRecord* r) { return r->id == id; });
}

// Both the key and the step must match.
ProgressRecord* UnitCatalog::FindProgressBody(ManagedString* key, int32_t step) {
  if (!s_ProgressRecords) ReloadTable(MakeManagedString(game_content::tables::kProgress));
  return FirstRecord(s_ProgressRecords,
                     [&](ProgressRecord* r) { return r->step == step && ManagedStrings::Equals(r->key, key); });
}

namespace {
// Builds a new list on each call, in table order, and gives an empty list rather than null when
// nothing matches.
template <class Match>
List<ProgressRecord*>* ProgressWhere(ManagedArrayOf<ProgressRecord*>* records, Match match) {
  auto* list = RuntimeApi::New<List<ProgressRecord*>>();
  if (records)
    for (size_t i = 0; i < records->GetLength(); ++i)
      if (ProgressRecord* r = records->Data()[i]; r && match(r)) list->Add(r);
  return list;
}
}  // namespace

List<ProgressRecord*>* UnitCatalog::GetProgressOfFixedKeyBody() {
  if (!s_ProgressRecords) ReloadTable(MakeManagedString(game_content::tables::kProgress));
  ManagedString* fixedKey = MakeManagedString(game_content::texts::kProgressFixedKey);
  return ProgressWhere(s_ProgressRecords, [&](ProgressRecord* r) { return ManagedStrings::Equals(r->key, fixedKey); });
}

List<ProgressRecord*>* UnitCatalog::GetProgressInGroupBody(int32_t group) {
  if (!s_ProgressRecords) ReloadTable(MakeManagedString(game_content::tables::kProgress));
  return ProgressWhere(s_ProgressRecords, [group](ProgressRecord* r) { return r->group == group; });
}

// Pays the amount once for every full step in the total plus 10. A playerTotal of 89 makes 99,
// which with step 20 and amount 3 holds 4 steps and gives 12. With step -1 and amount 2 the same
// total gives -198. A missing record or a step of 0 gives 0, which also avoids dividing by zero.
int32_t UnitCatalog::ProgressValueOfBody(ProgressRecord* record, int32_t playerTotal) {
  if (!record || record->step == 0) return 0;
  // In 64 bits and held to the int range: the table and the total come from the server.
  const int64_t total = int64_t(playerTotal) + 10;
  const int64_t value = record->step == -1 ? -total * record->amount : (total / record->step) * record->amount;
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t UnitCatalog::GetProgressValueTwoBody(int32_t playerTotal) {
  return ProgressValueOf(FindProgressById(2), playerTotal);
}

// Caches one definition copy per unit for this participant, so that battle changes to a copy leave
// the table and the other side alone. The participant's main unit is scaled to its level; the rest
// are plain clones.
void UnitCatalog::PrepareParticipantDefinitionsBody(BattleParticipant* participant) {
  if (!participant) RuntimeApi::RaiseArgumentNullException("participant");
  MatchMainUnit* entry = BattleOnline::FindMainUnit(participant->name);
  // Without an online entry the king stands in as the main unit's type, and it is then cloned
  // unscaled.
  const int32_t mainType = entry ? entry->typeId : game_content::leaders::kKing;
  ManagedArrayOf<UnitDefinition*>* records = GetUnitRecords();
  for (size_t i = 0; i < records->GetLength(); ++i) {
    UnitDefinition* record = records->Data()[i];
    // Of the units with a fixed position, only the participant's own main unit is prepared.
    if (!record || (record->HasFixedPosition() && record->id != mainType)) continue;
    ManagedString* key = SideKey(participant->name, record->id);
    UnitDefinition* previous = nullptr;
    // Preparing the same participant again first gives the old copy back to the pool; replacing
    // the entry alone would lose it.
    if (s_DefinitionCache->TryGetValue(key, previous) && previous) UnitDefinitionPool::Release(previous);
    UnitDefinition* copy =
        entry && record->id == mainType ? LevelScaling::BuildDefinition(record->id, entry->level) : record->Clone();
    s_DefinitionCache->set_Item(key, copy);
  }
}

// After this, definitions taken from the cache must no longer be used, since the pool may hand
// them out again.
void UnitCatalog::ReleaseParticipantDefinitionsBody() {
  s_DefinitionCache->ForEach([](ManagedString*, UnitDefinition* copy) {
    if (copy) UnitDefinitionPool::Release(copy);
  });
  s_DefinitionCache->Clear();
}

UnitDefinition* UnitCatalog::FindCachedDefinitionBody(ManagedString* sideKey) {
  UnitDefinition* cached = nullptr;
  return sideKey && s_DefinitionCache->TryGetValue(sideKey, cached) ? cached : nullptr;
}

int32_t UnitCatalog::CachedDefinitionCountBody() { return s_DefinitionCache->get_Count(); }

// --- LevelScaling --------------------------------------------------------------------------------

namespace {
// Builds a new id map instead of refilling the old one, so an id missing from the new table loses
// its scaling.
void UseScalingRecords(ManagedArrayOf<ScalingRecord*>* records, ManagedArrayOf<ScalingRecord*>*& recordsField,
                       Dictionary<int32_t, ScalingRecord*>*& byIdField) {
  recordsField = records;
  auto* byId = RuntimeApi::New<Dictionary<int32_t, ScalingRecord*>>();
  for (size_t i = 0; i < records->GetLength(); ++i)
    if (ScalingRecord* record = records->Data()[i]) byId->set_Item(record->id, record);
  // Set only after the new map is complete.
  byIdField = byId;
}
}  // namespace

void LevelScaling::StaticCtor() {
  s_ScalingRecords = nullptr;
  s_ScalingById = nullptr;
}

void LevelScaling::Init() {
  // Returns early only for a table with records; an empty one is read again.
  if (s_ScalingRecords && s_ScalingRecords->GetLength() > 0) return;
  // Through the data-table cache, as every table: the server's stored table once it sent one
  // (an unreadable one gives way to the shipped copy, and without one the rules are empty rather
  // than unread: each logged, read once).
  UseScalingRecords(ReadCachedTable<ScalingRecord>(game_content::tables::kLevelScaling, nullptr), s_ScalingRecords,
                    s_ScalingById);
}

void LevelScaling::OnTableUpdatedBody(ManagedString* tableName) {
  if (!NameIs(tableName, game_content::tables::kLevelScaling)) return;
  GetInstance();
  // The id map is rebuilt with the records, so that the server's numbers take effect.
  auto* records = ReadCachedTable<ScalingRecord>(game_content::tables::kLevelScaling, s_ScalingRecords);
  // Kept records come back as the same array, and the current map then still fits them.
  if (records != s_ScalingRecords) UseScalingRecords(records, s_ScalingRecords, s_ScalingById);
}

ScalingRecord* LevelScaling::FindScalingBody(int32_t id) {
  LevelScaling* scaling = GetInstance();
  if (!s_ScalingRecords) scaling->Init();
  ScalingRecord* record = nullptr;
  return s_ScalingById && s_ScalingById->TryGetValue(id, record) ? record : nullptr;
}

float LevelScaling::ScaleValueBody(int32_t level, LevelGrowth mode, float baseValue, float factor) {
  return ScaledNumber(level, mode, baseValue, factor);
}

// Returns a new clone at any level, so the table's record is never changed. Below level 2, or when
// the unit has no scaling record, the clone keeps the base numbers; the second case is logged.
UnitDefinition* LevelScaling::BuildDefinitionBody(int32_t id, int32_t level) {
  // A unit the table lacks has no definition to build (the callers' lookups give none).
  UnitDefinition* base = UnitCatalog::GetUnitById(id);
  if (!base) return nullptr;
  UnitDefinition* copy = base->Clone();
  if (level < 2) return copy;
  ScalingRecord* scaling = FindScaling(id);
  if (!scaling) {
    VE::Debug::LogWarning(
        MakeManagedString(FillBraces(game_content::texts::kScalingRecordMissing, {std::to_string(id)}).c_str()));
    return copy;
  }
  // Each number grows by its own mode and factor, from the base record. Whole numbers are rounded
  // up: 33 hit points with a compound factor of 0.1 make 36.3 at level 2, so 37. Attack rate and
  // reach keep their fractions.
  copy->hitPoints =
      VE::Mathf::CeilToInt(ScaledNumber(level, scaling->hpMode, float(base->hitPoints), scaling->hpFactor));
  copy->attackA =
      VE::Mathf::CeilToInt(ScaledNumber(level, scaling->attackAMode, float(base->attackA), scaling->attackAFactor));
  copy->attackB =
      VE::Mathf::CeilToInt(ScaledNumber(level, scaling->attackBMode, float(base->attackB), scaling->attackBFactor));
  copy->attackRate = ScaledNumber(level, scaling->rateMode, base->attackRate, scaling->rateFactor);
  copy->reach = ScaledNumber(level, scaling->reachMode, base->reach, scaling->reachFactor);
  copy->armor = VE::Mathf::CeilToInt(ScaledNumber(level, scaling->armorMode, float(base->armor), scaling->armorFactor));
  return copy;
}
}  // namespace Game
