/*
 * Loads the shared settings asset on first use, fills a new settings object with defaults, and
 * tells which channel and language the game runs under. While the application is playing,
 * GetInstance also builds one companion object, placed under a parent that ServicesParent finds by
 * name or creates.
 */
#include "Game/Services/GameSettings.h"

#include "Game/Content/GameContent.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Resources.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;

namespace {
// The engine's language codes the Chinese parameter stands for.
constexpr int32_t kSettingsLanguageChinese = 6;
constexpr int32_t kSettingsLanguageChineseSimplified = 40;
}  // namespace

void GameSettings::Ctor() {
  targetFrameRate = 60;
  mobileAdsSourceName = MakeManagedString(game_content::texts::kAdSourceMobile);
  receiverASourceName = MakeManagedString(game_content::texts::kAdSourceReceiverA);
  receiverBSourceName = MakeManagedString(game_content::texts::kAdSourceReceiverB);
  bannerSizeIndex = 4;
  bannerPosition = 0;
}

GameSettings* GameSettings::GetInstance() {
  // This test runs on each call, so a load that failed is tried again the next time.
  if (!VE::Object::ImplicitToBool(s_Instance))
    s_Instance = VE::Resources::LoadGeneric<GameSettings>(MakeManagedString(game_content::texts::kSettingsResource));
  if (VE::Application::get_isPlaying() && !s_CompanionMade) {
    // The flag is set before the companion is built, so a call back into GetInstance during that
    // work cannot build a second one.
    s_CompanionMade = true;
    auto* companion = RuntimeApi::New<VE::GameObject>(MakeManagedString("GameSettings"));
    companion->get_transform()->SetParent(ServicesParent::GetOrCreate(), true);
    companion->AddComponentGeneric<GameSettingsCompanion>();
  }
  // Callers get a null pointer when the asset could not be loaded and must check for it.
  return VE::Object::ImplicitToBool(s_Instance) ? s_Instance : nullptr;
}

bool GameSettings::IsSpecialChannel() {
  return channelName && ManagedStrings::EqualsUTF8(channelName, game_content::channels::kSpecial);
}

bool GameSettings::IsChineseSystemLanguage() {
  const int32_t language = VE::Application::get_systemLanguage();
  return language == kSettingsLanguageChinese || language == kSettingsLanguageChineseSimplified;
}

ManagedString* GameSettings::GetLanguageParameter() {
  return MakeManagedString(IsChineseSystemLanguage() ? game_content::language_parameters::kChinese
                                                     : game_content::language_parameters::kOther);
}

VE::Transform* ServicesParent::GetOrCreate() {
  ManagedString* name = MakeManagedString(game_content::texts::kServicesParent);
  VE::GameObject* parent = VE::GameObject::Find(name);
  if (!VE::Object::ImplicitToBool(parent)) {
    parent = RuntimeApi::New<VE::GameObject>(name);
    // A parent created here is kept across scene loads; one found by name is returned as it is.
    VE::Object::DontDestroyOnLoad(parent);
  }
  return parent->get_transform();
}
}  // namespace Game
