// The notice window: the notices joined by the separator, shown once a run at the first
// go-home that finds notices (an empty list shows nothing and leaves it for later), the server's
// brackets not read as markup, and the close going home.
#include <string>
#include <vector>

#include "Game/Online/ServerClock.h"
#include "Game/Screens/NoticeWindow.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"

namespace game_screens_tests {
namespace {
using Game::NoticeWindow;
using NoticeList = System::Collections::Generic::List<ManagedString*>;

// The notices on the server clock and the window's run state outlive a single test, so both are
// cleared on the way in and on the way out. A test that left shownThisRun set would keep the
// window shut for the next one.
class NoticeWindowRun : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    NoticeWindow::ForgetRunState();
    // The base fixture's root gives way to one that holds the screen stack and the game root. It
    // stays inactive until the pages and the window's label and button are in place, so what runs
    // on activation meets wired fields.
    VE::Object::DestroyImmediateKeepAssets(m_Root);
    Game::GameRoot::ForgetInstance();
    m_Root = RuntimeApi::New<VE::GameObject>(S("GameRoot"));
    m_Root->SetActive(false);
    m_Stack = m_Root->AddComponentGeneric<Game::ScreenStack>();
    m_Game = m_Root->AddComponentGeneric<Game::GameRoot>();
    m_Home = Under(m_Root, game_content::pages::kHome);
    m_Home->SetActive(false);
    Under(m_Root, game_content::pages::kLogin)->SetActive(false);
    VE::GameObject* window = Under(m_Root, game_content::screens::kNoticeWindow);
    window->SetActive(false);
    m_Label = Under(window, "Text")->AddComponentGeneric<Tarq::UILabel>();
    m_Close = Under(window, "Close");
    m_Window = window->AddComponentGeneric<NoticeWindow>();
    m_Window->textLabel = m_Label;
    m_Window->closeButton = m_Close;
    m_Root->SetActive(true);
    Game::ServerClock::GetInstance()->notices->Clear();
  }
  void TearDown() override {
    Game::ServerClock::GetInstance()->notices->Clear();
    NoticeWindow::ForgetRunState();
    GameScreensTest::TearDown();
  }
  static VE::GameObject* Under(VE::GameObject* parent, const char* name) {
    VE::GameObject* object = RuntimeApi::New<VE::GameObject>(S(name));
    object->get_transform()->SetParent(parent->get_transform(), false);
    return object;
  }
  static NoticeList* List(std::initializer_list<const char*> texts) {
    auto* list = RuntimeApi::New<NoticeList>();
    // A null text stays a null entry in the list, apart from the empty text, which becomes an
    // empty string.
    for (const char* text : texts) list->Add(text ? S(text) : nullptr);
    return list;
  }
  bool WindowShown() { return m_Window->get_gameObject()->get_activeSelf(); }
  Game::ScreenStack* m_Stack = nullptr;
  Game::GameRoot* m_Game = nullptr;
  VE::GameObject* m_Home = nullptr;
  VE::GameObject* m_Close = nullptr;
  Tarq::UILabel* m_Label = nullptr;
  NoticeWindow* m_Window = nullptr;
};

// The separator goes before a text once something is already joined. An empty first text therefore
// adds nothing, an empty last one leaves a separator at the end, and a null between "a" and "b"
// counts as an empty text, which gives two separators in a row.
TEST_F(NoticeWindowRun, TheNoticesAreJoinedInOrderWithTheSeparatorOnlyBetweenTexts) {
  const std::string sep = game_content::texts::kNoticeSeparator;
  struct Case {
    NoticeList* notices;
    std::string joined;
  } cases[] = {
      {List({"first", "second"}), "first" + sep + "second"},
      {List({"alone"}), "alone"},
      {List({"", "after empty"}), "after empty"},
      {List({"before empty", ""}), "before empty" + sep},
      {List({"a", nullptr, "b"}), "a" + sep + sep + "b"},
      {List({}), ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(NoticeWindow::JoinNotices(c.notices)), c.joined);
}

TEST_F(NoticeWindowRun, AnEmptyListAtTheFirstGoHomeLeavesTheWindowForALaterOneThatShowsItOnce) {
  m_Game->ShowHomePage();
  EXPECT_FALSE(WindowShown());
  EXPECT_FALSE(NoticeWindow::shownThisRun);
  EXPECT_TRUE(m_Home->get_activeSelf()) << "home at once";
  m_Game->ShowLoginPage();
  ASSERT_FALSE(m_Home->get_activeSelf());

  Game::ServerClock::GetInstance()->notices->Add(S("[ff0000]Maintenance[-] at 3"));
  Game::ServerClock::GetInstance()->notices->Add(S("New units"));
  // The window is pushed 300 to the side first, so that the check for x 0 below proves that
  // showing it brings it back to the middle.
  m_Window->get_transform()->set_localPosition(VE::Vector3{300.0f, 0.0f, 0.0f});
  m_Game->ShowHomePage();
  EXPECT_TRUE(WindowShown());
  EXPECT_FALSE(m_Home->get_activeSelf()) << "the notices come first";
  EXPECT_TRUE(NoticeWindow::shownThisRun);
  EXPECT_EQ(Text(m_Label->GetText()),
            std::string("[ff0000]Maintenance[-] at 3") + game_content::texts::kNoticeSeparator + "New units");
  EXPECT_FALSE(m_Label->supportEncoding) << "the server's brackets are shown, not read as colours";
  EXPECT_FLOAT_EQ(m_Window->get_transform()->get_localPosition().x, 0.0f);

  // Close does what the go-home held back: the window hides and the home page comes up. The
  // notices are still in the list at the next go-home, so what keeps the window shut then is
  // shownThisRun.
  m_Window->Close();
  EXPECT_FALSE(WindowShown());
  EXPECT_TRUE(m_Home->get_activeSelf()) << "closing goes home";
  m_Game->ShowLoginPage();
  m_Game->ShowHomePage();
  EXPECT_FALSE(WindowShown()) << "once a run";
  EXPECT_TRUE(m_Home->get_activeSelf());
}
}  // namespace
}  // namespace game_screens_tests
