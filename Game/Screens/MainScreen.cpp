/*
 * Controls the main page: wires its buttons to screens opened through ScreenStack, and manages the
 * side menu and the pop-up unit collection. While enabled, it listens for room changes, which may
 * send the player back to the main page, and for chest slot changes, which redraw the slots. The
 * static methods reach the page through GetInstance, so they can be called from other screens.
 */
#include "Game/Screens/MainScreen.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameEventBus.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/DailyRewardScreen.h"
#include "Game/Screens/FriendsScreen.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreenTexts.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/UnitCollectionScreen.h"
#include "Game/Services/RemoteConfig.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace paths = game_content::main_screen_paths;
namespace sounds = game_content::sounds;
constexpr int32_t kRoomClosedStatus = 6;

void OpenMainPath(const char* path) { ScreenStack::OpenScreen(MakeManagedString(path)); }

// Events go out with an empty argument array rather than null.
void RaiseBusEvent(int32_t id) { GameEventBus::GetInstance()->Dispatch(id, ManagedArrayOf<ManagedObject*>::New(0)); }
}  // namespace

MainScreen* MainScreen::GetInstance() {
  if (!VE::Present(s_Instance)) {
    // The stale pointer must be cleared first: the loop below runs only while s_Instance is null,
    // so a leftover would skip the search among the root's children.
    s_Instance = nullptr;
    if (GameRoot* root = GameRoot::GetInstance()) {
      VE::Transform* parent = root->get_transform();
      for (int32_t i = 0; i < parent->get_childCount() && !s_Instance; ++i) {
        MainScreen* found = parent->GetChild(i)->get_gameObject()->GetComponentGeneric<MainScreen>();
        if (VE::Present(found)) s_Instance = found;
      }
    }
    // The wider scene search is the fallback for a page that is not a direct child of the root.
    if (!VE::Present(s_Instance)) s_Instance = VE::Object::FindObjectOfTypeGeneric<MainScreen>();
  }
  return VE::Present(s_Instance) ? s_Instance : nullptr;
}

void MainScreen::Awake() {
  if (!VE::Present(s_Instance)) s_Instance = this;
  // The delegates are made once and kept in fields, because OnDisable has to remove the same
  // objects that OnEnable added.
  roomHandler = System::MakeCallableDelegate<System::Action>([this] { CheckReturnToMain(); });
  slotsHandler = System::MakeCallableDelegate<System::Action>([this] { RefreshChestSlots(); });
  oneShotHandler = System::MakeCallableDelegate<System::Action>([this] { OnOneShotEvent(); });
  // The side menu and the pop-up panel start closed; the pop-up panel is the unit collection.
  if (VE::Present(sideMenu)) sideMenu->HideImmediately();
  if (VE::Present(popupPanel)) popupPanel->HideImmediately();
  // From here on popupPanel refers to the collection if one takes over; on null the original panel
  // stays in use.
  if (UnitCollectionScreen* collection = UnitCollectionScreen::TakePlaceOf(popupPanel)) popupPanel = collection;
}

void MainScreen::Start() {
  Tarq::AddClick(sideMenuButton, [this] { ToggleSideMenu(); });
  Tarq::AddClick(sideMenuCloseButton, [this] { ToggleSideMenu(); });
  Tarq::AddClick(teamTabButton, [this] { ShowSquadTab(); });
  Tarq::AddClick(leaderTabButton, [this] { ShowLeaderTab(); });
  Tarq::AddClick(shareButton, [this] { OpenGatedScreen(); });
  Tarq::AddClick(dailyButton, [this] { OpenDailyReward(); });
  Tarq::AddClick(friendsButton, [this] { OpenFriends(); });
  Tarq::AddClick(shopButton, [] { OpenShop(); });
  Tarq::AddClick(profileButton, [] { OpenProfile(); });
  Tarq::AddClick(rankingButton, [this] { OpenRanking(); });
  Tarq::AddClick(optionsButton, [this] { OpenOptions(); });
  Tarq::AddClick(homeButton, [] {
    home_texts::Sound(sounds::kClick);
    if (GameRoot* root = GameRoot::GetInstance()) root->ShowHomePage();
  });
  Tarq::AddClick(disconnectButton, [this] { Disconnect(); });
}

// Pairs with OnDisable, so a hidden page gets neither room nor slot notifications.
void MainScreen::OnEnable() {
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(client) && roomHandler) client->AddRoomChangedHandler(roomHandler);
  if (slotsHandler) PlayerData::GetInstance()->AddSlotsChanged(slotsHandler);
}

void MainScreen::OnDisable() {
  // At shutdown the client may already be gone.
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(client) && roomHandler) client->RemoveRoomChangedHandler(roomHandler);
  if (slotsHandler) PlayerData::GetInstance()->RemoveSlotsChanged(slotsHandler);
}

void MainScreen::RefreshChestSlots() {
  // A missing array ends the loop before its length is read, and empty entries are skipped.
  for (size_t i = 0; chestSlots && i < chestSlots->GetLength(); ++i)
    if (ChestSlot* slot = chestSlots->Data()[i]; VE::Present(slot)) slot->Refresh();
}

void MainScreen::SendRequest124(ManagedObject* payload) {
  // Made on first use and shared by later calls, as it captures nothing. A successful reply closes
  // the top screen; a refusal leaves it open.
  if (!s_Reply124)
    s_Reply124 = System::MakeCallableDelegate<System::ActionOf<bool>>([](bool ok) {
      if (ok) ScreenStack::CloseScreen(MakeManagedString(""));
    });
  GameServerClient* client = GameServerClient::GetInstance();
  if (VE::Present(client)) client->JoinRoom(payload, s_Reply124);
}

// Runs on each room change but reacts to one status value, ignoring the others.
void MainScreen::CheckReturnToMain() {
  if (CustomRoomState::GetInstance()->status == kRoomClosedStatus) GoToMainScreenWithNotice();
}

// Each step checks its own object, so the notice still appears when the page or the root is
// absent.
void MainScreen::GoToMainScreenWithNotice() {
  if (MainScreen* main = GetInstance(); main && VE::Present(main->sideMenu)) main->sideMenu->Hide();
  if (GameRoot* root = GameRoot::GetInstance()) root->ShowMainPage();
  MessageBox::ShowMessageBox(home_texts::Text(game_content::localisation::kMainMenuNotice), nullptr, nullptr);
}

void MainScreen::CloseTopScreen() { ScreenStack::CloseScreen(MakeManagedString("")); }

void MainScreen::Disconnect() {
  if (GameRoot* root = GameRoot::GetInstance()) root->DisconnectFromGameServer();
}

void MainScreen::OpenGatedScreen() {
  home_texts::Sound(sounds::kClick);
  // The value 1 puts a confirmation in front of the QR share screen. Other values, including the
  // default 0 for a missing entry, go straight to OpenShare.
  if (RemoteConfigStore::GetInt(MakeManagedString(game_content::remote_config::record::kGatedScreen), 0) != 1) {
    OpenShare();
    return;
  }
  if (!s_GateConfirm)
    s_GateConfirm = System::MakeCallableDelegate<System::Action>([] { OpenMainPath(paths::kQrShare); });
  MessageBox::ShowMessageBox(home_texts::Text(game_content::localisation::kGate), s_GateConfirm, nullptr);
}

// Opening the side menu first hides the pop-up panel, so the two do not overlap. Closing it does
// not bring the panel back.
void MainScreen::ToggleSideMenu() {
  if (VE::Present(sideMenu) && sideMenu->IsShown()) {
    sideMenu->Hide();
    home_texts::Sound(sounds::kClose);
    return;
  }
  if (VE::Present(popupPanel)) popupPanel->Hide();
  if (VE::Present(sideMenu)) sideMenu->Show();
  home_texts::Sound(sounds::kClick);
}

void MainScreen::OpenScreenB() {
  OpenMainPath(paths::kDailyReward);
  // Attached once: a handler already there is not added again.
  DailyRewardScreen::RemoveClosedListener(oneShotHandler);
  DailyRewardScreen::AddClosedListener(oneShotHandler);
}

// Removes itself after raising the event, so later closings raise nothing until OpenScreenB
// attaches the handler again.
void MainScreen::OnOneShotEvent() {
  RaiseBusEvent(game_content::events::kGuideRequest);
  DailyRewardScreen::RemoveClosedListener(oneShotHandler);
}

void MainScreen::OpenScreenC() {
  home_texts::Sound(sounds::kClick);
  // The friends panel waits off-screen once opened (as from the home page): it slides in when shown.
  VE::GameObject* screen = ScreenStack::OpenScreen(MakeManagedString(paths::kFriends));
  // The result is null when no screen opened or it has no FriendsScreen, and nothing is slid in
  // then.
  if (FriendsScreen* friends = VE::Present(screen) ? screen->GetComponentGeneric<FriendsScreen>() : nullptr;
      VE::Present(friends))
    friends->Show();
}

void MainScreen::OpenScreenD() {
  home_texts::Sound(sounds::kClick);
  OpenMainPath(paths::kShop);
}

void MainScreen::OpenScreenE() {
  home_texts::Sound(sounds::kClick);
  OpenMainPath(paths::kProfile);
}

void MainScreen::OpenScreenF() {
  home_texts::Sound(sounds::kSecondButton);
  OpenMainPath(paths::kRanking);
}

void MainScreen::OpenScreenG() {
  home_texts::Sound(sounds::kSecondButton);
  OpenMainPath(paths::kOptions);
}

// A unit collection tracks its own tab. Otherwise the tab strip's index is cast directly, so the
// CollectionTab values must match the strip's order. With neither present the answer is None.
CollectionTab MainScreen::PanelTab() {
  if (auto* collection = VE::Present(popupPanel) ? ManagedCast<UnitCollectionScreen>(popupPanel) : nullptr)
    return collection->GetTab();
  return VE::Present(popupTabs) ? CollectionTab(popupTabs->GetCurrentIndex()) : CollectionTab::None;
}

// Pressing the tab already shown closes the panel and raises no event. With Squad open, pressing
// Leader fails that test, so the panel is hidden, shown again on Leader, and eventId is raised.
void MainScreen::TogglePanelTab(CollectionTab tab, int32_t eventId) {
  if (VE::Present(popupPanel) && popupPanel->IsShown() && PanelTab() == tab) {
    popupPanel->Hide();
    home_texts::Sound(sounds::kClose);
    return;
  }
  HideMenus();
  if (VE::Present(popupPanel)) popupPanel->Show();
  // The collection selects its own tab; the plain tab strip is used only when the panel is not a
  // collection.
  if (auto* collection = VE::Present(popupPanel) ? ManagedCast<UnitCollectionScreen>(popupPanel) : nullptr)
    collection->SetTab(tab, true);
  else if (VE::Present(popupTabs))
    popupTabs->Select(int32_t(tab));
  home_texts::Sound(sounds::kClick);
  RaiseBusEvent(eventId);
}

void MainScreen::ShowPanelMode2() { TogglePanelTab(CollectionTab::Leader, game_content::events::kLeaderTabOpened); }

void MainScreen::ShowPanelMode1() { TogglePanelTab(CollectionTab::Squad, game_content::events::kSquadTabOpened); }

void MainScreen::HideMenus() {
  // Hidden without a transition because TogglePanelTab may show the same panel again right
  // afterwards.
  if (VE::Present(popupPanel)) popupPanel->HideImmediately();
  if (VE::Present(sideMenu)) sideMenu->Hide();
}

void MainScreen::CloseTopIfConfirmed(bool confirmed) {
  if (confirmed) CloseTopScreen();
}

void MainScreen::OpenScreenA() { OpenMainPath(paths::kQrShare); }

// Without confirmation nothing happens, and onDone is not called either. When confirmed, onDone
// runs last, after the screen is closed and the main page and its notice have been requested.
void MainScreen::CloseAndReturnAction::Run(bool confirmed) {
  if (!confirmed) return;
  ScreenStack::CloseScreen(MakeManagedString(""));
  GoToMainScreenWithNotice();
  if (onDone) onDone->Invoke();
}

}  // namespace Game
