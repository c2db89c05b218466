// The managed Game Center platform: its requests and the answers that reach its pending
// callbacks and social records, over the bridge and the scripted GameKit (whose completion
// handlers run on a thread of their own) or over a stand-in bridge that answers by name.
//
// Sections: authentication, friends and users; the stand-in bridge; achievements; scores and
// leaderboards; records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Engine/GameCenter.h"
#include "Managed/Engine/SocialPlatforms.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterBridge.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

namespace GC = VeltoEngine::SocialPlatforms::GameCenter;
namespace SP = VeltoEngine::SocialPlatforms;

// --- authentication, friends and users -----------------------------------------------------------

/// A small PNG of the given size, encoded by the engine.
GKImageRef MakePhoto(int32_t width, int32_t height) {
  // The texture serves only to produce valid PNG bytes and is destroyed as soon as it has been
  // encoded.
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  texture->ResetToDefaults();
  EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatARGB32, 0, 1, -1, 0));
  dynamic_array<uint8_t> png(kMemTempAlloc);
  EXPECT_TRUE(texture->EncodeTo(png, 0, 0));
  DestroyObject(texture);
  auto image = std::make_shared<GKImage>();
  image->width = width, image->height = height;
  // Copied out because the encoded buffer is temporary, while the image is shared and lives on in
  // the kit's players.
  image->png.assign(png.begin(), png.end());
  return image;
}

// A nullopt alias or id makes a player without that text, which is different from an empty one; a
// null photo makes a player with no picture.
GKPlayerRef MakePlayer(OptionalText alias, OptionalText id, GKImageRef photo) {
  auto player = std::make_shared<GKPlayer>();
  player->alias = std::move(alias);
  player->playerID = std::move(id);
  player->photo = std::move(photo);
  return player;
}

ManagedArrayOf<ManagedString*>* Ids(const std::vector<std::string>& ids) {
  auto* array = ManagedArrayOf<ManagedString*>::New(int32_t(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) array->Data()[i] = MakeManagedString(ids[i].c_str());
  return array;
}

using BoolCallback = System::ActionOf<bool>;

/// What a callback taking bool received, in order.
struct BoolAnswers {
  // 1 stands for true and 0 for false, so a comparison with {1} checks both the answer and that it
  // came exactly once, and an empty list means no answer yet.
  std::vector<int> values;
  BoolCallback* Delegate() {
    // The delegate captures this object's address, so the object must stay alive and in place
    // until the last answer has been delivered.
    return System::MakeCallableDelegate<BoolCallback>([this](bool value) { values.push_back(value ? 1 : 0); });
  }
};

/// A callback taking an array: how often it ran and the last array (on the test's stack, which
/// the collector scans).
template <class R>
System::ActionOf<ManagedArrayOf<R*>*>* ArrayDelegate(int& calls, ManagedArrayOf<R*>*& last) {
  // Both variables are captured by reference and must outlive every delivery. A load that is
  // answered again raises the count and replaces the array.
  return System::MakeCallableDelegate<System::ActionOf<ManagedArrayOf<R*>*>>(
      [&calls, &last](ManagedArrayOf<R*>* array) {
        ++calls;
        last = array;
      });
}

// A null string reads as "<null>", so expectations can tell a missing text from an empty one.
std::string Utf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<null>"); }

int32_t TextureWidth(VeltoEngine::Texture2D* texture) {
  // -1 marks a missing texture, which no real width can equal.
  return texture ? static_cast<Texture2D*>(NativeObjectFromScripting(texture))->GetDataWidth() : -1;
}

// Ticks are 100 nanoseconds counted from the start of year 1, so this is 719162 days, and a Unix
// time in seconds is multiplied by 10000000 before being added.
constexpr int64_t kTicksAt1970 = 621355968000000000LL;

/// The platform's static state as a new run has it.
void ForgetPlatformState() {
  using P = GC::GameCenterPlatform;
  // A callback left in one of these slots could point at an earlier test's stack variables, so
  // every slot is emptied before it can be called again.
  P::pendingAuthentication = P::pendingFriends = P::pendingProgress = P::pendingScoreReport = P::pendingBoardLoad =
      P::pendingReset = nullptr;
  P::pendingDescriptions = nullptr;
  P::pendingAchievements = nullptr;
  P::pendingScoreLoad = nullptr;
  P::pendingUsers = nullptr;
  P::deliveredDescriptions = nullptr;
  P::deliveredFriends = P::deliveredUsers = nullptr;
  P::localPlayer = nullptr;
  P::boardLoads = nullptr;
}

// Runs the managed platform against a scripted kit that belongs to the test. Requests go out
// through platform, the kit answers from its own thread into the queue, and Settle delivers that
// queue on the test's thread.
class GameCenter : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    InstallAudioScriptingHooks();
    ScriptedGameKit::Install(&m_Kit);
    while (GetPendingGameCenterCallbackCount()) DeliverPendingGameCenterCallback();
    // Comes after the queue is drained, because delivering leftover answers can write to the same
    // static slots this clears.
    ForgetPlatformState();
    ASSERT_TRUE(GameCenterBridge::Instance().IsGameKitAvailable());
    platform = RuntimeApi::New<GC::GameCenterPlatform>();
  }
  void TearDown() override {
    // The kit's handlers may still be adding answers from their own thread, so draining the queue
    // before they finish could miss some.
    m_Kit.WaitUntilIdle();
    while (GetPendingGameCenterCallbackCount()) DeliverPendingGameCenterCallback();
    ForgetPlatformState();
    // Uninstalled before the fixture, and the kit inside it, is destroyed.
    ScriptedGameKit::Install(nullptr);
    BindingTest::TearDown();
  }
  /// Waits for the kit's handlers, then delivers the queue a frame at a time: the frames it took.
  int Settle() {
    // Returns 0 when nothing was queued, which tests use to show that an answer is still
    // outstanding. Kit work started by a delivery is not waited for again, so such a chain needs
    // another call.
    m_Kit.WaitUntilIdle();
    int frames = 0;
    while (GetPendingGameCenterCallbackCount()) {
      DeliverPendingGameCenterCallback();
      ++frames;
    }
    return frames;
  }
  // The local answers are safe to capture because Settle has delivered the callback before they go
  // out of scope.
  void Authenticate() {
    BoolAnswers answers;
    platform->Authenticate(answers.Delegate());
    Settle();
    ASSERT_EQ(answers.values, std::vector<int>{1});
  }
  // A new kit for each test, so Calls() lists only what this test asked of it.
  ScriptedGameKit m_Kit;
  GC::GameCenterPlatform* platform = nullptr;
};

using GameCenterWithoutGameKit = BindingTest;

TEST_F(GameCenterWithoutGameKit, AnswersUnavailableAndGuardedRequestsAnswerAtOnce) {
  RunInFreshProcess([] {
    EXPECT_FALSE(GameCenterBridge::Instance().IsGameKitAvailable());
    auto* platform = RuntimeApi::New<GC::GameCenterPlatform>();
    BoolAnswers authenticated, friends;
    platform->Authenticate(authenticated.Delegate());
    platform->LoadFriends(friends.Delegate());
    // Nothing is delivered from the queue before this, so both callbacks must have run inside the
    // calls themselves.
    EXPECT_EQ(authenticated.values, std::vector<int>{0});
    EXPECT_EQ(friends.values, std::vector<int>{0});
    EXPECT_EQ(GC::GameCenterPlatform::pendingAuthentication, nullptr) << "authentication clears its slot";
    SP::SocialLocalUser* user = platform->get_localUser();
    EXPECT_FALSE(user->m_Authenticated);
    EXPECT_EQ(Utf8(user->m_ID), "");

    // Guarded requests of a user who is not authenticated: one line each, answered at once.
    LogCapture log;
    int scoreCalls = 0, userCalls = 0;
    ManagedArrayOf<SP::SocialScore*>* scores = nullptr;
    ManagedArrayOf<SP::SocialUserRecord*>* users = nullptr;
    platform->LoadScores(MakeManagedString("board"), ArrayDelegate(scoreCalls, scores));
    platform->LoadUsers(Ids({"G:1"}), ArrayDelegate(userCalls, users));
    BoolAnswers progress, report, board;
    platform->ReportProgress(MakeManagedString("win"), 10, progress.Delegate());
    platform->ReportScore(5, MakeManagedString("board"), report.Delegate());
    auto* social = RuntimeApi::New<SP::SocialBoard>();
    platform->LoadBoard(social, board.Delegate());
    EXPECT_EQ(scoreCalls, 1);
    ASSERT_NE(scores, nullptr);
    // A refused load hands its callback an empty array and not null.
    EXPECT_EQ(scores->Length(), 0);
    EXPECT_EQ(userCalls, 1);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->Length(), 0);
    EXPECT_EQ(progress.values, std::vector<int>{0});
    EXPECT_EQ(report.values, std::vector<int>{0});
    EXPECT_EQ(board.values, std::vector<int>{0});
    EXPECT_FALSE(platform->GetLoading(social));
    // The five refused requests account for five lines; the sixth comes from GetLoading, which is
    // guarded too and answers false.
    EXPECT_EQ(log.Count(GC::GameCenterPlatform::kNotAuthenticatedMessage), 6u);
    EXPECT_EQ(GC::GameCenterPlatform::boardLoads, nullptr) << "a refused load starts nothing";
    EXPECT_EQ(GetPendingGameCenterCallbackCount(), 0u);

    // The leaderboard's own load answers failure through the queue without reaching the kit.
    BoolAnswers direct;
    // LoadBoard would refuse this user before starting anything, so the pending callback is set by
    // hand and the load is called on the leaderboard object itself. Here the failure arrives
    // through the queue and not within the call.
    GC::GameCenterPlatform::pendingBoardLoad = direct.Delegate();
    auto* load = RuntimeApi::New<GC::GcLeaderboard>();
    load->Internal_LoadScoresWithUsers(MakeManagedString("board"), 0, Ids({"G:1"}));
    while (GetPendingGameCenterCallbackCount()) DeliverPendingGameCenterCallback();
    EXPECT_EQ(direct.values, std::vector<int>{0});
    load->Dispose();
  });
}

TEST_F(GameCenter, AuthenticationFillsTheLocalUserThroughTheQueue) {
  m_Kit.localPlayer->alias = "Ria";
  m_Kit.localPlayer->playerID = "G:1";
  m_Kit.localPlayer->m_Underage = true;
  m_Kit.localPlayer->photo = MakePhoto(48, 48);
  BoolAnswers answers;
  platform->Authenticate(answers.Delegate());
  // The kit has finished by now and its answer sits in the queue, so an empty list proves that
  // only a delivered frame runs the callback.
  m_Kit.WaitUntilIdle();
  EXPECT_TRUE(answers.values.empty()) << "the answer waits for a frame";
  // One frame carries the whole answer: the user's texts, flags and photo are all in place once it
  // has been delivered.
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(answers.values, std::vector<int>{1});
  SP::SocialLocalUser* user = platform->get_localUser();
  EXPECT_TRUE(user->m_Authenticated);
  EXPECT_TRUE(user->m_Underage);
  EXPECT_EQ(Utf8(user->m_UserName), "Ria");
  EXPECT_EQ(Utf8(user->m_ID), "G:1");
  EXPECT_EQ(TextureWidth(user->m_Image), 48);

  // Already authenticated: answered within the call.
  BoolAnswers again;
  platform->Authenticate(again.Delegate());
  // Checked without Settle, as the second request neither asks the kit nor queues anything.
  EXPECT_EQ(again.values, std::vector<int>{1});
  EXPECT_EQ(GetPendingGameCenterCallbackCount(), 0u);
}

TEST_F(GameCenter, ALocalUserMadeBeforeAuthenticationIsRefreshedOnFirstUseAfterIt) {
  SP::SocialLocalUser* user = platform->get_localUser();
  EXPECT_EQ(Utf8(user->m_ID), SP::SocialUserRecord::kDefaultID);
  EXPECT_FALSE(user->m_Authenticated);
  // Changes the kit directly, without an Authenticate call, so only the next get_localUser can
  // bring the new values in.
  m_Kit.localPlayer->playerID = "G:7";
  m_Kit.localPlayer->m_Authenticated = true;
  // The existing object is updated in place, so pointers taken before authentication stay current.
  EXPECT_EQ(platform->get_localUser(), user) << "one record for the run";
  EXPECT_EQ(Utf8(user->m_ID), "G:7");
  EXPECT_TRUE(user->m_Authenticated);
}

TEST_F(GameCenter, AFailedLoginAnswersFalse) {
  // The host accepts the login view and does nothing with it. The unary plus turns the lambda into
  // the plain function pointer the host takes.
  SetGameCenterViewHost({+[](ViewController* c) { (void)c; }, nullptr});
  m_Kit.wantsLoginView = true;
  m_Kit.authenticationSucceeds = false;
  BoolAnswers answers;
  platform->Authenticate(answers.Delegate());
  // While the login view is up nothing is queued; the answer comes only after FinishLogin.
  EXPECT_EQ(Settle(), 0);
  EXPECT_TRUE(GameCenterBridge::Instance().IsLoginViewShown());
  m_Kit.FinishLogin();
  Settle();
  EXPECT_EQ(answers.values, std::vector<int>{0});
  EXPECT_FALSE(platform->get_localUser()->m_Authenticated);
  // The fixture's teardown does not reset the host, so the test does it.
  SetGameCenterViewHost({});
}

TEST_F(GameCenter, ThreeFriendsFromTheKitBecomeTheLocalUsersFriendsWithTheirPhotos) {
  Authenticate();
  m_Kit.friends = {MakePlayer("Ana", "G:10", MakePhoto(16, 16)), MakePlayer(std::nullopt, "G:11", MakePhoto(20, 20)),
                   MakePlayer("Cy", "G:12", nullptr)};
  // The third friend has neither a photo nor a successful load, which is the case the width of 76
  // below stands for.
  m_Kit.friends[2]->photoError = MakeGKError("no photo");
  BoolAnswers answers;
  platform->LoadFriends(answers.Delegate());
  m_Kit.WaitUntilIdle();
  EXPECT_TRUE(answers.values.empty()) << "the trigger waits for a frame";
  // Three friends, two photos and one photo error still take a single frame, since the trigger
  // waits until all of them are settled.
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(answers.values, std::vector<int>{1});
  ManagedArrayOf<SP::SocialUserRecord*>* friends = platform->get_localUser()->m_Friends;
  ASSERT_NE(friends, nullptr);
  ASSERT_EQ(friends->Length(), 3);
  const char* names[] = {"Ana", "<null>", "Cy"};
  const char* ids[] = {"G:10", "G:11", "G:12"};
  // 16 and 20 are the sizes given to MakePhoto; 76 is the width of the blank image used when a
  // photo fails.
  const int32_t widths[] = {16, 20, 76};
  for (int32_t i = 0; i < 3; ++i) {
    SP::SocialUserRecord* record = (*friends)[i];
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Utf8(record->m_UserName), names[i]);
    EXPECT_EQ(Utf8(record->m_ID), ids[i]);
    EXPECT_TRUE(record->m_IsFriend);
    EXPECT_EQ(record->m_State, SP::SocialUserState::Offline);
    EXPECT_EQ(TextureWidth(record->m_Image), widths[i]) << "a failed photo leaves the blank one";
  }
}

// --- the stand-in bridge -------------------------------------------------------------------------

/// A stand-in bridge: answers queued by method name and delivered one a frame on the main
/// thread, as the player's step delivers the bridge's queue.
class StandInBridge {
 public:
  // The method name is kept as a bare pointer, so it must outlive the queue; the string literals
  // used by the tests do.
  void QueueInt(const char* method, int32_t value) { m_Answers.push_back({method, value, false, {}}); }
  void QueueUser(const char* method, const char* name, const char* id, int32_t isFriend, int32_t index) {
    // For a user entry the value field holds the index at which the record is to be stored.
    m_Answers.push_back({method, index, true, {name, id, isFriend}});
  }
  bool Frame() {
    // False means the queue is empty and nothing was called, which ends the while loops that run
    // the bridge.
    if (m_Answers.empty()) return false;
    // Copied because erasing the front element would leave a reference to it invalid.
    const Answer answer = m_Answers.front();
    m_Answers.erase(m_Answers.begin());
    ScriptingInvocation invocation;
    invocation.InitByClass(GetCoreScriptingClasses().socialPlatformsGameCenterGameCenterPlatform, answer.method);
    // The invocation is handed the address of this local, so it has to stay in scope until Invoke
    // returns.
    GC::GcUserProfileData data{};
    if (answer.hasUser) {
      data.userName = MakeManagedString(answer.user.name);
      data.userID = MakeManagedString(answer.user.id);
      data.isFriend = answer.user.isFriend;
      invocation.arguments.AddValuePointer(&data);
    }
    // Added after the user data, because the methods that take a record expect the record first
    // and the index second. Methods without a record get the integer as their only argument.
    invocation.arguments.AddInt(answer.value);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << answer.method;
    return true;
  }

 private:
  struct User {
    const char* name;
    const char* id;
    int32_t isFriend;
  };
  struct Answer {
    const char* method;
    int32_t value;
    bool hasUser;
    User user;
  };
  std::vector<Answer> m_Answers;
};

TEST_F(GameCenter, AStandInBridgesFriendAnswersArriveOneAFrameAndFillTheLocalUser) {
  Authenticate();
  BoolAnswers answers;
  GC::GameCenterPlatform::pendingFriends = answers.Delegate();  // as a friends load leaves it
  StandInBridge bridge;
  // The order matters: the clear makes an array of three, the records then fill indices 0 to 2,
  // and the trigger comes last to hand over the finished list.
  bridge.QueueInt("ClearFriends", 3);
  bridge.QueueUser("SetFriends", "Ana", "G:10", 1, 0);
  bridge.QueueUser("SetFriends", "Bo", "G:11", 1, 1);
  bridge.QueueUser("SetFriends", "Cy", "G:12", 1, 2);
  bridge.QueueInt("TriggerFriendsCallbackWrapper", 1);
  int frames = 0;
  while (bridge.Frame()) {
    ++frames;
    // Frames 1 to 4 are the clear and the three records; only frame 5, the trigger, may run the
    // callback.
    if (frames < 5) {
      EXPECT_TRUE(answers.values.empty()) << "frame " << frames;
    }
  }
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(answers.values, std::vector<int>{1});
  ManagedArrayOf<SP::SocialUserRecord*>* friends = platform->get_localUser()->m_Friends;
  ASSERT_EQ(friends->Length(), 3);
  EXPECT_EQ(Utf8((*friends)[0]->m_UserName), "Ana");
  EXPECT_EQ(Utf8((*friends)[1]->m_ID), "G:11");
  EXPECT_EQ(Utf8((*friends)[2]->m_UserName), "Cy");
  // The local user shares the delivered array and has no copy of its own.
  EXPECT_EQ(friends, GC::GameCenterPlatform::deliveredFriends);

  // A clear of the same size keeps the cache; an index outside it is logged and not stored.
  LogCapture log;
  bridge.QueueInt("ClearFriends", 3);
  // Valid indices of a three-element cache are 0 to 2, so 3 is the first one outside.
  bridge.QueueUser("SetFriends", "Dee", "G:13", 1, 3);
  while (bridge.Frame()) {
  }
  // Called directly with a negative index. The image setter logs its own wording, so each message
  // is counted once below.
  GC::GameCenterPlatform::SetFriendImage(nullptr, -1);
  EXPECT_EQ(GC::GameCenterPlatform::deliveredFriends, friends);
  EXPECT_EQ(log.Count("Game Center: index 3 is outside the friends delivered"), 1u);
  EXPECT_EQ(log.Count("Game Center: index -1 is outside the user records delivered"), 1u);
  EXPECT_EQ(Utf8((*friends)[2]->m_UserName), "Cy");
  // Another size makes a new cache.
  bridge.QueueInt("ClearFriends", 1);
  bridge.Frame();
  // The size changed from 3 to 1, so the platform lets go of the old array instead of reusing it.
  EXPECT_NE(GC::GameCenterPlatform::deliveredFriends, friends);
  EXPECT_EQ(GC::GameCenterPlatform::deliveredFriends->Length(), 1);
}

TEST_F(GameCenter, UsersByIdAreDeliveredWithFriendFlagsFromTheFriendList) {
  Authenticate();
  m_Kit.players = {MakePlayer("Ana", "G:10", MakePhoto(8, 8)), MakePlayer("Bo", "G:20", MakePhoto(8, 8))};
  // The same player object is in both lists, so Ana is found among the friends and Bo is not.
  m_Kit.friends = {m_Kit.players[0]};
  int calls = 0;
  ManagedArrayOf<SP::SocialUserRecord*>* users = nullptr;
  platform->LoadUsers(Ids({"G:10", "G:20"}), ArrayDelegate(calls, users));
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(calls, 1);
  ASSERT_NE(users, nullptr);
  ASSERT_EQ(users->Length(), 2);
  EXPECT_TRUE((*users)[0]->m_IsFriend);
  EXPECT_FALSE((*users)[1]->m_IsFriend);
  EXPECT_EQ(Utf8((*users)[1]->m_UserName), "Bo");
  EXPECT_EQ(TextureWidth((*users)[1]->m_Image), 8);

  // Two loads in flight: the second replaces the pending callback, which hears both triggers.
  m_Kit.respondsToLoadFriendPlayers = false;
  int later = 0;
  ManagedArrayOf<SP::SocialUserRecord*>* last = nullptr;
  platform->LoadUsers(Ids({"G:10"}), ArrayDelegate(calls, users));
  platform->LoadUsers(Ids({"G:10", "G:20"}), ArrayDelegate(later, last));
  Settle();
  // Still 1 from the load further up: the first of the two new callbacks was replaced before its
  // answer came, so its answer also went to the second and later counts 2.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(later, 2);
}

// --- achievements --------------------------------------------------------------------------------

std::shared_ptr<GKAchievement> Achievement(const char* id, double percent) {
  auto achievement = std::make_shared<GKAchievement>(id);
  achievement->percentComplete = percent;
  // The half second is there to be dropped: the converted date below is expected at the whole
  // second 1700000000.
  achievement->lastReportedDate = 1700000000.5;
  return achievement;
}

TEST_F(GameCenter, AchievementsConvertAndProgressIsReportedOnlyWhenItRaisesTheCachedValue) {
  Authenticate();
  m_Kit.achievements = {Achievement("win", 60)};
  int calls = 0;
  ManagedArrayOf<SP::SocialAchievement*>* loaded = nullptr;
  platform->LoadAchievements(ArrayDelegate(calls, loaded));
  Settle();
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(loaded->Length(), 1);
  SP::SocialAchievement* achievement = (*loaded)[0];
  EXPECT_EQ(Utf8(achievement->m_Identifier), "win");
  EXPECT_EQ(achievement->m_PercentCompleted, 60.0);
  EXPECT_FALSE(achievement->m_Completed);
  EXPECT_EQ(achievement->m_LastReportedDate.get_Ticks(), kTicksAt1970 + 1700000000LL * 10000000LL);
  // Makes later reports ask for the completion banner, which the kit's call list shows as a
  // trailing "banner".
  GC::GameCenterPlatform::ShowDefaultAchievementCompletionBanner(true);

  struct Case {
    const char* id;
    double percent;
    int reported;
  };
  // The load cached "win" at 60, so 50 is refused and 70 is reported. "new" has no cached value,
  // so 10 is reported the first time and refused the second, when it no longer raises the value.
  const Case cases[] = {{"win", 50, 0}, {"win", 70, 1}, {"new", 10, 1}, {"new", 10, 0}};
  for (const Case& c : cases) {
    BoolAnswers answers;
    platform->ReportProgress(MakeManagedString(c.id), c.percent, answers.Delegate());
    // A refused report is answered through the queue as well, so it takes one frame just like an
    // accepted one.
    EXPECT_EQ(Settle(), 1);
    EXPECT_EQ(answers.values, std::vector<int>{c.reported}) << c.id << " " << c.percent;
  }
  // Only the two accepted reports reached the kit; the refused ones were decided from the cache.
  const std::vector<std::string> kit = {"loadAchievements", "report win 70 banner", "report new 10 banner"};
  EXPECT_EQ(m_Kit.Calls(), kit);
  // The setting is static, so it is switched off again for the tests that follow.
  GC::GameCenterPlatform::ShowDefaultAchievementCompletionBanner(false);

  // No achievements: logged, and the callback gets the empty array.
  LogCapture log;
  m_Kit.achievements = {};
  platform->LoadAchievements(ArrayDelegate(calls, loaded));
  Settle();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(loaded->Length(), 0);
  EXPECT_TRUE(log.Contains(GC::GameCenterPlatform::kNoAchievementsMessage));
}

TEST_F(GameCenter, ReportErrorsAndResetsAnswerTheirCallbacks) {
  Authenticate();
  int calls = 0;
  ManagedArrayOf<SP::SocialAchievement*>* loaded = nullptr;
  // Loads an empty list first, so neither "a" nor "b" has a loaded value that could hold back a
  // report of 10.
  m_Kit.achievements = {};
  platform->LoadAchievements(ArrayDelegate(calls, loaded));
  Settle();
  BoolAnswers offline, thrown, reset;
  m_Kit.reportError = MakeGKError("offline");
  platform->ReportProgress(MakeManagedString("a"), 10, offline.Delegate());
  Settle();
  m_Kit.reportThrows = true;
  platform->ReportProgress(MakeManagedString("b"), 10, thrown.Delegate());
  Settle();
  m_Kit.resetError = MakeGKError("offline");
  platform->ResetAllAchievements(reset.Delegate());
  Settle();
  // The answer depends on how the report ends. An error passed to the completion handler gives 0,
  // while a throwing report gives 1, even though reportError is still set at that point.
  EXPECT_EQ(offline.values, std::vector<int>{0});
  EXPECT_EQ(thrown.values, std::vector<int>{1});
  EXPECT_EQ(reset.values, std::vector<int>{0});
}

TEST_F(GameCenter, DescriptionsArriveWithTheirImagesAndAFailedLoadIsLogged) {
  Authenticate();
  auto description = std::make_shared<GKAchievementDescription>();
  description->identifier = "win";
  description->title = "Winner";
  description->achievedDescription = "Won";
  description->hidden = true;
  description->maximumPoints = 10;
  description->image = MakePhoto(12, 12);
  m_Kit.descriptions = {description};
  int calls = 0;
  ManagedArrayOf<SP::SocialAchievementInfo*>* infos = nullptr;
  platform->LoadAchievementDescriptions(ArrayDelegate(calls, infos));
  Settle();
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(infos->Length(), 1);
  SP::SocialAchievementInfo* info = (*infos)[0];
  EXPECT_EQ(Utf8(info->m_Identifier), "win");
  EXPECT_EQ(Utf8(info->m_Title), "Winner");
  EXPECT_EQ(Utf8(info->m_AchievedDescription), "Won");
  // The description above never sets its unachieved text, and the missing value arrives as null.
  EXPECT_EQ(Utf8(info->m_UnachievedDescription), "<null>");
  EXPECT_TRUE(info->m_Hidden);
  EXPECT_EQ(info->m_Points, 10);
  EXPECT_EQ(TextureWidth(info->m_Image), 12);

  LogCapture log;
  m_Kit.descriptionsError = MakeGKError("offline");
  platform->LoadAchievementDescriptions(ArrayDelegate(calls, infos));
  EXPECT_EQ(Settle(), 2) << "the clear and the trigger, a frame each";
  // A failed load still runs the callback, and its empty array replaces the one from the
  // successful load.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(infos->Length(), 0);
  EXPECT_TRUE(log.Contains("Failed to load achievement descriptions offline\n"));
  EXPECT_TRUE(log.Contains(GC::GameCenterPlatform::kNoDescriptionsMessage));
}

// --- scores and leaderboards ---------------------------------------------------------------------

GKScoreRef Score(const char* player, int64_t value, int32_t rank) {
  // The player's id is "G:" plus the name, so "Ana" becomes "G:Ana", and the formatted value is
  // the plain decimal number.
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
  BoolAnswers reported;
  platform->ReportScore(420, MakeManagedString("board"), reported.Delegate());
  Settle();
  EXPECT_EQ(reported.values, std::vector<int>{1});
  m_Kit.scores = {Score("Ana", 9000000000LL, 1)};
  int calls = 0;
  ManagedArrayOf<SP::SocialScore*>* scores = nullptr;
  platform->LoadScores(MakeManagedString("board"), ArrayDelegate(calls, scores));
  Settle();
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(scores->Length(), 1);
  SP::SocialScore* score = (*scores)[0];
  EXPECT_EQ(Utf8(score->m_Category), "board");
  // The value is larger than 32 bits can hold: 9000000000 is 2 * 4294967296 + 410065408, so losing
  // the high half would leave 410065408.
  EXPECT_EQ(score->m_Value, 9000000000LL) << "both halves cross";
  EXPECT_EQ(Utf8(score->m_PlayerID), "G:Ana");
  EXPECT_EQ(Utf8(score->m_FormattedValue), "9000000000");
  EXPECT_EQ(score->m_Rank, 1);
  EXPECT_EQ(score->m_Date.get_Ticks(), kTicksAt1970 + 1700000001LL * 10000000LL);
  // A plain score load asks for time scope 2 and user scope 0 over the range 1,1; no board exists
  // to supply other values.
  const std::vector<std::string> kit = {"score board 420", "loadScores board scope 2/0 range 1,1 players 0"};
  EXPECT_EQ(m_Kit.Calls(), kit);
}

TEST_F(GameCenter, ABoardLoadFillsTheBoardAndAnswersOnceThroughTheQueue) {
  Authenticate();
  m_Kit.scores = {Score("Ana", 900, 1), Score("Bo", 800, 2)};
  m_Kit.localPlayerScore = Score("Me", 100, 9);
  m_Kit.maxRange = 40;
  m_Kit.leaderboardTitle = "Best";
  auto* board = RuntimeApi::New<SP::SocialBoard>();
  board->m_ID = MakeManagedString("board");
  // Range and time scope differ from a new board's defaults, so the kit call below proves that
  // they were taken from this board.
  board->m_Range = SP::SocialRange{1, 25};
  board->m_TimeScope = 1;
  BoolAnswers answers;
  platform->LoadBoard(board, answers.Delegate());
  // The load is listed as soon as LoadBoard returns, before any frame has delivered its answer.
  ASSERT_EQ(GC::GameCenterPlatform::boardLoads->get_Count(), 1);
  GC::GcLeaderboard* load = GC::GameCenterPlatform::boardLoads->get_Item(0);
  EXPECT_EQ(load->m_GenericLeaderboard, board);
  // Scores, the local player's score, the maximum range and the title all arrive in the same frame
  // as the answer.
  EXPECT_EQ(Settle(), 1);
  EXPECT_EQ(answers.values, std::vector<int>{1});
  ASSERT_EQ(board->m_Scores->Length(), 2);
  EXPECT_EQ((*board->m_Scores)[0]->m_Value, 900);
  EXPECT_EQ(Utf8((*board->m_Scores)[1]->m_PlayerID), "G:Bo");
  EXPECT_EQ(board->m_LocalUserScore->m_Value, 100);
  EXPECT_EQ(board->m_LocalUserScore->m_Rank, 9);
  EXPECT_EQ(board->m_MaxRange, 40u);
  EXPECT_EQ(Utf8(board->m_Title), "Best");
  EXPECT_FALSE(platform->GetLoading(board));
  const std::vector<std::string> kit = {"loadScores board scope 1/0 range 1,25 players 0"};
  EXPECT_EQ(m_Kit.Calls(), kit);

  // Every load is kept; disposing one twice is harmless.
  platform->LoadBoard(board, answers.Delegate());
  Settle();
  // A finished load is not removed from the list, even when the same board is loaded again, so the
  // count grows with every load.
  EXPECT_EQ(GC::GameCenterPlatform::boardLoads->get_Count(), 2);
  // Dispose releases the native record but leaves the managed object usable, so asking it again
  // and disposing it again both work.
  load->Dispose();
  EXPECT_FALSE(load->HasNativeRecord());
  load->Dispose();
  EXPECT_FALSE(load->HasNativeRecord());
}

TEST_F(GameCenter, ABoardWithPlayerIdsLoadsScoresOneToTenOfThosePlayers) {
  Authenticate();
  m_Kit.players = {MakePlayer("Ana", "G:10", nullptr)};
  auto* board = RuntimeApi::New<SP::SocialBoard>();
  board->m_ID = MakeManagedString("board");
  // This range is not used when the board names player ids: the kit is asked for 1,10 and not
  // 5,50.
  board->m_Range = SP::SocialRange{5, 50};
  board->m_TimeScope = 0;
  board->m_UserIDs = Ids({"G:10"});
  BoolAnswers answers;
  platform->LoadBoard(board, answers.Delegate());
  Settle();
  // The ids have to be turned into player objects first, so one player load precedes the score
  // load, which then passes one player.
  const std::vector<std::string> kit = {"loadPlayers 1", "loadScores board scope 0/0 range 1,10 players 1"};
  EXPECT_EQ(m_Kit.Calls(), kit);
  EXPECT_EQ(answers.values, std::vector<int>{1});
}

TEST_F(GameCenter, LeaderboardAnswersWithoutABoardDoNothing) {
  auto* load = RuntimeApi::New<GC::GcLeaderboard>();
  // This leaderboard was created without a board to fill, so each setter has to check for a
  // missing board before it stores anything.
  GC::GcScoreData data{};
  data.m_ValueLow = 3;
  load->SetLocalScore(data);
  load->SetScores(ManagedArrayOf<GC::GcScoreData>::New(1));
  load->SetTitle(MakeManagedString("t"));
  load->SetMaxRange(nullptr);
  EXPECT_EQ(load->m_GenericLeaderboard, nullptr);
  load->Dispose();
  load->Dispose();
}

TEST_F(GameCenter, GameCenterViewsTakeFocusAndGiveItBack) {
  // Static because the host's functions are plain pointers and cannot capture a local variable.
  static ViewController* s_Shown = nullptr;
  SetGameCenterViewHost({+[](ViewController* c) { s_Shown = c; },
                         +[](ViewController* c) {
                           // Clears the record only when the view being taken down is the one
                           // currently shown.
                           if (s_Shown == c) s_Shown = nullptr;
                         }});
  platform->ShowSpecificLeaderboardUI(MakeManagedString("board"), 1);
  // The cast gives null both when nothing is shown and when the view is of another kind, so the
  // assertion covers both.
  auto* view = dynamic_cast<GKGameCenterViewController*>(s_Shown);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->viewState, 0);
  view->Finish();
  // Finishing the view must go through the host's second function, the only code here that sets
  // this back to null.
  EXPECT_EQ(s_Shown, nullptr);
  platform->ShowAchievementsUI();
  view = dynamic_cast<GKGameCenterViewController*>(s_Shown);
  ASSERT_NE(view, nullptr);
  // The achievements view opens in state 1, the leaderboard view in state 0.
  EXPECT_EQ(view->viewState, 1);
  view->Finish();
  SetGameCenterViewHost({});
}

// --- records -------------------------------------------------------------------------------------

TEST_F(GameCenter, TheBridgesRecordsConvertToSocialRecords) {
  struct ScoreCase {
    int32_t low, high;
    int64_t value;
  };
  // The high half carries the sign and the low half counts as unsigned. Low -1 with high 1 is
  // 4294967296 + 4294967295 = 8589934591. INT32_MIN with high 0 must give 2147483648;
  // sign-extending the low half would make it negative.
  const ScoreCase scores[] = {
      {-1, 1, 8589934591LL}, {5, 0, 5}, {-1, -1, -1}, {0, -2, -8589934592LL}, {INT32_MIN, 0, 2147483648LL}};
  for (const ScoreCase& c : scores) {
    GC::GcScoreData data{};
    data.m_Category = MakeManagedString("b");
    data.m_ValueLow = c.low;
    data.m_ValueHigh = c.high;
    data.m_Date = 60;
    SP::SocialScore* score = data.ToScore();
    EXPECT_EQ(score->m_Value, c.value) << c.high << ":" << c.low;
    // 60 seconds are 60 * 10000000 = 600000000 ticks after 1970.
    EXPECT_EQ(score->m_Date.get_Ticks(), kTicksAt1970 + 600000000LL);
  }
  // 2 and -1 separate the two rules below: a friend is flagged only by exactly 1, while completed
  // and hidden are set by any value other than 0.
  const int32_t flags[] = {0, 1, 2, -1};
  for (int32_t flag : flags) {
    GC::GcUserProfileData user{};
    user.isFriend = flag;
    SP::SocialUserRecord* record = user.ToUserRecord();
    EXPECT_EQ(record->m_IsFriend, flag == 1) << flag;
    EXPECT_EQ(record->m_State, SP::SocialUserState::Offline);
    GC::GcAchievementData achievement{};
    achievement.m_Completed = flag;
    achievement.m_Hidden = flag;
    SP::SocialAchievement* converted = achievement.ToAchievement();
    EXPECT_EQ(converted->m_Completed, flag != 0) << flag;
    EXPECT_EQ(converted->m_Hidden, flag != 0) << flag;
    // The date was left at zero, which converts to 1970 itself and not to the year 1.
    EXPECT_EQ(converted->m_LastReportedDate.get_Ticks(), kTicksAt1970);
  }
}

TEST_F(GameCenter, NewSocialRecordsHoldTheirDefaults) {
  auto* user = RuntimeApi::New<SP::SocialUserRecord>();
  EXPECT_EQ(Utf8(user->m_UserName), SP::SocialUserRecord::kDefaultName);
  EXPECT_EQ(Utf8(user->m_ID), SP::SocialUserRecord::kDefaultID);
  EXPECT_FALSE(user->m_IsFriend);
  EXPECT_EQ(user->m_State, SP::SocialUserState::Offline);
  EXPECT_EQ(TextureWidth(user->m_Image), 32);
  auto* local = RuntimeApi::New<SP::SocialLocalUser>();
  EXPECT_EQ(local->m_Friends->Length(), 0);
  EXPECT_FALSE(local->m_Authenticated);
  EXPECT_FALSE(local->m_Underage);
  EXPECT_EQ(Utf8(local->m_ID), SP::SocialUserRecord::kDefaultID);
  auto* achievement = RuntimeApi::New<SP::SocialAchievement>();
  EXPECT_EQ(Utf8(achievement->m_Identifier), SP::SocialAchievement::kDefaultID);
  EXPECT_EQ(achievement->m_PercentCompleted, 0.0);
  auto* score = RuntimeApi::New<SP::SocialScore>(MakeManagedString("b"), int64_t(7));
  EXPECT_EQ(Utf8(score->m_PlayerID), SP::SocialUserRecord::kDefaultID);
  EXPECT_EQ(Utf8(score->m_FormattedValue), "");
  EXPECT_EQ(score->m_Rank, -1);
  // The score is stamped with the time it was made, so only a lower bound can be checked.
  EXPECT_GT(score->m_Date.get_Ticks(), kTicksAt1970) << "made now";
  auto* board = RuntimeApi::New<SP::SocialBoard>();
  EXPECT_EQ(Utf8(board->m_ID), SP::SocialScore::kDefaultBoard);
  EXPECT_EQ(Utf8(board->m_Title), SP::SocialScore::kDefaultBoard);
  EXPECT_EQ(board->m_Range.m_From, 1);
  EXPECT_EQ(board->m_Range.m_Count, 10);
  EXPECT_EQ(board->m_UserScope, 0);
  EXPECT_EQ(board->m_TimeScope, 2);
  EXPECT_FALSE(board->m_Loading);
  EXPECT_EQ(Utf8(board->m_LocalUserScore->m_Category), SP::SocialScore::kDefaultBoard);
  EXPECT_EQ(board->m_LocalUserScore->m_Value, 0);
  EXPECT_EQ(board->m_MaxRange, 0u);
  EXPECT_EQ(board->m_Scores->Length(), 0);
  EXPECT_EQ(board->m_UserIDs->Length(), 0);

  // Text forms: the fields in order, joined by the separator.
  EXPECT_EQ(Utf8(ObjectToString(user)), "(no id) - (no name) - False - 3");
  // Replaces the creation time with a fixed one, as the text would otherwise differ on every run.
  // One day of 86400 seconds after 1970 prints as 1970-01-02.
  score->m_Date.dateData = uint64_t(kTicksAt1970 + 86400LL * 10000000LL);
  score->m_FormattedValue = MakeManagedString("7 pts");
  EXPECT_EQ(Utf8(ObjectToString(score)), "b - 7 - (no id) - 1970-01-02 00:00:00 - 7 pts - -1");
  // This date was never set, so it prints as the first day of year 1, unlike a converted record,
  // whose zero date means 1970.
  EXPECT_EQ(Utf8(ObjectToString(achievement)), "(no achievement) - 0 - False - False - 0001-01-01 00:00:00");
}

}  // namespace
