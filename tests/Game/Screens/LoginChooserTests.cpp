// The login chooser and its account form: the choices by system language, the guest sign-in
// and its one device identifier, the form opened and closed from the choices; the form's states,
// its checks before anything is posted, the look-up answers, the code requests and the resend
// countdown, and the signed-in account stored with the password kept out of the preferences.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Game/Screens/AccountForm.h"
#include "Game/Screens/LoginChooserScreen.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/YieldDirective.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace game_screens_tests {
namespace {
using Game::AccountForm;
using Game::LoginChooserScreen;
using Lines = std::vector<std::string>;
namespace loc = game_content::localisation;

// Answers the platform's device queries with values the test controls. The language is a plain
// field, so a test changes it and runs the screen's start again; the identifier is fixed, so the
// guest test can compare it exactly.
struct ChooserDevice : DeviceQueries::Answers {
  // The default is one of the values for which the choices leave out the phone button.
  int32_t language = 10;
  int32_t GetSystemLanguage() override { return language; }
  std::string GetDeviceUniqueIdentifier() override { return "device-7f3a"; }
};

// Builds the login screen by hand under a fresh game root and drives it by calling its handlers
// directly. No web address is configured, so a post ends at once in a failure; tests of a
// successful answer pass the reply to the form's callback themselves.
class LoginChooser : public GameScreensTest {
 protected:
  // Replaces the base fixture's root with one that carries the stack, the request runner and the
  // chooser. The order matters: the old root goes first, and the new one stays inactive until
  // everything is in place.
  void SetUp() override {
    GameScreensTest::SetUp();
    // The queries keep a pointer to a member of this fixture, so TearDown has to take it back
    // before the fixture is destroyed.
    DeviceQueries::SetAnswers(&m_Device);
    // The account is reached through static calls and does not belong to the fixture, so it is
    // reset here. The tests that end by expecting no saved login or no saved field 3 depend on
    // starting this way.
    Game::PlayerAccount::Logout();
    Game::PlayerAccount::SetSavedField3(S(""));
    ShipMessageBox();
    ShipSettings();
    // Destroyed immediately rather than at the end of a frame, so that the old root is gone before
    // its instance is forgotten and the new root is built.
    VE::Object::DestroyImmediateKeepAssets(m_Root);
    Game::GameRoot::ForgetInstance();
    m_Root = RuntimeApi::New<VE::GameObject>(S("GameRoot"));
    // Components added to an inactive object do not wake. That delays the stack and the root until
    // BuildChooser has placed the screen that the stack looks up among its children.
    m_Root->SetActive(false);
    m_Stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
    m_Root->AddComponentGeneric<Game::WebRequestRunner>();  // no web-API address: every post fails at once
    m_Root->AddComponentGeneric<Game::GameRoot>();
    BuildChooser();
    m_Root->SetActive(true);
  }
  // Releases the static references first, the chooser instance and the device answers, and leaves
  // the base teardown for last, the reverse of SetUp.
  void TearDown() override {
    LoginChooserScreen::ForgetInstance();
    DeviceQueries::SetAnswers(nullptr);
    Game::PlayerAccount::Logout();
    GameScreensTest::TearDown();
  }
  // Registers a default settings object as a resource, so that code loading the settings by path
  // finds one.
  void ShipSettings() {
    auto* settings = VE::ScriptableObject::CreateInstanceGeneric<Game::GameSettings>();
    std::string path = game_content::texts::kSettingsResource;
    // The resource is registered under the lower-case spelling of its path. The cast to unsigned
    // char is required because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(settings->NativePointer()));
  }
  // Creates a named child. Passing false keeps the child's local values when it is attached, so it
  // starts at the parent's origin whatever the parent's own position is.
  static VE::GameObject* Under(VE::GameObject* parent, const char* name) {
    VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
    object->get_transform()->SetParent(parent->get_transform(), false);
    return object;
  }
  static Tarq::UILabel* LabelUnder(VE::GameObject* parent, const char* name) {
    return Under(parent, name)->AddComponentGeneric<Tarq::UILabel>();
  }
  // A labelled button gets a child label, which CodeButtonText later finds by searching the
  // button's children. The close, forgot and back buttons are built without one.
  static Tarq::UIButton* Button(VE::GameObject* parent, const char* name, bool labelled) {
    VE::GameObject* object = Under(parent, name);
    object->AddComponentGeneric<VE::BoxCollider>();
    if (labelled) LabelUnder(object, "Label");
    return object->AddComponentGeneric<Tarq::UIButton>();
  }
  // The collider is not optional here: AccountLocked reads its enabled flag without a null check.
  // The label is wired by hand, as a prefab would have it.
  static Tarq::UIInput* Input(VE::GameObject* parent, const char* name) {
    VE::GameObject* object = Under(parent, name);
    object->AddComponentGeneric<VE::BoxCollider>();
    Tarq::UIInput* input = object->AddComponentGeneric<Tarq::UIInput>();
    input->label = LabelUnder(object, "Text");
    return input;
  }
  /// The chooser as its prefab lays it out, already under the stack (the stack finds it by name).
  void BuildChooser() {
    VE::GameObject* screen = Under(m_Root, game_content::screens::kLoginChooser);
    // Inactive until the stack opens it, so ChooserOpen can use the object's active flag as the
    // sign that the screen is open.
    screen->SetActive(false);
    m_Chooser = screen->AddComponentGeneric<LoginChooserScreen>();
    VE::GameObject* choices = Under(screen, "Choices");
    m_Chooser->choicePanel = choices;
    m_Chooser->guestButton = Button(choices, "Guest", true)->get_gameObject();
    m_Chooser->phoneButton = Button(choices, "Phone", true)->get_gameObject();
    m_Chooser->emailButton = Button(choices, "Email", true)->get_gameObject();
    m_Chooser->closeButton = Button(choices, "Close", false)->get_gameObject();
    // The form object is left active, so a test that finds it hidden after opening sees the
    // screen's own doing and not the builder's.
    VE::GameObject* formObject = Under(screen, "AccountForm");
    m_Form = formObject->AddComponentGeneric<AccountForm>();
    m_Form->headingLabel = LabelUnder(formObject, "Heading");
    m_Form->accountCaption = LabelUnder(formObject, "AccountCaption");
    m_Form->thirdCaption = LabelUnder(formObject, "CodeCaption");
    m_Form->accountInput = Input(formObject, "Account");
    m_Form->codeInput = Input(formObject, "Code");
    m_Form->passwordInput = Input(formObject, "Password");
    m_Form->passwordCaption = LabelUnder(formObject, "PasswordCaption");
    m_Form->forgotPasswordButton = Button(formObject, "Forgot", false);
    m_Form->codeButton = Button(formObject, "CodeButton", true);
    m_Form->submitButton = Button(formObject, "Submit", true);
    m_Form->backButton = Button(formObject, "Back", false);
    m_Chooser->accountForm = m_Form;
  }
  /// Opens the chooser through the stack as the title screen does, and runs its start.
  void Open() {
    // Comparing the object shows that the stack reused the screen built here instead of creating
    // another. A failed ASSERT leaves only this helper, so the calling test still runs on.
    ASSERT_EQ(Game::ScreenStack::OpenScreen(S(game_content::screens::kLoginChooser)), m_Chooser->get_gameObject());
    // The test runs no frames, so both start methods are called directly. A test that opens the
    // screen twice therefore also runs them twice on the same objects.
    m_Chooser->Start();
    m_Form->Start();
  }
  // Reaches the form through the chooser's click handlers, so the choices are hidden as in play.
  // Kind 0 is the phone form and any other value the e-mail form, matching the numbers the tests
  // cast to ContactKind.
  void OpenForm(int32_t kind) {
    Open();
    if (kind == 0)
      m_Chooser->OnPhoneClicked();
    else
      m_Chooser->OnEmailClicked();
  }
  // Collects the texts of the message boxes now showing directly under the root, in child order,
  // and hides them. A second call returns an empty list unless a new box has appeared, which is
  // why some tests call it only to discard earlier boxes.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i) {
      Game::MessageBox* box = root->GetChild(i)->get_gameObject()->GetComponentGeneric<Game::MessageBox>();
      // Children without a message box, such as the chooser screen, are skipped here. Boxes are
      // only deactivated, so the child count stays the same during the loop.
      if (VE::Present(box) && box->get_gameObject()->get_activeSelf()) {
        texts.push_back(Text(box->label->GetText()));
        box->get_gameObject()->SetActive(false);  // each check sees only its own boxes
      }
    }
    return texts;
  }
  /// The e-mail form's log-in state submitted with an address and a password; each sign-in
  /// counts in `signedIn`.
  void SubmitLogin(int* signedIn) {
    OpenForm(1);
    m_Chooser->onSignedIn = System::MakeCallableDelegate<System::Action>([signedIn] { ++*signedIn; });
    // The state is set before the inputs are filled, because a change of state can empty them, as
    // entering the account does.
    m_Form->SetState(Game::AccountFormState::Login);
    m_Form->accountInput->set_value(S("a.b@example.org"));
    m_Form->passwordInput->set_value(S("pw-31337"));
    m_Form->Submit();
  }
  // Expected texts are looked up by key in the loaded table, so the checks do not depend on the
  // wording.
  static std::string L(const char* key) { return Text(Tarq::Localization::Get(S(key))); }
  // The box shown when a post fails. As every post fails here, seeing it proves that the input
  // passed the form's checks and was sent.
  static std::string Posted() { return L(game_content::web::kNetworkErrorKey); }
  static bool Shown(Tarq::UIInput* input) { return input->get_gameObject()->get_activeSelf(); }
  static bool Shown(Tarq::UIButton* button) { return button->get_gameObject()->get_activeSelf(); }
  // The form locks the account input by disabling its collider, which stops touches from reaching
  // it; the typed text stays readable.
  bool AccountLocked() { return !m_Form->accountInput->GetComponentGeneric<VE::Collider>()->get_enabled(); }
  std::string CodeButtonText() {
    return Text(m_Form->codeButton->GetComponentInChildrenGeneric<Tarq::UILabel>()->GetText());
  }
  std::string PreferencesFile() {
    std::ifstream file(m_Folder / "preferences", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  bool ChooserOpen() { return m_Chooser->get_gameObject()->get_activeSelf(); }

  ChooserDevice m_Device;
  Game::ScreenStack* m_Stack = nullptr;
  LoginChooserScreen* m_Chooser = nullptr;
  AccountForm* m_Form = nullptr;
};

// One screen object goes through all the rows, so each start must overwrite the layout of the one
// before. From language 40 to 41 the phone button has to disappear and the guest button has to
// move from -258 to -180.
TEST_F(LoginChooser, AChineseSystemShowsThreeChoicesAndAnyOtherTwoPlacedSymmetrically) {
  struct Case {
    int32_t language;
    bool phoneShown;
    float guestX, emailX;
  } cases[] = {{6, true, -258.0f, 228.0f},
               {40, true, -258.0f, 228.0f},
               {41, false, -180.0f, 180.0f},
               {10, false, -180.0f, 180.0f}};
  for (const Case& c : cases) {
    m_Device.language = c.language;
    // The start reads the language each time it runs, so it can be repeated without opening the
    // screen.
    m_Chooser->Start();
    EXPECT_EQ(m_Chooser->phoneButton->get_activeSelf(), c.phoneShown) << c.language;
    EXPECT_FLOAT_EQ(m_Chooser->guestButton->get_transform()->get_localPosition().x, c.guestX) << c.language;
    EXPECT_FLOAT_EQ(m_Chooser->emailButton->get_transform()->get_localPosition().x, c.emailX) << c.language;
    EXPECT_FLOAT_EQ(m_Chooser->guestButton->get_transform()->get_localPosition().y, 10.0f);
  }
}

TEST_F(LoginChooser, AGuestSignInStoresTheDeviceIdentifierOnceClosesTheScreenAndSignsIn) {
  int signedIn = 0;
  // The second round begins with the identifier already stored and must end with the same value, a
  // closed screen and one more sign-in, two in all.
  for (int round = 0; round < 2; ++round) {
    Open();
    // Assigned rather than added, so each round counts a single sign-in.
    m_Chooser->onSignedIn = System::MakeCallableDelegate<System::Action>([&signedIn] { ++signedIn; });
    EXPECT_TRUE(ChooserOpen());
    m_Chooser->OnGuestClicked();
    EXPECT_EQ(Text(Game::PlayerAccount::GetSavedField3()), "device-7f3a") << round;
    EXPECT_FALSE(ChooserOpen()) << "the top screen closes";
  }
  EXPECT_EQ(signedIn, 2);
  EXPECT_TRUE(Game::PlayerAccount::HasSavedField3());
}

// The chooser's start adds its handlers to what a click on each choice runs: one wired to the
// close button before it (a guide's, a button effect's) keeps running beside the close.
TEST_F(LoginChooser, ItsStartAddsToTheClickHandlersAChoiceAlreadyHas) {
  int earlier = 0;
  Tarq::UIEventListener* close = Tarq::UIEventListener::GetOrAdd(m_Chooser->closeButton);
  // Set before Open, because the chooser's start is what could overwrite it.
  close->onClick =
      System::MakeCallableDelegate<Tarq::UIEventListener::VoidCallback>([&earlier](VE::GameObject*) { ++earlier; });
  Open();
  ASSERT_TRUE(ChooserOpen());
  // Clicks through the listener, not through OnCloseClicked, so that the whole chain of handlers
  // runs and the wiring itself is tested.
  close->OnClick();
  EXPECT_EQ(earlier, 1) << "the earlier handler still runs";
  EXPECT_FALSE(ChooserOpen()) << "and the chooser's close";
}

TEST_F(LoginChooser, TheCloseButtonClosesWithoutSigningInAndTheFormsBackButtonBringsTheChoicesBack) {
  int signedIn = 0;
  Open();
  m_Chooser->onSignedIn = System::MakeCallableDelegate<System::Action>([&signedIn] { ++signedIn; });
  EXPECT_TRUE(m_Chooser->choicePanel->get_activeSelf());
  EXPECT_FALSE(m_Form->get_gameObject()->get_activeSelf()) << "the form starts hidden";
  m_Chooser->OnEmailClicked();
  EXPECT_FALSE(m_Chooser->choicePanel->get_activeSelf());
  EXPECT_TRUE(m_Form->get_gameObject()->get_activeSelf());
  m_Form->OnBackClicked();
  EXPECT_TRUE(m_Chooser->choicePanel->get_activeSelf());
  EXPECT_FALSE(m_Form->get_gameObject()->get_activeSelf());
  EXPECT_TRUE(ChooserOpen()) << "the screen stays open";
  m_Chooser->OnCloseClicked();
  EXPECT_FALSE(ChooserOpen());
  EXPECT_EQ(signedIn, 0);
  EXPECT_FALSE(Game::PlayerAccount::HasSavedField3());
}

// The form goes from e-mail to phone without the screen being opened again, so texts and keyboard
// left over from the first kind would show up here.
TEST_F(LoginChooser, TheContactKindSetsTheTextsAndTheKeyboard) {
  OpenForm(1);
  EXPECT_EQ(int32_t(m_Form->accountInput->keyboardType), 7) << "e-mail address keyboard";
  EXPECT_EQ(Text(m_Form->headingLabel->GetText()), L(loc::kAccountEmailHeading));
  EXPECT_EQ(Text(m_Form->accountCaption->GetText()), L(loc::kAccountEmailCaption));
  EXPECT_EQ(Text(m_Form->accountInput->GetDefaultText()), L(loc::kAccountEmailPlaceholder));
  m_Form->OnBackClicked();
  m_Chooser->OnPhoneClicked();
  EXPECT_EQ(int32_t(m_Form->accountInput->keyboardType), 5) << "phone pad";
  EXPECT_EQ(Text(m_Form->headingLabel->GetText()), L(loc::kAccountPhoneHeading));
  EXPECT_EQ(Text(m_Form->thirdCaption->GetText()), L(loc::kAccountCodeCaption));
  EXPECT_EQ(int32_t(m_Form->passwordInput->inputType), 2) << "secure entry";
}

TEST_F(LoginChooser, EachStateShowsItsInputsAndLocksTheAccountFromTheLoginOn) {
  OpenForm(1);
  struct Case {
    int32_t state;
    bool code, password, forgot, codeButton, locked;
    const char* submit;
  } cases[] = {
      {0, false, false, false, false, false, loc::kAccountNext},
      {1, false, true, true, false, true, loc::kAccountLogin},
      {0, false, false, false, false, false, loc::kAccountNext},
      {3, true, true, false, true, true, loc::kAccountRegister},
      {0, false, false, false, false, false, loc::kAccountNext},
      {1, false, true, true, false, true, loc::kAccountLogin},
      {4, true, true, false, true, true, loc::kAccountReset},
  };
  // State 0 stands between the others, so each is entered from the account step, and each return
  // to 0 must undo the previous one. After state 3, for example, the code input, password input
  // and code button are hidden again and the account is unlocked.
  for (const Case& c : cases) {
    m_Form->SetState(Game::AccountFormState(c.state));
    EXPECT_EQ(Shown(m_Form->codeInput), c.code) << c.state;
    EXPECT_EQ(Shown(m_Form->passwordInput), c.password) << c.state;
    EXPECT_EQ(Shown(m_Form->forgotPasswordButton), c.forgot) << c.state;
    EXPECT_EQ(Shown(m_Form->codeButton), c.codeButton) << c.state;
    EXPECT_EQ(AccountLocked(), c.locked) << c.state;
    EXPECT_EQ(Text(m_Form->submitCaption->GetText()), L(c.submit)) << c.state;
  }
  // Gives the later return to EnterAccount something to empty.
  m_Form->accountInput->set_value(S("a.b@example.org"));
  // The waiting state has no row in the table: it offers neither the password nor the code button.
  m_Form->SetState(Game::AccountFormState::AwaitingCode);
  EXPECT_FALSE(Shown(m_Form->passwordInput));
  EXPECT_FALSE(Shown(m_Form->codeButton));
  m_Form->SetState(Game::AccountFormState(9));
  EXPECT_EQ(int32_t(m_Form->state), 9) << "another value is only stored";
  m_Form->SetState(Game::AccountFormState::EnterAccount);
  EXPECT_EQ(Text(m_Form->accountInput->get_value()), "") << "entering the account empties the inputs";
  EXPECT_EQ(m_Form->accountInput->label->GetColor().r, 1.0f);
}

// Each row submits one combination of kind, state and inputs and lists the boxes expected. The
// phone form refuses "12345" with its own text, while the eleven-digit number goes on to the post
// and ends in the network error. State 2 is waiting for a code, so its submit does nothing and
// shows no box.
TEST_F(LoginChooser, TheChecksRefuseBeforeAnythingIsPosted) {
  OpenForm(1);
  struct Case {
    int32_t kind, state;
    const char* account;
    const char* password;
    const char* code;
    Lines boxes;
  } cases[] = {
      {1, 0, "", "", "", {L(loc::kAccountInvalidEmail)}},
      {1, 0, "a@b", "", "", {L(loc::kAccountInvalidEmail)}},
      {0, 0, "", "", "", {L(loc::kAccountInvalidPhone)}},
      {0, 0, "12345", "", "", {L(loc::kAccountInvalidPhone)}},
      {1, 0, "a.b@example.org", "", "", {Posted()}},
      {0, 0, "13800138000", "", "", {Posted()}},
      {1, 1, "a.b@example.org", "", "", {L(loc::kAccountEmptyPassword)}},
      {1, 1, "a.b@example.org", "pw", "", {Posted()}},
      {1, 2, "a.b@example.org", "pw", "1234", {}},
      {1, 3, "a.b@example.org", "", "1234", {L(loc::kAccountEmptyPassword)}},
      {1, 3, "a.b@example.org", "pw", "", {L(loc::kAccountEmptyCode)}},
      {0, 3, "13800138000", "pw", "1234", {Posted()}},
      {1, 4, "a.b@example.org", "", "1234", {L(loc::kAccountEmptyPassword)}},
      {0, 4, "13800138000", "pw", "1234", {Posted()}},
  };
  for (const Case& c : cases) {
    // The kind and the state come before the inputs, since entering state 0 empties them and would
    // wipe the row's values.
    m_Form->SetContactKind(Game::ContactKind(c.kind));
    m_Form->SetState(Game::AccountFormState(c.state));
    m_Form->accountInput->set_value(S(c.account));
    m_Form->passwordInput->set_value(S(c.password));
    m_Form->codeInput->set_value(S(c.code));
    m_Form->Submit();
    EXPECT_EQ(BoxTexts(), c.boxes) << c.kind << " " << c.state << " " << c.account;
    // The rows that reach the post keep their state too: only an answer moves the form on.
    EXPECT_EQ(int32_t(m_Form->state), c.state) << "a refusal keeps the state";
  }
}

// The web API's refusal of the typed credentials speaks of what the form asked for: the e-mail
// address or the phone number; any other failure shows its own text.
TEST_F(LoginChooser, ARefusedSignInNamesTheFormsKind) {
  OpenForm(1);
  const struct {
    int32_t kind;
    const char* key;
    std::string box;
  } cases[] = {{1, game_content::web::kCredentialsRefusedAnswer, L(loc::kEmailRefused)},
               {0, game_content::web::kCredentialsRefusedAnswer, L(loc::kPhoneRefused)},
               {1, game_content::web::kNetworkErrorKey, Posted()}};
  // The first two rows pass the same answer and differ only in kind, so the kind alone must choose
  // the text.
  for (const auto& c : cases) {
    m_Form->SetContactKind(Game::ContactKind(c.kind));
    m_Form->ShowFailure(S(c.key));
    EXPECT_EQ(BoxTexts(), Lines{c.box}) << c.kind << " " << c.key;
  }
}

TEST_F(LoginChooser, TheLookUpAnswerDecidesBetweenLoginAndRegistrationAndAnyOtherChangesNothing) {
  OpenForm(1);
  m_Form->accountInput->set_value(S("a.b@example.org"));
  // An unknown answer and a null one are both ignored: the state stays and no box appears.
  m_Form->OnLookupReply(S("maybe"));
  m_Form->OnLookupReply(nullptr);
  EXPECT_EQ(m_Form->state, Game::AccountFormState::EnterAccount);
  EXPECT_EQ(BoxTexts(), Lines{});
  m_Form->OnLookupReply(S(game_content::web::kAccountExistsAnswer));
  EXPECT_EQ(m_Form->state, Game::AccountFormState::Login);
  m_Form->SetState(Game::AccountFormState::EnterAccount);
  // Typed again because returning to EnterAccount has just emptied the input.
  m_Form->accountInput->set_value(S("a.b@example.org"));
  m_Form->OnLookupReply(S(game_content::web::kAccountNewAnswer));
  // The code request went out at once and failed (no web-API address): back to state 0 with
  // the code button enabled again.
  EXPECT_EQ(BoxTexts(), (Lines{L(loc::kAccountCodeFailed)}));
  EXPECT_EQ(m_Form->state, Game::AccountFormState::EnterAccount);
  EXPECT_TRUE(m_Form->codeButton->get_isEnabled());
}

TEST_F(LoginChooser, ACodeMovesWaitingToRegistrationKeepsTheResetAndRestartsTheCountdown) {
  OpenForm(1);
  m_Form->SetState(Game::AccountFormState::AwaitingCode);
  // Puts the button in the disabled state, so that the later check shows the countdown leaving it
  // that way.
  m_Form->codeButton->set_isEnabled(false);
  m_Form->OnCodeSent(S("OK"));
  EXPECT_EQ(m_Form->state, Game::AccountFormState::Register);
  EXPECT_NE(m_Form->countdown, nullptr);
  EXPECT_EQ(m_Form->remainingSeconds, 60);
  EXPECT_EQ(CodeButtonText(), L(loc::kAccountCodeButton) + " (60s)");
  EXPECT_FALSE(m_Form->codeButton->get_isEnabled()) << "disabled while the countdown runs";
  // Stands for a countdown already under way; finding 60 again after the next code shows a restart
  // and not a continuation.
  m_Form->remainingSeconds = 12;
  m_Form->SetState(Game::AccountFormState::ResetPassword);
  m_Form->OnCodeSent(S("OK"));
  EXPECT_EQ(m_Form->state, Game::AccountFormState::ResetPassword) << "a reset keeps its state";
  EXPECT_EQ(m_Form->remainingSeconds, 60) << "restarted";
  m_Form->OnBackClicked();
  EXPECT_EQ(m_Form->countdown, nullptr) << "the back button stops it";
  // Called on the form directly, although the back button has just hidden it. The code request
  // fails at once, so the form ends at the account step and not in the reset state.
  m_Form->OnForgotPasswordClicked();
  EXPECT_EQ(m_Form->state, Game::AccountFormState::EnterAccount) << "the reset's code request failed";
}

TEST_F(LoginChooser, TheCountdownShowsSixtyDownToOneASecondEachThenTheBaseTextAndEnablesTheButton) {
  OpenForm(0);
  m_Form->SetState(Game::AccountFormState::Register);
  m_Form->codeButton->set_isEnabled(false);
  // The countdown is stepped by hand: each MoveNext runs it to its next wait, so a full minute is
  // checked without any time passing.
  System::Collections::IEnumerator* countdown = m_Form->CodeResendCountdown();
  const std::string base = L(loc::kAccountCodeButton);
  for (int32_t seconds = 60; seconds >= 1; --seconds) {
    ASSERT_TRUE(countdown->MoveNext()) << seconds;
    // The cast gives null for any other kind of wait, which the next line turns into a failure.
    auto* wait = ManagedCast<VE::WaitForSeconds>(countdown->get_Current());
    ASSERT_NE(wait, nullptr);
    EXPECT_FLOAT_EQ(wait->seconds, 1.0f);
    // The first step shows 60 and the sixtieth shows 1; zero is never shown.
    EXPECT_EQ(CodeButtonText(), base + " (" + std::to_string(seconds) + "s)");
    EXPECT_FALSE(m_Form->codeButton->get_isEnabled()) << seconds;
  }
  // The sixty-first step finishes the countdown, and only this step restores the plain text and
  // enables the button.
  EXPECT_FALSE(countdown->MoveNext());
  EXPECT_EQ(CodeButtonText(), base);
  EXPECT_TRUE(m_Form->codeButton->get_isEnabled());
  EXPECT_EQ(m_Form->countdown, nullptr);
}

TEST_F(LoginChooser, ASignInStoresTheAccountKeepsThePasswordOutOfThePreferencesAndClosesSignedIn) {
  int signedIn = 0;
  SubmitLogin(&signedIn);
  EXPECT_EQ(BoxTexts(), (Lines{Posted()}));
  // The post itself has failed, so a good reply is handed in here. Its "aid" becomes the account's
  // first text; the next test shows that a reply without "phone" is refused.
  m_Form->OnLoginSucceeded(S(R"({"aid":"u42","phone":"t-1"})"));
  EXPECT_EQ(Text(Game::PlayerAccount::GetInstance()->accountText1), "u42") << "the reply is the account record";
  EXPECT_EQ(Text(Game::PlayerAccount::GetSavedField1()), "a.b@example.org");
  EXPECT_EQ(Text(Game::PlayerAccount::GetSavedField2()), "pw-31337");
  EXPECT_TRUE(Game::PlayerAccount::HasSavedLogin());
  // Writes the preferences out first, so that the file searched below holds what the sign-in
  // stored.
  PreferenceStore::Synchronize();
  EXPECT_EQ(PreferencesFile().find("pw-31337"), std::string::npos) << "the password is not in the preference store";
  EXPECT_EQ(signedIn, 1);
  EXPECT_FALSE(ChooserOpen());
}

TEST_F(LoginChooser, AnAnswerThatNamesNoSessionSignsNobodyInAndSavesNothing) {
  int signedIn = 0;
  SubmitLogin(&signedIn);
  // Discards the network error box left by SubmitLogin, so the loop sees only the box of each
  // reply.
  BoxTexts();
  for (const char* garbage : {"", "not json", R"({"aid":"u42","token":"t-1"})", R"({"aid":"","phone":"t-1"})"}) {
    m_Form->OnLoginSucceeded(S(garbage));
    EXPECT_EQ(BoxTexts(), (Lines{"Something went wrong."})) << garbage;
    EXPECT_FALSE(Game::PlayerAccount::HasSavedLogin()) << garbage;
    // The third reply does name "u42", so this also shows that a refused reply is not applied to
    // the account in part.
    EXPECT_EQ(Text(Game::PlayerAccount::GetInstance()->accountText1), "") << garbage;
  }
  EXPECT_EQ(signedIn, 0);
  EXPECT_TRUE(ChooserOpen()) << "the form stays for another try";
}

// Follows the typed credentials through the form's life: remembered on submit, left out of a copy,
// dropped after a sign-in, and dropped when the player goes back.
TEST_F(LoginChooser, TheTypedAccountAndPasswordAreNeitherCopiedWithTheFormNorKeptAfterTheSignIn) {
  OpenForm(1);
  m_Form->SetState(Game::AccountFormState::Login);
  m_Form->accountInput->set_value(S("a.b@example.org"));
  m_Form->passwordInput->set_value(S("pw-31337"));
  m_Form->Submit();
  BoxTexts();
  ASSERT_EQ(Text(m_Form->enteredPassword), "pw-31337");
  // Copied while the form holds the typed values, the moment when a copy could carry them along.
  VE::GameObject* copy = VE::Object::InstantiateGeneric(m_Form->get_gameObject());
  AccountForm* copied = copy->GetComponentGeneric<AccountForm>();
  ASSERT_TRUE(VE::Present(copied));
  EXPECT_EQ(copied->enteredPassword, nullptr) << "the copy starts without the typed password";
  EXPECT_EQ(copied->enteredAccount, nullptr);
  EXPECT_EQ(copied->countdown, nullptr);
  // Removed at once so that the second form is not present for the rest of the test.
  VE::Object::DestroyImmediateKeepAssets(copy);

  m_Form->OnLoginSucceeded(S(R"({"aid":"u42","phone":"t-1"})"));
  EXPECT_EQ(Text(Game::PlayerAccount::GetSavedField2()), "pw-31337") << "the credential store holds it";
  EXPECT_EQ(m_Form->enteredPassword, nullptr) << "the form forgets it once stored";
  // Only the password input is emptied; the account stays typed in.
  EXPECT_EQ(Text(m_Form->passwordInput->get_value()), "");
  EXPECT_EQ(Text(m_Form->accountInput->get_value()), "a.b@example.org");

  // The sign-in closed the screen, so it is opened again for the second way out, leaving without
  // signing in.
  OpenForm(1);
  m_Form->SetState(Game::AccountFormState::Register);
  m_Form->codeInput->set_value(S("4711"));
  m_Form->passwordInput->set_value(S("pw-new"));
  m_Form->Submit();
  BoxTexts();
  // No reply arrives on this path, so the back button alone has to clear the remembered password
  // and both inputs.
  m_Form->OnBackClicked();
  EXPECT_EQ(m_Form->enteredPassword, nullptr) << "leaving the form drops what was typed";
  EXPECT_EQ(Text(m_Form->passwordInput->get_value()), "");
  EXPECT_EQ(Text(m_Form->codeInput->get_value()), "");
}
}  // namespace
}  // namespace game_screens_tests
