/*
 * Wraps the ads SDK's banners and interstitials in managed objects and starts the separate video
 * ad service. Each wrapper creates its SDK ad, keeps the handle and enters itself in
 * MobileAdsRegistry. The SDK reports events by handle, so the listener asks the registry for the
 * wrapper at that position and delivers the event to it. The video service shares none of this and
 * guards its start with its own flag.
 */
#include "Game/Services/MobileAdsSdk.h"

#include <string>

#include "Managed/Engine/Application.h"
#include "Managed/Engine/ServicesSettings.h"
#include "Platform/MobileAds/MobileAds.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
std::string AdsUtf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }

// Code 0 and any code outside 1 to 4 give the plain banner.
mobile_ads::AdSize AdSizeOfCode(int32_t code) {
  switch (code) {
    case 1: return mobile_ads::kMediumRectangle;
    case 2: return mobile_ads::kFullBanner;
    case 3: return mobile_ads::kLeaderboard;
    case 4: return mobile_ads::kSmartBanner;
    default: return mobile_ads::kBanner;
  }
}

// The SDK's events go to the registered ads on the main thread.
struct RegistryListener final : mobile_ads::Listener {
  // Deliver takes a single flag, so each event other than kLoaded arrives as false. An event whose
  // handle is not in the list is dropped.
  void OnBannerEvent(int32_t banner, mobile_ads::AdEvent event) override {
    if (MobileAdsBanner* ad = MobileAdsRegistry::BannerAt(banner)) ad->Deliver(event == mobile_ads::AdEvent::kLoaded);
  }
  void OnInterstitialEvent(int32_t interstitial, mobile_ads::AdEvent event) override {
    if (MobileAdsInterstitial* ad = MobileAdsRegistry::InterstitialAt(interstitial))
      ad->Deliver(event == mobile_ads::AdEvent::kLoaded);
  }
};
RegistryListener g_AdsRegistryListener;

// Combining yields a delegate that holds both handlers, so the result must be stored back; the
// reference parameter lets one helper serve both the loaded and failed lists.
template <class D>
void CombineAdHandler(D*& list, D* handler) {
  list = static_cast<D*>(RuntimeApi::DelegateCombine(list, handler));
}
}  // namespace

void MobileAdsBanner::Ctor(ManagedString* unitId, int32_t sizeCode, int32_t position) {
  // The handle has to be set before the registry is called, because the registry reads it to
  // decide whether its list starts anew.
  handle = mobile_ads::CreateBanner(AdsUtf8(unitId), AdSizeOfCode(sizeCode), position);
  MobileAdsRegistry::AddBanner(this);
}
void MobileAdsBanner::LoadAd(MobileAdsRequest*) { mobile_ads::LoadBanner(handle); }
void MobileAdsBanner::Show() { mobile_ads::ShowBanner(handle); }
void MobileAdsBanner::Hide() { mobile_ads::HideBanner(handle); }
void MobileAdsBanner::AddLoadedHandler(MobileAdsHandler* handler) { CombineAdHandler(loaded, handler); }
void MobileAdsBanner::AddFailedHandler(MobileAdsHandler* handler) { CombineAdHandler(failed, handler); }

void MobileAdsInterstitial::Ctor(ManagedString* unitId) {
  handle = mobile_ads::CreateInterstitial(AdsUtf8(unitId));
  MobileAdsRegistry::AddInterstitial(this);
}
void MobileAdsInterstitial::LoadAd(MobileAdsRequest*) { mobile_ads::LoadInterstitial(handle); }
bool MobileAdsInterstitial::IsLoaded() { return mobile_ads::IsInterstitialLoaded(handle); }
void MobileAdsInterstitial::Show() { mobile_ads::ShowInterstitial(handle); }
void MobileAdsInterstitial::AddLoadedHandler(MobileAdsHandler* handler) { CombineAdHandler(loaded, handler); }
void MobileAdsInterstitial::AddFailedHandler(MobileAdsHandler* handler) { CombineAdHandler(failed, handler); }

void MobileAdsRegistry::StaticCtor() {
  banners = RuntimeApi::New<System::Collections::Generic::List<MobileAdsBanner*>>();
  interstitials = RuntimeApi::New<System::Collections::Generic::List<MobileAdsInterstitial*>>();
  // The listener is set last because an event looks straight into both lists, which must exist by
  // then.
  mobile_ads::SetListener(&g_AdsRegistryListener);
}

// The SDK counts handles from 1 in creation order; a reset SDK starts again, so the lists
// restart with it.
void MobileAdsRegistry::AddBannerBody(MobileAdsBanner* banner) {
  // Lookup depends on position alone: handle 1 must land at index 0, handle 2 at index 1. Without
  // the clearing, wrappers from before a reset would receive the events of the new ones.
  if (banner->Handle() == 1) banners->Clear();
  banners->Add(banner);
}
void MobileAdsRegistry::AddInterstitialBody(MobileAdsInterstitial* interstitial) {
  if (interstitial->Handle() == 1) interstitials->Clear();
  interstitials->Add(interstitial);
}

// Turns a handle counted from 1 into an index counted from 0, so handle 3 reads item 2. Zero,
// negative and too large handles give null, which the listener ignores.
MobileAdsBanner* MobileAdsRegistry::BannerAt(int32_t handle) {
  if (handle < 1 || handle > banners->get_Count()) return nullptr;
  return banners->get_Item(handle - 1);
}
MobileAdsInterstitial* MobileAdsRegistry::InterstitialAt(int32_t handle) {
  if (handle < 1 || handle > interstitials->get_Count()) return nullptr;
  return interstitials->get_Item(handle - 1);
}

void MobileAdsRegistry::ReplayEventsBody() { mobile_ads::ReplayEvents(); }

void VideoAdService::Initialize(ManagedString* gameId, bool testMode) {
  VE::Advertisements::VeltoAdsInternal::Init(gameId, testMode, false, VE::Application::get_veltoVersion());
  // Also set after a direct call, so a later StartUp does not initialize the service a second
  // time.
  s_Initialized = true;
}

void VideoAdService::StartUp() {
  using VE::Advertisements::VeltoAdsManager;
  // Automatic start needs both manager settings on and no earlier initialization; the platform is
  // checked after that, since the game id depends on it.
  if (s_Initialized || !VeltoAdsManager::get_enabled() || !VeltoAdsManager::get_initializeOnStartup()) return;
  const int32_t platform = VE::Application::get_platform();
  if (!VeltoAdsManager::IsPlatformEnabled(platform)) return;
  Initialize(VeltoAdsManager::GetGameId(platform), VeltoAdsManager::get_testMode());
}

// A null placement is passed on as an empty text, here and in Show.
bool VideoAdService::IsReady(ManagedString* placement) {
  return VE::Advertisements::VeltoAdsInternal::CanShowAds(placement ? placement : MakeManagedString(""));
}

void VideoAdService::Show(ManagedString* placement) {
  VE::Advertisements::VeltoAdsInternal::Show(placement ? placement : MakeManagedString(""), MakeManagedString(""),
                                             MakeManagedString(""));
}

bool VideoAdService::IsSupported() {
  return VE::Advertisements::VeltoAdsManager::IsPlatformEnabled(VE::Application::get_platform());
}
}  // namespace Game
