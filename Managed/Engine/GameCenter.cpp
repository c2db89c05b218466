// The managed Game Center platform: its internal calls forward to the platform's bridge; its
// answering methods record what reached them.
#include "Managed/Engine/GameCenter.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "Managed/Engine/GameCenterRecording.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Platform/iOS/GameCenter/GameCenterBridge.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Textures/Texture2D.h"

namespace GC = VeltoEngine::SocialPlatforms::GameCenter;

namespace {
std::mutex s_CallsMutex;
std::vector<GameCenterCall> s_Calls;

std::string GcText(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("null"); }
std::string GcTextureText(VeltoEngine::Texture2D* texture) {
  if (!texture) return "null";
  auto* native = static_cast<::Texture2D*>(NativeObjectFromScripting(texture));
  return std::to_string(native->GetDataWidth()) + "x" + std::to_string(native->GetDataHeight());
}
std::string GcNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
std::string GcScoreText(const GC::GcScoreData& s) {
  return GcText(s.m_Category) + "|" + std::to_string(s.m_Value) + "|" + std::to_string(s.m_Date) + "|" +
         GcText(s.m_FormattedValue) + "|" + GcText(s.m_PlayerID) + "|" + std::to_string(s.m_Rank);
}
std::string GcScoresText(ManagedArrayOf<GC::GcScoreData>* scores) {
  std::string text = "[";
  for (int32_t i = 0; scores && i < scores->Length(); ++i) text += (i ? "," : "") + GcScoreText(scores->Data()[i]);
  return text + "]";
}
ManagedString* GcNewString(const std::string& text) { return CreateScriptingStringFromUTF8(text.data(), text.size()); }
}  // namespace

std::vector<GameCenterCall> TakeGameCenterCalls() {
  std::lock_guard<std::mutex> lock(s_CallsMutex);
  std::vector<GameCenterCall> calls;
  calls.swap(s_Calls);
  return calls;
}

void RecordGameCenterCall(const char* method, std::string arguments) {
  std::lock_guard<std::mutex> lock(s_CallsMutex);
  s_Calls.push_back({method, std::move(arguments), CurrentThreadIsMainThread()});
}

namespace VeltoEngine::SocialPlatforms::GameCenter {

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result) { RecordGameCenterCall("AuthenticateCallbackWrapper", std::to_string(result)); }
void GameCenterPlatform::FriendsCallbackWrapper(int32_t result) { RecordGameCenterCall("FriendsCallbackWrapper", std::to_string(result)); }
void GameCenterPlatform::ClearFriends(int32_t size) { RecordGameCenterCall("ClearFriends", std::to_string(size)); }
void GameCenterPlatform::ClearUsers(int32_t size) { RecordGameCenterCall("ClearUsers", std::to_string(size)); }
void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t number) {
  RecordGameCenterCall("SetFriends", GcText(data.userName) + "|" + GcText(data.userID) + "|" + std::to_string(data.isFriend) +
                                         "|" + GcTextureText(data.image) + " " + std::to_string(number));
}
void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t number) {
  RecordGameCenterCall("SetUser", GcText(data.userName) + "|" + GcText(data.userID) + "|" + std::to_string(data.isFriend) + "|" +
                                      GcTextureText(data.image) + " " + std::to_string(number));
}
void GameCenterPlatform::SetFriendImage(VeltoEngine::Texture2D* texture, int32_t number) {
  RecordGameCenterCall("SetFriendImage", GcTextureText(texture) + " " + std::to_string(number));
}
void GameCenterPlatform::SetUserImage(VeltoEngine::Texture2D* texture, int32_t number) {
  RecordGameCenterCall("SetUserImage", GcTextureText(texture) + " " + std::to_string(number));
}
void GameCenterPlatform::TriggerFriendsCallbackWrapper(int32_t result) {
  RecordGameCenterCall("TriggerFriendsCallbackWrapper", std::to_string(result));
}
void GameCenterPlatform::TriggerUsersCallbackWrapper() { RecordGameCenterCall("TriggerUsersCallbackWrapper", ""); }
void GameCenterPlatform::ClearAchievementDescriptions(int32_t size) {
  RecordGameCenterCall("ClearAchievementDescriptions", std::to_string(size));
}
void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t number) {
  RecordGameCenterCall("SetAchievementDescription",
                       GcText(data.m_Identifier) + "|" + GcText(data.m_Title) + "|" + GcTextureText(data.m_Image) + "|" +
                           GcText(data.m_AchievedDescription) + "|" + GcText(data.m_UnachievedDescription) + "|" +
                           std::to_string(data.m_Hidden) + "|" + std::to_string(data.m_Points) + " " + std::to_string(number));
}
void GameCenterPlatform::SetAchievementDescriptionImage(VeltoEngine::Texture2D* texture, int32_t number) {
  RecordGameCenterCall("SetAchievementDescriptionImage", GcTextureText(texture) + " " + std::to_string(number));
}
void GameCenterPlatform::TriggerAchievementDescriptionCallback() {
  RecordGameCenterCall("TriggerAchievementDescriptionCallback", "");
}
void GameCenterPlatform::AchievementCallbackWrapper(ManagedArrayOf<GcAchievementData>* result) {
  std::string text = "[";
  for (int32_t i = 0; result && i < result->Length(); ++i) {
    const GcAchievementData& a = result->Data()[i];
    text += (i ? "," : "") + GcText(a.m_Identifier) + "|" + GcNumber(a.m_PercentCompleted) + "|" + std::to_string(a.m_Completed) +
            "|" + std::to_string(a.m_Hidden) + "|" + std::to_string(a.m_LastReportedDate);
  }
  RecordGameCenterCall("AchievementCallbackWrapper", text + "]");
}
void GameCenterPlatform::ProgressCallbackWrapper(int32_t success) { RecordGameCenterCall("ProgressCallbackWrapper", std::to_string(success)); }
void GameCenterPlatform::ScoreCallbackWrapper(int32_t success) { RecordGameCenterCall("ScoreCallbackWrapper", std::to_string(success)); }
void GameCenterPlatform::TriggerResetAchievementCallback(int32_t result) {
  RecordGameCenterCall("TriggerResetAchievementCallback", std::to_string(result));
}
void GameCenterPlatform::LeaderboardCallbackWrapper(int32_t success) {
  RecordGameCenterCall("LeaderboardCallbackWrapper", std::to_string(success));
}
void GameCenterPlatform::ScoreLoaderCallbackWrapper(ManagedArrayOf<GcScoreData>* result) {
  RecordGameCenterCall("ScoreLoaderCallbackWrapper", GcScoresText(result));
}

void GcLeaderboard::SetScores(ManagedArrayOf<GcScoreData>* data) { RecordGameCenterCall("SetScores", GcScoresText(data)); }
void GcLeaderboard::SetLocalScore(GcScoreData data) { RecordGameCenterCall("SetLocalScore", GcScoreText(data)); }
void GcLeaderboard::SetMaxRange(ManagedObject* maxRange) {
  RecordGameCenterCall("SetMaxRange", maxRange ? std::to_string(*static_cast<int32_t*>(ScriptingObject::Unbox(maxRange))) : "null");
}
void GcLeaderboard::SetTitle(ManagedString* title) { RecordGameCenterCall("SetTitle", GcText(title)); }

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
void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayPtr userIds) { Bridge().LoadUsers(userIds); }
void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements() { Bridge().ResetAllAchievements(); }
void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(bool value) { Bridge().ShowDefaultAchievementBanner(value); }
void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ManagedString* leaderboardID, int32_t timeScope) {
  Bridge().ShowSpecificLeaderboardUI(leaderboardID ? RuntimeApi::StringToUTF8(leaderboardID).c_str() : "", timeScope);
}

/// The record a load uses: the one already in the field when there is one (a second load
/// reuses it rather than leaving it behind), else a new one.
::GameCenterLeaderboard& RecordOf(GC::GcLeaderboard* self) {
  if (!self) RaiseNullReferenceException("GcLeaderboard");
  if (!self->m_InternalLeaderboard) self->m_InternalLeaderboard = new ::GameCenterLeaderboard;
  return *self->m_InternalLeaderboard;
}

void GcLeaderboard_CUSTOM_Internal_LoadScores(GC::GcLeaderboard* self, ManagedString* category, int32_t from, int32_t count,
                                              int32_t playerScope, int32_t timeScope) {
  ::GameCenterLeaderboard& record = RecordOf(self);
  record.LoadScores();
  record.SetOwner(self);
  record.SetQuery(category ? RuntimeApi::StringToUTF8(category).c_str() : "", from, count, playerScope, timeScope);
}
void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(GC::GcLeaderboard* self, ManagedString* category, int32_t timeScope,
                                                       ScriptingArrayPtr userIDs) {
  ::GameCenterLeaderboard& record = RecordOf(self);
  record.LoadScoresWithUsers(userIDs);
  record.SetOwner(self);
  record.SetQuery(category ? RuntimeApi::StringToUTF8(category).c_str() : "", 1, 10, 0, timeScope);
}
bool GcLeaderboard_CUSTOM_Loading(GC::GcLeaderboard* self) {
  if (!self) RaiseNullReferenceException("GcLeaderboard");
  return self->m_InternalLeaderboard && self->m_InternalLeaderboard->IsLoading();
}
void GcLeaderboard_CUSTOM_Dispose(GC::GcLeaderboard* self) {
  if (!self) RaiseNullReferenceException("GcLeaderboard");
  if (!self->m_InternalLeaderboard) return;
  self->m_InternalLeaderboard->Dispose();
  delete self->m_InternalLeaderboard;
  self->m_InternalLeaderboard = nullptr;
}
}  // namespace

#define VELTO_GAME_CENTER_CALL(name) \
  VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" #name, GameCenterPlatform_CUSTOM_##name)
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
VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores", GcLeaderboard_CUSTOM_Internal_LoadScores);
VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers",
                    GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers);
VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", GcLeaderboard_CUSTOM_Loading);
VELTO_INTERNAL_CALL("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", GcLeaderboard_CUSTOM_Dispose);
