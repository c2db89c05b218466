// The server notices: their resting places, the kinds' buttons, captions and answers, the
// layout around the accept button, the ten seconds and the pool, server texts shown plainly,
// one bar at a time and no repeat of one shown or waiting, the requests and gifts pending until
// answered, the full friend list's road through the purchase dialog, and the six notice messages
// of the loopback game server; the news ticker's one text at a time.
//
// Sections: The fixture; Placing and showing a bar; One bar at a time and the pending requests; The
// loopback game server's notices; The news ticker.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Game/Online/CustomRoomState.h"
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

// --- The fixture ---------------------------------------------------------------------------------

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
  /// The bar on screen, or none.
  Game::ServerNotice* Current() const {
    std::vector<Game::ServerNotice*> shown = Shown();
    return shown.empty() ? nullptr : shown.back();
  }
  /// Lets the bar go (its close and the pool's delay), as its own button or its ten seconds do.
  static void PassOver(Game::ServerNotice* notice) {
    notice->Close();
    notice->Step(0.31f);
  }
  /// The pending requests and gifts as "kind:id:subject".
  static std::vector<std::string> Pending() {
    std::vector<std::string> out;
    auto* pending = Game::ServerNotice::PendingNotices();
    for (int32_t i = 0; i < pending->get_Count(); ++i) {
      Game::WaitingNotice* notice = pending->get_Item(i);
      out.push_back(std::to_string(int32_t(notice->kind)) + ":" + Text(notice->id) + ":" + Text(notice->subject));
    }
    return out;
  }
  static std::string Caption(int kind) {
    return Text(Tarq::Localization::Get(S("notice_caption_" + std::to_string(kind))));
  }
  Game::PurchaseDialog* m_Purchase = nullptr;
  VE::GameObject* m_NoticePrefab = nullptr;
};

// --- Placing and showing a bar -------------------------------------------------------------------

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
  Game::ServerNotice* notice =
      Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n1", "Eve"));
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
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record(nullptr, "Eve")), nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n1", nullptr)), nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("", "Eve")), nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n1", "")), nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, nullptr), nullptr);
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
    Game::ServerNotice* notice =
        Game::ServerNotice::ShowServerNotice(Game::NoticeKind(c.kind), Record("n1", "Eve", "R5"));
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
  Game::ServerNotice* notice =
      Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendAccepted, Record("n1", longName.c_str()));
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->subjectLabel->supportEncoding) << "colour codes show as typed";
  EXPECT_EQ(Text(notice->subjectLabel->GetText()), longName.substr(0, Game::kShownTextLimit));
  EXPECT_EQ(Text(notice->subjectText), longName) << "the record keeps the whole text";
  PassOver(notice);
  // A cut never leaves half of a surrogate pair.
  const std::string emoji = std::string(31, 'a') + "\xF0\x9F\x98\x80" + "b";
  notice = Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendAccepted, Record("n2", emoji.c_str()));
  EXPECT_EQ(Text(notice->subjectLabel->GetText()), std::string(31, 'a'));
}

TEST_F(ServerNotices, SubjectAndCaptionStandTenApartAroundTheMiddleBeforeTheAcceptButton) {
  Game::ServerNotice* notice =
      Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n1", "Eve"));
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
  Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Message, Record("n1", "Eve"));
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
  Game::ServerNotice* notice = Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Message, Record("n1", "Eve"));
  ASSERT_NE(notice, nullptr);
  StoreClick(notice->secondButton);
  EXPECT_FLOAT_EQ(notice->releaseTimer, 0.3f);
  notice->Step(0.1f);
  StoreClick(notice->secondButton);
  EXPECT_NEAR(notice->releaseTimer, 0.2f, 1e-6f) << "the second click does not restart the close";
  notice->Step(0.25f);
  EXPECT_FALSE(notice->get_gameObject()->get_activeSelf());
}

// Bars resting in one place would take a click meant for the one drawn on top: one is shown,
// the others come in their order as it goes, and what a click reaches is the bar on screen.
// --- One bar at a time and the pending requests --------------------------------------------------

TEST_F(ServerNotices, BarsComeOneAtATimeInTheirOrderAsTheOneOnScreenGoes) {
  Game::ServerNotice* first =
      Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n1", "Eve"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Gift, Record("g1", "Fay")), nullptr) << "it waits";
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Message, Record("m1", "Gus")), nullptr);
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 2);
  EXPECT_EQ(Shown().size(), 1u);
  StoreClick(first->secondButton);
  EXPECT_EQ(Current(), first) << "closing, it keeps its place until it is pooled";
  first->Step(0.31f);
  Game::ServerNotice* next = Current();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->kind, Game::NoticeKind::Gift);
  EXPECT_EQ(Text(next->idText), "g1");
  EXPECT_EQ(Shown().size(), 1u);
  // Left alone it goes after its ten seconds, and the last one comes.
  for (int i = 0; i < 101; ++i) next->Step(0.1f);
  next->Step(0.31f);
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Text(Current()->idText), "m1");
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 0);
}

TEST_F(ServerNotices, ARepeatOfANoticeOnScreenOrWaitingIsNotShownTwice) {
  ASSERT_NE(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n1", "Eve")), nullptr);
  EXPECT_EQ(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n1", "Eve")), nullptr);
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 0) << "the one on screen answers both";
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Message, Record("m1", "Gus"));
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Message, Record("m1", "Gus"));
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 1) << "one of them waits";
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Message, Record("n1", "Eve"));
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 2) << "another kind of the same id is a notice of its own";
  EXPECT_EQ(Pending(), std::vector<std::string>{"0:n1:Eve"}) << "one pending request of it";
  // Once its bar went, the same notice is shown again.
  PassOver(Current());
  PassOver(Current());
  PassOver(Current());
  EXPECT_NE(Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n1", "Eve")), nullptr);
  EXPECT_EQ(Pending(), std::vector<std::string>{"0:n1:Eve"});
}

// A friend request, gift or room invitation stays pending, for the friends panel to list,
// however its bar went (its ten seconds, or passed over) until the player answers it, on its bar
// or elsewhere; its answer drops its bar; the session's end forgets every one.
TEST_F(ServerNotices, RequestsGiftsAndInvitationsStayPendingUntilAnsweredAndTheSessionsEndForgetsThem) {
  int32_t changes = 0;
  Game::ServerNotice::pendingChanged = System::MakeCallableDelegate<System::Action>([&] { ++changes; });
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n1", "Eve"));
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Gift, Record("g1", "Fay"));
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Message, Record("m1", "Gus"));
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::RoomInvitation, Record("r1", "Hal", "R5"));
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Gift, Record("g2", "Ida"));
  EXPECT_EQ(Pending(), (std::vector<std::string>{"0:n1:Eve", "5:g1:Fay", "2:r1:Hal", "5:g2:Ida"}))
      << "requests, gifts and invitations; no message";
  EXPECT_EQ(changes, 4);
  PassOver(Current());  // n1 passed over, not answered
  EXPECT_EQ(Text(Current()->idText), "g1");
  EXPECT_EQ(Pending().size(), 4u);
  Game::ServerNotice::Answer(Game::NoticeKind::Gift, S("g1"), true);  // elsewhere: its bar goes
  EXPECT_FLOAT_EQ(Current()->releaseTimer, 0.3f);
  EXPECT_EQ(Pending(), (std::vector<std::string>{"0:n1:Eve", "2:r1:Hal", "5:g2:Ida"}));
  Game::ServerNotice::Answer(Game::NoticeKind::Gift, S("g2"), false);  // a waiting one: it no longer comes
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 2);
  Current()->Step(0.31f);
  EXPECT_EQ(Text(Current()->idText), "m1");
  Game::ServerNotice::Answer(Game::NoticeKind::FriendRequest, S("n1"), false);
  Game::ServerNotice::Answer(Game::NoticeKind::RoomInvitation, S("r1"), false);  // declined: only forgotten
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(changes, 8);
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n2", "Jo"));
  Game::ServerNotice* shown = Current();
  Game::ServerNotice::ForgetSession();
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 0);
  EXPECT_FLOAT_EQ(shown->releaseTimer, 0.3f) << "the session's bar goes";
  EXPECT_EQ(changes, 10);
  Game::ServerNotice::pendingChanged = nullptr;
}

// A room invitation missed on its bar stays listed until its room closes (the server withdraws
// it); the inviter's invitation into another room replaces the earlier one, bar and all, so an
// OK joins the room the inviter is in.
TEST_F(ServerNotices, AnInvitationIsPendingUntilItsRoomClosesAndANewerRoomReplacesIt) {
  Game::ServerNotice* first =
      Game::ServerNotice::ShowServerNotice(Game::NoticeKind::RoomInvitation, Record("P1", "Ann", "R5"));
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 110; ++i) first->Step(0.1f);  // missed: its ten seconds and the pool's delay
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(Pending(), std::vector<std::string>{"2:P1:Ann"}) << "listed after its bar went";
  Game::ServerNotice* again =
      Game::ServerNotice::ShowServerNotice(Game::NoticeKind::RoomInvitation, Record("P1", "Ann", "R5"));
  ASSERT_NE(again, nullptr) << "a repeat after its bar went shows again";
  Game::ServerNotice* newer =
      Game::ServerNotice::ShowServerNotice(Game::NoticeKind::RoomInvitation, Record("P1", "Ann", "R6"));
  EXPECT_TRUE(again->answered) << "the earlier room's bar goes";
  EXPECT_FLOAT_EQ(again->releaseTimer, 0.3f);
  EXPECT_EQ(newer, nullptr) << "the newer one waits for the bar to go";
  again->Step(0.31f);
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Text(Current()->valueText), "R6");
  EXPECT_EQ(Pending(), std::vector<std::string>{"2:P1:Ann"}) << "one invitation of the inviter";
  EXPECT_EQ(
      Text(Game::ServerNotice::PendingNotices()->get_Item(0)->record->get_Item(S(game_content::notice_record::kValue))),
      "R6");
  Game::ServerNotice::Withdraw(Game::NoticeKind::RoomInvitation, Record(nullptr, nullptr, "R5"));
  EXPECT_EQ(Pending().size(), 1u) << "the earlier room's close withdraws nothing listed";
  Game::ServerNotice* bar = Current();
  Game::ServerNotice::Withdraw(Game::NoticeKind::RoomInvitation, Record(nullptr, nullptr, "R6"));
  EXPECT_TRUE(Pending().empty()) << "its room closed";
  EXPECT_FLOAT_EQ(bar->releaseTimer, 0.3f) << "its bar goes";
}

// A bar sliding away after its ten seconds is still drawn where the player clicks: the click
// answers it; a bar answered once takes no second answer.
TEST_F(ServerNotices, AClickOnABarSlidingAwayAfterItsTimeAnswersIt) {
  Game::ServerNotice* bar = Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Gift, Record("g1", "Fay"));
  ASSERT_NE(bar, nullptr);
  for (int i = 0; i < 101; ++i) bar->Step(0.1f);
  ASSERT_GE(bar->releaseTimer, 0.0f) << "sliding away";
  StoreClick(bar->secondButton);
  EXPECT_TRUE(Pending().empty()) << "the click declined the gift";
  Game::ServerNotice::ShowServerNotice(Game::NoticeKind::Gift, Record("g2", "Gus"));
  StoreClick(bar->acceptButton);
  EXPECT_EQ(Pending(), std::vector<std::string>{"5:g2:Gus"}) << "the answered bar answers nothing more";
}

TEST_F(ServerNotices, KindZeroWithAFullFriendListOffersTheFriendListItem) {
  SetFriendCount(20);
  Game::ServerNotice* notice =
      Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n310", "Eve"));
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
  EXPECT_EQ(Pending(), std::vector<std::string>{"0:n310:Eve"}) << "held back, the request is still to answer";
  // The bar goes back to the pool and serves another notice; the completion still answers the
  // first request.
  notice->Step(0.5f);
  Game::ServerNotice* other =
      Game::ServerNotice::ShowServerNotice(Game::NoticeKind::FriendRequest, Record("n999", "Zed"));
  ASSERT_EQ(other, notice) << "the pooled bar is reused";
  m_Purchase->onDone->Invoke();
  ASSERT_NE(ShownBox(), nullptr) << "still full: the message again";
  EXPECT_EQ(Pending(), (std::vector<std::string>{"0:n310:Eve", "0:n999:Zed"}));
}

// The room invitation's join answered with the room: the player is in it, and its screen opens.
TEST_F(ServerNotices, AnInvitationsJoinNamingItsRoomOpensTheRoomsScreen) {
  VE::GameObject* room = StoreChild(m_Root, game_content::screens::kCustomRoom);
  room->SetActive(false);
  Game::CustomRoomState::GetInstance()->roomId = S("R5");
  Game::ServerNotice::OnInvitationJoined();
  EXPECT_TRUE(room->get_activeSelf());
  EXPECT_EQ(ShownBox(), nullptr) << "the room itself, not the main page's notice";
  Game::CustomRoomState::GetInstance()->Reset();
}

// --- The loopback game server's notices ----------------------------------------------------------

class ServerNoticesOnline : public ServerNotices {
 protected:
  /// The scenario's six notices all arrived, the first on screen and the other five waiting:
  /// they come in over the socket a frame or more apart, however busy the machine is.
  bool NoticesIn() {
    return Frames([&] {
      return Current() && Current()->kind == Game::NoticeKind::FriendAccepted &&
             Game::ServerNotice::WaitingCount() == 5;
    });
  }
};

TEST_F(ServerNoticesOnline, TheSixNoticeMessagesShowTheirKindsAndTheButtonsAnswer) {
  Connect("game_screens.json");
  m_Peer->Cue("bad_notice");
  m_Peer->Cue("notices");
  ASSERT_TRUE(Frames([&] { return Current() && Game::ServerNotice::WaitingCount() == 5; })) << m_Peer->Log();
  // 305 310 311 312 330 331 come in turn, no half-filled bar among them; each is answered or
  // passed over and the next comes.
  std::vector<int> kinds;
  for (int turn = 0; turn < 6; ++turn) {
    Game::ServerNotice* notice = Current();
    ASSERT_NE(notice, nullptr) << turn;
    kinds.push_back(int32_t(notice->kind));
    const bool accept = notice->kind == Game::NoticeKind::RoomInvitation || notice->kind == Game::NoticeKind::Gift;
    // The invitation's accept sends 124 with the third value, the gift's 232; the friend request's
    // second button declines, the others' do nothing.
    StoreClick(accept ? notice->acceptButton : notice->secondButton);
    notice->Step(0.31f);
  }
  EXPECT_EQ(kinds, (std::vector<int>{3, 0, 1, 4, 2, 5}));
  ASSERT_TRUE(PeerGot(R"({"data": "n310", "type": 212})")) << m_Peer->Log();
  ASSERT_TRUE(PeerGot(R"({"data": "n331", "type": 232})"));
  ASSERT_TRUE(PeerGot(R"({"data": "R5", "rid": 1, "type": 124})"));
  Settle();
  // Kind 2's accepted answer names no room: the main screen with its fixed notice over it.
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
  ASSERT_TRUE(NoticesIn()) << m_Peer->Log();
  PassOver(Current());
  ASSERT_EQ(Current()->kind, Game::NoticeKind::FriendRequest);
  StoreClick(Current()->acceptButton);
  ASSERT_TRUE(PeerGot(R"({"data": "n310", "type": 211})"));
}

TEST_F(ServerNoticesOnline, APurchasedFriendListItemRetriesTheAcceptance) {
  Connect("game_screens.json");
  SetFriendCount(20);
  m_Peer->Cue("notices");
  ASSERT_TRUE(NoticesIn()) << m_Peer->Log();
  PassOver(Current());
  StoreClick(Current()->acceptButton);
  ASSERT_TRUE(ConfirmBox());
  ASSERT_EQ(m_Purchase->itemId, 2);
  StoreClick(m_Purchase->buyButton);
  Game::PlayerData::GetInstance()->friendCapacity = 25;  // what the purchase's player record brings
  ASSERT_TRUE(PeerGot(R"({"data": "n310", "type": 211})")) << m_Peer->Log();
  EXPECT_FALSE(m_Purchase->get_gameObject()->get_activeSelf());
  m_Peer->Cue("acceptance_granted");
  ASSERT_TRUE(Frames([&] { return Pending().size() == 2u; }));
  EXPECT_EQ(Pending(), (std::vector<std::string>{"2:n330:Hal", "5:n331:Ida"}))
      << "the request answered; the invitation and the gift still to answer";
}

// The acceptance (211, no request id) that the servers refuse (the requester's list is full):
// the server's text says why in a box, and the request stays pending where it was, for the
// friends panel to list and the player to answer again; the bar that was answered goes. Its
// friendship granted later (the new friend in the player record) answers it.
TEST_F(ServerNoticesOnline, ARefusedAcceptanceSaysWhyAndTheRequestStaysPending) {
  Connect("game_screens.json");
  Game::OnlineHooks::showMessageBox = System::MakeCallableDelegate<Game::OnlineMessageBoxHook>(
      [](ManagedString* text) { Game::MessageBox::ShowMessageBox(text, nullptr, nullptr); });
  SetFriendCount(19);
  m_Peer->Cue("notices");
  ASSERT_TRUE(NoticesIn()) << m_Peer->Log();
  PassOver(Current());
  Game::ServerNotice* bar = Current();
  ASSERT_EQ(bar->kind, Game::NoticeKind::FriendRequest);
  StoreClick(bar->acceptButton);
  ASSERT_TRUE(PeerGot(R"({"data": "n310", "type": 211})")) << m_Peer->Log();
  EXPECT_FLOAT_EQ(bar->releaseTimer, 0.3f) << "the answered bar goes";
  EXPECT_EQ(Pending(), (std::vector<std::string>{"0:n310:Eve", "2:n330:Hal", "5:n331:Ida"}))
      << "pending until the answer";
  m_Peer->Cue("acceptance_refused");
  ASSERT_TRUE(Frames([&] { return ShownBox() != nullptr; })) << m_Peer->Log();
  EXPECT_EQ(Text(ShownBox()->label->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFriendTheirListFull))));
  EXPECT_EQ(Pending(), (std::vector<std::string>{"0:n310:Eve", "2:n330:Hal", "5:n331:Ida"}))
      << "still to answer, in its place";
  ASSERT_TRUE(ConfirmBox());
  Game::ServerNotice::Answer(Game::NoticeKind::FriendRequest, S("n310"), true);  // again, from the friends panel
  ASSERT_TRUE(Frames([&] {
    const std::string log = m_Peer->Log();
    const std::string sent = R"({"data": "n310", "type": 211})";
    return log.find(sent) != log.rfind(sent);
  }));
  m_Peer->Cue("acceptance_granted");
  ASSERT_TRUE(Frames([&] { return Pending().size() == 2u; }));
  EXPECT_EQ(Pending(), (std::vector<std::string>{"2:n330:Hal", "5:n331:Ida"}));
  EXPECT_TRUE(Game::PlayerData::GetInstance()->friends->ContainsKey(S("n310")));
  EXPECT_EQ(ShownBox(), nullptr);
}

// A server flooding notices (1,000 of them, then a heartbeat): the client holds one bar and 24
// waiting notices, drops the rest with one line; as the bar goes, the waiting ones come up in
// turn, the wait's emptying tells how many were dropped, and a second flood is told of once more.
TEST_F(ServerNoticesOnline, AFloodOfNoticesIsHeldToOneShownAndTwentyFourWaiting) {
  Connect("game_screens.json");
  LogCapture log;
  m_Peer->Cue("notice_flood");
  ASSERT_TRUE(Frames([&] { return m_Client->StatusNumber() == 77; })) << m_Peer->Log().size();
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 24);
  EXPECT_EQ(log.Count("further notices are dropped"), 1u) << log.Text().substr(0, 2000);
  int32_t rounds = 0;
  size_t mostShown = 0;
  while (Game::ServerNotice::WaitingCount() > 0 && rounds < 30) {
    ++rounds;
    for (Game::ServerNotice* notice : Shown()) notice->Step(10.5f);
    for (Game::ServerNotice* notice : Shown()) notice->Step(0.5f);
    mostShown = std::max(mostShown, Shown().size());
  }
  EXPECT_EQ(rounds, 24) << "24 waiting come up one at a time";
  EXPECT_EQ(mostShown, 1u);
  EXPECT_EQ(Text(Current()->idText), "f1-24") << "the last kept one is on screen";
  EXPECT_EQ(log.Count("Server notices: 975 notices were dropped, more than the bar shows"), 1u) << log.Text();
  m_Client->Update();
  m_Peer->Cue("notice_flood");
  ASSERT_TRUE(Frames([&] { return log.Count("further notices are dropped") == 2u; }));
  EXPECT_EQ(Game::ServerNotice::WaitingCount(), 24);
  EXPECT_EQ(Shown().size(), 1u);
}

// --- The news ticker -----------------------------------------------------------------------------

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
