// Sections: helpers; waiting and pending notices; the bar; the answers' roads.

#include "Game/Screens/ServerNotice.h"

#include <cmath>
#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/CustomRoomState.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/ServerClock.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/MainScreen.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
using TextMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>;

namespace {
constexpr float kNoticeSlideSeconds = 0.2f;
constexpr float kNoticeShownSeconds = 10.0f;
// Longer than the slide, so that a closing bar is out of view before it goes back to the pool.
constexpr float kNoticePoolDelay = 0.3f;

// Null stands alike for no record, a missing key and a key with a null value; callers need not
// tell these apart.
ManagedString* NoticeText(TextMap* record, const char* key) {
  ManagedString* value = nullptr;
  return record && record->TryGetValue(MakeManagedString(key), value) ? value : nullptr;
}

ManagedString* NoticePrefabPath() {
  return ManagedStrings::Concat(MakeManagedString(game_content::resource_folders::kPrefabs),
                                MakeManagedString(game_content::prefabs::kServerNotice));
}

// A hidden label takes no room in the bar's layout.
int32_t WidthIfVisible(Tarq::UILabel* label) {
  return VE::Present(label) && label->IsVisible() ? label->GetWidth() : 0;
}

void SetLocalX(VE::Component* component, float x) {
  VE::Transform* t = component->get_transform();
  VE::Vector3 p = t->get_localPosition();
  p.x = x;
  t->set_localPosition(p);
}

// The localisation key of a kind's caption; none for a number that names no kind.
const char* CaptionOf(NoticeKind kind) {
  namespace c = game_content::notice_captions;
  switch (kind) {
    case NoticeKind::FriendRequest: return c::kFriendRequest;
    case NoticeKind::Message: return c::kMessage;
    case NoticeKind::RoomInvitation: return c::kRoomInvitation;
    case NoticeKind::FriendAccepted: return c::kFriendAccepted;
    case NoticeKind::FriendOnline: return c::kFriendOnline;
    case NoticeKind::Gift: return c::kGift;
    default: return nullptr;
  }
}

// The captured texts live inside the delegate, where the collector sees them.
template <class F>
System::Action* NoticeAction(F body) {
  return System::MakeCallableDelegate<System::Action>(std::move(body));
}
}  // namespace

// --- waiting and pending notices ----------------------------------------------------------------

int32_t ServerNotice::ReferenceHeightBody(int32_t screenWidth, int32_t screenHeight) {
  if (screenWidth <= 0 || screenHeight <= 0) return 0;
  // A screen of 640 by 1136 gives 1136 * 1136 / 640 = 2016.4, cut to 2016.
  return int32_t(std::trunc(1136.0f / (float(screenWidth) / float(screenHeight))));
}

// Puts the shared state back to its start: an empty queue, an empty pending list and no listener.
// It may run with a handler still attached from before, so that is taken off first; otherwise the
// old player record would go on calling into the fresh lists.
void ServerNotice::StaticCtor() {
  const std::string dropLine = "Server notices: " + std::to_string(kMaxShown) + " shown and " +
                               std::to_string(kMaxWaiting) +
                               " waiting; further notices are dropped until the wait empties";
  s_Queue = RuntimeApi::New<BoundedQueue<WaitingNotice*>>(
      kMaxShown, kMaxWaiting, MakeManagedString(dropLine),
      MakeManagedString("Server notices: {} notices were dropped, more than the bar shows"));
  s_Pending = RuntimeApi::New<System::Collections::Generic::List<WaitingNotice*>>();
  if (s_FriendsWatched && s_FriendsHandler) {
    s_FriendsWatched->RemoveFriendsChanged(s_FriendsHandler);
    s_FriendsWatched->RemoveFriendsUpdated(s_FriendsHandler);
  }
  // With no watched player recorded, the next friend request makes WatchFriends attach anew.
  s_FriendsWatched = nullptr;
  s_FriendsHandler = nullptr;
  pendingChanged = nullptr;
}

// Goes on until the queue hands out nothing, so several places that came free together are filled
// in one call.
void ServerNotice::ShowWaiting() {
  while (WaitingNotice* next = s_Queue->NextForPlace()) Build(next->kind, next->record);
}

// Id and subject are taken out for comparing and display, while the record itself is kept, because
// Build and PendingValue read further members from it later.
WaitingNotice* ServerNotice::MakeWaiting(NoticeKind noticeKind, TextMap* record) {
  namespace nr = game_content::notice_record;
  auto* waiting = RuntimeApi::New<WaitingNotice>();
  waiting->kind = noticeKind;
  waiting->record = record;
  waiting->id = NoticeText(record, nr::kId);
  waiting->subject = NoticeText(record, nr::kSubject);
  return waiting;
}

// A notice is known by kind and id together, so a gift and a friend request with equal ids are two
// notices. A bar already sliding away (its release timer at zero or more) does not count, so a
// repeat that arrives then can still get a new bar.
bool ServerNotice::IsShownOrWaiting(NoticeKind noticeKind, ManagedString* id) {
  for (int32_t i = 0; i < s_Queue->ShownCount(); ++i) {
    auto* shown = static_cast<ServerNotice*>(s_Queue->ShownAt(i));
    if (shown->kind == noticeKind && shown->releaseTimer < 0.0f && ManagedStrings::Equals(shown->idText, id))
      return true;
  }
  for (int32_t i = 0; i < s_Queue->WaitingCount(); ++i) {
    WaitingNotice* waiting = s_Queue->WaitingAt(i);
    if (waiting->kind == noticeKind && ManagedStrings::Equals(waiting->id, id)) return true;
  }
  return false;
}

// These are the kinds that ask for an answer and can still be given one after their bar has gone.
// The others are only shown.
bool ServerNotice::IsPendingKindBody(NoticeKind noticeKind) {
  return noticeKind == NoticeKind::FriendRequest || noticeKind == NoticeKind::Gift ||
         noticeKind == NoticeKind::RoomInvitation;
}

void ServerNotice::RememberPending(WaitingNotice* notice) {
  if (!IsPendingKind(notice->kind) || s_Pending->get_Count() >= kMaxPending) return;
  // From the first remembered request on, a friendship made by any road clears the request it
  // settles.
  if (notice->kind == NoticeKind::FriendRequest) WatchFriends();
  for (int32_t i = 0; i < s_Pending->get_Count(); ++i) {
    WaitingNotice* pending = s_Pending->get_Item(i);
    // A repeat adds no entry and raises no event. If inviter 7 asks into room A and then into room
    // B, one entry remains and its record now names B, which is what PendingValue gives from then
    // on.
    if (pending->kind != notice->kind || !ManagedStrings::Equals(pending->id, notice->id)) continue;
    // An inviter is in one room at a time: its newer invitation names the room to join.
    if (notice->kind == NoticeKind::RoomInvitation) pending->record = notice->record;
    return;
  }
  s_Pending->Add(notice);
  RaisePendingChanged();
}

// Null means either that nothing such is pending or that its record carries no value.
ManagedString* ServerNotice::PendingValue(NoticeKind noticeKind, ManagedString* id) {
  for (int32_t i = 0; i < s_Pending->get_Count(); ++i) {
    WaitingNotice* pending = s_Pending->get_Item(i);
    if (pending->kind == noticeKind && ManagedStrings::Equals(pending->id, id))
      return NoticeText(pending->record, game_content::notice_record::kValue);
  }
  return nullptr;
}

// Clears away bars and waiting notices of the same sender that carry a different value. Those with
// an equal value stay, so a plain repeat leaves its bar standing for IsShownOrWaiting to find.
void ServerNotice::DropOtherValues(NoticeKind noticeKind, ManagedString* id, ManagedString* value) {
  // A missing value is compared as an empty string, just as ShowServerNoticeBody passes it;
  // otherwise a repeat without a value would count as different from itself.
  auto other = [&](ManagedString* theirs) {
    return !ManagedStrings::Equals(theirs ? theirs : MakeManagedString(""), value);
  };
  // Counted down because a removal shifts the entries behind it.
  for (int32_t i = s_Queue->WaitingCount() - 1; i >= 0; --i) {
    WaitingNotice* waiting = s_Queue->WaitingAt(i);
    if (waiting->kind == noticeKind && ManagedStrings::Equals(waiting->id, id) &&
        other(NoticeText(waiting->record, game_content::notice_record::kValue)))
      s_Queue->RemoveWaitingAt(i);
  }
  for (int32_t i = 0; i < s_Queue->ShownCount(); ++i) {
    auto* shown = static_cast<ServerNotice*>(s_Queue->ShownAt(i));
    if (shown->kind == noticeKind && ManagedStrings::Equals(shown->idText, id) && other(shown->valueText)) {
      // Marked before the bar slides off, so that OnClick ignores a click that still lands on the
      // replaced notice. Close only starts the slide and leaves the release to Step, so the loop
      // can go on over the shown bars.
      shown->answered = true;
      shown->Close();
    }
  }
}

void ServerNotice::WithdrawBody(NoticeKind noticeKind, TextMap* record) {
  ManagedString* room = NoticeText(record, game_content::notice_record::kValue);
  // A withdrawal has to name a room. Without one nothing is touched, since the comparison below
  // would have nothing to tell invitations apart by.
  if (!room || room->GetLength() == 0) return;
  // The ids are collected first, because Forget removes entries from the list being walked. Each
  // Forget also takes away that inviter's bars.
  auto* withdrawn = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
  for (int32_t i = 0; i < s_Pending->get_Count(); ++i) {
    WaitingNotice* pending = s_Pending->get_Item(i);
    if (pending->kind == noticeKind &&
        ManagedStrings::Equals(NoticeText(pending->record, game_content::notice_record::kValue), room))
      withdrawn->Add(pending->id);
  }
  for (int32_t i = 0; i < withdrawn->get_Count(); ++i) Forget(noticeKind, withdrawn->get_Item(i));
  // Bars of the room not pending (past the pending bound) go too.
  for (int32_t i = 0; i < s_Queue->ShownCount(); ++i) {
    auto* shown = static_cast<ServerNotice*>(s_Queue->ShownAt(i));
    if (shown->kind == noticeKind && ManagedStrings::Equals(shown->valueText, room)) {
      shown->answered = true;
      shown->Close();
    }
  }
}

// Ends a notice everywhere: the pending entry, the waiting copy and the bar on screen. The event
// comes last, so its listeners find all of that already done, and only when the pending list
// really changed.
void ServerNotice::Forget(NoticeKind noticeKind, ManagedString* id) {
  bool changed = false;
  for (int32_t i = s_Pending->get_Count() - 1; i >= 0; --i) {
    WaitingNotice* pending = s_Pending->get_Item(i);
    if (pending->kind == noticeKind && ManagedStrings::Equals(pending->id, id)) {
      s_Pending->RemoveAt(i);
      changed = true;
    }
  }
  DropBars(noticeKind, id);
  if (changed) RaisePendingChanged();
}

// Leaves the pending list alone, which lets AcceptFriendByIdBody hide a request's bars while the
// request itself stays open.
void ServerNotice::DropBars(NoticeKind noticeKind, ManagedString* id) {
  for (int32_t i = s_Queue->WaitingCount() - 1; i >= 0; --i) {
    WaitingNotice* waiting = s_Queue->WaitingAt(i);
    if (waiting->kind == noticeKind && ManagedStrings::Equals(waiting->id, id)) s_Queue->RemoveWaitingAt(i);
  }
  for (int32_t i = 0; i < s_Queue->ShownCount(); ++i) {
    auto* shown = static_cast<ServerNotice*>(s_Queue->ShownAt(i));
    if (shown->kind == noticeKind && ManagedStrings::Equals(shown->idText, id)) {
      shown->answered = true;
      shown->Close();
    }
  }
}

// Cheap to call repeatedly: nothing happens while the same player record is watched. When the
// record has been replaced, the handler moves from the old one to the new.
void ServerNotice::WatchFriends() {
  PlayerData* player = PlayerData::GetInstance();
  if (s_FriendsWatched == player) return;
  // One delegate is kept for the whole time, so that removing it names the very object that was
  // added.
  if (!s_FriendsHandler) s_FriendsHandler = NoticeAction([] { ForgetBefriended(); });
  if (s_FriendsWatched) {
    s_FriendsWatched->RemoveFriendsChanged(s_FriendsHandler);
    s_FriendsWatched->RemoveFriendsUpdated(s_FriendsHandler);
  }
  player->AddFriendsChanged(s_FriendsHandler);
  player->AddFriendsUpdated(s_FriendsHandler);
  s_FriendsWatched = player;
}

// Runs whenever the friend list changes and settles each pending request whose sender is now a
// friend. This is how an accepted request finally leaves the pending list, AcceptFriendByIdBody
// having left it there.
void ServerNotice::ForgetBefriended() {
  auto* friends = PlayerData::GetInstance()->friends;
  if (!friends) return;
  // The ids first: forgetting changes the list.
  auto* befriended = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
  for (int32_t i = 0; i < s_Pending->get_Count(); ++i) {
    WaitingNotice* pending = s_Pending->get_Item(i);
    if (pending->kind == NoticeKind::FriendRequest && pending->id && friends->ContainsKey(pending->id))
      befriended->Add(pending->id);
  }
  for (int32_t i = 0; i < befriended->get_Count(); ++i) Forget(NoticeKind::FriendRequest, befriended->get_Item(i));
}

void ServerNotice::AnswerBody(NoticeKind noticeKind, ManagedString* id, bool accept) {
  if (!id) return;
  GameServerClient* client = GameServerClient::GetInstance();
  if (noticeKind == NoticeKind::FriendRequest) {
    // Returns ahead of the Forget at the end, since an accepted request must stay pending for now.
    if (accept) return AcceptFriendById(id);
    if (client) client->DeclineFriend(id);
  } else if (noticeKind == NoticeKind::Gift) {
    if (client && accept) client->AcceptNotice(id);
    if (client && !accept) client->DeclineNotice(id);
  } else if (noticeKind == NoticeKind::RoomInvitation) {
    // The room is read from the pending entry, so this has to come before Forget removes it.
    // Declining an invitation sends nothing to the server; it is just forgotten here.
    if (accept) JoinInvitedRoom(PendingValue(noticeKind, id));
  } else {
    return;
  }
  Forget(noticeKind, id);
}

void ServerNotice::JoinInvitedRoom(ManagedString* room) {
  GameServerClient* client = GameServerClient::GetInstance();
  if (!room || room->GetLength() == 0 || !client) {
    // Nothing to join with: said, never silent.
    MessageBox::ShowMessageBox(LocalText(game_content::localisation::kRoomJoinGone), nullptr, nullptr);
    return;
  }
  // A refused join opens no screen here; the callback acts on success alone.
  client->JoinRoom(room, System::MakeCallableDelegate<System::ActionOf<bool>>([](bool ok) {
                     if (ok) OnInvitationJoined();
                   }));
}

void ServerNotice::ForgetSessionBody() {
  for (int32_t i = 0; i < s_Queue->ShownCount(); ++i) static_cast<ServerNotice*>(s_Queue->ShownAt(i))->Close();
  // Bars closed above call ShowWaiting once they are released. With the wait emptied now, they
  // find nothing from the old session to put up.
  s_Queue->ClearWaiting();
  if (s_Pending->get_Count() == 0) return;
  s_Pending->Clear();
  RaisePendingChanged();
}

// --- the bar -------------------------------------------------------------------------------------

ServerNotice* ServerNotice::ShowServerNoticeBody(NoticeKind noticeKind, TextMap* record) {
  namespace nk = game_content::notice_record;
  ManagedString* id = NoticeText(record, nk::kId);
  ManagedString* subject = NoticeText(record, nk::kSubject);
  // A notice needs both an id, to be recognised again, and a subject to show; without either it is
  // neither shown nor remembered.
  if (!id || id->GetLength() == 0 || !subject || subject->GetLength() == 0) return nullptr;
  WaitingNotice* notice = MakeWaiting(noticeKind, record);
  // Remembered before any bar is tried, so the notice can be answered from the pending list even
  // if its bar has to wait or cannot be built.
  RememberPending(notice);
  // An inviter's invitation into another room replaces the bar of its earlier one.
  if (noticeKind == NoticeKind::RoomInvitation) {
    ManagedString* value = NoticeText(record, nk::kValue);
    DropOtherValues(noticeKind, id, value ? value : MakeManagedString(""));
  }
  // Earlier notices get the free places first, so the new one does not overtake them.
  ShowWaiting();
  if (IsShownOrWaiting(noticeKind, id)) return nullptr;  // a repeat: its bar is up or comes
  if (s_Queue->HasPlace()) return Build(noticeKind, record);
  // The caller also gets null here, so null does not mean that the notice was lost.
  s_Queue->Wait(notice);
  return nullptr;
}

ServerNotice* ServerNotice::Build(NoticeKind noticeKind, TextMap* record) {
  namespace nk = game_content::notice_record;
  ManagedString* id = NoticeText(record, nk::kId);
  ManagedString* subject = NoticeText(record, nk::kSubject);
  GameRoot* root = GameRoot::GetInstance();
  if (!VE::Present(root)) return nullptr;
  ManagedString* path = NoticePrefabPath();
  // The resource is loaded only when the pool has no entry for the path. Without either there is
  // nothing to copy, and the notice's subject goes to the log instead.
  if (!PrefabPool::FindEntry(path) && !VE::Present(VE::Resources::LoadGeneric<VE::GameObject>(path))) {
    VE::Debug::LogWarning(ManagedStrings::Concat(MakeManagedString("No server notice to show: "), subject));
    return nullptr;
  }
  ServerNotice* notice =
      GameHelpers::InstantiatePrefabUnder<ServerNotice*>(path, root->get_transform(), VE::Vector3{0.0f, 0.0f, 0.0f});
  if (!VE::Present(notice)) return nullptr;
  // A first copy of an active prefab is enabled before it has its parent: placed again under the
  // root, whose height sets the bar's places.
  notice->OnEnable();
  notice->Wire();
  // A bar from the pool still carries its last notice. Its answered mark, texts, button and
  // actions are all reset here; a leftover mark would make the new bar ignore clicks, and a
  // leftover action would answer the old notice.
  notice->answered = false;
  notice->subjectText = subject;
  notice->idText = id;
  notice->valueText = NoticeText(record, nk::kValue);
  SetPlainText(notice->subjectLabel, subject);
  // ApplyKind only ever hides this button, so it has to be switched on again first.
  if (VE::Present(notice->acceptButton)) notice->acceptButton->SetActive(true);
  notice->acceptAction = nullptr;
  notice->secondAction = nullptr;
  // The order matters from here on: ApplyKind captures the id and value set above in the buttons'
  // actions, LayOut measures the texts that are in place by then, and the queue is given the bar
  // only when it is complete.
  notice->ApplyKind(noticeKind);
  notice->LayOut();
  s_Queue->Hold(notice);
  return notice;
}

void ServerNotice::ApplyKind(NoticeKind noticeKind) {
  kind = noticeKind;
  const bool hideAccept = noticeKind == NoticeKind::Message || noticeKind == NoticeKind::FriendAccepted ||
                          noticeKind == NoticeKind::FriendOnline;
  if (hideAccept && VE::Present(acceptButton)) acceptButton->SetActive(false);
  // The actions capture this copy rather than the bar, whose fields are overwritten when the pool
  // hands it out for another notice.
  ManagedString* id = idText;
  switch (noticeKind) {
    case NoticeKind::FriendRequest:
    case NoticeKind::Gift:
      acceptAction = NoticeAction([noticeKind, id] { Answer(noticeKind, id, true); });
      secondAction = NoticeAction([noticeKind, id] { Answer(noticeKind, id, false); });
      break;
    case NoticeKind::RoomInvitation: {
      // The bar's own room: its invitation is the inviter's newest (an earlier one's bar went).
      ManagedString* value = valueText ? valueText : MakeManagedString("");
      // The room travels with the action, so forgetting the pending entry first does not lose it.
      // Forget also starts this bar's own closing.
      acceptAction = NoticeAction([noticeKind, id, value] {
        Forget(noticeKind, id);
        JoinInvitedRoom(value);
      });
      // Its second button only puts the bar away: the invitation stays on the friends panel.
      break;
    }
    default: break;
  }
  // A kind without a caption of its own shows none rather than the pooled bar's last one.
  if (VE::Present(captionLabel)) {
    const char* caption = CaptionOf(noticeKind);
    captionLabel->SetText(caption ? LocalText(caption) : MakeManagedString(""));
  }
}

void ServerNotice::OnInvitationJoinedBody() {
  // The answer named the room joined: its screen, where the player now is. Without one, the main
  // page with the side menu closed and the fixed notice over it.
  ManagedString* room = CustomRoomState::GetInstance()->roomId;
  // If the room screen cannot be opened, the player still ends up on the main page below.
  if (room && room->GetLength() > 0 &&
      VE::Present(ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kCustomRoom))))
    return;
  MainScreen::GoToMainScreenWithNotice();
}

void ServerNotice::LayOut() {
  if (!VE::Present(background) || !VE::Present(acceptButton) || !VE::Present(subjectLabel) ||
      !VE::Present(captionLabel))
    return;
  // Centres the two texts between the background's left edge and the accept button, whose position
  // counts even while it is hidden. With a background 600 wide at x 0 and the button at 200, the
  // left edge is -300 and the middle -50. Visible widths of 100 and 200 give u = 100 - 50 - 155 =
  // -105, so the subject goes to -110 and the caption to -100, 10 apart.
  const float bgLeft = background->get_transform()->get_localPosition().x - float(background->GetWidth()) / 2.0f;
  const float mid = bgLeft + (acceptButton->get_transform()->get_localPosition().x - bgLeft) / 2.0f;
  const float s = float(WidthIfVisible(subjectLabel));
  const float c = float(WidthIfVisible(captionLabel));
  const float u = s + mid - (s + c + 10.0f) / 2.0f;
  SetLocalX(subjectLabel, u - 5.0f);
  SetLocalX(captionLabel, u + 5.0f);
}

// Called from both Awake and Build, since either may come first. The flag keeps the buttons from
// getting a second click handler.
void ServerNotice::Wire() {
  if (wired) return;
  wired = true;
  for (VE::GameObject* button : {acceptButton, secondButton})
    Tarq::AddClick(button, [this](VE::GameObject* clicked) { OnClick(clicked); });
}

void ServerNotice::Awake() { Wire(); }

void ServerNotice::OnEnable() {
  // The bar's places are in the virtual pixels of the UI root above it: the root's height. The
  // reference height (a root 1136 virtual pixels wide over the screen) stands in without a root.
  Tarq::UIRoot* uiRoot = get_gameObject()->GetComponentInParentGeneric<Tarq::UIRoot>();
  // Read on every enabling rather than once, because the root above the bar and its height may
  // differ from the last time.
  const int32_t d = VE::Present(uiRoot) ? uiRoot->get_virtualHeight()
                                        : ReferenceHeight(VE::Screen::get_width(), VE::Screen::get_height());
  const int32_t b = VE::Present(background) ? background->GetHeight() : 0;
  hiddenY = HiddenYFor(d, b);
  shownY = ShownYFor(d, b);
  // A negative release timer means the bar is not leaving; zero or more means it is. Close, Step
  // and IsShownOrWaiting all rely on this.
  releaseTimer = -1.0f;
  // Placed out of view at once, so the slide starts there and not where the pooled bar last stood.
  // The time on show starts anew with it.
  get_transform()->set_localPosition(VE::Vector3{0.0f, float(hiddenY), 0.0f});
  Tarq::TweenPosition::BeginLocal(get_gameObject(), kNoticeSlideSeconds, VE::Vector3{0.0f, float(shownY), 0.0f});
  closeTimer = kNoticeShownSeconds;
}

void ServerNotice::Update() { Step(VE::Time::get_deltaTime()); }

// Only one timer runs at a time. While the bar is leaving, the release timer counts down and
// nothing else happens; before that, the close timer counts the time on show and then calls Close,
// which starts the other.
void ServerNotice::Step(float seconds) {
  if (releaseTimer >= 0.0f) {
    releaseTimer -= seconds;
    if (releaseTimer < 0.0f) {
      // Released before ShowWaiting, so that the place this bar held can go to the next waiting
      // notice.
      PrefabPool::Release(get_gameObject());
      ShowWaiting();
    }
    return;
  }
  if (closeTimer > 0.0f) {
    closeTimer -= seconds;
    if (closeTimer < 0.0f) Close();
  }
}

void ServerNotice::OnClick(VE::GameObject* clicked) {
  // A bar sliding away after its time still takes the click it is drawn under; one answered
  // (here, elsewhere, or replaced) takes none.
  if (answered) return;
  // Set before the action runs, because the action can come back to this very bar through Forget,
  // and a further click must not answer twice.
  answered = true;
  if (VE::Present(acceptButton) && clicked == acceptButton) {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
    if (acceptAction) acceptAction->Invoke();
    // The action may already have closed the bar through DropBars; Close then returns at once.
    Close();
  } else if (VE::Present(secondButton) && clicked == secondButton) {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kCancel));
    if (secondAction) secondAction->Invoke();
    Close();
  }
}

void ServerNotice::Close() {
  // A second call during the slide would start the release delay again and keep the bar's place
  // longer.
  if (releaseTimer >= 0.0f) return;
  closeTimer = 0.0f;
  Tarq::TweenPosition::BeginLocal(get_gameObject(), kNoticeSlideSeconds, VE::Vector3{0.0f, float(hiddenY), 0.0f});
  releaseTimer = kNoticePoolDelay;
}

// --- the answers' roads --------------------------------------------------------------------------

void ServerNotice::AcceptFriendByIdBody(ManagedString* id) {
  if (FriendListHasRoom()) {
    // The acceptance has no answer of its own: the request stays pending until the friendship
    // comes (the requester in the player record's friends), and a refusal leaves it where it was
    // shown, the server's text saying why. Its bars go.
    WatchFriends();
    if (GameServerClient* client = GameServerClient::GetInstance()) client->AcceptFriend(id);
    DropBars(NoticeKind::FriendRequest, id);
    return;
  }
  // With a full list nothing is sent and the request stays pending. Confirming the box leads to
  // the purchase of more room.
  MessageBox::ShowMessageBox(FriendLimitText(), NoticeAction([id] { OpenFriendScreenFor(id); }), nullptr);
}

void ServerNotice::OpenFriendScreenForBody(ManagedString* id) {
  // After the purchase the acceptance starts from the top, so the room in the list is checked
  // again rather than assumed.
  PurchaseDialog::OpenScreenComponent(kFriendSlotsItem, NoticeAction([id] { AcceptFriendById(id); }), nullptr);
}

void NewsTicker::Start() {
  if (VE::Present(label)) {
    label->supportEncoding = false;
    label->SetText(MakeManagedString(""));
  }
  // The text has to travel from startX to as far beyond the opposite side as it is wide: a start
  // of 300 and a width of 200 give an end of -500.
  endX = -startX - (VE::Present(label) ? label->GetWidth() : 0);
  get_transform()->set_localPosition(VE::Vector3{float(startX), 0.0f, 0.0f});
}

void NewsTicker::Update() { Step(VE::Time::get_deltaTime()); }

// An empty current text means the ticker is idle, and each step then asks the clock for the next
// announcement. Once it has one, the text moves left until it passes endX, is emptied and goes
// back to the start, so the following step asks again.
void NewsTicker::Step(float seconds) {
  if (!currentText || currentText->GetLength() == 0) {
    currentText = ServerClock::GetInstance()->NextAnnouncementText();
    // Null becomes empty, so the length can be read below without another check.
    if (!currentText) currentText = MakeManagedString("");
    if (VE::Present(label)) {
      label->supportEncoding = false;
      label->SetText(currentText);
    }
    // The end depends on the width of the text just set, so it is worked out again for each
    // announcement.
    endX = -startX - (VE::Present(label) ? label->GetWidth() : 0);
    if (currentText->GetLength() == 0) return;
  }
  VE::Transform* t = get_transform();
  VE::Vector3 p = t->get_localPosition();
  // Speed is in local units per second: at 50, the 800 units from 300 to -500 take about 16
  // seconds whatever the frame rate.
  p.x -= speed * seconds;
  t->set_localPosition(p);
  if (p.x < float(endX)) {
    currentText = MakeManagedString("");
    if (VE::Present(label)) label->SetText(currentText);
    t->set_localPosition(VE::Vector3{float(startX), 0.0f, 0.0f});
  }
}

}  // namespace Game
