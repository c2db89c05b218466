/*
 * Simulates an ad SDK in memory: creating, loading, showing and hiding append text lines to one
 * shared state object, and scripted events wait there until a replay passes them to the listener.
 * Creating an ad hands out the next handle of its kind, loading marks a request as running, and
 * replay uses that mark up, so one load gets at most one answer. The state has no lock, so all
 * callers belong on one thread.
 */
#include "Platform/MobileAds/MobileAds.h"

#include <utility>

namespace mobile_ads {
namespace {

struct Interstitial {
  bool requested = false;  // a load runs: its answer is the next event
  bool loaded = false;
};

struct SdkState {
  Listener* listener = nullptr;
  // Both the number of banners created and the handle of the newest one.
  int32_t banners = 0;
  bool bannerRequested = false;  // the last banner's load runs
  std::vector<Interstitial> interstitials;
  std::vector<std::string> calls;
  std::vector<std::pair<bool, AdEvent>> queued;  // (banner, event), for the last ad of its kind
};

SdkState& Sdk() {
  static SdkState state;
  return state;
}

void Record(std::string line) { Sdk().calls.push_back(std::move(line)); }

std::string SizeText(AdSize size) {
  if (size.adaptive) return "adaptive";
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Handles are 1-based positions in the vector, so handle 1 is element 0, and zero, negative or too
// large handles give null. The pointer holds only until the vector grows or is cleared.
Interstitial* FindInterstitial(int32_t handle) {
  SdkState& sdk = Sdk();
  if (handle < 1 || handle > int32_t(sdk.interstitials.size())) return nullptr;
  return &sdk.interstitials[size_t(handle - 1)];
}

}  // namespace

void SetListener(Listener* listener) { Sdk().listener = listener; }

int32_t CreateBanner(const std::string& unitId, AdSize size, int32_t position) {
  const int32_t handle = ++Sdk().banners;
  Record("CreateBanner " + std::to_string(handle) + " " + unitId + " " + SizeText(size) + " " +
         std::to_string(position));
  return handle;
}

int32_t CreateInterstitial(const std::string& unitId) {
  Sdk().interstitials.emplace_back();
  const int32_t handle = int32_t(Sdk().interstitials.size());
  Record("CreateInterstitial " + std::to_string(handle) + " " + unitId);
  return handle;
}

void LoadBanner(int32_t banner) {
  Record("LoadBanner " + std::to_string(banner));
  // Only the newest banner can receive events. With two banners, loading handle 1 is recorded but
  // starts no request that an event could answer.
  if (banner == Sdk().banners) Sdk().bannerRequested = true;
}
void ShowBanner(int32_t banner) { Record("ShowBanner " + std::to_string(banner)); }
void HideBanner(int32_t banner) { Record("HideBanner " + std::to_string(banner)); }

void LoadInterstitial(int32_t interstitial) {
  Record("LoadInterstitial " + std::to_string(interstitial));
  if (Interstitial* ad = FindInterstitial(interstitial)) {
    ad->requested = true;
    // A reload makes the ad unavailable at once, even if it was loaded before.
    ad->loaded = false;
  }
}

bool IsInterstitialLoaded(int32_t interstitial) {
  const Interstitial* ad = FindInterstitial(interstitial);
  return ad && ad->loaded;
}

void ShowInterstitial(int32_t interstitial) {
  Record("ShowInterstitial " + std::to_string(interstitial));
  if (Interstitial* ad = FindInterstitial(interstitial)) ad->loaded = false;
}

const std::vector<std::string>& GetCalls() { return Sdk().calls; }

bool ScriptEvent(const std::string& line) {
  static const std::pair<const char*, std::pair<bool, AdEvent>> kLines[] = {
      {"banner loaded", {true, AdEvent::kLoaded}},
      {"banner failed", {true, AdEvent::kFailed}},
      {"interstitial loaded", {false, AdEvent::kLoaded}},
      {"interstitial failed", {false, AdEvent::kFailed}},
  };
  for (const auto& [text, event] : kLines) {
    if (line == text) {
      Sdk().queued.push_back(event);
      return true;
    }
  }
  return false;
}

void ReplayEvents() {
  SdkState& sdk = Sdk();
  std::vector<std::pair<bool, AdEvent>> events;
  // The queue is taken before any callback runs, so an event scripted by the listener waits for
  // the next replay and cannot disturb this loop.
  events.swap(sdk.queued);
  for (const auto& [banner, event] : events) {
    if (banner) {
      if (sdk.banners == 0 || !sdk.bannerRequested) continue;
      // Cleared before the callback, so that a listener that reloads on failure sets the mark
      // again and the next queued banner event answers that new load.
      sdk.bannerRequested = false;
      if (sdk.listener) sdk.listener->OnBannerEvent(sdk.banners, event);
    } else {
      const int32_t handle = int32_t(sdk.interstitials.size());
      Interstitial* ad = FindInterstitial(handle);
      if (!ad || !ad->requested) continue;
      ad->requested = false;
      ad->loaded = event == AdEvent::kLoaded;
      if (sdk.listener) sdk.listener->OnInterstitialEvent(handle, event);
    }
  }
}

void Reset() {
  SdkState& sdk = Sdk();
  sdk.banners = 0;
  sdk.bannerRequested = false;
  // Handles come from the vector's size, so the next interstitial is number 1 again.
  sdk.interstitials.clear();
  sdk.calls.clear();
  sdk.queued.clear();
}

}  // namespace mobile_ads
