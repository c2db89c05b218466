/*
 * Drives the custom room: its seats, options, chat, friends count and the countdown to the battle.
 * Button and list handlers mostly send requests to the game server, while Refresh redraws the
 * screen from the shared CustomRoomState whenever the client announces a room change. The
 * countdown follows the same path, beginning and stopping in Refresh by the room's phase rather
 * than in the click that asked for it. OnEnable subscribes to the player's data, draws what is
 * known and enters a room if there is none yet; OnDisable undoes the subscriptions and forgets the
 * members shown.
 */
#include "Game/Screens/CustomRoomScreen.h"

#include <string>

#include "Game/Battle/BattleController.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/FriendsScreen.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/RootScreens.h"
#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/YieldDirective.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
namespace gc = game_content;
constexpr float kCountdownStepSeconds = 1.0f;

ManagedString* RoomText(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }
ManagedString* RoomFormat(const char* key, ManagedObject* value) {
  auto* values = ManagedArrayOf<ManagedObject*>::New(1);
  values->Data()[0] = value;
  return Tarq::Localization::Format(MakeManagedString(key), values);
}
ManagedObject* RoomInt(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }
void PlayRoomSound(const char* name) { GameHelpers::PlayNamedSound(MakeManagedString(name)); }
// The value of the list's selected item (its boxed number), or -1.
int32_t SelectedValue(Tarq::UIPopupList* list) {
  if (!VE::Present(list)) return -1;
  ManagedObject* data = list->get_data();
  // The class is checked before unboxing, since another type's bytes must not be read as a number.
  if (!data || data->GetClass() != ClassOf<int32_t>()) return -1;
  return *static_cast<int32_t*>(RuntimeApi::Unbox(data));
}
bool RoomTextEmpty(ManagedString* text) { return !text || text->GetLength() == 0; }
}  // namespace

// Awake normally registers the screen; this finds or makes one only when no live instance is
// known. Null means that failed too.
CustomRoomScreen* CustomRoomScreen::GetInstance() {
  if (!VE::Present(Instance)) Instance = FindOrMakeRootScreen<CustomRoomScreen>(gc::screens::kCustomRoom);
  return VE::Present(Instance) ? Instance : nullptr;
}

void CustomRoomScreen::SetButtonEnabled(Tarq::UIButton* button, bool enabled) {
  if (VE::Present(button)) button->set_isEnabled(enabled);
}

// Acts on the button that sits on the list's own object; a list without one is left alone.
void CustomRoomScreen::SetListButtonEnabled(Tarq::UIPopupList* list, bool enabled) {
  if (!VE::Present(list)) return;
  SetButtonEnabled(list->get_gameObject()->GetComponentGeneric<Tarq::UIButton>(), enabled);
}

namespace {
/// The badge under the friends-online count (its dot) shows with a count, not without one.
void ShowCountBadge(Tarq::UILabel* label, bool shown) {
  if (!VE::Present(label)) return;
  VE::Transform* at = label->get_transform();
  // The badge is made of the label's children, so the label itself stays active.
  for (int32_t i = 0; i < at->get_childCount(); ++i) at->GetChild(i)->get_gameObject()->SetActive(shown);
}
}  // namespace

bool CustomRoomScreen::IsLocalHost() {
  return CustomRoomState::GetInstance()->IsLocalHost(PlayerData::GetInstance()->accountId);
}

void CustomRoomScreen::AddChatLine(ManagedString* text) {
  if (VE::Present(chatPanel)) chatPanel->AddLine(text);
}

// Wires everything that lasts as long as the screen. The room handlers stay registered while the
// screen is disabled, so they first check that it still exists.
void CustomRoomScreen::Awake() {
  if (!VE::Present(Instance)) Instance = this;
  using Callback = Tarq::EventDelegate::Callback;
  Tarq::AddClick(sideAButton, [this] { OnSideA(); });
  Tarq::AddClick(sideBButton, [this] { OnSideB(); });
  Tarq::AddClick(friendsButton, [this] { OnFriendsClicked(); });
  // Leave and Start hear every click of their objects, as the friends icon does.
  Tarq::AddClick(Tarq::ButtonObject(leaveButton), [this] { OnLeaveClicked(); });
  Tarq::AddClick(Tarq::ButtonObject(startButton), [this] { OnStartClicked(); });
  Tarq::AddClick(friendsIcon, [this] { OnFriendsClicked(); });
  if (VE::Present(firstOptionList)) {
    Tarq::EventDelegate::Add(firstOptionList->onChange,
                             System::MakeCallableDelegate<Callback>([this] { OnFirstOptionChanged(); }));
  }
  if (VE::Present(minimumLevelList)) {
    // Starts from an empty list, so that it offers exactly the two levels added below.
    minimumLevelList->Clear();
    // None, or the level the rules let a host require.
    for (const int32_t value : {0, gc::rules::kRoomMinLevel})
      minimumLevelList->AddItemWithData(
          RoomFormat(gc::localisation::kRoomMinimumLevel, MakeManagedString(std::to_string(value))), RoomInt(value));
    Tarq::EventDelegate::Add(minimumLevelList->onChange,
                             System::MakeCallableDelegate<Callback>([this] { OnMinimumLevelChanged(); }));
  }
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) {
    client->AddRoomChangedHandler(System::MakeCallableDelegate<System::Action>([this] {
      if (VE::Present(this)) Refresh();
    }));
    client->AddRoomChatLineHandler(
        System::MakeCallableDelegate<RoomChatHandler>([this](ManagedString* a, ManagedString* b, ManagedString* c) {
          if (VE::Present(this)) OnRoomChat(a, b, c);
        }));
  }
}

void CustomRoomScreen::FillFirstOptions() {
  // The modes in the player's language as the room opens (the options may have changed it since).
  if (!VE::Present(firstOptionList)) return;
  // This runs at each opening; without the clearing, every visit would add three more items.
  firstOptionList->Clear();
  const char* options[] = {gc::localisation::kRoomOptionA, gc::localisation::kRoomOptionB,
                           gc::localisation::kRoomOptionC};
  // An item's index is also its value, kept as boxed data. The same number is sent to the server,
  // matched by SelectListValue and turned into a UnitSelection, so the order of the options
  // matters.
  for (int32_t i = 0; i < 3; ++i) firstOptionList->AddItemWithData(RoomText(options[i]), RoomInt(i));
}

void CustomRoomScreen::OnEnable() {
  SetButtonEnabled(leaveButton, true);
  FillFirstOptions();
  if (VE::Present(titleLabel)) titleLabel->SetText(MakeManagedString(""));
  PlayerData* player = PlayerData::GetInstance();
  RefreshCurrencies();
  // Made once and kept, so that OnDisable can remove the same delegate that was added here.
  if (!currencyHandler)
    currencyHandler = System::MakeCallableDelegate<System::Action>([this] {
      if (VE::Present(this)) RefreshCurrencies();
    });
  player->AddCoinsChanged(currencyHandler);
  player->AddGemsChanged(currencyHandler);
  AddChatLine(RoomText(gc::localisation::kRoomWelcome));
  AddChatLine(RoomText(gc::localisation::kRoomChatHint));
  // Draws the state already known before a room is asked for; later room changes call Refresh
  // again.
  Refresh();
  EnterRoom();
  // Hidden until there is a number to show, which needs the friends record below.
  ShowCountBadge(friendsOnlineLabel, false);
  if (player->friends) {
    if (!friendsHandler)
      friendsHandler = System::MakeCallableDelegate<System::Action>([this] { RefreshFriendsOnline(); });
    player->AddFriendsChanged(friendsHandler);
    player->AddFriendsUpdated(friendsHandler);
    RefreshFriendsOnline();
  }
}

void CustomRoomScreen::OnDisable() {
  if (VE::Present(chatPanel)) chatPanel->Clear();
  // The next room starts with its own members.
  shownMembers = nullptr;
  shownHost = nullptr;
  shownRoom = nullptr;
  // The friend list beside the room goes with it.
  if (VE::Present(friendsPanel)) friendsPanel->Hide();
  // Deactivation ends the screen's coroutines.
  countdown = nullptr;
  PlayerData* player = PlayerData::GetInstance();
  // Ends the subscriptions but keeps the delegates for the next opening.
  if (friendsHandler) {
    player->RemoveFriendsChanged(friendsHandler);
    player->RemoveFriendsUpdated(friendsHandler);
  }
  if (currencyHandler) {
    player->RemoveCoinsChanged(currencyHandler);
    player->RemoveGemsChanged(currencyHandler);
  }
}

void CustomRoomScreen::RefreshCurrencies() {
  PlayerData* player = PlayerData::GetInstance();
  if (VE::Present(currencyALabel)) currencyALabel->SetText(ManagedStrings::ToText(RoomInt(player->Coins())));
  if (VE::Present(currencyBLabel)) currencyBLabel->SetText(ManagedStrings::ToText(RoomInt(player->Gems())));
}

// Redraws the whole screen from the room's state and can be called at any time, also in the middle
// of a countdown. The order matters in places: the members are compared before their snapshot is
// replaced, and the title is written before the icon is placed beside it.
void CustomRoomScreen::Refresh() {
  CustomRoomState* room = CustomRoomState::GetInstance();
  if (VE::Present(roomTypeIcon))
    roomTypeIcon->SetSpriteName(MakeManagedString(room->IsTwoPlayerRoom() ? gc::sprites::kRoomTwoPlayerIcon
                                                                          : gc::sprites::kRoomFourPlayerIcon));
  TellMembersGone();
  const bool host = IsLocalHost();
  // A countdown that goes on after this refresh keeps the start and the first option disabled:
  // a room change announced during the count must not offer a second start.
  const bool counting = countdown && room->phase != CustomRoomState::kPhaseWaiting;
  // Starting needs the host, balanced sides and no running count; the options need only the first
  // and the last of these.
  SetButtonEnabled(startButton, host && room->SidesBalanced() && !counting);
  SetListButtonEnabled(firstOptionList, host && !counting);
  if (VE::Present(minimumLevelList)) minimumLevelList->get_gameObject()->SetActive(false);
  // Stops at the shorter of the views and the room's seats. A seat without a member is still
  // shown, with null, so that a player who left disappears from it.
  for (int32_t i = 0; seatViews && i < seatViews->Length() && i < CustomRoomState::kSeats; ++i) {
    RoomSeatView* seat = (*seatViews)[size_t(i)];
    if (!VE::Present(seat)) continue;
    seat->Show(room->members && i < room->members->Length() ? (*room->members)[size_t(i)] : nullptr);
  }
  if (VE::Present(titleLabel))
    titleLabel->SetText(RoomFormat(gc::localisation::kRoomTitle, room->roomId ? room->roomId : MakeManagedString("")));
  // Measures the title's text, so it must follow the new title above.
  PlaceRoomTypeIcon();
  // Selecting a value notifies the list's handlers as a player's choice would. The flag makes them
  // return, so that showing the server's values does not send them back.
  selectingValues = true;
  SelectListValue(firstOptionList, room->firstOption);
  SelectListValue(minimumLevelList, room->minimumLevel);
  selectingValues = false;
  // Repeated refreshes during the count are harmless, as StartCountdown does nothing while one
  // runs.
  if (room->phase == CustomRoomState::kPhaseCountingDown) StartCountdown();
  // A count is running but the room is waiting again, so the start was cancelled. The start button
  // and the first option were already set above, because a waiting room does not count as
  // counting.
  if (countdown && room->phase == CustomRoomState::kPhaseWaiting) {
    StopCoroutineEnumerator(countdown);
    // Cleared so that StartCountdown accepts the next start.
    countdown = nullptr;
    AddChatLine(RoomText(gc::localisation::kRoomStartStopped));
    PlayRoomSound(gc::sounds::kCountdownBeep);
    SetListButtonEnabled(minimumLevelList, false);
    // A cancelled start leaves the room open to leave again.
    SetButtonEnabled(leaveButton, true);
  }
}

// Compares the room's members with those of the last refresh and writes a chat line for each one
// missing. If A and B were shown and only A remains, one line names B. Joining members are not
// announced here.
void CustomRoomScreen::TellMembersGone() {
  CustomRoomState* room = CustomRoomState::GetInstance();
  auto* members = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>>();
  for (int32_t i = 0; room->members && i < room->members->Length(); ++i) {
    RoomMemberSlot* seat = (*room->members)[size_t(i)];
    // Empty seats are skipped, and setting by id keeps one entry per member.
    if (seat && !RoomTextEmpty(seat->memberId)) members->set_Item(seat->memberId, seat->displayName);
  }
  // Only changes within one room are told: the first record of a room (made, or joined) is not.
  if (shownMembers && !RoomTextEmpty(room->roomId) && ManagedStrings::Equals(shownRoom, room->roomId)) {
    shownMembers->ForEach([&](ManagedString* id, ManagedString* name) {
      if (!members->ContainsKey(id))
        AddChatLine(RoomFormat(gc::localisation::kRoomMemberLeft,
                               ChatPanel::EscapeMarkup(name, ChatPanel::kReceivedLineLimit)));
    });
    // The host's seat passed from another member to this player (the host left): it starts the
    // battle now.
    if (IsLocalHost() && !RoomTextEmpty(shownHost) && !ManagedStrings::Equals(shownHost, room->hostId))
      AddChatLine(RoomText(gc::localisation::kRoomHostNow));
  }
  // The snapshot is replaced even when nothing was told, so a new room becomes the base for the
  // next comparison.
  shownMembers = members;
  shownHost = room->hostId;
  shownRoom = room->roomId;
}

// Writes the line only while the room screen is showing; otherwise the invitation goes unmentioned
// in the chat.
void CustomRoomScreen::TellInvitationSent(ManagedString* friendName) {
  if (CustomRoomScreen* screen = GetInstance(); screen && screen->get_gameObject()->get_activeInHierarchy())
    screen->AddChatLine(RoomFormat(gc::localisation::kRoomInviteSent,
                                   ChatPanel::EscapeMarkup(friendName, ChatPanel::kReceivedLineLimit)));
}

void CustomRoomScreen::PlaceRoomTypeIcon() {
  if (!VE::Present(roomTypeIcon) || !VE::Present(titleLabel)) return;
  // The room's kind heads its title: the icon in the title's line, kTitleIconGap before its text
  // (centred in the label), where it reads as part of the title and not as a control of its own.
  VE::Vector3 title = titleLabel->get_transform()->get_localPosition();
  VE::Transform* icon = roomTypeIcon->get_transform();
  VE::Vector3 place = icon->get_localPosition();
  // Half the text's width, the gap and half the icon's width are taken from the label's centre.
  // With the title at 0, a text 200 wide and an icon 40 wide, the icon's centre lies at -120 minus
  // the gap.
  place.x = title.x - titleLabel->get_textSize().x / 2.0f - kTitleIconGap - float(roomTypeIcon->GetWidth()) / 2.0f;
  place.y = title.y;
  icon->set_localPosition(place);
}

// Selects the item whose boxed number equals the value. If no item matches, the present selection
// stays.
void CustomRoomScreen::SelectListValue(Tarq::UIPopupList* list, int32_t value) {
  if (!VE::Present(list) || !list->items || !list->itemData) return;
  // The texts and the data are two parallel lists, so the index must be valid in both.
  for (int32_t i = 0; i < list->itemData->get_Count() && i < list->items->get_Count(); ++i) {
    ManagedObject* data = list->itemData->get_Item(i);
    if (data && data->GetClass() == ClassOf<int32_t>() && *static_cast<int32_t*>(RuntimeApi::Unbox(data)) == value) {
      // Set with its notification, so that what shows the list's value hears it.
      list->Set(list->items->get_Item(i), true);
      // The list ties its label to its value only when it starts, a frame after the screen
      // opens: a room joined with its state already known selects at the opening, and until
      // then the label is written here.
      if (!list->started && VE::Present(list->legacyTextLabel))
        list->legacyTextLabel->SetText(list->items->get_Item(i));
      return;
    }
  }
}

void CustomRoomScreen::StartCountdown() {
  if (countdown) return;
  // Keeps the enumerator itself, since Refresh needs the same one to stop the count.
  countdown = CountdownTask();
  StartCoroutineEnumerator(countdown);
}

// Locks the controls, counts 4, 3, 2, 1 with a second after each, then lets the host ask for the
// battle about four seconds after the start. A stop from Refresh ends it at one of the waits, so
// the request is then never sent.
CoroutineBody CustomRoomScreen::CountdownTaskBody() {
  SetButtonEnabled(startButton, false);
  SetButtonEnabled(leaveButton, false);
  SetListButtonEnabled(firstOptionList, false);
  SetListButtonEnabled(minimumLevelList, false);
  for (int32_t n = 4; n >= 1; --n) {
    AddChatLine(RoomFormat(gc::localisation::kRoomCountdown, RoomInt(n)));
    PlayRoomSound(gc::sounds::kCountdownBeep);
    co_yield RuntimeApi::New<VE::WaitForSeconds>(kCountdownStepSeconds);
  }
  // Every screen that sees the counting phase runs this count, but only the host's sends the next
  // phase.
  if (IsLocalHost()) {
    if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) {
      // Success leaves the controls locked; only a failure gives them back.
      client->SetRoomPhase(CustomRoomState::kPhaseStarting,
                           System::MakeCallableDelegate<System::ActionOf<bool>>([this](bool ok) {
                             if (ok || !VE::Present(this)) return;
                             SetButtonEnabled(startButton, true);
                             SetListButtonEnabled(firstOptionList, true);
                             // A failed start leaves the room open to leave again.
                             SetButtonEnabled(leaveButton, true);
                           }));
    }
  }
  // Marks the count as over, so that a later return to waiting is not reported as a stopped start.
  countdown = nullptr;
}

// Checks the members and asks the server for the counting phase. The count itself begins when
// Refresh sees that phase in the room's state.
void CustomRoomScreen::OnStartClicked() {
  if (!IsLocalHost()) return;
  PlayRoomSound(gc::sounds::kClick);
  CustomRoomState* room = CustomRoomState::GetInstance();
  for (int32_t i = 0; room->members && i < room->members->Length(); ++i) {
    RoomMemberSlot* seat = (*room->members)[size_t(i)];
    if (!seat || RoomTextEmpty(seat->memberId)) continue;
    // The first member below the limit ends the attempt: with a minimum of 5, a member of level 3
    // is named in a message and in the chat, and nothing is sent.
    if (seat->level < room->minimumLevel) {
      ManagedString* text = RoomFormat(gc::localisation::kRoomMemberLevelLow,
                                       ChatPanel::EscapeMarkup(seat->displayName, ChatPanel::kReceivedLineLimit));
      MessageBox::ShowMessageBox(text, nullptr, nullptr);
      AddChatLine(text);
      return;
    }
  }
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
    client->SetRoomPhase(CustomRoomState::kPhaseCountingDown, nullptr);
}

// Handles the host's own choice of mode. Selections made by Refresh, an unreadable value and the
// value the room already has all end here without a request.
void CustomRoomScreen::OnFirstOptionChanged() {
  if (selectingValues || !IsLocalHost() || !VE::Present(firstOptionList)) return;
  const int32_t value = SelectedValue(firstOptionList);
  CustomRoomState* room = CustomRoomState::GetInstance();
  if (value < 0 || value == room->firstOption) return;
  // Compared by the displayed text, which is what the list gives as its value.
  const bool firstItem = firstOptionList->items->get_Count() > 0 &&
                         ManagedStrings::Equals(firstOptionList->get_value(), firstOptionList->items->get_Item(0));
  if (!PlayerData::GetInstance()->IsVip() && !firstItem) {
    // This code runs inside the list's own change notification, so the selection is put back a
    // frame later and not from within it.
    StartCoroutineEnumerator(RevertFirstOption());
    // Captures nothing of the screen, so a single delegate serves every showing.
    if (!s_VipConfirm)
      s_VipConfirm = System::MakeCallableDelegate<System::Action>(
          [] { ScreenStack::OpenScreen(MakeManagedString(gc::screens::kShop)); });
    MessageBox::ShowMessageBox(RoomText(gc::localisation::kVipOnly), s_VipConfirm, nullptr);
    return;
  }
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) {
    client->SetRoomFirstOption(value, System::MakeCallableDelegate<System::ActionOf<bool>>([value](bool ok) {
                                 if (!ok) return;
                                 // The battle controller takes the mode only once the server has
                                 // accepted it, and only if a controller exists.
                                 if (BattleController* controller = BattleController::FindBattleController();
                                     VE::Present(controller))
                                   controller->selectionMode = UnitSelection(value);
                               }));
  }
}

// Setting the first item notifies OnFirstOptionChanged again. That call passes the VIP check,
// since it is the first item, and sends a request only if the room's option differs from 0.
CoroutineBody CustomRoomScreen::RevertFirstOptionBody() {
  co_yield nullptr;
  if (VE::Present(firstOptionList) && firstOptionList->items->get_Count() > 0)
    firstOptionList->Set(firstOptionList->items->get_Item(0), true);
}

// Follows the same guards as the first option, with no VIP condition. The reply only logs a
// success.
void CustomRoomScreen::OnMinimumLevelChanged() {
  if (selectingValues || !IsLocalHost()) return;
  const int32_t value = SelectedValue(minimumLevelList);
  if (value < 0 || value == CustomRoomState::GetInstance()->minimumLevel) return;
  if (!s_MinimumLevelReply)
    s_MinimumLevelReply = System::MakeCallableDelegate<System::ActionOf<bool>>([](bool ok) {
      if (ok) VE::Debug::Log(MakeManagedString(gc::texts::kRoomLevelLog));
    });
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
    client->SetRoomMinimumLevel(value, s_MinimumLevelReply);
}

void CustomRoomScreen::SendSide(int32_t side) {
  CustomRoomState* room = CustomRoomState::GetInstance();
  // Sides can be changed only while the room is waiting; once the count or the start has begun,
  // the click is ignored without a sound.
  if (!RoomTextEmpty(room->roomId) && room->phase != CustomRoomState::kPhaseWaiting) return;
  PlayRoomSound(gc::sounds::kClick);
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) client->SetRoomReady(side);
}

// The sides are sent as numbers, 0 for A and 1 for B.
void CustomRoomScreen::OnSideA() { SendSide(0); }
void CustomRoomScreen::OnSideB() { SendSide(1); }

void CustomRoomScreen::OnLeaveClicked() {
  PlayRoomSound(gc::sounds::kClick);
  // Leaving a room someone else is in leaves them without this player (a host's seat passes on):
  // the player confirms first, as leaving a battle asks; an empty room is left at once.
  if (CustomRoomState::GetInstance()->HasOtherMember(PlayerData::GetInstance()->accountId)) {
    if (!s_LeaveConfirm) s_LeaveConfirm = System::MakeCallableDelegate<System::Action>([] { SendLeave(); });
    MessageBox::ShowMessageBox(RoomText(gc::localisation::kRoomLeaveConfirm), s_LeaveConfirm, nullptr);
    return;
  }
  SendLeave();
}

// Uses no screen instance, which lets the confirmation's callback run it without holding a pointer
// to the screen.
void CustomRoomScreen::SendLeave() {
  if (!s_LeaveReply)
    s_LeaveReply = System::MakeCallableDelegate<System::ActionOf<bool>>([](bool ok) {
      // A refused leave changes nothing, so the player stays in the room with the screen open.
      if (!ok) return;
      // The room screen lies over the home page: it closes, and the home page shows.
      ScreenStack::CloseScreen(MakeManagedString(gc::screens::kCustomRoom));
      if (GameRoot* root = GameRoot::GetInstance()) root->ShowHomePage();
      CustomRoomState::GetInstance()->Reset();
    });
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) client->LeaveRoom(s_LeaveReply);
}

// Does nothing when the state already names a room. Otherwise it tries to join first, and creates
// a room only if that fails.
void CustomRoomScreen::EnterRoom() {
  if (!RoomTextEmpty(CustomRoomState::GetInstance()->roomId)) return;
  GameServerClient* client = GameServerClient::GetInstance();
  if (!VE::Present(client)) return;
  // The answers carry the room; its change (334) redraws the screen.
  if (!s_CreateReply)
    s_CreateReply = System::MakeCallableDelegate<System::ActionOf<bool>>([](bool ok) {
      if (!ok) VE::Debug::LogError(MakeManagedString("The game server made no custom room"));
    });
  // Reads s_CreateReply when the join's answer arrives, so that delegate has to be made before the
  // join is sent.
  if (!s_JoinReply)
    s_JoinReply = System::MakeCallableDelegate<System::ActionOf<bool>>([](bool ok) {
      if (ok) return;
      if (GameServerClient* server = GameServerClient::GetInstance(); VE::Present(server))
        server->CreateRoom(s_CreateReply);
    });
  client->JoinRoom(MakeManagedString(""), s_JoinReply);
}

void CustomRoomScreen::OnFriendsClicked() {
  // A second click closes the panel. The shown flag alone is not enough, because the panel's
  // object may have been deactivated with something above it.
  if (VE::Present(friendsPanel) && friendsPanel->shown && friendsPanel->get_gameObject()->get_activeInHierarchy()) {
    friendsPanel->Hide();
    return;
  }
  PlayRoomSound(gc::sounds::kClick);
  // Opened through the screen stack over the room, whose left side stays live beside it.
  if (FriendsScreen* panel = FriendsScreen::Open()) friendsPanel = panel;
}

void CustomRoomScreen::OnRoomChat(ManagedString* player, ManagedString* room, ManagedString* text) {
  (void)player;
  (void)room;
  // Through the panel's feed: a flood of the room's lines costs a frame no more than a few do.
  if (VE::Present(chatPanel)) chatPanel->KeepReceivedLine(text);
}

// Counts the friends whose status flag is set and writes the number. Without a friends record the
// count is 0.
void CustomRoomScreen::RefreshFriendsOnline() {
  if (!VE::Present(friendsOnlineLabel)) return;
  PlayerData* player = PlayerData::GetInstance();
  int32_t online = 0;
  if (player->friends) {
    using JsonMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;
    ManagedString* key = MakeManagedString(gc::friend_record::kStatus);
    player->friends->ForEach([&](ManagedString*, ManagedObject* value) {
      auto* record = ManagedCast<JsonMap>(value);
      ManagedObject* flag = nullptr;
      // A friend whose value is no map, or has no status, is not counted.
      if (!record || !record->TryGetValue(key, flag) || !flag) return;
      ManagedClass* kind = flag->GetClass();
      // The flag may arrive as a boolean or as one of several number types. Each is unboxed as its
      // own type, any nonzero number counts as online, and other types count as offline.
      const bool set = kind == ClassOf<bool>()      ? *static_cast<bool*>(RuntimeApi::Unbox(flag))
                       : kind == ClassOf<int32_t>() ? *static_cast<int32_t*>(RuntimeApi::Unbox(flag)) != 0
                       : kind == ClassOf<int64_t>() ? *static_cast<int64_t*>(RuntimeApi::Unbox(flag)) != 0
                       : kind == ClassOf<double>()  ? *static_cast<double*>(RuntimeApi::Unbox(flag)) != 0.0
                                                    : false;
      if (set) ++online;
    });
  }
  friendsOnlineLabel->SetText(ManagedStrings::ToText(RoomInt(online)));
  // The badge appears with any count, including 0.
  ShowCountBadge(friendsOnlineLabel, true);
}

}  // namespace Game
