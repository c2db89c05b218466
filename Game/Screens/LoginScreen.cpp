/*
 * Runs the one panel through which a player logs in, registers or binds an email address or phone
 * number. Show opens it in CheckIdentifier mode; the web answer to that check selects the next
 * mode, and the submit button then sends that mode's request. Login and registration replies go on
 * to the game server client and finish in OnLoginConfirmed, while a bind reply finishes in
 * OnBindReply. The values typed at the last button press are kept in fields, because those later
 * callbacks still need them.
 */
#include "Game/Screens/LoginScreen.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Online/GameServerClient.h"
#include "Game/Online/WebSocketConnection.h"
#include "Game/Screens/GameRoot.h"
#include "Game/Screens/RootScreens.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/TitleScreen.h"
#include "Game/Screens/WebRequestRunner.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace loc = game_content::localisation;
namespace texts = game_content::texts;
using PanelTextCallback = System::ActionOf<ManagedString*>;

ManagedString* PanelText(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }

void SetLabel(Tarq::UILabel* label, ManagedString* text) {
  if (VE::Present(label)) label->SetText(text);
}

void Activate(VE::GameObject* object, bool active) {
  if (VE::Present(object)) object->SetActive(active);
}

// A missing input or a null value reads as an empty string, so callers can pass the result on
// without a null test.
ManagedString* InputValue(Tarq::UIInput* input) {
  ManagedString* value = VE::Present(input) ? input->get_value() : nullptr;
  return value ? value : MakeManagedString("");
}

bool IsEmpty(ManagedString* text) { return !text || text->GetLength() == 0; }

void ShowPanelBox(ManagedString* text) { MessageBox::ShowMessageBox(text, nullptr, nullptr); }

}  // namespace

LoginScreen* LoginScreen::GetInstance() {
  if (!VE::Present(s_Instance)) s_Instance = FindOrMakeRootScreen<LoginScreen>(game_content::screens::kLoginPanel);
  return s_Instance;
}

LoginScreen* LoginScreen::Show(ContactKind kindValue) {
  LoginScreen* panel = GetInstance();
  if (!panel) return nullptr;
  // The kind goes in before SetMode, whose title depends on it, and kindKey is set before KindText
  // builds a key from it.
  panel->kind = kindValue;
  panel->get_gameObject()->SetActive(true);
  panel->SetMode(LoginScreenMode::CheckIdentifier);
  const bool email = panel->IsEmail();
  panel->kindKey = MakeManagedString(email ? game_content::forms::check_email::kEmailField
                                           : game_content::forms::check_phone::kPhoneField);
  SetLabel(panel->kindLabel, Tarq::Localization::Get(panel->kindKey));
  SetLabel(panel->hintLabel, PanelText(loc::kPanelHint));
  if (VE::Present(panel->identifierInput)) {
    panel->identifierInput->SetDefaultText(
        Tarq::Localization::Get(panel->KindText(texts::kPanelKeyPrefix, texts::kPanelHintSuffix)));
    panel->identifierInput->keyboardType = Tarq::UIInput::KeyboardType(kindValue == ContactKind::Phone ? 5 : 7);
  }
  panel->get_transform()->set_localPosition(VE::Vector3{0.0f, 0.0f, 0.0f});
  return panel;
}

void LoginScreen::Hide() {
  if (LoginScreen* panel = GetInstance()) panel->get_gameObject()->SetActive(false);
}

// Without a row object of its own, the code input itself is shown and hidden instead.
VE::GameObject* LoginScreen::CodeRow() {
  if (VE::Present(codeRow)) return codeRow;
  return VE::Present(codeInput) ? codeInput->get_gameObject() : nullptr;
}

// Builds a localisation key as prefix + kindKey + suffix. kindKey is the form field name chosen in
// Show, so one suffix yields separate texts for email and phone. Before Show has run, the null
// kindKey counts as empty.
ManagedString* LoginScreen::KindText(const char* prefix, const char* suffix) {
  return ManagedStrings::Concat(
      ManagedStrings::Concat(MakeManagedString(prefix), kindKey ? kindKey : MakeManagedString("")),
      MakeManagedString(suffix));
}

// Applies a mode on top of what the previous one left. CheckIdentifier is the reset: it empties
// the inputs and hides the optional rows. PasswordLogin then adds just the password row, and the
// code row stays hidden because of that reset; Register likewise keeps the title set there. A new
// mode needs its own case, since the default returns before the identifier's editability is
// updated.
void LoginScreen::SetMode(LoginScreenMode value) {
  mode = value;
  const bool email = IsEmail();
  switch (value) {
    case LoginScreenMode::CheckIdentifier:
      SetLabel(titleLabel, PanelText(email ? loc::kPanelEmailTitle : loc::kPanelPhoneTitle));
      for (Tarq::UIInput* input : {identifierInput, passwordInput, codeInput})
        if (VE::Present(input)) input->set_value(MakeManagedString(""));
      SetLabel(statusLabel, PanelText(loc::kPanelCheck));
      Activate(CodeRow(), false);
      Activate(passwordRow, false);
      Activate(sendCodeObject, false);
      break;
    case LoginScreenMode::PasswordLogin:
      Activate(passwordRow, true);
      RefreshStatus();
      break;
    case LoginScreenMode::BindIdentifier:
    case LoginScreenMode::Register:
      if (value == LoginScreenMode::BindIdentifier) {
        PlayerAccount* account = PlayerAccount::GetInstance();
        ManagedString* held = email ? account->Email() : account->Phone();
        // A contact already on the account selects the rebind title. With an email panel and an
        // empty Email(), holds is false and the title is kPanelEmailBind.
        const bool holds = !IsEmpty(held);
        SetLabel(titleLabel, PanelText(email ? (holds ? loc::kPanelEmailRebind : loc::kPanelEmailBind)
                                             : (holds ? loc::kPanelPhoneRebind : loc::kPanelPhoneBind)));
      }
      Activate(CodeRow(), true);
      Activate(passwordRow, true);
      Activate(sendCodeObject, true);
      RefreshStatus();
      break;
    default: return;
  }
  if (!VE::Present(identifierInput)) return;
  // From the password login on the identifier can no longer be edited.
  const bool editable = value == LoginScreenMode::CheckIdentifier;
  // Disabling the collider stops taps while the text stays visible in grey. RequestCode reads this
  // input again on a resend, so locking it keeps the code going to the identifier that was
  // checked.
  if (VE::Collider* collider = identifierInput->GetComponentGeneric<VE::Collider>(); VE::Present(collider))
    collider->set_enabled(editable);
  if (VE::Present(identifierInput->label))
    identifierInput->label->SetColor(editable ? VE::Color{1.0f, 1.0f, 1.0f, 1.0f} : VE::Color{0.5f, 0.5f, 0.5f, 1.0f});
}

// Names the first entry still missing, password before code, and falls back to kPanelCheck when
// nothing is. With a password typed and no code, Register shows kEmptyCode, but PasswordLogin
// shows kPanelCheck because it needs no code.
void LoginScreen::RefreshStatus() {
  if (!PastTheCheck()) return;
  const bool needsCode = mode == LoginScreenMode::BindIdentifier || mode == LoginScreenMode::Register;
  const char* key = IsEmpty(InputValue(passwordInput))            ? loc::kPanelPassword
                    : needsCode && IsEmpty(InputValue(codeInput)) ? loc::kEmptyCode
                                                                  : loc::kPanelCheck;
  SetLabel(statusLabel, PanelText(key));
}

// Confirming opens the email panel. Neither callback holds a panel pointer: Show and Hide look up
// the instance when they run.
void LoginScreen::ShowBindPrompt() {
  MessageBox::ShowMessageBox(PanelText(loc::kBindPrompt),
                             System::MakeCallableDelegate<System::Action>([] { Show(ContactKind::Email); }),
                             System::MakeCallableDelegate<System::Action>([] { Hide(); }));
}

void LoginScreen::Start() {
  // A panel that starts before GetInstance was called registers itself, so the static calls reach
  // it.
  if (!VE::Present(s_Instance)) s_Instance = this;
  for (VE::GameObject* button : {submitButton, closeButton})
    Tarq::AddClick(button, [this](VE::GameObject* clicked) { OnButtonClick(clicked); });
  Tarq::AddClick(Tarq::ButtonObject(sendCodeButton), [this] { RequestCode(); });
  if (VE::Present(passwordInput)) passwordInput->inputType = Tarq::UIInput::InputType::Password;
  // Both inputs report changes so that the status line follows the typing. The identifier is left
  // out, as RefreshStatus does not look at it.
  for (Tarq::UIInput* input : {passwordInput, codeInput})
    if (VE::Present(input))
      Tarq::EventDelegate::Add(
          input->onChange, System::MakeCallableDelegate<Tarq::EventDelegate::Callback>([this] { RefreshStatus(); }));
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client)) {
    client->AddLoginConfirmedHandler(System::MakeCallableDelegate<System::Action>([this] { OnLoginConfirmed(); }));
    client->AddAccountSwitchHandler(System::MakeCallableDelegate<System::Action>([this] { OnAccountSwitch(); }));
  }
}

void LoginScreen::OnDestroy() {
  // A second panel being destroyed must not clear the reference to the registered one.
  if (s_Instance == this) s_Instance = nullptr;
}

// Static, so an error callback needs no panel of its own. If no instance is found, the failure
// text is requested with the same flag as for email.
void LoginScreen::ShowErrorText(ManagedString* errorKey) {
  LoginScreen* panel = GetInstance();
  ShowPanelBox(SignInFailureText(errorKey, !panel || panel->IsEmail()));
}

void LoginScreen::OnButtonClick(VE::GameObject* clicked) {
  // The inputs are copied before the request goes out. OnLoginConfirmed and OnAccountSwitch later
  // save these copies, not whatever the fields hold when the server answers.
  enteredIdentifier = InputValue(identifierInput);
  enteredPassword = InputValue(passwordInput);
  enteredCode = InputValue(codeInput);
  if (VE::Present(clicked) && clicked == submitButton) {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
    auto onError = System::MakeCallableDelegate<PanelTextCallback>([](ManagedString* key) { ShowErrorText(key); });
    if (mode == LoginScreenMode::CheckIdentifier) {
      SubmitIdentifierCheck();
    } else if (PastTheCheck()) {
      // The password is required in each mode after the check, so it is tested once here before
      // the branches.
      if (IsEmpty(enteredPassword)) {
        ShowPanelBox(PanelText(loc::kAccountEmptyPassword));
      } else if (mode == LoginScreenMode::PasswordLogin) {
        // Login and registration share OnAccountReply because both replies carry a session record;
        // binding keeps the current session and has its own handler.
        WebRequestRunner::LoginWithIdentifier(
            enteredIdentifier, enteredPassword,
            System::MakeCallableDelegate<PanelTextCallback>([this](ManagedString* reply) { OnAccountReply(reply); }),
            onError);
      } else if (mode == LoginScreenMode::BindIdentifier) {
        auto onBound =
            System::MakeCallableDelegate<PanelTextCallback>([this](ManagedString* reply) { OnBindReply(reply); });
        if (IsEmail())
          WebRequestRunner::BindEmail(enteredIdentifier, enteredCode, enteredPassword, onBound, onError);
        else
          WebRequestRunner::BindPhone(enteredIdentifier, enteredCode, enteredPassword, onBound, onError);
      } else {
        auto onRegistered =
            System::MakeCallableDelegate<PanelTextCallback>([this](ManagedString* reply) { OnAccountReply(reply); });
        if (IsEmail())
          WebRequestRunner::RegisterWithEmail(enteredIdentifier, enteredCode, enteredPassword, onRegistered, onError);
        else
          WebRequestRunner::RegisterWithPhone(enteredIdentifier, enteredCode, enteredPassword, onRegistered, onError);
      }
    }
  }
  if (VE::Present(clicked) && clicked == closeButton) {
    GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClose));
    Hide();
  }
}

// Tests the identifier locally before asking the web service: first the pattern for its kind, then
// whether the account already holds it. Either failure shows a message and sends nothing, so the
// mode stays CheckIdentifier.
void LoginScreen::SubmitIdentifierCheck() {
  const bool email = IsEmail();
  const bool valid = !IsEmpty(enteredIdentifier) && (email ? TextPatterns::MatchesFirst(enteredIdentifier)
                                                           : TextPatterns::MatchesSecond(enteredIdentifier));
  if (!valid) {
    ShowPanelBox(Tarq::Localization::Get(KindText("", texts::kKindInvalidSuffix)));
    return;
  }
  PlayerAccount* account = PlayerAccount::GetInstance();
  ManagedString* held = email ? account->Email() : account->Phone();
  // held may be null when the account has no such contact; the comparison is then skipped and the
  // check goes out.
  if (held && ManagedStrings::Equals(held, enteredIdentifier)) {
    ShowPanelBox(Tarq::Localization::Get(KindText("", texts::kKindHeldSuffix)));
    return;
  }
  auto onAnswer =
      System::MakeCallableDelegate<PanelTextCallback>([this](ManagedString* reply) { OnIdentifierChecked(reply); });
  auto onError = System::MakeCallableDelegate<PanelTextCallback>([](ManagedString* key) { ShowErrorText(key); });
  if (email)
    WebRequestRunner::CheckEmail(enteredIdentifier, onAnswer, onError);
  else
    WebRequestRunner::CheckPhone(enteredIdentifier, onAnswer, onError);
}

// Chooses the next step from two facts: whether the identifier has an account and whether this
// player holds a credential. Known without a credential leads to PasswordLogin; known with one
// shows a notice and changes no mode. New with a credential leads to BindIdentifier, new without
// one to Register. A null or different answer is ignored.
void LoginScreen::OnIdentifierChecked(ManagedString* reply) {
  if (!reply) return;
  if (ManagedStrings::EqualsUTF8(reply, game_content::web::kAccountExistsAnswer)) {
    if (!PlayerAccount::HasCredential())
      SetMode(LoginScreenMode::PasswordLogin);
    else
      ShowPanelBox(Tarq::Localization::Get(KindText("", texts::kKindKnownSuffix)));
  } else if (ManagedStrings::EqualsUTF8(reply, game_content::web::kAccountNewAnswer)) {
    // The first code is requested without a button press, so the send button is already disabled
    // when SetMode reveals it.
    RequestCode();
    SetMode(PlayerAccount::HasCredential() ? LoginScreenMode::BindIdentifier : LoginScreenMode::Register);
  }
}

// Disables the send button for the whole round trip. OnCodeRequestFailed enables it at once; after
// a success it stays off until CodeCountdownBody ends.
void LoginScreen::RequestCode() {
  if (VE::Present(sendCodeButton)) sendCodeButton->set_isEnabled(false);
  auto onSent = System::MakeCallableDelegate<PanelTextCallback>([this](ManagedString*) { StartCodeCountdown(); });
  auto onFailed =
      System::MakeCallableDelegate<PanelTextCallback>([this](ManagedString* key) { OnCodeRequestFailed(key); });
  if (kind != ContactKind::Phone)
    WebRequestRunner::RequestEmailCode(InputValue(identifierInput), onSent, onFailed);
  else
    WebRequestRunner::RequestPhoneCode(InputValue(identifierInput), onSent, onFailed);
}

// The error key is not used: a failed code request shows one fixed text, and the player may try
// again immediately.
void LoginScreen::OnCodeRequestFailed(ManagedString*) {
  ShowPanelBox(PanelText(loc::kAccountCodeFailed));
  if (VE::Present(sendCodeButton)) sendCodeButton->set_isEnabled(true);
}

void LoginScreen::StartCodeCountdown() {
  // A countdown still running is stopped first, since two coroutines would both decrement
  // countdownSeconds and the wait would end early.
  if (countdown) StopCoroutineHandle(countdown);
  countdown = StartCoroutineEnumerator(CodeCountdown());
}

CoroutineBody LoginScreen::CodeCountdownBody() {
  // The web API's wait between two codes of one contact.
  countdownSeconds = game_content::rules::kCodeIntervalSeconds;
  Tarq::UILabel* label =
      VE::Present(sendCodeButton) ? sendCodeButton->GetComponentInChildrenGeneric<Tarq::UILabel>() : nullptr;
  ManagedString* base = PanelText(loc::kAccountCodeButton);
  // The number is shown before each wait. Starting from 3, the label shows 3, 2 and 1 for a second
  // each, and the loop ends at 0. A start value below 1 would skip the loop and free the button
  // directly.
  while (countdownSeconds >= 1) {
    ManagedString* number = MakeManagedString(std::to_string(countdownSeconds).c_str());
    SetLabel(label, ManagedStrings::Concat(ManagedStrings::Concat(base, MakeManagedString(texts::kCountdownOpen)),
                                           ManagedStrings::Concat(number, MakeManagedString(texts::kCountdownClose))));
    co_yield RuntimeApi::New<VE::WaitForSeconds>(1.0f);
    --countdownSeconds;
  }
  // The handle is cleared at the end so that StartCodeCountdown does not try to stop a finished
  // coroutine.
  countdown = nullptr;
  SetLabel(label, base);
  if (VE::Present(sendCodeButton)) sendCodeButton->set_isEnabled(true);
}

// The web reply alone does not complete the sign-in. Its account id and credential are passed to
// the game server client, and the rest happens in OnLoginConfirmed or OnAccountSwitch.
void LoginScreen::OnAccountReply(ManagedString* reply) {
  std::string accountId, credential;
  if (!ReadSessionRecord(reply, accountId, credential)) {
    // The warning gives just the reply's length, 0 for null, and not its text.
    VE::Debug::LogWarning(MakeManagedString(
        (std::string(texts::kAccountReplyUnreadable) + std::to_string(reply ? reply->GetLength() : 0)).c_str()));
    return;
  }
  // Kept before BindAccount is called, because OnLoginConfirmed loads the account from it.
  keptReply = reply;
  if (GameServerClient* client = GameServerClient::GetInstance(); VE::Present(client))
    client->BindAccount(MakeManagedString(accountId.c_str()), MakeManagedString(credential.c_str()), nullptr);
}

void LoginScreen::OnBindReply(ManagedString* reply) {
  // The account is updated before onComplete runs, so listeners already see the new contact.
  PlayerAccount::GetInstance()->LoadFromJson(reply, false);
  if (onComplete) onComplete->Invoke();
  ShowPanelBox(Tarq::Localization::Get(KindText("", texts::kKindBoundSuffix)));
  Hide();
}

// Called by the game server client once the login is accepted. The entered values are saved here
// and not at submit time, so a rejected login does not replace the saved ones.
void LoginScreen::OnLoginConfirmed() {
  PlayerAccount::SetSavedField1(enteredIdentifier);
  PlayerAccount::SetSavedField2(enteredPassword);
  PlayerAccount::GetInstance()->LoadFromJson(keptReply, true);
  if (onComplete) onComplete->Invoke();
  ShowPanelBox(Tarq::Localization::Get(KindText("", texts::kKindBoundSuffix)));
  Hide();
}

// Restarts the sign-in from the title screen. The entered values are saved before the disconnect
// and PressStart, so they are in place when the new attempt begins. Without a GameRoot the method
// ends after saving, with the connection untouched.
void LoginScreen::OnAccountSwitch() {
  Hide();
  PlayerAccount::SetSavedField1(enteredIdentifier);
  PlayerAccount::SetSavedField2(enteredPassword);
  GameRoot* root = GameRoot::GetInstance();
  if (!root) return;
  root->DisconnectFromGameServer();
  GameHelpers::PlayNamedSound(MakeManagedString(game_content::sounds::kClick));
  if (TitleScreen* title = TitleScreen::GetInstance()) title->PressStart();
}

}  // namespace Game
