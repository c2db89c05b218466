// Guide 1003: the reward popup opened from its prefab with the offline deck's units that the
// battle guide's deck lacks, and the guide's end a moment later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Guide/RewardGuideSequence.h"
#include "Game/Screens/RewardCell.h"
#include "Game/Screens/RewardPopup.h"
#include "Game/Services/DataTableCache.h"
#include "tests/Game/Guide/GuideTestSupport.h"

namespace guide_tests {
namespace {
namespace events = game_content::events;

// Runs the reward guide's sequence by hand, ticking its delayed call in small steps, and once more
// through the guide manager. The fixture first gives the sequence what its popup needs: a screen
// stack on the game root, the popup's prefab among the resources and the unit table's text with
// the data cache initialised over it. Starting the guide then opens the popup on that stack, where
// OpenPopup finds it, while EventRecorder counts how often the guide reports its end. The popup's
// static state is forgotten before and after each case, so subscriptions can't carry over.
class RewardGuideTest : public GuideTest {
 protected:
  void SetUp() override {
    GuideTest::SetUp();
    Game::RewardPopup::ForgetState();
    m_Stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
    ShipRewardPopup();
    // The game's unit table as its data build writes it: the popup shows the units it defines.
    Game::UnitCatalog::ForgetRunState();
    // Binary mode keeps the table's bytes as they are on disk, where text mode would translate
    // line ends on some platforms.
    std::ifstream in(
        std::filesystem::path(VELTO_GAME_DATA_DIR) / "Tables" / (std::string(game_content::tables::kUnits) + ".csv"),
        std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ShipText(std::string(game_content::resource_folders::kTables) + game_content::tables::kUnits, text.str());
    Game::DataTableCache::GetInstance()->Init();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the popup's state goes first, while the scene of the
    // base fixture still stands.
    Game::RewardPopup::ForgetState();
    GuideTest::TearDown();
  }
  /// The reward popup's prefab: the popup, its grid with the card template, and its close button.
  void ShipRewardPopup() {
    VE::GameObject* prefab = RuntimeApi::New<VE::GameObject>(S(game_content::screens::kRewardPopup));
    // Kept inactive while it is assembled, so the popup doesn't wake up before its button, grid
    // and card template are set.
    prefab->SetActive(false);
    auto* popup = prefab->AddComponentGeneric<Game::RewardPopup>();
    popup->closeButton = Under(prefab, "Close")->AddComponentGeneric<Tarq::UIButton>();
    popup->cardGrid = Under(prefab, "Grid");
    VE::GameObject* card = Under(popup->cardGrid, "Card");
    card->AddComponentGeneric<Tarq::UIWidget>();
    popup->cardTemplate = card->AddComponentGeneric<Game::RewardCell>();
    popup->cardTemplate->itemIcon = Under(card, "Icon")->AddComponentGeneric<Tarq::UISprite>();
    popup->cardTemplate->amountLabel = Under(card, "Amount")->AddComponentGeneric<Tarq::UILabel>();
    std::string path = std::string(game_content::resource_folders::kPrefabs) + game_content::screens::kRewardPopup;
    // The resource is registered under a lower-case path. The cast matters because std::tolower is
    // undefined for a negative char.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(prefab->NativePointer()));
  }
  /// The popup the stack opened, or none.
  Game::RewardPopup* OpenPopup() {
    // The stack is asked for its top screen after it is known to have one.
    if (!Game::ScreenStack::HasOpenScreens()) return nullptr;
    return m_Stack->Top()->get_gameObject()->GetComponentGeneric<Game::RewardPopup>();
  }
  Game::ScreenStack* m_Stack = nullptr;
};

TEST_F(RewardGuideTest, StartOpensTheRewardPopupWithTheUnitsTheGuideDeckLacked) {
  auto* guide = RuntimeApi::New<Game::RewardGuideSequence>();
  // No tick follows, so the popup has to open within Start itself, and the step stays 0 while the
  // delayed end is pending.
  guide->Start();
  EXPECT_EQ(Game::RewardPopup::Subscriptions(), 0) << "the subscription is released again";
  Game::RewardPopup* popup = OpenPopup();
  ASSERT_NE(popup, nullptr) << "the rewards event opened the popup from its prefab";
  // The prefab's grid already holds the card template, so four children for four units mean that
  // the template isn't left over as a fifth.
  VE::Transform* grid = popup->cardGrid->get_transform();
  // Offline deck 0-13 and 17 less the guide deck 0-8, 10 and 17: units 9, 11, 12 and 13.
  ASSERT_EQ(grid->get_childCount(), 4);
  auto* reward = Game::RewardGuideSequence::RewardArguments();
  // The arguments are one flat array of boxed integers, a unit id followed by a 1, so four units
  // give eight entries.
  std::vector<int32_t> values;
  for (int32_t i = 0; i < reward->Length(); ++i)
    values.push_back(*static_cast<int32_t*>(RuntimeApi::Unbox((*reward)[size_t(i)])));
  EXPECT_EQ(values, (std::vector<int32_t>{9, 1, 11, 1, 12, 1, 13, 1}));
  EXPECT_EQ(guide->step, 0);
}

TEST_F(RewardGuideTest, TheGuideFinishesInTheFirstTickAfterATenthOfASecond) {
  EventRecorder finished({events::kGuideFinished});
  auto* guide = RuntimeApi::New<Game::RewardGuideSequence>();
  guide->Start();
  // Two ticks add up to 0.08 s and stay below the delay; the third brings 0.12 s and passes it.
  guide->TickDelayedCall(0.04f);
  guide->TickDelayedCall(0.04f);
  EXPECT_TRUE(finished.seen.empty());
  EXPECT_EQ(guide->step, 0);
  guide->TickDelayedCall(0.04f);
  EXPECT_EQ(finished.seen.size(), 1u);
  EXPECT_EQ(guide->step, 1);
  // Another 0.2 s would be enough for a second call, so this shows that the delayed call fires
  // once.
  for (int i = 0; i < 5; ++i) guide->TickDelayedCall(0.04f);
  EXPECT_EQ(finished.seen.size(), 1u);
  EXPECT_NE(OpenPopup(), nullptr) << "the popup stays open after the guide";
  // Two ticks of exactly a twentieth also reach it.
  auto* again = RuntimeApi::New<Game::RewardGuideSequence>();
  again->Start();
  // Adding 0.05f to itself is exact and gives the float 0.1f, so this checks that reaching the
  // delay counts, not just passing it.
  again->TickDelayedCall(0.05f);
  again->TickDelayedCall(0.05f);
  EXPECT_EQ(again->step, 1);
}

TEST_F(RewardGuideTest, SkipFinishesAtOnceAndClearsThePendingCall) {
  EventRecorder finished({events::kGuideFinished});
  auto* guide = RuntimeApi::New<Game::RewardGuideSequence>();
  guide->Start();
  guide->Skip();
  EXPECT_EQ(finished.seen.size(), 1u);
  EXPECT_EQ(guide->delayedCall, nullptr);
  // Five times the delay: if Skip left the call pending, the end would be reported twice.
  guide->TickDelayedCall(0.5f);
  EXPECT_EQ(finished.seen.size(), 1u);
  guide->SetState(1);  // the current step: nothing happens
  EXPECT_EQ(finished.seen.size(), 1u);
  guide->Stop();
  EXPECT_EQ(guide->step, -1);
}

TEST_F(RewardGuideTest, ItMayStartOnceTheFirstGuideIsDoneAndNotForAnExperiencedPlayerOnline) {
  auto* guide = RuntimeApi::New<Game::RewardGuideSequence>();
  EXPECT_EQ(guide->GetId(), 1003);
  EXPECT_FALSE(guide->CanStart(1));
  Game::GuideManager::MarkGuideStepDone(1001);
  EXPECT_TRUE(guide->CanStart(0)) << "the flags are not looked at";
  ConnectedServer("acc-a");
  // Marked again now that the player has an account id, so the online check doesn't lean on a mark
  // made without one.
  Game::GuideManager::MarkGuideStepDone(1001);
  EXPECT_TRUE(guide->CanStart(1));
  // CanStart is more than a query here: refusing the experienced player also records guide 1003 as
  // done, which the last check reads back.
  Game::PlayerData::GetInstance()->experience = 5;
  EXPECT_FALSE(guide->CanStart(1));
  EXPECT_TRUE(Game::GuideManager::IsGuideStepDone(1003)) << "an experienced player's reward guide is marked done";
}

TEST_F(RewardGuideTest, TheManagerRunsTheRewardGuideToItsEndAndMarksItDone) {
  Game::GuideOverlay::Register(MakeOverlay());
  Game::GuideManager* manager = MakeManager();
  // With both earlier guides done, 1003 is the one left for the request to start.
  Game::GuideManager::MarkGuideStepDone(1001);
  Game::GuideManager::MarkGuideStepDone(1002);
  Raise(events::kGuideRequest);
  manager->Update();
  ASSERT_EQ(manager->GetCurrentGuideId(), 1003);
  auto* guide = ManagedCast<Game::RewardGuideSequence>(manager->current);
  // The ticks go straight to the sequence, and three of them (0.12 s) are enough. IsRunning is
  // asked before each one so a finished guide isn't ticked again.
  for (int i = 0; i < 3 && manager->IsRunning(); ++i) guide->TickDelayedCall(0.04f);
  EXPECT_FALSE(manager->IsRunning());
  EXPECT_TRUE(Game::GuideManager::IsGuideStepDone(1003));
  EXPECT_FALSE(Game::GuideOverlay::GetInstance()->get_gameObject()->get_activeSelf());
  // Closing the popup asks for the next guide; none is left to start offline.
  OpenPopup()->OnClose();
  EXPECT_FALSE(manager->startPending);
}
}  // namespace
}  // namespace guide_tests
