#pragma once
// The battle suites' fixture: a fresh object model per case with the scripting runtime up, a
// resource manager and a preference store of the case's own, the data folder's tables shipped
// (a case may replace some first) and the catalogue's state started over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Battle/UnitEffectRegistry.h"
#include "Game/Content/GameContent.h"
#include "Game/Services/DataTableCache.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "tests/Game/Services/GameServicesTestSupport.h"

namespace game_battle_tests {
using game_services_tests::S;
using game_services_tests::Text;

inline std::string BuiltTable(const std::string& name) {
  std::ifstream in(std::filesystem::path(VELTO_GAME_DATA_DIR) / "Tables" / (name + ".csv"), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BattleTest : public game_services_tests::GameServicesTest {
 protected:
  void SetUp() override {
    GameServicesTest::SetUp();
    Game::UnitCatalog::ForgetRunState();
    Game::LevelScaling::ForgetRunState();
    Game::UnitEffectRegistry::ForgetRunState();
    Game::UnitCatalog::ReleaseParticipantDefinitions();
  }
  /// Ships the data folder's eight cache tables, those of `replaced` in place of theirs, and
  /// seeds the cache's store from them.
  void ShipTables(const std::map<std::string, std::string>& replaced = {}) {
    for (const char* name : game_content::tables::kCacheOrder) {
      const auto own = replaced.find(name);
      ShipText(std::string(game_content::resource_folders::kTables) + name,
               own != replaced.end() ? own->second : BuiltTable(name));
    }
    Game::DataTableCache::GetInstance()->Init();
  }
};
}  // namespace game_battle_tests
