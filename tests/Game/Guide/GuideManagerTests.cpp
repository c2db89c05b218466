// The guide manager: its sequence list, requests and their flags, starting when the screen
// allows, finishing, skipping and stopping, and the done flags in the preference store (per
// account online, per device offline).
#include <gtest/gtest.h>

#include <cstdio>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GuideHooks.h"
#include "Game/Services/PlayerAccount.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "tests/Game/Guide/GuideTestClasses.h"
#include "tests/Game/Guide/GuideTestSupport.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace guide_tests {
namespace {
namespace events = game_content::events;
using Game::GuideManager;

// Drives the guide manager by raising game events and calling Update by hand, mostly on a list of
// fakes that count what is done to them. A request event asks the listed guides whether they can
// start and, if one can, leaves a pending start; a later Update makes the attempt and, from then
// on, ticks the guide that runs. Finish, skip and stop act on that running guide, and only
// finishing marks it done. Overlay, preference store, connection and player data are state outside
// the manager, so each test sets up what it needs before the event that reads it.
class GuideManagerTest : public GuideTest {
 protected:
  /// A manager whose list holds only the fakes of the ids, in order.
  GuideManager* ManagerWithFakes(std::initializer_list<int32_t> ids) {
    GuideManager* manager = MakeManager();
    // MakeManager fills the list with the real guides; they are cleared so that the fakes alone
    // compete for a start. Each fake begins startable, and a test turns that off where it needs a
    // refusal.
    manager->sequences->Clear();
    for (int32_t id : ids) {
      auto* fake = RuntimeApi::New<GuideTests::FakeGuide>();
      fake->id = id;
      fake->startable = true;
      manager->sequences->Add(ManagedCast<Game::IGuideSequence>(fake));
    }
    return manager;
  }
  static GuideTests::FakeGuide* Fake(GuideManager* manager, int32_t i) {
    // The index is the place in the list, not the guide's id, and the cast holds only for a list
    // filled by ManagerWithFakes.
    return ManagedCast<GuideTests::FakeGuide>(manager->sequences->get_Item(i));
  }
  static std::vector<int32_t> Asked(GuideTests::FakeGuide* fake) {
    std::vector<int32_t> flags;
    for (int32_t i = 0; i < fake->askedFlags->get_Count(); ++i) flags.push_back(fake->askedFlags->get_Item(i));
    return flags;
  }
};

TEST_F(GuideManagerTest, TheManagerOwnsTheGuidesInItsOrderAndAnswersTheHooks) {
  EXPECT_EQ(Game::GuideHooks::CurrentGuideId(), -1) << "no manager: no guide runs";
  GuideManager* manager = MakeManager();
  EXPECT_EQ(GuideManager::GetInstance(), manager);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < manager->sequences->get_Count(); ++i) ids.push_back(manager->sequences->get_Item(i)->GetId());
  // 1001 and 1002 come first once they join the list.
  std::vector<int32_t> tail(ids.end() - 3, ids.end());
  // Only the last three ids are compared, so guides put in front of them do not break the check.
  EXPECT_EQ(tail, (std::vector<int32_t>{1003, 1101, 1102}));
  EXPECT_FALSE(manager->IsRunning());
  EXPECT_EQ(manager->GetCurrentGuideId(), -1);
  EXPECT_FALSE(Game::GuideHooks::IsGuideRunning());
  // With the manager gone the instance must be cleared too, or the hooks would go on asking a
  // destroyed object.
  VE::Object::DestroyImmediateKeepAssets(manager->get_gameObject());
  EXPECT_EQ(GuideManager::GetInstance(), nullptr);
  EXPECT_FALSE(Game::GuideHooks::FindStartable(1));
}

TEST_F(GuideManagerTest, RequestFlagsAddUpUntilTheStartAttempt) {
  GuideManager* manager = ManagerWithFakes({7001});
  Raise(events::kGuideRequest);
  Raise(events::kGuideRequest, GuideManager::GuideFlagMenu);
  EXPECT_TRUE(manager->startPending);
  EXPECT_EQ(manager->requestFlags, 3);
  manager->Update();
  // The fake is asked once at each request and once more at the start attempt, each time with the
  // flags gathered so far: 1 for the plain request, 3 after the menu request, and 3 again in
  // Update.
  EXPECT_EQ(Asked(Fake(manager, 0)), (std::vector<int32_t>{1, 3, 3}));
  EXPECT_EQ(Fake(manager, 0)->starts, 1);
  EXPECT_FALSE(manager->startPending);
  EXPECT_EQ(manager->requestFlags, 0);
  EXPECT_EQ(manager->GetCurrentGuideId(), 7001);
  EXPECT_EQ(Game::GuideHooks::CurrentGuideId(), 7001);
  manager->Update();
  // Two Updates give one tick: the Update that starts a guide does not tick it as well.
  EXPECT_EQ(Fake(manager, 0)->updates, 1) << "the running guide ticks every frame";
}

TEST_F(GuideManagerTest, ARequestWhileAGuideRunsIsDroppedAndNoStartableGuideLeavesItIdle) {
  GuideManager* manager = ManagerWithFakes({7001, 7002});
  Fake(manager, 0)->startable = false;
  Fake(manager, 1)->startable = false;
  Raise(events::kGuideRequest);
  EXPECT_FALSE(manager->startPending);
  // A request that finds no startable guide sets no pending start, yet its flag stays for the
  // requests after it.
  EXPECT_EQ(manager->requestFlags, 1);
  Fake(manager, 1)->startable = true;
  Raise(events::kGuideRequest);
  // The fake must be startable at the request and refuse only at the attempt; without a pending
  // start, Update would have nothing to try and the checks below would prove nothing.
  ASSERT_TRUE(manager->startPending);
  // The start attempt finds none this time: the guide stays idle and the flags start afresh.
  Fake(manager, 1)->startable = false;
  manager->Update();
  EXPECT_FALSE(manager->IsRunning());
  EXPECT_FALSE(manager->startPending);
  EXPECT_EQ(manager->requestFlags, 0);
  Fake(manager, 1)->startable = true;
  Raise(events::kGuideRequest);
  manager->Update();
  ASSERT_EQ(manager->GetCurrentGuideId(), 7002);
  // Earlier requests and attempts have already asked this fake, so the count is taken here and
  // compared instead of a fixed number.
  const size_t asked = Asked(Fake(manager, 1)).size();
  Raise(events::kGuideRequest, 2);
  EXPECT_EQ(Asked(Fake(manager, 1)).size(), asked) << "a request while a guide runs is not looked at";
  EXPECT_FALSE(manager->startPending);
}

TEST_F(GuideManagerTest, AFinishedGuideIsMarkedDoneAndHidesTheOverlay) {
  Game::GuideOverlay* overlay = MakeOverlay();
  // The overlay commands reach only a registered overlay, so this comes before the guide starts.
  Game::GuideOverlay::Register(overlay);
  GuideManager* manager = ManagerWithFakes({7001, 7002});
  Raise(events::kGuideRequest);
  manager->Update();
  EXPECT_TRUE(overlay->get_gameObject()->get_activeSelf()) << "a starting guide shows the overlay";
  EXPECT_TRUE(Active(overlay->mask)) << "reset before the start: the clear mask";
  // The button is shown first so that finding it hidden after the finish is a real change.
  Game::guide_commands::Direct::ActionButton(true, S("Skip"));
  Raise(events::kGuideSkip);
  EXPECT_EQ(Fake(manager, 0)->skips, 1);
  Raise(events::kGuideFinished);
  EXPECT_FALSE(manager->IsRunning());
  EXPECT_TRUE(GuideManager::IsGuideStepDone(7001));
  EXPECT_FALSE(overlay->get_gameObject()->get_activeSelf());
  EXPECT_FALSE(Active(overlay->actionButton));
  // The next request skips the done guide.
  Raise(events::kGuideRequest);
  manager->Update();
  EXPECT_EQ(manager->GetCurrentGuideId(), 7002);
  // The two questions are the first request and its start attempt, both from before guide 7001 was
  // done.
  EXPECT_TRUE(Asked(Fake(manager, 0)).size() == 2u) << "the done guide is not asked again";
}

TEST_F(GuideManagerTest, StoppingAbandonsTheGuideWithoutMarkingItDone) {
  Game::GuideOverlay* overlay = MakeOverlay();
  Game::GuideOverlay::Register(overlay);
  GuideManager* manager = ManagerWithFakes({7001});
  Raise(events::kGuideRequest);
  manager->Update();
  Game::guide_commands::Direct::Mask(true);
  Game::guide_commands::Direct::ActionButton(true);
  Raise(events::kGuideRequest);
  // The request above is dropped because a guide runs, so the pending start is set by hand to show
  // that stopping clears it.
  manager->startPending = true;
  Game::GuideHooks::StopCurrentGuide();
  EXPECT_EQ(Fake(manager, 0)->stops, 1);
  EXPECT_FALSE(manager->IsRunning());
  EXPECT_FALSE(manager->startPending);
  EXPECT_FALSE(GuideManager::IsGuideStepDone(7001));
  // Stopping has to take the mask away as well, since an active mask would go on catching touches
  // with no guide behind it.
  EXPECT_FALSE(Active(overlay->mask));
  EXPECT_FALSE(Active(overlay->actionButton));
  manager->StopCurrentGuide();  // nothing runs: nothing to stop
  EXPECT_EQ(Fake(manager, 0)->stops, 1);
  Raise(events::kGuideRequest);
  manager->Update();
  EXPECT_EQ(Fake(manager, 0)->starts, 2) << "a stopped guide can start again";
}

TEST_F(GuideManagerTest, DoneFlagsAreKeptPerAccountOnlineAndPerDeviceOffline) {
  EXPECT_FALSE(GuideManager::IsGuideStepDone(1003)) << "no key: not done";
  VE::PlayerPrefs::SetInt(GuideManager::GuideKey(1003), 2);
  EXPECT_FALSE(GuideManager::IsGuideStepDone(1003)) << "a value other than 1: not done";
  GuideManager::MarkGuideStepDone(1003);
  EXPECT_TRUE(GuideManager::IsGuideStepDone(1003));
  // The key is copied as text before connecting, because the same call gives another key once the
  // account is online.
  const std::string offlineKey = Text(GuideManager::GuideKey(1003));

  ConnectedServer("acc-a");
  const std::string keyA = Text(GuideManager::GuideKey(1003));
  EXPECT_NE(keyA, offlineKey);
  EXPECT_FALSE(GuideManager::IsGuideStepDone(1003)) << "online, the account's own flag counts";
  GuideManager::MarkGuideStepDone(1003);
  EXPECT_TRUE(GuideManager::IsGuideStepDone(1003));
  // Changing the account id is enough, with no new connection: the key follows the current account
  // at each call.
  Game::PlayerData::GetInstance()->accountId = S("acc-b");
  EXPECT_NE(Text(GuideManager::GuideKey(1003)), keyA);
  EXPECT_FALSE(GuideManager::IsGuideStepDone(1003)) << "another account sees the guide again";
  EXPECT_NE(keyA.find("acc-a"), std::string::npos);
  EXPECT_NE(keyA.find("1003"), std::string::npos);
}

// A phone kills a game in the background without a pause or shutdown: the done mark must be on
// disk as soon as the guide finishes. And a second device learns what the account finished from
// the server's record.
TEST_F(GuideManagerTest, AFinishedGuideIsOnDiskAtOnceAndTheAccountsListCountsOnEveryDevice) {
  const std::string file = ProcessTempDir() + "guide_done_prefs.plist";
  // A file left by an earlier run could already hold the mark and let the test pass wrongly.
  std::remove(file.c_str());
  PreferenceStore::SetFilePath(file);
  // Nothing here asks the store to save, so the mark survives the reload below only if marking
  // writes it out itself.
  GuideManager::MarkGuideStepDone(1003);
  PreferenceStore::SetFilePath(file);  // the killed game's next start reads the file
  EXPECT_TRUE(GuideManager::IsGuideStepDone(1003)) << "the mark was not written when it was made";

  Game::GameServerClient* client = ConnectedServer("acc-a");
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  player->guidesDone = ManagedArrayOf<int32_t>::New(1);
  player->guidesDone->Data()[0] = 1101;
  EXPECT_TRUE(GuideManager::IsGuideStepDone(1101)) << "the account finished it on another device";
  EXPECT_FALSE(GuideManager::IsGuideStepDone(1102));
  // The account's list still holds 1101; only the connection changes, which shows that the list is
  // consulted online alone.
  client->connected = false;
  EXPECT_FALSE(GuideManager::IsGuideStepDone(1101)) << "offline the device's own marks alone count";
  PreferenceStore::SetFilePath("");
  std::remove(file.c_str());
}

TEST_F(GuideManagerTest, ASavedLoginOrThirdTextMarksTheFirstThreeGuidesDoneAtStartUp) {
  struct Case {
    const char* name;
    bool login;
    bool third;
    bool done;
  };
  for (const Case& c : {Case{"fresh device", false, false, false}, Case{"saved login", true, false, true},
                        Case{"saved third text", false, true, true}}) {
    // Marks from the case before must go: those of the saved login would otherwise make the third
    // case pass by themselves.
    PreferenceStore::DeleteAll();
    Game::PlayerAccount::SetSavedField1(S(c.login ? "player@example.com" : ""));
    Game::PlayerAccount::SetSavedField2(S(c.login ? "secret" : ""));
    Game::PlayerAccount::SetSavedField3(S(c.third ? "6d92078a-8246-4ba4-ae5b-76104861e7dc" : ""));
    // The saved fields are set before this line because the manager reads them as it starts.
    GuideManager* manager = MakeManager();
    for (int32_t id : {1001, 1002, 1003}) EXPECT_EQ(GuideManager::IsGuideStepDone(id), c.done) << c.name << " " << id;
    EXPECT_FALSE(GuideManager::IsGuideStepDone(1101)) << c.name;
    // Each case needs a manager that starts up anew, so this one is removed before the next is
    // made.
    VE::Object::DestroyImmediateKeepAssets(manager->get_gameObject());
  }
  Game::PlayerAccount::SetSavedField2(S(""));
}

TEST_F(GuideManagerTest, TheServersReadyEventMarksTheCollectionGuidesOfLargeCollectionsDone) {
  GuideManager* manager = MakeManager();
  Game::PlayerData* player = Game::PlayerData::GetInstance();
  // The collections are large enough from the start, so being offline is the only thing that can
  // hold the marks back.
  player->unitMapA = UnitMap(2);
  player->unitMapB = UnitMap(16);
  Raise(events::kServerReady);
  EXPECT_FALSE(GuideManager::IsGuideStepDone(1101)) << "offline the ready event marks nothing";
  ConnectedServer("acc-a");
  // Just under the limits: 1 and 15 mark neither guide, while 2 and 16 below mark both.
  player->unitMapA = UnitMap(1);
  player->unitMapB = UnitMap(15);
  Raise(events::kServerReady);
  EXPECT_FALSE(GuideManager::IsGuideStepDone(1101));
  EXPECT_FALSE(GuideManager::IsGuideStepDone(1102));
  player->unitMapA = UnitMap(2);
  player->unitMapB = UnitMap(16);
  Raise(events::kServerReady);
  EXPECT_TRUE(GuideManager::IsGuideStepDone(1101));
  EXPECT_TRUE(GuideManager::IsGuideStepDone(1102));
  (void)manager;
}

TEST_F(GuideManagerTest, OnlineAGuideStartsOnlyOnTheHomeScreenWithNothingOpen) {
  GuideManager* manager = ManagerWithFakes({7001});
  // Connecting brings the screen rule into play; the tests above start their guides offline with
  // no screen stack set up.
  ConnectedServer("acc-a");
  VE::GameObject* home = Under(m_Root, game_content::pages::kHome);
  auto* homeScreen = home->AddComponentGeneric<Game::ScreenStack>();
  VE::GameObject* other = Under(m_Root, "OtherPage");
  auto* otherScreen = other->AddComponentGeneric<Game::ScreenStack>();
  auto* rootStack = m_Root->AddComponentGeneric<Game::ScreenStack>();
  Game::ScreenStack::Instance = rootStack;
  rootStack->current = otherScreen;
  Raise(events::kGuideRequest);
  manager->Update();
  EXPECT_FALSE(manager->IsRunning()) << "not on the home screen";
  // The refused attempt keeps the request pending, so later Updates try again without a new event.
  EXPECT_TRUE(manager->startPending);
  rootStack->current = homeScreen;
  // The current screen is now the right one, so only the entry in the opened stack can block the
  // start.
  rootStack->opened->Push(otherScreen);
  manager->Update();
  EXPECT_FALSE(manager->IsRunning()) << "a screen is open over the home screen";
  rootStack->opened->Clear();
  manager->Update();
  EXPECT_TRUE(manager->IsRunning());
}
}  // namespace
}  // namespace guide_tests
