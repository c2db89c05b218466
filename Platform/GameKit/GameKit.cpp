/*
 * Plays back prepared answers to the kit's asynchronous calls. A call finds the installed backend,
 * copies the answer and its error out of the backend's fields on the caller's thread, and queues a
 * closure through Complete; the worker thread then pops the closures in order and runs them with
 * no lock held. Because the copy is taken at call time, assigning a backend field afterwards
 * changes later calls only, though most copies still share the objects they point to. The worker's
 * mutex guards the queue, and a separate mutex guards the call log.
 */
#include "Platform/GameKit/GameKit.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>

namespace {
// Not an owner: the installed backend must outlive the calls made through it, and its destructor
// clears this pointer.
std::atomic<ScriptedGameKit*> s_Backend{nullptr};
// Holds the result of the latest LoadGameKitBundle call; installing or removing a backend does not
// change it.
std::atomic<bool> s_Loaded{false};

// Throws instead of returning null, so callers use the reference unchecked.
ScriptedGameKit& Backend() {
  ScriptedGameKit* backend = s_Backend.load();
  if (!backend) throw std::logic_error("GameKit called without an installed backend");
  return *backend;
}

std::string FormatDouble(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
}  // namespace

GKErrorRef MakeGKError(const std::string& description) { return std::make_shared<GKError>(GKError{description}); }

// --- the handler thread --------------------------------------------------------------------------

struct ScriptedGameKit::Worker {
  std::mutex mutex;
  // wake tells the thread of new work or a stop; idle tells WaitUntilIdle that the queue has
  // drained.
  std::condition_variable wake, idle;
  std::deque<std::function<void()>> due;
  // running covers the time when a handler has left the queue but not yet returned; without it an
  // empty queue would already look idle.
  bool running = false, stopping = false;
  std::thread thread;
  std::thread::id id;

  // The thread starts in the body, once the members Run uses are initialized. id is written once,
  // before any handler can be queued, which lets IsHandlerThread read it without the lock.
  Worker() {
    thread = std::thread([this] { Run(); });
    std::lock_guard<std::mutex> lock(mutex);
    id = thread.get_id();
  }
  // The flag is set under the mutex so the thread cannot miss it between testing its condition and
  // going to sleep. This must not run on the handler thread, which cannot join itself.
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    thread.join();
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !due.empty(); });
      // An empty queue gets past the wait only when stopping is set, so handlers already queued
      // still run before the thread ends.
      if (due.empty()) return;
      std::function<void()> handler = std::move(due.front());
      due.pop_front();
      running = true;
      // The handler runs unlocked because it may call Complete, which takes this same mutex. It
      // must not throw: an exception leaving the thread function ends the process.
      lock.unlock();
      handler();
      lock.lock();
      running = false;
      // If handler A queues B, the queue holds one entry when A returns, so waiters are woken only
      // after B.
      if (due.empty()) idle.notify_all();
    }
  }
};

ScriptedGameKit::ScriptedGameKit() : m_Worker(std::make_unique<Worker>()) {}
ScriptedGameKit::~ScriptedGameKit() {
  // A different backend installed since then stays in place.
  if (s_Backend.load() == this) Install(nullptr);
  // Handlers still queued run during this reset, while m_Calls and its mutex exist. Left to member
  // destruction, those would go first, being declared after m_Worker.
  m_Worker.reset();
}

void ScriptedGameKit::Install(ScriptedGameKit* backend) { s_Backend.store(backend); }
ScriptedGameKit* ScriptedGameKit::Current() { return s_Backend.load(); }

void ScriptedGameKit::Complete(std::function<void()> handler) {
  {
    std::lock_guard<std::mutex> lock(m_Worker->mutex);
    m_Worker->due.push_back(std::move(handler));
  }
  m_Worker->wake.notify_one();
}

// Must not be called from a handler: running stays true until that handler returns, so the wait
// would never end.
void ScriptedGameKit::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(m_Worker->mutex);
  m_Worker->idle.wait(lock, [this] { return m_Worker->due.empty() && !m_Worker->running; });
}

bool ScriptedGameKit::IsHandlerThread() const { return std::this_thread::get_id() == m_Worker->id; }

// Returns a copy taken under the lock, so the caller can read it while other threads go on
// recording.
std::vector<std::string> ScriptedGameKit::Calls() {
  std::lock_guard<std::mutex> lock(m_CallsMutex);
  return m_Calls;
}
void ScriptedGameKit::Record(std::string line) {
  std::lock_guard<std::mutex> lock(m_CallsMutex);
  m_Calls.push_back(std::move(line));
}

// Without a handler kept by SetAuthenticateHandler this only clears the request for a login view.
// The outcome is read now, not when the queued closure runs.
void ScriptedGameKit::FinishLogin() {
  wantsLoginView = false;
  if (!m_AuthenticateHandler) return;
  auto handler = m_AuthenticateHandler;
  const bool succeeds = authenticationSucceeds;
  auto player = localPlayer;
  Complete([handler, succeeds, player] {
    // Set before the handler is called, so IsAuthenticated already agrees with the result it is
    // given.
    player->m_Authenticated = succeeds;
    handler(nullptr, succeeds ? nullptr : MakeGKError("The requested operation has been cancelled."));
  });
}

// --- bundle and classes --------------------------------------------------------------------------

bool LoadGameKitBundle(const char* path) {
  // The path must match exactly; null or a trailing slash fails. A failed call also clears
  // s_Loaded, undoing an earlier success.
  const bool found =
      s_Backend.load() != nullptr && path && std::strcmp(path, "/System/Library/Frameworks/GameKit.framework") == 0;
  s_Loaded = found;
  return found;
}

bool GameKitClassExists(const char* name) {
  static const char* const kClasses[] = {"GKLeaderboardViewController",
                                         "GKScore",
                                         "GKAchievement",
                                         "GKAchievementDescription",
                                         "GKLeaderboard",
                                         "GKPlayer",
                                         "GKAchievementViewController",
                                         "GKGameCenterViewController",
                                         "GKLocalPlayer"};
  // Before a successful load even a listed name answers false.
  if (!s_Loaded.load() || !name) return false;
  return std::any_of(std::begin(kClasses), std::end(kClasses),
                     [name](const char* c) { return std::strcmp(c, name) == 0; });
}

// --- players -------------------------------------------------------------------------------------

void GKPlayer::LoadPhotoForSize(int32_t, std::function<void(GKImageRef, GKErrorRef)> handler) {
  // Image and error are passed on as they stand, so the handler receives both if both are set.
  // Capturing them instead of the player lets the player go away before the handler runs.
  GKImageRef image = photo;
  GKErrorRef error = photoError;
  Backend().Complete([handler = std::move(handler), image, error] { handler(image, error); });
}

bool GKPlayer::RespondsToLoadPlayersForIdentifiers() { return Backend().respondsToLoadPlayersForIdentifiers; }

void GKPlayer::LoadPlayersForIdentifiers(const std::vector<std::string>& ids,
                                         std::function<void(GKPlayerList, GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  GKPlayerList found;
  // Results follow the order of the ids, repeats included, and unknown ids are skipped without an
  // error: asking for b, x, a, b when only a and b are known gives b, a, b.
  for (const std::string& id : ids)
    for (const GKPlayerRef& player : kit.players)
      if (player->playerID && *player->playerID == id) found.push_back(player);
  GKErrorRef error = kit.playersError;
  kit.Record("loadPlayers " + std::to_string(ids.size()));
  kit.Complete([handler = std::move(handler), found, error] { handler(error ? GKPlayerList() : found, error); });
}

std::shared_ptr<GKLocalPlayer> GKLocalPlayer::LocalPlayer() { return Backend().localPlayer; }

bool GKLocalPlayer::RespondsToSetAuthenticateHandler() const { return Backend().respondsToSetAuthenticateHandler; }

void GKLocalPlayer::SetAuthenticateHandler(std::function<void(ViewController*, GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  // Kept before either branch so that FinishLogin can call it again after the login view.
  kit.m_AuthenticateHandler = handler;
  if (kit.wantsLoginView) {
    // Points into the backend itself, so the view is valid only while the backend lives.
    ViewController* view = &kit.loginView;
    kit.Complete([handler, view] { handler(view, nullptr); });
    // The authentication state stays as it was until FinishLogin queues the result.
    return;
  }
  const bool succeeds = kit.authenticationSucceeds;
  auto player = kit.localPlayer;
  kit.Complete([handler, succeeds, player] {
    player->m_Authenticated = succeeds;
    handler(nullptr, succeeds ? nullptr : MakeGKError("The requested operation has been cancelled."));
  });
}

// This form ignores wantsLoginView and does not keep its handler, so FinishLogin never calls it.
void GKLocalPlayer::AuthenticateWithCompletionHandler(std::function<void(GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  const bool succeeds = kit.authenticationSucceeds;
  auto player = kit.localPlayer;
  kit.Complete([handler = std::move(handler), succeeds, player] {
    player->m_Authenticated = succeeds;
    handler(succeeds ? nullptr : MakeGKError("The requested operation has been cancelled."));
  });
}

bool GKLocalPlayer::RespondsToLoadFriendPlayers() const { return Backend().respondsToLoadFriendPlayers; }

void GKLocalPlayer::LoadFriendPlayersWithCompletionHandler(std::function<void(GKPlayerList, GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  GKPlayerList friends = kit.friends;
  GKErrorRef error = kit.friendsError;
  kit.Complete([handler = std::move(handler), friends, error] { handler(error ? GKPlayerList() : friends, error); });
}

void GKLocalPlayer::LoadFriendsWithCompletionHandler(
    std::function<void(std::vector<std::string>, GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  std::vector<std::string> ids;
  // Friends without an id are left out, so the list can be shorter than friends. Unlike
  // LoadFriendPlayersWithCompletionHandler, the ids are delivered even alongside an error.
  for (const GKPlayerRef& player : kit.friends)
    if (player->playerID) ids.push_back(*player->playerID);
  GKErrorRef error = kit.friendsError;
  kit.Complete([handler = std::move(handler), ids, error] { handler(ids, error); });
}

// --- achievements --------------------------------------------------------------------------------

void GKAchievement::ReportAchievementWithCompletionHandler(std::function<void(GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  // Throws before anything is recorded or queued: no log line appears and the handler never runs.
  if (kit.reportThrows) throw std::runtime_error("GKAchievement report raised");
  // Identifier "boss" at 50 percent with the banner on is logged as "report boss 50 banner".
  kit.Record("report " + identifier + " " + FormatDouble(percentComplete) + (showsCompletionBanner ? " banner" : ""));
  GKErrorRef error = kit.reportError;
  kit.Complete([handler = std::move(handler), error] { handler(error); });
}

void GKAchievement::LoadAchievementsWithCompletionHandler(
    std::function<void(std::vector<GKAchievementRef>, GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  kit.Record("loadAchievements");
  // The kit hands out its own objects each time.
  std::vector<GKAchievementRef> copies;
  // Sharing the pointers would let a caller's change to percentComplete reach the script and later
  // loads. Entries must not be null, as each is dereferenced.
  for (const GKAchievementRef& achievement : kit.achievements)
    copies.push_back(std::make_shared<GKAchievement>(*achievement));
  GKErrorRef error = kit.achievementsError;
  kit.Complete([handler = std::move(handler), copies, error] {
    handler(error ? std::vector<GKAchievementRef>() : copies, error);
  });
}

void GKAchievement::ResetAchievementsWithCompletionHandler(std::function<void(GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  // Only the call is logged; the scripted achievements stay as they are, so a later load still
  // returns them.
  kit.Record("reset");
  GKErrorRef error = kit.resetError;
  kit.Complete([handler = std::move(handler), error] { handler(error); });
}

void GKAchievementDescription::LoadImageWithCompletionHandler(std::function<void(GKImageRef, GKErrorRef)> handler) {
  GKImageRef loaded = image;
  GKErrorRef error = imageError;
  Backend().Complete([handler = std::move(handler), loaded, error] { handler(loaded, error); });
}

void GKAchievementDescription::LoadAchievementDescriptionsWithCompletionHandler(
    std::function<void(std::vector<GKAchievementDescriptionRef>, GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  // Copies the list but shares the description objects, unlike the achievements above.
  auto descriptions = kit.descriptions;
  GKErrorRef error = kit.descriptionsError;
  kit.Complete([handler = std::move(handler), descriptions, error] {
    handler(error ? std::vector<GKAchievementDescriptionRef>() : descriptions, error);
  });
}

// --- scores and leaderboards ---------------------------------------------------------------------

bool GKScore::RespondsToInitWithLeaderboardIdentifier() {
  return Backend().scoreRespondsToInitWithLeaderboardIdentifier;
}
bool GKScore::RespondsToReportScores() { return Backend().respondsToReportScores; }
bool GKScore::RespondsToPlayer() { return Backend().scoreRespondsToPlayer; }

void GKScore::ReportScoreWithCompletionHandler(std::function<void(GKErrorRef)> handler) {
  // Passes a copy, since this object need not be owned by a shared pointer; later changes to it do
  // not affect the report.
  ReportScores({std::make_shared<GKScore>(*this)}, std::move(handler));
}

void GKScore::ReportScores(const std::vector<GKScoreRef>& scores, std::function<void(GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  // One log line per score, such as "score best 1200", written even when an error is scripted. An
  // empty list logs nothing, yet the handler still runs once.
  for (const GKScoreRef& score : scores)
    kit.Record("score " + score->leaderboardIdentifier + " " + std::to_string(score->value));
  GKErrorRef error = kit.scoreReportError;
  kit.Complete([handler = std::move(handler), error] { handler(error); });
}

bool GKLeaderboard::RespondsToIdentifier() { return Backend().leaderboardRespondsToIdentifier; }

void GKLeaderboard::LoadScoresWithCompletionHandler(std::function<void(std::vector<GKScoreRef>, GKErrorRef)> handler) {
  ScriptedGameKit& kit = Backend();
  // With the default settings, identifier "best" logs "loadScores best scope 2/0 range 1,25
  // players 0". The scopes and range are only logged; they do not filter the scripted scores.
  kit.Record("loadScores " + identifier + " scope " + std::to_string(timeScope) + "/" + std::to_string(playerScope) +
             " range " + std::to_string(range.location) + "," + std::to_string(range.length) + " players " +
             std::to_string(playerIDs.size()));
  m_Loading = true;
  auto scores = kit.scores;
  GKErrorRef error = kit.scoresError;
  // The answers the kit fills in before the handler runs.
  localPlayerScore = error ? nullptr : kit.localPlayerScore;
  // These fields are written on the caller's thread before the closure is queued, so the handler
  // sees them filled in. The title is set even when the load fails.
  maxRange = error ? 0 : kit.maxRange;
  title = kit.leaderboardTitle;
  // Captures this unowned, so the leaderboard must stay alive until the handler has run. m_Loading
  // is cleared first, so the handler sees IsLoading answer false.
  kit.Complete([this, handler = std::move(handler), scores, error] {
    m_Loading = false;
    handler(error ? std::vector<GKScoreRef>() : scores, error);
  });
}
