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

#include "Game/Flow/SimpleJson.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Services/ImagePopup.h"
#include "Game/Services/MobileNativeBridge.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Services/RemoteConfig.h"
#include "Game/Services/StoreInfoCheck.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace services_fuzz {

inline ManagedString* FuzzText(const uint8_t* data, size_t size) {
  return RuntimeApi::NewStringFromUTF8(reinterpret_cast<const char*>(data), size);
}

/// The table update; answers whether it was parsed into an object.
inline bool FuzzServerUpdate(const uint8_t* data, size_t size) {
  using TableMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
  ManagedObject* parsed = nullptr;
  CatchManaged<System::Exception>([&] { parsed = Game::SimpleJson::Parse(FuzzText(data, size)); },
                                  [](System::Exception*) {});
  auto* tables = ManagedCast<TableMap>(parsed);
  if (!tables) return false;
  RuntimeApi::New<Game::DataTableCache>()->ApplyServerUpdate(tables);
  return true;
}

/// The account record, read with and without its fifth text.
inline void FuzzAccountJson(const uint8_t* data, size_t size) {
  RuntimeApi::New<Game::PlayerAccount>()->LoadFromJson(FuzzText(data, size), size % 2 == 0);
}

/// The remote replies, chosen by the first byte: a configuration record, a promotion record, a
/// store lookup reply, or two versions split at the first line feed. Promotions never download.
inline void FuzzRemoteInput(const uint8_t* data, size_t size) {
  if (size == 0) return;
  Game::ImagePopup::s_NoDownloads = true;
  ManagedString* text = FuzzText(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: Game::RemoteConfigStore::ApplyRecord(text); break;
    case 1: Game::ImagePopup::Schedule(text); break;
    case 2: Game::StoreInfoCheck::ApplyLookup(text); break;
    default: {
      const std::string both(reinterpret_cast<const char*>(data + 1), size - 1);
      const size_t split = both.find('\n');
      int order = 0;
      Game::MobileNativeBridge::CompareVersions(
          both.substr(0, split), split == std::string::npos ? std::string() : both.substr(split + 1), order);
    }
  }
  Game::ImagePopup::s_NoDownloads = false;
}

}  // namespace services_fuzz
