/*
 * Runs the profile screen: it shows the player's progress and account contacts, and starts
 * renaming, contact binding, password change and logout. Start records the row layout and wires
 * the buttons before the first Refresh, which reads PlayerData for the game side and PlayerAccount
 * for the login side. The actions open other dialogs and pass callbacks that redraw the name or
 * the whole screen once they succeed. Account changes therefore reach the labels through Refresh,
 * not through direct edits.
 */
#include "Game/Screens/ProfileScreen.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/ScreenStack.h"
#include "Game/Online/PlayerData.h"
#include "Game/Online/WebSocketConnection.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/HomeScreenTexts.h"
#include "Game/Screens/LoginScreen.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/WebRequestRunner.h"
#include "Game/Services/GameSettings.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace texts = game_content::texts;
namespace keys = game_content::localisation;
namespace sounds = game_content::sounds;
// Progress entries the four progress labels show, in order.
constexpr int32_t kShownProgress[] = {1, 2, 4, 5};

bool IsEmptyProfileText(ManagedString* text) { return !text || text->GetLength() == 0; }

// False as well when the settings object is absent, which hides the parts meant for Chinese
// systems.
bool ChineseSystem() {
  GameSettings* settings = GameSettings::GetInstance();
  return VE::Present(settings) && settings->IsChineseSystemLanguage();
}

// The sheet's name formats hold "{}" for the value.
ManagedString* FilledFormat(const char* format, const std::string& value) {
  std::string text = format;
  // Only the first "{}" is replaced: "a{}b" with 12 becomes "a12b". A format without the mark
  // comes back unchanged.
  if (size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, value);
  return MakeManagedString(text);
}

void SetProfileLabel(Tarq::UILabel* label, ManagedString* text) {
  if (VE::Present(label)) label->SetText(text ? text : MakeManagedString(""));
}

// A number label: the fixed prefix, then the decimal text.
void SetNumber(Tarq::UILabel* label, int64_t value) {
  SetProfileLabel(label,
                  ManagedStrings::Concat(MakeManagedString(texts::kProfileNumberPrefix), home_texts::Decimal(value)));
}

// A null array or an index past the end reads as 0, so a short list from the account still gives
// the label a number. Callers must pass an index that is not negative.
int32_t EntryOf(ManagedArrayOf<int32_t>* values, int32_t index) {
  return values && index < values->Length() ? (*values)[size_t(index)] : 0;
}

void SetActiveIfPresent(VE::GameObject* object, bool active) {
  if (VE::Present(object)) object->SetActive(active);
}

}  // namespace

void ProfileScreen::Start() {
  // The rows' authored positions have to be read before the first Refresh, because RefreshAccount
  // moves the rows. Reading them later could take a moved row for the original layout.
  if (VE::Present(emailRow)) baseRowPosition = emailRow->get_transform()->get_localPosition();
  if (VE::Present(emailRow) && VE::Present(phoneRow)) {
    const VE::Vector3 phone = phoneRow->get_transform()->get_localPosition();
    // Kept as a difference so the phone row can be placed relative to the base. With the e-mail
    // row at y 100 and the phone row at y 40, the offset is -60: with both shown the phone sits at
    // 40, and alone it moves up to 100.
    rowOffset = VE::Vector3{phone.x - baseRowPosition.x, phone.y - baseRowPosition.y, phone.z - baseRowPosition.z};
  }
  Tarq::AddClick(renameButton, [this] { OnRename(); });
  Tarq::AddClick(closeButton, [this] { OnClose(); });
  Tarq::AddClick(emailLoginObject, [this] { OnBindEmail(); });
  Tarq::AddClick(emailChangeObject, [this] { OnBindEmail(); });
  Tarq::AddClick(phoneObject, [this] { OnBindPhone(); });
  Tarq::AddClick(bindButton, [this] { OnBindMissing(); });
  Tarq::AddClick(passwordObject, [this] { OnChangePassword(); });
  Tarq::AddClick(logoutObject, [this] { OnLogout(); });
  WebRequestRunner* runner = WebRequestRunner::GetInstance();
  // Under device-only login the widgets for binding an e-mail or phone are hidden. Without a
  // runner they are shown.
  const bool deviceOnly = runner && runner->deviceLoginOnly;
  for (VE::GameObject* widget : {emailLoginObject, emailChangeObject, phoneObject})
    SetActiveIfPresent(widget, !deviceOnly);
  SetActiveIfPresent(chinaOnlyObject, ChineseSystem());
  started = true;
  Refresh();
}

// Safe to repeat as often as needed by design of its steps: values are overwritten, never added
// to. It also sends the scroll view back to its content pivot, so a caller that wants to keep the
// scroll position should use a narrower method, as renaming does with RefreshName.
void ProfileScreen::Refresh() {
  if (VE::Present(scrollView)) scrollView->ResetToContentPivot();
  PlayerData* player = PlayerData::GetInstance();
  RefreshName();
  SetProfileLabel(accountIdLabel,
                  ManagedStrings::Concat(MakeManagedString(texts::kProfileIdPrefix), player->accountId));
  if (VE::Present(avatarSprite)) {
    avatarSprite->SetSpriteName(
        ManagedStrings::Concat(player->avatarName, MakeManagedString(texts::kProfileAvatarSuffix)));
    avatarSprite->MakePixelPerfect();
  }
  if (VE::Present(leaderSprite))
    leaderSprite->SetSpriteName(FilledFormat(texts::kPortraitFormat, std::to_string(player->CurrentLeader())));
  // Index 1 is the second of the account counters; the first is not shown here.
  SetNumber(counterLabel, EntryOf(player->accountCounters, 1));
  SetProfileLabel(levelLabel, LevelText(PlayerData::LevelOf(player->experience)));
  SetNumber(rankPointsLabel, player->rankPoints);
  SetProfileLabel(tierLabel, home_texts::Numbers(keys::kProfileTier, {PlayerData::TierOf(player->rankPoints)}));
  // Stops at the shorter of the label array and kShownProgress. The label at index 2 shows entry
  // 4, since entry 3 is not among those displayed.
  for (size_t i = 0; progressLabels && i < progressLabels->GetLength() && i < std::size(kShownProgress); ++i)
    SetNumber(progressLabels->Data()[i], player->ProgressEntry(kShownProgress[i]));
  SetNumber(leadersLabel, player->OwnedLeaderCount());
  SetNumber(unitsLabel, player->UnlockedUnitCount());
  if (VE::Present(levelFill)) levelFill->SetFillAmount(PlayerData::LevelProgress(player->experience));
  RefreshAccount();
}

// Without a saved login only the group for logged-out players is shown, and the contact rows are
// left untouched. Otherwise the layout depends on which of the two contacts is filled in, and the
// bind button offers the one still lacking.
void ProfileScreen::RefreshAccount() {
  if (!PlayerAccount::HasSavedLogin()) {
    SetActiveIfPresent(notLoggedInGroup, true);
    SetActiveIfPresent(loggedInGroup, false);
    return;
  }
  SetActiveIfPresent(notLoggedInGroup, false);
  SetActiveIfPresent(loggedInGroup, true);
  PlayerAccount* account = PlayerAccount::GetInstance();
  // The account's e-mail address and phone number are its second and third texts.
  ManagedString* email = account->Email();
  ManagedString* phone = account->Phone();
  SetProfileLabel(emailLabel, email);
  SetProfileLabel(phoneLabel, phone);
  const bool hasEmail = !IsEmptyProfileText(email), hasPhone = !IsEmptyProfileText(phone);
  // Activates the row as well as moving it, since an earlier refresh may have hidden it.
  auto placeRow = [](VE::GameObject* row, VE::Vector3 at) {
    if (!VE::Present(row)) return;
    row->SetActive(true);
    row->get_transform()->set_localPosition(at);
  };
  // Stores the key on the text component along with the translated text, so that the two agree.
  auto bindWith = [this](const char* key) {
    if (VE::Present(bindButtonText)) {
      bindButtonText->key = MakeManagedString(key);
      bindButtonText->set_value(Tarq::Localization::Get(bindButtonText->key));
    }
  };
  // With both contacts present nothing is left to bind, so the rows take their original places and
  // the button goes away.
  if (hasEmail && hasPhone) {
    placeRow(emailRow, baseRowPosition);
    placeRow(phoneRow, VE::Vector3{baseRowPosition.x + rowOffset.x, baseRowPosition.y + rowOffset.y,
                                   baseRowPosition.z + rowOffset.z});
    SetActiveIfPresent(bindButton, false);
  } else if (hasEmail) {
    SetActiveIfPresent(phoneRow, false);
    placeRow(emailRow, baseRowPosition);
    // Binding a phone is offered only on a Chinese system; an account with just an e-mail
    // elsewhere sees no bind button.
    const bool chinese = ChineseSystem();
    SetActiveIfPresent(bindButton, chinese);
    if (chinese) bindWith(keys::kPanelPhoneBind);
  } else if (hasPhone) {
    SetActiveIfPresent(emailRow, false);
    // The phone row takes the e-mail row's place so that no gap is left above it. The e-mail
    // binding is offered whatever the system language.
    placeRow(phoneRow, baseRowPosition);
    SetActiveIfPresent(bindButton, true);
    bindWith(keys::kPanelEmailBind);
  }
}

void ProfileScreen::RefreshName() { SetProfileLabel(nameLabel, PlayerData::GetInstance()->displayName); }

// Completing the login panel triggers a full Refresh, because a new contact can change the row
// layout and the bind button as well as the labels. Show may yield no panel, and then nothing is
// hooked up.
void ProfileScreen::ShowLogin(ContactKind kind) {
  LoginScreen* panel = LoginScreen::Show(kind);
  if (panel) panel->onComplete = System::MakeCallableDelegate<System::Action>([this] { Refresh(); });
}

void ProfileScreen::OnRename() {
  home_texts::Sound(sounds::kClick);
  PurchaseDialog::OpenScreenComponent(kRenameItem,
                                      System::MakeCallableDelegate<System::Action>([this] { RefreshName(); }), nullptr);
}

void ProfileScreen::OnBindEmail() {
  home_texts::Sound(sounds::kClick);
  ShowLogin(ContactKind::Email);
}

void ProfileScreen::OnBindPhone() {
  home_texts::Sound(sounds::kClick);
  ShowLogin(ContactKind::Phone);
}

// Looks at the account again at the moment of the press instead of remembering what the button
// said. The e-mail is tested first, and with both contacts present only the click sounds.
void ProfileScreen::OnBindMissing() {
  home_texts::Sound(sounds::kClick);
  PlayerAccount* account = PlayerAccount::GetInstance();
  if (IsEmptyProfileText(account->Email()))
    ShowLogin(ContactKind::Email);
  else if (IsEmptyProfileText(account->Phone()))
    ShowLogin(ContactKind::Phone);
}

void ProfileScreen::OnChangePassword() {
  home_texts::Sound(sounds::kClick);
  TextInputDialog::Open(home_texts::Text(keys::kAccountNewPassword), MakeManagedString(""),
                        Tarq::UIInput::InputType::Password,
                        System::MakeCallableDelegate<System::ActionOf<TextInputDialog*>>(
                            [this](TextInputDialog* dialog) { OnNewPasswordEntered(dialog); }));
}

// A missing dialog or input field is treated like an empty password: the player gets the message
// and no request is sent.
void ProfileScreen::OnNewPasswordEntered(TextInputDialog* dialog) {
  ManagedString* entered = VE::Present(dialog) && VE::Present(dialog->input) ? dialog->input->get_value() : nullptr;
  if (IsEmptyProfileText(entered)) {
    MessageBox::ShowMessageBox(home_texts::Text(keys::kAccountEmptyPassword), nullptr, nullptr);
    return;
  }
  // The new password lives only in this callback and in the credential store.
  auto* success = System::MakeCallableDelegate<System::ActionOf<ManagedString*>>(
      [this, entered](ManagedString* reply) { OnPasswordChanged(entered, reply); });
  // The failure callback uses nothing of this screen. A null error key falls back to the network
  // error text.
  auto* failure = System::MakeCallableDelegate<System::ActionOf<ManagedString*>>([](ManagedString* errorKey) {
    MessageBox::ShowMessageBox(OnlineHooks::AnswerText(errorKey ? errorKey : MakeManagedString(keys::kNetworkError)),
                               nullptr, nullptr);
  });
  WebApi::PostAccountRequest(entered, success, failure);
}

// Runs only after the server has accepted the change, so a failed request leaves the saved
// password as it was. Saving comes before the reply is applied and the screen is closed.
void ProfileScreen::OnPasswordChanged(ManagedString* newPassword, ManagedString* reply) {
  PlayerAccount::SetSavedField2(newPassword);
  ApplyAccountText(reply);
  ScreenStack::CloseScreen(MakeManagedString(""));
}

// An empty reply changes nothing and does not redraw. Any other text is loaded into the account
// first, so that Refresh reads the new contacts.
void ProfileScreen::ApplyAccountText(ManagedString* text) {
  if (IsEmptyProfileText(text)) return;
  PlayerAccount::GetInstance()->LoadFromJson(text, false);
  Refresh();
}

void ProfileScreen::OnLogout() {
  home_texts::Sound(sounds::kClick);
  // Nothing is logged out until the player confirms. The confirm callback captures nothing, so it
  // does not depend on this screen still existing.
  MessageBox::ShowMessageBox(home_texts::Text(keys::kProfileLogoutConfirm),
                             System::MakeCallableDelegate<System::Action>([] {
                               PlayerAccount::Logout();
                               ScreenStack::CloseScreen(MakeManagedString(""));
                               // The connection is dropped last, after the saved login has been
                               // dealt with and the close requested.
                               if (GameRoot* root = GameRoot::GetInstance()) root->DisconnectFromGameServer();
                             }),
                             nullptr);
}

void ProfileScreen::OnClose() {
  home_texts::Sound(sounds::kClose);
  ScreenStack::CloseScreen(MakeManagedString(""));
}

}  // namespace Game
