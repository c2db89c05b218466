// The kept fuzz corpora of the game's outside input replayed through their entries: server
// messages of both connections, the stored tables, the preference file and the remote
// configuration record, each handled without harm and leaving nothing unsound behind.
#include <gtest/gtest.h>

#include <string>

#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/BattleSync.h"
#include "tests/Game/Battle/BattleTestSupport.h"
#include "tests/Game/Battle/Fuzz/GameInputFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace {
using namespace game_battle_tests;

class GameInputFuzzCorpus : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    game_input_fuzz::GameInputFuzzWorld::Build(m_Folder.string(), std::string(VELTO_GAME_DATA_DIR) + "/Tables");
  }
  void TearDown() override {
    game_input_fuzz::ForgetCatalogue();
    Game::BattleSync::ForgetRunState();
    Game::GameServerClient::showServerNotice = nullptr;
    Game::OnlineHooks::Reset();
    Game::WebSocketConnection::SetRecordSinks({}, {}, {}, {}, {});
    Game::ServerClock::SetLocalClock({});
    Game::BattleOnline::connectionOpen = nullptr;
    Game::BattleOnline::localAccountId = nullptr;
    Game::BattleOnline::mainUnitOf = nullptr;
    Game::BattleOnline::matchReport = nullptr;
    BattleTest::TearDown();
  }
};

TEST_F(GameInputFuzzCorpus, EveryKeptInputIsHandledWithoutHarm) {
  const struct {
    const char* folder;
    bool (*entry)(const uint8_t*, size_t);
  } corpora[] = {
      {"server_message_corpus", &game_input_fuzz::FuzzServerMessage},
      {"stored_table_corpus", &game_input_fuzz::FuzzStoredTable},
      {"stored_preferences_corpus", &game_input_fuzz::FuzzStoredPreferences},
      {"remote_record_corpus", &game_input_fuzz::FuzzRemoteRecord},
  };
  for (const auto& corpus : corpora) {
    SCOPED_TRACE(corpus.folder);
    ReplayFuzzCorpus(std::string(VELTO_GAME_INPUT_FUZZ_DIR) + "/" + corpus.folder, corpus.entry);
  }
}
}  // namespace
