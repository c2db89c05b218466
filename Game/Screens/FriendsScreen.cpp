// Sections: the rows (a friend's or a pending request's and gift's); the panel.

#include "Game/Screens/FriendsScreen.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/BackButton.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/PrefabPool.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/MatchServerClient.h"
#include "Game/Online/PlayerData.h"
#include "Game/Screens/AddFriendPanel.h"
#include "Game/Screens/CustomRoomScreen.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/ServerNotice.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Input.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace VE = VeltoEngine;
namespace loc = game_content::localisation;
using System::Collections::Generic::Dictionary;
using LooseMap = Dictionary<ManagedString*, ManagedObject*>;

namespace {
constexpr float kFriendsShownX = 568.0f;
constexpr float kFriendsHiddenX = 1155.0f;

// The panel's places in the virtual pixels of the UI root above it: shown at the root's right
// edge (x 568 in a root 1136 wide), hidden 587 further right; without a root, the places of the
// 1136-wide root.
float FriendsShownX(VE::GameObject* panel) { return ViewHalfWidth(panel, kFriendsShownX); }
// The slide distance is the same at every width: with a half width of 700 the hidden place is 700
// + 587 = 1287.
float FriendsHiddenX(VE::GameObject* panel) { return FriendsShownX(panel) + (kFriendsHiddenX - kFriendsShownX); }
constexpr float kFriendsSlideSeconds = 0.2f;
// White is also used for notice rows, whatever the sender's status.
const VE::Color kFriendOnlineColor{1.0f, 1.0f, 1.0f, 1.0f};
const VE::Color kFriendOfflineColor{0.5f, 0.5f, 0.5f, 1.0f};

// Gives null for a missing friends map, a null or unknown id, and a record of another type.
// LooseInt and LooseText accept that null, so a person who isn't in the friends map reads as
// status 0, offline.
LooseMap* FriendRecordOf(ManagedString* id) {
  LooseMap* friends = PlayerData::GetInstance()->friends;
  ManagedObject* record = nullptr;
  if (!friends || !id || !friends->TryGetValue(id, record) || !record) return nullptr;
  return (RuntimeApi::IsInstance(record, ClassOf<LooseMap>()) != nullptr) ? static_cast<LooseMap*>(record) : nullptr;
}

// A loose number of a record (JSON integers arrive as 64-bit integers), 0 when absent.
int32_t LooseInt(LooseMap* record, const char* key) {
  ManagedObject* value = nullptr;
  if (!record || !record->TryGetValue(MakeManagedString(key), value) || !value) return 0;
  // Converting an out-of-range double to int32_t is undefined in C++, so the value is held to the
  // limits first: 3000000000 becomes 2147483647, and 2.9 becomes 2. NaN is the one value not equal
  // to itself and becomes 0.
  auto clamp = [](double v) -> int32_t {
    if (!(v == v)) return 0;
    return v <= -2147483648.0 ? INT32_MIN : v >= 2147483647.0 ? INT32_MAX : int32_t(v);
  };
  // The boxed type is tested before each unboxing, because the pointer is read as exactly that
  // type. A 32-bit value needs no clamp.
  if (RuntimeApi::IsInstance(value, ClassOf<int64_t>()))
    return clamp(double(*static_cast<int64_t*>(RuntimeApi::Unbox(value))));
  if (RuntimeApi::IsInstance(value, ClassOf<int32_t>())) return *static_cast<int32_t*>(RuntimeApi::Unbox(value));
  if (RuntimeApi::IsInstance(value, ClassOf<double>())) return clamp(*static_cast<double*>(RuntimeApi::Unbox(value)));
  // A value of another type, such as text, counts as 0, the same as an absent one.
  return 0;
}

// An absent or null value gives an empty string, not null; OnButtonClick relies on this when it
// takes the length of the join text. A value that isn't text is turned into text by its own
// ToString.
ManagedString* LooseText(LooseMap* record, const char* key) {
  ManagedObject* value = nullptr;
  if (!record || !record->TryGetValue(MakeManagedString(key), value) || !value) return MakeManagedString("");
  return (RuntimeApi::IsInstance(value, ClassOf<ManagedString>()) != nullptr) ? static_cast<ManagedString*>(value)
                                                                              : value->ToString();
}

void ShowButton(Tarq::UIButton* button, bool show, bool enabled = true) {
  if (!VE::Present(button)) return;
  button->get_gameObject()->SetActive(show);
  // The enabled state is written only when the button is shown, so a hidden button keeps its old
  // state until it next appears.
  if (show) button->set_isEnabled(enabled);
}

// Being in the table is the whole test. Ages are handled by ExpireRecent, which takes entries out
// when their time is up.
bool Recent(Dictionary<ManagedString*, float>* table, ManagedString* id) {
  return table && id && table->ContainsKey(id);
}

float TuningSeconds(const char* key) { return UnitCatalog::GetTuning(MakeManagedString(key)); }

// True only if the screen is active together with its parents. No screen stack, or no child of
// that name, counts as not active.
bool ScreenActive(const char* name) {
  ScreenStack* stack = ScreenStack::Instance;
  if (!VE::Present(stack)) return false;
  VE::GameObject* screen = PrefabPool::FindChildByName(stack->get_gameObject(), MakeManagedString(name));
  return VE::Present(screen) && screen->get_activeInHierarchy();
}

void FriendSound(const char* name) { GameHelpers::PlayNamedSound(MakeManagedString(name)); }
}  // namespace

// --- the rows ------------------------------------------------------------------------------------

void FriendEntry::Wire() {
  // Rows are pooled and Set runs on each reuse, so without this guard a click would be handled
  // once for every time the row had been used.
  if (wired) return;
  wired = true;
  // All six buttons share one handler, which tells them apart by the clicked object.
  for (Tarq::UIButton* button : {inviteButton, joinButton, removeButton, secondButton, acceptButton, declineButton})
    Tarq::AddClick(Tarq::ButtonObject(button), [this](VE::GameObject* clicked) { OnButtonClick(clicked); });
}

// Null arguments become empty strings, so the row's name and id are not null afterwards. The kind
// is cleared because a pooled row may have been a notice before.
void FriendEntry::Set(ManagedString* name, ManagedString* id) {
  Wire();
  noticeKind = NoticeKind::None;
  friendName = name ? name : MakeManagedString("");
  friendId = id ? id : MakeManagedString("");
  Refresh();
}

// The order matters: Set clears the kind, so the kind is stored after it, and a second Refresh
// then draws the row as a notice.
void FriendEntry::SetNotice(NoticeKind kind, ManagedString* name, ManagedString* id) {
  Set(name, id);
  noticeKind = kind;
  Refresh();
}

// Status, grade and join text are read from the player's friends on each call, not stored in the
// row, so a Refresh picks up new data without another Set.
int32_t FriendEntry::GetStatus() { return LooseInt(FriendRecordOf(friendId), game_content::friend_record::kStatus); }
int32_t FriendEntry::GetGrade() { return LooseInt(FriendRecordOf(friendId), game_content::friend_record::kGrade); }
ManagedString* FriendEntry::GetJoinText() {
  return LooseText(FriendRecordOf(friendId), game_content::friend_record::kJoin);
}

void FriendEntry::UpdateBadge() {
  namespace sp = game_content::sprites;
  // Both branches set the sprite and its size, because the same row can go from one state to the
  // other: 94 by 84 with a grade, 90 by 90 without.
  if (GetStatus() != 0) {
    if (VE::Present(gradeSprite))
      gradeSprite->SetSpriteName(MakeManagedString(FillNumber(sp::kBadge, BadgeValue(GetGrade()))));
    if (VE::Present(frameSprite)) {
      frameSprite->SetSpriteName(MakeManagedString(sp::kFriendFrameGraded));
      frameSprite->SetWidth(94);
      frameSprite->SetHeight(84);
    }
  } else {
    if (VE::Present(gradeSprite)) gradeSprite->SetSpriteName(MakeManagedString(""));
    if (VE::Present(frameSprite)) {
      frameSprite->SetSpriteName(MakeManagedString(sp::kFriendFramePlain));
      frameSprite->SetWidth(90);
      frameSprite->SetHeight(90);
    }
  }
}

// Undoes what an earlier use as a friend row may have left: the status colour, the four friend
// buttons and the grade badge. A kind that is neither a gift nor a room invitation is captioned as
// a request.
void FriendEntry::RefreshNotice() {
  SetPlainText(nameLabel, friendName);
  const char* caption = noticeKind == NoticeKind::Gift             ? loc::kFriendRowGift
                        : noticeKind == NoticeKind::RoomInvitation ? loc::kFriendRowInvitation
                                                                   : loc::kFriendRowRequest;
  if (VE::Present(statusLabel)) statusLabel->SetText(LocalText(caption));
  for (Tarq::UILabel* label : {nameLabel, statusLabel})
    if (VE::Present(label)) label->SetColor(kFriendOnlineColor);
  for (Tarq::UIButton* button : {inviteButton, joinButton, removeButton, secondButton}) ShowButton(button, false);
  ShowButton(acceptButton, true);
  ShowButton(declineButton, true);
  if (VE::Present(gradeSprite)) gradeSprite->SetSpriteName(MakeManagedString(""));
  if (VE::Present(frameSprite)) frameSprite->SetSpriteName(MakeManagedString(game_content::sprites::kFriendFramePlain));
}

// Redraws the whole row from the current state, and can be called at any time after Set. Notices
// take their own path and never reach the status logic.
void FriendEntry::Refresh() {
  if (IsNotice()) return RefreshNotice();
  ShowButton(acceptButton, false);
  ShowButton(declineButton, false);
  const int32_t status = GetStatus();
  SetPlainText(nameLabel, friendName);
  // 0 and 1 are tested first, so IsBusy decides only between the remaining statuses.
  const char* statusKey = status == 0   ? loc::kFriendOffline
                          : status == 1 ? loc::kFriendOnline
                          : IsBusy()    ? loc::kFriendBusy
                                        : loc::kFriendJoinable;
  if (VE::Present(statusLabel)) statusLabel->SetText(LocalText(statusKey));
  for (Tarq::UILabel* label : {nameLabel, statusLabel})
    if (VE::Present(label)) label->SetColor(status != 0 ? kFriendOnlineColor : kFriendOfflineColor);
  // At most one of the four ends up true. In edit mode it is Remove, whatever the status.
  // Otherwise status 5 gives Join when neither screen is active, and status 1 gives Invite while a
  // custom room is open or the gift button when it isn't. An active matchmaking screen leaves none
  // of them.
  bool invite = false, join = false, remove = false, second = false;
  bool inviteEnabled = true, secondEnabled = true;
  if (FriendsScreen::editMode) {
    remove = true;
  } else {
    const bool blocking = FriendsScreen::IsBlockingScreenActive();
    const bool inviting = FriendsScreen::IsInvitingScreenActive();
    if (status == 5 && !blocking && !inviting) {
      join = true;
    } else if (status == 1 && !blocking) {
      if (inviting) {
        invite = true;
        // The button stays visible but disabled while the id is in the table. Step redraws the
        // rows once the entry expires.
        inviteEnabled = !Recent(FriendsScreen::invitations, friendId);
      } else {
        second = true;
        secondEnabled = !Recent(FriendsScreen::secondActions, friendId);
      }
    }
  }
  // A friend invited a moment ago: the row says so while its Invite rests (the invitation is
  // on the friend's own panel meanwhile).
  if (invite && !inviteEnabled && VE::Present(statusLabel)) statusLabel->SetText(LocalText(loc::kFriendInvited));
  ShowButton(inviteButton, invite, inviteEnabled);
  ShowButton(joinButton, join);
  ShowButton(removeButton, remove);
  ShowButton(secondButton, second, secondEnabled);
  UpdateBadge();
}

void FriendEntry::OnButtonClick(VE::GameObject* clicked) {
  FriendSound(game_content::sounds::kClick);
  GameServerClient* client = GameServerClient::GetInstance();
  // The invite and gift branches write to their tables without a null test, and ForgetState may
  // have cleared them, so they are made here first.
  FriendsScreen::EnsureTables();
  const bool accept = VE::Present(acceptButton) && clicked == acceptButton->get_gameObject();
  if (accept || (VE::Present(declineButton) && clicked == declineButton->get_gameObject())) {
    // The answer rebuilds the panel (the notice is no longer pending): this row goes with it.
    if (IsNotice()) ServerNotice::Answer(noticeKind, friendId, accept);
  } else if (VE::Present(removeButton) && clicked == removeButton->get_gameObject()) {
    // Disabled while the question is open, so a second press can't ask again. Declining enables it
    // again, as does a failed removal in ConfirmRemove.
    removeButton->set_isEnabled(false);
    // The decline action holds the button itself and tests it before use, so it doesn't need the
    // row.
    Tarq::UIButton* button = removeButton;
    MessageBox::ShowMessageBox(FormatText(loc::kFriendRemoveConfirm, {CapText(friendName)}),
                               System::MakeCallableDelegate<System::Action>([this] { ConfirmRemove(); }),
                               System::MakeCallableDelegate<System::Action>([button] {
                                 if (VE::Present(button)) button->set_isEnabled(true);
                               }));
  } else if (VE::Present(joinButton) && clicked == joinButton->get_gameObject()) {
    ManagedString* join = GetJoinText();
    // An empty join text means there is no battle to join, and the click only makes its sound.
    if (client && join->GetLength() > 0) client->RejoinBattle(join);
  } else if (VE::Present(inviteButton) && clicked == inviteButton->get_gameObject()) {
    // Granted: the room's chat says so; refused (the box says why): Invite is offered again.
    ManagedString* id = friendId;
    ManagedString* name = friendName;
    // The id and name are copied because the row is pooled: by the time the answer comes it may
    // stand for another friend.
    auto* answered = System::MakeCallableDelegate<System::ActionOf<bool>>([this, id, name](bool sent) {
      if (sent) {
        CustomRoomScreen::TellInvitationSent(name);
        return;
      }
      // The entry goes even if the row is gone, since the table belongs to the panel. The row is
      // redrawn only if it still shows the same friend.
      if (FriendsScreen::invitations) FriendsScreen::invitations->Remove(id);
      if (VE::Present(this) && ManagedStrings::Equals(friendId, id)) Refresh();
    });
    if (client) client->InviteToRoom(friendId, PlayerData::GetInstance()->accountId, answered);
    // The time stamp starts the rest period, and the Refresh after it disables the button at once
    // instead of waiting for the server.
    FriendsScreen::invitations->set_Item(friendId, VE::Time::get_time());
    Refresh();
  } else if (VE::Present(secondButton) && clicked == secondButton->get_gameObject()) {
    // Checked before anything is sent or stamped, so with no gifts left the button stays enabled
    // and only the message appears.
    if (PlayerData::GetInstance()->GiftsLeft() < 1) {
      MessageBox::ShowMessageBox(LocalText(loc::kFriendNoneLeft), nullptr, nullptr);
      return;
    }
    if (client) client->SendGift(friendId);
    FriendsScreen::secondActions->set_Item(friendId, VE::Time::get_time());
    Refresh();
  }
}

// Without a client the reply is invoked with false, so the button disabled by the click comes
// back. On success nothing is changed here, and the button stays disabled.
void FriendEntry::ConfirmRemove() {
  GameServerClient* client = GameServerClient::GetInstance();
  Tarq::UIButton* button = removeButton;
  auto* reply = System::MakeCallableDelegate<System::ActionOf<bool>>([button](bool ok) {
    if (!ok && VE::Present(button)) button->set_isEnabled(true);
  });
  if (client)
    client->RemoveFriend(friendId, reply);
  else
    reply->Invoke(false);
}

// --- the panel -----------------------------------------------------------------------------------

void FriendsScreen::ForgetState() {
  // Clears what the panel keeps in statics, including edit mode and the rest periods. EnsureTables
  // makes the tables again when they are next needed.
  s_Instance = nullptr;
  editMode = false;
  invitations = nullptr;
  secondActions = nullptr;
  requests = nullptr;
}

void FriendsScreen::EnsureTables() {
  // Each table maps an id to the time of an action. Only missing tables are made, so running rest
  // periods survive repeated calls.
  if (!invitations) invitations = RuntimeApi::New<Dictionary<ManagedString*, float>>();
  if (!secondActions) secondActions = RuntimeApi::New<Dictionary<ManagedString*, float>>();
  if (!requests) requests = RuntimeApi::New<Dictionary<ManagedString*, float>>();
}

// Finds the panel but never opens it. When the remembered one is not present, only the direct
// children of the game root are searched, and null is returned if none of them carries the panel.
FriendsScreen* FriendsScreen::GetInstance() {
  if (VE::Present(s_Instance)) return s_Instance;
  GameRoot* root = GameRoot::GetInstance();
  if (!VE::Present(root)) return nullptr;
  VE::Transform* parent = root->get_transform();
  for (int32_t i = 0; i < parent->get_childCount(); ++i) {
    FriendsScreen* found = parent->GetChild(i)->get_gameObject()->GetComponentGeneric<FriendsScreen>();
    if (VE::Present(found)) return s_Instance = found;
  }
  return nullptr;
}

// Opens the screen through the stack and slides it in. Null means the screen couldn't be opened or
// has no panel on it.
FriendsScreen* FriendsScreen::Open() {
  VE::GameObject* screen = ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kFriends));
  if (!VE::Present(screen)) return nullptr;
  FriendsScreen* panel = screen->GetComponentGeneric<FriendsScreen>();
  if (!VE::Present(panel)) return nullptr;
  panel->Show();
  return panel;
}

int32_t FriendsScreen::FriendCount() {
  LooseMap* friends = PlayerData::GetInstance()->friends;
  return friends ? friends->get_Count() : 0;
}

// Any status other than 0 counts, so statuses 0, 1 and 5 give 2. A record that isn't a map counts
// as offline.
int32_t FriendsScreen::OnlineFriendCount() {
  LooseMap* friends = PlayerData::GetInstance()->friends;
  int32_t online = 0;
  if (friends)
    friends->ForEach([&](ManagedString*, ManagedObject* record) {
      LooseMap* map = RuntimeApi::IsInstance(record, ClassOf<LooseMap>()) ? static_cast<LooseMap*>(record) : nullptr;
      if (LooseInt(map, game_content::friend_record::kStatus) != 0) ++online;
    });
  return online;
}

bool FriendsScreen::IsBlockingScreenActive() { return ScreenActive(game_content::screens::kMatchmaking); }
bool FriendsScreen::IsInvitingScreenActive() { return ScreenActive(game_content::screens::kCustomRoom); }

// Removes entries at least ageLimit old: with a limit of 30, a stamp of 100 goes at 130, not
// before. An empty table returns before the list is allocated, which matters as Step calls this
// every frame.
void FriendsScreen::ExpireRecent(Dictionary<ManagedString*, float>* recent, float ageLimit, float now) {
  if (!recent || recent->get_Count() == 0) return;
  auto* expired = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
  // Keys are gathered first and removed afterwards, so the dictionary isn't changed while it is
  // being walked.
  recent->ForEach([&](ManagedString* key, float when) {
    if (now - when >= ageLimit) expired->Add(key);
  });
  for (int32_t i = 0; i < expired->get_Count(); ++i) recent->Remove(expired->get_Item(i));
}

// Notices get -1 and a missing row the largest 32-bit value, which puts the missing row at the
// end.
int32_t FriendsScreen::SortKey(FriendEntry* row) {
  if (!VE::Present(row)) return 2147483647;
  return row->IsNotice() ? -1 : SortStatus(row->GetStatus());
}

// The table's sort order: first the key, then the name. "Anna" and "anna" tie in the first name
// comparison, and the ordinal one puts "Anna" first because 'A' is 65 and 'a' is 97.
int32_t FriendsScreen::CompareEntries(VE::Transform* a, VE::Transform* b) {
  FriendEntry* left = a->get_gameObject()->GetComponentGeneric<FriendEntry>();
  FriendEntry* right = b->get_gameObject()->GetComponentGeneric<FriendEntry>();
  const int64_t sa = SortKey(left);
  const int64_t sb = SortKey(right);
  if (sa != sb) return sa < sb ? -1 : 1;
  ManagedString* na = VE::Present(left) ? left->friendName : nullptr;
  ManagedString* nb = VE::Present(right) ? right->friendName : nullptr;
  // Names compare letters first regardless of case, then by case.
  const int32_t folded = ManagedStrings::CompareOrdinalIgnoreCase(na, nb);
  return folded != 0 ? folded : ManagedStrings::CompareOrdinal(na, nb);
}

void FriendsScreen::Start() {
  // The handlers below are added, not replaced, so a second run would make each click and event
  // count twice.
  if (started) return;
  started = true;
  s_Instance = this;
  EnsureTables();
  if (!scratchIds) scratchIds = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
  // A match that starts while the panel is out puts it away at once, without the slide.
  if (MatchServerClient* match = MatchServerClient::FindMatchServerClient(); VE::Present(match))
    match->AddMatchStartedHandler(System::MakeCallableDelegate<System::Action>([this] { PlaceHidden(); }));
  for (VE::GameObject* button : {Tarq::ButtonObject(editButton), addButton, secondScreenButton, hideButton})
    Tarq::AddClick(button, [this](VE::GameObject* clicked) { OnButton(clicked); });
  if (!s_Sort)
    s_Sort = System::MakeCallableDelegate<System::Comparison<VE::Transform*>>(
        [](VE::Transform* a, VE::Transform* b) { return CompareEntries(a, b); });
  // The custom sort must be set for the table to use CompareEntries, which brings notices to the
  // top.
  if (VE::Present(table)) {
    table->sorting = Tarq::UITable::Sorting::Custom;
    table->customSort = s_Sort;
  }
  if (VE::Present(rowTemplate)) {
    // The template is moved out of the table because Rebuild releases all the table's children to
    // the pool; left there, it would go with them. It is inactive so it doesn't show as a row.
    rowTemplate->get_transform()->SetParent(get_transform(), false);
    rowTemplate->SetActive(false);
  }
  get_transform()->set_localPosition(VE::Vector3{FriendsHiddenX(get_gameObject()), 0.0f, 0.0f});
  Tarq::Localization::onLocalize = static_cast<Tarq::Localization::OnLocalizeNotification*>(RuntimeApi::DelegateCombine(
      Tarq::Localization::onLocalize, System::MakeCallableDelegate<Tarq::Localization::OnLocalizeNotification>([this] {
        // The delegate is static and can outlive this panel, so the panel is tested before its
        // labels are touched.
        if (!VE::Present(this)) return;
        UpdateEditToggle();
        UpdateCount();
        UpdateCapacity();
        RefreshRows();
      })));
  UpdateEditToggle();
}

// Subscribes and then rebuilds, which catches changes made while the panel was disabled. With no
// friends map it does neither, and the next OnEnable tries again.
void FriendsScreen::OnEnable() {
  PlayerData* player = PlayerData::GetInstance();
  if (!player->friends) return;
  // The delegates are kept in fields so that OnDisable can remove the same ones that were added
  // here.
  if (!rebuildHandler) rebuildHandler = System::MakeCallableDelegate<System::Action>([this] { Rebuild(); });
  if (!countHandler) countHandler = System::MakeCallableDelegate<System::Action>([this] { Rebuild(); });
  if (!pendingHandler) pendingHandler = System::MakeCallableDelegate<System::Action>([this] { Rebuild(); });
  player->AddFriendsChanged(rebuildHandler);
  player->AddFriendsUpdated(countHandler);
  ServerNotice::pendingChanged =
      RuntimeApi::CombineDelegates<System::Action>(ServerNotice::pendingChanged, pendingHandler);
  Rebuild();
}

// Mirrors OnEnable. The handlers are tested for null because OnEnable may have returned before
// making them.
void FriendsScreen::OnDisable() {
  PlayerData* player = PlayerData::GetInstance();
  if (rebuildHandler) player->RemoveFriendsChanged(rebuildHandler);
  if (countHandler) player->RemoveFriendsUpdated(countHandler);
  if (pendingHandler)
    ServerNotice::pendingChanged =
        RuntimeApi::RemoveDelegate<System::Action>(ServerNotice::pendingChanged, pendingHandler);
}

void FriendsScreen::Update() { Step(VE::Time::get_time()); }

// Takes the time as an argument and uses it for all three tables, so they are aged against the
// same moment.
void FriendsScreen::Step(float now) {
  // Set by Rebuild. However many rebuilds happen between two steps, the layout and the scroll
  // reset run once.
  if (dirty) {
    // The rows come out of the pool at the table's origin: the table lays them out before the
    // scroll view puts their top at its own, else the reset measures rows not yet in place.
    UpdateCount();
    if (VE::Present(scrollView)) scrollView->ResetToContentPivot();
    dirty = false;
  }
  namespace t = game_content::texts;
  auto count = [](Dictionary<ManagedString*, float>* recent) { return recent ? recent->get_Count() : 0; };
  // ExpireRecent only removes, so a changed sum means something expired. The third table is left
  // out of the sum because Refresh doesn't read it, and no row changes with it.
  const int32_t before = count(invitations) + count(secondActions);
  ExpireRecent(invitations, TuningSeconds(t::kInviteAgeTuningKey), now);
  ExpireRecent(secondActions, TuningSeconds(t::kSecondActionAgeTuningKey), now);
  ExpireRecent(requests, TuningSeconds(t::kThirdActionAgeTuningKey), now);
  // A rested Invite or second action is offered again at once.
  if (count(invitations) + count(secondActions) != before) RefreshRows();
}

// Has no guard against an open panel: calling it again refreshes the rows and starts the slide to
// the same place.
void FriendsScreen::Show() {
  get_gameObject()->SetActive(true);
  shown = true;
  // The panel slides in over the screen it was opened from, so the back key hides it first.
  if (VE::Present(hideButton))
    if (BackButton* back = hideButton->GetComponentGeneric<BackButton>(); VE::Present(back)) back->Raise();
  UpdateCount();
  // The rows' actions follow the screens open beside the panel (a room's invite).
  RefreshRows();
  Tarq::TweenPosition::BeginLocal(get_gameObject(), kFriendsSlideSeconds,
                                  VE::Vector3{FriendsShownX(get_gameObject()), 0.0f, 0.0f});
}

// Only slides the panel away. The object stays active, so Step keeps running and friend changes
// still rebuild the rows off screen.
void FriendsScreen::Hide() {
  if (!shown) return;
  FriendSound(game_content::sounds::kClose);
  shown = false;
  Tarq::TweenPosition::BeginLocal(get_gameObject(), kFriendsSlideSeconds,
                                  VE::Vector3{FriendsHiddenX(get_gameObject()), 0.0f, 0.0f});
}

void FriendsScreen::PlaceHidden() {
  if (!shown) return;
  // A slide still running would go on moving the panel after the position is set, so it is stopped
  // first.
  if (Tarq::TweenPosition* slide = get_gameObject()->GetComponentGeneric<Tarq::TweenPosition>(); VE::Present(slide))
    slide->set_enabled(false);
  get_transform()->set_localPosition(VE::Vector3{FriendsHiddenX(get_gameObject()), 0.0f, 0.0f});
}

void FriendsScreen::UpdateCapacity() {
  if (VE::Present(capacityLabel))
    capacityLabel->SetText(FormatText(loc::kFriendsSecondLeft, {PlayerData::GetInstance()->GiftsLeft()}));
}

// Replaces all rows: the old ones go to the pool, then one is taken for each friend and each
// pending notice. It doesn't lay them out; that waits for the next Step.
void FriendsScreen::Rebuild() {
  PlayerData* player = PlayerData::GetInstance();
  UpdateCapacity();
  if (!VE::Present(table)) return;
  // Rows go back to the pool and come out of it again.
  PrefabPool::ReleaseChildren(table->get_gameObject());
  LooseMap* friends = player->friends;
  if (friends && VE::Present(rowTemplate)) {
    VE::Transform* parent = table->get_transform();
    friends->ForEach([&](ManagedString* id, ManagedObject*) {
      FriendEntry* row =
          GameHelpers::InstantiatePrefabUnder<FriendEntry*>(rowTemplate, parent, VE::Vector3{0.0f, 0.0f, 0.0f});
      if (!VE::Present(row)) return;
      // A friend whose record is malformed still gets a row, with an empty name, since the id
      // comes from the map's key.
      row->Set(LooseText(FriendRecordOf(id), game_content::friend_record::kName), id);
    });
  }
  // Notices are added after the friends, yet their key of -1 brings them up when the table is
  // sorted. The list may be null, which the loop condition tests first.
  auto* pending = ServerNotice::PendingNotices();
  for (int32_t i = 0; pending && VE::Present(rowTemplate) && i < pending->get_Count(); ++i) {
    WaitingNotice* notice = pending->get_Item(i);
    FriendEntry* row = GameHelpers::InstantiatePrefabUnder<FriendEntry*>(rowTemplate, table->get_transform(),
                                                                         VE::Vector3{0.0f, 0.0f, 0.0f});
    if (VE::Present(row)) row->SetNotice(notice->kind, notice->subject, notice->id);
  }
  dirty = true;
}

// Besides the label, this makes the table place its rows again, so it must run after rows are
// added or removed.
void FriendsScreen::UpdateCount() {
  if (VE::Present(countLabel))
    countLabel->SetText(FormatText(loc::kFriendsCount, {FriendCount(), PlayerData::GetInstance()->friendCapacity}));
  if (VE::Present(table)) table->Reposition();
}

void FriendsScreen::UpdateEditToggle() {
  if (VE::Present(editLabel)) editLabel->SetText(LocalText(editMode ? loc::kFriendsDone : loc::kFriendsEdit));
  if (VE::Present(editButton))
    editButton->SetNormalSprite(
        MakeManagedString(editMode ? game_content::sprites::kEditOn : game_content::sprites::kEditOff));
}

void FriendsScreen::ToggleEditMode() {
  FriendSound(game_content::sounds::kClick);
  // The flag is flipped before the two calls below because both read it. It is static, so it holds
  // for every row and outlasts the panel until ForgetState.
  editMode = !editMode;
  UpdateEditToggle();
  RefreshRows();
}

// Redraws rows where they stand, without sorting or taking new ones from the pool. Inactive
// children are skipped.
void FriendsScreen::RefreshRows() {
  if (!VE::Present(table)) return;
  VE::Transform* parent = table->get_transform();
  for (int32_t i = 0; i < parent->get_childCount(); ++i) {
    VE::GameObject* child = parent->GetChild(i)->get_gameObject();
    if (!child->get_activeSelf()) continue;
    if (FriendEntry* row = child->GetComponentGeneric<FriendEntry>(); VE::Present(row)) row->Refresh();
  }
}

// The edit and hide branches play no sound here, because ToggleEditMode and Hide play their own.
void FriendsScreen::OnButton(VE::GameObject* clicked) {
  if (VE::Present(editButton) && clicked == editButton->get_gameObject()) {
    ToggleEditMode();
  } else if (VE::Present(addButton) && clicked == addButton) {
    FriendSound(game_content::sounds::kClick);
    AddFriendPanel::Open();
  } else if (VE::Present(secondScreenButton) && clicked == secondScreenButton) {
    FriendSound(game_content::sounds::kSecondButton);
    ScreenStack::OpenScreen(MakeManagedString(game_content::screens::kQrShare));
  } else if (VE::Present(hideButton) && clicked == hideButton) {
    Hide();
  }
}

}  // namespace Game
