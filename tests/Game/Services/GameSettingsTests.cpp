// GameSettings: the asset loaded once by its class name, the companion object made once while
// playing under the services parent, and the two language answers.
#include <gtest/gtest.h>

#include "Game/Content/GameContent.h"
#include "Game/Services/GameSettings.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "tests/Game/Services/GameServicesTestSupport.h"

namespace {
using namespace game_services_tests;
using Game::GameSettings;
namespace VE = VeltoEngine;

// Gives the system language query a value that a test can change between two calls, so one
// installed object serves a whole table of languages.
struct LanguageAnswers : DeviceQueries::Answers {
  int32_t language = 10;
  int32_t GetSystemLanguage() override { return language; }
};

class GameSettingsTest : public GameServicesTest {
 protected:
  // The play-mode flag is read before a test can change it, so TearDown can put back what the
  // process had. Run state is forgotten first because GameSettings keeps its loaded asset between
  // calls, and an asset kept from an earlier case would answer for this one.
  void SetUp() override {
    GameServicesTest::SetUp();
    GameSettings::ForgetRunState();
    m_WasPlaying = IsPlayModeActive();
    DeviceQueries::SetAnswers(&m_Answers);
  }
  // The answers pointer is cleared first: it points at a member of this fixture, which is
  // destroyed after the test and would leave the query with a dangling pointer. The base class is
  // torn down last, as it was set up first.
  void TearDown() override {
    DeviceQueries::SetAnswers(nullptr);
    SetPlayModeActive(m_WasPlaying);
    GameSettings::ForgetRunState();
    GameServicesTest::TearDown();
  }
  // Creates a settings object and registers its native side as a resource, which is what
  // GetInstance then finds. Until a test calls this, no settings asset exists.
  GameSettings* Ship() {
    auto* settings = VE::ScriptableObject::CreateInstanceGeneric<GameSettings>();
    EXPECT_NE(settings, nullptr);
    std::string path = game_content::texts::kSettingsResource;
    // The resource is registered under the lower-case form of its name. The cast to unsigned char
    // is needed because std::tolower is undefined for a negative char value.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(settings->NativePointer()));
    return settings;
  }
  // A null array from the search counts as zero, so a test can compare the number without a null
  // check of its own.
  int CompanionCount() {
    auto* all = VE::Object::FindObjectsOfTypeGeneric<Game::GameSettingsCompanion>();
    return all ? int(all->GetLength()) : 0;
  }
  LanguageAnswers m_Answers;
  bool m_WasPlaying = false;
};

TEST_F(GameSettingsTest, TheConstructorsDefaultsAreTheAdaptiveBannerSixtyFramesAndTheSourceNames) {
  GameSettings* settings = Ship();
  EXPECT_EQ(settings->targetFrameRate, 60);
  EXPECT_EQ(settings->bannerSizeIndex, 4);
  EXPECT_EQ(settings->bannerPosition, 0);
  EXPECT_EQ(Text(settings->mobileAdsSourceName), game_content::texts::kAdSourceMobile);
  EXPECT_EQ(Text(settings->receiverASourceName), game_content::texts::kAdSourceReceiverA);
  EXPECT_EQ(Text(settings->receiverBSourceName), game_content::texts::kAdSourceReceiverB);
}

TEST_F(GameSettingsTest, TheAssetLoadsOnceByItsClassNameAndAMissingOneIsNull) {
  EXPECT_EQ(GameSettings::GetInstance(), nullptr);
  GameSettings* shipped = Ship();
  // The null answer above was not remembered: the same call now returns the asset shipped in
  // between.
  EXPECT_EQ(GameSettings::GetInstance(), shipped) << "a missing asset is looked for again";
  EXPECT_EQ(GameSettings::GetInstance(), shipped);
}

TEST_F(GameSettingsTest, OutsidePlayModeNoCompanionIsMade) {
  // Play mode is set before the first GetInstance, since that call is the one that would make the
  // companion.
  SetPlayModeActive(false);
  Ship();
  ASSERT_NE(GameSettings::GetInstance(), nullptr);
  EXPECT_EQ(CompanionCount(), 0);
  EXPECT_FALSE(VE::Object::ImplicitToBool(VE::GameObject::Find(S(game_content::texts::kServicesParent))));
}

TEST_F(GameSettingsTest, WhilePlayingTheCompanionIsMadeOnceUnderTheExistingServicesParent) {
  SetPlayModeActive(true);
  // The parent exists before the first GetInstance, so the companion has to be placed under a
  // parent found by name. A second parent of the same name would leave this one with no child.
  auto* parent = RuntimeApi::New<VE::GameObject>(S(game_content::texts::kServicesParent));
  Ship();
  GameSettings::GetInstance();
  GameSettings::GetInstance();
  EXPECT_EQ(CompanionCount(), 1);
  EXPECT_EQ(parent->get_transform()->get_childCount(), 1) << "the parent is reused, not duplicated";
  VE::GameObject* companion = parent->get_transform()->GetChild(0)->get_gameObject();
  EXPECT_EQ(Text(companion->get_name()), "GameSettings");
  EXPECT_NE(companion->GetComponentGeneric<Game::GameSettingsCompanion>(), nullptr);
}

TEST_F(GameSettingsTest, OnlyChineseAndSimplifiedChineseGiveTheChineseLanguageParameter) {
  GameSettings* settings = Ship();
  // 6 and 40 give the Chinese answer while 41 and 42 do not, so the check has to match separate
  // values and not a range starting at 40.
  const struct {
    int32_t language;
    bool chinese;
  } cases[] = {{6, true}, {40, true}, {41, false}, {10, false}, {42, false}};
  for (const auto& c : cases) {
    // The language changes while the settings object stays the same, so both answers must ask the
    // device again on each call. A value cached in the first row, 6, would fail at the third, 41.
    m_Answers.language = c.language;
    EXPECT_EQ(settings->IsChineseSystemLanguage(), c.chinese) << c.language;
    EXPECT_EQ(Text(settings->GetLanguageParameter()),
              c.chinese ? game_content::language_parameters::kChinese : game_content::language_parameters::kOther)
        << c.language;
  }
}

TEST_F(GameSettingsTest, TheSpecialChannelIsTheSheetsOne) {
  // A freshly made object is not on the special channel. The answer follows channelName at the
  // time of the call, so going back to another channel turns it off again.
  GameSettings* settings = Ship();
  EXPECT_FALSE(settings->IsSpecialChannel());
  settings->channelName = S(game_content::channels::kSpecial);
  EXPECT_TRUE(settings->IsSpecialChannel());
  settings->channelName = S(game_content::channels::kIos);
  EXPECT_FALSE(settings->IsSpecialChannel());
}
}  // namespace
