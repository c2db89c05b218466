// The login and binding panel: opened by kind with its keyboard, the four modes with the
// identifier locked from the password login on, the checks before anything is posted, the
// identifier check's two answers (and any other, which changes nothing), the code countdown,
// and the account replies: an unreadable record changes nothing, a confirmed login stores the
// identifier and the password, a bind keeps the credential.
#include <string>
#include <vector>

#include "Game/Screens/LoginScreen.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/YieldDirective.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace game_screens_tests {
namespace {
using Game::LoginScreen;
using Game::PlayerAccount;
using Lines = std::vector<std::string>;
namespace loc = game_content::localisation;

// Exercises the login panel on a hand-built object tree and reads the results back from its
// labels, inputs, buttons and message boxes. SetUp makes the widgets and assigns them to the
// panel's fields. The cases then open it with Show, pick a mode and type and submit, or hand an
// answer straight to a reply method. The account and the screen's instance are reached through
// statics, so the account is logged out before and after a test and the instance is forgotten at
// its end. Boxes stay open until BoxTexts collects them, so a case has to read its own before the
// next one starts.
class LoginPanel : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    PlayerAccount::Logout();
    ShipMessageBox();
    m_Root->AddComponentGeneric<Game::WebRequestRunner>();  // no web-API address: every post fails at once
    VE::GameObject* panel = Under(m_Root, game_content::screens::kLoginPanel);
    // Closed before the screen component goes on, so the fields below are wired while the panel is
    // inactive, and a test's Show is what opens it.
    panel->SetActive(false);
    m_Panel = panel->AddComponentGeneric<LoginScreen>();
    m_Panel->titleLabel = Label(panel, "Title");
    m_Panel->kindLabel = Label(panel, "Kind");
    m_Panel->hintLabel = Label(panel, "Hint");
    m_Panel->statusLabel = Label(panel, "Status");
    m_Panel->identifierInput = Input(panel, "Identifier");
    m_Panel->passwordRow = Under(panel, "PasswordRow");
    // The password input hangs under its row, so hiding the row hides the input too. The code
    // input and its send button are children of the panel itself, and a mode has to switch each of
    // them.
    m_Panel->passwordInput = Input(m_Panel->passwordRow, "Password");
    m_Panel->codeInput = Input(panel, "Code");
    m_Panel->sendCodeObject = Under(panel, "SendCode");
    m_Panel->sendCodeObject->AddComponentGeneric<VE::BoxCollider>();
    // The returned label is not kept: the countdown test finds it again by searching the children
    // of the send button.
    Label(m_Panel->sendCodeObject, "Label");
    m_Panel->sendCodeButton = m_Panel->sendCodeObject->AddComponentGeneric<Tarq::UIButton>();
    m_Panel->submitButton = Under(panel, "Submit");
    m_Panel->closeButton = Under(panel, "Close");
  }
  void TearDown() override {
    LoginScreen::ForgetInstance();
    PlayerAccount::Logout();
    GameScreensTest::TearDown();
  }
  static VE::GameObject* Under(VE::GameObject* parent, const char* name) {
    VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
    // With false the object keeps its local placement under the new parent, so it starts at the
    // parent's origin.
    object->get_transform()->SetParent(parent->get_transform(), false);
    return object;
  }
  static Tarq::UILabel* Label(VE::GameObject* parent, const char* name) {
    return Under(parent, name)->AddComponentGeneric<Tarq::UILabel>();
  }
  static Tarq::UIInput* Input(VE::GameObject* parent, const char* name) {
    VE::GameObject* object = Under(parent, name);
    // Editable() reads this collider to tell a locked input from an open one, so an input built
    // without it would break that check.
    object->AddComponentGeneric<VE::BoxCollider>();
    Tarq::UIInput* input = object->AddComponentGeneric<Tarq::UIInput>();
    input->label = Label(object, "Text");
    return input;
  }
  // Reading has a side effect: each active box directly under the root gives its text and is then
  // hidden. A second call returns only what was shown since, in the order of the root's children.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i) {
      Game::MessageBox* box = root->GetChild(i)->get_gameObject()->GetComponentGeneric<Game::MessageBox>();
      if (VE::Present(box) && box->get_gameObject()->get_activeSelf()) {
        texts.push_back(Text(box->label->GetText()));
        // Without this the email_invalid box of one case would still be open in the next and be
        // counted there again.
        box->get_gameObject()->SetActive(false);
      }
    }
    return texts;
  }
  // Fills the inputs only. The panel's own entered copies are taken when a button click is
  // handled.
  void Enter(const char* identifier, const char* password, const char* code) {
    m_Panel->identifierInput->set_value(S(identifier));
    m_Panel->passwordInput->set_value(S(password));
    m_Panel->codeInput->set_value(S(code));
  }
  // Calls the click handler directly with the submit object, which is why that object needs
  // neither a collider nor a button component.
  void Submit() { m_Panel->OnButtonClick(m_Panel->submitButton); }
  static std::string L(const char* key) { return Text(Tarq::Localization::Get(S(key))); }
  // The text that proves a request got past the checks: with no address to post to, a request that
  // goes out ends in the network error box.
  static std::string Posted() { return L(game_content::web::kNetworkErrorKey); }
  bool Editable() { return m_Panel->identifierInput->GetComponentGeneric<VE::Collider>()->get_enabled(); }
  float IdentifierShade() { return m_Panel->identifierInput->label->GetColor().r; }
  LoginScreen* m_Panel = nullptr;
};

TEST_F(LoginPanel, ShowOpensTheKindAtModeZeroWithItsKeyboardTextsAndAnEditableIdentifier) {
  struct Case {
    int32_t kind, keyboard;
    const char* kindKey;
    const char* placeholder;
  } cases[] = {{1, 7, "email", loc::kPanelEmailHint}, {0, 5, "phone", loc::kPanelPhoneHint}};
  for (const Case& c : cases) {
    // Each round first spoils what Show has to reset: leftover text, a mode that locks the
    // identifier, and a panel moved 40 to the side. The second round also starts from the other
    // kind's keyboard and texts.
    m_Panel->identifierInput->set_value(S("left over"));
    m_Panel->SetMode(Game::LoginScreenMode::PasswordLogin);
    m_Panel->get_transform()->set_localPosition(VE::Vector3{40.0f, 5.0f, 0.0f});
    ASSERT_EQ(LoginScreen::Show(Game::ContactKind(c.kind)), m_Panel);
    EXPECT_TRUE(m_Panel->get_gameObject()->get_activeSelf());
    EXPECT_EQ(m_Panel->GetMode(), Game::LoginScreenMode::CheckIdentifier);
    EXPECT_EQ(int32_t(m_Panel->identifierInput->keyboardType), c.keyboard);
    EXPECT_EQ(Text(m_Panel->kindKey), c.kindKey);
    EXPECT_EQ(Text(m_Panel->kindLabel->GetText()), L(c.kindKey));
    EXPECT_EQ(Text(m_Panel->identifierInput->GetDefaultText()), L(c.placeholder));
    EXPECT_EQ(Text(m_Panel->identifierInput->get_value()), "");
    EXPECT_TRUE(Editable());
    EXPECT_FLOAT_EQ(IdentifierShade(), 1.0f);
    EXPECT_FLOAT_EQ(m_Panel->get_transform()->get_localPosition().x, 0.0f);
  }
  LoginScreen::Hide();
  EXPECT_FALSE(m_Panel->get_gameObject()->get_activeSelf());
}

TEST_F(LoginPanel, TheModesShowTheirRowsLockTheIdentifierAndTheBindTitleFollowsTheHeldIdentifier) {
  LoginScreen::Show(Game::ContactKind::Email);
  struct Case {
    int32_t mode;
    bool passwordRow, code;
    const char* title;
  } cases[] = {{1, true, false, loc::kPanelEmailTitle},
               {3, true, true, loc::kPanelEmailTitle},
               {2, true, true, loc::kPanelEmailBind}};
  for (const Case& c : cases) {
    // Show puts the panel back to mode zero with an open identifier, so the lock and the shade of
    // 0.5 checked below come from this round's SetMode and not from the one before.
    LoginScreen::Show(Game::ContactKind::Email);
    m_Panel->SetMode(Game::LoginScreenMode(c.mode));
    EXPECT_EQ(m_Panel->passwordRow->get_activeSelf(), c.passwordRow) << c.mode;
    EXPECT_EQ(m_Panel->codeInput->get_gameObject()->get_activeSelf(), c.code) << c.mode;
    EXPECT_EQ(m_Panel->sendCodeObject->get_activeSelf(), c.code) << c.mode;
    EXPECT_FALSE(Editable()) << c.mode;
    EXPECT_FLOAT_EQ(IdentifierShade(), 0.5f) << c.mode;
    EXPECT_EQ(Text(m_Panel->titleLabel->GetText()), L(c.title)) << c.mode;
  }
  // The loop saw the plain bind title with no address held. Once this field is filled, the same
  // mode must give the rebind title, and the mode is set again so that the title is worked out
  // anew.
  PlayerAccount::GetInstance()->accountText2 = S("old@example.org");
  m_Panel->SetMode(Game::LoginScreenMode::BindIdentifier);
  EXPECT_EQ(Text(m_Panel->titleLabel->GetText()), L(loc::kPanelEmailRebind));
  // A number outside the four modes, to show that SetMode keeps it as given.
  m_Panel->SetMode(Game::LoginScreenMode(7));
  EXPECT_EQ(int32_t(m_Panel->GetMode()), 7) << "another mode is only stored";
  LoginScreen::Show(Game::ContactKind::Phone);
  EXPECT_TRUE(Editable()) << "a new Show makes it editable again";
}

TEST_F(LoginPanel, TheStatusSaysWhatIsStillToDoAsTheFieldsFill) {
  namespace loc = game_content::localisation;
  // Has to come before the first set_value, because the status is expected to follow the values
  // typed after each SetMode.
  m_Panel->Start();  // the fields' change lists
  // The password is asked for before the code: in mode 3 with both empty the status names the
  // password, with "pw" typed it names the code, and with both filled it asks for the check. Mode
  // 0 ignores the password and mode 1 ignores the code.
  const struct {
    int32_t mode;
    const char* password;
    const char* code;
    const char* status;
  } cases[] = {{0, "typed", "", loc::kPanelCheck},    {1, "", "", loc::kPanelPassword},
               {1, "pw", "", loc::kPanelCheck},       {3, "", "", loc::kPanelPassword},
               {3, "pw", "", loc::kEmptyCode},        {3, "pw", "123456", loc::kPanelCheck},
               {2, "pw", "123456", loc::kPanelCheck}, {2, "", "123456", loc::kPanelPassword}};
  for (const auto& c : cases) {
    LoginScreen::Show(Game::ContactKind::Email);
    m_Panel->SetMode(Game::LoginScreenMode(c.mode));
    m_Panel->passwordInput->set_value(S(c.password));
    m_Panel->codeInput->set_value(S(c.code));
    EXPECT_EQ(Text(m_Panel->statusLabel->GetText()), L(c.status)) << c.mode << " " << c.password << " " << c.code;
  }
}

TEST_F(LoginPanel, TheChecksRefuseBeforeAnythingIsPostedAndAnEmptyCodeGoesOutUnchanged) {
  // The number this account already holds. Typing the same one for the phone kind gives
  // phone_held, while 13900139000 differs and is posted.
  PlayerAccount::GetInstance()->accountText3 = S("13800138000");
  struct Case {
    int32_t kind, mode;
    const char* identifier;
    const char* password;
    const char* code;
    Lines boxes;
  } cases[] = {
      {1, 0, "", "", "", {L("email_invalid")}},
      {0, 0, "", "", "", {L("phone_invalid")}},
      {1, 0, "not an address", "", "", {L("email_invalid")}},
      {0, 0, "13800138000", "", "", {L("phone_held")}},
      {0, 0, "13900139000", "", "", {Posted()}},
      {1, 0, "a.b@example.org", "", "", {Posted()}},
      {1, 1, "a.b@example.org", "", "", {L(loc::kAccountEmptyPassword)}},
      {1, 2, "a.b@example.org", "", "1234", {L(loc::kAccountEmptyPassword)}},
      {0, 3, "13900139000", "", "1234", {L(loc::kAccountEmptyPassword)}},
      {1, 1, "a.b@example.org", "pw", "", {Posted()}},
      {1, 2, "a.b@example.org", "pw", "", {Posted()}},
      {0, 3, "13900139000", "pw", "", {Posted()}},
  };
  for (const Case& c : cases) {
    LoginScreen::Show(Game::ContactKind(c.kind));
    m_Panel->SetMode(Game::LoginScreenMode(c.mode));
    // Typed after Show, which empties the identifier; filling the inputs first would lose it.
    Enter(c.identifier, c.password, c.code);
    Submit();
    // The whole list is compared, so a submit must show exactly one box: a refusal that also
    // posted would add the network error to it.
    EXPECT_EQ(BoxTexts(), c.boxes) << c.kind << " " << c.mode << " " << c.identifier;
    EXPECT_EQ(int32_t(m_Panel->GetMode()), c.mode) << "a refusal keeps the mode";
    // The typed code is copied even when the submit is refused, as with "1234" in the rows that
    // lack a password.
    EXPECT_EQ(Text(m_Panel->enteredCode), c.code);
  }
  m_Panel->OnButtonClick(m_Panel->closeButton);
  EXPECT_FALSE(m_Panel->get_gameObject()->get_activeSelf());
}

// The web API's refusal of the typed credentials speaks of what the player typed: the e-mail
// address or the phone number; any other failure shows its own text.
TEST_F(LoginPanel, ARefusedSignInNamesTheKindThePlayerTyped) {
  const struct {
    int32_t kind;
    const char* key;
    std::string box;
  } cases[] = {{1, game_content::web::kCredentialsRefusedAnswer, L("email_refused")},
               {0, game_content::web::kCredentialsRefusedAnswer, L("phone_refused")},
               {1, game_content::web::kNetworkErrorKey, Posted()}};
  for (const auto& c : cases) {
    LoginScreen::Show(Game::ContactKind(c.kind));
    // The caller passes only the answer's key. Whether the box speaks of the address or the number
    // comes from the kind last given to Show, while the network error reads the same whatever the
    // kind.
    LoginScreen::ShowErrorText(S(c.key));
    EXPECT_EQ(BoxTexts(), Lines{c.box}) << c.kind << " " << c.key;
  }
}

TEST_F(LoginPanel, TheCheckAnswerPicksTheModeByTheCredentialAndAnyOtherAnswerKeepsModeZero) {
  const std::string exists = game_content::web::kAccountExistsAnswer;
  const std::string fresh = game_content::web::kAccountNewAnswer;
  // The answer must match exactly, so a trailing space or other letter case leaves mode 0 without
  // a box. A known identifier leads to mode 1, or to a refusal in mode 0 when the account already
  // has a credential. A new one leads to mode 3, or to mode 2 with a credential.
  struct Case {
    std::string answer;
    bool credential;
    int32_t mode;
    Lines boxes;
  } cases[] = {
      {"EXISTS", false, 0, {}},
      {exists + " ", false, 0, {}},
      {"", false, 0, {}},
      {exists, false, 1, {}},
      {exists, true, 0, {L("email_known")}},
      {fresh, false, 3, {L(loc::kAccountCodeFailed)}},  // the code request goes out at once and fails here
      {fresh, true, 2, {L(loc::kAccountCodeFailed)}},
  };
  for (const Case& c : cases) {
    // Set before the answer arrives, since a filled field is what counts as having a credential.
    // It is written in every round so that no value carries over.
    PlayerAccount::GetInstance()->accountText5 = S(c.credential ? "cred" : "");
    LoginScreen::Show(Game::ContactKind::Email);
    m_Panel->OnIdentifierChecked(S(c.answer.c_str()));
    EXPECT_EQ(int32_t(m_Panel->GetMode()), c.mode) << c.answer << " " << c.credential;
    EXPECT_EQ(BoxTexts(), c.boxes) << c.answer;
  }
  EXPECT_TRUE(m_Panel->sendCodeButton->get_isEnabled()) << "a failed code request enables the button again";
}

TEST_F(LoginPanel, TheCountdownShowsSixtyDownToOneThenTheBaseTextAndOnlyThenEnablesTheButton) {
  LoginScreen::Show(Game::ContactKind::Phone);
  m_Panel->SetMode(Game::LoginScreenMode::Register);
  // Disabled by hand because the countdown is stepped directly here. Otherwise the button would be
  // enabled from the start, and the check at the end would prove nothing.
  m_Panel->sendCodeButton->set_isEnabled(false);
  // The coroutine is advanced by MoveNext instead of real time: 60 steps each yield a one-second
  // wait, from "(60s)" to "(1s)", and the 61st ends it and restores the label and the button.
  System::Collections::IEnumerator* countdown = m_Panel->CodeCountdown();
  Tarq::UILabel* label = m_Panel->sendCodeButton->GetComponentInChildrenGeneric<Tarq::UILabel>();
  const std::string base = L(loc::kAccountCodeButton);
  for (int32_t seconds = 60; seconds >= 1; --seconds) {
    ASSERT_TRUE(countdown->MoveNext());
    EXPECT_FLOAT_EQ(ManagedCast<VE::WaitForSeconds>(countdown->get_Current())->seconds, 1.0f);
    EXPECT_EQ(Text(label->GetText()), base + " (" + std::to_string(seconds) + "s)");
    EXPECT_FALSE(m_Panel->sendCodeButton->get_isEnabled());
  }
  EXPECT_FALSE(countdown->MoveNext());
  EXPECT_EQ(Text(label->GetText()), base);
  EXPECT_TRUE(m_Panel->sendCodeButton->get_isEnabled());
  m_Panel->StartCodeCountdown();
  EXPECT_EQ(m_Panel->countdownSeconds, 60);
  // Stands for a countdown already partly run, so that the restart to 60 can be told from a value
  // that was simply left alone.
  m_Panel->countdownSeconds = 20;
  m_Panel->StartCodeCountdown();
  EXPECT_EQ(m_Panel->countdownSeconds, 60) << "a second code restarts it";
}

TEST_F(LoginPanel, AnUnreadableAccountRecordChangesNothingAndAConfirmedLoginStoresTheAccount) {
  int completed = 0;
  LoginScreen::Show(Game::ContactKind::Email);
  m_Panel->onComplete = System::MakeCallableDelegate<System::Action>([&completed] { ++completed; });
  // Four ways to be unreadable: empty, not JSON, JSON that is no object, and an object whose aid
  // is a number instead of a string.
  for (const char* bad : {"", "not json", "[1]", R"({"aid": 5})"}) {
    // A fresh capture for each reply, so every one of them has to log its own line.
    LogCapture log;
    m_Panel->OnAccountReply(S(bad));
    EXPECT_EQ(m_Panel->keptReply, nullptr) << bad;
    EXPECT_NE(log.Text().find(game_content::texts::kAccountReplyUnreadable), std::string::npos) << bad;
  }
  // The record's aid ends up in accountText1 and its phone value in accountText5, where the checks
  // below look for "u7" and "cred-9".
  const char* record = R"({"aid":"u7","token":"t","email":"a.b@example.org","phone":"cred-9"})";
  m_Panel->SetMode(Game::LoginScreenMode::PasswordLogin);
  Enter("a.b@example.org", "pw-4711", "");
  // A null button matches neither submit nor close, so nothing is posted or closed. It must come
  // before the confirmation, which saves the copied identifier and password.
  m_Panel->OnButtonClick(nullptr);  // copies the inputs only
  m_Panel->OnAccountReply(S(record));
  EXPECT_EQ(Text(m_Panel->keptReply), record);
  {
    // What was typed and the session's record are the panel's own: a copy starts without them.
    VE::GameObject* copy = VE::Object::InstantiateGeneric(m_Panel->get_gameObject());
    LoginScreen* copied = copy->GetComponentGeneric<LoginScreen>();
    ASSERT_TRUE(VE::Present(copied));
    EXPECT_EQ(copied->enteredPassword, nullptr);
    EXPECT_EQ(copied->enteredIdentifier, nullptr);
    EXPECT_EQ(copied->enteredCode, nullptr);
    EXPECT_EQ(copied->keptReply, nullptr);
    // Removed at once, so that no second login panel is alive when the confirmation runs.
    VE::Object::DestroyImmediateKeepAssets(copy);
  }
  m_Panel->OnLoginConfirmed();
  EXPECT_EQ(Text(PlayerAccount::GetSavedField1()), "a.b@example.org");
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "pw-4711");
  EXPECT_EQ(Text(PlayerAccount::GetInstance()->accountText1), "u7");
  EXPECT_EQ(Text(PlayerAccount::GetInstance()->accountText5), "cred-9") << "a login takes the credential";
  // Exactly one also shows that none of the unreadable replies ran the callback.
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(m_Panel->get_gameObject()->get_activeSelf());
  EXPECT_EQ(BoxTexts(), (Lines{L("email_bound")}));

  LoginScreen::Show(Game::ContactKind::Phone);
  // A bind reply takes effect without a confirmation step. Its aid replaces "u7", but its phone
  // value "other" must not replace the held "cred-9".
  m_Panel->OnBindReply(S(R"({"aid":"u8","phone":"other"})"));
  EXPECT_EQ(Text(PlayerAccount::GetInstance()->accountText1), "u8");
  EXPECT_EQ(Text(PlayerAccount::GetInstance()->accountText5), "cred-9") << "a bind keeps the credential";
  // The callback was set once, before the login, and runs again for the bind although the panel
  // was closed and reopened in between.
  EXPECT_EQ(completed, 2);
  EXPECT_EQ(BoxTexts(), (Lines{L("phone_bound")}));
}
}  // namespace
}  // namespace game_screens_tests
