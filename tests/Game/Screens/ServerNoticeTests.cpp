// The server notices: their resting places, the kinds' buttons, captions and answers, the
// layout around the accept button, the ten seconds and the pool, server texts shown plainly,
// the full friend list's road through the purchase dialog, and the six notice messages of the
// loopback game server; the news ticker's one text at a time.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Game/Online/ServerClock.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ScreenHelpers.h"
#include "Game/Screens/ServerNotice.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "tests/Game/Screens/StoreScreensTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace game_screens_tests {
namespace {
using TextMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>;

class ServerNotices : public StoreScreensTest {
 protected:
  void SetUp() override {
    StoreScreensTest::SetUp();
    Game::ServerNotice::ForgetRunState();
    ShipNotice();
    VE::GameObject* screen = RuntimeApi::New<VE::GameObject>(S(game_content::screens::kPurchase));
    screen->SetActive(false);
    screen->get_transform()->SetParent(m_Root->get_transform(), false);
    m_Purchase = screen->AddComponentGeneric<Game::PurchaseDialog>();
    m_Purchase->buyButton = StoreChild(screen, "Buy");
    m_Purchase->closeButton = StoreChild(screen, "Close");
  }
  void ShipNotice() {
    VE::GameObject* prefab = RuntimeApi::New<VE::GameObject>(S(game_content::prefabs::kServerNotice));
    m_NoticePrefab = prefab;
    prefab->SetActive(false);
    prefab->AddComponentGeneric<Tarq::UIPanel>();
    Game::ServerNotice* notice = prefab->AddComponentGeneric<Game::ServerNotice>();
    notice->background = StoreChild(prefab, "Background")->AddComponentGeneric<Tarq::UISprite>();
    notice->background->SetWidth(600);
    notice->background->SetHeight(100);
    notice->subjectLabel = StoreChild(prefab, "Subject")->AddComponentGeneric<Tarq::UILabel>();
    notice->captionLabel = StoreChild(prefab, "Caption")->AddComponentGeneric<Tarq::UILabel>();
    notice->acceptButton = StoreChild(prefab, "Accept");
    notice->acceptButton->get_transform()->set_localPosition(VE::Vector3{200.0f, 0.0f, 0.0f});
    notice->secondButton = StoreChild(prefab, "Second");
    std::string path = std::string(game_content::resource_folders::kPrefabs) + game_content::prefabs::kServerNotice;
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    m_Resources->AddResource(path.c_str(), static_cast<Object*>(prefab->NativePointer()));
  }
  static TextMap* Record(const char* id, const char* subject, const char* value = nullptr) {
    namespace nk = game_content::notice_record;
    auto* map = RuntimeApi::New<TextMap>();
    if (id) map->set_Item(S(nk::kId), S(id));
    if (subject) map->set_Item(S(nk::kSubject), S(subject));
    if (value) map->set_Item(S(nk::kValue), S(value));
    return map;
  }
  /// The active notices under the game root in child order.
  std::vector<Game::ServerNotice*> Shown() const {
    std::vector<Game::ServerNotice*> out;
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i) {
      VE::GameObject* child = root->GetChild(i)->get_gameObject();
      Game::ServerNotice* notice = child->GetComponentGeneric<Game::ServerNotice>();
      if (VE::Present(notice) && child->get_activeSelf()) out.push_back(notice);
    }
    return out;
  }
  static std::string Caption(int kind) {
    return Text(Tarq::Localization::Get(S("notice_caption_" + std::to_string(kind))));
  }
  Game::PurchaseDialog* m_Purchase = nullptr;
  VE::GameObject* m_NoticePrefab = nullptr;
};

TEST_F(ServerNotices, TheBarRestsBelowTheTopEdgeAndHidesAboveItForTheReferenceWidth) {
  struct Case {
    int32_t width, height, bar, reference, hidden, shown;
  };
  const Case cases[] = {{1136, 640, 100, 640, 370, 272},
                        {1024, 768, 100, 852, 476, 378},
                        {640, 480, 81, 852, 466, 387},
                        {2048, 1536, 0, 852, 426, 428}};
  for (const Case& c : cases) {
    const int32_t d = Game::ServerNotice::ReferenceHeight(c.width, c.height);
    EXPECT_EQ(d, c.reference) << c.width << "x" << c.height;
    EXPECT_EQ(Game::ServerNotice::HiddenYFor(d, c.bar), c.hidden);
    EXPECT_EQ(Game::ServerNotice::ShownYFor(d, c.bar), c.shown);
  }
  EXPECT_EQ(Game::ServerNotice::ReferenceHeight(0, 640), 0) << "no screen yet: no division by zero";
}

TEST_F(ServerNotices, UnderAUIRootTheBarRestsBelowTheRootsTopEdge) {
  // The game's root: 640 x 480 virtual pixels, fitted to the height whatever the screen.
  auto* uiRoot = m_Root->AddComponentGeneric<Tarq::UIRoot>();
  uiRoot->scaleMode = Tarq::UIRoot::ScaleMode::Constrained;
  uiRoot->designWidth = 640;
  uiRoot->designHeight = 480;
  uiRoot->fitToHeight = true;
  uiRoot->fitToWidth = false;
  ASSERT_EQ(uiRoot->get_virtualHeight(), 480);
  // As the data folder ships it: an active prefab, whose first copy is enabled before it is
  // under the root.
  m_NoticePrefab->SetActive(true);
  m_NoticePrefab->get_transform()->set_localPosition(VE::Vector3{0.0f, 999.0f, 0.0f});
  Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(0, Record("n1", "Eve"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->hiddenY, (480 + 100) / 2) << "just above the root's top edge";
  EXPECT_EQ(notice->shownY, (480 - 100) / 2 + 2);
  EXPECT_EQ(notice->get_transform()->get_localPosition().y, float(notice->hiddenY));
  Tarq::TweenPosition* slide = notice->get_gameObject()->GetComponentGeneric<Tarq::TweenPosition>();
  ASSERT_TRUE(VE::Present(slide));
  EXPECT_EQ(slide->to.y, float(notice->shownY));
  m_NoticePrefab->SetActive(false);
  VE::Object::DestroyImmediateKeepAssets(uiRoot);  // out of the enabled roots again
}

TEST_F(ServerNotices, ARecordWithoutAnIdOrASubjectShowsNothing) {
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(0, Record(nullptr, "Eve")), nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(0, Record("n1", nullptr)), nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(0, Record("", "Eve")), nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(0, Record("n1", "")), nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(0, nullptr), nullptr);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ServerNotices, EachKindShowsItsButtonsAndCaptionAndAnUnknownKindClearsThePooledCaption) {
  struct Case {
    int kind;
    bool accept;
    bool acceptAction;
    bool secondAction;
  };
  const Case cases[] = {{0, true, true, true},    {1, false, false, false}, {2, true, true, false},
                        {3, false, false, false}, {4, false, false, false}, {5, true, true, true},
                        {7, true, false, false},  {-1, true, false, false}};
  for (const Case& c : cases) {
    Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(c.kind, Record("n1", "Eve", "R5"));
    ASSERT_NE(notice, nullptr) << c.kind;
    EXPECT_EQ(notice->acceptButton->get_activeSelf(), c.accept) << c.kind;
    EXPECT_TRUE(notice->secondButton->get_activeSelf());
    EXPECT_EQ(notice->acceptAction != nullptr, c.acceptAction) << c.kind;
    EXPECT_EQ(notice->secondAction != nullptr, c.secondAction) << c.kind;
    EXPECT_EQ(Text(notice->captionLabel->GetText()), c.kind >= 0 && c.kind <= 5 ? Caption(c.kind) : std::string())
        << c.kind << ": the pooled bar's earlier caption is not kept";
    EXPECT_EQ(Text(notice->idText), "n1");
    EXPECT_EQ(Text(notice->subjectText), "Eve");
    Game::PrefabPool::Release(notice->get_gameObject());
  }
  EXPECT_EQ(Game::PrefabPool::FindEntry(
                S(std::string(game_content::resource_folders::kPrefabs) + game_content::prefabs::kServerNotice))
                ->inactive->get_Count(),
            1)
      << "one pooled bar served every kind";
}

TEST_F(ServerNotices, ServerTextsShowAsTypedAndAreCut) {
  const std::string longName = "[ff0000]Mallory[-] " + std::string(40, 'x');
  Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(3, Record("n1", longName.c_str()));
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->subjectLabel->supportEncoding) << "colour codes show as typed";
  EXPECT_EQ(Text(notice->subjectLabel->GetText()), longName.substr(0, Game::kShownTextLimit));
  EXPECT_EQ(Text(notice->subjectText), longName) << "the record keeps the whole text";
  // A cut never leaves half of a surrogate pair.
  const std::string emoji = std::string(31, 'a') + "\xF0\x9F\x98\x80" + "b";
  notice = Game::ServerNotice::ShowServerNotice(3, Record("n2", emoji.c_str()));
  EXPECT_EQ(Text(notice->subjectLabel->GetText()), std::string(31, 'a'));
}

TEST_F(ServerNotices, SubjectAndCaptionStandTenApartAroundTheMiddleBeforeTheAcceptButton) {
  Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(0, Record("n1", "Eve"));
  ASSERT_NE(notice, nullptr);
  notice->subjectLabel->SetWidth(100);
  notice->captionLabel->SetWidth(80);
  ASSERT_TRUE(notice->subjectLabel->IsVisible());
  notice->LayOut();
  // bgLeft = -300, mid = -50, u = 100 - 50 - 190 / 2 = -45.
  EXPECT_FLOAT_EQ(notice->subjectLabel->get_transform()->get_localPosition().x, -50.0f);
  EXPECT_FLOAT_EQ(notice->captionLabel->get_transform()->get_localPosition().x, -40.0f);
  notice->captionLabel->get_gameObject()->SetActive(false);
  notice->LayOut();
  // An invisible caption counts 0: u = mid + s / 2 - 5 = -5.
  EXPECT_FLOAT_EQ(notice->subjectLabel->get_transform()->get_localPosition().x, -10.0f);
}

TEST_F(ServerNotices, ANoticeLeftAloneClosesAfterTenSecondsAndIsPooledAfterThreeTenths) {
  Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(1, Record("n1", "Eve"));
  ASSERT_NE(notice, nullptr);
  EXPECT_FLOAT_EQ(notice->closeTimer, 10.0f);
  EXPECT_FLOAT_EQ(notice->get_transform()->get_localPosition().y, float(notice->hiddenY)) << "it starts above the edge";
  Tarq::TweenPosition* slide = notice->get_gameObject()->GetComponentGeneric<Tarq::TweenPosition>();
  ASSERT_TRUE(VE::Present(slide));
  EXPECT_FLOAT_EQ(slide->to.y, float(notice->shownY));
  EXPECT_FLOAT_EQ(slide->duration, 0.2f);
  for (int i = 0; i < 99; ++i) notice->Step(0.1f);
  EXPECT_LT(notice->releaseTimer, 0.0f) << "9.9 s: still shown";
  notice->Step(0.2f);
  EXPECT_FLOAT_EQ(notice->releaseTimer, 0.3f) << "closing";
  EXPECT_FLOAT_EQ(slide->to.y, float(notice->hiddenY));
  notice->Step(0.29f);
  EXPECT_TRUE(notice->get_gameObject()->get_activeSelf());
  notice->Step(0.02f);
  EXPECT_FALSE(notice->get_gameObject()->get_activeSelf()) << "back in the pool";
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ServerNotices, ABarClosedByItsButtonGoesBackOnceAndTakesNoSecondClick) {
  Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(1, Record("n1", "Eve"));
  ASSERT_NE(notice, nullptr);
  StoreClick(notice->secondButton);
  EXPECT_FLOAT_EQ(notice->releaseTimer, 0.3f);
  notice->Step(0.1f);
  StoreClick(notice->secondButton);
  EXPECT_NEAR(notice->releaseTimer, 0.2f, 1e-6f) << "the second click does not restart the close";
  notice->Step(0.25f);
  EXPECT_FALSE(notice->get_gameObject()->get_activeSelf());
}

TEST_F(ServerNotices, KindZeroWithAFullFriendListOffersTheFriendListItem) {
  SetFriendCount(20);
  Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(0, Record("n310", "Eve"));
  ASSERT_NE(notice, nullptr);
  StoreClick(notice->acceptButton);
  Game::MessageBox* box = ShownBox();
  ASSERT_NE(box, nullptr) << "the limit message instead of 211";
  EXPECT_EQ(Text(box->label->GetText()), Text(Game::FormatText(game_content::localisation::kFriendLimit, {0})))
      << "formatted with the data tables' friend limit";
  ASSERT_TRUE(ConfirmBox());
  EXPECT_TRUE(m_Purchase->get_gameObject()->get_activeSelf());
  EXPECT_EQ(m_Purchase->itemId, 2);
  EXPECT_NE(m_Purchase->onDone, nullptr);
  // The bar goes back to the pool and serves another notice; the completion still answers the
  // first request.
  notice->Step(0.5f);
  Game::ServerNotice* other = Game::ServerNotice::ShowServerNotice(0, Record("n999", "Zed"));
  ASSERT_EQ(other, notice) << "the pooled bar is reused";
  m_Purchase->onDone->Invoke();
  ASSERT_NE(ShownBox(), nullptr) << "still full: the message again";
}

class ServerNoticesOnline : public ServerNotices {};

TEST_F(ServerNoticesOnline, TheSixNoticeMessagesShowTheirKindsAndTheButtonsAnswer) {
  Connect("game_screens.json");
  m_Peer->Cue("bad_notice");
  m_Peer->Cue("notices");
  ASSERT_TRUE(Frames([&] { return Shown().size() == 6; })) << m_Peer->Log();
  std::vector<int> kinds;
  for (Game::ServerNotice* n : Shown()) kinds.push_back(n->kind);
  EXPECT_EQ(kinds, (std::vector<int>{3, 0, 1, 4, 2, 5})) << "305 310 311 312 330 331, and no half-filled bar";
  std::vector<Game::ServerNotice*> shown = Shown();
  StoreClick(shown[2]->secondButton);  // kind 1: closes, sends nothing
  StoreClick(shown[1]->secondButton);  // kind 0: declines
  StoreClick(shown[5]->acceptButton);  // kind 5: 232
  StoreClick(shown[4]->acceptButton);  // kind 2: 124 with the third value
  ASSERT_TRUE(PeerGot(R"({"data": "n310", "type": 212})")) << m_Peer->Log();
  ASSERT_TRUE(PeerGot(R"({"data": "n331", "type": 232})"));
  ASSERT_TRUE(PeerGot(R"({"data": "R5", "rid": 1, "type": 124})"));
  Settle();
  // Kind 2's accepted answer: the main screen with its fixed notice over it.
  Game::MessageBox* notice = ShownBox();
  ASSERT_NE(notice, nullptr) << "the fixed notice after the accepted invitation";
  EXPECT_EQ(Text(notice->label->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kMainMenuNotice))));
  notice->Close();
  EXPECT_FALSE(PeerHas("n311")) << "kind 1's click sent nothing";
  EXPECT_FALSE(PeerHas(R"("type": 211)"));
  // Kind 0 accepted with room: 211 with the id.
  SetFriendCount(19);
  m_Peer->Cue("notices");
  ASSERT_TRUE(Frames([&] { return Shown().size() == 12; }));
  for (Game::ServerNotice* n : Shown())
    if (n->kind == 0 && n->releaseTimer < 0.0f) StoreClick(n->acceptButton);
  ASSERT_TRUE(PeerGot(R"({"data": "n310", "type": 211})"));
}

TEST_F(ServerNoticesOnline, APurchasedFriendListItemRetriesTheAcceptance) {
  Connect("game_screens.json");
  SetFriendCount(20);
  m_Peer->Cue("notices");
  ASSERT_TRUE(Frames([&] { return Shown().size() == 6; }));
  StoreClick(Shown()[1]->acceptButton);
  ASSERT_TRUE(ConfirmBox());
  ASSERT_EQ(m_Purchase->itemId, 2);
  StoreClick(m_Purchase->buyButton);
  Game::PlayerData::GetInstance()->friendCapacity = 25;  // what the purchase's player record brings
  ASSERT_TRUE(PeerGot(R"({"data": "n310", "type": 211})")) << m_Peer->Log();
  EXPECT_FALSE(m_Purchase->get_gameObject()->get_activeSelf());
}

// A server flooding notices (1,000 of them, then a heartbeat): the client holds 12 bars and 24
// waiting notices, drops the rest with one line; as bars go, the waiting ones come up in turn,
// and once the wait is empty a second flood is told of once more.
TEST_F(ServerNoticesOnline, AFloodOfNoticesIsHeldToTwelveShownAndTwentyFourWaiting) {
  Connect("game_screens.json");
  LogCapture log;
  m_Peer->Cue("notice_flood");
  ASSERT_TRUE(Frames([&] { return m_Client->StatusNumber() == 77; })) << m_Peer->Log().size();
  EXPECT_EQ(Shown().size(), 12u);
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 24);
  EXPECT_EQ(log.Count("further notices are dropped"), 1u) << log.Text().substr(0, 2000);
  int32_t rounds = 0;
  size_t mostShown = 0;
  while (Game::ServerNotice::WaitingCount() > 0 && rounds < 10) {
    ++rounds;
    for (Game::ServerNotice* notice : Shown()) notice->Step(10.5f);
    for (Game::ServerNotice* notice : Shown()) notice->Step(0.5f);
    mostShown = std::max(mostShown, Shown().size());
  }
  EXPECT_EQ(rounds, 2) << "24 waiting come up 12 at a time";
  EXPECT_EQ(mostShown, 12u);
  EXPECT_EQ(Shown().size(), 12u) << "the last 12 are on screen";
  m_Client->Update();
  m_Peer->Cue("notice_flood");
  ASSERT_TRUE(Frames([&] { return log.Count("further notices are dropped") == 2u; }));
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 24);
  EXPECT_EQ(Shown().size(), 12u);
}

class NewsTickers : public StoreScreensTest {
 protected:
  void SetUp() override {
    StoreScreensTest::SetUp();
    VE::GameObject* strip = RuntimeApi::New<VE::GameObject>(S("Ticker"));
    m_Ticker = strip->AddComponentGeneric<Game::NewsTicker>();
    m_Ticker->label = StoreChild(strip, "Label")->AddComponentGeneric<Tarq::UILabel>();
    m_Ticker->label->SetWidth(100);
    m_Ticker->speed = 500.0f;
    m_Ticker->Start();
    Game::ServerClock::s_Cursor = 0;
    Game::ServerClock::GetInstance()->announcements->Clear();
  }
  void Announce(const char* text, int32_t remaining) {
    auto* item = RuntimeApi::New<Game::AnnouncementItem>();
    item->text = S(text);
    item->remaining = remaining;
    Game::ServerClock::GetInstance()->announcements->Add(item);
  }
  float X() const { return m_Ticker->get_transform()->get_localPosition().x; }
  Game::NewsTicker* m_Ticker = nullptr;
};

TEST_F(NewsTickers, EachTextCrossesTheStripBeforeTheNextAndAnEmptyListStopsIt) {
  EXPECT_FLOAT_EQ(X(), 650.0f);
  EXPECT_EQ(m_Ticker->endX, -750);
  m_Ticker->Step(1.0f);
  EXPECT_FLOAT_EQ(X(), 650.0f) << "nothing to show: it stands";
  Announce("[00ff00]first", 1);
  Announce("second", 1);
  m_Ticker->Step(1.0f);
  EXPECT_EQ(Text(m_Ticker->currentText), "[00ff00]first");
  EXPECT_FALSE(m_Ticker->label->supportEncoding);
  EXPECT_FLOAT_EQ(X(), 150.0f);
  m_Ticker->Step(1.0f);
  EXPECT_FLOAT_EQ(X(), -350.0f) << "still crossing";
  EXPECT_EQ(Text(m_Ticker->currentText), "[00ff00]first");
  m_Ticker->Step(1.0f);
  EXPECT_FLOAT_EQ(X(), 650.0f) << "past endX: back to the start";
  EXPECT_EQ(Text(m_Ticker->currentText), "");
  EXPECT_EQ(Text(m_Ticker->label->GetText()), "");
  m_Ticker->Step(0.5f);
  EXPECT_FLOAT_EQ(X(), 400.0f);
  EXPECT_EQ(Text(m_Ticker->currentText), "second");
  for (int i = 0; i < 4; ++i) m_Ticker->Step(1.0f);
  EXPECT_EQ(Text(m_Ticker->currentText), "");
  m_Ticker->Step(1.0f);
  EXPECT_FLOAT_EQ(X(), 650.0f) << "the list is spent";
}

}  // namespace
}  // namespace game_screens_tests
