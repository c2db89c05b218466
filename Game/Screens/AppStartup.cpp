#include "Game/Screens/AppStartup.h"

#include "Game/Content/GameContent.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/GameObject.h"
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
  VE::Screen::set_sleepTimeout(kNeverSleep);
  if (!VE::Present(settings)) return;
  VE::Application::set_targetFrameRate(settings->targetFrameRate);
  ManagedString* channel = ChooseChannel(settings, platform);
  if (settings->addOnEnabled)
    get_gameObject()->AddComponentGeneric<AddOnComponent>()->Setup(settings->addOnKey, settings->addOnOptionA, settings->addOnOptionB);
  if (!settings->remoteConfigEnabled) return;
  // The remote-configuration fetch joins here with the channel once its fetcher exists.
  (void)channel;
}

}  // namespace Game
