#include "Classes/Notifications.h"

#include <cstdlib>

#include "Classes/NotificationConversions.h"
#include "Managed/Engine/iOSAds.h"
#include "Managed/Engine/iOSNotificationHooks.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

struct NotificationStore {
  std::deque<std::unique_ptr<LocalNotificationHandle>> local;
  std::deque<std::unique_ptr<RemoteNotificationRecord>> remote;
  std::unique_ptr<std::vector<uint8_t>> token;
  CoreString registrationError;
};
NotificationStore& Store() {
  static NotificationStore* store = new NotificationStore;  // emptied only when the process exits
  return *store;
}

template <typename T>
void AppendKeepingLast(std::deque<std::unique_ptr<T>>& list, std::unique_ptr<T> item) {
  list.push_back(std::move(item));
  while (list.size() > kReceivedNotificationLimit) list.pop_front();
}

constexpr const char* kCalendars[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                      "japanese",  "roc",      "persian", "indian", "iso8601"};

// Text of a payload value: strings as they are, numbers as decimal text.
std::string TextOf(const PlatformValue& value) {
  if (value.GetKind() == PlatformValue::kString) return value.GetString();
  if (value.GetKind() == PlatformValue::kNumber) {
    if (value.GetNumberType() == PlatformValue::kDouble) return std::to_string(value.GetDouble());
    return std::to_string(value.GetInteger());
  }
  return std::string();
}

int32_t IntOf(const PlatformValue& value) {
  if (value.GetKind() == PlatformValue::kString) return std::atoi(value.GetString().c_str());
  if (value.GetKind() != PlatformValue::kNumber) return 0;
  return value.GetNumberType() == PlatformValue::kDouble ? int32_t(value.GetDouble()) : int32_t(value.GetInteger());
}

bool BoolOf(const PlatformValue& value) {
  if (value.GetKind() == PlatformValue::kString)
    return std::atoi(value.GetString().c_str()) != 0 || value.GetString() == "true" || value.GetString() == "YES";
  if (value.GetKind() != PlatformValue::kNumber) return false;
  return value.GetNumberType() == PlatformValue::kDouble ? value.GetDouble() != 0 : value.GetInteger() != 0;
}

}  // namespace

LocalNotificationHandle* LocalNotificationHandle::Create() {
  return new LocalNotificationHandle(std::make_unique<LocalNotification>());
}

void LocalNotificationHandle::Destroy(LocalNotificationHandle* handle) { delete handle; }

double LocalNotificationHandle::GetFireDate() const { return m_Notification ? m_Notification->fireDate : 0; }
void LocalNotificationHandle::SetFireDate(double seconds) {
  if (m_Notification) m_Notification->fireDate = seconds;
}

#define VELTO_NOTIFICATION_TEXT(Getter, Setter, field, flag)                                 \
  const char* LocalNotificationHandle::Getter() const {                                      \
    return m_Notification && m_Notification->flag ? m_Notification->field.c_str() : nullptr; \
  }                                                                                          \
  void LocalNotificationHandle::Setter(const char* text) {                                   \
    if (!m_Notification) return;                                                             \
    m_Notification->flag = text != nullptr;                                                  \
    m_Notification->field = text ? text : "";                                                \
  }
VELTO_NOTIFICATION_TEXT(GetTimeZone, SetTimeZone, timeZone, hasTimeZone)
VELTO_NOTIFICATION_TEXT(GetAlertBody, SetAlertBody, alertBody, hasAlertBody)
VELTO_NOTIFICATION_TEXT(GetAlertAction, SetAlertAction, alertAction, hasAlertAction)
VELTO_NOTIFICATION_TEXT(GetAlertLaunchImage, SetAlertLaunchImage, alertLaunchImage, hasAlertLaunchImage)
VELTO_NOTIFICATION_TEXT(GetSoundName, SetSoundName, soundName, hasSoundName)
#undef VELTO_NOTIFICATION_TEXT

int32_t LocalNotificationHandle::GetRepeatInterval() const {
  return m_Notification ? m_Notification->repeatInterval : 0;
}
void LocalNotificationHandle::SetRepeatInterval(int32_t unit) {
  if (m_Notification) m_Notification->repeatInterval = unit;
}

int32_t LocalNotificationHandle::GetRepeatCalendar() const {
  if (!m_Notification || m_Notification->repeatCalendar < 0)
    return CalendarNumberOfIdentifier(CurrentCalendarIdentifier());
  return m_Notification->repeatCalendar;
}

void LocalNotificationHandle::SetRepeatCalendar(int32_t number) {
  if (!m_Notification || number < 0 || number >= 11) return;
  m_Notification->repeatCalendar = CalendarNumberOfIdentifier(CalendarIdentifierOfNumber(number));
}

bool LocalNotificationHandle::GetHasAction() const { return m_Notification && m_Notification->hasAction; }
void LocalNotificationHandle::SetHasAction(bool value) {
  if (m_Notification) m_Notification->hasAction = value;
}
int32_t LocalNotificationHandle::GetBadgeNumber() const { return m_Notification ? m_Notification->badgeNumber : 0; }
void LocalNotificationHandle::SetBadgeNumber(int32_t value) {
  if (m_Notification) m_Notification->badgeNumber = value;
}

const PlatformValue* LocalNotificationHandle::GetUserInfo() const {
  return m_Notification && !m_Notification->userInfo.IsNull() ? &m_Notification->userInfo : nullptr;
}
void LocalNotificationHandle::SetUserInfo(const PlatformValue& info) {
  if (m_Notification) m_Notification->userInfo = info;
}

const char* GetDefaultNotificationSoundName() { return "UILocalNotificationDefaultSoundName"; }

const char* CalendarIdentifierOfNumber(int32_t number) {
  return number >= 0 && number < 11 ? kCalendars[number] : nullptr;
}

int32_t CalendarNumberOfIdentifier(const std::string& identifier) {
  for (int32_t i = 0; i < 11; ++i)
    if (identifier == kCalendars[i]) return i;
  return 0;
}

const char* CurrentCalendarIdentifier() { return kCalendars[0]; }

std::unique_ptr<RemoteNotificationRecord> RemoteNotificationRecord::FromPayload(const PlatformValue& payload) {
  auto record = std::make_unique<RemoteNotificationRecord>();
  for (const auto& [key, value] : payload.GetEntries()) {
    if (key == "aps") {
      if (const PlatformValue* alert = value.Find("alert")) {
        if (alert->GetKind() == PlatformValue::kDictionary) {
          if (const PlatformValue* body = alert->Find("body")) record->alertBody = CoreString(TextOf(*body).c_str());
          if (const PlatformValue* show = alert->Find("show-view")) record->hasAction = BoolOf(*show) ? 1 : 0;
        } else {
          record->alertBody = CoreString(TextOf(*alert).c_str());
        }
      }
      if (const PlatformValue* badge = value.Find("badge")) record->badgeNumber = IntOf(*badge);
      if (const PlatformValue* sound = value.Find("sound")) record->soundName = CoreString(TextOf(*sound).c_str());
    } else {
      if (!record->userInfo) record->userInfo = std::make_unique<PlatformValue>(PlatformValue::Dictionary());
      record->userInfo->Set(key, value);
    }
  }
  return record;
}

void EngineQueueLaunchLocalNotification(const LocalNotification& notification) {
  AppendKeepingLast(Store().local,
                    std::make_unique<LocalNotificationHandle>(std::make_unique<LocalNotification>(notification)));
}

void EngineQueueRemoteNotification(const PlatformValue& payload) {
  AppendKeepingLast(Store().remote, RemoteNotificationRecord::FromPayload(payload));
}

void EngineSetDeviceToken(const std::vector<uint8_t>& token) {
  Store().token = std::make_unique<std::vector<uint8_t>>(token);
}

void EngineSetRemoteRegistrationError(const char* localizedDescription) {
  Store().registrationError =
      CoreString(localizedDescription && localizedDescription[0] ? localizedDescription : "unknown error");
}

const std::deque<std::unique_ptr<LocalNotificationHandle>>& GetReceivedLocalNotifications() { return Store().local; }
const std::deque<std::unique_ptr<RemoteNotificationRecord>>& GetReceivedRemoteNotifications() { return Store().remote; }
const std::vector<uint8_t>* GetDeviceToken() { return Store().token.get(); }
const CoreString& GetRemoteRegistrationError() { return Store().registrationError; }

void ClearReceivedNotifications() {
  NotificationStore& store = Store();
  store.local.clear();
  store.remote.clear();
  store.token.reset();
  store.registrationError = CoreString();
}

// --- the managed notification classes' internal calls --------------------------------------------

namespace {

namespace IOS = VeltoEngine::iOS;

ManagedString* TextOrNull(const char* text) { return text ? MakeManagedString(text) : nullptr; }
std::string Utf8Of(ManagedString* text) { return RuntimeApi::StringToUTF8(text); }

/// The receiver's notification; a released one raises the null-reference exception.
LocalNotificationHandle& Local(IOS::LocalNotification* self) {
  if (!self || !self->platformObject) RaiseNullReferenceException("The LocalNotification has been destroyed.");
  return *static_cast<LocalNotificationHandle*>(self->platformObject);
}
const RemoteNotificationRecord& Remote(IOS::RemoteNotification* self) {
  if (!self || !self->platformObject) RaiseNullReferenceException("The RemoteNotification has been destroyed.");
  return *static_cast<const RemoteNotificationRecord*>(self->platformObject);
}

void LocalNotification_CUSTOM_InitWrapper(IOS::LocalNotification* self) {
  self->platformObject = LocalNotificationHandle::Create();
}
void LocalNotification_CUSTOM_Destroy(IOS::LocalNotification* self) {
  if (!self->platformObject) return;
  LocalNotificationHandle::Destroy(static_cast<LocalNotificationHandle*>(self->platformObject));
  self->platformObject = nullptr;
}
double LocalNotification_CUSTOM_GetFireDate(IOS::LocalNotification* self) { return Local(self).GetFireDate(); }
void LocalNotification_CUSTOM_SetFireDate(IOS::LocalNotification* self, double seconds) {
  Local(self).SetFireDate(seconds);
}
ManagedString* LocalNotification_Get_Custom_PropTimeZone(IOS::LocalNotification* self) {
  return TextOrNull(Local(self).GetTimeZone());
}
void LocalNotification_Set_Custom_PropTimeZone(IOS::LocalNotification* self, ManagedString* name) {
  LocalNotificationHandle& handle = Local(self);
  if (!name) return handle.SetTimeZone(nullptr);
  handle.SetTimeZone(Utf8Of(name).c_str());
}
IOS::CalendarUnit LocalNotification_Get_Custom_PropRepeatInterval(IOS::LocalNotification* self) {
  return IOS::CalendarUnit(Local(self).GetRepeatInterval());
}
void LocalNotification_Set_Custom_PropRepeatInterval(IOS::LocalNotification* self, IOS::CalendarUnit unit) {
  Local(self).SetRepeatInterval(int32_t(unit));
}
IOS::CalendarIdentifier LocalNotification_Get_Custom_PropRepeatCalendar(IOS::LocalNotification* self) {
  return IOS::CalendarIdentifier(Local(self).GetRepeatCalendar());
}
void LocalNotification_Set_Custom_PropRepeatCalendar(IOS::LocalNotification* self, IOS::CalendarIdentifier calendar) {
  if (int32_t(calendar) < 0) return;  // no such calendar: unchanged
  Local(self).SetRepeatCalendar(int32_t(calendar));
}

#define VELTO_LOCAL_NOTIFICATION_TEXT(Prop, Getter, Setter)                                         \
  ManagedString* LocalNotification_Get_Custom_Prop##Prop(IOS::LocalNotification* self) {            \
    return TextOrNull(Local(self).Getter());                                                        \
  }                                                                                                 \
  void LocalNotification_Set_Custom_Prop##Prop(IOS::LocalNotification* self, ManagedString* text) { \
    LocalNotificationHandle& handle = Local(self);                                                  \
    if (!text) return handle.Setter(nullptr);                                                       \
    handle.Setter(Utf8Of(text).c_str());                                                            \
  }
VELTO_LOCAL_NOTIFICATION_TEXT(AlertBody, GetAlertBody, SetAlertBody)
VELTO_LOCAL_NOTIFICATION_TEXT(AlertAction, GetAlertAction, SetAlertAction)
VELTO_LOCAL_NOTIFICATION_TEXT(AlertLaunchImage, GetAlertLaunchImage, SetAlertLaunchImage)
VELTO_LOCAL_NOTIFICATION_TEXT(SoundName, GetSoundName, SetSoundName)
#undef VELTO_LOCAL_NOTIFICATION_TEXT

bool LocalNotification_Get_Custom_PropHasAction(IOS::LocalNotification* self) { return Local(self).GetHasAction(); }
void LocalNotification_Set_Custom_PropHasAction(IOS::LocalNotification* self, bool value) {
  Local(self).SetHasAction(value);
}
int32_t LocalNotification_Get_Custom_PropApplicationIconBadgeNumber(IOS::LocalNotification* self) {
  return Local(self).GetBadgeNumber();
}
void LocalNotification_Set_Custom_PropApplicationIconBadgeNumber(IOS::LocalNotification* self, int32_t value) {
  Local(self).SetBadgeNumber(value);
}
ManagedString* LocalNotification_Get_Custom_PropDefaultSoundName() {
  return MakeManagedString(GetDefaultNotificationSoundName());
}
ManagedObject* LocalNotification_Get_Custom_PropUserInfo(IOS::LocalNotification* self) {
  return NSDictionaryToManagedDictionary(Local(self).GetUserInfo());
}
void LocalNotification_Set_Custom_PropUserInfo(IOS::LocalNotification* self, ManagedObject* info) {
  LocalNotificationHandle& handle = Local(self);
  handle.SetUserInfo(ManagedDictionaryToNSDictionary(info));
}

ManagedString* RemoteNotification_Get_Custom_PropAlertBody(IOS::RemoteNotification* self) {
  return MakeManagedString(Remote(self).GetAlertBody().c_str());
}
bool RemoteNotification_Get_Custom_PropHasAction(IOS::RemoteNotification* self) {
  return Remote(self).GetHasAction() != 0;
}
int32_t RemoteNotification_Get_Custom_PropApplicationIconBadgeNumber(IOS::RemoteNotification* self) {
  return Remote(self).GetBadgeNumber();
}
ManagedString* RemoteNotification_Get_Custom_PropSoundName(IOS::RemoteNotification* self) {
  return MakeManagedString(Remote(self).GetSoundName().c_str());
}
ManagedObject* RemoteNotification_Get_Custom_PropUserInfo(IOS::RemoteNotification* self) {
  return NSDictionaryToManagedDictionary(Remote(self).GetUserInfo());
}
void RemoteNotification_CUSTOM_Destroy(IOS::RemoteNotification* self) {
  delete static_cast<RemoteNotificationRecord*>(self->platformObject);
  self->platformObject = nullptr;
}

}  // namespace

IOS::RemoteNotification* NewManagedRemoteNotification(std::unique_ptr<RemoteNotificationRecord> record) {
  auto* notification = RuntimeApi::New<IOS::RemoteNotification>();
  notification->Adopt(record.release());
  return notification;
}

// The managed classes' internal calls reach these through the engine's hooks.
struct NotificationHooksInstaller {
  NotificationHooksInstaller() {
    NotificationPlatformHooks hooks;
#define VELTO_NOTIFICATION_HOOK(name, field, function, result, parameters, arguments) hooks.field = &function;
    VELTO_NOTIFICATION_CALLS(VELTO_NOTIFICATION_HOOK)
#undef VELTO_NOTIFICATION_HOOK
    SetNotificationPlatformHooks(hooks);
  }
} s_NotificationHooksInstaller;
