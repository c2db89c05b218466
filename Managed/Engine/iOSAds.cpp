// Internal calls of the system ad classes (the destroy operations), the finalisers that give
// the platform objects back, and the notification classes' internal calls, which forward to the
// implementations the platform layer installs.
#include "Managed/Engine/iOSAds.h"

#include "Managed/Engine/iOSNotificationHooks.h"

#include <cmath>

#include "Runtime/Platform/iOS/PlatformObject.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Runtime/Scripting/InternalCalls.h"

namespace VeltoEngine::iOS {

void ADBannerView::Finalize() {
  void* view = platformObject;
  platformObject = nullptr;
  Native_DestroyBanner(view);
}

void ADInterstitialAd::Finalize() {
  void* ad = platformObject;
  platformObject = nullptr;
  Native_DestroyInterstitial(ad);
}

System::DateTime LocalNotification::get_fireDate() {
  System::DateTime date{};
  date.dateData = uint64_t(referenceDateTicks + int64_t(std::trunc(GetFireDate() * 10000000.0)));
  return date;
}

void LocalNotification::set_fireDate(System::DateTime value) {
  SetFireDate(double(value.ToUniversalTime().get_Ticks() - referenceDateTicks) / 10000000.0);
}

void LocalNotification::Finalize() { Destroy(); }

void RemoteNotification::Finalize() { Destroy(); }

}  // namespace VeltoEngine::iOS

namespace {

NotificationPlatformHooks s_NotificationHooks;

template <class F>
F Hook(F hook) {
  if (!hook) RuntimeApi::RaiseNotSupportedException("Notifications are not available on this platform.");
  return hook;
}

#define VELTO_NOTIFICATION_THUNK(name, field, function, result, parameters, arguments) \
  result function parameters { return Hook(s_NotificationHooks.field) arguments; }
VELTO_NOTIFICATION_CALLS(VELTO_NOTIFICATION_THUNK)
#undef VELTO_NOTIFICATION_THUNK

void ADBannerView_CUSTOM_Native_DestroyBanner(void* view) { ReleaseObjCObject(view); }
void ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(void* view) { ReleaseObjCObjectIfAny(view); }
}  // namespace

void SetNotificationPlatformHooks(const NotificationPlatformHooks& hooks) { s_NotificationHooks = hooks; }

#define VELTO_NOTIFICATION_REGISTRATION(name, field, function, result, parameters, arguments) \
  VELTO_INTERNAL_CALL("VeltoEngine.iOS." name, function);
VELTO_NOTIFICATION_CALLS(VELTO_NOTIFICATION_REGISTRATION)
#undef VELTO_NOTIFICATION_REGISTRATION
VELTO_INTERNAL_CALL("VeltoEngine.iOS.ADBannerView::Native_DestroyBanner", ADBannerView_CUSTOM_Native_DestroyBanner);
VELTO_INTERNAL_CALL("VeltoEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial",
                    ADInterstitialAd_CUSTOM_Native_DestroyInterstitial);
