// The managed Game Center platform: its requests keep one pending callback per kind and go to
// the platform's bridge through the internal calls; its answering methods rebuild what the
// bridge delivers into social records and call the pending callbacks.
#include "Managed/Engine/GameCenter.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/SocialPlatforms.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterBridge.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace GC = VeltoEngine::SocialPlatforms::GameCenter;
namespace SP = VeltoEngine::SocialPlatforms;

namespace {
ManagedString* GcNewString(const std::string& text) { return CreateScriptingStringFromUTF8(text.data(), text.size()); }

// The ticks of 1970-01-01 00:00:00 from 0001-01-01, in 100-nanosecond units.
constexpr int64_t kUnixEpochTicks = 621355968000000000LL;

// Turns Unix seconds into a DateTime by adding them to the epoch as ticks, so 86400 gives
// 621356832000000000, which is 1970-01-02. The two top bits of dateData hold the DateTime kind and
// stay zero, meaning unspecified.
System::DateTime DateFromUnixSeconds(int32_t seconds) {
  System::DateTime date{};
  // The widening must come before the multiplication, because in 32 bits the product would
  // overflow past 214 seconds.
  date.dateData = uint64_t(kUnixEpochTicks + int64_t(seconds) * 10000000LL);
  return date;
}

void LogGameCenter(const char* text) { VeltoEngine::Debug::Log(MakeManagedString(text)); }

// Builds a new managed array by calling the given conversion method on each element. The callers
// differ only in the record types and the method pointer they pass.
template <class R, class D>
ManagedArrayOf<R*>* ConvertAll(ManagedArrayOf<D>* data, R* (D::*convert)() const) {
  // Null data counts as empty, so callers get a zero-length array and never null.
  const int32_t count = data ? data->Length() : 0;
  auto* records = ManagedArrayOf<R*>::New(count);
  for (int32_t i = 0; i < count; ++i) (*records)[i] = (data->Data()[i].*convert)();
  return records;
}

/// Whether the index lies in the cache; an index outside it (or no cache) is logged.
template <class R>
bool InRange(ManagedArrayOf<R*>* cache, int32_t number, const char* list) {
  // Valid indexes run from 0 to Length - 1. With five friends, index 4 passes, while index 5 logs
  // "Game Center: index 5 is outside the friends delivered".
  if (cache && number >= 0 && number < cache->Length()) return true;
  LogGameCenter(
      (std::string("Game Center: index ") + std::to_string(number) + " is outside the " + list + " delivered").c_str());
  return false;
}

// Lets a request be made without a callback. It returns void, so the guarded requests can return
// its call directly in one statement.
template <class A>
void CallIfSet(A* callback, bool value) {
  if (callback) callback->Invoke(value);
}
}  // namespace

namespace VeltoEngine::SocialPlatforms::GameCenter {

// --- conversions ---------------------------------------------------------------------------------

SP::SocialUserRecord* GcUserProfileData::ToUserRecord() const {
  // The strings and the image are shared with the delivered data by reference, not copied.
  auto* record = RuntimeApi::New<SP::SocialUserRecord>();
  record->m_UserName = userName;
  record->m_ID = userID;
  // Only the value 1 marks a friend, whereas the hidden and completed flags of the other
  // conversions accept any nonzero value.
  record->m_IsFriend = isFriend == 1;
  // The delivered data is not consulted for a state, so a new record starts as Offline.
  record->m_State = SP::SocialUserState::Offline;
  record->m_Image = image;
  return record;
}

SP::SocialAchievementInfo* GcAchievementDescriptionData::ToAchievementInfo() const {
  auto* info = RuntimeApi::New<SP::SocialAchievementInfo>();
  info->m_Identifier = m_Identifier;
  info->m_Title = m_Title;
  info->m_Image = m_Image;
  info->m_AchievedDescription = m_AchievedDescription;
  info->m_UnachievedDescription = m_UnachievedDescription;
  info->m_Hidden = m_Hidden != 0;
  info->m_Points = m_Points;
  return info;
}

SP::SocialAchievement* GcAchievementData::ToAchievement() const {
  auto* achievement = RuntimeApi::New<SP::SocialAchievement>();
  achievement->m_Identifier = m_Identifier;
  achievement->m_PercentCompleted = m_PercentCompleted;
  achievement->m_Completed = m_Completed != 0;
  achievement->m_Hidden = m_Hidden != 0;
  // The delivered date is in Unix seconds and the record wants a DateTime.
  achievement->m_LastReportedDate = DateFromUnixSeconds(m_LastReportedDate);
  return achievement;
}

SP::SocialScore* GcScoreData::ToScore() const {
  // The category and the value go in through the constructor, and the fields after it are filled
  // in directly.
  auto* score = RuntimeApi::New<SP::SocialScore>(m_Category, Value());
  score->m_PlayerID = m_PlayerID;
  score->m_Date = DateFromUnixSeconds(m_Date);
  score->m_FormattedValue = m_FormattedValue;
  score->m_Rank = m_Rank;
  return score;
}

// --- the local user and the guard ----------------------------------------------------------------

SP::SocialLocalUser* GameCenterPlatform::EnsureLocalUser() {
  // The user is created on first use, so callers can dereference the result without a null check.
  if (!localPlayer) localPlayer = RuntimeApi::New<SP::SocialLocalUser>();
  // The user is refreshed only while it still carries the default ID. Once PopulateLocalUser has
  // stored a real one, later calls skip the bridge queries for name, ID and image.
  if (Internal_Authenticated() && ManagedStrings::EqualsUTF8(localPlayer->m_ID, SP::SocialUserRecord::kDefaultID))
    PopulateLocalUser();
  return localPlayer;
}

void GameCenterPlatform::PopulateLocalUser() {
  // AuthenticateCallbackWrapper calls this directly, without EnsureLocalUser, so it must be able
  // to create the user itself.
  if (!localPlayer) localPlayer = RuntimeApi::New<SP::SocialLocalUser>();
  // The existing object is updated in place, so script code that already holds the local user sees
  // the new values.
  SP::SocialLocalUser* user = localPlayer;
  user->m_Authenticated = Internal_Authenticated();
  user->m_UserName = Internal_UserName();
  user->m_ID = Internal_UserID();
  user->m_Underage = Internal_Underage();
  user->m_Image = Internal_UserImage();
}

// Guards the requests that need a signed-in player. It reads the flag PopulateLocalUser last
// stored on the local user, and logs a message when it is false.
bool GameCenterPlatform::VerifyAuthentication() {
  if (EnsureLocalUser()->m_Authenticated) return true;
  LogGameCenter(kNotAuthenticatedMessage);
  return false;
}

// --- requests ------------------------------------------------------------------------------------

void GameCenterPlatform::Authenticate(System::ActionOf<bool>* callback) {
  // The callback is stored before the bridge is called, so it is already in place if the answer
  // arrives during that call. The other requests keep the same order. Each kind has one slot, so a
  // newer request replaces the callback of an earlier one.
  pendingAuthentication = callback;
  Internal_Authenticate();
}

// Goes to the bridge without VerifyAuthentication, as Authenticate and ResetAllAchievements do.
void GameCenterPlatform::LoadFriends(System::ActionOf<bool>* callback) {
  pendingFriends = callback;
  Internal_LoadFriends();
}

void GameCenterPlatform::LoadUsers(ManagedArrayOf<ManagedString*>* userIDs,
                                   System::ActionOf<ManagedArrayOf<SP::SocialUserRecord*>*>* callback) {
  if (!VerifyAuthentication()) {
    // An unauthenticated caller is answered at once with an empty array, not null. The pending
    // slot is untouched, so a callback already waiting there is kept.
    if (callback) callback->Invoke(ManagedArrayOf<SP::SocialUserRecord*>::New(0));
    return;
  }
  pendingUsers = callback;
  Internal_LoadUsers(userIDs);
}

void GameCenterPlatform::LoadAchievementDescriptions(
    System::ActionOf<ManagedArrayOf<SP::SocialAchievementInfo*>*>* callback) {
  if (!VerifyAuthentication()) {
    if (callback) callback->Invoke(ManagedArrayOf<SP::SocialAchievementInfo*>::New(0));
    return;
  }
  pendingDescriptions = callback;
  Internal_LoadAchievementDescriptions();
}

void GameCenterPlatform::LoadAchievements(System::ActionOf<ManagedArrayOf<SP::SocialAchievement*>*>* callback) {
  if (!VerifyAuthentication()) {
    if (callback) callback->Invoke(ManagedArrayOf<SP::SocialAchievement*>::New(0));
    return;
  }
  pendingAchievements = callback;
  Internal_LoadAchievements();
}

void GameCenterPlatform::ReportProgress(ManagedString* id, double progress, System::ActionOf<bool>* callback) {
  // Reports have no records to return, so a refusal is answered with false.
  if (!VerifyAuthentication()) return CallIfSet(callback, false);
  pendingProgress = callback;
  Internal_ReportProgress(id, progress);
}

void GameCenterPlatform::ReportScore(int64_t score, ManagedString* board, System::ActionOf<bool>* callback) {
  if (!VerifyAuthentication()) return CallIfSet(callback, false);
  pendingScoreReport = callback;
  Internal_ReportScore(score, board);
}

void GameCenterPlatform::LoadScores(ManagedString* category,
                                    System::ActionOf<ManagedArrayOf<SP::SocialScore*>*>* callback) {
  if (!VerifyAuthentication()) {
    if (callback) callback->Invoke(ManagedArrayOf<SP::SocialScore*>::New(0));
    return;
  }
  pendingScoreLoad = callback;
  Internal_LoadScores(category);
}

void GameCenterPlatform::LoadBoard(SP::SocialBoard* board, System::ActionOf<bool>* callback) {
  if (!VerifyAuthentication()) return CallIfSet(callback, false);
  // This comes after the authentication check, so a null board raises only for a signed-in player,
  // while others just get false. It also comes before the slot is written, so raising leaves the
  // earlier pending callback in place.
  if (!board) RuntimeApi::RaiseNullReferenceException();
  pendingBoardLoad = callback;
  auto* load = RuntimeApi::New<GcLeaderboard>(board);
  if (!boardLoads) boardLoads = RuntimeApi::New<System::Collections::Generic::List<GcLeaderboard*>>();
  // The load is listed before it starts, so FindBoardLoad, and through it GetLoading, can already
  // find it.
  boardLoads->Add(load);
  // A non-empty user list selects the load by users, which passes neither the board's range nor
  // its user scope. A null or empty list selects the load by range. The two calls also place the
  // time scope differently, so their arguments can't be swapped over.
  if (board->m_UserIDs && board->m_UserIDs->Length() > 0)
    load->Internal_LoadScoresWithUsers(board->m_ID, board->m_TimeScope, board->m_UserIDs);
  else
    load->Internal_LoadScores(board->m_ID, board->m_Range.m_From, board->m_Range.m_Count, board->m_UserScope,
                              board->m_TimeScope);
}

// Matches by object identity, so another board object with the same ID is not found.
GcLeaderboard* GameCenterPlatform::FindBoardLoad(SP::SocialBoard* board) {
  if (!boardLoads) return nullptr;
  for (int32_t i = 0; i < boardLoads->get_Count(); ++i) {
    GcLeaderboard* load = boardLoads->get_Item(i);
    if (load && load->m_GenericLeaderboard == board) return load;
  }
  return nullptr;
}

bool GameCenterPlatform::GetLoading(SP::SocialBoard* board) {
  // An unauthenticated player always gets false here, and the refusal is logged on each call.
  if (!VerifyAuthentication()) return false;
  GcLeaderboard* load = FindBoardLoad(board);
  return load && load->Loading();
}

void GameCenterPlatform::ResetAllAchievements(System::ActionOf<bool>* callback) {
  pendingReset = callback;
  Internal_ResetAllAchievements();
}

// --- answers -------------------------------------------------------------------------------------

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result) {
  // Runs first so that the callback already sees the new name, ID and authenticated flag on the
  // local user.
  PopulateLocalUser();
  // Taken before the call: a callback that authenticates again keeps its new request.
  System::ActionOf<bool>* callback = pendingAuthentication;
  // Clearing must come before the invocation. Done afterwards, it would erase a request the
  // callback had just made.
  pendingAuthentication = nullptr;
  CallIfSet(callback, result == 1);
}

// Answers the friends request with only a result and leaves the local user's friends untouched.
// TriggerFriendsCallbackWrapper is the path that also hands over the records.
void GameCenterPlatform::FriendsCallbackWrapper(int32_t result) { CallIfSet(pendingFriends, result == 1); }

namespace {
void ResizeCache(ManagedArrayOf<SP::SocialUserRecord*>*& cache, int32_t size) {
  // An array of the right length is reused together with its entries, so old records stay in their
  // slots until the matching Set call overwrites them. Only a change of size gives an array of
  // null slots.
  if (!cache || cache->Length() != size) cache = ManagedArrayOf<SP::SocialUserRecord*>::New(size);
}
}  // namespace

// The bridge has to announce the size before it delivers records, since SetFriends rejects indexes
// outside this array. Users and achievement descriptions follow the same sequence of size,
// records, images and trigger.
void GameCenterPlatform::ClearFriends(int32_t size) { ResizeCache(deliveredFriends, size); }
void GameCenterPlatform::ClearUsers(int32_t size) { ResizeCache(deliveredUsers, size); }

void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t number) {
  if (InRange(deliveredFriends, number, "friends")) (*deliveredFriends)[number] = data.ToUserRecord();
}
void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t number) {
  if (InRange(deliveredUsers, number, "users")) (*deliveredUsers)[number] = data.ToUserRecord();
}

void GameCenterPlatform::SafeSetUserImage(ManagedArrayOf<SP::SocialUserRecord*>* records,
                                          VeltoEngine::Texture2D* texture, int32_t number) {
  if (!InRange(records, number, "user records")) return;
  // A slot may still be null if its record has not been delivered, in which case the image is
  // dropped without a log entry.
  if (SP::SocialUserRecord* record = (*records)[number]) record->m_Image = texture;
}
void GameCenterPlatform::SetFriendImage(VeltoEngine::Texture2D* texture, int32_t number) {
  SafeSetUserImage(deliveredFriends, texture, number);
}
void GameCenterPlatform::SetUserImage(VeltoEngine::Texture2D* texture, int32_t number) {
  SafeSetUserImage(deliveredUsers, texture, number);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(int32_t result) {
  // The friends are attached before the callback runs, so it can read them from the local user.
  // The array is shared rather than copied, so a later delivery of the same size changes what the
  // user already holds.
  if (deliveredFriends) EnsureLocalUser()->m_Friends = deliveredFriends;
  CallIfSet(pendingFriends, result == 1);
}

void GameCenterPlatform::TriggerUsersCallbackWrapper() {
  if (pendingUsers) pendingUsers->Invoke(deliveredUsers);
}

void GameCenterPlatform::ClearAchievementDescriptions(int32_t size) {
  // Follows the same reuse rule as ResizeCache, which only takes user record arrays.
  if (!deliveredDescriptions || deliveredDescriptions->Length() != size)
    deliveredDescriptions = ManagedArrayOf<SP::SocialAchievementInfo*>::New(size);
}

void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t number) {
  if (InRange(deliveredDescriptions, number, "achievement descriptions"))
    (*deliveredDescriptions)[number] = data.ToAchievementInfo();
}

void GameCenterPlatform::SetAchievementDescriptionImage(VeltoEngine::Texture2D* texture, int32_t number) {
  if (!InRange(deliveredDescriptions, number, "achievement descriptions")) return;
  if (SP::SocialAchievementInfo* info = (*deliveredDescriptions)[number]) info->m_Image = texture;
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback() {
  // Without a delivered array the callback is not invoked at all. An empty array is different: it
  // is logged and still passed on.
  if (!pendingDescriptions || !deliveredDescriptions) return;
  if (deliveredDescriptions->Length() == 0) LogGameCenter(kNoDescriptionsMessage);
  pendingDescriptions->Invoke(deliveredDescriptions);
}

void GameCenterPlatform::AchievementCallbackWrapper(ManagedArrayOf<GcAchievementData>* result) {
  if (!pendingAchievements) return;
  // The message is only a hint in the log. The callback still runs, and ConvertAll turns null into
  // an empty array for it.
  if (!result || result->Length() == 0) LogGameCenter(kNoAchievementsMessage);
  pendingAchievements->Invoke(ConvertAll(result, &GcAchievementData::ToAchievement));
}

void GameCenterPlatform::ScoreLoaderCallbackWrapper(ManagedArrayOf<GcScoreData>* result) {
  // The conversion happens only when a callback is waiting, and an empty or null result reaches it
  // as an empty array without a log entry.
  if (pendingScoreLoad) pendingScoreLoad->Invoke(ConvertAll(result, &GcScoreData::ToScore));
}

// Any nonzero value counts as success here and in the three answers below, while the
// authentication and friends answers accept only 1. A result of 2 would therefore be true here and
// false there.
void GameCenterPlatform::ProgressCallbackWrapper(int32_t success) { CallIfSet(pendingProgress, success != 0); }
void GameCenterPlatform::ScoreCallbackWrapper(int32_t success) { CallIfSet(pendingScoreReport, success != 0); }
void GameCenterPlatform::LeaderboardCallbackWrapper(int32_t success) { CallIfSet(pendingBoardLoad, success != 0); }
void GameCenterPlatform::TriggerResetAchievementCallback(int32_t result) { CallIfSet(pendingReset, result != 0); }

// --- the leaderboard's answers -------------------------------------------------------------------

void GcLeaderboard::SetScores(ManagedArrayOf<GcScoreData>* data) {
  // Replaces the board's whole score array with new records. Null data leaves it with an empty
  // array, not null. Without a board the data is ignored.
  if (m_GenericLeaderboard) m_GenericLeaderboard->m_Scores = ConvertAll(data, &GcScoreData::ToScore);
}
void GcLeaderboard::SetLocalScore(GcScoreData data) {
  if (m_GenericLeaderboard) m_GenericLeaderboard->m_LocalUserScore = data.ToScore();
}
void GcLeaderboard::SetMaxRange(ManagedObject* maxRange) {
  if (!m_GenericLeaderboard) return;
  // Reached only when there is a board, so a null range without one is ignored rather than raised.
  if (!maxRange) RuntimeApi::RaiseNullReferenceException();
  // The box's type is not checked, so the caller must pass a boxed 32-bit unsigned integer.
  m_GenericLeaderboard->m_MaxRange = *static_cast<uint32_t*>(ScriptingObject::Unbox(maxRange));
}
void GcLeaderboard::SetTitle(ManagedString* title) {
  if (m_GenericLeaderboard) m_GenericLeaderboard->m_Title = title;
}
// Frees the native record if script code never called Dispose. After an explicit Dispose the field
// is null and this does nothing.
void GcLeaderboard::Finalize() { Dispose(); }

}  // namespace VeltoEngine::SocialPlatforms::GameCenter

namespace {
GameCenterBridge& Bridge() { return GameCenterBridge::Instance(); }

void GameCenterPlatform_CUSTOM_Internal_Authenticate() { Bridge().Authenticate(); }
bool GameCenterPlatform_CUSTOM_Internal_Authenticated() { return Bridge().IsAuthenticated(); }
ManagedString* GameCenterPlatform_CUSTOM_Internal_UserName() { return GcNewString(Bridge().GetUserName()); }
ManagedString* GameCenterPlatform_CUSTOM_Internal_UserID() { return GcNewString(Bridge().GetUserID()); }
bool GameCenterPlatform_CUSTOM_Internal_Underage() { return Bridge().IsUnderage(); }
ScriptingObjectPtr GameCenterPlatform_CUSTOM_Internal_UserImage() { return Bridge().GetUserImage(); }
void GameCenterPlatform_CUSTOM_Internal_LoadFriends() { Bridge().LoadFriends(); }
void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions() { Bridge().LoadAchievementDescriptions(); }
void GameCenterPlatform_CUSTOM_Internal_LoadAchievements() { Bridge().LoadAchievements(); }
void GameCenterPlatform_CUSTOM_Internal_ReportProgress(ManagedString* id, double progress) {
  // The temporary string lives until the end of this statement, so the pointer is valid only
  // during the bridge call. Moving c_str() into a local variable first would leave it dangling. A
  // null ID is sent as empty text. The same holds for the other calls that pass text.
  Bridge().ReportProgress(id ? RuntimeApi::StringToUTF8(id).c_str() : "", progress);
}
void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, ManagedString* category) {
  Bridge().ReportScore(score, category ? RuntimeApi::StringToUTF8(category).c_str() : "");
}
void GameCenterPlatform_CUSTOM_Internal_LoadScores(ManagedString* category) {
  Bridge().LoadScores(category ? RuntimeApi::StringToUTF8(category).c_str() : "");
}
void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI() { Bridge().ShowAchievementsUI(); }
void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI() { Bridge().ShowLeaderboardUI(); }
// The managed array is handed over as it is, with no conversion of its strings here.
void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayPtr userIds) { Bridge().LoadUsers(userIds); }
void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements() { Bridge().ResetAllAchievements(); }
void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(bool value) {
  Bridge().ShowDefaultAchievementBanner(value);
}
void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ManagedString* leaderboardID, int32_t timeScope) {
  Bridge().ShowSpecificLeaderboardUI(leaderboardID ? RuntimeApi::StringToUTF8(leaderboardID).c_str() : "", timeScope);
}

/// The record a load uses: the one already in the field when there is one (a second load
/// reuses it rather than leaving it behind), else a new one.
::GameCenterLeaderboard& RecordOf(GC::GcLeaderboard* self) {
  if (!self) RaiseNullReferenceException("GcLeaderboard");
  // The wrapper owns this allocation, and GcLeaderboard_CUSTOM_Dispose is where it is deleted.
  if (!self->m_InternalLeaderboard) self->m_InternalLeaderboard = new ::GameCenterLeaderboard;
  return *self->m_InternalLeaderboard;
}

void GcLeaderboard_CUSTOM_Internal_LoadScores(GC::GcLeaderboard* self, ManagedString* category, int32_t from,
                                              int32_t count, int32_t playerScope, int32_t timeScope) {
  ::GameCenterLeaderboard& record = RecordOf(self);
  record.LoadScores();
  // Ties the record back to the managed board object that started the load.
  record.SetOwner(self);
  record.SetQuery(category ? RuntimeApi::StringToUTF8(category).c_str() : "", from, count, playerScope, timeScope);
}
void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(GC::GcLeaderboard* self, ManagedString* category,
                                                       int32_t timeScope, ScriptingArrayPtr userIDs) {
  ::GameCenterLeaderboard& record = RecordOf(self);
  record.LoadScoresWithUsers(userIDs);
  record.SetOwner(self);
  // This load has no range or player scope of its own, so the query is given a start of 1, a count
  // of 10 and a player scope of 0, in the positions the range load uses.
  record.SetQuery(category ? RuntimeApi::StringToUTF8(category).c_str() : "", 1, 10, 0, timeScope);
}
bool GcLeaderboard_CUSTOM_Loading(GC::GcLeaderboard* self) {
  if (!self) RaiseNullReferenceException("GcLeaderboard");
  // A board that never started a load, or was disposed, reports false. Unlike RecordOf, this query
  // does not create a record.
  return self->m_InternalLeaderboard && self->m_InternalLeaderboard->IsLoading();
}
void GcLeaderboard_CUSTOM_Dispose(GC::GcLeaderboard* self) {
  if (!self) RaiseNullReferenceException("GcLeaderboard");
  // Makes a repeated call harmless, for instance an explicit Dispose followed by the finalizer.
  if (!self->m_InternalLeaderboard) return;
  self->m_InternalLeaderboard->Dispose();
  delete self->m_InternalLeaderboard;
  // Must be cleared after the delete, because the loading check, RecordOf and a second Dispose all
  // test this pointer. A later load then allocates a fresh record.
  self->m_InternalLeaderboard = nullptr;
}
}  // namespace

// Builds both the managed name and the native function name from one token, so Internal_UserID
// pairs with GameCenterPlatform_CUSTOM_Internal_UserID. The two must keep matching names, or the
// line will not compile.
#define VELTO_GAME_CENTER_CALL(name)                                                       \
  VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" #name, \
                      GameCenterPlatform_CUSTOM_##name)
VELTO_GAME_CENTER_CALL(Internal_Authenticate);
VELTO_GAME_CENTER_CALL(Internal_Authenticated);
VELTO_GAME_CENTER_CALL(Internal_UserName);
VELTO_GAME_CENTER_CALL(Internal_UserID);
VELTO_GAME_CENTER_CALL(Internal_Underage);
VELTO_GAME_CENTER_CALL(Internal_UserImage);
VELTO_GAME_CENTER_CALL(Internal_LoadFriends);
VELTO_GAME_CENTER_CALL(Internal_LoadAchievementDescriptions);
VELTO_GAME_CENTER_CALL(Internal_LoadAchievements);
VELTO_GAME_CENTER_CALL(Internal_ReportProgress);
VELTO_GAME_CENTER_CALL(Internal_ReportScore);
VELTO_GAME_CENTER_CALL(Internal_LoadScores);
VELTO_GAME_CENTER_CALL(Internal_ShowAchievementsUI);
VELTO_GAME_CENTER_CALL(Internal_ShowLeaderboardUI);
VELTO_GAME_CENTER_CALL(Internal_LoadUsers);
VELTO_GAME_CENTER_CALL(Internal_ResetAllAchievements);
VELTO_GAME_CENTER_CALL(Internal_ShowDefaultAchievementBanner);
VELTO_GAME_CENTER_CALL(Internal_ShowSpecificLeaderboardUI);
#undef VELTO_GAME_CENTER_CALL
// Written out in full because the macro above fixes the class name to GameCenterPlatform.
VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores",
                    GcLeaderboard_CUSTOM_Internal_LoadScores);
VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers",
                    GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers);
VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", GcLeaderboard_CUSTOM_Loading);
VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", GcLeaderboard_CUSTOM_Dispose);
