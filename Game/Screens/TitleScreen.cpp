#include "Game/Screens/TitleScreen.h"

#include <string>

#include "Game/Battle/BattleController.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/GuideHooks.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/WebSocketConnection.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/LoginChooserScreen.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/WebRequestRunner.h"
#include "Game/Services/GameSettings.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Services/SoundPlayer.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Application.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace screens = game_content::screens;
using TextCallback = System::ActionOf<ManagedString*>;
constexpr float kTitleMusicFadeSeconds = 2.0f;
// The request flag of the guide button (the guide manager's menu request).
constexpr int32_t kGuideMenuRequest = 2;

/// Each button plays the click sound, then acts.
template <class Action>
void WireTitleButton(VE::GameObject* button, Action action) {
  Tarq::AddClick(button, [action] {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
    action();
  });
}
}  // namespace

TitleScreen* TitleScreen::GetInstance() {
  if (!VE::Present(s_Instance)) s_Instance = VE::Object::FindObjectOfTypeGeneric<TitleScreen>();
  return VE::Present(s_Instance) ? s_Instance : nullptr;
}

void TitleScreen::Start() {
  if (!VE::Present(s_Instance)) s_Instance = this;
  WireTitleButton(startButton, [this] { PressStart(); });
  // The practice battles' dialog: the scene places the button that opens it.
  WireTitleButton(firstScreenButton, [] { ScreenStack::OpenScreen(MakeManagedString(screens::kBattleType)); });
  WireTitleButton(secondScreenButton, [] { ScreenStack::OpenScreen(MakeManagedString(screens::kRanking)); });
  // A guide that can start for the menu's request starts; otherwise the button opens its screen.
  WireTitleButton(guideButton, [] {
    if (GuideHooks::FindStartable(kGuideMenuRequest)) {
      auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
      int32_t flags = kGuideMenuRequest;
      (*arguments)[0] = RuntimeApi::Box(ClassOf<int32_t>(), &flags);
      GameEventBus::GetInstance()->Dispatch(game_content::events::kGuideRequest, arguments);
      return;
    }
    ScreenStack::OpenScreen(MakeManagedString(screens::kUnitCollection));
  });
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
    client->AddReadyHandler(System::MakeCallableDelegate<System::Action>([this] { OnServerReady(); }));
  GameSettings* settings = GameSettings::GetInstance();
  if (VE::Present(chinaOnlyObject))
    chinaOnlyObject->SetActive(VE::Present(settings) && settings->IsChineseSystemLanguage());
}

ManagedString* TitleScreen::VersionText() {
  GameSettings* settings = GameSettings::GetInstance();
  if (!VE::Present(settings)) return MakeManagedString("");
  ManagedString* version = settings->appVersion ? settings->appVersion : MakeManagedString("");
  if (settings->channelName && ManagedStrings::EqualsUTF8(settings->channelName, game_content::channels::kEditor))
    return ManagedStrings::Concat(
        ManagedStrings::Concat(version, MakeManagedString(game_content::texts::kTitleVersionSeparator)),
        Tarq::Localization::Get(MakeManagedString(game_content::localisation::kTitleTestBuild)));
  return version;
}

void TitleScreen::OnEnable() {
  if (!get_gameObject()->get_activeInHierarchy()) return;
  SoundPlayer::PlayMusic(MakeManagedString(SoundPlayer::IsOption3On() ? game_content::sounds::kTitleMusicAlternative
                                                                      : game_content::sounds::kTitleMusic),
                         false, kTitleMusicFadeSeconds, 0.0f);
  if (VE::Present(versionLabel)) versionLabel->SetText(VersionText());
  if (VE::Present(playerNameLabel)) playerNameLabel->SetText(PlayerData::GetStoredName());
}

void TitleScreen::PressStart() {
  WebApi::RequestServerConfiguration(System::MakeCallableDelegate<System::Action>([this] { BeginLogin(); }));
}

void TitleScreen::BeginLogin() {
  if (PlayerAccount::HasSavedLogin()) {
    WebRequestRunner::LoginWithIdentifier(
        PlayerAccount::GetSavedField1(), PlayerAccount::GetSavedField2(),
        System::MakeCallableDelegate<TextCallback>([this](ManagedString* reply) { OnLoginSucceeded(reply); }),
        System::MakeCallableDelegate<TextCallback>([this](ManagedString* key) { OnLoginFailed(key); }));
    return;
  }
  if (PlayerAccount::HasSavedField3()) {
    ConnectNow();
    return;
  }
  WebRequestRunner* runner = WebRequestRunner::GetInstance();
  if (runner && runner->deviceLoginOnly) {
    PlayerAccount::SetSavedField3(VE::SystemInfo::get_deviceUniqueIdentifier());
    ConnectNow();
    return;
  }
  VE::GameObject* opened = ScreenStack::OpenScreen(MakeManagedString(screens::kLoginChooser));
  LoginChooserScreen* chooser = VE::Present(opened) ? opened->GetComponentGeneric<LoginChooserScreen>() : nullptr;
  if (VE::Present(chooser))
    chooser->onSignedIn = System::MakeCallableDelegate<System::Action>([this] { ConnectNow(); });
}

void TitleScreen::ConnectNow() {
  GuideHooks::StopCurrentGuide();
  if (GameRoot* root = GameRoot::GetInstance()) root->ConnectToGameServer();
}

void TitleScreen::OnLoginSucceeded(ManagedString* reply) {
  // An answer that names no account and credential is a failed log-in: the title stays, as the
  // game would otherwise connect with empty credentials. The saved login is kept (the server,
  // not the player's credentials, is at fault).
  std::string accountId, credential;
  if (!ReadSessionRecord(reply, accountId, credential)) {
    MessageBox::ShowMessageBox(Tarq::Localization::Get(MakeManagedString(game_content::localisation::kErrorGeneric)),
                               nullptr, nullptr);
    return;
  }
  PlayerAccount::GetInstance()->LoadFromJson(reply, true);
  ConnectNow();
}

void TitleScreen::OnLoginFailed(ManagedString* errorKey) {
  MessageBox::ShowMessageBox(OnlineHooks::AnswerText(errorKey ? errorKey : MakeManagedString("")), nullptr, nullptr);
  // Only the web API's refusal of the credentials forgets them; a network failure keeps them
  // for the next Start.
  if (errorKey && ManagedStrings::EqualsUTF8(errorKey, game_content::web::kCredentialsRefusedAnswer))
    PlayerAccount::Logout();
}

void TitleScreen::OnServerReady() {
  BattleController* battle = BattleController::FindBattleController();
  // A guided battle, and a running practice one, are decided here alone: as the battle's
  // connection watcher leaves them running, they stay on screen. (An idle controller holds
  // practice mode 1, so a practice mode counts only while its battle runs.)
  if (VE::Present(battle) && (battle->IsOfflineMode() || (battle->running && battle->IsDecidedLocally()))) return;
  PlayerData* player = PlayerData::GetInstance();
  if (VE::Present(battle) && battle->running && player->rejoinBattleId && player->rejoinBattleId->GetLength() > 0) {
    if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
      client->RejoinBattle(player->rejoinBattleId);
    player->rejoinBattleId = nullptr;
    return;
  }
  if (GameRoot* root = GameRoot::GetInstance()) root->ShowHomePage();
}

}  // namespace Game
