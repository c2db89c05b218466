// Internal calls of the system ad classes (the destroy operations) and the finalisers that give
// the platform objects back. The notification classes' internal calls are the platform layer's
// (Classes/Notifications.cpp), over its notification records.
#include "Managed/Engine/iOSAds.h"

#include <cmath>

#include "Runtime/Platform/iOS/PlatformObject.h"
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
void ADBannerView_CUSTOM_Native_DestroyBanner(void* view) { ReleaseObjCObject(view); }
void ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(void* view) { ReleaseObjCObjectIfAny(view); }
}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.iOS.ADBannerView::Native_DestroyBanner", ADBannerView_CUSTOM_Native_DestroyBanner);
VELTO_INTERNAL_CALL("VeltoEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial", ADInterstitialAd_CUSTOM_Native_DestroyInterstitial);
