/*
 * Applies the device settings when the game starts, then fetches the remote configuration for the
 * channel that fits the platform and system language. When the fetch calls back, OnConfigReady
 * shows the update prompt and hands the advertising values to AdManager. In the editor none of
 * this runs.
 */
#include "Game/Screens/AppStartup.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Services/AdManager.h"
#include "Game/Services/MobileNativeBridge.h"
#include "Game/Services/RemoteConfig.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace channels = game_content::channels;
constexpr int32_t kStartupEditorPlatform = 0;
constexpr int32_t kStartupIosPlatform = 8;
constexpr int32_t kStartupAndroidPlatform = 11;
constexpr int32_t kNeverSleep = -1;
}  // namespace

// On Android only the plain channel has a Chinese form, so a build with another channel name keeps
// it whatever the language. On iOS the configured name is always replaced, and on other platforms
// it is returned unchanged, which may be null.
ManagedString* AppStartup::ChooseChannel(GameSettings* settings, int32_t platform) {
  ManagedString* channel = settings->channelName;
  if (platform == kStartupAndroidPlatform) {
    if (channel && ManagedStrings::EqualsUTF8(channel, channels::kAndroid) && settings->IsChineseSystemLanguage())
      channel = MakeManagedString(channels::kAndroidChinese);
  } else if (platform == kStartupIosPlatform) {
    channel = MakeManagedString(settings->IsChineseSystemLanguage() ? channels::kIosChinese : channels::kIos);
  }
  return channel;
}

void AppStartup::Start() {
  const int32_t platform = VE::Application::get_platform();
  if (platform == kStartupEditorPlatform) return;
  GameSettings* settings = GameSettings::GetInstance();
  // Set before the settings are checked, so the screen stays awake even when they are missing.
  VE::Screen::set_sleepTimeout(kNeverSleep);
  if (!VE::Present(settings)) return;
  VE::Application::set_targetFrameRate(settings->targetFrameRate);
  ManagedString* channel = ChooseChannel(settings, platform);
  if (settings->addOnEnabled)
    get_gameObject()->AddComponentGeneric<AddOnComponent>()->Setup(settings->addOnKey, settings->addOnOptionA,
                                                                   settings->addOnOptionB);
  // Without remote configuration OnConfigReady is never called from here, so neither the update
  // prompt nor the advertising values below are set.
  if (!settings->remoteConfigEnabled) return;
  auto* fetcher = get_gameObject()->AddComponentGeneric<RemoteConfigFetcher>();
  fetcher->Fetch(settings->appServerId, channel, settings->appVersion,
                 System::MakeCallableDelegate<System::Action>([settings] { OnConfigReady(settings); }));
}

void AppStartup::OnConfigReady(GameSettings* settings) {
  namespace record = game_content::remote_config::record;
  std::string marker = game_content::texts::kUpdateMarkerFormat;
  const std::string version =
      settings && settings->appVersion ? RuntimeApi::StringToUTF8(settings->appVersion) : std::string();
  // The format must contain "{}", two characters long; without it find gives npos and replace
  // throws. Version 1.2 puts "1.2" in that place.
  marker.replace(marker.find("{}"), 2, version);
  // The special address is used only if it contains the marker for the running version, so it can
  // target one version while others get the general address.
  ManagedString* special = RemoteConfigStore::GetSpecialUpdateUrl();
  ManagedString* updateUrl =
      RuntimeApi::StringToUTF8(special).find(marker) != std::string::npos ? special : RemoteConfigStore::GetUpdateUrl();
  MobileNativeBridge::ShowUpdatePrompt(nullptr, nullptr, nullptr, nullptr, RemoteConfigStore::GetLatestVersion(),
                                       updateUrl);
  ManagedString* provider = MakeManagedString(game_content::remote_config::defaults::kProvider);
  // The second arguments, such as 60 and 0.0, are the values to fall back on when the
  // configuration has no entry.
  AdManager::SetInterval(RemoteConfigStore::GetInt(MakeManagedString(record::kAdInterval), 60));
  AdManager::SetProbability(RemoteConfigStore::GetFloat(MakeManagedString(record::kAdProbability), 0.0f));
  AdManager::SetBannerProvider(RemoteConfigStore::GetString(MakeManagedString(record::kBannerProvider), provider));
  AdManager::SetInterstitialProvider(
      RemoteConfigStore::GetString(MakeManagedString(record::kInterstitialProvider), provider));
}

}  // namespace Game
