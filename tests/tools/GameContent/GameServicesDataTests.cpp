// The player over the game's built data folder, as the game services see it: the settings
// asset loads by its class name with the sheet's values, the first scene's ad pacing manager
// made the banner and the interstitial from them, the data-table cache seeds its eight tables
// from the shipped copies, and the sound player plays a shipped clip by name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/VeltoAppController.h"
#include "Game/Content/GameContent.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Services/GameSettings.h"
#include "Game/Services/SoundPlayer.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/MobileAds/MobileAds.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/tools/GameContent/GameDataApp.h"

namespace {
namespace VE = VeltoEngine;

std::string ServicesText(const ManagedString* s) { return s ? RuntimeApi::StringToUTF8(s) : std::string("(none)"); }

std::string ReadServicesFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GameServicesData, TheSettingsAssetTheAdObjectsTheTablesAndTheSoundsComeFromTheBuiltFolder) {
  RunInFreshProcess([] {
    LogCapture log;
    GameDataApp game;
    game.Start();
    ASSERT_TRUE(appReady) << log.Text();

    const nlohmann::json sheet = nlohmann::json::parse(
        ReadServicesFile(std::string(VELTO_GAME_CONTENT_DIR) + "/scenes.json"))["settings_asset"]["fields"];
    Game::GameSettings* settings = Game::GameSettings::GetInstance();
    ASSERT_NE(settings, nullptr) << log.Text();
    EXPECT_EQ(ServicesText(settings->iosBannerUnitId), sheet["iosBannerUnitId"].get<std::string>());
    EXPECT_EQ(ServicesText(settings->appServerId), sheet["appServerId"].get<std::string>());
    EXPECT_EQ(settings->targetFrameRate, sheet["targetFrameRate"].get<int>());
    EXPECT_EQ(settings->bannerSizeIndex, sheet["bannerSizeIndex"].get<int>());
    EXPECT_EQ(settings->remoteConfigEnabled, sheet["remoteConfigEnabled"].get<bool>());
    EXPECT_EQ(ServicesText(settings->mobileAdsSourceName), game_content::texts::kAdSourceMobile)
        << "the constructor's value";
    // While playing the first load made the companion under the services parent.
    VE::GameObject* parent = VE::GameObject::Find(MakeManagedString(game_content::texts::kServicesParent));
    ASSERT_TRUE(VE::Object::ImplicitToBool(parent));
    EXPECT_GE(parent->get_transform()->get_childCount(), 1);

    // The scene's ad pacing manager started: the banner (adaptive, not loaded) and the
    // interstitial with the asset's unit ids.
    const std::vector<std::string>& calls = mobile_ads::GetCalls();
    ASSERT_GE(calls.size(), 2u) << log.Text();
    EXPECT_EQ(calls[0], "CreateBanner 1 " + sheet["iosBannerUnitId"].get<std::string>() + " adaptive " +
                            std::to_string(sheet["bannerPosition"].get<int>()));
    EXPECT_EQ(calls[1], "CreateInterstitial 1 " + sheet["iosInterstitialUnitId"].get<std::string>());

    // A first launch seeds the eight tables from the shipped copies.
    Game::DataTableCache* cache = Game::GameSingleton<Game::DataTableCache*>::GetInstance();
    const std::string units = game_content::tables::kUnits;
    EXPECT_EQ(ServicesText(cache->Get(MakeManagedString(units.c_str()))),
              ReadServicesFile(game.data + "/Tables/" + units + ".csv"));
    const std::string digests = ServicesText(cache->BuildDigestList());
    size_t entries = 1;
    for (char c : digests) entries += c == game_content::table_digests::kEntrySeparator[0];
    EXPECT_EQ(entries, 8u) << digests;
    EXPECT_EQ(digests.find("d41d8cd98f00b204e9800998ecf8427e"), std::string::npos) << "every table ships";

    ManagedString* click = MakeManagedString(game_content::sounds::kClick);
    EXPECT_NE(Game::SoundPlayer::GetClip(click), nullptr);
    Game::SoundPlayer::PlayNamedSound(click);
    Game::SoundPlayer::PlayMusic(MakeManagedString(game_content::sounds::kMenuMusic), true, 1.0f, 0.0f);
    RunLoop::Main().RunDue(0);

    game.Stop();
    EXPECT_FALSE(log.Contains("could not be loaded")) << log.Text();
    EXPECT_FALSE(log.Contains("Recursive Serialization")) << log.Text();
  });
}
}  // namespace
