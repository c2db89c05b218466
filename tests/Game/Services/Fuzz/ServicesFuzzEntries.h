#pragma once
// Fuzz inputs of the game services' network input: a game-server table update (the bytes are
// the JSON text of the message's table record, parsed by SimpleJson as the connection does and
// handed to DataTableCache::ApplyServerUpdate when it is an object), and a web-service account
// record (the bytes are the JSON text handed to PlayerAccount::LoadFromJson). Whatever the
// bytes, this must end without a crash, a leak or a hang, and no password, credential or
// identifier of the input may reach the log. The object model and the scripting runtime must be
// set up first; the preference store should be in memory or a scratch file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Game/Flow/SimpleJson.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Services/ImagePopup.h"
#include "Game/Services/MobileNativeBridge.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Services/RemoteConfig.h"
#include "Game/Services/StoreInfoCheck.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace services_fuzz {

inline ManagedString* FuzzText(const uint8_t* data, size_t size) {
  return RuntimeApi::NewStringFromUTF8(reinterpret_cast<const char*>(data), size);
}

/// The table update. Sound: a table the cache knows changes only when the update sends it a text
/// (as the store keeps it: a lone surrogate comes back replaced), and no table the cache does
/// not know is stored. Answers whether it was sound,
/// and whether the bytes were parsed into an object.
inline bool FuzzServerUpdate(const uint8_t* data, size_t size, bool* parsedObject = nullptr) {
  using TableMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
  ManagedObject* parsed = nullptr;
  CatchManaged<System::Exception>([&] { parsed = Game::SimpleJson::Parse(FuzzText(data, size)); },
                                  [](System::Exception*) {});
  auto* tables = ManagedCast<TableMap>(parsed);
  if (parsedObject) *parsedObject = tables != nullptr;
  if (!tables) return true;
  auto* cache = RuntimeApi::New<Game::DataTableCache>();
  std::vector<std::pair<ManagedString*, std::string>> before;
  for (size_t i = 0; i < cache->tableNames->GetLength(); ++i) {
    ManagedString* name = cache->tableNames->Data()[i];
    before.emplace_back(
        name, RuntimeApi::StringToUTF8(VeltoEngine::PlayerPrefs::GetStringOrEmpty(Game::DataTableCache::KeyOf(name))));
  }
  cache->ApplyServerUpdate(tables);
  bool sound = true;
  for (const auto& [name, text] : before) {
    const std::string now =
        RuntimeApi::StringToUTF8(VeltoEngine::PlayerPrefs::GetStringOrEmpty(Game::DataTableCache::KeyOf(name)));
    ManagedObject* sent = nullptr;
    auto* sentText = tables->TryGetValue(name, sent) ? ManagedCast<ManagedString>(sent) : nullptr;
    sound = sound && (now == text || sentText != nullptr);
  }
  tables->ForEach([&](ManagedString* name, ManagedObject*) {
    sound =
        sound && (cache->IsKnownTable(name) || !VeltoEngine::PlayerPrefs::HasKey(Game::DataTableCache::KeyOf(name)));
  });
  return sound;
}

/// The account record, read with and without its fifth text.
inline void FuzzAccountJson(const uint8_t* data, size_t size) {
  RuntimeApi::New<Game::PlayerAccount>()->LoadFromJson(FuzzText(data, size), size % 2 == 0);
}

/// The values a configuration record leaves in the store.
inline std::string RemoteConfigValues() {
  using Game::RemoteConfigStore;
  std::string values;
  for (ManagedString* text : {RemoteConfigStore::GetLatestVersion(), RemoteConfigStore::GetNoticeText(),
                              RemoteConfigStore::GetShareText(), RemoteConfigStore::GetSupportText(),
                              RemoteConfigStore::GetUpdateUrl(), RemoteConfigStore::GetSpecialUpdateUrl()})
    values += (text ? RuntimeApi::StringToUTF8(text) : std::string("(none)")) + '\n';
  return values + std::to_string(RemoteConfigStore::GetFlags());
}

/// The remote replies, chosen by the first byte: a configuration record, a promotion record, a
/// store lookup reply, or two versions split at the first line feed. Promotions never download.
/// Sound: a configuration record applied again changes nothing more; a store reply keeps the
/// stored version or stores one its text holds; two versions compare the other way round the
/// other way (and each equals itself), or neither way when one does not parse. A promotion only
/// schedules its showing (it never downloads here), so only a crash or a hang is a finding.
inline bool FuzzRemoteInput(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  Game::ImagePopup::s_NoDownloads = true;
  ManagedString* text = FuzzText(data + 1, size - 1);
  bool sound = true;
  switch (data[0] % 4) {
    case 0: {
      Game::RemoteConfigStore::ApplyRecord(text);
      const std::string once = RemoteConfigValues();
      Game::RemoteConfigStore::ApplyRecord(text);
      sound = RemoteConfigValues() == once;
      break;
    }
    case 1: Game::ImagePopup::Schedule(text); break;
    case 2: {
      const std::string before = RuntimeApi::StringToUTF8(Game::StoreInfoCheck::GetStoreVersion());
      Game::StoreInfoCheck::ApplyLookup(text);
      const std::string after = RuntimeApi::StringToUTF8(Game::StoreInfoCheck::GetStoreVersion());
      sound = after == before || RuntimeApi::StringToUTF8(text).find(after) != std::string::npos;
      break;
    }
    default: {
      const std::string both(reinterpret_cast<const char*>(data + 1), size - 1);
      const size_t split = both.find('\n');
      const std::string a = both.substr(0, split),
                        b = split == std::string::npos ? std::string() : both.substr(split + 1);
      int order = 0, reverse = 0, self = 1;
      const bool read = Game::MobileNativeBridge::CompareVersions(a, b, order);
      const bool readBack = Game::MobileNativeBridge::CompareVersions(b, a, reverse);
      sound = read == readBack &&
              (!read || (order == -reverse && Game::MobileNativeBridge::CompareVersions(a, a, self) && self == 0));
    }
  }
  Game::ImagePopup::s_NoDownloads = false;
  return sound;
}

}  // namespace services_fuzz
