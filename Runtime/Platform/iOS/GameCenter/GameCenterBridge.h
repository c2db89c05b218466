#pragma once
// The Game Center bridge: the managed Game Center platform's internal calls reach GameKit
// (Platform/GameKit, opened by its framework path on first use; absent, Game Center answers as
// unavailable) and its results come back as static methods of the managed GameCenterPlatform
// invoked by name, either at once (on the completion handler's thread, attached to the managed
// runtime for the call) or through a queue the player loop drains one entry a frame.
//
// GameKit is opened once; while it is absent, authentication answers 0 and the queries false or
// empty at once. The callback queue is under a recursive mutex. Authentication presents the login
// view through the view host the engine bridge installs; the local player and player loads
// (friends, players by id, friends marked from the friend list) count their photos per load;
// achievement descriptions come with their images; achievements keep a progress cache (reported
// only when it raises a value below 100); resets, scores and the Game Center views; one native
// leaderboard record per managed GcLeaderboard, whose players, when the kit loads them, come before
// its query.

#include <cstdint>
#include <memory>
#include <string>

#include "Runtime/Scripting/ScriptingTypes.h"

class ViewController;
class GKLocalPlayer;

/// Queues a callback by method name (a constant text) with an int, or none (value -1000).
void QueueGameCenterCallback(const char* method, int32_t value);
void QueueGameCenterCallback(const char* method);
/// The player loop's step: the first queued callback, at most one a frame (main thread).
void DeliverPendingGameCenterCallback();
/// How many callbacks wait (tests).
size_t GetPendingGameCenterCallbackCount();

/// Static methods of GameCenterPlatform by name; the calling thread is attached to the managed
/// runtime while one runs when it is not the main thread.
void InvokeGameCenterMethod(const char* method);
void InvokeGameCenterMethod(const char* method, int32_t value);
void InvokeGameCenterMethod(const char* method, ScriptingObjectPtr object);
void InvokeGameCenterMethod(const char* method, ScriptingObjectPtr object, int32_t value);

/// How the Game Center views reach the screen: presented from and dismissed by the
/// application's root view controller (installed by the platform layer at start-up).
struct GameCenterViewHost {
  void (*present)(ViewController* controller) = nullptr;
  void (*dismiss)(ViewController* controller) = nullptr;
};
void SetGameCenterViewHost(const GameCenterViewHost& host);

class GameCenterBridge {
 public:
  /// Made on first use (main thread): loads GameKit and fetches the managed domain.
  static GameCenterBridge& Instance();

  bool IsGameKitAvailable() const { return m_GameKitAvailable; }

  void Authenticate();
  bool IsAuthenticated() const;
  std::string GetUserName() const;
  std::string GetUserID() const;
  bool IsUnderage() const;
  ScriptingObjectPtr GetUserImage();
  void LoadFriends();
  /// A managed array of player id strings.
  void LoadUsers(ScriptingArrayPtr ids);

  void LoadAchievementDescriptions();
  void LoadAchievements();
  void ReportProgress(const char* identifier, double progress);
  void ResetAllAchievements();
  void ShowDefaultAchievementBanner(bool on);
  void ShowAchievementsUI();
  void ReportScore(int64_t score, const char* identifier);
  void LoadScores(const char* identifier);
  void ShowLeaderboardUI();
  void ShowSpecificLeaderboardUI(const char* identifier, int32_t timeScope);

  /// Whether the login view this bridge presented is up.
  bool IsLoginViewShown() const { return m_LoginViewShown; }
  /// Keeps the local player's image (a managed texture, or none).
  void StoreLocalPlayerImage(ScriptingObjectPtr texture);

 private:
  GameCenterBridge();
  void OnAuthenticateResult(const std::shared_ptr<GKLocalPlayer>& player, ViewController* viewController);
  friend struct GameCenterBridgeAccess;
  bool m_GameKitAvailable = false;
  bool m_LoginViewShown = false;
  uint32_t m_LocalPlayerImage = 0;  // a GC handle of the managed texture
};

/// One native leaderboard record per managed GcLeaderboard that loads scores.
class GameCenterLeaderboard {
 public:
  GameCenterLeaderboard();
  ~GameCenterLeaderboard();
  GameCenterLeaderboard(const GameCenterLeaderboard&) = delete;
  GameCenterLeaderboard& operator=(const GameCenterLeaderboard&) = delete;

  void LoadScores();
  /// A managed array of player ids; where the kit loads players, the query waits for them.
  void LoadScoresWithUsers(ScriptingArrayPtr ids);
  void SetOwner(ScriptingObjectPtr owner);
  void SetQuery(const char* identifier, int32_t from, int32_t count, int32_t playerScope, int32_t timeScope);
  bool IsLoading() const;
  void Dispose();

  struct State;

 private:
  std::shared_ptr<State> m_State;
};
