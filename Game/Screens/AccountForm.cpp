/*
 * Walks a player through signing in with an email address or a phone number. The entered account
 * is looked up first; the answer leads to the password step, or to a code request and then
 * registration, and the forgotten-password button leads to a reset that also needs a code.
 * SetState arranges the fields for a step, Submit picks its web request from the stored state, and
 * the callbacks of those requests move the state on. A coroutine keeps the code button disabled
 * between two codes, so it is stopped before another starts and when the form is left. A readable
 * session answer is saved and ends the form through onClose.
 */
#include "Game/Screens/AccountForm.h"

#include <string>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Online/WebSocketConnection.h"
#include "Game/Screens/LoginChooserScreen.h"
#include "Game/Screens/MessageBox.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/WebRequestRunner.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"
#include "Managed/Engine/Physics.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;
namespace loc = game_content::localisation;
using FormTextCallback = System::ActionOf<ManagedString*>;
constexpr int32_t kEmailKeyboard = 7;
constexpr int32_t kPhoneKeyboard = 5;

ManagedString* Localised(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }

void SetCaption(Tarq::UILabel* label, const char* key) {
  if (VE::Present(label)) label->SetText(Localised(key));
}

void ShowObject(Tarq::UIButton* button, bool shown) {
  if (VE::Present(button)) button->get_gameObject()->SetActive(shown);
}

void ShowObject(Tarq::UIInput* input, bool shown) {
  if (VE::Present(input)) input->get_gameObject()->SetActive(shown);
}

// Gives an empty string for a missing field or a null value, never null, so callers can test and
// send the result without a check of their own.
ManagedString* ValueOf(Tarq::UIInput* input) {
  ManagedString* value = VE::Present(input) ? input->get_value() : nullptr;
  return value ? value : MakeManagedString("");
}

bool IsBlankEntry(ManagedString* text) { return !text || text->GetLength() == 0; }

}  // namespace

// The kind chosen here also decides which pattern Submit checks and which requests Submit and
// RequestCode send. The labels are updated even when the account field is missing; only the
// placeholder and keyboard need it.
void AccountForm::SetContactKind(ContactKind kind) {
  contactKind = kind;
  const bool email = IsEmail();
  SetCaption(headingLabel, email ? loc::kAccountEmailHeading : loc::kAccountPhoneHeading);
  SetCaption(accountCaption, email ? loc::kAccountEmailCaption : loc::kAccountPhoneCaption);
  SetCaption(thirdCaption, loc::kAccountCodeCaption);
  if (!VE::Present(accountInput)) return;
  accountInput->SetDefaultText(Localised(email ? loc::kAccountEmailPlaceholder : loc::kAccountPhonePlaceholder));
  accountInput->keyboardType = Tarq::UIInput::KeyboardType(email ? kEmailKeyboard : kPhoneKeyboard);
}

// Switching off the collider stops taps from reaching the field, while its text stays readable.
// Submit and RequestCode read the account from the field again at each step, so the lock keeps it
// from being edited there once a later step has been reached.
void AccountForm::LockAccountInput(bool locked) {
  if (!VE::Present(accountInput)) return;
  if (VE::Collider* collider = accountInput->GetComponentGeneric<VE::Collider>(); VE::Present(collider))
    collider->set_enabled(!locked);
  if (VE::Present(accountInput->label))
    accountInput->label->SetColor(locked ? VE::Color{0.5f, 0.5f, 0.5f, 1.0f} : VE::Color{1.0f, 1.0f, 1.0f, 1.0f});
}

// Each case changes only what differs from the states that lead to it, so the order of states
// matters. Login, for example, does not hide the code field, because it follows EnterAccount,
// which has done so. A new transition must check which fields the previous state left visible.
void AccountForm::SetState(AccountFormState value) {
  state = value;
  switch (value) {
    case AccountFormState::EnterAccount:
      // Starting over empties all three fields, including hidden ones, so no old code or password
      // is carried into the next attempt.
      for (Tarq::UIInput* input : {accountInput, codeInput, passwordInput})
        if (VE::Present(input)) input->set_value(MakeManagedString(""));
      SetCaption(submitCaption, loc::kAccountNext);
      ShowObject(codeInput, false);
      ShowObject(passwordInput, false);
      ShowObject(forgotPasswordButton, false);
      ShowObject(codeButton, false);
      LockAccountInput(false);
      break;
    case AccountFormState::Login:
      SetCaption(submitCaption, loc::kAccountLogin);
      ShowObject(passwordInput, true);
      ShowObject(forgotPasswordButton, true);
      SetCaption(passwordCaption, loc::kPassword);
      LockAccountInput(true);
      break;
    // A waiting step between the lookup and the sent code: the entry fields for code and password
    // stay hidden, and Submit does nothing until OnCodeSent moves on to Register.
    case AccountFormState::AwaitingCode:
      ShowObject(codeInput, false);
      ShowObject(passwordInput, false);
      ShowObject(forgotPasswordButton, false);
      ShowObject(codeButton, false);
      break;
    case AccountFormState::Register:
    case AccountFormState::ResetPassword:
      SetCaption(submitCaption, value == AccountFormState::Register ? loc::kAccountRegister : loc::kAccountReset);
      ShowObject(codeInput, true);
      ShowObject(codeButton, true);
      ShowObject(passwordInput, true);
      SetCaption(passwordCaption, loc::kAccountNewPassword);
      // Only the reset needs this: it is entered from Login, where the button is visible, while
      // Register follows AwaitingCode, which has already hidden it.
      if (value == AccountFormState::ResetPassword) ShowObject(forgotPasswordButton, false);
      LockAccountInput(true);
      break;
    default: break;
  }
}

void AccountForm::Start() {
  Tarq::AddClick(Tarq::ButtonObject(submitButton), [this] { Submit(); });
  Tarq::AddClick(Tarq::ButtonObject(backButton), [this] { OnBackClicked(); });
  Tarq::AddClick(Tarq::ButtonObject(forgotPasswordButton), [this] { OnForgotPasswordClicked(); });
  Tarq::AddClick(Tarq::ButtonObject(codeButton), [this] { RequestCode(); });
  // The caption that SetState rewrites is the label on the button's first child. SetCaption skips
  // it when there is none.
  if (VE::Present(submitButton) && submitButton->get_transform()->get_childCount() > 0)
    submitCaption = submitButton->get_transform()->GetChild(0)->get_gameObject()->GetComponentGeneric<Tarq::UILabel>();
  // Passwords are typed with secure entry.
  if (VE::Present(passwordInput)) passwordInput->inputType = Tarq::UIInput::InputType::Password;
}

// Enabling the form again drops any half-finished step and begins with an empty account field.
void AccountForm::OnEnable() { SetState(AccountFormState::EnterAccount); }

void AccountForm::ShowLocalised(ManagedString* key) {
  MessageBox::ShowMessageBox(OnlineHooks::AnswerText(key ? key : MakeManagedString("")), nullptr, nullptr);
}

// Unlike ShowLocalised, the text depends on the contact kind as well as on the key, so one error
// key can read differently for email and phone.
void AccountForm::ShowFailure(ManagedString* key) {
  MessageBox::ShowMessageBox(SignInFailureText(key, IsEmail()), nullptr, nullptr);
}

void AccountForm::Submit() {
  ManagedString* account = ValueOf(accountInput);
  ManagedString* password = ValueOf(passwordInput);
  ManagedString* code = ValueOf(codeInput);
  // The answer arrives later, so the values as submitted are kept for OnLoginSucceeded to save,
  // instead of reading the fields again at that time. They are overwritten on each press, even
  // when a check below then rejects the entry.
  enteredAccount = account;
  enteredPassword = password;
  auto onError = System::MakeCallableDelegate<FormTextCallback>([this](ManagedString* key) { ShowFailure(key); });
  auto onSignedIn =
      System::MakeCallableDelegate<FormTextCallback>([this](ManagedString* reply) { OnLoginSucceeded(reply); });
  const bool email = IsEmail();
  switch (state) {
    case AccountFormState::EnterAccount: {
      // The account's form is checked only in this state; the later steps work with the account
      // that passed here and rely on the locked field.
      const bool valid = email ? TextPatterns::MatchesFirst(account) : TextPatterns::MatchesSecond(account);
      if (!valid) {
        ShowLocalised(MakeManagedString(email ? loc::kAccountInvalidEmail : loc::kAccountInvalidPhone));
        return;
      }
      auto onAnswer =
          System::MakeCallableDelegate<FormTextCallback>([this](ManagedString* reply) { OnLookupReply(reply); });
      if (email)
        WebRequestRunner::CheckEmail(account, onAnswer, onError);
      else
        WebRequestRunner::CheckPhone(account, onAnswer, onError);
      return;
    }
    case AccountFormState::Login:
      if (IsBlankEntry(password)) {
        ShowLocalised(MakeManagedString(loc::kAccountEmptyPassword));
        return;
      }
      WebRequestRunner::LoginWithIdentifier(account, password, onSignedIn, onError);
      return;
    case AccountFormState::Register:
      if (IsBlankEntry(password) || IsBlankEntry(code)) {
        // When both entries are empty the password message is the one shown, since the password is
        // tested first.
        ShowLocalised(MakeManagedString(IsBlankEntry(password) ? loc::kAccountEmptyPassword : loc::kAccountEmptyCode));
        return;
      }
      if (email)
        WebRequestRunner::RegisterWithEmail(account, code, password, onSignedIn, onError);
      else
        WebRequestRunner::RegisterWithPhone(account, code, password, onSignedIn, onError);
      return;
    case AccountFormState::ResetPassword:
      if (IsBlankEntry(password)) {
        ShowLocalised(MakeManagedString(loc::kAccountEmptyPassword));
        return;
      }
      // These two calls take the password before the code, while the register calls above take the
      // code before the password. All are strings of one type, so the compiler would not notice a
      // swap.
      if (email)
        WebApi::PostDeviceRequestB(account, password, code, onSignedIn, onError);
      else
        WebApi::PostDeviceRequestA(account, password, code, onSignedIn, onError);
      return;
    default: return;  // the wait for the code posts nothing
  }
}

// A reply other than the two known answers leaves the form as it is. For a new account the state
// must be AwaitingCode before the request starts, because OnCodeSent goes on to Register only from
// that state.
void AccountForm::OnLookupReply(ManagedString* reply) {
  if (!reply) return;
  if (ManagedStrings::EqualsUTF8(reply, game_content::web::kAccountExistsAnswer)) {
    SetState(AccountFormState::Login);
  } else if (ManagedStrings::EqualsUTF8(reply, game_content::web::kAccountNewAnswer)) {
    SetState(AccountFormState::AwaitingCode);
    RequestCode();
  }
}

void AccountForm::RequestCode() {
  // Disabled before the request goes out, so a second press cannot ask for another code meanwhile.
  // The button comes back when the countdown ends or in OnCodeFailed.
  if (VE::Present(codeButton)) codeButton->set_isEnabled(false);
  auto onSent = System::MakeCallableDelegate<FormTextCallback>([this](ManagedString* reply) { OnCodeSent(reply); });
  auto onFailed = System::MakeCallableDelegate<FormTextCallback>([this](ManagedString* key) { OnCodeFailed(key); });
  if (IsEmail())
    WebRequestRunner::RequestEmailCode(ValueOf(accountInput), onSent, onFailed);
  else
    WebRequestRunner::RequestPhoneCode(ValueOf(accountInput), onSent, onFailed);
}

// A running countdown is stopped first, since two coroutines would both count down the same
// remainingSeconds and finish early. In Register or ResetPassword a resent code only restarts the
// countdown and leaves the typed entries alone.
void AccountForm::OnCodeSent(ManagedString*) {
  StopCountdown();
  countdown = StartCoroutineEnumerator(CodeResendCountdown());
  if (state == AccountFormState::AwaitingCode) SetState(AccountFormState::Register);
}

// The key is ignored in favour of one fixed message. The form returns to account entry from
// whichever step asked for the code, which also clears the fields.
void AccountForm::OnCodeFailed(ManagedString*) {
  ShowLocalised(MakeManagedString(loc::kAccountCodeFailed));
  if (VE::Present(codeButton)) codeButton->set_isEnabled(true);
  SetState(AccountFormState::EnterAccount);
}

// The state is ResetPassword before the code is requested, so OnCodeSent starts the countdown
// without switching to Register.
void AccountForm::OnForgotPasswordClicked() {
  SetState(AccountFormState::ResetPassword);
  RequestCode();
}

// Clears the remembered password and the two secret fields; the account text stays.
void AccountForm::ForgetSecrets() {
  enteredPassword = nullptr;
  for (Tarq::UIInput* input : {codeInput, passwordInput})
    if (VE::Present(input)) input->set_value(MakeManagedString(""));
}

void AccountForm::OnBackClicked() {
  StopCountdown();
  ForgetSecrets();
  LoginChooserScreen::ShowChoices();
}

void AccountForm::OnLoginSucceeded(ManagedString* reply) {
  // An answer that names no account and credential signs nobody in: the form stays, nothing is
  // saved, and the game does not connect with empty credentials.
  std::string accountId, credential;
  if (!ReadSessionRecord(reply, accountId, credential)) {
    ShowLocalised(MakeManagedString(loc::kErrorGeneric));
    return;
  }
  // Both values must be saved before ForgetSecrets below, which sets enteredPassword to null.
  PlayerAccount::SetSavedField1(enteredAccount);
  PlayerAccount::SetSavedField2(enteredPassword);  // into the credential store, never the preferences
  PlayerAccount::GetInstance()->LoadFromJson(reply, true);
  StopCountdown();
  ForgetSecrets();
  if (onClose) onClose->Invoke(1);
}

void AccountForm::StopCountdown() {
  if (countdown) StopCoroutineHandle(countdown);
  // Clearing the handle makes a repeated call harmless, as there is then nothing left to stop.
  countdown = nullptr;
}

ManagedString* AccountForm::CountdownText(ManagedString* normalText, int32_t seconds) {
  ManagedString* opening = ManagedStrings::Concat(normalText ? normalText : MakeManagedString(""),
                                                  MakeManagedString(game_content::texts::kCountdownOpen));
  ManagedString* number = MakeManagedString(std::to_string(seconds).c_str());
  return ManagedStrings::Concat(
      opening, ManagedStrings::Concat(number, MakeManagedString(game_content::texts::kCountdownClose)));
}

// Shows the remaining number, waits a second, then lowers it. Starting from 2 it would show 2,
// then 1, and restore the normal caption after the second wait.
CoroutineBody AccountForm::CodeResendCountdownBody() {
  // The web API's wait between two codes of one contact.
  remainingSeconds = game_content::rules::kCodeIntervalSeconds;
  Tarq::UILabel* label = VE::Present(codeButton) ? codeButton->GetComponentInChildrenGeneric<Tarq::UILabel>() : nullptr;
  ManagedString* normalText = Localised(loc::kAccountCodeButton);
  while (remainingSeconds >= 1) {
    if (VE::Present(label)) label->SetText(CountdownText(normalText, remainingSeconds));
    co_yield RuntimeApi::New<VE::WaitForSeconds>(1.0f);
    --remainingSeconds;
  }
  // The coroutine is about to end by itself, so its handle is dropped and a later StopCountdown
  // does not try to stop a finished one.
  countdown = nullptr;
  if (VE::Present(label)) label->SetText(normalText);
  if (VE::Present(codeButton)) codeButton->set_isEnabled(true);
}

}  // namespace Game
