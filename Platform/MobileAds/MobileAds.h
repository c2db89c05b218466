#pragma once
// Our mobile-ads SDK stand-in: banner views (one of five sizes and a position code) and
// interstitials, default ad requests, load, show, hide and is-loaded. Every call is recorded as
// one line ("CreateBanner 1 unit 320x50 0", "LoadBanner 1", ...). Loaded and failed events are
// scripted ("banner loaded", "banner failed", "interstitial loaded", "interstitial failed") and
// delivered, in script order, to the installed listener by ReplayEvents on the main thread, as
// the SDK calls its listeners there. An event answers the running load of the last ad of its
// kind and is dropped when none runs; an interstitial is loaded from its loaded event until it
// is shown or loaded again.

#include <cstdint>
#include <string>
#include <vector>

namespace mobile_ads {

/// A banner size in points; `adaptive` is the full-width size whose height the SDK picks.
struct AdSize {
  int32_t width = 0;
  int32_t height = 0;
  bool adaptive = false;
};
inline constexpr AdSize kBanner{320, 50, false};
inline constexpr AdSize kMediumRectangle{300, 250, false};
inline constexpr AdSize kFullBanner{468, 60, false};
inline constexpr AdSize kLeaderboard{728, 90, false};
inline constexpr AdSize kSmartBanner{-1, -2, true};

enum class AdEvent { kLoaded = 0, kFailed = 1 };

/// Where the scripted events go: the ad's handle and what happened.
struct Listener {
  virtual ~Listener() = default;
  virtual void OnBannerEvent(int32_t banner, AdEvent event) = 0;
  virtual void OnInterstitialEvent(int32_t interstitial, AdEvent event) = 0;
};
/// Null drops the events.
void SetListener(Listener* listener);

/// Handles count from 1 within their kind.
int32_t CreateBanner(const std::string& unitId, AdSize size, int32_t position);
int32_t CreateInterstitial(const std::string& unitId);
/// A default request: no keywords, test devices or extras.
void LoadBanner(int32_t banner);
void ShowBanner(int32_t banner);
void HideBanner(int32_t banner);
void LoadInterstitial(int32_t interstitial);
bool IsInterstitialLoaded(int32_t interstitial);
void ShowInterstitial(int32_t interstitial);

/// The recorded calls, in order.
const std::vector<std::string>& GetCalls();
/// Queues one event line for the last created ad of its kind; an unknown line is refused
/// (false).
bool ScriptEvent(const std::string& line);
/// Delivers the queued events in order and empties the queue.
void ReplayEvents();
/// Forgets every ad, call and queued event (the listener stays).
void Reset();

}  // namespace mobile_ads
