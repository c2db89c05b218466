/*
 * Turns the managed platform's login, friend and user requests into GameKit calls, and hands the
 * results back by invoking static managed methods by name. A request goes from a GameCenterBridge
 * method through a GameKit completion handler, which builds managed records and textures and
 * passes them on through Invoke. Per-user data and images are delivered at once on the handler's
 * thread, while the notice that a load has ended is queued for the player loop. The handlers
 * depend on the domain and class pointers that the GameCenterBridge constructor fills in, so the
 * bridge must exist before a request starts.
 */
#include "Runtime/Platform/iOS/GameCenter/GameCenterBridge.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "Platform/GameKit/GameKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterInternal.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace {

// --- GameKit -------------------------------------------------------------------------------------

bool s_GameKitTried = false;
// Stays false after a failed load, and LoadGameKit then keeps answering false without trying
// again.
bool s_GameKitLoaded = false;

// --- the callback queue --------------------------------------------------------------------------

struct QueuedCallback {
  // Only the pointer is kept, not the text, so the name must outlive its time in the queue.
  const char* method;
  int32_t value;
};
// Marks a call without an int argument. Invoke compares against it, so a real value of -1000
// cannot be passed on.
constexpr int32_t kNoArgument = -1000;

// Filled from completion handlers on other threads and emptied from the front by
// DeliverPendingGameCenterCallback, so entries run in the order they were queued.
struct CallbackQueue {
  Mutex mutex;
  std::deque<QueuedCallback> entries;
};
// Made by the module's static initialiser, destroyed at exit.
CallbackQueue s_Queue;

// Set by the GameCenterBridge constructor and needed by each thread attach below.
ScriptingDomainPtr s_Domain = nullptr;
// Both pointers start out null, and presenting or dismissing a view does nothing until a host is
// installed.
GameCenterViewHost s_ViewHost;

struct ManagedClasses {
  ScriptingClassPtr platform = nullptr, userProfile = nullptr, achievement = nullptr, description = nullptr,
                    score = nullptr, int32 = nullptr;
};
ManagedClasses s_Classes;

// A value record's recorded field offsets count the boxed form's header.
constexpr int32_t kBoxedHeaderSize = 16;

enum class ArgumentKind { kNone, kObject, kRecord };

// The common end of the invokers: attaches the thread, builds the argument list and runs the
// static method. The object or record goes in first and the int last, so "SetUserImage" receives
// (texture, index). The managed method's parameters must follow that order.
void Invoke(const char* method, ArgumentKind kind, void* argument, int32_t value) {
  ScopedThreadAttach attach;
  attach.Begin(s_Domain);
  // The class is null until the bridge has been constructed, or when its lookup found nothing. The
  // call is then dropped without a report.
  if (s_Classes.platform) {
    ScriptingInvocation invocation;
    invocation.InitByClass(s_Classes.platform, method);
    if (kind == ArgumentKind::kObject) invocation.arguments.AddObject(static_cast<ScriptingObjectPtr>(argument));
    if (kind == ArgumentKind::kRecord) invocation.arguments.AddValuePointer(argument);
    if (value != kNoArgument) invocation.arguments.AddInt(value);
    // Takes an exception thrown by the managed method. It is not examined, so a failing callback
    // does not stop the native code that follows.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
  }
  attach.End();
}

// --- player loading ------------------------------------------------------------------------------

using FriendRule = std::function<int32_t(const GKPlayer&)>;

// Ends a load with the notice that fits it: condition 1 means friends, whose wrapper gets the
// argument 1, and other values mean users, whose wrapper gets none. It is queued rather than
// invoked, so the managed side hears of it from the player loop.
void TriggerUsersLoaded(int32_t condition) {
  if (condition == 1)
    QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 1);
  else
    QueueGameCenterCallback("TriggerUsersCallbackWrapper");
}

/// Each load counts its own photos: loads in flight do not mix their counts.
void LoadUserPhoto(const GKPlayerRef& player, int32_t condition, int32_t index, int32_t total,
                   const std::shared_ptr<std::atomic<int32_t>>& counter) {
  // The handler copies the shared pointer, so the counter lives until the last photo handler of
  // this load is gone, long after ProcessUsers has returned.
  player->LoadPhotoForSize(0, [condition, index, total, counter](GKImageRef photo, GKErrorRef error) {
    ScopedThreadAttach attach;
    attach.Begin(s_Domain);
    // A failed photo still yields a blank texture and still counts below, so one bad photo cannot
    // hold up the end of the load.
    ScriptingObjectPtr texture = TextureFromPhoto(photo, error);
    InvokeGameCenterMethod(condition == 1 ? "SetFriendImage" : "SetUserImage", texture, index);
    // Handlers may finish in any order and on different threads, and the atomic add lets exactly
    // one of them see the total. With total 3 the sums are 1, 2 and 3, and only the handler that
    // gets 3 sends the notice. The image is handed over before counting, so all images have been
    // delivered by then.
    if (counter->fetch_add(1) + 1 == total) {
      counter->store(0);
      TriggerUsersLoaded(condition);
    }
    attach.End();
  });
}

// Publishes a player list in a fixed order: the clear call with the new size, then for each player
// its record followed by its photo request. The rule supplies the friend mark, so one routine
// serves friends, users on the newer kit and users on the older one.
void ProcessUsers(const GKPlayerList& players, int32_t condition, const FriendRule& rule) {
  // Invoke attaches only for its own call, but the strings and textures made for the records need
  // the managed runtime as well.
  ScopedThreadAttach attach;
  attach.Begin(s_Domain);
  const int32_t n = int32_t(players.size());
  InvokeGameCenterMethod(condition == 1 ? "ClearFriends" : "ClearUsers", n);
  auto counter = std::make_shared<std::atomic<int32_t>>(0);
  for (int32_t i = 0; i < n; ++i) {
    const GKPlayer& player = *players[size_t(i)];
    // The field numbers are positions in the managed class's declaration: 0 alias, 1 player id, 2
    // friend mark, 3 image. Reordering the managed fields would put values in the wrong places.
    GameCenterRecord record(s_Classes.userProfile);
    record.SetText(0, player.alias);
    record.SetText(1, player.playerID);
    record.SetInt(2, rule(player));
    // A placeholder that stands until the photo handler delivers the real image for the same
    // index.
    record.SetObject(3, CreateBlankUserTexture());
    InvokeGameCenterRecordMethod(condition == 1 ? "SetFriends" : "SetUser", record.Data(), i);
    LoadUserPhoto(players[size_t(i)], condition, i, n, counter);
  }
  // With no players there is no photo handler to reach the total, so the notice has to be sent
  // here.
  if (n == 0) TriggerUsersLoaded(condition);
  attach.End();
}

// Marks each user as friend or not by looking the id up in the local player's friend list. An
// empty friend list, such as after a failed friend query, leaves every user marked 0.
void ProcessNonFriendUsersUsingNewAPI(const GKPlayerList& players, const GKPlayerList& friends) {
  std::vector<std::string> ids;
  for (const GKPlayerRef& player : friends)
    if (player->playerID) ids.push_back(*player->playerID);
  // binary_search needs sorted ids. Friends "b", "a", "b" become "a", "b", so player "b" is marked
  // 1 and player "c" 0.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  ProcessUsers(players, 0, [ids](const GKPlayer& player) {
    return int32_t(player.playerID && std::binary_search(ids.begin(), ids.end(), *player.playerID));
  });
}

// Each way through ends in TriggerUsersLoaded, directly or through ProcessUsers, so the managed
// side gets its notice even for an empty request or a failed query.
void LoadUserIds(const std::vector<std::string>& ids, int32_t condition) {
  if (ids.empty()) {
    TriggerUsersLoaded(condition);
    return;
  }
  GKPlayer::LoadPlayersForIdentifiers(ids, [condition](GKPlayerList players, GKErrorRef error) {
    if (players.empty() || error) {
      TriggerUsersLoaded(condition);
      return;
    }
    // The ids came from the friend list itself, so each player is a friend and no second lookup is
    // needed.
    if (condition == 1) {
      ProcessUsers(players, 1, [](const GKPlayer&) { return 1; });
      return;
    }
    auto local = GKLocalPlayer::LocalPlayer();
    // The newer kit gives friends as player objects, which takes a second query before the users
    // can be marked. The older one carries the mark on the player.
    if (local->RespondsToLoadFriendPlayers()) {
      local->LoadFriendPlayersWithCompletionHandler(
          [players](GKPlayerList friends, GKErrorRef) { ProcessNonFriendUsersUsingNewAPI(players, friends); });
    } else {
      ProcessUsers(players, 0, [](const GKPlayer& player) { return int32_t(player.isFriend); });
    }
  });
}

// Where the kit returns friend players, one query is enough. Otherwise it returns only ids, and
// LoadUserIds fetches the players with condition 1.
void LoadFriendsOfLocalPlayer() {
  auto local = GKLocalPlayer::LocalPlayer();
  if (local->RespondsToLoadFriendPlayers()) {
    local->LoadFriendPlayersWithCompletionHandler(
        [](GKPlayerList friends, GKErrorRef) { ProcessUsers(friends, 1, [](const GKPlayer&) { return 1; }); });
  } else {
    local->LoadFriendsWithCompletionHandler([](std::vector<std::string> ids, GKErrorRef) { LoadUserIds(ids, 1); });
  }
}

}  // namespace

// --- GameKit and shared helpers ------------------------------------------------------------------

bool LoadGameKit() {
  if (!s_GameKitTried) {
    // Tried once: a missing framework is never looked for again.
    s_GameKitTried = true;
    s_GameKitLoaded = LoadGameKitBundle("/System/Library/Frameworks/GameKit.framework");
  }
  return s_GameKitLoaded;
}

// The load comes first, and the && skips the class lookup when the framework is absent.
bool GameKitClass(const char* name) { return LoadGameKit() && GameKitClassExists(name); }

// Reads the field offsets of the class once, in the order GetFields lists them. Recorded offsets
// include the 16-byte header, so 16 becomes 0 and 24 becomes 8 within the bare data. A null class
// leaves the offset list empty, which turns the setters into no-ops.
GameCenterRecord::GameCenterRecord(ScriptingClassPtr klass, void* inPlace)
    : m_Class(klass), m_Data(inPlace ? inPlace : m_Buffer) {
  if (!klass) return;
  ScriptingFieldList fields;
  ScriptingClass::GetFields(klass, fields);
  // A value record's offsets count the boxed header.
  for (ScriptingFieldPtr field : fields.fields)
    m_Offsets.push_back(ScriptingField::GetOffset(field) - kBoxedHeaderSize);
}

// Gives null for a field number outside the class, and the setters then write nothing.
void* GameCenterRecord::FieldAddress(int32_t field) {
  if (field < 0 || size_t(field) >= m_Offsets.size()) return nullptr;
  return static_cast<uint8_t*>(m_Data) + m_Offsets[size_t(field)];
}
// Missing text is written as a null reference, which keeps it distinct from an empty string.
void GameCenterRecord::SetText(int32_t field, const OptionalText& text) {
  SetObject(field,
            text ? reinterpret_cast<ScriptingObjectPtr>(CreateScriptingStringFromUTF8(text->c_str(), text->size()))
                 : nullptr);
}
void GameCenterRecord::SetInt(int32_t field, int32_t value) {
  if (void* address = FieldAddress(field)) std::memcpy(address, &value, sizeof value);
}
void GameCenterRecord::SetInt64(int32_t field, int64_t value) {
  if (void* address = FieldAddress(field)) std::memcpy(address, &value, sizeof value);
}
void GameCenterRecord::SetDouble(int32_t field, double value) {
  if (void* address = FieldAddress(field)) std::memcpy(address, &value, sizeof value);
}
// Stores the reference itself, pointer-sized, not the object's contents.
void GameCenterRecord::SetObject(int32_t field, ScriptingObjectPtr object) {
  if (void* address = FieldAddress(field)) std::memcpy(address, &object, sizeof object);
}

ScriptingClassPtr GameCenterPlatformClass() { return s_Classes.platform; }
ScriptingClassPtr GcUserProfileDataClass() { return s_Classes.userProfile; }
ScriptingClassPtr GcAchievementDataClass() { return s_Classes.achievement; }
ScriptingClassPtr GcAchievementDescriptionDataClass() { return s_Classes.description; }
ScriptingClassPtr GcScoreDataClass() { return s_Classes.score; }
ScriptingClassPtr BoxedInt32Class() { return s_Classes.int32; }
ScriptingDomainPtr GameCenterDomain() { return s_Domain; }

namespace {
// Makes an ARGB32 texture of the given size, or null when its storage cannot be set up. The
// half-made object is destroyed in that case, so callers have nothing to release.
Texture2D* NewUserTexture(int32_t width, int32_t height) {
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  texture->ResetToDefaults();
  if (!texture->InitTexture(width, height, kTexFormatARGB32, 0, 1, -1, 0)) {
    DestroyObject(texture);
    return nullptr;
  }
  return texture;
}
}  // namespace

ScriptingObjectPtr CreateBlankUserTexture() {
  Texture2D* texture = NewUserTexture(76, 76);
  return texture ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

// Allocates at the image's size and then fills the texture from its PNG bytes. The result is null
// for a missing image or a failed allocation.
ScriptingObjectPtr TextureFromUIImage(const GKImageRef& image) {
  if (!image) return nullptr;
  Texture2D* texture = NewUserTexture(int32_t(image->width), int32_t(image->height));
  if (!texture) return nullptr;
  texture->LoadImageFromMemory(image->png.data(), image->png.size(), false, false);
  return GetOrCreateScriptingWrapper(texture);
}

// Only an error without a photo gives the blank texture. A photo that arrives along with an error
// is still used, and neither photo nor error gives null.
ScriptingObjectPtr TextureFromPhoto(const GKImageRef& photo, const GKErrorRef& error) {
  if (!error || photo) return TextureFromUIImage(photo);
  return CreateBlankUserTexture();
}

std::vector<std::string> StringArrayToNSArray(ScriptingArrayPtr ids) {
  std::vector<std::string> texts;
  const int32_t count = GetManagedArrayLength(ids);
  for (int32_t i = 0; i < count; ++i) {
    // A null element still takes its place in the result, so positions match those of the managed
    // array.
    ScriptingStringPtr text = ScriptingArray::GetStringElement(ids, i);
    texts.push_back(text ? ScriptingStringToUTF8(text) : std::string());
  }
  return texts;
}

void SetGameCenterFocus(bool focused) { SetPlayerFocus(focused); }
void PresentGameCenterView(ViewController* controller) {
  if (s_ViewHost.present) s_ViewHost.present(controller);
}
void DismissGameCenterView(ViewController* controller) {
  if (s_ViewHost.dismiss) s_ViewHost.dismiss(controller);
}
void SetGameCenterViewHost(const GameCenterViewHost& host) { s_ViewHost = host; }

// --- queue and invokers --------------------------------------------------------------------------

void QueueGameCenterCallback(const char* method, int32_t value) {
  MutexLock lock(s_Queue.mutex);
  s_Queue.entries.push_back({method, value});
}
void QueueGameCenterCallback(const char* method) { QueueGameCenterCallback(method, kNoArgument); }

void DeliverPendingGameCenterCallback() {
  // The lock stays held while the method runs; it is recursive, so a callback may queue more,
  // which wait for later frames.
  MutexLock lock(s_Queue.mutex);
  // Looked at under the lock, and an empty queue costs a frame nothing more.
  if (s_Queue.entries.empty()) return;
  // Copied out, so the values stay valid whatever the callback does to the queue.
  const QueuedCallback entry = s_Queue.entries.front();
  if (entry.method) Invoke(entry.method, ArgumentKind::kNone, nullptr, entry.value);
  // Removed only after the method has run, so the running entry still counts as pending. Callbacks
  // queued meanwhile go to the back, which leaves this one at the front to be popped.
  s_Queue.entries.pop_front();
}

size_t GetPendingGameCenterCallbackCount() {
  MutexLock lock(s_Queue.mutex);
  return s_Queue.entries.size();
}

void InvokeGameCenterMethod(const char* method) { Invoke(method, ArgumentKind::kNone, nullptr, kNoArgument); }
void InvokeGameCenterMethod(const char* method, int32_t value) { Invoke(method, ArgumentKind::kNone, nullptr, value); }
void InvokeGameCenterMethod(const char* method, ScriptingObjectPtr object) {
  Invoke(method, ArgumentKind::kObject, object, kNoArgument);
}
void InvokeGameCenterMethod(const char* method, ScriptingObjectPtr object, int32_t value) {
  Invoke(method, ArgumentKind::kObject, object, value);
}
void InvokeGameCenterRecordMethod(const char* method, void* record, int32_t value) {
  Invoke(method, ArgumentKind::kRecord, record, value);
}

// --- the bridge ----------------------------------------------------------------------------------

GameCenterBridge& GameCenterBridge::Instance() {
  // Allocated and not deleted, so the pointer that login handlers capture stays valid until the
  // process ends.
  static GameCenterBridge* s_Bridge = new GameCenterBridge;
  return *s_Bridge;
}

GameCenterBridge::GameCenterBridge() {
  // Asking for the class also triggers the one load of GameKit. The answer is kept for the
  // bridge's lifetime and guards its calls into the kit.
  m_GameKitAvailable = GameKitClass("GKLocalPlayer");
  s_Domain = GetScriptingDomain();
  // The managed classes, looked up once here on the main thread: completion handlers on other
  // threads only read them.
  const CoreScriptingClasses& classes = GetCoreScriptingClasses();
  s_Classes.platform = classes.socialPlatformsGameCenterGameCenterPlatform;
  s_Classes.userProfile = classes.socialPlatformsGameCenterGcUserProfileData;
  s_Classes.achievement = classes.socialPlatformsGameCenterGcAchievementData;
  s_Classes.description = classes.socialPlatformsGameCenterGcAchievementDescriptionData;
  s_Classes.score = classes.socialPlatformsGameCenterGcScoreData;
  s_Classes.int32 = FindScriptingClass("mscorlib.dll", "System", "Int32");
}

namespace {
// The last step of a successful login: the image is stored before the callback is queued, so
// managed code that asks for the user image in that callback finds it. A failed photo does not
// fail the login, and the answer is still 1.
void OnLocalPlayerPhoto(GKImageRef photo, GKErrorRef error) {
  ScopedThreadAttach attach;
  attach.Begin(s_Domain);
  ScriptingObjectPtr texture = TextureFromPhoto(photo, error);
  GameCenterBridge::Instance().StoreLocalPlayerImage(texture);
  QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
  attach.End();
}
}  // namespace

// Keeps the texture alive through a GC handle, freeing the previous handle first so that at most
// one is held. Handle 0 stands for no image.
void GameCenterBridge::StoreLocalPlayerImage(ScriptingObjectPtr texture) {
  if (m_LocalPlayerImage) FreeScriptingGCHandle(m_LocalPlayerImage);
  m_LocalPlayerImage = texture ? CreateScriptingGCHandle(texture) : 0;
}

// Handles one report of the login. With a view controller the login is still open, so no answer is
// sent and a later report must settle it. Without one the login has ended: an authenticated player
// leads to the photo load, and anything else queues the answer 0.
void GameCenterBridge::OnAuthenticateResult(const std::shared_ptr<GKLocalPlayer>& player,
                                            ViewController* viewController) {
  if (viewController) {
    // GameKit wants its login view: shown over the game, which loses focus meanwhile.
    PresentGameCenterView(viewController);
    m_LoginViewShown = true;
    SetGameCenterFocus(false);
    return;
  }
  // Focus is given back only if this bridge took it, so a login that needed no view leaves the
  // focus alone.
  if (m_LoginViewShown) {
    SetGameCenterFocus(true);
    m_LoginViewShown = false;
  }
  if (player && player->IsAuthenticated())
    player->LoadPhotoForSize(0, &OnLocalPlayerPhoto);
  else
    QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
}

// Missing GameKit and a player who is already signed in are answered at once on the calling
// thread. Otherwise the answer arrives later through OnAuthenticateResult and the queue.
void GameCenterBridge::Authenticate() {
  if (!m_GameKitAvailable) {
    InvokeGameCenterMethod("AuthenticateCallbackWrapper", 0);
    return;
  }
  auto local = GKLocalPlayer::LocalPlayer();
  if (local->IsAuthenticated()) {
    InvokeGameCenterMethod("AuthenticateCallbackWrapper", 1);
    return;
  }
  // The handlers hold the player weakly, so they do not keep it alive themselves. If it is gone,
  // lock() gives null, which counts as not authenticated.
  std::weak_ptr<GKLocalPlayer> weak = local;
  if (local->RespondsToSetAuthenticateHandler()) {
    local->SetAuthenticateHandler([this, weak](ViewController* viewController, GKErrorRef) {
      OnAuthenticateResult(weak.lock(), viewController);
    });
  } else {
    // This older call has no view controller to pass on, so null sends OnAuthenticateResult
    // straight to the outcome.
    local->AuthenticateWithCompletionHandler([this, weak](GKErrorRef) { OnAuthenticateResult(weak.lock(), nullptr); });
  }
}

bool GameCenterBridge::IsAuthenticated() const {
  return m_GameKitAvailable && GKLocalPlayer::LocalPlayer()->IsAuthenticated();
}
std::string GameCenterBridge::GetUserName() const {
  if (!m_GameKitAvailable) return std::string();
  return GKLocalPlayer::LocalPlayer()->alias.value_or(std::string());
}
std::string GameCenterBridge::GetUserID() const {
  if (!m_GameKitAvailable) return std::string();
  return GKLocalPlayer::LocalPlayer()->playerID.value_or(std::string());
}
bool GameCenterBridge::IsUnderage() const { return m_GameKitAvailable && GKLocalPlayer::LocalPlayer()->IsUnderage(); }

// Answers the stored photo while the player is signed in. Otherwise, or when the handle no longer
// leads to an object, it makes a blank texture and stores that, which replaces whatever image was
// kept before.
ScriptingObjectPtr GameCenterBridge::GetUserImage() {
  if (IsAuthenticated() && m_LocalPlayerImage) {
    if (ScriptingObjectPtr image = GetScriptingGCHandleTarget(m_LocalPlayerImage)) return image;
  }
  ScriptingObjectPtr blank = CreateBlankUserTexture();
  StoreLocalPlayerImage(blank);
  return blank;
}

// Without a signed-in player the refusal, 0, is invoked at once, whereas a finished load reports
// through the queue.
void GameCenterBridge::LoadFriends() {
  if (IsAuthenticated())
    LoadFriendsOfLocalPlayer();
  else
    InvokeGameCenterMethod("FriendsCallbackWrapper", 0);
}

void GameCenterBridge::LoadUsers(ScriptingArrayPtr ids) {
  if (!m_GameKitAvailable) {
    // Still sends the end notice, through the queue, so a caller waiting for users is not left
    // without an answer.
    TriggerUsersLoaded(0);
    return;
  }
  // The ids are copied to native strings here, so the asynchronous load does not hold on to the
  // managed array.
  LoadUserIds(StringArrayToNSArray(ids), 0);
}
