// Internal calls of the system ad classes: the destroy operations.
#include "Managed/Engine/iOSAds.h"

#include "Runtime/Platform/iOS/PlatformObject.h"
#include "Runtime/Scripting/InternalCalls.h"

namespace {
void ADBannerView_CUSTOM_Native_DestroyBanner(void* view) { ReleaseObjCObject(view); }
void ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(void* view) { ReleaseObjCObjectIfAny(view); }
}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.iOS.ADBannerView::Native_DestroyBanner", ADBannerView_CUSTOM_Native_DestroyBanner);
VELTO_INTERNAL_CALL("VeltoEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial", ADInterstitialAd_CUSTOM_Native_DestroyInterstitial);
