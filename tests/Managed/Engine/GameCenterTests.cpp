// The Game Center bridge through the managed platform's internal calls, over the scripted
// GameKit whose completion handlers run on a thread of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Engine/GameCenter.h"
#include "Managed/Engine/GameCenterRecording.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterBridge.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

namespace GC = VeltoEngine::SocialPlatforms::GameCenter;

/// A small PNG of the given size, encoded by the engine.
GKImageRef MakePhoto(int32_t width, int32_t height) {
  auto* texture = static_cast<Texture2D*>(CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  texture->ResetToDefaults();
  EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatARGB32, 0, 1, -1, 0));
  dynamic_array<uint8_t> png(kMemTempAlloc);
  EXPECT_TRUE(texture->EncodeTo(png, 0, 0));
  DestroyObject(texture);
  auto image = std::make_shared<GKImage>();
  image->width = width, image->height = height;
  image->png.assign(png.begin(), png.end());
  return image;
}

GKPlayerRef MakePlayer(OptionalText alias, OptionalText id, GKImageRef photo) {
  auto player = std::make_shared<GKPlayer>();
  player->alias = std::move(alias);
  player->playerID = std::move(id);
  player->photo = std::move(photo);
  return player;
}

std::vector<std::string> Lines(const std::vector<GameCenterCall>& calls) {
  std::vector<std::string> lines;
  for (const GameCenterCall& call : calls) lines.push_back(call.Line());
  return lines;
}

ManagedArrayOf<ManagedString*>* Ids(const std::vector<std::string>& ids) {
  auto* array = ManagedArrayOf<ManagedString*>::New(int32_t(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) array->Data()[i] = MakeManagedString(ids[i].c_str());
  return array;
}

class GameCenter : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    InstallAudioScriptingHooks();
    ScriptedGameKit::Install(&m_Kit);
    TakeGameCenterCalls();
    while (GetPendingGameCenterCallbackCount()) DeliverPendingGameCenterCallback();
    TakeGameCenterCalls();
    ASSERT_TRUE(GameCenterBridge::Instance().IsGameKitAvailable());
  }
  void TearDown() override {
    m_Kit.WaitUntilIdle();
    while (GetPendingGameCenterCallbackCount()) DeliverPendingGameCenterCallback();
    TakeGameCenterCalls();
    ScriptedGameKit::Install(nullptr);
    BindingTest::TearDown();
  }
  /// Waits for the kit's handlers, then delivers the queue a frame at a time.
  std::vector<std::string> Settle() {
    m_Kit.WaitUntilIdle();
    std::vector<std::string> lines = Lines(TakeGameCenterCalls());
    while (GetPendingGameCenterCallbackCount()) {
      DeliverPendingGameCenterCallback();
      for (const std::string& line : Lines(TakeGameCenterCalls())) lines.push_back("frame: " + line);
    }
    return lines;
  }
  void Authenticate() {
    GC::GameCenterPlatform::Internal_Authenticate();
    Settle();
    ASSERT_TRUE(GC::GameCenterPlatform::Internal_Authenticated());
  }
  ScriptedGameKit m_Kit;
};

using GameCenterWithoutGameKit = BindingTest;

TEST_F(GameCenterWithoutGameKit, AnswersUnavailableAtOnce) {
  RunInFreshProcess([] {
    EXPECT_FALSE(GameCenterBridge::Instance().IsGameKitAvailable());
    GC::GameCenterPlatform::Internal_Authenticate();
    GC::GameCenterPlatform::Internal_LoadFriends();
    const std::vector<std::string> expected = {"AuthenticateCallbackWrapper 0", "FriendsCallbackWrapper 0"};
    EXPECT_EQ(Lines(TakeGameCenterCalls()), expected);
    EXPECT_FALSE(GC::GameCenterPlatform::Internal_Authenticated());
    EXPECT_FALSE(GC::GameCenterPlatform::Internal_Underage());
    EXPECT_EQ(RuntimeApi::StringToUTF8(GC::GameCenterPlatform::Internal_UserName()), "");
    EXPECT_EQ(RuntimeApi::StringToUTF8(GC::GameCenterPlatform::Internal_UserID()), "");
    // The rest answers failure without reaching the missing kit.
    auto* board = RuntimeApi::New<GC::GcLeaderboard>();
    board->Internal_LoadScoresWithUsers(MakeManagedString("board"), 0, Ids({"G:1"}));
    GC::GameCenterPlatform::Internal_ReportProgress(MakeManagedString("win"), 10);
    GC::GameCenterPlatform::Internal_LoadUsers(Ids({"G:1"}));
    GC::GameCenterPlatform::Internal_ShowAchievementsUI();
    std::vector<std::string> queued;
    while (GetPendingGameCenterCallbackCount()) {
      DeliverPendingGameCenterCallback();
      for (const std::string& line : Lines(TakeGameCenterCalls())) queued.push_back(line);
    }
    const std::vector<std::string> failures = {"LeaderboardCallbackWrapper 0", "ProgressCallbackWrapper 0",
                                               "TriggerUsersCallbackWrapper"};
    EXPECT_EQ(queued, failures);
    board->Dispose();
  });
}

TEST_F(GameCenter, AuthenticationLoadsThePhotoAndAnswersThroughTheQueue) {
  m_Kit.localPlayer->alias = "Ria";
  m_Kit.localPlayer->playerID = "G:1";
  m_Kit.localPlayer->photo = MakePhoto(48, 48);
  GC::GameCenterPlatform::Internal_Authenticate();
  const std::vector<std::string> expected = {"frame: AuthenticateCallbackWrapper 1"};
  EXPECT_EQ(Settle(), expected);
  EXPECT_TRUE(GC::GameCenterPlatform::Internal_Authenticated());
  EXPECT_EQ(RuntimeApi::StringToUTF8(GC::GameCenterPlatform::Internal_UserName()), "Ria");
  EXPECT_EQ(RuntimeApi::StringToUTF8(GC::GameCenterPlatform::Internal_UserID()), "G:1");
  auto* image = static_cast<Texture2D*>(NativeObjectFromScripting(GC::GameCenterPlatform::Internal_UserImage()));
  EXPECT_EQ(image->GetDataWidth(), 48);

  // Already authenticated: answered within the call, before it returns.
  GC::GameCenterPlatform::Internal_Authenticate();
  const std::vector<GameCenterCall> calls = TakeGameCenterCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Line(), "AuthenticateCallbackWrapper 1");
  EXPECT_TRUE(calls[0].onMainThread);
  EXPECT_EQ(GetPendingGameCenterCallbackCount(), 0u);
}

TEST_F(GameCenter, LoginViewIsPresentedAndAFailedLoginAnswersZero) {
  ViewController root;
  SetGameCenterViewHost({+[](ViewController* c) { (void)c; }, nullptr});
  m_Kit.wantsLoginView = true;
  m_Kit.authenticationSucceeds = false;
  GC::GameCenterPlatform::Internal_Authenticate();
  EXPECT_TRUE(Settle().empty());
  EXPECT_TRUE(GameCenterBridge::Instance().IsLoginViewShown());
  m_Kit.FinishLogin();
  const std::vector<std::string> expected = {"frame: AuthenticateCallbackWrapper 0"};
  EXPECT_EQ(Settle(), expected);
  EXPECT_FALSE(GameCenterBridge::Instance().IsLoginViewShown());
  SetGameCenterViewHost({});
}

TEST_F(GameCenter, ThreeFriendsAreClearedSetAndGetTheirPhotosBeforeOneQueuedTrigger) {
  Authenticate();
  m_Kit.friends = {MakePlayer("Ana", "G:10", MakePhoto(16, 16)), MakePlayer(std::nullopt, "G:11", MakePhoto(20, 20)),
                   MakePlayer("Cy", "G:12", nullptr)};
  m_Kit.friends[2]->photoError = MakeGKError("no photo");
  GC::GameCenterPlatform::Internal_LoadFriends();
  const std::vector<std::string> expected = {
      "ClearFriends 3",         "SetFriends Ana|G:10|1|76x76 0", "SetFriends null|G:11|1|76x76 1",
      "SetFriends Cy|G:12|1|76x76 2", "SetFriendImage 16x16 0",  "SetFriendImage 20x20 1",
      "SetFriendImage 76x76 2", "frame: TriggerFriendsCallbackWrapper 1"};
  EXPECT_EQ(Settle(), expected);
}

TEST_F(GameCenter, CallbacksFromTheKitsThreadRunAttachedOffTheMainThread) {
  Authenticate();
  m_Kit.friends = {MakePlayer("Ana", "G:10", MakePhoto(8, 8))};
  GC::GameCenterPlatform::Internal_LoadFriends();
  m_Kit.WaitUntilIdle();
  const std::vector<GameCenterCall> calls = TakeGameCenterCalls();
  ASSERT_EQ(calls.size(), 3u);
  for (const GameCenterCall& call : calls) EXPECT_FALSE(call.onMainThread) << call.Line();
  DeliverPendingGameCenterCallback();
  const std::vector<GameCenterCall> queued = TakeGameCenterCalls();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(queued[0].onMainThread);
}

TEST_F(GameCenter, UsersByIdMarkFriendsFromTheFriendList) {
  Authenticate();
  m_Kit.players = {MakePlayer("Ana", "G:10", MakePhoto(8, 8)), MakePlayer("Bo", "G:20", MakePhoto(8, 8))};
  m_Kit.friends = {m_Kit.players[0]};
  GC::GameCenterPlatform::Internal_LoadUsers(Ids({"G:10", "G:20"}));
  const std::vector<std::string> expected = {"ClearUsers 2",        "SetUser Ana|G:10|1|76x76 0", "SetUser Bo|G:20|0|76x76 1",
                                             "SetUserImage 8x8 0", "SetUserImage 8x8 1",         "frame: TriggerUsersCallbackWrapper"};
  EXPECT_EQ(Settle(), expected);

  // An empty list queues the trigger alone.
  GC::GameCenterPlatform::Internal_LoadUsers(Ids({}));
  const std::vector<std::string> alone = {"frame: TriggerUsersCallbackWrapper"};
  EXPECT_EQ(Settle(), alone);
}

TEST_F(GameCenter, TwoLoadsInFlightEachTriggerOnceTheirOwnPhotosArrived) {
  Authenticate();
  m_Kit.players = {MakePlayer("Ana", "G:10", MakePhoto(8, 8)), MakePlayer("Bo", "G:20", MakePhoto(8, 8))};
  m_Kit.respondsToLoadFriendPlayers = false;
  GC::GameCenterPlatform::Internal_LoadUsers(Ids({"G:10"}));
  GC::GameCenterPlatform::Internal_LoadUsers(Ids({"G:10", "G:20"}));
  size_t triggers = 0;
  for (const std::string& line : Settle()) triggers += line == "frame: TriggerUsersCallbackWrapper";
  EXPECT_EQ(triggers, 2u);
}

TEST_F(GameCenter, QueuedCallbacksArriveOneAFrameInOrder) {
  QueueGameCenterCallback("ScoreCallbackWrapper", 1);
  QueueGameCenterCallback("TriggerUsersCallbackWrapper");
  DeliverPendingGameCenterCallback();
  EXPECT_EQ(Lines(TakeGameCenterCalls()), std::vector<std::string>{"ScoreCallbackWrapper 1"});
  DeliverPendingGameCenterCallback();
  EXPECT_EQ(Lines(TakeGameCenterCalls()), std::vector<std::string>{"TriggerUsersCallbackWrapper"});
  DeliverPendingGameCenterCallback();
  EXPECT_TRUE(TakeGameCenterCalls().empty());
}

// --- achievements ------------------------------------------------------------------------------

std::shared_ptr<GKAchievement> Achievement(const char* id, double percent) {
  auto achievement = std::make_shared<GKAchievement>(id);
  achievement->percentComplete = percent;
  achievement->lastReportedDate = 1700000000.5;
  return achievement;
}

TEST_F(GameCenter, ProgressIsReportedOnlyWhenItRaisesTheCachedValue) {
  Authenticate();
  m_Kit.achievements = {Achievement("win", 60)};
  GC::GameCenterPlatform::Internal_LoadAchievements();
  const std::vector<std::string> loaded = {"AchievementCallbackWrapper [win|60|0|0|1700000000]"};
  EXPECT_EQ(Settle(), loaded);
  GC::GameCenterPlatform::Internal_ShowDefaultAchievementBanner(true);

  GC::GameCenterPlatform::Internal_ReportProgress(MakeManagedString("win"), 50);
  EXPECT_EQ(Settle(), std::vector<std::string>{"frame: ProgressCallbackWrapper 0"});
  GC::GameCenterPlatform::Internal_ReportProgress(MakeManagedString("win"), 70);
  EXPECT_EQ(Settle(), std::vector<std::string>{"frame: ProgressCallbackWrapper 1"});
  // Not cached: made, cached and reported.
  GC::GameCenterPlatform::Internal_ReportProgress(MakeManagedString("new"), 10);
  EXPECT_EQ(Settle(), std::vector<std::string>{"frame: ProgressCallbackWrapper 1"});
  GC::GameCenterPlatform::Internal_ReportProgress(MakeManagedString("new"), 10);
  EXPECT_EQ(Settle(), std::vector<std::string>{"frame: ProgressCallbackWrapper 0"});
  const std::vector<std::string> kit = {"loadAchievements", "report win 70 banner", "report new 10 banner"};
  EXPECT_EQ(m_Kit.Calls(), kit);
  GC::GameCenterPlatform::Internal_ShowDefaultAchievementBanner(false);
}

TEST_F(GameCenter, ReportErrorsAndRaisingReportsAnswerThroughTheQueue) {
  Authenticate();
  m_Kit.achievements = {};
  GC::GameCenterPlatform::Internal_LoadAchievements();
  Settle();
  m_Kit.reportError = MakeGKError("offline");
  GC::GameCenterPlatform::Internal_ReportProgress(MakeManagedString("a"), 10);
  EXPECT_EQ(Settle(), std::vector<std::string>{"frame: ProgressCallbackWrapper 0"});
  m_Kit.reportThrows = true;
  GC::GameCenterPlatform::Internal_ReportProgress(MakeManagedString("b"), 10);
  EXPECT_EQ(Settle(), std::vector<std::string>{"frame: ProgressCallbackWrapper 1"});
  m_Kit.resetError = MakeGKError("offline");
  GC::GameCenterPlatform::Internal_ResetAllAchievements();
  EXPECT_EQ(Settle(), std::vector<std::string>{"frame: TriggerResetAchievementCallback 0"});
}

TEST_F(GameCenter, DescriptionsAreSetWithTheirImagesThenTriggeredOnce) {
  Authenticate();
  auto description = std::make_shared<GKAchievementDescription>();
  description->identifier = "win";
  description->title = "Winner";
  description->achievedDescription = "Won";
  description->hidden = true;
  description->maximumPoints = 10;
  description->image = MakePhoto(12, 12);
  m_Kit.descriptions = {description};
  GC::GameCenterPlatform::Internal_LoadAchievementDescriptions();
  const std::vector<std::string> expected = {"ClearAchievementDescriptions 1",
                                             "SetAchievementDescription win|Winner|null|Won|null|1|10 0",
                                             "SetAchievementDescriptionImage 12x12 0",
                                             "frame: TriggerAchievementDescriptionCallback"};
  EXPECT_EQ(Settle(), expected);

  LogCapture log;
  m_Kit.descriptionsError = MakeGKError("offline");
  GC::GameCenterPlatform::Internal_LoadAchievementDescriptions();
  const std::vector<std::string> failed = {"frame: ClearAchievementDescriptions 0", "frame: TriggerAchievementDescriptionCallback"};
  EXPECT_EQ(Settle(), failed);
  EXPECT_TRUE(log.Contains("Failed to load achievement descriptions offline\n"));
}

// --- scores and leaderboards ---------------------------------------------------------------------

GKScoreRef Score(const char* player, int64_t value, int32_t rank) {
  auto score = std::make_shared<GKScore>();
  score->leaderboardIdentifier = "board";
  score->value = value;
  score->date = 1700000001;
  score->formattedValue = std::to_string(value);
  score->player = MakePlayer(player, std::string("G:") + player, nullptr);
  score->rank = rank;
  return score;
}

TEST_F(GameCenter, ReportedAndLoadedScoresAnswerTheirCallbacks) {
  Authenticate();
  GC::GameCenterPlatform::Internal_ReportScore(420, MakeManagedString("board"));
  EXPECT_EQ(Settle(), std::vector<std::string>{"frame: ScoreCallbackWrapper 1"});
  m_Kit.scores = {Score("Ana", 900, 1)};
  GC::GameCenterPlatform::Internal_LoadScores(MakeManagedString("board"));
  EXPECT_EQ(Settle(), std::vector<std::string>{"ScoreLoaderCallbackWrapper [board|900|1700000001|900|G:Ana|1]"});
  const std::vector<std::string> kit = {"score board 420", "loadScores board scope 2/0 range 1,1 players 0"};
  EXPECT_EQ(m_Kit.Calls(), kit);
}

TEST_F(GameCenter, AManagedLeaderboardGetsScoresInfoAndOneQueuedCallback) {
  Authenticate();
  m_Kit.scores = {Score("Ana", 900, 1), Score("Bo", 800, 2)};
  m_Kit.localPlayerScore = Score("Me", 100, 9);
  m_Kit.maxRange = 40;
  m_Kit.leaderboardTitle = "Best";
  auto* board = RuntimeApi::New<GC::GcLeaderboard>();
  board->Internal_LoadScores(MakeManagedString("board"), 1, 25, 0, 1);
  const ::GameCenterLeaderboard* record = board->NativeRecord();
  const std::vector<std::string> expected = {"SetScores [board|900|1700000001|900|G:Ana|1,board|800|1700000001|800|G:Bo|2]",
                                             "SetLocalScore board|100|1700000001|100|G:Me|9", "SetMaxRange 40",
                                             "SetTitle Best", "frame: LeaderboardCallbackWrapper 1"};
  EXPECT_EQ(Settle(), expected);
  EXPECT_FALSE(board->Loading());

  // A second load reuses the record; Dispose frees it.
  board->Internal_LoadScores(MakeManagedString("board"), 1, 25, 0, 1);
  EXPECT_EQ(board->NativeRecord(), record);
  Settle();
  board->Dispose();
  EXPECT_FALSE(board->HasNativeRecord());
}

TEST_F(GameCenter, ALeaderboardForPlayersQueriesOnceThePlayersArrived) {
  Authenticate();
  m_Kit.players = {MakePlayer("Ana", "G:10", nullptr)};
  auto* board = RuntimeApi::New<GC::GcLeaderboard>();
  board->Internal_LoadScoresWithUsers(MakeManagedString("board"), 0, Ids({"G:10"}));
  Settle();
  const std::vector<std::string> kit = {"loadPlayers 1", "loadScores board scope 0/0 range 1,10 players 1"};
  EXPECT_EQ(m_Kit.Calls(), kit);
  board->Dispose();
}

TEST_F(GameCenter, GameCenterViewsTakeFocusAndGiveItBack) {
  static ViewController* s_Shown = nullptr;
  SetGameCenterViewHost({+[](ViewController* c) { s_Shown = c; }, +[](ViewController* c) {
                           if (s_Shown == c) s_Shown = nullptr;
                         }});
  GC::GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(MakeManagedString("board"), 1);
  auto* view = dynamic_cast<GKGameCenterViewController*>(s_Shown);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->viewState, 0);
  view->Finish();
  EXPECT_EQ(s_Shown, nullptr);
  GC::GameCenterPlatform::Internal_ShowAchievementsUI();
  view = dynamic_cast<GKGameCenterViewController*>(s_Shown);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->viewState, 1);
  view->Finish();
  SetGameCenterViewHost({});
}

}  // namespace
