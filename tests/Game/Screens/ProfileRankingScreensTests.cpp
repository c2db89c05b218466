// The profile (labels from the player record, level and tier, the account rows by which
// identities are bound and by system language, the device-login-only switch, the password
// change refused locally, failed and accepted, the log-out), the options screen's disconnect,
// the ranking screen against the loopback game server (the first fetch, the held lists, tab
// picks, shorter lists, a list that is none, the sheet's cap, the close sound) and the styled
// tab bar's restyling.
//
// Sections: the fixture; Profile; Options; Ranking; Styled tab bar.

#include <string>
#include <vector>

#include "Game/Online/ServerClock.h"
#include "Game/Screens/LoginScreen.h"
#include "Game/Screens/OptionsScreen.h"
#include "Game/Screens/ProfileScreen.h"
#include "Game/Screens/RankingScreen.h"
#include "Game/Screens/StyledTabBar.h"
#include "Game/Screens/TextInputDialog.h"
#include "Game/Services/PlayerAccount.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Flow/UILocalize.h"
#include "Managed/Engine/Physics.h"
#include "Runtime/Platform/iOS/DeviceQueries.h"
#include "tests/Game/Screens/GameScreensTestClasses.h"
#include "tests/Game/Screens/StoreScreensTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace game_screens_tests {
namespace {
using Game::PlayerAccount;
using Game::PlayerData;
using Game::ProfileScreen;
using Game::RankingScreen;
namespace loc = game_content::localisation;

// The header row names the languages and each following row gives a key with its text in both. The
// Chinese texts are short marks unlike the English ones, so a check can tell which language a
// label was written in: level two reads "Lv 2" in English and "LV2" in Chinese.
constexpr char kProfileTexts[] =
    "KEY,English,Chinese\n"
    "profile_tier,Tier {0},PT{0}\n"
    "level_format,Lv {0},LV{0}\n"
    "profile_logout_confirm,Log out?,LO\n"
    "account_empty_password,Enter a password.,EP\n"
    "account_new_password,New password,NP\n"
    "panel_email_bind,Bind e-mail,BE\n"
    "panel_phone_bind,Bind phone,BP\n"
    "loading,Loading...,LD\n";

// The clock in these tests counts in ticks of 100 nanoseconds, so 150 seconds are 1,500,000,000
// ticks. Offsets added to m_Now must be multiplied by this.
constexpr int64_t kProfileTicksPerSecond = 10000000;

// --- the fixture ---------------------------------------------------------------------------------

struct ProfileDevice : DeviceQueries::Answers {
  // Read anew on every query, so a case can change the language between two refreshes of the same
  // screen. The tests use 10 and 40; at 40 the profile shows its chinaOnlyObject and offers to
  // bind a phone.
  int32_t language = 10;
  int32_t GetSystemLanguage() override { return language; }
  std::string GetDeviceUniqueIdentifier() override { return "device-p1"; }
};

// Returns the label, not the object it sits on. Names need not be unique: the four progress labels
// are all called "Progress" and still have to be four separate labels.
Tarq::UILabel* ProfileLabel(VE::GameObject* parent, const char* name) {
  return StoreChild(parent, name)->AddComponentGeneric<Tarq::UILabel>();
}

// Returns the bare object rather than the collider, so the caller can either add a UIButton to it
// or store the object itself in a screen's field.
VE::GameObject* ProfileClickable(VE::GameObject* parent, const char* name) {
  VE::GameObject* object = StoreChild(parent, name);
  object->AddComponentGeneric<VE::BoxCollider>();
  return object;
}

// Runs the button's own click delegates directly, with no pointer event in between. It serves the
// fields that hold a UIButton; fields that hold a plain object are clicked through StoreClick
// instead.
void ProfileButtonClick(Tarq::UIButton* button) { Tarq::EventDelegate::ExecuteList(button->onClick); }

// Shared ground for the profile, options, ranking and tab bar tests. Much of what it sets is
// static and outlives a test (device answers, server clock, saved account, sound player), so
// whatever SetUp installs there TearDown has to take back.
class ProfileRankingTest : public StoreScreensTest {
 protected:
  void SetUp() override {
    // The base goes first because m_Resources and m_Root, used below, belong to it.
    StoreScreensTest::SetUp();
    DeviceQueries::SetAnswers(&m_Device);
    auto* settings = VE::ScriptableObject::CreateInstanceGeneric<Game::GameSettings>();
    std::string path = game_content::texts::kSettingsResource;
    // The settings are registered under the lower-cased path. The cast to unsigned char matters
    // because tolower is undefined for a negative char.
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(settings->NativePointer()));
    // The array's size includes the terminating zero. Dropping it keeps a zero byte from being
    // read as part of the last text, "LD".
    const size_t length = sizeof(kProfileTexts) - 1;
    auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(length));
    for (size_t i = 0; i < length; ++i) (*bytes)[i] = uint8_t(kProfileTexts[i]);
    Tarq::Localization::LoadCSV(bytes, true);
    Tarq::Localization::set_language(S("English"));
    PlayerAccount::Logout();
    // The lambda reads m_Now at each call, so a test moves time on just by adding to m_Now. It
    // captures the fixture, which is why TearDown must replace it before the fixture is destroyed.
    Game::ServerClock::SetLocalClock([this] { return m_Now; });
    Game::ServerClock* clock = Game::ServerClock::GetInstance();
    // The clock is a singleton, so update times from an earlier test would still be there. Zero
    // lies far more than 150 seconds before m_Now, which makes the first opening of the ranking
    // fetch its lists.
    for (auto* time : {&clock->firstUpdateTime, &clock->secondUpdateTime, &clock->thirdUpdateTime}) *time = 0;
    m_Sounds = RuntimeApi::New<GameScreensTests::RecordingSounds>();
    // The fixture keeps the recorder in a plain pointer. The handle holds the managed object alive
    // for the whole test, however long nothing managed refers to it, and must be freed exactly
    // once in TearDown.
    m_SoundsHandle = RuntimeApi::GCHandleNew(reinterpret_cast<ManagedObject*>(m_Sounds), false);
    Game::GameHelpers::SetSoundPlayer(ManagedCast<Game::INamedSoundPlayer>(m_Sounds));
    m_Runner = m_Root->AddComponentGeneric<Game::WebRequestRunner>();  // no web-API address: every post fails at once
  }
  void TearDown() override {
    // The player is taken out of the helpers before its handle is freed, so they don't keep a
    // recorder that the handle no longer holds.
    Game::GameHelpers::SetSoundPlayer(nullptr);
    RuntimeApi::GCHandleFree(m_SoundsHandle);
    // An empty function removes the lambda that captured this fixture; a later clock read would
    // otherwise go through a dangling pointer.
    Game::ServerClock::SetLocalClock({});
    Game::ServerClock* clock = Game::ServerClock::GetInstance();
    for (auto* time : {&clock->firstUpdateTime, &clock->secondUpdateTime, &clock->thirdUpdateTime}) *time = 0;
    PlayerAccount::Logout();
    DeviceQueries::SetAnswers(nullptr);
    StoreScreensTest::TearDown();
  }
  // Gives the names in the order they were played. Comparing the whole list therefore also proves
  // that no other sound was played since the set-up or the last Clear.
  std::vector<std::string> Sounds() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < m_Sounds->played->get_Count(); ++i) out.push_back(Text(m_Sounds->played->get_Item(i)));
    return out;
  }
  // With no box up this yields a marker text, so a failed comparison prints "<no box>" instead of
  // dereferencing null.
  std::string BoxText() {
    Game::MessageBox* box = ShownBox();
    return box ? Text(box->label->GetText()) : std::string("<no box>");
  }
  // Loops because more than one box may be up. It ends only because a deactivated box is no longer
  // returned by ShownBox.
  void CloseBoxes() {
    while (Game::MessageBox* box = ShownBox()) box->get_gameObject()->SetActive(false);
  }
  /// The peer's received envelopes of the type so far.
  int ReceivedCount(int type) {
    int count = 0;
    // The closing brace belongs to the needle: without it a search for type 10 would also match
    // 103. It also means that the type must be the last entry of the logged envelope.
    const std::string needle = "\"type\": " + std::to_string(type) + "}";
    const std::string log = m_Peer->Log();
    for (size_t at = log.find("\"got\""); at != std::string::npos; at = log.find("\"got\"", at + 1)) {
      // Only the rest of the line after "got" is searched, so the type of a neighbouring log line
      // is not counted. The last line may lack a line break; end is then npos and the rest of the
      // log is taken.
      const size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.find(needle) != std::string::npos) ++count;
    }
    return count;
  }

  ProfileDevice m_Device;
  // The start value is arbitrary but must stay well above 150 seconds, so that an update time of
  // zero counts as old.
  int64_t m_Now = 63900000000LL * kProfileTicksPerSecond;
  GameScreensTests::RecordingSounds* m_Sounds = nullptr;
  uint32_t m_SoundsHandle = 0;
  Game::WebRequestRunner* m_Runner = nullptr;
};

// --- Profile -------------------------------------------------------------------------------------

class ProfileCases : public ProfileRankingTest {
 protected:
  void SetUp() override {
    ProfileRankingTest::SetUp();
    m_Object = StoreChild(m_Root, game_content::screens::kProfile);
    // The object is inactive before the component is added, so the callbacks that come with
    // activation wait until the screen is opened, when the fields below are filled.
    m_Object->SetActive(false);
    m_Profile = m_Object->AddComponentGeneric<ProfileScreen>();
    m_Profile->nameLabel = ProfileLabel(m_Object, "Name");
    m_Profile->accountIdLabel = ProfileLabel(m_Object, "Id");
    m_Profile->counterLabel = ProfileLabel(m_Object, "Counter");
    m_Profile->levelLabel = ProfileLabel(m_Object, "Level");
    m_Profile->rankPointsLabel = ProfileLabel(m_Object, "Points");
    m_Profile->tierLabel = ProfileLabel(m_Object, "Tier");
    m_Profile->progressLabels = ManagedArrayOf<Tarq::UILabel*>::New(4);
    for (size_t i = 0; i < 4; ++i) (*m_Profile->progressLabels)[i] = ProfileLabel(m_Object, "Progress");
    m_Profile->leadersLabel = ProfileLabel(m_Object, "Leaders");
    m_Profile->unitsLabel = ProfileLabel(m_Object, "Units");
    m_Profile->avatarSprite = StoreChild(m_Object, "Avatar")->AddComponentGeneric<Tarq::UISprite>();
    m_Profile->leaderSprite = StoreChild(m_Object, "Leader")->AddComponentGeneric<Tarq::UISprite>();
    m_Profile->levelFill = StoreChild(m_Object, "Fill")->AddComponentGeneric<Tarq::UISprite>();
    m_Profile->notLoggedInGroup = StoreChild(m_Object, "NotLoggedIn");
    m_Profile->loggedInGroup = StoreChild(m_Object, "LoggedIn");
    m_Profile->emailRow = StoreChild(m_Profile->loggedInGroup, "EmailRow");
    // The two rows share x and differ in y, 20 against -20. That lets a test see the phone row
    // move up into the e-mail row's place while its x stays at -10.
    m_Profile->emailRow->get_transform()->set_localPosition(VE::Vector3{-10.0f, 20.0f, 0.0f});
    m_Profile->phoneRow = StoreChild(m_Profile->loggedInGroup, "PhoneRow");
    m_Profile->phoneRow->get_transform()->set_localPosition(VE::Vector3{-10.0f, -20.0f, 0.0f});
    m_Profile->emailLabel = ProfileLabel(m_Profile->emailRow, "Email");
    m_Profile->phoneLabel = ProfileLabel(m_Profile->phoneRow, "Phone");
    m_Profile->bindButton = ProfileClickable(m_Profile->loggedInGroup, "Bind");
    // The button's text is a localising component, so the tests look at its key and translate that
    // themselves rather than reading a label.
    m_Profile->bindButtonText = StoreChild(m_Profile->bindButton, "Text")->AddComponentGeneric<Tarq::UILocalize>();
    m_Profile->closeButton = ProfileClickable(m_Object, "Close")->AddComponentGeneric<Tarq::UIButton>();
    m_Profile->renameButton = ProfileClickable(m_Object, "Rename")->AddComponentGeneric<Tarq::UIButton>();
    m_Profile->emailLoginObject = ProfileClickable(m_Profile->notLoggedInGroup, "EmailLogin");
    m_Profile->emailChangeObject = ProfileClickable(m_Profile->loggedInGroup, "EmailBind");
    m_Profile->phoneObject = ProfileClickable(m_Profile->notLoggedInGroup, "PhoneLogin");
    m_Profile->passwordObject = ProfileClickable(m_Profile->loggedInGroup, "Password");
    m_Profile->logoutObject = ProfileClickable(m_Profile->loggedInGroup, "Logout");
    m_Profile->chinaOnlyObject = StoreChild(m_Object, "ChinaOnly");
    BuildDialog();
  }
  // Builds the text dialog under the name by which screens are opened, inactive like the profile
  // itself. OnChangePassword needs it in the scene, as it shows this dialog to ask for the new
  // password.
  void BuildDialog() {
    VE::GameObject* dialog = StoreChild(m_Root, game_content::screens::kTextInput);
    dialog->SetActive(false);
    m_Dialog = dialog->AddComponentGeneric<Game::TextInputDialog>();
    m_Dialog->titleLabel = ProfileLabel(dialog, "Title");
    VE::GameObject* input = ProfileClickable(dialog, "Input");
    m_Dialog->input = input->AddComponentGeneric<Tarq::UIInput>();
    m_Dialog->input->label = ProfileLabel(input, "Text");
    m_Dialog->confirmButton = ProfileClickable(dialog, "Confirm");
    m_Dialog->cancelButton = ProfileClickable(dialog, "Cancel");
  }
  // Start is run by hand, guarded by the screen's own flag so that a second run cannot happen
  // here. A failed ASSERT in this helper leaves the helper only; the calling test goes on.
  void Open() {
    ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(game_content::screens::kProfile))));
    if (!m_Profile->started) m_Profile->Start();
  }
  // Fills both halves of a login: the saved fields, which decide HasSavedLogin and hold the
  // password, and the live account record. Text 2 is the e-mail address and text 3 the phone
  // number; an empty one means that this identity is not bound.
  void SignIn(const char* email, const char* phone) {
    PlayerAccount::SetSavedField1(S("signed-in"));
    PlayerAccount::SetSavedField2(S("old-secret"));
    PlayerAccount* account = PlayerAccount::GetInstance();
    account->accountText1 = S("P1");
    account->accountText2 = S(email);
    account->accountText3 = S(phone);
    account->accountText5 = S("credential");
  }
  static VE::Vector3 At(VE::GameObject* object) { return object->get_transform()->get_localPosition(); }

  VE::GameObject* m_Object = nullptr;
  ProfileScreen* m_Profile = nullptr;
  Game::TextInputDialog* m_Dialog = nullptr;
};

// Sets values straight into the player record, refreshes the profile and reads the labels back,
// choosing values that lie on the edges of the level and tier tables.
TEST_F(ProfileCases, TheLevelAndItsFillFollowTheExperienceAndTheTierTheRankingPoints) {
  // The sheet's level table and rank tiers: the first level from no experience, the second from
  // its row's, the top from the last row's and far past it (no fill at the top).
  const auto& xp = game_content::growth::kLevelExperience;
  // Level n starts at entry n - 1, so the number of rows is also the highest level. xp[1] gives
  // "Lv 2" and xp.back() gives the row count.
  const int32_t top = int32_t(xp.size());
  // Values on an exact threshold show an empty bar, since no progress into the new level has been
  // made. The last case multiplies the last row by 20, which fits in 32 bits only while that row
  // is at most 107,374,182.
  struct Level {
    int32_t experience;
    std::string label;
    float fill;
  } levels[] = {{0, "Lv 1", 0.0f},
                {xp[1], "Lv 2", 0.0f},
                {xp.back(), "Lv " + std::to_string(top), 0.0f},
                {xp.back() * 20, "Lv " + std::to_string(top), 0.0f}};
  Open();
  for (const Level& c : levels) {
    PlayerData::GetInstance()->experience = c.experience;
    m_Profile->Refresh();
    EXPECT_EQ(Text(m_Profile->levelLabel->GetText()), c.label) << c.experience;
    EXPECT_FLOAT_EQ(m_Profile->levelFill->GetFillAmount(), c.fill) << c.experience;
  }
  // Each entry is the highest number of points still inside its tier: most[0] is tier 1 and one
  // point more is tier 2. There is no upper bound for the fifth tier, which begins at most[3] + 1.
  const auto& most = game_content::rank_tiers::kMostPoints;
  struct Tier {
    int32_t points;
    const char* label;
  } tiers[] = {{most[0], "Tier 1"},
               {most[0] + 1, "Tier 2"},
               {most[2], "Tier 3"},
               {most[2] + 1, "Tier 4"},
               {most[3] + 1, "Tier 5"}};
  for (const Tier& c : tiers) {
    PlayerData::GetInstance()->rankPoints = c.points;
    m_Profile->Refresh();
    EXPECT_EQ(Text(m_Profile->tierLabel->GetText()), c.label) << c.points;
    EXPECT_EQ(Text(m_Profile->rankPointsLabel->GetText()), std::to_string(c.points));
  }
  // A language change writes the level in the new language's words.
  PlayerData::GetInstance()->experience = 1;
  Tarq::Localization::set_language(S("Chinese"));
  m_Profile->OnLocalize();
  EXPECT_EQ(Text(m_Profile->levelLabel->GetText()), "LV2");
  EXPECT_EQ(Text(m_Profile->tierLabel->GetText()), "PT5");
  Tarq::Localization::set_language(S("English"));
}

// Gives nearly every source field its own recognisable value, so that a label fed from the wrong
// field or the wrong index fails.
TEST_F(ProfileCases, TheLabelsShowThePlayerRecord) {
  PlayerData* player = PlayerData::GetInstance();
  player->displayName = S("Rin");
  player->accountId = S("R1");
  player->avatarName = S("avatar_1002");
  // The counter label reads entry 1, so the array needs at least two entries; entry 0 is left
  // alone.
  player->accountCounters = ManagedArrayOf<int32_t>::New(2);
  (*player->accountCounters)[1] = 17;
  // The values run from 1001 to 1006, so each one tells its index. The four labels show entries 1,
  // 2, 4 and 5, that is 1002, 1003, 1005 and 1006; entries 0 and 3 get no label.
  player->progress = ManagedArrayOf<int32_t>::New(6);
  for (int32_t i = 0; i < 6; ++i) (*player->progress)[size_t(i)] = 1001 + i;
  // Only the number of keys reaches the labels, so null values do. The first map has one key and
  // the leaders label shows 1; the second has three and the units label shows 3.
  player->unitMapA = RuntimeApi::New<System::Collections::Generic::Dictionary<int32_t, ManagedObject*>>();
  player->unitMapA->set_Item(1001, nullptr);
  player->unitMapB = RuntimeApi::New<System::Collections::Generic::Dictionary<int32_t, ManagedObject*>>();
  for (int32_t id : {1, 2, 3}) player->unitMapB->set_Item(id, nullptr);
  Open();
  EXPECT_EQ(Text(m_Profile->nameLabel->GetText()), "Rin");
  EXPECT_EQ(Text(m_Profile->accountIdLabel->GetText()), std::string(game_content::texts::kProfileIdPrefix) + "R1");
  EXPECT_EQ(Text(m_Profile->counterLabel->GetText()), "17");
  std::vector<std::string> progress;
  for (size_t i = 0; i < 4; ++i) progress.push_back(Text((*m_Profile->progressLabels)[i]->GetText()));
  EXPECT_EQ(progress, (std::vector<std::string>{"1002", "1003", "1005", "1006"}));
  EXPECT_EQ(Text(m_Profile->leadersLabel->GetText()), "1");
  EXPECT_EQ(Text(m_Profile->unitsLabel->GetText()), "3");
  EXPECT_EQ(Text(m_Profile->avatarSprite->GetSpriteName()), "avatar_1002");
  EXPECT_EQ(Text(m_Profile->leaderSprite->GetSpriteName()), "avatar_1001");
  player->displayName = S("Rina");
  // Refreshes the name without a full Refresh, as is needed after a rename.
  m_Profile->RefreshName();
  EXPECT_EQ(Text(m_Profile->nameLabel->GetText()), "Rina");
}

TEST_F(ProfileCases, TheAccountRowsFollowTheBoundIdentitiesAndTheSystemLanguage) {
  // Rows stand at (-10, 20) and (-10, -20): the phone row's offset is (0, -40).
  struct Case {
    const char* email;
    const char* phone;
    int32_t language;
    bool emailShown, phoneShown;
    float phoneY;
    bool bindShown;
    const char* bindText;
  } cases[] = {
      {"a@b.org", "13800138000", 10, true, true, -20.0f, false, ""},
      {"", "13800138000", 10, false, true, 20.0f, true, "Bind e-mail"},
      {"", "13800138000", 40, false, true, 20.0f, true, "Bind e-mail"},
      {"a@b.org", "", 10, true, false, -20.0f, false, ""},
      {"a@b.org", "", 40, true, false, -20.0f, true, "Bind phone"},
  };
  Open();
  for (const Case& c : cases) {
    m_Device.language = c.language;
    SignIn(c.email, c.phone);
    // Clears what the case before left behind, so the text checked below must have been set by
    // this Refresh.
    m_Profile->bindButtonText->key = S("");
    // All cases share one opened screen, so the layout must come from the rows' original places
    // and not add up. Two cases in a row expect the phone row at 20; moving it by 40 each time
    // would put it at 60.
    m_Profile->Refresh();
    const std::string what = std::string(c.email) + "|" + c.phone + "|" + std::to_string(c.language);
    EXPECT_FALSE(m_Profile->notLoggedInGroup->get_activeSelf()) << what;
    EXPECT_TRUE(m_Profile->loggedInGroup->get_activeSelf()) << what;
    EXPECT_EQ(m_Profile->emailRow->get_activeSelf(), c.emailShown) << what;
    EXPECT_EQ(m_Profile->phoneRow->get_activeSelf(), c.phoneShown) << what;
    if (c.emailShown) {
      EXPECT_FLOAT_EQ(At(m_Profile->emailRow).y, 20.0f) << what;
    }
    if (c.phoneShown) {
      EXPECT_FLOAT_EQ(At(m_Profile->phoneRow).y, c.phoneY) << what;
      EXPECT_FLOAT_EQ(At(m_Profile->phoneRow).x, -10.0f) << what;
    }
    EXPECT_EQ(m_Profile->bindButton->get_activeSelf(), c.bindShown) << what;
    EXPECT_EQ(Text(m_Profile->emailLabel->GetText()), c.email);
    EXPECT_EQ(Text(m_Profile->phoneLabel->GetText()), c.phone);
    if (c.bindShown) {
      EXPECT_EQ(Text(Tarq::Localization::Get(m_Profile->bindButtonText->key)), c.bindText) << what;
    }
  }
  PlayerAccount::Logout();
  m_Profile->Refresh();
  EXPECT_TRUE(m_Profile->notLoggedInGroup->get_activeSelf());
  EXPECT_FALSE(m_Profile->loggedInGroup->get_activeSelf());
}

// Goes through both directions of binding with a single panel, which the button must set to the
// missing kind each time. The log-in itself is not played through; the panel's completion is
// invoked by hand.
TEST_F(ProfileCases, TheBindButtonOpensTheLoginPanelForTheMissingIdentityAndItsCompletionRefreshes) {
  VE::GameObject* panelObject = StoreChild(m_Root, game_content::screens::kLoginPanel);
  panelObject->SetActive(false);
  Game::LoginScreen* panel = panelObject->AddComponentGeneric<Game::LoginScreen>();
  SignIn("", "13800138000");
  Open();
  StoreClick(m_Profile->bindButton);
  EXPECT_TRUE(panelObject->get_activeSelf());
  EXPECT_EQ(panel->kind, Game::ContactKind::Email) << "a phone-only account binds an e-mail address";
  ASSERT_NE(panel->onComplete, nullptr);
  // Stands in for a successful binding: the account gets its address first, then the completion
  // runs. With both identities bound at language 10 the bind button has to disappear.
  PlayerAccount::GetInstance()->accountText2 = S("n@b.org");
  panel->onComplete->Invoke();
  EXPECT_TRUE(m_Profile->emailRow->get_activeSelf()) << "the completion refreshes the profile";
  EXPECT_FALSE(m_Profile->bindButton->get_activeSelf());
  // The phone number is offered for binding only at this language; with 10 the button would stay
  // hidden and there would be nothing to click.
  m_Device.language = 40;
  SignIn("a@b.org", "");
  m_Profile->Refresh();
  StoreClick(m_Profile->bindButton);
  EXPECT_EQ(panel->kind, Game::ContactKind::Phone) << "an e-mail-only account binds a phone number";
  // The call is static, so what it forgets would otherwise outlast this test's scene.
  Game::LoginScreen::ForgetInstance();
}

TEST_F(ProfileCases, TheDeviceLoginOnlySwitchHidesTheLogInWidgetsAndTheChinaObjectFollowsTheLanguage) {
  struct Case {
    bool deviceOnly;
    int32_t language;
  } cases[] = {{true, 40}, {false, 10}};
  for (const Case& c : cases) {
    m_Runner->deviceLoginOnly = c.deviceOnly;
    m_Device.language = c.language;
    // Start is called directly and once per case, without opening the screen. The second run must
    // show again what the first one hid, so Start has to set the state both ways.
    m_Profile->Start();
    // get_activeSelf reads the object's own flag, so the checks hold although the screen above
    // these widgets is inactive.
    for (VE::GameObject* widget : {m_Profile->emailLoginObject, m_Profile->emailChangeObject, m_Profile->phoneObject})
      EXPECT_EQ(widget->get_activeSelf(), !c.deviceOnly) << Text(widget->get_name());
    EXPECT_EQ(m_Profile->chinaOnlyObject->get_activeSelf(), c.language == 40);
  }
}

// The two refusals differ in where they occur: an empty text is stopped before any post, a filled
// one is posted and fails. In neither case may the saved password change.
TEST_F(ProfileCases, AnEmptyNewPasswordIsRefusedHereAndARefusedChangeKeepsTheSavedPassword) {
  SignIn("a@b.org", "");
  Open();
  m_Profile->OnChangePassword();
  ASSERT_TRUE(m_Dialog->get_gameObject()->get_activeSelf());
  EXPECT_EQ(Text(m_Dialog->titleLabel->GetText()), "New password");
  EXPECT_EQ(int32_t(m_Dialog->input->inputType), 2);
  m_Dialog->Confirm();
  EXPECT_EQ(BoxText(), "Enter a password.") << "refused before anything is posted";
  // The first message has to go, or BoxText could read it again instead of the one from the failed
  // post.
  CloseBoxes();
  m_Dialog->input->set_value(S("new-secret"));
  m_Dialog->Confirm();  // the web API has no address here: the post fails
  // The expected text goes through the same lookup as the box, so the check doesn't depend on what
  // the loaded table holds for this key.
  EXPECT_EQ(BoxText(), Text(Tarq::Localization::Get(S(game_content::web::kNetworkErrorKey))));
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "old-secret");
  EXPECT_TRUE(m_Dialog->get_gameObject()->get_activeSelf()) << "the dialog stays open";
}

TEST_F(ProfileCases, AnAcceptedChangeStoresTheNewPasswordAppliesTheReplyAndClosesTheDialog) {
  SignIn("", "13800138000");
  Open();
  m_Profile->OnChangePassword();
  namespace ak = game_content::account_record;
  // The reply is put together from the record's own key names, so it follows them if they change.
  // Text 5 is given a different value on purpose, to show below that it isn't taken over.
  const std::string reply = std::string("{\"") + ak::kAccountText1 + "\": \"P1\", \"" + ak::kAccountText2 +
                            "\": \"n@b.org\", \"" + ak::kAccountText3 + "\": \"13800138000\", \"" + ak::kAccountText5 +
                            "\": \"other\"}";
  // Calls the success handler directly, because a post from this fixture cannot succeed. The
  // password is passed along with the reply, which doesn't contain it.
  m_Profile->OnPasswordChanged(S("new-secret"), S(reply));
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "new-secret");
  EXPECT_EQ(Text(PlayerAccount::GetInstance()->accountText2), "n@b.org");
  EXPECT_EQ(Text(PlayerAccount::GetInstance()->accountText5), "credential") << "the fifth text is not copied";
  EXPECT_TRUE(m_Profile->emailRow->get_activeSelf()) << "the profile was refreshed";
  EXPECT_FALSE(m_Dialog->get_gameObject()->get_activeSelf());
  EXPECT_TRUE(m_Object->get_activeSelf());
  // Opens the dialog again for a second change. An empty reply still counts as accepted: the
  // password is stored, while the account record keeps what the first reply brought.
  m_Profile->OnChangePassword();
  m_Profile->OnPasswordChanged(S("third-secret"), S(""));
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "third-secret");
  EXPECT_EQ(Text(PlayerAccount::GetInstance()->accountText2), "n@b.org") << "a reply without text reloads nothing";
}

// Log-out has two steps, the question and its confirmation, and the saved login is checked on both
// sides of the latter. Afterwards both the saved login and the saved password are gone.
TEST_F(ProfileCases, LogOutAsksFirstThenClearsTheAccountAndClosesTheScreen) {
  SignIn("a@b.org", "");
  Open();
  StoreClick(m_Profile->logoutObject);
  EXPECT_EQ(BoxText(), "Log out?");
  EXPECT_TRUE(PlayerAccount::HasSavedLogin()) << "nothing happens before the confirmation";
  ASSERT_TRUE(ConfirmBox());
  EXPECT_FALSE(PlayerAccount::HasSavedLogin());
  EXPECT_EQ(Text(PlayerAccount::GetSavedField2()), "");
  EXPECT_FALSE(m_Object->get_activeSelf());
}

TEST_F(ProfileCases, CloseClosesTheScreenWithTheCloseSound) {
  Open();
  ProfileButtonClick(m_Profile->closeButton);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{game_content::sounds::kClose}));
  EXPECT_FALSE(m_Object->get_activeSelf());
}

// --- Options -------------------------------------------------------------------------------------

class OptionsCases : public ProfileRankingTest {
 protected:
  void SetUp() override {
    ProfileRankingTest::SetUp();
    m_Object = StoreChild(m_Root, game_content::screens::kOptions);
    m_Object->SetActive(false);
    m_Options = m_Object->AddComponentGeneric<Game::OptionsScreen>();
    m_Options->closeButton = ProfileClickable(m_Object, "Close")->AddComponentGeneric<Tarq::UIButton>();
    m_Options->disconnectButton = ProfileClickable(m_Object, "Disconnect")->AddComponentGeneric<Tarq::UIButton>();
    // Start runs here, before any test connects, yet the disconnect button must be visible after
    // Connect and Open. Its visibility therefore has to be decided on opening and can't be left to
    // Start alone.
    m_Options->Start();
  }
  void Open() { ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(game_content::screens::kOptions)))); }
  VE::GameObject* m_Object = nullptr;
  Game::OptionsScreen* m_Options = nullptr;
};

TEST_F(OptionsCases, OpenedBeforeAnyLoginTheScreenHasNoDisconnectButtonAndCloseCloses) {
  Open();
  EXPECT_FALSE(m_Options->disconnectButton->get_gameObject()->get_activeSelf());
  ProfileButtonClick(m_Options->closeButton);
  EXPECT_FALSE(m_Object->get_activeSelf());
  EXPECT_EQ(Sounds(), (std::vector<std::string>{game_content::sounds::kClose}));
}

TEST_F(OptionsCases, WhileConnectedTheDisconnectClosesTheScreenAndTheConnectionAndKeepsTheAccount) {
  PlayerAccount::SetSavedField1(S("kept"));
  PlayerAccount::SetSavedField2(S("kept-secret"));
  Connect("ranking.json");
  Open();
  ASSERT_TRUE(m_Options->disconnectButton->get_gameObject()->get_activeSelf());
  ProfileButtonClick(m_Options->disconnectButton);
  EXPECT_FALSE(m_Object->get_activeSelf());
  // The screen closes at once, but the connection may take some frames to go down, so this polls.
  // Unlike a log-out, the disconnect leaves the saved login in place.
  EXPECT_TRUE(Frames([&] { return !m_Client->IsConnected(); }));
  EXPECT_TRUE(PlayerAccount::HasSavedLogin());
}

// --- Ranking -------------------------------------------------------------------------------------

class RankingCases : public ProfileRankingTest {
 protected:
  void SetUp() override {
    ProfileRankingTest::SetUp();
    m_Object = StoreChild(m_Root, game_content::main_screen_paths::kRanking);
    m_Object->SetActive(false);
    m_Ranking = m_Object->AddComponentGeneric<RankingScreen>();
    m_Ranking->listParent = StoreChild(m_Object, "List")->get_transform();
    m_Ranking->closeButton = ProfileClickable(m_Object, "Close");
    m_Ranking->firstCurrencyLabel = ProfileLabel(m_Object, "CurrencyA");
    m_Ranking->secondCurrencyLabel = ProfileLabel(m_Object, "CurrencyB");
    m_Ranking->statusLabel = ProfileLabel(m_Object, "Status");
    VE::GameObject* tabs = StoreChild(m_Object, "Tabs");
    m_Ranking->tabGroup = tabs->AddComponentGeneric<Game::TabGroup>();
    m_Ranking->tabGroup->tabs = ManagedArrayOf<VE::Component*>::New(3);
    // The group stores transforms, and PickTab goes back from them to the objects it clicks.
    for (size_t i = 0; i < 3; ++i) (*m_Ranking->tabGroup->tabs)[i] = ProfileClickable(tabs, "Tab")->get_transform();
    // The row the screen copies for each list entry. It must carry a complete RankingCell, and it
    // stays inactive itself once the copies are shown.
    VE::GameObject* row = StoreChild(m_Object, "Row");
    Game::RankingCell* cell = row->AddComponentGeneric<Game::RankingCell>();
    cell->placeLabel = ProfileLabel(row, "Place");
    cell->nameLabel = ProfileLabel(row, "Name");
    cell->icon = StoreChild(row, "Icon")->AddComponentGeneric<Tarq::UISprite>();
    cell->scoreLabel = ProfileLabel(row, "Score");
    m_Ranking->rowTemplate = row;
  }
  // Tests close and reopen the screen, so the flag keeps both Start calls to the first opening.
  void Open() {
    ASSERT_TRUE(VE::Present(Game::ScreenStack::OpenScreen(S(game_content::main_screen_paths::kRanking))));
    if (!m_Started) {
      m_Ranking->Start();
      m_Ranking->tabGroup->Start();
      m_Started = true;
    }
  }
  void CloseRanking() { StoreClick(m_Ranking->closeButton); }
  // Counts from zero, whereas SelectTab and message 103 count from one: PickTab(1) picks the same
  // tab as SelectTab(2, ...).
  void PickTab(size_t index) { StoreClick((*m_Ranking->tabGroup->tabs)[index]->get_gameObject()); }
  std::vector<Game::RankingCell*> Cells() {
    std::vector<Game::RankingCell*> out;
    for (int32_t i = 0; i < m_Ranking->rowCells->get_Count(); ++i) out.push_back(m_Ranking->rowCells->get_Item(i));
    return out;
  }
  // Returns true at once if nothing is loading, so a test that expects a fetch has to check the
  // loading flag before it waits.
  bool WaitLoaded() {
    return Frames([&] { return !m_Ranking->loading; });
  }
  std::string Status() { return Text(m_Ranking->statusLabel->GetText()); }

  VE::GameObject* m_Object = nullptr;
  RankingScreen* m_Ranking = nullptr;
  bool m_Started = false;
};

TEST_F(RankingCases, TheFirstOpenFetchesTabOneWithTheLoadingTextAndTheRowsFollowTheReply) {
  Connect("ranking.json");
  Open();
  EXPECT_TRUE(m_Ranking->loading);
  EXPECT_EQ(Status(), "Loading...");
  EXPECT_EQ(Text(m_Ranking->firstCurrencyLabel->GetText()), "120") << "the scenario's player record";
  EXPECT_EQ(Text(m_Ranking->secondCurrencyLabel->GetText()), "7");
  EXPECT_TRUE(Cells().empty()) << "the rows wait for the reply";
  ASSERT_TRUE(WaitLoaded());
  EXPECT_EQ(ReceivedCount(103), 1) << m_Peer->Log();
  EXPECT_TRUE(PeerHas("\"data\": 1, \"rid\"")) << "103 carries the tab number: " << m_Peer->Log();
  std::vector<Game::RankingCell*> cells = Cells();
  ASSERT_EQ(cells.size(), 10u);
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_TRUE(cells[i]->get_gameObject()->get_activeSelf());
    // Rows stand 50 units apart going down from zero, which puts the tenth at -450.
    EXPECT_FLOAT_EQ(cells[i]->get_transform()->get_localPosition().y, -50.0f * float(i));
    EXPECT_EQ(cells[i]->get_transform()->get_parent(), m_Ranking->listParent->get_transform());
  }
  EXPECT_EQ(Text(cells[0]->placeLabel->GetText()), std::string("1") + game_content::texts::kRankingPlaceSuffix);
  EXPECT_EQ(Text(cells[0]->nameLabel->GetText()), "Ann");
  EXPECT_EQ(Text(cells[0]->scoreLabel->GetText()), "1000");
  EXPECT_EQ(Text(cells[1]->icon->GetSpriteName()),
            std::string("avatar_1002") + game_content::texts::kRankingIconSuffix);
  EXPECT_EQ(Text(cells[9]->nameLabel->GetText()), "[\u200Bff0000]Jo") << "a server name's markup is shown as typed";
  EXPECT_EQ(Status(), "") << "the loading text goes once the rows arrived";
  EXPECT_FALSE(m_Ranking->rowTemplate->get_activeSelf());
}

TEST_F(RankingCases, HeldListsShowAtOnceShorterOnesMoveTheRestAwayAndOldOnesAreFetchedAgain) {
  Connect("ranking.json");
  Open();
  ASSERT_TRUE(WaitLoaded());
  // Gives a second request time to reach the peer; only then does a count of one prove that none
  // was sent.
  Settle();
  EXPECT_EQ(ReceivedCount(103), 1);
  CloseRanking();
  // Exactly 150 seconds is still within the limit. The 151 seconds used further down are the first
  // whole second beyond it.
  m_Now += 150 * kProfileTicksPerSecond;
  Open();  // within 150 s: the held list at once, no message
  EXPECT_FALSE(m_Ranking->loading);
  PickTab(1);  // the second list of three, held since the same reply
  EXPECT_FALSE(m_Ranking->loading);
  std::vector<Game::RankingCell*> cells = Cells();
  // The ten rows from the first list are kept and reused, so the count doesn't drop to three. The
  // pointers gathered here stay good for the rest of the test.
  ASSERT_EQ(cells.size(), 10u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(cells[i]->get_transform()->get_localPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(cells[i]->get_transform()->get_localPosition().y, -50.0f * float(i));
  }
  EXPECT_EQ(Text(cells[2]->nameLabel->GetText()), "Mo");
  for (size_t i = 3; i < 10; ++i) {
    EXPECT_FLOAT_EQ(cells[i]->get_transform()->get_localPosition().x, 10000.0f) << i;
    EXPECT_TRUE(cells[i]->get_gameObject()->get_activeSelf()) << "moved away, never deactivated";
  }
  // A position the layout never gives, used as a marker: while x stays 7 the rows weren't laid
  // out, and a return to 0 shows that they were. The second argument of SelectTab forces this for
  // the current tab.
  cells[0]->get_transform()->set_localPosition(VE::Vector3{7.0f, 7.0f, 0.0f});
  m_Ranking->SelectTab(2, false);  // tab 2 again: nothing
  EXPECT_FLOAT_EQ(cells[0]->get_transform()->get_localPosition().x, 7.0f);
  m_Ranking->SelectTab(2, true);
  EXPECT_FLOAT_EQ(cells[0]->get_transform()->get_localPosition().x, 0.0f);
  Settle();
  EXPECT_EQ(ReceivedCount(103), 1) << m_Peer->Log();
  PickTab(2);  // the third list was never a list: fetched, and the rows stay as they are
  EXPECT_TRUE(m_Ranking->loading);
  ASSERT_TRUE(WaitLoaded());
  EXPECT_EQ(Text(cells[2]->nameLabel->GetText()), "Mo");
  EXPECT_FLOAT_EQ(cells[3]->get_transform()->get_localPosition().x, 10000.0f);
  m_Now += 151 * kProfileTicksPerSecond;  // the third fetch's reply renewed the other two lists
  PickTab(0);
  EXPECT_TRUE(m_Ranking->loading);
  ASSERT_TRUE(WaitLoaded());
  Settle();
  // The three requests are the first opening, the third tab and the first tab once its list had
  // grown too old.
  EXPECT_EQ(ReceivedCount(103), 3) << m_Peer->Log();
  EXPECT_EQ(Sounds().back(), game_content::sounds::kClick);
}

TEST_F(RankingCases, ClosingWhileLoadingPlaysNoSoundAndStillCloses) {
  Open();  // without a connection the fetch never answers
  ASSERT_TRUE(m_Ranking->loading);
  // Drops what the opening may have played, so the list afterwards holds the sounds of closing
  // alone.
  m_Sounds->played->Clear();
  CloseRanking();
  EXPECT_FALSE(m_Object->get_activeSelf());
  EXPECT_TRUE(Sounds().empty());
  // Delivers the failed answer by hand, as no server is there to send one.
  m_Ranking->OnListReceived(false);  // a failure changes nothing but the flag
  EXPECT_FALSE(m_Ranking->loading);
  EXPECT_TRUE(Cells().empty());
  Open();
  // Ends the loading state by hand, so the same close button now goes the way that plays the
  // sound.
  m_Ranking->loading = false;
  m_Sounds->played->Clear();
  CloseRanking();
  EXPECT_EQ(Sounds(), (std::vector<std::string>{game_content::sounds::kClose}));
}

TEST_F(RankingCases, AListLongerThanTheCapIsCutWithALogLine) {
  // The cap is kept as text, and stoi throws if it doesn't start with a number. The list is made
  // five entries longer, so the cut and both numbers in the log line can be checked.
  const int32_t cap = std::stoi(game_content::texts::kRankingRowCap);
  Game::ServerClock* clock = Game::ServerClock::GetInstance();
  auto* list = RuntimeApi::New<System::Collections::Generic::List<ManagedObject*>>();
  for (int32_t i = 0; i < cap + 5; ++i) {
    auto* entry = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>>();
    // Entries carry a name and nothing else, which also covers the score that is missing: it must
    // be shown as "0".
    entry->set_Item(S(game_content::ranking_entry_record::kPlayerName), S("P" + std::to_string(i)));
    list->Add(entry);
  }
  clock->firstList = list;
  // Dating the list to the present makes the screen treat it as held, so this test needs neither a
  // connection nor a reply.
  clock->firstUpdateTime = m_Now;
  // Must exist before Open, since the line is logged while the rows are being filled.
  LogCapture log;
  Open();
  EXPECT_FALSE(m_Ranking->loading);
  EXPECT_EQ(int32_t(Cells().size()), cap);
  EXPECT_NE(log.Text().find("RankingScreen: a ranking list of " + std::to_string(cap + 5) + " entries is cut to " +
                            std::to_string(cap)),
            std::string::npos)
      << log.Text();
  EXPECT_EQ(Text(Cells()[0]->scoreLabel->GetText()), "0") << "a missing score reads as 0";
}

// --- Styled tab bar ------------------------------------------------------------------------------

TEST_F(ProfileRankingTest, TheStyledTabBarGivesTheSelectedTabItsSpriteTextColoursAndHighlights) {
  VE::GameObject* object = StoreChild(m_Root, "Bar");
  Game::StyledTabBar* bar = object->AddComponentGeneric<Game::StyledTabBar>();
  bar->tabs = ManagedArrayOf<VE::Component*>::New(3);
  bar->labels = ManagedArrayOf<Tarq::UILabel*>::New(3);
  for (size_t i = 0; i < 3; ++i) {
    (*bar->tabs)[i] = StoreChild(object, "Tab")->AddComponentGeneric<Tarq::UISprite>();
    (*bar->labels)[i] = ProfileLabel(object, "Label");
  }
  bar->firstHighlight = StoreChild(object, "First")->AddComponentGeneric<Tarq::UISprite>();
  bar->secondHighlight = StoreChild(object, "Second")->AddComponentGeneric<Tarq::UISprite>();
  // The colours the bar is expected to apply. The channels compared below differ clearly between
  // the pairs: 0.949 against 0.898 for the upper green, 0.082 against 0.537 for the lower red and
  // 0.8 against 0.537 for the lower blue.
  const VE::Color selectedUpper{0.443f, 0.949f, 1.0f, 1.0f}, selectedLower{0.082f, 0.65f, 0.8f, 1.0f};
  const VE::Color normalUpper{0.898f, 0.898f, 0.898f, 1.0f}, normalLower{0.537f, 0.537f, 0.537f, 1.0f};
  for (int pass = 0; pass < 2; ++pass) {  // selecting the current tab again restyles the same
    bar->Select(1);
    for (size_t i = 0; i < 3; ++i) {
      // The array holds plain components; the cast is valid because each entry was added as a
      // UISprite above.
      auto* sprite = static_cast<Tarq::UISprite*>((*bar->tabs)[i]);
      Tarq::UILabel* label = (*bar->labels)[i];
      const bool chosen = i == 1;
      EXPECT_EQ(Text(sprite->GetSpriteName()),
                chosen ? game_content::sprites::kTabSelected : game_content::sprites::kTabUnselected)
          << i;
      EXPECT_FLOAT_EQ(label->gradientTop.g, (chosen ? selectedUpper : normalUpper).g) << i;
      EXPECT_FLOAT_EQ(label->gradientBottom.r, (chosen ? selectedLower : normalLower).r) << i;
      EXPECT_FLOAT_EQ(label->gradientBottom.b, (chosen ? selectedLower : normalLower).b) << i;
    }
    // Both highlights follow the selected tab by being anchored to its label, not to its sprite.
    for (Tarq::UIAnchoredRect* highlight : {bar->firstHighlight, bar->secondHighlight})
      EXPECT_EQ(highlight->leftAnchor->target, (*bar->labels)[1]->get_transform());
    EXPECT_EQ(bar->GetCurrentIndex(), 1);
  }
}

}  // namespace
}  // namespace game_screens_tests
