#pragma once
// Our GameKit stand-in: the kit's objects the Game Center bridge talks to, answered by a
// scripted backend (ScriptedGameKit) that tests fill. The framework bundle loads only while a
// backend is installed; without one GameKit is absent. Objects are shared references, as the
// kit's are reference counted. Completion handlers run on the backend's own thread, one at a
// time in the order they were due; everything else is called on the caller's thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIKit.h"

struct GKError {
  std::string localizedDescription;
};
using GKErrorRef = std::shared_ptr<const GKError>;
GKErrorRef MakeGKError(const std::string& description);

/// A photo or an image: its size in points and its PNG representation.
struct GKImage {
  double width = 0, height = 0;
  std::vector<uint8_t> png;
};
using GKImageRef = std::shared_ptr<const GKImage>;

using OptionalText = std::optional<std::string>;

class GKPlayer;
using GKPlayerRef = std::shared_ptr<GKPlayer>;
using GKPlayerList = std::vector<GKPlayerRef>;

class GKPlayer {
 public:
  virtual ~GKPlayer() = default;
  OptionalText alias;
  OptionalText playerID;
  bool isFriend = false;
  /// What loadPhotoForSize answers (the backend's script).
  GKImageRef photo;
  GKErrorRef photoError;
  void LoadPhotoForSize(int32_t size, std::function<void(GKImageRef, GKErrorRef)> handler);

  static bool RespondsToLoadPlayersForIdentifiers();
  static void LoadPlayersForIdentifiers(const std::vector<std::string>& ids,
                                        std::function<void(GKPlayerList, GKErrorRef)> handler);
};

class GKLocalPlayer : public GKPlayer {
 public:
  static std::shared_ptr<GKLocalPlayer> LocalPlayer();
  bool IsAuthenticated() const { return m_Authenticated.load(); }
  bool IsUnderage() const { return m_Underage.load(); }
  /// The modern form: the handler is kept and called each time authentication changes.
  bool RespondsToSetAuthenticateHandler() const;
  void SetAuthenticateHandler(std::function<void(ViewController*, GKErrorRef)> handler);
  void AuthenticateWithCompletionHandler(std::function<void(GKErrorRef)> handler);
  bool RespondsToLoadFriendPlayers() const;
  void LoadFriendPlayersWithCompletionHandler(std::function<void(GKPlayerList, GKErrorRef)> handler);
  void LoadFriendsWithCompletionHandler(std::function<void(std::vector<std::string>, GKErrorRef)> handler);

  std::atomic<bool> m_Authenticated{false};
  std::atomic<bool> m_Underage{false};
};

class GKAchievement;
using GKAchievementRef = std::shared_ptr<GKAchievement>;
class GKAchievement {
 public:
  explicit GKAchievement(std::string identifier = std::string()) : identifier(std::move(identifier)) {}
  std::string identifier;
  double percentComplete = 0;
  bool completed = false;
  bool hidden = false;
  double lastReportedDate = 0;  // seconds since 1970
  bool showsCompletionBanner = false;
  /// Raises std::runtime_error (the platform's exception) when the backend says so.
  void ReportAchievementWithCompletionHandler(std::function<void(GKErrorRef)> handler);
  static void LoadAchievementsWithCompletionHandler(
      std::function<void(std::vector<GKAchievementRef>, GKErrorRef)> handler);
  static void ResetAchievementsWithCompletionHandler(std::function<void(GKErrorRef)> handler);
};

class GKAchievementDescription;
using GKAchievementDescriptionRef = std::shared_ptr<GKAchievementDescription>;
class GKAchievementDescription {
 public:
  std::string identifier;
  OptionalText title, achievedDescription, unachievedDescription;
  bool hidden = false;
  int32_t maximumPoints = 0;
  GKImageRef image;
  GKErrorRef imageError;
  void LoadImageWithCompletionHandler(std::function<void(GKImageRef, GKErrorRef)> handler);
  static void LoadAchievementDescriptionsWithCompletionHandler(
      std::function<void(std::vector<GKAchievementDescriptionRef>, GKErrorRef)> handler);
};

class GKScore;
using GKScoreRef = std::shared_ptr<GKScore>;
class GKScore {
 public:
  static bool RespondsToInitWithLeaderboardIdentifier();
  static bool RespondsToReportScores();
  static bool RespondsToPlayer();
  std::string leaderboardIdentifier;  // `category` on the older form
  int64_t value = 0;
  double date = 0;
  OptionalText formattedValue;
  GKPlayerRef player;
  OptionalText playerID;
  int32_t rank = 0;
  void ReportScoreWithCompletionHandler(std::function<void(GKErrorRef)> handler);
  static void ReportScores(const std::vector<GKScoreRef>& scores, std::function<void(GKErrorRef)> handler);
};

struct GKRange {
  int32_t location = 0, length = 0;
};

class GKLeaderboard;
using GKLeaderboardRef = std::shared_ptr<GKLeaderboard>;
class GKLeaderboard {
 public:
  GKLeaderboard() = default;
  /// initWithPlayers: / initWithPlayerIDs:
  explicit GKLeaderboard(std::vector<std::string> playerIDs) : playerIDs(std::move(playerIDs)) {}
  static bool RespondsToIdentifier();
  std::string identifier;  // `category` on the older form
  int32_t timeScope = 2;
  int32_t playerScope = 0;
  GKRange range{1, 25};
  std::vector<std::string> playerIDs;
  bool IsLoading() const { return m_Loading.load(); }
  /// Answered after the load: the local player's score, the range's size, the title.
  GKScoreRef localPlayerScore;
  int32_t maxRange = 0;
  OptionalText title;
  void LoadScoresWithCompletionHandler(std::function<void(std::vector<GKScoreRef>, GKErrorRef)> handler);

 private:
  std::atomic<bool> m_Loading{false};
};

class GKGameCenterViewController;
struct GKGameCenterControllerDelegate {
  virtual ~GKGameCenterControllerDelegate() = default;
  virtual void GameCenterViewControllerDidFinish(GKGameCenterViewController* controller) = 0;
};
class GKGameCenterViewController : public ViewController {
 public:
  const char* GetRotationClass() const override { return "GKGameCenterViewController"; }
  GKGameCenterControllerDelegate* gameCenterDelegate = nullptr;
  int32_t viewState = -1;
  /// The player closes the view: the delegate is told.
  void Finish() {
    if (gameCenterDelegate) gameCenterDelegate->GameCenterViewControllerDidFinish(this);
  }
};

/// The bundle: true when a backend is installed (the bridge then finds every class by name).
bool LoadGameKitBundle(const char* path);
/// NSClassFromString for the kit's class names: true for the nine classes while loaded.
bool GameKitClassExists(const char* name);

/// The scripted backend. Tests fill its data before the calls that read it; the handler thread
/// only reads them, and what it records is kept under the backend's lock.
class ScriptedGameKit {
 public:
  ScriptedGameKit();
  ~ScriptedGameKit();
  ScriptedGameKit(const ScriptedGameKit&) = delete;
  ScriptedGameKit& operator=(const ScriptedGameKit&) = delete;

  /// Installs this backend as the framework (null uninstalls).
  static void Install(ScriptedGameKit* backend);
  static ScriptedGameKit* Current();

  /// Runs a completion handler on the backend's thread.
  void Complete(std::function<void()> handler);
  /// Blocks until every handler that is due has run (and those they made due).
  void WaitUntilIdle();
  bool IsHandlerThread() const;

  // Which optional operations the kit answers (the current forms by default).
  bool respondsToSetAuthenticateHandler = true;
  bool respondsToLoadFriendPlayers = true;
  bool respondsToLoadPlayersForIdentifiers = true;
  bool scoreRespondsToInitWithLeaderboardIdentifier = true;
  bool respondsToReportScores = true;
  bool scoreRespondsToPlayer = true;
  bool leaderboardRespondsToIdentifier = true;

  // Authentication: a login view first, when asked; then the result.
  bool wantsLoginView = false;
  bool authenticationSucceeds = true;
  /// The login view the player finishes: the handler is called again without a view.
  void FinishLogin();
  ViewController loginView;

  std::shared_ptr<GKLocalPlayer> localPlayer = std::make_shared<GKLocalPlayer>();
  GKPlayerList friends;
  GKErrorRef friendsError;
  /// Every player the kit knows, found by id.
  GKPlayerList players;
  GKErrorRef playersError;

  std::vector<GKAchievementDescriptionRef> descriptions;
  GKErrorRef descriptionsError;
  std::vector<GKAchievementRef> achievements;
  GKErrorRef achievementsError;
  GKErrorRef reportError;
  bool reportThrows = false;
  GKErrorRef resetError;
  GKErrorRef scoreReportError;
  std::vector<GKScoreRef> scores;
  GKErrorRef scoresError;
  GKScoreRef localPlayerScore;
  int32_t maxRange = 0;
  OptionalText leaderboardTitle;

  /// What reached the kit, in order: a line per report, reset and load.
  std::vector<std::string> Calls();
  void Record(std::string line);

 private:
  struct Worker;
  std::unique_ptr<Worker> m_Worker;
  std::mutex m_CallsMutex;
  std::vector<std::string> m_Calls;
  std::function<void(ViewController*, GKErrorRef)> m_AuthenticateHandler;
  friend class GKLocalPlayer;
};
