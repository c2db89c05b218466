/*
 * Passes ad requests from AdManager to the mobile-ads objects and the video service, and carries
 * the networks' replies back to AdManager with a source name. Mobile-ads replies arrive through
 * delegates that CreateAdObjects attaches, while the two receivers get theirs as text that is
 * first turned into an event code. Both routes end in the same AdManager handlers. The banner and
 * interstitial objects are shared static state, and the calls on them do nothing until
 * CreateAdObjects has run.
 */
#include "Game/Services/AdAdapters.h"

#include "Game/Content/GameContent.h"
#include "Game/Services/AdManager.h"
#include "Game/Services/GameSettings.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/System.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
// The engine's platform code of Android.
constexpr int32_t kAdsPlatformAndroid = 11;

// The lambda copies a plain function pointer, so the delegate holds no managed object of its own.
MobileAdsHandler* AdHandlerOf(void (*event)()) {
  return System::MakeCallableDelegate<MobileAdsHandler>([event] { event(); });
}

// Only a null name falls back to the built-in text, so the ads report a source even without a
// settings asset.
ManagedString* MobileSource() {
  GameSettings* settings = GameSettings::GetInstance();
  return settings && settings->mobileAdsSourceName ? settings->mobileAdsSourceName
                                                   : MakeManagedString(game_content::texts::kAdSourceMobile);
}

// The receivers' event texts: 0 loaded, 1 failed, 2 shown, -1 another text.
int32_t ReceiverEventOf(ManagedString* message) {
  if (!message) return -1;
  if (ManagedStrings::EqualsUTF8(message, game_content::texts::kAdEventLoaded)) return 0;
  if (ManagedStrings::EqualsUTF8(message, game_content::texts::kAdEventFailed)) return 1;
  if (ManagedStrings::EqualsUTF8(message, game_content::texts::kAdEventShown)) return 2;
  return -1;
}

// The banner flag matters for loaded and failed only; a shown ad of either kind goes to OnAdShown
// and can start the cooldown. For example, the failed text with banner false gives code 1 and ends
// in OnInterstitialFailed. Null and unrecognised texts give -1 and are dropped.
void DeliverReceiverEvent(ManagedString* message, bool banner, ManagedString* source) {
  switch (ReceiverEventOf(message)) {
    case 0: banner ? AdManager::OnBannerLoaded(source) : AdManager::OnInterstitialLoaded(source); break;
    case 1: banner ? AdManager::OnBannerFailed(source) : AdManager::OnInterstitialFailed(source); break;
    case 2: AdManager::OnAdShown(source); break;
    default: break;
  }
}

ManagedString* ReceiverSource(bool first) {
  GameSettings* settings = GameSettings::GetInstance();
  ManagedString* name = settings ? (first ? settings->receiverASourceName : settings->receiverBSourceName) : nullptr;
  return name ? name
              : MakeManagedString(first ? game_content::texts::kAdSourceReceiverA
                                        : game_content::texts::kAdSourceReceiverB);
}

// A null message is replaced before the join, so the prefix is still logged.
void PrintReceiverB(ManagedString* message) {
  if (!VE::Debug::get_isDebugBuild()) return;
  VE::Debug::Log(ManagedStrings::Concat(MakeManagedString(game_content::texts::kAdReceiverBPrefix),
                                        message ? message : MakeManagedString("")));
}
}  // namespace

void MobileAdsWrapper::CreateAdObjects() {
  GameSettings* settings = GameSettings::GetInstance();
  // Without the asset the constructor's values stand (no unit ids).
  if (!settings) settings = VE::ScriptableObject::CreateInstanceGeneric<GameSettings>();
  // Every platform other than Android takes the iOS unit ids.
  const bool android = VE::Application::get_platform() == kAdsPlatformAndroid;
  ManagedString* bannerUnit = android ? settings->androidBannerUnitId : settings->iosBannerUnitId;
  ManagedString* interstitialUnit = android ? settings->androidInterstitialUnitId : settings->iosInterstitialUnitId;
  // The four handlers are made together, so testing the first covers them all. A repeated call
  // builds new ad objects but reuses these delegates.
  if (!bannerLoadedHandler) {
    bannerLoadedHandler = AdHandlerOf(&OnBannerLoadedEvent);
    bannerFailedHandler = AdHandlerOf(&OnBannerFailedEvent);
    interstitialLoadedHandler = AdHandlerOf(&OnInterstitialLoadedEvent);
    interstitialFailedHandler = AdHandlerOf(&OnInterstitialFailedEvent);
  }
  // Handlers are attached before any LoadAd, so the result of the first load is not missed.
  // Nothing is requested here.
  banner =
      RuntimeApi::New<MobileAdsBanner>(bannerUnit, BannerSizeCode(settings->bannerSizeIndex), settings->bannerPosition);
  banner->AddLoadedHandler(bannerLoadedHandler);
  banner->AddFailedHandler(bannerFailedHandler);
  interstitial = RuntimeApi::New<MobileAdsInterstitial>(interstitialUnit);
  interstitial->AddLoadedHandler(interstitialLoadedHandler);
  interstitial->AddFailedHandler(interstitialFailedHandler);
}

// Works in two stages: until the loaded event has set bannerLoaded, a call requests an ad, and
// after that a call shows the banner already held.
void MobileAdsWrapper::ShowBanner() {
  if (!banner) return;
  if (bannerLoaded)
    banner->Show();
  else
    banner->LoadAd(RuntimeApi::New<MobileAdsRequest>());
}

void MobileAdsWrapper::HideBanner() {
  // bannerLoaded stays set, so the next ShowBanner shows the same banner without a new request.
  if (banner) banner->Hide();
}

// The three below need CreateAdObjects to have run; the pacing manager makes the objects in
// its Start. Without them nothing is loaded or shown.
void MobileAdsWrapper::RequestInterstitial() {
  if (interstitial) interstitial->LoadAd(RuntimeApi::New<MobileAdsRequest>());
}
bool MobileAdsWrapper::IsInterstitialLoaded() { return interstitial && interstitial->IsLoaded(); }
void MobileAdsWrapper::ShowInterstitial() {
  if (interstitial) interstitial->Show();
}

void MobileAdsWrapper::OnBannerLoadedEvent() {
  // Set before AdManager is told, so the flag is already true while AdManager reacts.
  bannerLoaded = true;
  AdManager::OnBannerLoaded(MobileSource());
}
// A failure is only reported and nothing is retried here; if no banner has loaded yet, the next
// ShowBanner sends a new request.
void MobileAdsWrapper::OnBannerFailedEvent() { AdManager::OnBannerFailed(MobileSource()); }
void MobileAdsWrapper::OnInterstitialLoadedEvent() { AdManager::OnInterstitialLoaded(MobileSource()); }
void MobileAdsWrapper::OnInterstitialFailedEvent() { AdManager::OnInterstitialFailed(MobileSource()); }

bool VideoAdHelper::IsReady() { return VideoAdService::IsReady(MakeManagedString("")); }
void VideoAdHelper::Show() { VideoAdService::Show(nullptr); }

void AdNetworkReceiverA::OnBannerMessage(ManagedString* message) {
  DeliverReceiverEvent(message, true, ReceiverSource(true));
}
void AdNetworkReceiverA::OnInterstitialMessage(ManagedString* message) {
  DeliverReceiverEvent(message, false, ReceiverSource(true));
}
// Gives the code alone, without telling AdManager.
int32_t AdNetworkReceiverA::EventOf(ManagedString* message) { return ReceiverEventOf(message); }

void AdNetworkReceiverB::OnBannerMessage(ManagedString* message) {
  // Logged before delivery, so in a debug build even a text that delivery drops can be seen.
  PrintReceiverB(message);
  DeliverReceiverEvent(message, true, ReceiverSource(false));
}
void AdNetworkReceiverB::OnInterstitialMessage(ManagedString* message) {
  PrintReceiverB(message);
  DeliverReceiverEvent(message, false, ReceiverSource(false));
}

// Both methods raise instead of returning, so HasOffer never gives a yes or no that a caller could
// branch on.
void AdNetworkStub::ShowOffer() { RuntimeApi::RaiseException(RuntimeApi::New<System::NotImplementedException>()); }
bool AdNetworkStub::HasOffer() { RuntimeApi::RaiseException(RuntimeApi::New<System::NotImplementedException>()); }
}  // namespace Game
