#pragma once
// The native side of the engine's notification types: a local notification record and its
// handle, remote-notification payloads parsed into records, and the store of what the
// application controller receives (local notifications, remote payloads, the device token,
// the registration error). The store keeps the last 64 of each kind. Main thread only.
//
// NotificationConversions.h turns user information into managed values and back, at most ten levels
// deep. The managed LocalNotification and RemoteNotification internal calls are implemented here
// over the records and installed into the engine's hooks (Managed/Engine/iOSNotificationHooks.h,
// which registers the calls so that they resolve without this layer and raise
// System.NotSupportedException).

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/PlatformValue.h"
#include "Runtime/Core/Strings/CoreString.h"

/// The system's local notification, as this platform keeps it.
struct LocalNotification {
  double fireDate = 0;  // seconds since 2001-01-01
  std::string timeZone;
  bool hasTimeZone = false;
  int32_t repeatInterval = 0;
  int32_t repeatCalendar = -1;  // -1: none (the current calendar answers)
  std::string alertBody, alertAction, alertLaunchImage, soundName;
  bool hasAlertBody = false, hasAlertAction = false, hasAlertLaunchImage = false, hasSoundName = false;
  bool hasAction = true;
  int32_t badgeNumber = 0;
  PlatformValue userInfo;
};

/// One managed LocalNotification's native half: a notification of its own.
class LocalNotificationHandle {
 public:
  static LocalNotificationHandle* Create();
  static void Destroy(LocalNotificationHandle* handle);
  explicit LocalNotificationHandle(std::unique_ptr<LocalNotification> notification)
      : m_Notification(std::move(notification)) {}

  double GetFireDate() const;
  void SetFireDate(double secondsSince2001);
  /// NULL without a time zone; text results stay valid until the next call.
  const char* GetTimeZone() const;
  void SetTimeZone(const char* name);
  int32_t GetRepeatInterval() const;
  void SetRepeatInterval(int32_t unit);
  /// The number of the repeat calendar, the current calendar's without one.
  int32_t GetRepeatCalendar() const;
  /// Numbers of 11 and above are ignored.
  void SetRepeatCalendar(int32_t number);
  const char* GetAlertBody() const;
  void SetAlertBody(const char* text);
  const char* GetAlertAction() const;
  void SetAlertAction(const char* text);
  bool GetHasAction() const;
  void SetHasAction(bool value);
  const char* GetAlertLaunchImage() const;
  void SetAlertLaunchImage(const char* text);
  int32_t GetBadgeNumber() const;
  void SetBadgeNumber(int32_t value);
  const char* GetSoundName() const;
  void SetSoundName(const char* text);
  const PlatformValue* GetUserInfo() const;
  void SetUserInfo(const PlatformValue& info);

  LocalNotification* GetNotification() const { return m_Notification.get(); }

 private:
  std::unique_ptr<LocalNotification> m_Notification;  // null when the class is not available
};

/// The system's default sound name.
const char* GetDefaultNotificationSoundName();

/// The calendar identifiers by number (0 gregorian ... 10 ISO 8601), and back (0 for one
/// not in the table).
const char* CalendarIdentifierOfNumber(int32_t number);
int32_t CalendarNumberOfIdentifier(const std::string& identifier);
/// The current calendar's identifier ("gregorian").
const char* CurrentCalendarIdentifier();

struct RemoteNotificationRecord {
  CoreString alertBody;
  int32_t hasAction = 1;
  int32_t badgeNumber = 0;
  CoreString soundName;
  std::unique_ptr<PlatformValue> userInfo;  // null: none

  static std::unique_ptr<RemoteNotificationRecord> FromPayload(const PlatformValue& payload);
  const CoreString& GetAlertBody() const { return alertBody; }
  int32_t GetHasAction() const { return hasAction; }
  int32_t GetBadgeNumber() const { return badgeNumber; }
  const CoreString& GetSoundName() const { return soundName; }
  const PlatformValue* GetUserInfo() const { return userInfo.get(); }
};

namespace VeltoEngine::iOS {
struct RemoteNotification;
}
/// A managed RemoteNotification owning the record (its Destroy or finaliser frees it).
VeltoEngine::iOS::RemoteNotification* NewManagedRemoteNotification(std::unique_ptr<RemoteNotificationRecord> record);

/// How many of each kind the store keeps (the oldest go first).
constexpr size_t kReceivedNotificationLimit = 64;

void EngineQueueLaunchLocalNotification(const LocalNotification& notification);
void EngineQueueRemoteNotification(const PlatformValue& payload);
void EngineSetDeviceToken(const std::vector<uint8_t>& token);
/// Empty or absent description: "unknown error".
void EngineSetRemoteRegistrationError(const char* localizedDescription);

const std::deque<std::unique_ptr<LocalNotificationHandle>>& GetReceivedLocalNotifications();
const std::deque<std::unique_ptr<RemoteNotificationRecord>>& GetReceivedRemoteNotifications();
/// Null until registration succeeded.
const std::vector<uint8_t>* GetDeviceToken();
const CoreString& GetRemoteRegistrationError();
/// Empties the store (tests).
void ClearReceivedNotifications();
