#include "Game/Screens/GameRoot.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Flow/RepeatedFaults.h"
#include "Game/Battle/BattleController.h"
#include "Game/Battle/BattleSync.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/WaitingIndicator.h"
#include "Game/Online/WebSocketConnection.h"
#include "Game/Online/ServerClock.h"
#include "Game/Screens/MatchmakingScreen.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/ServerNotice.h"
#include "Game/Screens/RewardPopup.h"
#include "Game/Screens/NoticeWindow.h"
#include "Game/Screens/WebRequestRunner.h"
#include "Game/Services/DataTableCache.h"
#include "Game/Services/PlayerAccount.h"
#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Game/Services/GameSettings.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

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
  // The waiting indicator shows under the root, over every screen.
  if (s_Instance == this) WaitingIndicator::root = get_transform();
  ConnectClients();
  RegisterGuideOverlay();
  ChooseFirstLanguage();
  for (int32_t i = 0; pooledObjects && i < pooledObjects->Length(); ++i)
    if (VE::Present((*pooledObjects)[size_t(i)])) PrefabPool::Release((*pooledObjects)[size_t(i)]);
}

void GameRoot::RegisterGuideOverlay() {
  // The guided introduction lives in a library above the screens: it is reached by name, and a
  // player built without it has no overlay.
  static constexpr const char* kAssembly = "Assembly-CSharp.dll";
  static constexpr const char* kOverlayClass = "GuideOverlay";
  ManagedClass* overlayClass = FindScriptingClass(kAssembly, "Game", kOverlayClass);
  if (!overlayClass) return;
  if (!VE::Present(guideOverlay)) {
    ManagedString* path = ManagedStrings::Concat(MakeManagedString(game_content::resource_folders::kPrefabs),
                                                 MakeManagedString(game_content::prefabs::kGuideOverlay));
    VE::GameObject* prefab = VE::Resources::LoadGeneric<VE::GameObject>(path);
    if (!VE::Present(prefab)) return;
    // Made inactive, so that its wake-up runs in the registration.
    prefab->SetActive(false);
    auto* made = static_cast<VE::GameObject*>(VE::Object::Instantiate(prefab));
    made->set_name(MakeManagedString(game_content::prefabs::kGuideOverlay));
    made->get_transform()->SetParent(get_transform(), false);
    guideOverlay = made->GetComponent(RuntimeApi::GetTypeObject(overlayClass));
  }
  if (!VE::Present(guideOverlay)) return;
  ScriptingInvocation invocation;
  invocation.InitByName(kAssembly, "Game", kOverlayClass, "Register");
  invocation.arguments.AddObject(guideOverlay);
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
}

void GameRoot::ConnectClients() {
  OnlineHooks::acquireRewardListener =
      System::MakeCallableDelegate<System::Action>([] { RewardPopup::AcquireListener(); });
  OnlineHooks::releaseRewardListener =
      System::MakeCallableDelegate<System::Action>([] { RewardPopup::ReleaseListener(); });
  OnlineHooks::showMessageBox = System::MakeCallableDelegate<OnlineMessageBoxHook>(
      [](ManagedString* text) { MessageBox::ShowMessageBox(text, nullptr, nullptr); });
  GameServerClient::showServerNotice = System::MakeCallableDelegate<ServerNoticeHandler>(
      [](NoticeKind kind, System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>* notice) {
        ServerNotice::ShowServerNotice(kind, notice);
      });
  GameServerClient::withdrawServerNotice = System::MakeCallableDelegate<ServerNoticeHandler>(
      [](NoticeKind kind, System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>* notice) {
        ServerNotice::Withdraw(kind, notice);
      });
  BattleController::showBattleScreen = System::MakeCallableDelegate<System::Action>([] {
    if (GameRoot* root = GetInstance()) root->ShowBattlePage();
  });
  BattleController::leaveBattleScreen = System::MakeCallableDelegate<System::Action>([] {
    if (GameRoot* root = GetInstance()) root->ReturnAfterBattle();
  });
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) {
    client->AddReadyHandler(System::MakeCallableDelegate<System::Action>([this] { OnGameServerReady(); }));
    client->AddClosedHandler(System::MakeCallableDelegate<System::Action>([this] { OnGameServerClosed(); }));
    client->AddMatchSearchStartedHandler(
        System::MakeCallableDelegate<System::ActionOf<MatchMode>>([this](MatchMode mode) { OnMessage304(mode); }));
    client->AddMatchSearchingHandler(System::MakeCallableDelegate<System::ActionOf<int32_t>>(
        [](int32_t count) { MatchmakingScreen::SetSearching(count); }));
    client->AddCloseAllScreensHandler(System::MakeCallableDelegate<System::Action>([this] { OnMessage308(); }));
    client->AddMatchTicketHandler(System::MakeCallableDelegate<TextPairHandler>(
        [this](ManagedString* ticket, ManagedString* url) { OnMessage346(ticket, url); }));
  } else {
    VE::Debug::LogError(MakeManagedString("The game root finds no game-server client in the scene"));
  }
  if (MatchServerClient* match = MatchServerClient::FindMatchServerClient(); VE::Present(match)) {
    match->AddMatchStartedHandler(System::MakeCallableDelegate<System::Action>([this] { OnMatchStart(); }));
    match->AddClosedHandler(System::MakeCallableDelegate<System::Action>([this] { OnMatchClosed(); }));
  } else {
    VE::Debug::LogError(MakeManagedString("The game root finds no match-server client in the scene"));
  }
}

void GameRoot::ConnectToGameServer() {
  WaitingIndicator::ShowCounted(WaitingIndicator::DefaultText());
  WebRequestRunner* runner = WebRequestRunner::GetInstance();
  PlayerAccount* account = PlayerAccount::GetInstance();
  GameSettings* settings = GameSettings::GetInstance();
  GameServerClient* client = GameServerClient::GetInstance();
  if (!VE::Present(client)) return;
  client->ConnectWithParams(runner ? runner->gameServerUrl : MakeManagedString(""), account->AccountId(),
                            account->Credential(), PlayerAccount::GetSavedField3(),
                            VE::Present(settings) ? settings->GetLanguageParameter() : MakeManagedString(""),
                            DataTableCache::GetInstance()->BuildDigestList());
}

void GameRoot::DisconnectFromGameServer() {
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
    client->Close(MakeManagedString(game_content::reasons::kGameRootDisconnect));
  ShowLoginPage();
}

void GameRoot::ReturnAfterBattle() {
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(client) && client->IsConnected())
    ShowHomePage();
  else
    ShowLoginPage();
}

void GameRoot::OnGameServerReady() { WaitingIndicator::Reset(); }

void GameRoot::OnGameServerClosed() {
  EndIgnoredPairs();
  WaitingIndicator::HideCounted();
  // The session's notices go with it: the next one is told again of what is still unanswered.
  ServerNotice::ForgetSession();
  ScreenStack::CloseAllScreens();
  ShowLoginPage();
}

void GameRoot::OnMessage304(MatchMode mode) {
  // The search has begun: the matchmaking screen, with the match's seats, over the page the
  // search was started from (the screens over it close), so that a cancelled search (308 closes
  // the screens) lands where it began. A screen already on top only takes the mode: a flood of
  // 304 neither closes nor opens it again.
  ManagedString* matchmaking = MakeManagedString(game_content::screens::kMatchmaking);
  if (!ScreenStack::IsOnTop(matchmaking)) {
    ScreenStack::CloseAllScreens();
    ScreenStack::OpenScreen(matchmaking);
  }
  MatchmakingScreen::SetMode(mode);
}

void GameRoot::OnMessage308() { ScreenStack::CloseAllScreens(); }

void GameRoot::OnMessage346(ManagedString* ticket, ManagedString* url) {
  MatchServerClient* match = MatchServerClient::FindMatchServerClient();
  if (!VE::Present(match)) return;
  // A pair answers the player's own search, once: a flood of pushes opens no second connection.
  GameServerClient* client = GameServerClient::GetInstance();
  const char* ignored = match->IsOpenOrOpening()                             ? "a match connection is open or opening"
                        : !VE::Present(client) || !client->TakeMatchSought() ? "no match is sought"
                                                                             : nullptr;
  if (ignored) {
    if (RepeatedFaults::Note(ignoredPairs))
      VE::Debug::LogWarning(MakeManagedString((std::string("GameRoot: a match pair is ignored: ") + ignored).c_str()));
    return;
  }
  EndIgnoredPairs();
  PlayerData* player = PlayerData::GetInstance();
  match->ConnectWithParams(url, player->accountId, player->displayName, ticket);
}

void GameRoot::EndIgnoredPairs() { RepeatedFaults::End(ignoredPairs, "GameRoot: {} match pairs were ignored"); }

void GameRoot::OnMatchStart() {
  // The match state's first record has named the participants (the synchronisation fills them);
  // the battle starts from its mode, selection mode and map. The bridge's own 701 handler, added
  // after this one, then spawns the main units still missing.
  BattleController* controller = BattleController::FindBattleController();
  if (!VE::Present(controller)) {
    VE::Debug::LogError(MakeManagedString("The match starts without a battle controller in the scene"));
    return;
  }
  BattleSync* sync = BattleSync::GetInstance();
  controller->StartBattle(sync->mode, sync->selectionMode, sync->mapNumber);
}

void GameRoot::OnMatchClosed() {
  // The match connection is over for good. After the match's results it ends nothing: the result
  // banner waits for its tap and the result screen for its Leave, which go on without the
  // connection (a report pressed there now says in a box that it can no longer go). Otherwise (a
  // leave, a drop, a match that never ended) the match state goes, the battle is left for the
  // menus and the stacked screens close.
  EndIgnoredPairs();
  BattleSync* sync = BattleSync::Existing();
  if (sync && sync->resultRoad) return;
  if (sync) sync->Reset();
  if (BattleController* controller = BattleController::FindBattleController(); VE::Present(controller))
    controller->FinishBattle();
  ScreenStack::CloseAllScreens();
}

ManagedArrayOf<ManagedString*>* GameRoot::LoadSavedLanguage() {
  Tarq::Localization::get_language();
  return Tarq::Localization::get_knownLanguages();
}

void GameRoot::SetLanguage(ManagedString* name) {
  if (!name || ManagedStrings::Equals(Tarq::Localization::currentLanguage, name)) return;
  Tarq::Localization::set_language(name);
}

void GameRoot::ChooseFirstLanguage() {
  ManagedString* stored =
      VE::PlayerPrefs::GetString(MakeManagedString(Tarq::TextTexts::kLanguageKey), MakeManagedString(""));
  if (stored && stored->GetLength() > 0) return;
  ManagedArrayOf<ManagedString*>* known = Tarq::Localization::get_knownLanguages();
  GameSettings* settings = GameSettings::GetInstance();
  const int32_t index = VE::Present(settings) && settings->IsChineseSystemLanguage() ? 1 : 0;
  if (!known || index >= known->Length()) return;
  Tarq::Localization::set_language((*known)[size_t(index)]);
}

void GameRoot::ShowLoginPage() { ScreenStack::ShowPage(PagePath(pages::kLogin)); }

void GameRoot::ShowHomePage() {
  // The server's pending notices come first, once a run.
  ServerClock* clock = ServerClock::GetInstance();
  if (!NoticeWindow::shownThisRun && clock->notices && clock->notices->get_Count() > 0) {
    if (NoticeWindow* window = NoticeWindow::GetInstance()) {
      window->ShowNotices(clock->notices);
      return;
    }
  }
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
