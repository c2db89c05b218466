#include "Game/Screens/GameRoot.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Services/GameSettings.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"
#include "Managed/Engine/PlayerPrefs.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace pages = game_content::pages;
ManagedString* PagePath(const char* path) { return MakeManagedString(path); }
}  // namespace

GameRoot* GameRoot::GetInstance() {
  if (!VE::Present(s_Instance)) s_Instance = VE::Object::FindObjectOfTypeGeneric<GameRoot>();
  return VE::Present(s_Instance) ? s_Instance : nullptr;
}

void GameRoot::Awake() {
  if (!VE::Present(s_Instance)) s_Instance = this;
  ChooseFirstLanguage();
  for (int32_t i = 0; pooledObjects && i < pooledObjects->Length(); ++i)
    if (VE::Present((*pooledObjects)[size_t(i)])) PrefabPool::Release((*pooledObjects)[size_t(i)]);
}

void GameRoot::ChooseFirstLanguage() {
  ManagedString* stored = VE::PlayerPrefs::GetString(MakeManagedString(Tarq::TextTexts::kLanguageKey), MakeManagedString(""));
  if (stored && stored->GetLength() > 0) return;
  ManagedArrayOf<ManagedString*>* known = Tarq::Localization::get_knownLanguages();
  GameSettings* settings = GameSettings::GetInstance();
  const int32_t index = VE::Present(settings) && settings->IsChineseSystemLanguage() ? 1 : 0;
  if (!known || index >= known->Length()) return;
  Tarq::Localization::set_language((*known)[size_t(index)]);
}

void GameRoot::ShowLoginPage() { ScreenStack::ShowPage(PagePath(pages::kLogin)); }

void GameRoot::ShowHomePage() {
  // The notice window comes first once it exists; until then the home page at once.
  ScreenStack::ShowPage(PagePath(pages::kHome));
}

void GameRoot::ShowMainPage() {
  ScreenStack::CloseAllScreens();
  ScreenStack::ShowPage(PagePath(pages::kMain));
}

void GameRoot::ShowBattlePage() {
  ScreenStack::CloseAllScreens();
  ScreenStack::ShowPage(PagePath(pages::kBattle));
}

void GameRoot::ShowMatchEntryPage() { ScreenStack::ShowPage(PagePath(pages::kMatchEntry)); }

void GameRoot::Reactivate() {
  GameRoot* root = GetInstance();
  if (!root) return;
  root->get_gameObject()->SetActive(false);
  root->get_gameObject()->SetActive(true);
}

}  // namespace Game
