#pragma once
// The notification classes' internal calls are registered here, with the engine; their
// implementations are the platform layer's (over its notification records), which installs
// them at start. Without the platform layer each call raises System.NotSupportedException.

#include "Managed/Engine/iOSAds.h"

//   X(name after "VeltoEngine.iOS.", hook field, platform function, result, parameters, arguments)
#define VELTO_NOTIFICATION_CALLS(X)                                                                                    \
  X("LocalNotification::InitWrapper", LocalNotificationInitWrapper, LocalNotification_CUSTOM_InitWrapper, void,        \
    (::VeltoEngine::iOS::LocalNotification * self), (self))                                                            \
  X("LocalNotification::Destroy", LocalNotificationDestroy, LocalNotification_CUSTOM_Destroy, void,                    \
    (::VeltoEngine::iOS::LocalNotification * self), (self))                                                            \
  X("LocalNotification::GetFireDate", LocalNotificationGetFireDate, LocalNotification_CUSTOM_GetFireDate, double,      \
    (::VeltoEngine::iOS::LocalNotification * self), (self))                                                            \
  X("LocalNotification::SetFireDate", LocalNotificationSetFireDate, LocalNotification_CUSTOM_SetFireDate, void,        \
    (::VeltoEngine::iOS::LocalNotification * self, double seconds), (self, seconds))                                   \
  X("LocalNotification::get_timeZone", LocalNotificationGetTimeZone, LocalNotification_Get_Custom_PropTimeZone,        \
    ManagedString*, (::VeltoEngine::iOS::LocalNotification * self), (self))                                            \
  X("LocalNotification::set_timeZone", LocalNotificationSetTimeZone, LocalNotification_Set_Custom_PropTimeZone, void,  \
    (::VeltoEngine::iOS::LocalNotification * self, ManagedString * name), (self, name))                                \
  X("LocalNotification::get_repeatInterval", LocalNotificationGetRepeatInterval,                                       \
    LocalNotification_Get_Custom_PropRepeatInterval, ::VeltoEngine::iOS::CalendarUnit,                                 \
    (::VeltoEngine::iOS::LocalNotification * self), (self))                                                            \
  X("LocalNotification::set_repeatInterval", LocalNotificationSetRepeatInterval,                                       \
    LocalNotification_Set_Custom_PropRepeatInterval, void,                                                             \
    (::VeltoEngine::iOS::LocalNotification * self, ::VeltoEngine::iOS::CalendarUnit unit), (self, unit))               \
  X("LocalNotification::get_repeatCalendar", LocalNotificationGetRepeatCalendar,                                       \
    LocalNotification_Get_Custom_PropRepeatCalendar, ::VeltoEngine::iOS::CalendarIdentifier,                           \
    (::VeltoEngine::iOS::LocalNotification * self), (self))                                                            \
  X("LocalNotification::set_repeatCalendar", LocalNotificationSetRepeatCalendar,                                       \
    LocalNotification_Set_Custom_PropRepeatCalendar, void,                                                             \
    (::VeltoEngine::iOS::LocalNotification * self, ::VeltoEngine::iOS::CalendarIdentifier calendar), (self, calendar)) \
  X("LocalNotification::get_alertBody", LocalNotificationGetAlertBody, LocalNotification_Get_Custom_PropAlertBody,     \
    ManagedString*, (::VeltoEngine::iOS::LocalNotification * self), (self))                                            \
  X("LocalNotification::set_alertBody", LocalNotificationSetAlertBody, LocalNotification_Set_Custom_PropAlertBody,     \
    void, (::VeltoEngine::iOS::LocalNotification * self, ManagedString * text), (self, text))                          \
  X("LocalNotification::get_alertAction", LocalNotificationGetAlertAction,                                             \
    LocalNotification_Get_Custom_PropAlertAction, ManagedString*, (::VeltoEngine::iOS::LocalNotification * self),      \
    (self))                                                                                                            \
  X("LocalNotification::set_alertAction", LocalNotificationSetAlertAction,                                             \
    LocalNotification_Set_Custom_PropAlertAction, void,                                                                \
    (::VeltoEngine::iOS::LocalNotification * self, ManagedString * text), (self, text))                                \
  X("LocalNotification::get_hasAction", LocalNotificationGetHasAction, LocalNotification_Get_Custom_PropHasAction,     \
    bool, (::VeltoEngine::iOS::LocalNotification * self), (self))                                                      \
  X("LocalNotification::set_hasAction", LocalNotificationSetHasAction, LocalNotification_Set_Custom_PropHasAction,     \
    void, (::VeltoEngine::iOS::LocalNotification * self, bool value), (self, value))                                   \
  X("LocalNotification::get_alertLaunchImage", LocalNotificationGetAlertLaunchImage,                                   \
    LocalNotification_Get_Custom_PropAlertLaunchImage, ManagedString*, (::VeltoEngine::iOS::LocalNotification * self), \
    (self))                                                                                                            \
  X("LocalNotification::set_alertLaunchImage", LocalNotificationSetAlertLaunchImage,                                   \
    LocalNotification_Set_Custom_PropAlertLaunchImage, void,                                                           \
    (::VeltoEngine::iOS::LocalNotification * self, ManagedString * text), (self, text))                                \
  X("LocalNotification::get_applicationIconBadgeNumber", LocalNotificationGetApplicationIconBadgeNumber,               \
    LocalNotification_Get_Custom_PropApplicationIconBadgeNumber, int32_t,                                              \
    (::VeltoEngine::iOS::LocalNotification * self), (self))                                                            \
  X("LocalNotification::set_applicationIconBadgeNumber", LocalNotificationSetApplicationIconBadgeNumber,               \
    LocalNotification_Set_Custom_PropApplicationIconBadgeNumber, void,                                                 \
    (::VeltoEngine::iOS::LocalNotification * self, int32_t value), (self, value))                                      \
  X("LocalNotification::get_soundName", LocalNotificationGetSoundName, LocalNotification_Get_Custom_PropSoundName,     \
    ManagedString*, (::VeltoEngine::iOS::LocalNotification * self), (self))                                            \
  X("LocalNotification::set_soundName", LocalNotificationSetSoundName, LocalNotification_Set_Custom_PropSoundName,     \
    void, (::VeltoEngine::iOS::LocalNotification * self, ManagedString * text), (self, text))                          \
  X("LocalNotification::get_defaultSoundName", LocalNotificationGetDefaultSoundName,                                   \
    LocalNotification_Get_Custom_PropDefaultSoundName, ManagedString*, (), ())                                         \
  X("LocalNotification::get_userInfo", LocalNotificationGetUserInfo, LocalNotification_Get_Custom_PropUserInfo,        \
    ManagedObject*, (::VeltoEngine::iOS::LocalNotification * self), (self))                                            \
  X("LocalNotification::set_userInfo", LocalNotificationSetUserInfo, LocalNotification_Set_Custom_PropUserInfo, void,  \
    (::VeltoEngine::iOS::LocalNotification * self, ManagedObject * info), (self, info))                                \
  X("RemoteNotification::get_alertBody", RemoteNotificationGetAlertBody, RemoteNotification_Get_Custom_PropAlertBody,  \
    ManagedString*, (::VeltoEngine::iOS::RemoteNotification * self), (self))                                           \
  X("RemoteNotification::get_hasAction", RemoteNotificationGetHasAction, RemoteNotification_Get_Custom_PropHasAction,  \
    bool, (::VeltoEngine::iOS::RemoteNotification * self), (self))                                                     \
  X("RemoteNotification::get_applicationIconBadgeNumber", RemoteNotificationGetApplicationIconBadgeNumber,             \
    RemoteNotification_Get_Custom_PropApplicationIconBadgeNumber, int32_t,                                             \
    (::VeltoEngine::iOS::RemoteNotification * self), (self))                                                           \
  X("RemoteNotification::get_soundName", RemoteNotificationGetSoundName, RemoteNotification_Get_Custom_PropSoundName,  \
    ManagedString*, (::VeltoEngine::iOS::RemoteNotification * self), (self))                                           \
  X("RemoteNotification::get_userInfo", RemoteNotificationGetUserInfo, RemoteNotification_Get_Custom_PropUserInfo,     \
    ManagedObject*, (::VeltoEngine::iOS::RemoteNotification * self), (self))                                           \
  X("RemoteNotification::Destroy", RemoteNotificationDestroy, RemoteNotification_CUSTOM_Destroy, void,                 \
    (::VeltoEngine::iOS::RemoteNotification * self), (self))

struct NotificationPlatformHooks {
#define VELTO_NOTIFICATION_HOOK_FIELD(name, field, function, result, parameters, arguments) \
  result(*field) parameters = nullptr;
  VELTO_NOTIFICATION_CALLS(VELTO_NOTIFICATION_HOOK_FIELD)
#undef VELTO_NOTIFICATION_HOOK_FIELD
};

/// Installs the platform layer's implementations (copied).
void SetNotificationPlatformHooks(const NotificationPlatformHooks& hooks);
