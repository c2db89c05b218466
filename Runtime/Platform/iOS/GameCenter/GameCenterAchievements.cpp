// The achievements, scores and leaderboards half of the Game Center bridge.
#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "Platform/GameKit/GameKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterBridge.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterInternal.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace {

// The achievement cache: absent until the first successful load, replaced by each later one.
// Completion handlers fill it, so it is kept under a lock of its own.
std::mutex s_CacheMutex;
// Once set it is never cleared, only replaced, so a caller that has seen it non-null may rely on
// it existing later. The map shares its achievements with the code that reports them.
std::unique_ptr<std::map<std::string, GKAchievementRef>> s_AchievementCache;
// Read at each report, so a change affects later reports only. It is atomic because a report may
// also start from a completion handler.
std::atomic<bool> s_ShowCompletionBanner{false};

// The element sizes in bytes, used both to create the managed arrays and to address their
// elements, so they must match the records written into them. With eight-byte pointers an
// achievement is a string, a double and three 32-bit integers, 8 + 8 + 12 = 28, padded to 32. A
// score is a string, three integers with padding, two strings and an integer, 8 + 16 + 16 + 4 =
// 44, padded to 48.
constexpr int32_t kGcAchievementDataSize = 32;
constexpr int32_t kGcScoreDataSize = 48;

ScriptingDomainPtr Domain() { return GameCenterDomain(); }

/// A date as the platform describes one ("2023-11-14 22:13:20 +0000").
std::string DateDescription(double secondsSince1970) {
  // The cast drops any fraction of a second.
  const time_t seconds = time_t(secondsSince1970);
  struct tm utc {};
  // The reentrant form writes to the local struct rather than a shared static one, which matters
  // because the completion handlers call this.
  gmtime_r(&seconds, &utc);
  // The text takes 25 characters and its terminator, so 40 bytes leave room.
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
  return text;
}

/// A view singleton: the wrapper that presented a Game Center view and is its delegate.
struct ViewWrapper : GKGameCenterControllerDelegate {
  // The wrapper owns the view and hands out only a raw pointer to it, so it must live until the
  // view has been dismissed.
  std::unique_ptr<GKGameCenterViewController> view;
  ViewWrapper** slot = nullptr;
  void Show(int32_t viewState) {
    // Without the class nothing is shown and the focus is left alone. The wrapper stays in its
    // slot and a later show uses it again.
    if (!GameKitClass("GKGameCenterViewController")) return;
    view = std::make_unique<GKGameCenterViewController>();
    view->gameCenterDelegate = this;
    view->viewState = viewState;
    PresentGameCenterView(view.get());
    SetGameCenterFocus(false);
  }
  void GameCenterViewControllerDidFinish(GKGameCenterViewController* controller) override {
    // Dropped when the view finishes: the next show makes a new one.
    ViewWrapper* self = this;
    *slot = nullptr;
    // The slot is emptied before this call, so a show started from here on makes its own wrapper.
    // The view is dismissed while the wrapper still owns it, and the delete comes last because it
    // destroys the view too. No member may be touched after it.
    DismissGameCenterView(controller);
    SetGameCenterFocus(true);
    delete self;
  }
};
// One slot for each kind of view. A wrapper keeps the address of its slot to empty it later, so
// the slots must outlive the wrappers, which these statics do.
ViewWrapper* s_AchievementsView = nullptr;
ViewWrapper* s_LeaderboardView = nullptr;

// Makes the wrapper on the first show and reuses it while it is in the slot. It must come from
// new, since it deletes itself when the view finishes.
void ShowView(ViewWrapper*& slot, int32_t viewState) {
  if (!slot) {
    slot = new ViewWrapper;
    slot->slot = &slot;
  }
  slot->Show(viewState);
}

// Sends one achievement and turns the result of the completion into the callback's argument, 1
// without an error and 0 with one.
void ReportSingleAchievement(const GKAchievementRef& achievement) {
  try {
    achievement->ReportAchievementWithCompletionHandler(
        [](GKErrorRef error) { QueueGameCenterCallback("ProgressCallbackWrapper", error ? 0 : 1); });
  } catch (const std::exception&) {
    QueueGameCenterCallback("ProgressCallbackWrapper", 1);
  }
}

// Raises the cached progress and reports it only when it grows. With 40 cached, a report of 60 is
// stored and sent, while 40 or 30 sends nothing and the callback gets 0, as it does for an
// achievement already at 100. An identifier not in the cache is added and sent whatever its
// progress. The cache must exist before the call.
void ReportProgressWithCache(double progress, const std::string& identifier) {
  GKAchievementRef toReport;
  {
    std::lock_guard<std::mutex> lock(s_CacheMutex);
    auto& cache = *s_AchievementCache;
    auto found = cache.find(identifier);
    if (found != cache.end()) {
      const GKAchievementRef& achievement = found->second;
      if (achievement->percentComplete < 100.0 && achievement->percentComplete < progress) {
        achievement->showsCompletionBanner = s_ShowCompletionBanner.load();
        achievement->percentComplete = progress;
        toReport = achievement;
      }
    } else {
      toReport = std::make_shared<GKAchievement>(identifier);
      toReport->percentComplete = progress;
      toReport->showsCompletionBanner = s_ShowCompletionBanner.load();
      cache[identifier] = toReport;
    }
  }
  // The report starts after the lock is released, because the mutex is not recursive and a handler
  // run from within the call could need it. The shared reference keeps the achievement alive even
  // if a load replaces the cache meanwhile.
  if (toReport)
    ReportSingleAchievement(toReport);
  else
    QueueGameCenterCallback("ProgressCallbackWrapper", 0);
}

// Indexes the loaded achievements by identifier, sharing the objects rather than copying them. Of
// two with the same identifier the later one stays.
std::unique_ptr<std::map<std::string, GKAchievementRef>> MakeCache(const std::vector<GKAchievementRef>& achievements) {
  auto cache = std::make_unique<std::map<std::string, GKAchievementRef>>();
  for (const GKAchievementRef& achievement : achievements) (*cache)[achievement->identifier] = achievement;
  return cache;
}

std::string ScoreLeaderboardIdentifier(const GKScore& score) { return score.leaderboardIdentifier; }

// Takes the identifier from the player object where the kit has one, otherwise from the score
// itself. A score without a player gives an empty optional.
OptionalText ScorePlayerID(const GKScore& score) {
  if (GKScore::RespondsToPlayer()) return score.player ? score.player->playerID : OptionalText();
  return score.playerID;
}

// Writes one score into a record by slot number, so the slots must keep the order of the managed
// fields. The same code fills a separate record and an element of an array.
void FillScoreData(GameCenterRecord& record, const GKScore& score) {
  // The value as its low and high 32-bit halves.
  record.SetText(0, ScoreLeaderboardIdentifier(score));
  // A value of 4294967301 gives 5 here and 1 in the next slot. The unsigned casts keep the bit
  // pattern of negative values, so -1 gives -1 in both.
  record.SetInt(1, int32_t(uint32_t(uint64_t(score.value))));
  record.SetInt(2, int32_t(uint32_t(uint64_t(score.value) >> 32)));
  record.SetInt(3, int32_t(score.date));
  record.SetText(4, score.formattedValue);
  record.SetText(5, ScorePlayerID(score));
  record.SetInt(6, score.rank);
}

void SetLeaderboardIdentifier(GKLeaderboard& leaderboard, const char* identifier) {
  // identifier or category, by the kit's form: one field here.
  leaderboard.identifier = identifier ? identifier : "";
}

// Calls a method on the managed leaderboard by name, so the names passed in must match the managed
// ones. An exception ends in the local variable and is not passed on, so the caller goes on with
// its next step.
void InvokeOwner(ScriptingObjectPtr owner, const char* method, ScriptingArguments* arguments) {
  ScriptingInvocation invocation;
  invocation.InitByObject(owner, method);
  if (arguments) invocation.arguments = *arguments;
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
}

// Passes on what the leaderboard learned besides the score list. The local player's score is sent
// only when there is one, so the owner gets no SetLocalScore call otherwise; the range and the
// title are always sent, a missing title as an empty string.
void ApplyLeaderboardInfo(const GKLeaderboard& leaderboard, ScriptingObjectPtr owner) {
  if (leaderboard.localPlayerScore) {
    GameCenterRecord record(GcScoreDataClass());
    FillScoreData(record, *leaderboard.localPlayerScore);
    ScriptingArguments arguments;
    // The argument points into the record, which therefore has to stay in scope until the call
    // returns.
    arguments.AddValuePointer(record.Data());
    InvokeOwner(owner, "SetLocalScore", &arguments);
  }
  {
    int32_t maxRange = leaderboard.maxRange;
    ScriptingArguments arguments;
    arguments.AddObject(ScriptingObject::Box(BoxedInt32Class(), &maxRange));
    InvokeOwner(owner, "SetMaxRange", &arguments);
  }
  ScriptingArguments arguments;
  arguments.AddString(leaderboard.title.value_or(std::string()));
  InvokeOwner(owner, "SetTitle", &arguments);
}

/// The managed leaderboard that gets the results (not kept alive by the load), or none.
void LoadLeaderboardScores(const GKLeaderboardRef& leaderboard, ScriptingObjectPtr ownerObject) {
  // The load has a weak handle of its own, separate from the one in the leaderboard record, so
  // disposing of that record does not invalidate it. Zero stands for a load without an owner.
  const uint32_t owner = ownerObject ? CreateScriptingWeakGCHandle(ownerObject) : 0;
  // Capturing the leaderboard keeps it alive until the scores arrive, even when the caller has
  // dropped its own reference.
  leaderboard->LoadScoresWithCompletionHandler([leaderboard, owner](std::vector<GKScoreRef> scores, GKErrorRef error) {
    // The handler may run on a thread the scripting runtime does not know yet, so the managed work
    // sits between Begin and End.
    ScopedThreadAttach attach;
    attach.Begin(Domain());
    ScriptingArrayPtr array =
        ScriptingArray::New(GcScoreDataClass(), kGcScoreDataSize, error ? 0 : int64_t(scores.size()));
    // Null here means either no owner or one already collected, so the code below tests the handle
    // to tell the two apart. With a collected owner, scores that load are delivered to nobody and
    // no callback is queued.
    ScriptingObjectPtr target = owner ? GetScriptingGCHandleTarget(owner) : nullptr;
    if (error) {
      PrintLog("Failed to load scores %s\n", error->localizedDescription.c_str());
      if (owner) QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
    } else {
      for (size_t i = 0; i < scores.size(); ++i) {
        const GKScore& score = *scores[i];
        PrintLog("Nr %d: %s - %s - %s\n", int(i), ScorePlayerID(score).value_or("(null)").c_str(),
                 score.formattedValue.value_or("(null)").c_str(), DateDescription(score.date).c_str());
        // This record writes straight into the array element, so nothing has to be copied back
        // afterwards.
        GameCenterRecord record(GcScoreDataClass(),
                                ScriptingArray::ElementAddress(array, int64_t(i), kGcScoreDataSize));
        FillScoreData(record, score);
      }
      if (target) {
        ScriptingArguments arguments;
        arguments.AddArray(array);
        InvokeOwner(target, "SetScores", &arguments);
        ApplyLeaderboardInfo(*leaderboard, target);
        // Queued after the scores, range and title have been handed over, so the owner is already
        // filled in when the callback is made.
        QueueGameCenterCallback("LeaderboardCallbackWrapper", 1);
      }
    }
    // Without an owner the array itself is the answer, and after an error it is an empty one, so
    // this caller is answered in both cases.
    if (!owner) InvokeGameCenterMethod("ScoreLoaderCallbackWrapper", reinterpret_cast<ScriptingObjectPtr>(array));
    if (owner) FreeScriptingGCHandle(owner);
    attach.End();
  });
}

}  // namespace

// --- achievements --------------------------------------------------------------------------------

void GameCenterBridge::LoadAchievementDescriptions() {
  if (!m_GameKitAvailable) {
    QueueGameCenterCallback("ClearAchievementDescriptions", 0);
    QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
    return;
  }
  GKAchievementDescription::LoadAchievementDescriptionsWithCompletionHandler(
      [](std::vector<GKAchievementDescriptionRef> descriptions, GKErrorRef error) {
        if (error) {
          PrintLog("Failed to load achievement descriptions %s\n", error->localizedDescription.c_str());
          QueueGameCenterCallback("ClearAchievementDescriptions", 0);
          QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
          return;
        }
        ScopedThreadAttach attach;
        attach.Begin(Domain());
        const int32_t n = int32_t(descriptions.size());
        // The count goes first and the descriptions follow by index from 0 to n - 1.
        InvokeGameCenterMethod("ClearAchievementDescriptions", n);
        // Each load counts its own images.
        auto counter = std::make_shared<std::atomic<int32_t>>(0);
        for (int32_t i = 0; i < n; ++i) {
          const GKAchievementDescriptionRef& description = descriptions[size_t(i)];
          GameCenterRecord record(GcAchievementDescriptionDataClass());
          record.SetText(0, description->identifier);
          record.SetText(1, description->title);
          // The image slot starts empty, and the image is sent separately under the same index
          // once it has loaded. That is why the description is handed over before its image is
          // requested.
          record.SetObject(2, nullptr);
          record.SetText(3, description->achievedDescription);
          record.SetText(4, description->unachievedDescription);
          record.SetInt(5, description->hidden ? 1 : 0);
          record.SetInt(6, description->maximumPoints);
          InvokeGameCenterRecordMethod("SetAchievementDescription", record.Data(), i);
          description->LoadImageWithCompletionHandler([i, n, counter](GKImageRef image, GKErrorRef imageError) {
            ScopedThreadAttach imageAttach;
            imageAttach.Begin(Domain());
            // Failed images count as well, or one failure would hold back the final callback for
            // good. Each handler gets a different number: with three descriptions they see 1, 2
            // and 3, and only the one that sees 3 triggers the callback.
            const int32_t done = counter->fetch_add(1) + 1;
            if (!imageError) InvokeGameCenterMethod("SetAchievementDescriptionImage", TextureFromUIImage(image), i);
            if (done == n) {
              counter->store(0);
              QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
            }
            imageAttach.End();
          });
        }
        // With no descriptions no image handler runs, so the callback has to be triggered here.
        if (n == 0) QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
        attach.End();
      });
}

// Each outcome ends in the same callback. Without GameKit or after an error it gets an empty
// array, and a failed load leaves the existing cache as it was.
void GameCenterBridge::LoadAchievements() {
  if (!m_GameKitAvailable) {
    InvokeGameCenterMethod("AchievementCallbackWrapper", reinterpret_cast<ScriptingObjectPtr>(ScriptingArray::New(
                                                             GcAchievementDataClass(), kGcAchievementDataSize, 0)));
    return;
  }
  GKAchievement::LoadAchievementsWithCompletionHandler(
      [](std::vector<GKAchievementRef> achievements, GKErrorRef error) {
        ScopedThreadAttach attach;
        attach.Begin(Domain());
        ScriptingArrayPtr array = nullptr;
        if (error) {
          PrintLog("Failed to load achievements %s\n", error->localizedDescription.c_str());
          array = ScriptingArray::New(GcAchievementDataClass(), kGcAchievementDataSize, 0);
        } else {
          array = ScriptingArray::New(GcAchievementDataClass(), kGcAchievementDataSize, int64_t(achievements.size()));
          {
            std::lock_guard<std::mutex> lock(s_CacheMutex);
            // The cache and the loop below use the same achievement objects. Only the swap of the
            // map needs the lock.
            s_AchievementCache = MakeCache(achievements);
          }
          for (size_t i = 0; i < achievements.size(); ++i) {
            const GKAchievement& achievement = *achievements[i];
            PrintLog("Nr %d: %s - %d - %s\n", int(i), achievement.identifier.c_str(), int(achievement.completed),
                     DateDescription(achievement.lastReportedDate).c_str());
            GameCenterRecord record(GcAchievementDataClass(),
                                    ScriptingArray::ElementAddress(array, int64_t(i), kGcAchievementDataSize));
            record.SetText(0, achievement.identifier);
            record.SetDouble(1, achievement.percentComplete);
            record.SetInt(2, achievement.completed ? 1 : 0);
            record.SetInt(3, achievement.hidden ? 1 : 0);
            record.SetInt(4, int32_t(achievement.lastReportedDate));
          }
        }
        InvokeGameCenterMethod("AchievementCallbackWrapper", reinterpret_cast<ScriptingObjectPtr>(array));
        attach.End();
      });
}

void GameCenterBridge::ReportProgress(const char* identifier, double progress) {
  if (!m_GameKitAvailable) {
    QueueGameCenterCallback("ProgressCallbackWrapper", 0);
    return;
  }
  // Copied because the load handler below may run after the caller's string is gone.
  const std::string id = identifier ? identifier : "";
  bool cached;
  {
    std::lock_guard<std::mutex> lock(s_CacheMutex);
    // The answer stays true after the lock is released, since the cache is never taken away again.
    // The lock must be free before ReportProgressWithCache, which takes it itself.
    cached = s_AchievementCache != nullptr;
  }
  if (cached) {
    ReportProgressWithCache(progress, id);
    return;
  }
  // The first report loads the achievements; when that fails nothing more happens.
  GKAchievement::LoadAchievementsWithCompletionHandler(
      [progress, id](std::vector<GKAchievementRef> achievements, GKErrorRef error) {
        if (error) return;
        {
          std::lock_guard<std::mutex> lock(s_CacheMutex);
          // Another load may have filled the cache while this one was running. That cache is kept,
          // since reports may already have raised progress in it that this older answer lacks.
          if (!s_AchievementCache) s_AchievementCache = MakeCache(achievements);
        }
        ReportProgressWithCache(progress, id);
      });
}

void GameCenterBridge::ResetAllAchievements() {
  if (!m_GameKitAvailable) {
    QueueGameCenterCallback("TriggerResetAchievementCallback", 0);
    return;
  }
  GKAchievement::ResetAchievementsWithCompletionHandler(
      [](GKErrorRef error) { QueueGameCenterCallback("TriggerResetAchievementCallback", error ? 0 : 1); });
}

void GameCenterBridge::ShowDefaultAchievementBanner(bool on) { s_ShowCompletionBanner = on; }

void GameCenterBridge::ShowAchievementsUI() { ShowView(s_AchievementsView, 1); }
// Both arguments are ignored by the function called, so this opens the same page as a request for
// a specific leaderboard.
void GameCenterBridge::ShowLeaderboardUI() { ShowSpecificLeaderboardUI(nullptr, 2); }
void GameCenterBridge::ShowSpecificLeaderboardUI(const char*, int32_t) {
  // The identifier and time scope are not applied: the view opens on the leaderboards page.
  ShowView(s_LeaderboardView, 0);
}

// --- scores --------------------------------------------------------------------------------------

void GameCenterBridge::ReportScore(int64_t score, const char* identifier) {
  if (!m_GameKitAvailable) {
    QueueGameCenterCallback("ScoreCallbackWrapper", 0);
    return;
  }
  auto report = std::make_shared<GKScore>();
  report->leaderboardIdentifier = identifier ? identifier : "";  // either initialiser sets it
  report->value = score;
  auto done = [](GKErrorRef error) { QueueGameCenterCallback("ScoreCallbackWrapper", error ? 0 : 1); };
  // Uses the class method that takes a list where the kit has it, and the score's own method
  // otherwise. Both end in the same handler, so the script sees one callback either way.
  if (GKScore::RespondsToReportScores())
    GKScore::ReportScores({report}, done);
  else
    report->ReportScoreWithCompletionHandler(done);
}

void GameCenterBridge::LoadScores(const char* identifier) {
  if (!m_GameKitAvailable) {
    InvokeGameCenterMethod("ScoreLoaderCallbackWrapper", reinterpret_cast<ScriptingObjectPtr>(ScriptingArray::New(
                                                             GcScoreDataClass(), kGcScoreDataSize, 0)));
    return;
  }
  auto leaderboard = std::make_shared<GKLeaderboard>();
  SetLeaderboardIdentifier(*leaderboard, identifier);
  leaderboard->timeScope = 2;
  // The range is a first rank and a count, so this asks for one entry starting at rank 1.
  leaderboard->range = GKRange{1, 1};
  // The null owner sends the result to the score loader callback instead of a managed leaderboard.
  LoadLeaderboardScores(leaderboard, nullptr);
}

// --- native leaderboard records ------------------------------------------------------------------

struct GameCenterLeaderboard::State {
  std::mutex mutex;
  GKLeaderboardRef leaderboard;
  uint32_t owner = 0;  // weak GC handle: the managed leaderboard owns this record
  bool waitingForPlayers = false;
  // Set when a query arrives during the player lookup. There is one set of query fields, so a
  // later query replaces the parked one.
  bool queryPending = false;
  std::string identifier;
  int32_t from = 0, count = 0, playerScope = 0, timeScope = 0;

  // Copies the stored query to the leaderboard and starts the load. The leaderboard must exist by
  // then, which both callers make sure of.
  void ApplyQueryAndLoad() {
    // Called with the lock held. Without GameKit the load answers at once that it failed.
    if (!GameKitClass("GKLeaderboard")) {
      QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
      return;
    }
    SetLeaderboardIdentifier(*leaderboard, identifier.c_str());
    leaderboard->timeScope = timeScope;
    leaderboard->playerScope = playerScope;
    leaderboard->range = GKRange{from, count};
    LoadLeaderboardScores(leaderboard, owner ? GetScriptingGCHandleTarget(owner) : nullptr);
  }
};

GameCenterLeaderboard::GameCenterLeaderboard() : m_State(std::make_shared<State>()) {}
GameCenterLeaderboard::~GameCenterLeaderboard() { Dispose(); }

// Only makes an empty leaderboard; nothing is requested until SetQuery is called.
void GameCenterLeaderboard::LoadScores() {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  m_State->leaderboard = std::make_shared<GKLeaderboard>();
}

// Limits the leaderboard to the given players. Where the kit cannot look players up, the
// identifiers go straight into the leaderboard, which is then ready for a query at once.
void GameCenterLeaderboard::LoadScoresWithUsers(ScriptingArrayPtr ids) {
  std::vector<std::string> players = StringArrayToNSArray(ids);
  std::lock_guard<std::mutex> lock(m_State->mutex);
  if (!GameKitClass("GKPlayer") || !GKPlayer::RespondsToLoadPlayersForIdentifiers()) {
    m_State->leaderboard = std::make_shared<GKLeaderboard>(players);
    return;
  }
  // The leaderboard is made once the players arrive, and the query applied there.
  m_State->waitingForPlayers = true;
  // A weak reference, so a lookup still running does not keep the record alive. If the record has
  // gone, the handler does nothing.
  std::weak_ptr<State> weak = m_State;
  GKPlayer::LoadPlayersForIdentifiers(players, [weak](GKPlayerList loaded, GKErrorRef error) {
    std::shared_ptr<State> state = weak.lock();
    if (!state) return;
    ScopedThreadAttach attach;
    attach.Begin(Domain());
    std::lock_guard<std::mutex> stateLock(state->mutex);
    if (error) {
      PrintLog("Failed to init leaderboard with player ids %s\n", error->localizedDescription.c_str());
      // A failed lookup falls back to a leaderboard without a player list, so a parked query is
      // still carried out.
      state->leaderboard = std::make_shared<GKLeaderboard>();
    } else {
      std::vector<std::string> loadedIds;
      // Players without an identifier are left out: of three loaded with one lacking it, two go
      // into the leaderboard.
      for (const GKPlayerRef& player : loaded)
        if (player->playerID) loadedIds.push_back(*player->playerID);
      state->leaderboard = std::make_shared<GKLeaderboard>(loadedIds);
    }
    state->waitingForPlayers = false;
    if (state->queryPending) {
      state->queryPending = false;
      state->ApplyQueryAndLoad();
    }
  });
}

void GameCenterLeaderboard::SetOwner(ScriptingObjectPtr owner) {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  // The old handle is freed before it is overwritten, or it would leak. A null owner leaves zero,
  // which means none.
  if (m_State->owner) FreeScriptingGCHandle(m_State->owner);
  m_State->owner = owner ? CreateScriptingWeakGCHandle(owner) : 0;
}

// Stores the query, then does one of three things: parks it while the players are being looked up,
// leaves it unsent when no leaderboard has been made, or starts the load at once.
void GameCenterLeaderboard::SetQuery(const char* identifier, int32_t from, int32_t count, int32_t playerScope,
                                     int32_t timeScope) {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  State& s = *m_State;
  s.identifier = identifier ? identifier : "";
  s.from = from, s.count = count, s.playerScope = playerScope, s.timeScope = timeScope;
  if (s.waitingForPlayers) {
    s.queryPending = true;
    return;
  }
  if (!s.leaderboard) return;
  s.ApplyQueryAndLoad();
}

// The wait for players counts as loading although no leaderboard may exist yet. With neither a
// wait nor a leaderboard the answer is false.
bool GameCenterLeaderboard::IsLoading() const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  return m_State->waitingForPlayers || (m_State->leaderboard && m_State->leaderboard->IsLoading());
}

// May be called more than once, as the destructor calls it again: the handle is zeroed after it is
// freed. A score load already running holds its own leaderboard reference and handle, so it still
// finishes.
void GameCenterLeaderboard::Dispose() {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  m_State->leaderboard.reset();
  // A player lookup that finishes later finds no parked query and so starts no load.
  m_State->queryPending = false;
  if (m_State->owner) FreeScriptingGCHandle(m_State->owner);
  m_State->owner = 0;
}
