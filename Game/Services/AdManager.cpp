/*
 * Decides when ads may be requested or shown, and keeps the pacing values in PlayerPrefs so that
 * they outlast a session. ShowBanner, PreloadAtBattleStart and TryShowAtBattleEnd first ask
 * IsInCooldown, then look at the stored provider, and only then reach the adapters. Replies come
 * back through the On... handlers, where OnAdShown can store the time from which the next cooldown
 * counts. Start has to run first, because it creates the ad objects and starts the video service.
 */
#include "Game/Services/AdManager.h"

#include <charconv>
#include <ctime>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Services/AdAdapters.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/Math/Rect.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/Random.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
namespace providers = game_content::ad_providers;

namespace {
// Seconds from 0001-01-01 to 1970-01-01 (the tick count's epoch to the clock's).
constexpr int64_t kSecondsToUnixEpoch = 62135596800;

ManagedString* PacingKey(const char* key) { return MakeManagedString(key); }
// A null provider matches no name, not even the one for off.
bool ProviderIs(ManagedString* provider, const char* text) {
  return provider && ManagedStrings::EqualsUTF8(provider, text);
}

// The stored time of the last ad: the decimal text, or the float an earlier version stored;
// false when none is stored, or when what is stored is no time after the calendar's start (a
// damaged store: nothing to count an interval from).
bool StoredAdTime(int64_t& seconds) {
  ManagedString* key = PacingKey(game_content::preferences::kAdLastShown);
  if (!VE::PlayerPrefs::HasKey(key)) return false;
  const std::string text = RuntimeApi::StringToUTF8(VE::PlayerPrefs::GetStringOrEmpty(key));
  if (!text.empty()) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be a number: "12x" goes on to the float below, while a complete "0" or
    // "-5" is refused at once. The output may be written even when the result is false, so callers
    // must use it only on true.
    if (error == std::errc() && end == text.data() + text.size()) return seconds > 0;
  }
  // Below 2^62 seconds, so that the float converts and any clock's now minus it is in range.
  const float stored = VE::PlayerPrefs::GetFloat(key, 0.0f);
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(stored >= 1.0f && stored < 4.6e18f)) return false;
  seconds = int64_t(stored);
  return true;
}

// Stored as text because a float is too coarse here: near 6.4e10 seconds neighbouring floats lie
// 4096 seconds apart, more than the default interval of 60 minutes.
void StoreAdTime(int64_t seconds) {
  VE::PlayerPrefs::SetString(PacingKey(game_content::preferences::kAdLastShown),
                             MakeManagedString(std::to_string(seconds).c_str()));
}
}  // namespace

// Searches again whenever the cached object no longer passes the engine's test. Failure is a plain
// null, so callers can use an ordinary pointer check.
AdManager* AdManager::GetInstance() {
  if (!VE::Object::ImplicitToBool(s_Instance)) s_Instance = VE::Object::FindObjectOfTypeGeneric<AdManager>();
  return VE::Object::ImplicitToBool(s_Instance) ? s_Instance : nullptr;
}

void AdManager::SetInterval(int32_t minutes) {
  VE::PlayerPrefs::SetInt(PacingKey(game_content::preferences::kAdInterval), minutes);
}
// Minutes, 60 when nothing is stored. Zero or a negative value ends the cooldown at once, since
// the elapsed time is never below zero.
int32_t AdManager::GetInterval() {
  return VE::PlayerPrefs::GetInt(PacingKey(game_content::preferences::kAdInterval), 60);
}
void AdManager::SetProbability(float probability) {
  VE::PlayerPrefs::SetFloat(PacingKey(game_content::preferences::kAdProbability), probability);
}
// The default of 0 means no video is chosen until a probability is stored.
float AdManager::GetProbability() {
  return VE::PlayerPrefs::GetFloat(PacingKey(game_content::preferences::kAdProbability), 0.0f);
}
void AdManager::SetBannerProvider(ManagedString* provider) {
  VE::PlayerPrefs::SetString(PacingKey(game_content::preferences::kAdBannerProvider), provider);
}
ManagedString* AdManager::GetBannerProvider() {
  return VE::PlayerPrefs::GetString(PacingKey(game_content::preferences::kAdBannerProvider),
                                    MakeManagedString(providers::kProviderMobileAds));
}
void AdManager::SetInterstitialProvider(ManagedString* provider) {
  VE::PlayerPrefs::SetString(PacingKey(game_content::preferences::kAdInterstitialProvider), provider);
}
ManagedString* AdManager::GetInterstitialProvider() {
  return VE::PlayerPrefs::GetString(PacingKey(game_content::preferences::kAdInterstitialProvider),
                                    MakeManagedString(providers::kProviderMobileAds));
}

// Gives local time in seconds since year 1; a zone two hours east of UTC adds 7200. Moving west
// can therefore put a stored time ahead of now, which IsInCooldown handles. A nonzero s_FixedNow
// replaces the clock.
int64_t AdManager::NowSeconds() {
  if (s_FixedNow != 0) return s_FixedNow;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return int64_t(now) + int64_t(local.tm_gmtoff) + kSecondsToUnixEpoch;
}

bool AdManager::DebugLogOn() {
  AdManager* manager = GetInstance();
  return manager && manager->debugLog;
}

// The switch is tested first, so no text is built while logging is off. A null text logs the
// prefix alone.
void AdManager::DebugLine(const char* prefix, ManagedString* text) {
  if (!DebugLogOn()) return;
  ManagedString* line = MakeManagedString(prefix);
  if (text) line = ManagedStrings::Concat(line, text);
  VE::Debug::Log(line);
}

// The ads' start-up: the mobile-ads objects, then the video-ad service.
void AdManager::Start() {
  MobileAdsWrapper::CreateAdObjects();
  VideoAdService::StartUp();
}

// The buttons call the same methods as the game, so cooldown and provider apply to them as well.
// The video button may thus show an interstitial or nothing.
void AdManager::OnGUI() {
  if (!debugButtons) return;
  if (VE::GUI::ButtonText(VE::Rect{200, 100, 200, 100}, MakeManagedString(game_content::texts::kAdButtonBanner)))
    ShowBanner();
  if (VE::GUI::ButtonText(VE::Rect{400, 100, 200, 100}, MakeManagedString(game_content::texts::kAdButtonHide)))
    HideBanner();
  if (VE::GUI::ButtonText(VE::Rect{200, 200, 200, 100}, MakeManagedString(game_content::texts::kAdButtonInterstitial)))
    PreloadAtBattleStart();
  if (VE::GUI::ButtonText(VE::Rect{400, 200, 200, 100}, MakeManagedString(game_content::texts::kAdButtonVideo)))
    TryShowAtBattleEnd();
}

// With an interval of 60 and an ad 2700 seconds ago, 45 minutes have passed, so the result is true
// and the log gives 15 minutes left. At 3600 seconds the cooldown is over. Without a usable stored
// time there is no cooldown.
bool AdManager::IsInCooldown() {
  const int32_t interval = GetInterval();
  int64_t last = 0;
  if (!StoredAdTime(last)) return false;
  const int64_t now = NowSeconds();
  if (last > now) {
    // The clock went back (or the stored time is forged): the ad counts as shown now.
    last = now;
    // Saved so that the wait runs from this moment; otherwise each check would start again from
    // zero until the clock caught up with the old time.
    StoreAdTime(now);
  }
  const double elapsedMinutes = double(now - last) / 60.0;
  if (elapsedMinutes >= double(interval)) return false;
  if (DebugLogOn()) {
    const std::string line = std::string(game_content::texts::kAdLogCooldownPrefix) +
                             std::to_string(double(interval) - elapsedMinutes) +
                             game_content::texts::kAdLogCooldownSuffix;
    VE::Debug::Log(MakeManagedString(line.c_str()));
  }
  return true;
}

void AdManager::RecordAdTime(bool record) {
  if (record) StoreAdTime(NowSeconds());
}

void AdManager::ShowBanner() {
  if (IsInCooldown()) return;
  ManagedString* provider = GetBannerProvider();
  DebugLine(game_content::texts::kAdLogShowBanner, provider);
  // Cleared before the request, or OnBannerLoaded would hide the banner just asked for. During a
  // cooldown the flag is left as it was.
  bannerHidden = false;
  if (ProviderIs(provider, providers::kProviderOff)) return;
  if (ProviderIs(provider, providers::kProviderMobileAds)) MobileAdsWrapper::ShowBanner();
}

// Neither cooldown nor provider holds this back. The flag outlives the call, so a banner whose
// load is still running is hidden when it arrives.
void AdManager::HideBanner() {
  DebugLine(game_content::texts::kAdLogHideBanner, nullptr);
  bannerHidden = true;
  MobileAdsWrapper::HideBanner();
}

// Only loads the interstitial; TryShowAtBattleEnd shows it later if it is ready by then.
void AdManager::PreloadAtBattleStart() {
  if (IsInCooldown()) return;
  ManagedString* provider = GetInterstitialProvider();
  DebugLine(game_content::texts::kAdLogPreload, provider);
  if (ProviderIs(provider, providers::kProviderOff)) return;
  if (ProviderIs(provider, providers::kProviderMobileAds)) MobileAdsWrapper::RequestInterstitial();
}

void AdManager::TryShowAtBattleEnd() {
  if (IsInCooldown()) return;
  ManagedString* provider = GetInterstitialProvider();
  DebugLine(game_content::texts::kAdLogBattleEnd, provider);
  if (ProviderIs(provider, providers::kProviderOff)) return;
  const float probability = GetProbability();
  if (DebugLogOn())
    VE::Debug::Log(ManagedStrings::FormatValues(game_content::texts::kAdDebugFormat, VideoAdHelper::IsReady(),
                                                VideoAdService::IsInitialized(), VideoAdService::IsSupported(),
                                                probability));
  const float r = VE::Random::get_value();
  // With probability 0.3, a draw of 0.2 picks the video and 0.5 does not. A picked video that is
  // not ready falls through to the interstitial, so one call shows at most one ad.
  if (r < probability && VideoAdHelper::IsReady()) {
    VideoAdHelper::Show();
    return;
  }
  // The video-only provider stops here, so a lost draw shows nothing.
  if (!ProviderIs(provider, providers::kProviderVideoOnly) && MobileAdsWrapper::IsInterstitialLoaded())
    MobileAdsWrapper::ShowInterstitial();
}

void AdManager::OnBannerLoaded(ManagedString* source) {
  DebugLine(game_content::texts::kAdLogBannerLoaded, source);
  // Catches a HideBanner made while the load was still running.
  if (bannerHidden) HideBanner();
}
void AdManager::OnBannerFailed(ManagedString* source) { DebugLine(game_content::texts::kAdLogBannerFailed, source); }
void AdManager::OnInterstitialLoaded(ManagedString* source) {
  DebugLine(game_content::texts::kAdLogInterstitialLoaded, source);
}
void AdManager::OnInterstitialFailed(ManagedString* source) {
  DebugLine(game_content::texts::kAdLogInterstitialFailed, source);
}

void AdManager::OnAdShown(ManagedString* source) {
  DebugLine(game_content::texts::kAdLogShown, source);
  // The manager's recordAdTime field decides whether the ad starts a cooldown; with no manager in
  // the scene no time is stored.
  if (AdManager* manager = GetInstance()) manager->RecordAdTime(manager->recordAdTime);
}
}  // namespace Game
