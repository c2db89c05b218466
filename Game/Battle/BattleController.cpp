// Sections: helpers; the online battle's generator; set-up and the battle's start; the frame, the
// clock and spawning; deaths, the end and leaving; the frame hash; the battle trace's unit set and
// received states.

#include "Game/Battle/BattleController.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleRandom.h"
#include "Game/Battle/OnlineBattleLink.h"
#include "Game/Battle/BattleSetup.h"
#include "Game/Battle/BattleStartOverlay.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/BattlefieldGrid.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitClipLibraries.h"
#include "Game/Battle/UnitEffects.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Services/AdManager.h"
#include "Game/Services/SoundPlayer.h"
#include "Game/Toolkits/Sprites/PlivSpriteAnimation.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/YieldDirective.h"
#include "Platform/ManagedRuntime/CoroutineBody.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Random/Random.h"

namespace Game {
namespace VE = VeltoEngine;
using System::Collections::Generic::List;

// --- helpers -------------------------------------------------------------------------------------

namespace {
// The clock's countdown marks, beeped in this order once the battle is past its first 10 s.
constexpr int32_t kBeepMarks[] = {5, 4, 3, 2, 1};
constexpr float kQuietSeconds = 10.0f;
constexpr float kWarningFrom = 6.0f;
constexpr float kWarningTo = 2.0f;
// A clock set back up to at least half a round during the warning announces the added time.
constexpr float kTimeAddedFrom = game_content::rules::kRoundSeconds / 2.0f;
// Where a deployed unit appears about its spawn point and how far it reaches: the sheet's rules.
constexpr float kSpawnScatter = game_content::rules::kSpawnScatter;
constexpr float kReachPerRange = game_content::rules::kReachPerRange;
constexpr float kMainUnitSize = 1.4f;
constexpr float kSpawnWatchSeconds = 56.0f;
constexpr float kSlowMotion = 0.2f;
constexpr float kSlowMotionSeconds = 0.35f;
constexpr float kOverDelay = 0.1f;
constexpr float kOverRetry = 0.5f;

// The online battle's generator, whether it has started since the field was cleared, and
// whether it stands in for the engine's now (a scope inside a scope swaps nothing).
RandomState s_OnlineRandom{};
bool s_OnlineRandomStarted = false;
bool s_OnlineRandomSwapped = false;

void PlaySoundNamed(const char* name) { GameHelpers::PlayNamedSound(MakeManagedString(name)); }

// Takes the last entry equal to the handler out of the list.
template <class D>
void RemoveLastEqual(List<D*>* list, D* handler) {
  for (int32_t i = list->get_Count() - 1; i >= 0; --i)
    if (RuntimeApi::DelegateEquals(list->get_Item(i), handler)) {
      list->RemoveAt(i);
      return;
    }
}
}  // namespace

// --- the online battle's generator ---------------------------------------------------------------

BattleRandomScope::BattleRandomScope(BattleController* controller) {
  // An offline battle is under way: its own draws stay on the engine's generator. Outside a
  // battle only a match's first states spawn units that scatter.
  if (s_OnlineRandomSwapped || !VE::Present(controller) || (controller->running && controller->IsDecidedLocally()))
    return;
  if (!s_OnlineRandomStarted) {
    s_OnlineRandom = GetGlobalRandom();
    s_OnlineRandomStarted = true;
  }
  std::swap(GetGlobalRandom(), s_OnlineRandom);
  m_Swapped = s_OnlineRandomSwapped = true;
}

BattleRandomScope::~BattleRandomScope() {
  if (!m_Swapped) return;
  std::swap(GetGlobalRandom(), s_OnlineRandom);
  s_OnlineRandomSwapped = false;
}

void RestartBattleRandom() { s_OnlineRandomStarted = false; }

std::string BattleRandomWords() {
  const RandomState& generator = s_OnlineRandomStarted && !s_OnlineRandomSwapped ? s_OnlineRandom : GetGlobalRandom();
  char words[40];
  std::snprintf(words, sizeof words, "%08x,%08x,%08x,%08x", generator.x, generator.y, generator.z, generator.w);
  return words;
}

// --- set-up and the battle's start ---------------------------------------------------------------

void BattleController::Ctor() {
  leftUnits = RuntimeApi::New<List<BattleUnit*>>();
  rightUnits = RuntimeApi::New<List<BattleUnit*>>();
  incomeCap = game_content::tuning::kIncomeCap;
  supplyPerRound = game_content::tuning::kSupplyPerRound;
  running = false;
  remaining = 5.0f;
  elapsed = 0.0f;
  warning = false;
  mapNumber = 1;
  selectionMode = UnitSelection::Selected;
  mode = BattleMode::PracticeRecruit;
  localWon = false;
  losingSide = 0;
  participant1 = RuntimeApi::New<BattleParticipant>(BattleSlot::LeftFirst);
  participant2 = RuntimeApi::New<BattleParticipant>(BattleSlot::RightFirst);
  participant3 = RuntimeApi::New<BattleParticipant>(BattleSlot::LeftSecond);
  participant4 = RuntimeApi::New<BattleParticipant>(BattleSlot::RightSecond);
  onBattleStarted = RuntimeApi::New<List<System::Action*>>();
  onBattleOver = RuntimeApi::New<List<System::Action*>>();
  onUnitDied = RuntimeApi::New<List<System::ActionOf<int32_t>*>>();
}

void BattleController::Awake() {
  participants = ManagedArrayOf<BattleParticipant*>::New(4);
  participants->Data()[0] = participant1;
  participants->Data()[1] = participant2;
  participants->Data()[2] = participant3;
  participants->Data()[3] = participant4;
}

BattleController* BattleController::FindBattleController() {
  if (!VE::Object::ImplicitToBool(s_Found)) s_Found = VE::Object::FindObjectOfTypeGeneric<BattleController>();
  return s_Found;
}

bool BattleController::IsHeld() {
  if (IsDecidedLocally()) return false;
  BattleSync* sync = BattleSync::Existing();
  return sync && sync->IsHeld();
}

void BattleController::AddBattleStartedHandler(System::Action* handler) { onBattleStarted->Add(handler); }
void BattleController::RemoveBattleStartedHandler(System::Action* handler) {
  RemoveLastEqual(onBattleStarted, handler);
}
void BattleController::AddSecondEventHandler(System::Action* handler) { onBattleOver->Add(handler); }
void BattleController::RemoveSecondEventHandler(System::Action* handler) { RemoveLastEqual(onBattleOver, handler); }
void BattleController::AddUnitDiedHandler(System::ActionOf<int32_t>* handler) { onUnitDied->Add(handler); }
void BattleController::RemoveUnitDiedHandler(System::ActionOf<int32_t>* handler) {
  RemoveLastEqual(onUnitDied, handler);
}

void BattleController::StartBattle(BattleMode battleMode, UnitSelection unitSelectionMode, int32_t map) {
  const std::string random = traceBattles ? BattleRandomWords() : std::string();
  if (!BattleOnline::IsAdFree()) AdManager::PreloadAtBattleStart();
  if (BattleCamera* camera = BattleCamera::Current()) camera->Reset();
  // A decision or an end sequence of the battle before belongs to that battle.
  StopEndSequence();
  decided = false;
  // A battle before may have left serials that its match never confirmed, its result road and
  // players away (this match tells who is away once its battle has started).
  if (OnlineBattleBridge* bridge = OnlineBattleBridge::Find()) bridge->ClearRemovals();
  if (BattleSync* sync = BattleSync::Existing()) {
    sync->resultRoad = false;
    sync->awayPlayers->Clear();
  }
  traceHashLow = traceHashHigh = 0;
  traceFrames = 0;
  running = true;
  remaining = game_content::rules::kStartSeconds;
  elapsed = 0.0f;
  warning = false;
  selectionMode = unitSelectionMode;
  mode = battleMode;
  mapNumber = map;
  // The sheet's tuning caps a participant's income and gives its supply back each round (the
  // match server holds an online battle to the same rows); the shipped rows stand where a
  // server's table has none.
  incomeCap = int32_t(UnitCatalog::GetTuningOr(MakeManagedString(game_content::texts::kIncomeCapTuningKey),
                                               float(game_content::tuning::kIncomeCap)));
  supplyPerRound = int32_t(UnitCatalog::GetTuningOr(MakeManagedString(game_content::texts::kSupplyPerRoundTuningKey),
                                                    float(game_content::tuning::kSupplyPerRound)));
  if (traceBattles) TraceBattleStart(random);
  if (VE::Present(mapSprite)) {
    const std::string name = std::string(game_content::sprites::kBattlefieldPrefix) + std::to_string(map);
    mapSprite->SetSpriteIndex(mapSprite->GetSpriteIndexByName(MakeManagedString(name.c_str())));
  }
  if (BattleParticipant::HasLocalParticipant(participants)) BattleSetup::PrepareEffects(participants);
  if (showBattleScreen) showBattleScreen->Invoke();
  for (int32_t i = 0; i < onBattleStarted->get_Count(); ++i)
    if (System::Action* handler = onBattleStarted->get_Item(i)) handler->Invoke();
}

// --- the frame, the clock and spawning -----------------------------------------------------------

void BattleController::Update() {
  if (!running) return;
  TickClock(VE::Time::get_deltaTime());
  if (!decided && !IsDecidedLocally()) EndByResults();
}

void BattleController::EndByResults() {
  // A match decided without a main unit falling on this device (its results came during the
  // start countdown, or name a loser whose main unit this device's simulation keeps standing)
  // ends here too, on the side of the first loser its results name.
  BattleSync* sync = BattleSync::Existing();
  if (!sync || !sync->resultRoad || !sync->resultList) return;
  for (int32_t i = 0; i < sync->resultList->Length(); ++i) {
    MatchResultEntry* result = sync->resultList->Data()[i];
    BattleParticipant* loser = result && !result->won ? FindParticipant(result->name) : nullptr;
    if (!loser) continue;
    EndBattle(loser->IsLeftSide() ? 0 : 1, loser->mainUnit);
    return;
  }
}

void BattleController::LateUpdate() {
  if (!running || !traceBattles) return;
  TraceFrameTime();
  HashFrame();
}

void BattleController::TickClock(float dt) {
  // The clock stands while the match holds the battle: its records hold it where it stands.
  if (!Acting()) return;
  const float before = remaining;
  remaining = std::max(before - dt, 0.0f);
  elapsed += dt;
  for (int32_t mark : kBeepMarks)
    if (elapsed > kQuietSeconds && before > float(mark) && remaining <= float(mark))
      PlaySoundNamed(game_content::sounds::kCountdownBeep);
  if (remaining > kWarningTo && remaining <= kWarningFrom) {
    warning = true;
  } else if (warning && remaining >= kTimeAddedFrom) {
    PlaySoundNamed(game_content::sounds::kTimeAdded);
    warning = false;
  }
}

BattleParticipant* BattleController::FindParticipant(ManagedString* participantName) {
  if (!participants || !participantName) return nullptr;
  for (size_t i = 0; i < participants->GetLength(); ++i)
    if (BattleParticipant* p = participants->Data()[i]; p && ManagedStrings::Equals(p->name, participantName)) return p;
  return nullptr;
}

BattleUnit* BattleController::SpawnUnit(BattleParticipant* participant, int32_t unitSerial, int32_t unitTypeId,
                                        int32_t level) {
  if (!participant || !participant->IsPresent()) return nullptr;
  UnitDefinition* definition = UnitCatalog::GetDefinition(participant->name, unitTypeId, level);
  if (!definition) {
    VE::Debug::LogWarning(MakeManagedString(
        FillBraces(game_content::texts::kBattleUnitTypeMissing, {std::to_string(unitTypeId)}).c_str()));
    return nullptr;
  }
  VE::Vector3 position = participant->spawnPosition;
  if (!definition->HasFixedPosition()) {
    const BattleRandomScope draws(this);
    const VE::Vector2 scatter = VE::Random::InsideUnitCircle();
    position.x += scatter.x * kSpawnScatter;
    position.y += scatter.y * kSpawnScatter;
  }
  auto* unit = GameHelpers::InstantiatePrefabUnder<BattleUnit*>(MakeManagedString(game_content::prefabs::kBattleUnit),
                                                                get_transform(), position);
  if (!VE::Present(unit)) return nullptr;
  unit->CacheComponents();
  unit->ownerName = participant->name;
  unit->get_gameObject()->set_name(definition->name);
  unit->serial = unitSerial;
  unit->typeId = unitTypeId;
  if (VE::Present(unit->animator)) {
    // Each side draws its own set of the unit's library (the side's prefix); a data folder
    // without the right side's set draws the left one's.
    auto findClips = [definition](const char* prefix) -> Pliv::PlivSpriteAnimation* {
      const std::string library = std::string(prefix) + RuntimeApi::StringToUTF8(definition->name);
      ManagedString* libraryName = MakeManagedString(library.c_str());
      // A library among the resources, else the one the data folder's clip text builds.
      Pliv::PlivSpriteAnimation* found = VE::Resources::LoadGeneric<Pliv::PlivSpriteAnimation>(libraryName);
      return VE::Present(found) ? found : UnitClipLibraries::Find(libraryName);
    };
    Pliv::PlivSpriteAnimation* clips =
        participant->IsLeftSide() ? nullptr : findClips(game_content::sprites::kRightLibraryPrefix);
    if (!clips) clips = findClips(game_content::sprites::kLibraryPrefix);
    unit->animator->SetLibrary(clips);
    // A sprite without a collection cannot take a scale: it draws the library's atlas.
    if (Pliv::PlivSpriteCollectionData* atlas = UnitClipLibraries::CollectionOf(clips);
        atlas && VE::Present(unit->sprite) && !unit->sprite->GetCollection())
      unit->sprite->SetSpriteFromCollection(atlas, 0);
  }
  unit->fixedPosition = definition->HasFixedPosition();
  unit->x = position.x;
  unit->y = position.y;
  unit->height = 0.0f;
  // A tuning table without the speed or the rate key (a server's of an earlier sheet) leaves the
  // unit its own pace: a factor of 0 would stop every unit, and no battle could end.
  unit->moveSpeed =
      definition->moveSpeed * UnitCatalog::GetTuningOr(MakeManagedString(game_content::texts::kSpeedTuningKey), 1.0f);
  unit->attackInterval =
      1.0f /
      (definition->attackRate * UnitCatalog::GetTuningOr(MakeManagedString(game_content::texts::kRateTuningKey), 1.0f));
  unit->attackVsLight = definition->AttackVsLight();
  unit->attackVsArmoured = definition->AttackVsArmoured();
  unit->defence = definition->armor;
  unit->targetClass = definition->targetClass;
  unit->hp = float(definition->hitPoints);
  unit->maxHp = unit->hp;
  unit->projectileAnimation = definition->projectile;
  unit->supplyCost = definition->SupplyCost();
  unit->reachX = definition->reach * kReachPerRange;
  // A levelled definition built for this spawn alone (the side has no prepared copy yet, as for
  // the main units the offline driver places before the battle starts) is read: back to the pool.
  if (definition != UnitCatalog::FindCachedDefinition(UnitCatalog::SideKey(participant->name, unitTypeId)) &&
      definition != UnitCatalog::GetUnitById(unitTypeId))
    UnitDefinitionPool::Release(definition);
  unit->get_transform()->set_parent(get_transform());
  unit->scaleFactor = 1.0f;
  ModifierArgument* query = ModifierArgument::Get()->SetValue(1.0f);
  ManagedTypeObject* modifierClass = RuntimeApi::GetTypeObject(ClassOf<ModifierEffect>());
  BattleSetup::ApplyEffects(participant->name, unitTypeId, modifierClass, EffectKind::OutgoingFactor, query);
  unit->outgoingFactor = query->value;
  query->SetValue(1.0f);
  BattleSetup::ApplyEffects(participant->name, unitTypeId, modifierClass, EffectKind::IncomingFactor, query);
  unit->incomingFactor = query->value;
  ModifierArgument::Release(query);
  unit->leftSide = participant->IsLeftSide();
  unit->ownUnits = unit->leftSide ? leftUnits : rightUnits;
  unit->enemyUnits = unit->leftSide ? rightUnits : leftUnits;
  if (VE::Present(unit->marker)) {
    const char* markerName = unit->leftSide ? game_content::sprites::kLeftMarker : game_content::sprites::kRightMarker;
    unit->marker->SetSpriteIndex(unit->marker->GetSpriteIndexByName(MakeManagedString(markerName)));
  }
  unit->ownUnits->Add(unit);
  unit->OnSpawned();
  // The scene may leave the watch out; nothing reads it back.
  if (VE::Present(spawnWatch) && BattleParticipant::HasLocalParticipant(participants)) {
    BattleParticipant* local = BattleParticipant::FindLocalParticipant(participants);
    if (ManagedStrings::Equals(local->name, participant->name))
      if (BattleCamera* watch = spawnWatch->GetComponentGeneric<BattleCamera>()) watch->pauseTimer = kSpawnWatchSeconds;
  }
  if (UnitDefinition::IsLargeCode(unitTypeId)) {
    unit->scaleFactor = kMainUnitSize;
    participant->mainUnit = unit;
  } else {
    BattleSetup::ApplyEffects(participant->name, unitTypeId, RuntimeApi::GetTypeObject(ClassOf<UnitBuffEffect>()),
                              EffectKind::Regeneration, unit);
  }
  BattlefieldGrid::PositionToCell(unit->x, unit->y, unit->column, unit->row);
  return unit;
}

// --- deaths, the end and leaving -----------------------------------------------------------------

void BattleController::OnUnitDied(BattleUnit* unit) {
  if (!unit) return;
  for (int32_t i = 0; i < onUnitDied->get_Count(); ++i)
    if (System::ActionOf<int32_t>* handler = onUnitDied->get_Item(i)) handler->Invoke(unit->serial);
  if (!unit->IsMainUnit()) return;
  if (participant1->GetHpRatio() <= 0.0f && participant3->GetHpRatio() <= 0.0f) EndBattle(0, unit);
  if (participant2->GetHpRatio() <= 0.0f && participant4->GetHpRatio() <= 0.0f) EndBattle(1, unit);
}

void BattleController::EndBattle(uint8_t side, BattleUnit* unit) {
  // A second main unit dying in the slow motion would end the battle a second time.
  if (decided) return;
  decided = true;
  VE::Time::set_timeScale(kSlowMotion);
  slowMotion = true;
  BattleCamera* camera = BattleCamera::Current();
  if (camera && unit) camera->Configure(VE::Vector3{unit->x, unit->y, 0.0f});
  losingSide = side;
  SoundPlayer::StopMusic(0.0f);
  const int32_t viewerSide = camera ? camera->viewerSide : 1;
  localWon = viewerSide == int32_t(side != 0);
  PlaySoundNamed(localWon ? game_content::sounds::kVictory : game_content::sounds::kDefeat);
  if (traceBattles) {
    const Hash128 hash(traceHashLow, traceHashHigh);
    const std::string line = FillBraces(game_content::texts::kBattleHashLine,
                                        {std::string(FormatHash128Hex(hash).c_str()), std::to_string(traceFrames)});
    VE::Debug::Log(MakeManagedString(line.c_str()));
    TraceStandingUnits();
  }
  GameEventBus::GetInstance()->Dispatch(game_content::events::kBattleOver, nullptr);
  endSequence = StartCoroutineEnumerator(EndSequence());
}

CoroutineBody BattleController::EndSequenceBody() {
  co_yield RuntimeApi::New<VE::WaitForSeconds>(kSlowMotionSeconds);
  VE::Time::set_timeScale(1.0f);
  slowMotion = false;
  while (!running) co_yield RuntimeApi::New<VE::WaitForSeconds>(kOverRetry);
  running = false;
  co_yield RuntimeApi::New<VE::WaitForSeconds>(kOverDelay);
  endSequence = nullptr;
  for (int32_t i = 0; i < onBattleOver->get_Count(); ++i)
    if (System::Action* handler = onBattleOver->get_Item(i)) handler->Invoke();
}

void BattleController::StopEndSequence() {
  if (endSequence) StopCoroutineHandle(endSequence);
  endSequence = nullptr;
  // Stopped inside its slow motion (the battle left or started again within it): the sequence
  // will not set the pace back itself.
  if (slowMotion) VE::Time::set_timeScale(1.0f);
  slowMotion = false;
}

void BattleController::FinishBattle() {
  if (!BattleOnline::IsAdFree() && !IsOfflineMode()) AdManager::TryShowAtBattleEnd();
  ClearParticipants();
  if (BattleStartOverlay* overlay = BattleStartOverlay::FindBattleStartOverlay()) overlay->Hide();
  BattleSetup::ClearEffects();
  if (leaveBattleScreen) leaveBattleScreen->Invoke();
}

void BattleController::LeaveOnlineBattle() {
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) client->LeaveBattle();
  CloseOnlineBattle();
}

void BattleController::CloseOnlineBattle() {
  BattleSync* sync = BattleSync::GetInstance();
  sync->Reset();
  // The player leaves the result road too. An open match connection's close takes the player to
  // the menus (the game root); one the match's end closed already leaves that to this leave, as
  // the game root would: the battle finished and the stacked screens closed.
  sync->resultRoad = false;
  if (BattleConnectionWatcher::MatchOpenOrOpening()) {
    BattleConnectionWatcher::CloseMatch();
    return;
  }
  if (BattleController* controller = FindBattleController(); VE::Present(controller)) controller->FinishBattle();
  ScreenStack::CloseAllScreens();
}

void BattleController::ClearParticipants() {
  running = false;
  selectionMode = UnitSelection::Selected;
  // The controller holds the online match's mode until its next battle, none of the device's own.
  mode = BattleMode::Match;
  // The next battle is not to be stopped by this one's end.
  StopEndSequence();
  decided = false;
  for (size_t i = 0; participants && i < participants->GetLength(); ++i) participants->Data()[i]->Reset();
  for (List<BattleUnit*>* list : {leftUnits, rightUnits}) {
    for (int32_t i = 0; i < list->get_Count(); ++i)
      if (BattleUnit* unit = list->get_Item(i); VE::Present(unit))
        VE::Object::DestroyWithoutDelay(unit->get_gameObject());
    list->Clear();
  }
  // The serials of this battle must not reach the next one's match reports; the battle left
  // leaves no result road.
  if (OnlineBattleBridge* bridge = OnlineBattleBridge::Find()) bridge->ClearRemovals();
  if (BattleSync* sync = BattleSync::Existing()) sync->resultRoad = false;
  RestartBattleRandom();
}

void BattleController::OnApplicationPause(bool paused) {
  if (!running) return;
  if (paused) {
    BattleOnline::SendReport(MakeManagedString(game_content::match_record::kAuthority), nullptr);
    return;
  }
  // Running again: the selected unit, announced once more, tells the match that this device
  // runs, so that the authority can come back to it.
  if (BattleParticipant* local = BattleParticipant::FindLocalParticipant(participants)) {
    int32_t selected = local->selectedUnitId;
    BattleOnline::SendReport(MakeManagedString(game_content::keys::kInteger),
                             RuntimeApi::Box(ClassOf<int32_t>(), &selected));
  }
}

// --- the frame hash ------------------------------------------------------------------------------

void BattleController::HashFrame() {
  struct Row {
    int32_t serial, type;
    float x, y, hp;
  };
  std::vector<Row> rows;
  rows.reserve(size_t(leftUnits->get_Count() + rightUnits->get_Count()));
  for (List<BattleUnit*>* list : {leftUnits, rightUnits})
    for (int32_t i = 0; i < list->get_Count(); ++i)
      if (BattleUnit* u = list->get_Item(i)) rows.push_back(Row{u->serial, u->typeId, u->x, u->y, u->hp});
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.serial < b.serial; });
  std::vector<uint8_t> bytes(16 + rows.size() * sizeof(Row));
  std::memcpy(bytes.data(), &traceHashLow, 8);
  std::memcpy(bytes.data() + 8, &traceHashHigh, 8);
  if (!rows.empty()) std::memcpy(bytes.data() + 16, rows.data(), rows.size() * sizeof(Row));
  const Hash128 next = ComputeHash128(bytes.data(), bytes.size());
  traceHashLow = next.u64[0];
  traceHashHigh = next.u64[1];
  ++traceFrames;
}

// --- the battle trace's unit set and received states ---------------------------------------------

void BattleController::TraceStandingUnits() {
  std::vector<std::pair<int32_t, int32_t>> standing;
  for (List<BattleUnit*>* list : {leftUnits, rightUnits})
    for (int32_t i = 0; i < list->get_Count(); ++i)
      if (BattleUnit* u = list->get_Item(i); VE::Present(u) && u->hp > 0.0f)
        standing.emplace_back(u->serial, u->typeId);
  std::sort(standing.begin(), standing.end());
  std::string units;
  for (const auto& [serial, type] : standing)
    units += (units.empty() ? "" : ",") + std::to_string(serial) + ":" + std::to_string(type);
  VE::Debug::Log(MakeManagedString(FillBraces(game_content::texts::kBattleUnitsLine, {units}).c_str()));
}

void BattleController::TraceBattleStart(const std::string& words) {
  ManagedString* account = BattleOnline::LocalAccountId();
  const std::string line =
      FillBraces(game_content::texts::kBattleStartLine,
                 {std::to_string(int32_t(mode)), std::to_string(int32_t(selectionMode)), std::to_string(mapNumber),
                  words, account ? RuntimeApi::StringToUTF8(account) : std::string()});
  VE::Debug::Log(MakeManagedString(line.c_str()));
}

void BattleController::TraceFrameTime() {
  const float dt = VE::Time::get_deltaTime();
  uint32_t bits = 0;
  std::memcpy(&bits, &dt, sizeof bits);
  if (traceFrames > 0 && bits == traceFrameTimeBits) return;
  traceFrameTimeBits = bits;
  char text[12];
  std::snprintf(text, sizeof text, "%08x", bits);
  VE::Debug::Log(MakeManagedString(
      FillBraces(game_content::texts::kBattleFrameTimeLine, {std::to_string(traceFrames), text}).c_str()));
}

void BattleController::TraceMatchState(const std::string& json) {
  if (!traceBattles) return;
  BattleController* controller = FindBattleController();
  const int32_t frame = VE::Present(controller) && controller->running ? controller->traceFrames : -1;
  // Outside a battle a state may spawn units (a match's first record does): the generator they
  // scatter by comes first.
  if (frame < 0)
    VE::Debug::Log(MakeManagedString(FillBraces(game_content::texts::kMatchRandomLine, {BattleRandomWords()}).c_str()));
  VE::Debug::Log(
      MakeManagedString(FillBraces(game_content::texts::kMatchStateLine, {std::to_string(frame), json}).c_str()));
}
}  // namespace Game
