// The constants header generated from the game content sheet: a few roles read through their
// constants equal the values the sheet's files hold (the sheet is read here with the JSON
// library, independently of the generator).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Game/Content/GameContent.h"

namespace {

nlohmann::json ReadSheetFile(const std::string& name) {
  std::ifstream in(std::string(VELTO_GAME_CONTENT_DIR) + "/" + name);
  return nlohmann::json::parse(in);
}

const nlohmann::json& ByRole(const nlohmann::json& list, const std::string& role) {
  for (const nlohmann::json& entry : list)
    if (entry.value("role", "") == role) return entry;
  static const nlohmann::json none;
  return none;
}

TEST(GameContentHeader, ProtocolRolesEqualTheSheet) {
  const nlohmann::json protocol = ReadSheetFile("protocol.json");
  EXPECT_EQ(game_content::keys::kPlayer, ByRole(protocol["keys"], "player")["key"].get<std::string>());
  int32_t type120 = 0;
  for (const nlohmann::json& message : protocol["game_client_messages"])
    if (message["role"] == "start_matchmaking") type120 = message["type"];
  EXPECT_EQ(type120, 120);
  EXPECT_EQ(game_content::game_client_messages::kStartMatchmaking, type120);
  // The device cookie is the third of the game server's five.
  EXPECT_EQ(game_content::game_cookies::kDevice, protocol["cookies"]["game"][2]["key"].get<std::string>());
  EXPECT_EQ(game_content::envelope::kType, ByRole(protocol["envelope"], "type")["key"].get<std::string>());
  EXPECT_EQ(game_content::match_server_messages::kMatchChatLine, 704);
  EXPECT_EQ(game_content::close_codes::kNormal, 1000);
}

TEST(GameContentHeader, IdentitiesHoldInTheConstants) {
  // Roles the sheet must keep equal reach the code as equal texts.
  EXPECT_STREQ(game_content::keys::kSerialList, game_content::match_record::kUnits);
  EXPECT_STREQ(game_content::keys::kRatio, game_content::player_numbers_record::kHpRatio);
  EXPECT_STREQ(game_content::keys::kNullValued, game_content::match_record::kAuthority);
  EXPECT_STREQ(game_content::keys::kNullValued, game_content::room_record::kHostId);
  EXPECT_STREQ(game_content::match_record::kMapNumber, game_content::sprites::kBattlefieldPrefix);
  EXPECT_STREQ(game_content::game_cookies::kDevice, game_content::forms::reset_by_phone::kDeviceField);
  EXPECT_STREQ(game_content::keys::kPlayer, game_content::forms::change_password::kPlayerField);
  EXPECT_STREQ(game_content::preferences::kSavedPassword, game_content::forms::login::kPasswordField);
  constexpr std::array<int32_t, 6> kSix = {0, 1, 2, 3, 4, 5};
  EXPECT_EQ(game_content::decks::kGuide6, kSix);
  EXPECT_GE(game_content::decks::kSquad.size(), 8u);
}

TEST(GameContentHeader, TablesAndLocalisationKeysEqualTheSheet) {
  const nlohmann::json tables = ReadSheetFile("tables.json");
  for (size_t i = 0; i < game_content::tables::kCacheOrder.size(); ++i)
    EXPECT_EQ(game_content::tables::kCacheOrder[i], tables["cache_order"][i].get<std::string>());
  EXPECT_STREQ(game_content::tables::kUnits, "Units");
  EXPECT_STREQ(game_content::tables::units_columns::kHitPoints, "hitPoints");
  EXPECT_STREQ(game_content::localisation::kConnectionLost, "connection_lost");
}

}  // namespace
