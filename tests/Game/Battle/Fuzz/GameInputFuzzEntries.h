#pragma once
// Fuzz inputs of what the game reads from outside it:
// - a server message (FuzzServerMessage): the first byte picks the game-server (even) or the
//   match-server (odd) connection, the rest is the text the socket delivered. It runs through
//   the connection's reader, the record owners (player data, server clock, custom room, the
//   battle's match state with its snapshot and delta, the data-table cache) and the client's
//   handler with a listener on every event;
// - a stored table (FuzzStoredTable): the first byte picks one of the data-table cache's eight
//   tables, the rest is its text as the preference store holds it; the unit catalogue and the
//   level scaling reload it and every lookup of theirs runs;
// - the stored preferences (FuzzStoredPreferences): the bytes are the preference file; the game's
//   readers of the store (account, ads, store check, ad-free flag, name, camera, tables,
//   remote configuration) read what it holds;
// - the remote configuration record (FuzzRemoteRecord): the bytes are the record as the service
//   sent it (odd first byte: applied) or as the store kept it from an earlier run (even), then
//   every typed lookup runs.
// Whatever the bytes, this must end without a crash, a leak or a hang; an entry answers false
// when it sees the game hold something unsound (a unit entry of no known kind or type). The
// object model and the scripting runtime must be up and GameInputFuzzWorld built first.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleCamera.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Battle/OnlineBattleLink.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Services/AdManager.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Services/RemoteConfig.h"
#include "Game/Services/StoreInfoCheck.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace game_input_fuzz {
using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;
using TextMap = Dictionary<ManagedString*, ManagedString*>;
using NumbersMap = Dictionary<ManagedString*, Game::MatchPlayerNumbers*>;

inline ManagedString* FuzzString(const char* text) { return MakeManagedString(text); }

/// Whether every unit entry the synchronisation handed on is one the battle can place: a kind
/// of 1 to 4 and a type the catalogue knows.
inline bool& EntriesSound() {
  static bool sound = true;
  return sound;
}

inline void CheckEntries(List<Game::MatchUnitEntry*>* entries) {
  for (int32_t i = 0; i < entries->get_Count(); ++i) {
    Game::MatchUnitEntry* entry = entries->get_Item(i);
    const int32_t slot = entry ? int32_t(entry->kind) : 0;
    if (!entry || slot < 1 || slot > 4 || !Game::UnitCatalog::GetUnitById(entry->unitTypeId)) EntriesSound() = false;
  }
}

/// The preference file the stored-preferences entry writes (in `folder`), and the world around
/// the two connections: one client of each kind in the scene with a listener on each of their
/// events, the battle's record sink installed, the built tables in the store.
struct GameInputFuzzWorld {
  static std::string& Folder() {
    static std::string folder;
    return folder;
  }
  static std::string PreferenceFile() { return Folder() + "/preferences"; }

  /// `folder` must exist and be the fuzz run's own; `tablesFolder` holds the data build's tables.
  static void Build(const std::string& folder, const std::string& tablesFolder) {
    Folder() = folder;
    PreferenceStore::SetFilePath(PreferenceFile());
    PreferenceStore::DeleteAll();
    StoreBuiltTables(tablesFolder);
    Game::ServerClock::SetLocalClock([] { return int64_t(638000000000000000); });
    auto* game = RuntimeApi::New<VeltoEngine::GameObject>(FuzzString("GameServer"))
                     ->AddComponentGeneric<Game::GameServerClient>();
    auto* match = RuntimeApi::New<VeltoEngine::GameObject>(FuzzString("MatchServer"))
                      ->AddComponentGeneric<Game::MatchServerClient>();
    game->Awake();
    match->Awake();
    // A fixed clock: what a message does never depends on when it is read.
    for (Game::WebSocketConnection* connection :
         {static_cast<Game::WebSocketConnection*>(game), static_cast<Game::WebSocketConnection*>(match)})
      connection->SetClock([] { return int64_t(638000000000000000); });
    Listen(game, match);
    Game::OnlineBattleLink::Install();
  }

  static void StoreBuiltTables(const std::string& tablesFolder) {
    for (const char* name : game_content::tables::kCacheOrder) {
      std::ifstream in(std::filesystem::path(tablesFolder) / (std::string(name) + ".csv"), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      VeltoEngine::PlayerPrefs::SetString(Game::DataTableCache::KeyOf(FuzzString(name)),
                                          MakeManagedString(text.c_str()));
    }
  }

  static void Listen(Game::GameServerClient* game, Game::MatchServerClient* match) {
    namespace G = Game;
    auto nothing = [] { return System::MakeCallableDelegate<System::Action>([] {}); };
    auto texts2 = [] {
      return System::MakeCallableDelegate<G::TextPairHandler>([](ManagedString* a, ManagedString* b) {
        (void)RuntimeApi::StringToUTF8(a);
        (void)RuntimeApi::StringToUTF8(b);
      });
    };
    game->AddHandler304(System::MakeCallableDelegate<System::ActionOf<G::MatchMode>>([](G::MatchMode) {}));
    game->AddHandler306(nothing());
    game->AddHandler308(nothing());
    game->AddHandler313(nothing());
    game->AddHandler314(nothing());
    game->AddHandler333(nothing());
    game->AddHandler334(nothing());
    game->AddHandler335(nothing());
    game->AddHandler336(
        System::MakeCallableDelegate<G::RoomChatHandler>([](ManagedString* a, ManagedString* b, ManagedString* c) {
          (void)RuntimeApi::StringToUTF8(a);
          (void)RuntimeApi::StringToUTF8(b);
          (void)RuntimeApi::StringToUTF8(c);
        }));
    game->AddHandler346(texts2());
    match->AddHandler701(nothing());
    match->AddHandler704(texts2());
    match->AddHandler706(nothing());
    G::GameServerClient::showServerNotice =
        System::MakeCallableDelegate<G::ServerNoticeHandler>([](G::NoticeKind, TextMap* notice) {
          if (notice)
            notice->ForEach([](ManagedString* key, ManagedString* value) {
              (void)RuntimeApi::StringToUTF8(key);
              if (value) (void)RuntimeApi::StringToUTF8(value);
            });
        });
    G::OnlineHooks::showMessageBox = System::MakeCallableDelegate<G::OnlineMessageBoxHook>([](ManagedString*) {});
    G::OnlineHooks::localize = System::MakeCallableDelegate<System::Func<ManagedString*, ManagedString*>>(
        [](ManagedString* key) { return key; });
    G::OnlineHooks::showWaiting = System::MakeCallableDelegate<G::OnlineWaitingHook>([](int64_t) {});
    G::OnlineHooks::hideWaiting = System::MakeCallableDelegate<G::OnlineWaitingHook>([](int64_t) {});
    G::OnlineHooks::dispatchReady = nothing();
  }
};

/// One server message through its connection.
inline bool FuzzServerMessage(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  namespace G = Game;
  G::BattleSync::ForgetRunState();
  G::BattleSync::AddSnapshotHandler(System::MakeCallableDelegate<G::MatchSnapshotHandler>(
      [](List<G::MatchUnitEntry*>* units, NumbersMap*) { CheckEntries(units); }));
  G::BattleSync::AddDeltaHandler(System::MakeCallableDelegate<G::MatchDeltaHandler>(
      [](List<G::MatchUnitEntry*>* added, List<G::MatchUnitEntry*>* removed, NumbersMap*) {
        CheckEntries(added);
        CheckEntries(removed);
      }));
  EntriesSound() = true;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  G::WebSocketConnection* connection = data[0] % 2 == 0
                                           ? static_cast<G::WebSocketConnection*>(G::GameServerClient::GetInstance())
                                           : G::MatchServerClient::FindMatchServerClient();
  connection->ReceiveText(text);
  G::PlayerData::GetInstance()->Reset();
  G::CustomRoomState::GetInstance()->Reset();
  return EntriesSound();
}

/// The catalogue's and the scaling's lookups over whatever tables they hold.
inline void ReadCatalogue() {
  namespace G = Game;
  ManagedArrayOf<G::UnitDefinition*>* units = G::UnitCatalog::GetUnitRecords();
  for (size_t i = 0; i < units->GetLength() && i < 64; ++i) {
    G::UnitDefinition* unit = units->Data()[i];
    if (!unit) continue;
    for (int32_t level : {1, 2, 5}) {
      G::UnitDefinition* definition = G::UnitCatalog::GetDefinition(FuzzString("L"), unit->id, level);
      if (G::UnitDefinition::IsLargeCode(unit->id)) G::UnitDefinitionPool::Release(definition);
    }
    G::LevelScaling::FindScaling(unit->id);
    G::UnitCatalog::FindEighthRecord(unit->id);
  }
  ManagedArrayOf<G::UnitListRecord*>* lists = G::UnitCatalog::GetUnitListRecords();
  for (size_t i = 0; i < lists->GetLength(); ++i)
    if (G::UnitListRecord* record = lists->Data()[i]) G::UnitCatalog::GetUnitById(record->id);
  G::UnitCatalog::GetTuning(FuzzString(""));
  G::UnitCatalog::GetTuningOr(FuzzString("x"), 1.0f);
  for (int32_t group = -1; group < 4; ++group) G::UnitCatalog::GetProgressInGroup(group);
  List<G::ProgressRecord*>* fixed = G::UnitCatalog::GetProgressOfFixedKey();
  for (int32_t i = 0; i < fixed->get_Count(); ++i)
    for (int32_t total : {0, 1, 1000, 2147483600}) G::UnitCatalog::ProgressValueOf(fixed->get_Item(i), total);
  for (int32_t id = 0; id < 8; ++id) G::UnitCatalog::ProgressValueOf(G::UnitCatalog::FindProgressById(id), 250);
  G::UnitCatalog::GetProgressValueTwo(0);
}

/// The catalogue's state started over (the listener stays on the cache).
inline void ForgetCatalogue() {
  Game::UnitCatalog::ReleaseParticipantDefinitions();
  Game::UnitCatalog::ForgetRunState();
  Game::LevelScaling::ForgetRunState();
}

/// One table's stored text, loaded as a server update would make the game load it.
inline bool FuzzStoredTable(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  const auto& order = game_content::tables::kCacheOrder;
  ManagedString* name = FuzzString(order[data[0] % order.size()]);
  ManagedString* key = Game::DataTableCache::KeyOf(name);
  ManagedString* kept = VeltoEngine::PlayerPrefs::GetStringOrEmpty(key);
  VeltoEngine::PlayerPrefs::SetString(key,
                                      RuntimeApi::NewStringFromUTF8(reinterpret_cast<const char*>(data + 1), size - 1));
  ForgetCatalogue();
  Game::UnitCatalog::ReloadTable(name);
  Game::LevelScaling::OnTableUpdated(name);
  ReadCatalogue();
  VeltoEngine::PlayerPrefs::SetString(key, kept);
  ForgetCatalogue();
  return true;
}

/// The game's readers of the preference store.
inline void ReadPreferences() {
  namespace G = Game;
  G::PlayerAccount::GetSavedField1();
  G::PlayerAccount::GetSavedField3();
  G::PlayerAccount::HasSavedField3();
  G::AdManager::GetInterval();
  G::AdManager::GetProbability();
  G::AdManager::GetBannerProvider();
  G::AdManager::GetInterstitialProvider();
  G::AdManager::IsInCooldown();
  G::StoreInfoCheck::GetStoreUrl();
  G::StoreInfoCheck::GetStoreVersion();
  G::StoreInfoCheck::GetStoreText3();
  G::PlayerData::IsAdFree();
  G::PlayerData::GetStoredName();
  G::BattleOnline::IsAdFree();
  G::BattleCamera::GetSavedMode();
  G::DataTableCache* cache = G::DataTableCache::GetInstance();
  cache->Init();
  cache->BuildDigestList();
  G::RemoteConfigStore::GetLatestVersion();
  G::RemoteConfigStore::GetFlags();
  G::RemoteConfigStore::GetUpdateUrl();
  ReadCatalogue();
}

/// The preference file as the bytes: read by the store, then by the game's readers.
inline bool FuzzStoredPreferences(const uint8_t* data, size_t size) {
  const std::string file = GameInputFuzzWorld::PreferenceFile();
  // What the last input left unsaved goes to the old file first; then the bytes replace it.
  PreferenceStore::SetFilePath(file);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  PreferenceStore::SetFilePath(file);
  ForgetCatalogue();
  ReadPreferences();
  ForgetCatalogue();
  PreferenceStore::DeleteAll();
  PreferenceStore::SetFilePath(file);
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(GameInputFuzzWorld::Folder(), ignored))
    if (entry.path().filename().string().rfind("preferences.", 0) == 0) std::filesystem::remove(entry.path(), ignored);
  std::filesystem::remove(file, ignored);
  return true;
}

/// The remote configuration record, applied or as stored, then every typed lookup.
inline bool FuzzRemoteRecord(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  namespace G = Game;
  ManagedString* record = RuntimeApi::NewStringFromUTF8(reinterpret_cast<const char*>(data + 1), size - 1);
  ManagedString* key = FuzzString(game_content::preferences::kRemoteRecord);
  if (data[0] % 2)
    G::RemoteConfigStore::ApplyRecord(record);
  else
    VeltoEngine::PlayerPrefs::SetString(key, record);
  G::RemoteConfigStore::GetLatestVersion();
  G::RemoteConfigStore::GetNoticeText();
  G::RemoteConfigStore::GetShareText();
  G::RemoteConfigStore::GetFlags();
  G::RemoteConfigStore::GetSupportText();
  G::RemoteConfigStore::GetUpdateUrl();
  G::RemoteConfigStore::GetSpecialUpdateUrl();
  namespace r = game_content::remote_config::record;
  for (const char* entry : {r::kVersion, r::kNotice, r::kShare, r::kFlags, r::kSupport, r::kUpdateAddress,
                            r::kSpecialAddress, r::kPromotion, r::kAdInterval, r::kAdProbability, r::kBannerProvider,
                            r::kInterstitialProvider, r::kGatedScreen}) {
    G::RemoteConfigStore::GetString(FuzzString(entry), FuzzString("d"));
    G::RemoteConfigStore::GetInt(FuzzString(entry), 7);
    G::RemoteConfigStore::GetFloat(FuzzString(entry), 0.5f);
  }
  VeltoEngine::PlayerPrefs::DeleteKey(key);
  return true;
}

}  // namespace game_input_fuzz
