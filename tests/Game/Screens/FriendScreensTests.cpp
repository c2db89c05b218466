// The friends panel and its rows: order by status and name, badges, the actions each status
// and mode shows, the recent-action tables and their expiry, removal with its confirmation,
// rows rebuilt through the prefab pool, the pending requests and gifts answered from their rows,
// the gifts-left line in the current language; the add-friend panel's tabs and its requests
// against the loopback game server (sent, already requested, list full, empty).
// Sections: the panel and its rows; the add-friend panel.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Game/Screens/AddFriendPanel.h"
#include "Managed/Engine/Physics.h"
#include "Game/Screens/FriendsScreen.h"
#include "Game/Screens/HomeScreen.h"
#include "Game/Screens/MainScreen.h"
#include "Game/Screens/PurchaseDialog.h"
#include "Game/Screens/ServerNotice.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Interaction/UITable.h"
#include "Managed/Engine/Application.h"
#include "Runtime/Player/ScreenManager.h"
#include "tests/Game/Screens/StoreScreensTestSupport.h"

namespace game_screens_tests {
namespace {
using LooseMap = System::Collections::Generic::Dictionary<ManagedString*, ManagedObject*>;

// --- the panel and its rows ----------------------------------------------------------------------

class FriendScreens : public StoreScreensTest {
 protected:
  // Builds the friends panel by hand in place of its prefab: each label, button and template the
  // panel reads is wired before OpenPanel activates it. The base fixture comes first because it
  // supplies m_Root, the parent of the screens made here.
  void SetUp() override {
    StoreScreensTest::SetUp();
    // Edit mode and the tables of recent invitations, second actions and requests are static
    // members, so without this a test would inherit what an earlier one left in them.
    Game::FriendsScreen::ForgetState();
    Game::ServerNotice::ForgetRunState();
    VE::GameObject* panel = RuntimeApi::New<VE::GameObject>(S(game_content::screens::kFriends));
    // Inactive until OpenPanel, so the component is not switched on while its fields are still
    // null.
    panel->SetActive(false);
    panel->get_transform()->SetParent(m_Root->get_transform(), false);
    m_Panel = panel->AddComponentGeneric<Game::FriendsScreen>();
    m_Panel->table = StoreChild(panel, "Table")->AddComponentGeneric<Tarq::UITable>();
    m_Panel->countLabel = StoreChild(panel, "Count")->AddComponentGeneric<Tarq::UILabel>();
    m_Panel->capacityLabel = StoreChild(panel, "Capacity")->AddComponentGeneric<Tarq::UILabel>();
    VE::GameObject* edit = StoreChild(panel, "Edit");
    m_Panel->editButton = edit->AddComponentGeneric<Tarq::UIButton>();
    m_Panel->editLabel = StoreChild(edit, "Label")->AddComponentGeneric<Tarq::UILabel>();
    m_Panel->addButton = StoreChild(panel, "Add");
    m_Panel->secondScreenButton = StoreChild(panel, "Share");
    m_Panel->hideButton = StoreChild(panel, "Hide");
    m_Panel->rowTemplate = MakeRowTemplate();
    for (const char* name :
         {game_content::screens::kMatchmaking, game_content::screens::kCustomRoom, game_content::screens::kAddFriend}) {
      VE::GameObject* other = RuntimeApi::New<VE::GameObject>(S(name));
      other->SetActive(false);
      other->get_transform()->SetParent(m_Root->get_transform(), false);
    }
    // The dialog that confirming the full-list message is expected to open; it starts inactive so
    // that an active object later proves it was opened.
    VE::GameObject* purchase = RuntimeApi::New<VE::GameObject>(S(game_content::screens::kPurchase));
    purchase->SetActive(false);
    purchase->get_transform()->SetParent(m_Root->get_transform(), false);
    m_Purchase = purchase->AddComponentGeneric<Game::PurchaseDialog>();
    m_Purchase->buyButton = StoreChild(purchase, "Buy");
  }
  void TearDown() override {
    // The same clearing as in SetUp, done while the base fixture is still up, so that no static
    // table outlives the objects of this test.
    Game::FriendsScreen::ForgetState();
    Game::ServerNotice::ForgetRunState();
    StoreScreensTest::TearDown();
  }
  // Makes a row button on a child object of its own, so that hiding one action leaves the others
  // alone; Shown relies on this when it reads the active flag per button.
  static Tarq::UIButton* Button(VE::GameObject* parent, const char* name) {
    VE::GameObject* object = StoreChild(parent, name);
    object->AddComponentGeneric<VE::BoxCollider>();
    return object->AddComponentGeneric<Tarq::UIButton>();
  }
  // The row the panel makes its entries from. It hangs under no parent and stays inactive, so it
  // is never counted by Rows, which looks only at the table's children.
  VE::GameObject* MakeRowTemplate() {
    VE::GameObject* row = RuntimeApi::New<VE::GameObject>(S("FriendRow"));
    row->SetActive(false);
    Game::FriendEntry* entry = row->AddComponentGeneric<Game::FriendEntry>();
    entry->nameLabel = StoreChild(row, "Name")->AddComponentGeneric<Tarq::UILabel>();
    entry->statusLabel = StoreChild(row, "Status")->AddComponentGeneric<Tarq::UILabel>();
    entry->inviteButton = Button(row, "Invite");
    entry->joinButton = Button(row, "Join");
    entry->removeButton = Button(row, "Remove");
    entry->secondButton = Button(row, "Second");
    entry->acceptButton = Button(row, "Accept");
    entry->declineButton = Button(row, "Decline");
    entry->gradeSprite = StoreChild(row, "Grade")->AddComponentGeneric<Tarq::UISprite>();
    entry->frameSprite = StoreChild(row, "Frame")->AddComponentGeneric<Tarq::UISprite>();
    return row;
  }
  // Replaces the player's whole friend map; each tuple is id, name, status and grade. The join
  // code is made from the id, so friend "Join" gets "J-Join", which lets a test tell a code from
  // an id in a packet. With the panel already open, Rebuild must follow for the rows to match the
  // new map.
  void SetFriends(const std::vector<std::tuple<std::string, std::string, int32_t, int32_t>>& friends) {
    auto* map = RuntimeApi::New<LooseMap>();
    for (const auto& [id, name, status, grade] : friends)
      map->set_Item(S(id), FriendRecord(id, name, status, grade, "J-" + id));
    Game::PlayerData::GetInstance()->friends = map;
  }
  // Activates the panel and drives its start and first step by hand. Step takes the current time,
  // the same clock the recent-action tables are aged by, so zero lets nothing expire while the
  // pending layout is carried out.
  void OpenPanel() {
    m_Panel->get_gameObject()->SetActive(true);
    m_Panel->Start();
    m_Panel->Step(0.0f);
  }
  /// The active rows in the table's order after a layout.
  std::vector<Game::FriendEntry*> Rows() const {
    std::vector<Game::FriendEntry*> out;
    auto* list = m_Panel->table->GetChildList();
    // Children without a FriendEntry are skipped, so the result holds rows only, in the order the
    // table lists them.
    for (int32_t i = 0; i < list->get_Count(); ++i)
      if (Game::FriendEntry* row = list->get_Item(i)->get_gameObject()->GetComponentGeneric<Game::FriendEntry>();
          VE::Present(row))
        out.push_back(row);
    return out;
  }
  // Looks a row up by its id, which for a pending notice is the notice's sender id such as "n310".
  // Returns null when no such row is listed, and searches afresh on each call, so it stays right
  // after a rebuild.
  Game::FriendEntry* Row(const char* id) const {
    for (Game::FriendEntry* row : Rows())
      if (Text(row->friendId) == id) return row;
    return nullptr;
  }
  // Condenses a row's six buttons into a string in the fixed order I, J, R, S, A, D. A hidden
  // button adds nothing, an enabled one its capital and a disabled one the small letter: 'I' is 73
  // and 73 + 32 is 105, 'i'. An invited friend's row thus reads "i" and a row without actions
  // reads "".
  static std::string Shown(Game::FriendEntry* row) {
    std::string out;
    const std::pair<Tarq::UIButton*, char> buttons[] = {{row->inviteButton, 'I'}, {row->joinButton, 'J'},
                                                        {row->removeButton, 'R'}, {row->secondButton, 'S'},
                                                        {row->acceptButton, 'A'}, {row->declineButton, 'D'}};
    for (const auto& [button, letter] : buttons) {
      if (!button->get_gameObject()->get_activeSelf()) continue;
      out += button->get_isEnabled() ? letter : char(letter + 32);
    }
    return out;
  }
  // Owned by the scene under m_Root; the fixture only points at it.
  Game::FriendsScreen* m_Panel = nullptr;
  Game::PurchaseDialog* m_Purchase = nullptr;
};

TEST_F(FriendScreens, OnlineThenJoinableThenOfflineAndEqualStatusesByName) {
  // The input is out of order on purpose. Status 1 (Al, bob) comes before 5 (Cat) and 0 (amy,
  // Zoe), and "amy" before "Zoe" shows that case is ignored, since by character code 'Z' (90)
  // would precede 'a' (97).
  SetFriends({{"F1", "Zoe", 0, 5}, {"F2", "bob", 1, 5}, {"F3", "Cat", 5, 5}, {"F4", "Al", 1, 5}, {"F5", "amy", 0, 5}});
  OpenPanel();
  std::vector<std::string> names;
  for (Game::FriendEntry* row : Rows()) names.push_back(Text(row->friendName));
  EXPECT_EQ(names, (std::vector<std::string>{"Al", "bob", "Cat", "amy", "Zoe"}));
  // Status 5 counts as online too: Al, bob and Cat make 3, while the label's count of 5 out of 20
  // includes the offline friends.
  EXPECT_EQ(Game::FriendsScreen::OnlineFriendCount(), 3);
  EXPECT_EQ(Game::FriendsScreen::FriendCount(), 5);
  EXPECT_EQ(Text(m_Panel->countLabel->GetText()),
            Text(Game::FormatText(game_content::localisation::kFriendsCount, {5, 20})));
}

TEST_F(FriendScreens, BadgesShowTheGradeFromOneThousandUpAndOfflineFriendsThePlainFrame) {
  SetFriends({{"F1", "A", 1, 999}, {"F2", "B", 1, 1000}, {"F3", "C", 5, 1234}, {"F4", "D", 0, 2000}});
  OpenPanel();
  // Grades below 1000 have no badge of their own: 999 falls back to badge_1001, while 1000 is the
  // first grade to show itself.
  EXPECT_EQ(Text(Row("F1")->gradeSprite->GetSpriteName()), "badge_1001");
  EXPECT_EQ(Text(Row("F2")->gradeSprite->GetSpriteName()), "badge_1000");
  EXPECT_EQ(Text(Row("F3")->gradeSprite->GetSpriteName()), "badge_1234");
  EXPECT_EQ(Text(Row("F1")->frameSprite->GetSpriteName()), game_content::sprites::kFriendFrameGraded);
  EXPECT_EQ(Row("F1")->frameSprite->GetWidth(), 94);
  EXPECT_EQ(Row("F1")->frameSprite->GetHeight(), 84);
  // Being offline wins over the grade: 2000 would earn a badge, but status 0 leaves the sprite
  // name empty, takes the plain square frame and dims the name to half brightness.
  Game::FriendEntry* offline = Row("F4");
  EXPECT_EQ(Text(offline->gradeSprite->GetSpriteName()), "");
  EXPECT_EQ(Text(offline->frameSprite->GetSpriteName()), game_content::sprites::kFriendFramePlain);
  EXPECT_EQ(offline->frameSprite->GetWidth(), 90);
  EXPECT_EQ(offline->frameSprite->GetHeight(), 90);
  EXPECT_FLOAT_EQ(offline->nameLabel->GetColor().r, 0.5f);
  EXPECT_FLOAT_EQ(Row("F1")->nameLabel->GetColor().r, 1.0f);
}

TEST_F(FriendScreens, EachStatusAndModeShowsItsActions) {
  // One friend per status, so a single refresh shows a whole line of the table below. Status 3
  // offers nothing outside edit mode, even though the friend is not offline.
  SetFriends({{"On", "A", 1, 1}, {"Join", "B", 5, 1}, {"Off", "C", 0, 1}, {"Busy", "D", 3, 1}});
  OpenPanel();
  VE::GameObject* matchmaking = Game::PrefabPool::FindChildByName(m_Root, S(game_content::screens::kMatchmaking));
  VE::GameObject* room = Game::PrefabPool::FindChildByName(m_Root, S(game_content::screens::kCustomRoom));
  // The three switches are edit mode, the matchmaking screen being open and the custom room being
  // open; the strings are what Shown must give for each of the four friends.
  struct Case {
    bool edit, blocking, inviting;
    const char *on, *join, *off, *busy;
  };
  // I invite, J join, R remove, S second action; lower case: shown but disabled.
  const Case cases[] = {{false, false, false, "S", "J", "", ""},
                        {false, false, true, "I", "", "", ""},
                        {false, true, false, "", "", "", ""},
                        {false, true, true, "", "", "", ""},
                        {true, false, true, "R", "R", "R", "R"}};
  // The cases fix the precedence. An open matchmaking screen hides the actions even with the room
  // open, an open room swaps the second action for an invitation and takes Join away, and edit
  // mode leaves only Remove, whatever the status.
  for (const Case& c : cases) {
    Game::FriendsScreen::editMode = c.edit;
    matchmaking->SetActive(c.blocking);
    room->SetActive(c.inviting);
    // Switching a screen or the static flag does not touch the rows by itself here; the refresh is
    // what reads the new state.
    m_Panel->RefreshRows();
    EXPECT_EQ(Shown(Row("On")), c.on) << c.edit << c.blocking << c.inviting;
    EXPECT_EQ(Shown(Row("Join")), c.join) << c.edit << c.blocking << c.inviting;
    EXPECT_EQ(Shown(Row("Off")), c.off);
    EXPECT_EQ(Shown(Row("Busy")), c.busy);
  }
}

TEST_F(FriendScreens, AnInvitedFriendsButtonStaysDisabledUntilItsAgeLimitPassedAndTheRowRefreshes) {
  SetFriends({{"On", "A", 1, 1}});
  OpenPanel();
  Game::PrefabPool::FindChildByName(m_Root, S(game_content::screens::kCustomRoom))->SetActive(true);
  m_Panel->RefreshRows();
  ASSERT_EQ(Shown(Row("On")), "I");
  StoreClick(Row("On")->inviteButton->get_gameObject());
  EXPECT_EQ(Shown(Row("On")), "i");
  // The register keeps the time of sending under the friend's id. The test ages the entry from
  // this value rather than waiting, so its result does not depend on the real clock.
  const float sent = Game::FriendsScreen::invitations->get_Item(S("On"));
  auto* table = Game::FriendsScreen::invitations;
  // Just inside the limit: 29.9 seconds is less than 30, so the entry stays and a refreshed row
  // keeps its button disabled.
  Game::FriendsScreen::ExpireRecent(table, 30.0f, sent + 29.9f);
  EXPECT_TRUE(table->ContainsKey(S("On")));
  m_Panel->RefreshRows();
  EXPECT_EQ(Shown(Row("On")), "i");
  // The limit itself counts as expired. Dropping the entry changes only the table, so the row
  // shows the old state until RefreshRows reads the table again.
  Game::FriendsScreen::ExpireRecent(table, 30.0f, sent + 30.0f);
  EXPECT_FALSE(table->ContainsKey(S("On"))) << "at least the limit older: gone";
  EXPECT_EQ(Shown(Row("On")), "i") << "until the row is refreshed";
  m_Panel->RefreshRows();
  EXPECT_EQ(Shown(Row("On")), "I");
}

// The second actions left are the player record's second account counter; the first is the
// daily reward's day, which says nothing here.
TEST_F(FriendScreens, TheSecondActionWithNoneLeftOnlySaysSo) {
  SetFriends({{"On", "A", 1, 1}});
  // The two counters differ so that reading the wrong one would show: with A taken for the number
  // left, 5 would let the action through and no message would appear.
  Game::PlayerData::GetInstance()->accountCounterA = 5;
  Game::PlayerData::GetInstance()->accountCounterB = 0;
  OpenPanel();
  StoreClick(Row("On")->secondButton->get_gameObject());
  ASSERT_NE(ShownBox(), nullptr);
  EXPECT_EQ(Text(ShownBox()->label->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFriendNoneLeft))));
  // A refused action must not enter the register, or the button would be disabled as if something
  // had been sent.
  EXPECT_FALSE(Game::FriendsScreen::secondActions->ContainsKey(S("On")));
  EXPECT_EQ(Shown(Row("On")), "S");
}

TEST_F(FriendScreens, CancellingARemovalEnablesTheButtonAgainAndAFailedRemovalToo) {
  // The name carries label markup, which must appear as plain characters in the row and unchanged
  // in the confirmation text.
  SetFriends({{"On", "[b]Ann", 1, 1}});
  Game::FriendsScreen::editMode = true;
  OpenPanel();
  Game::FriendEntry* row = Row("On");
  EXPECT_FALSE(row->nameLabel->supportEncoding) << "a player's name shows as typed";
  // The button goes off as soon as it is pressed, before the question is answered, so a second
  // press cannot ask twice. Each way out that keeps the friend therefore has to switch it on
  // again.
  StoreClick(row->removeButton->get_gameObject());
  EXPECT_EQ(Shown(row), "r");
  Game::MessageBox* box = ShownBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Text(box->label->GetText()),
            Text(Game::FormatText(game_content::localisation::kFriendRemoveConfirm, {S("[b]Ann")})));
  StoreClick(box->cancelButton);
  EXPECT_EQ(Shown(row), "R");
  StoreClick(row->removeButton->get_gameObject());
  // No test server is connected here, so confirming takes the failure path at once; with a server
  // that grants the removal the button stays off, as TheRowsActionsReachTheGameServer shows.
  ASSERT_TRUE(ConfirmBox());
  EXPECT_EQ(Shown(row), "R") << "without a server the removal fails and the button comes back";
}

TEST_F(FriendScreens, ARebuildTakesItsRowsFromThePoolAndLeavesNoneBehind) {
  SetFriends({{"F1", "A", 1, 1}, {"F2", "B", 0, 1}, {"F3", "C", 5, 1}});
  OpenPanel();
  EXPECT_EQ(Rows().size(), 3u);
  // Two rebuilds in a row, because rows that were not handed back would pile up: three friends
  // could leave six or nine children under the table.
  m_Panel->Rebuild();
  m_Panel->Rebuild();
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(m_Panel->table->get_transform()->get_childCount(), 3) << "the same three objects serve every rebuild";
  SetFriends({{"F1", "A", 1, 1}});
  m_Panel->Rebuild();
  EXPECT_EQ(Rows().size(), 1u);
  // Rebuild only marks the layout as due; the next Step carries it out and clears the mark, which
  // is why the count label is read after the Step.
  EXPECT_TRUE(m_Panel->dirty);
  m_Panel->Step(0.0f);
  EXPECT_FALSE(m_Panel->dirty);
  EXPECT_EQ(Text(m_Panel->countLabel->GetText()),
            Text(Game::FormatText(game_content::localisation::kFriendsCount, {1, 20})));
}

TEST_F(FriendScreens, TheHomeAndMainPagesFriendsButtonsOpenThePanelAtTheUIRootsRightEdge) {
  SetFriends({});
  // The panel's edge depends on the screen's size, which is read through this manager, so it must
  // exist before the width below is worked out.
  CreateScreenManager();
  auto* uiRoot = m_Root->AddComponentGeneric<Tarq::UIRoot>();
  uiRoot->scaleMode = Tarq::UIRoot::ScaleMode::Constrained;
  uiRoot->designWidth = 640;
  uiRoot->designHeight = 480;
  uiRoot->fitToHeight = true;
  uiRoot->fitToWidth = false;
  // The root fits its height alone, so it is 480 units high and its width follows the screen's
  // aspect; the design width has no say. A 1280 by 720 screen gives about 853.3 units and a right
  // edge at floor(426.67) = 426.
  const float width = 480.0f * float(VE::Screen::get_width()) / float(VE::Screen::get_height());
  ASSERT_GT(width, 0.0f);
  VE::GameObject* page = StoreChild(m_Root, game_content::pages::kHome);
  page->SetActive(false);
  Game::HomeScreen* home = page->AddComponentGeneric<Game::HomeScreen>();
  VE::GameObject* mainPage = StoreChild(m_Root, game_content::pages::kMain);
  mainPage->SetActive(false);
  Game::MainScreen* main = mainPage->AddComponentGeneric<Game::MainScreen>();
  // The panel waits off-screen once opened: each page's button slides it in.
  for (const char* opener : {"home", "main"}) {
    SCOPED_TRACE(opener);
    if (std::string(opener) == "home")
      home->OpenFriends();
    else
      main->OpenFriends();
    EXPECT_TRUE(m_Panel->get_gameObject()->get_activeSelf());
    EXPECT_TRUE(m_Panel->shown);
    Tarq::TweenPosition* slide = m_Panel->get_gameObject()->GetComponentGeneric<Tarq::TweenPosition>();
    ASSERT_TRUE(VE::Present(slide));
    EXPECT_FLOAT_EQ(slide->to.x, std::floor(width / 2.0f)) << "the root's right edge";
    m_Panel->Hide();
    // Hidden lies 587 units right of the shown place, far enough to clear the edge. Both values
    // are tween targets; the panel's own position is not read here, as no frames are run.
    EXPECT_FLOAT_EQ(slide->to.x, std::floor(width / 2.0f) + 587.0f);
  }
  VE::Object::DestroyImmediateKeepAssets(uiRoot);  // out of the enabled roots again
  ReleaseScreenManager();
}

TEST_F(FriendScreens, ShowSlidesInAndHideOnlyWhileShown) {
  SetFriends({});
  OpenPanel();
  // Without a UIRoot the panel uses fixed places: 568 when shown and 568 + 587 = 1155 when hidden.
  EXPECT_FLOAT_EQ(m_Panel->get_transform()->get_localPosition().x, 1155.0f);
  m_Panel->Show();
  Tarq::TweenPosition* slide = m_Panel->get_gameObject()->GetComponentGeneric<Tarq::TweenPosition>();
  ASSERT_TRUE(VE::Present(slide));
  EXPECT_FLOAT_EQ(slide->to.x, 568.0f);
  m_Panel->Hide();
  EXPECT_FALSE(m_Panel->shown);
  EXPECT_FLOAT_EQ(slide->to.x, 1155.0f);
  m_Panel->Show();
  // PlaceHidden moves the panel at once, with no slide, and leaves the shown flag as it was; only
  // Hide clears it.
  m_Panel->PlaceHidden();
  EXPECT_TRUE(m_Panel->shown);
  EXPECT_FLOAT_EQ(m_Panel->get_transform()->get_localPosition().x, 1155.0f);
  StoreClick(m_Panel->editButton->get_gameObject());
  EXPECT_TRUE(Game::FriendsScreen::editMode);
  EXPECT_EQ(Text(m_Panel->editLabel->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFriendsDone))));
}

TEST_F(FriendScreens, TheRowsActionsReachTheGameServer) {
  Connect("game_screens.json");
  SetFriends({{"On", "A", 1, 1}, {"Join", "B", 5, 1}});
  OpenPanel();
  // The gift goes out without a "rid", so it takes no request number and nothing waits for a
  // reply; the first numbered request is the join that follows.
  StoreClick(Row("On")->secondButton->get_gameObject());
  ASSERT_TRUE(PeerGot(R"({"data": "On", "type": 231})")) << m_Peer->Log();
  EXPECT_EQ(Shown(Row("On")), "s");
  EXPECT_FALSE(m_Client->matchSought) << "a gift seeks no match: a pair that follows opens no battle";
  // Joining sends the friend's join code, not the id.
  StoreClick(Row("Join")->joinButton->get_gameObject());
  ASSERT_TRUE(PeerGot(R"({"data": "J-Join", "rid": 1, "type": 140})"));
  // The online friend's row offers Invite only while the custom room is open, so the room is
  // opened and the rows refreshed before the click.
  Game::PrefabPool::FindChildByName(m_Root, S(game_content::screens::kCustomRoom))->SetActive(true);
  m_Panel->RefreshRows();
  StoreClick(Row("On")->inviteButton->get_gameObject());
  // Its answer is awaited (no waiting indicator): the room's chat says the invitation went out.
  ASSERT_TRUE(PeerGot(R"({"data": {"On": "A1"}, "rid": 2, "type": 230})"));
  Game::FriendsScreen::editMode = true;
  m_Panel->RefreshRows();
  StoreClick(Row("On")->removeButton->get_gameObject());
  ASSERT_TRUE(ConfirmBox());
  ASSERT_TRUE(PeerGot(R"({"data": "On", "rid": 3, "type": 213})"));
  // Waits until the replies to all numbered requests are in. Checking earlier would find the
  // button off merely because the question had been confirmed, which proves nothing about the
  // answer.
  ASSERT_TRUE(Frames([&] { return m_Client->PendingCount() == 0; }));
  EXPECT_EQ(Shown(Row("On")), "r") << "removed: the player record drops the row, the button stays off";
}

// Friend requests and gifts not answered yet list above the friends (however their bars went),
// each with its sender and caption and its accept and decline, which answer the server; a
// decline takes the row away, an acceptance once the friendship comes (the requester a friend in
// the player record), and one the servers refuse leaves the row where it was, the server's text
// saying why; one that arrives while the panel is open comes at once.
TEST_F(FriendScreens, PendingRequestsAndGiftsListAboveTheFriendsAndAreAnsweredThere) {
  Connect("game_screens.json");
  SetFriends({{"On", "Al", 1, 1}, {"Off", "Bo", 0, 1}});
  OpenPanel();
  // The peer pushes its three notices only on this cue, after the panel is open, so their rows
  // must appear without a rebuild by the test: 2 friends and 3 notices make the 5 rows awaited.
  m_Peer->Cue("notices");
  ASSERT_TRUE(Frames([&] { return Rows().size() == 5u; })) << m_Peer->Log();
  // The rows exist once the frames have run; this step settles their layout before the order is
  // read.
  m_Panel->Step(0.0f);
  std::vector<std::string> order;
  for (Game::FriendEntry* row : Rows()) order.push_back(Text(row->friendName) + ":" + Shown(row));
  EXPECT_EQ(order, (std::vector<std::string>{"Eve:AD", "Hal:AD", "Ida:AD", "Al:S", "Bo:"}))
      << "the request, the room invitation and the gift first, each with its two answers";
  EXPECT_EQ(Text(Row("n310")->statusLabel->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFriendRowRequest))));
  EXPECT_EQ(Text(Row("n330")->statusLabel->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFriendRowInvitation))));
  EXPECT_EQ(Text(Row("n331")->statusLabel->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFriendRowGift))));
  EXPECT_EQ(Text(m_Panel->countLabel->GetText()),
            Text(Game::FormatText(game_content::localisation::kFriendsCount, {2, 20})))
      << "the count is the friends'";
  // Routes texts the online layer wants shown into a message box, so that the server's refusal can
  // be read through ShownBox.
  Game::OnlineHooks::showMessageBox = System::MakeCallableDelegate<Game::OnlineMessageBoxHook>(
      [](ManagedString* text) { Game::MessageBox::ShowMessageBox(text, nullptr, nullptr); });
  // Steps the panel before reading it, so each comparison sees the settled order. An entry such as
  // "Eve:AD" is the name followed by the enabled actions.
  auto rows = [&] {
    m_Panel->Step(0.0f);
    std::vector<std::string> out;
    for (Game::FriendEntry* row : Rows()) out.push_back(Text(row->friendName) + ":" + Shown(row));
    return out;
  };
  // The acceptance carries no request number; its outcome comes as a separate message, cued below.
  // Until then the row must neither vanish nor lose its buttons.
  StoreClick(Row("n310")->acceptButton->get_gameObject());
  ASSERT_TRUE(PeerGot(R"({"data": "n310", "type": 211})")) << m_Peer->Log();
  EXPECT_EQ(rows(), order) << "pending until the answer";
  m_Peer->Cue("acceptance_refused");
  ASSERT_TRUE(Frames([&] { return ShownBox() != nullptr; })) << m_Peer->Log();
  EXPECT_EQ(Text(ShownBox()->label->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFriendTheirListFull))));
  EXPECT_EQ(rows(), order) << "refused: the request stays where it was, with its two answers";
  // The refusal's box is closed before the second outcome is cued, so it does not stay open over
  // the rest of the test.
  ASSERT_TRUE(ConfirmBox());
  m_Peer->Cue("acceptance_granted");
  // The friend's row has the same id as the request had, so finding "n310" is not enough: the row
  // must also have stopped being a notice. The null check covers frames in which neither is
  // listed.
  ASSERT_TRUE(Frames([&] { return Row("n310") && !Row("n310")->IsNotice(); })) << m_Peer->Log();
  // Eve leaves the notices and is sorted as an online friend: after Al by name, before the offline
  // Bo.
  EXPECT_EQ(rows(), (std::vector<std::string>{"Hal:AD", "Ida:AD", "Al:S", "Eve:S", "Bo:"}))
      << "Eve a friend, her request answered";
  // Declining needs no answer from the server: the row goes at once, unlike an acceptance of a
  // friend request.
  StoreClick(Row("n331")->declineButton->get_gameObject());
  ASSERT_TRUE(PeerGot(R"({"data": "n331", "type": 233})"));
  // The invitation's OK joins the room it names.
  StoreClick(Row("n330")->acceptButton->get_gameObject());
  ASSERT_TRUE(PeerGot(R"({"data": "R5", "rid": 1, "type": 124})")) << m_Peer->Log();
  // Al, Eve and Bo remain. The register is checked as well, because a notice left there would
  // bring its row back on the next rebuild.
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_TRUE(Game::ServerNotice::PendingNotices()->get_Count() == 0);
}

// While an invitation of a friend rests (its notice just pushed, the repeat merged), the row
// says the friend is invited; once it rests no longer, the panel offers Invite again at once.
TEST_F(FriendScreens, AnInvitedFriendsRowSaysSoAndItsInviteComesBackWhenTheRestEnds) {
  SetFriends({{"On", "A", 1, 1}});
  OpenPanel();
  Game::PrefabPool::FindChildByName(m_Root, S(game_content::screens::kCustomRoom))->SetActive(true);
  m_Panel->RefreshRows();
  StoreClick(Row("On")->inviteButton->get_gameObject());
  EXPECT_EQ(Shown(Row("On")), "i");
  EXPECT_EQ(Text(Row("On")->statusLabel->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFriendInvited))));
  const float sent = Game::FriendsScreen::invitations->get_Item(S("On"));
  // The time passed in is one second beyond the limit read from the tuning table, so the entry has
  // expired. No ExpireRecent or RefreshRows is called here: Step has to do both, and the status
  // text must return to online along with the button.
  m_Panel->Step(sent + Game::UnitCatalog::GetTuning(S(game_content::texts::kInviteAgeTuningKey)) + 1.0f);
  EXPECT_EQ(Shown(Row("On")), "I") << "the panel's own step offers it again";
  EXPECT_EQ(Text(Row("On")->statusLabel->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kFriendOnline))));
}

TEST_F(FriendScreens, TheGiftsLeftLineFollowsTheLanguage) {
  // A table of one key in two languages, the Chinese text written as UTF-8 bytes so that the
  // source file's encoding does not matter. {0} is where the number left goes.
  const std::string table = std::string("KEY,English,Chinese\n") + game_content::localisation::kFriendsSecondLeft +
                            ",Gifts left: {0},\xE5\x89\xA9\xE4\xBD\x99\xE7\xA4\xBC\xE7\x89\xA9\xEF\xBC\x9A{0}\n";
  auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(table.size()));
  for (size_t i = 0; i < table.size(); ++i) (*bytes)[i] = uint8_t(table[i]);
  Tarq::Localization::LoadCSV(bytes, true);
  Tarq::Localization::set_language(S("English"));
  SetFriends({});
  Game::PlayerData::GetInstance()->accountCounterB = 5;
  OpenPanel();
  EXPECT_EQ(Text(m_Panel->capacityLabel->GetText()), "Gifts left: 5");
  // No Step or Rebuild follows the change, so the label has to react to the language switch itself
  // and format the count of 5 anew.
  Tarq::Localization::set_language(S("Chinese"));
  EXPECT_EQ(Text(m_Panel->capacityLabel->GetText()),
            "\xE5\x89\xA9\xE4\xBD\x99\xE7\xA4\xBC\xE7\x89\xA9\xEF\xBC\x9A"
            "5");
  Tarq::Localization::set_language(S("English"));
  EXPECT_EQ(Text(m_Panel->capacityLabel->GetText()), "Gifts left: 5");
}

// --- the add-friend panel ------------------------------------------------------------------------

class AddFriendPanels : public FriendScreens {
 protected:
  void SetUp() override {
    FriendScreens::SetUp();
    // The base SetUp already made this object, inactive and without a component. Reusing it keeps
    // a single object of that name under the root for Open to find.
    VE::GameObject* panel = Game::PrefabPool::FindChildByName(m_Root, S(game_content::screens::kAddFriend));
    m_Add = panel->AddComponentGeneric<Game::AddFriendPanel>();
    VE::GameObject* field = StoreChild(panel, "Input");
    m_Add->input = field->AddComponentGeneric<Tarq::UIInput>();
    m_Add->input->label = StoreChild(field, "Label")->AddComponentGeneric<Tarq::UILabel>();
    m_Add->idTabButton = StoreChild(panel, "IdTab")->AddComponentGeneric<Tarq::UIButton>();
    m_Add->nameTabButton = StoreChild(panel, "NameTab")->AddComponentGeneric<Tarq::UIButton>();
    m_Add->sendButton = StoreChild(panel, "Send");
    m_Add->closeButton = StoreChild(panel, "Close");
  }
  bool AddOpen() const { return m_Add->get_gameObject()->get_activeSelf(); }
  // Types a text and presses Send, opening the panel first only if an earlier request closed it. A
  // failed ASSERT here leaves this helper, not the calling test, so the checks that follow still
  // run.
  void Request(const char* text) {
    if (!AddOpen()) {
      ASSERT_EQ(Game::AddFriendPanel::Open(), m_Add);
    }
    m_Add->input->set_value(S(text));
    StoreClick(m_Add->sendButton);
  }
  // Points at the one panel component, which stays the same through closing and reopening; Open is
  // expected to return it.
  Game::AddFriendPanel* m_Add = nullptr;
};

TEST_F(AddFriendPanels, TheTabsChooseTheModeAndOnlyAModeChangeClearsTheInput) {
  ASSERT_EQ(Game::AddFriendPanel::Open(), m_Add);
  EXPECT_EQ(Text(m_Add->mode), game_content::texts::kFriendSearchIdMode);
  EXPECT_EQ(m_Add->input->keyboardType, Tarq::UIInput::KeyboardType::ASCIICapable);
  EXPECT_EQ(m_Add->input->validation, Tarq::UIInput::Validation::Alphanumeric);
  // The alphanumeric rule of the id mode applies to text set from code as well: the dash is
  // dropped and "P12" remains.
  m_Add->input->set_value(S("P12-"));
  EXPECT_EQ(Text(m_Add->input->get_value()), "P12") << "an id as the profile shows it, letters kept";
  m_Add->input->set_value(S("123"));
  // Pressing the tab that is already selected is no mode change, so the typed text must survive
  // it.
  StoreClick(m_Add->idTabButton->get_gameObject());
  EXPECT_EQ(Text(m_Add->input->get_value()), "123") << "the selected tab keeps the text";
  StoreClick(m_Add->nameTabButton->get_gameObject());
  EXPECT_EQ(Text(m_Add->input->get_value()), "");
  EXPECT_EQ(Text(m_Add->mode), game_content::texts::kFriendSearchNameMode);
  EXPECT_EQ(m_Add->input->keyboardType, Tarq::UIInput::KeyboardType::Default);
  EXPECT_EQ(m_Add->input->validation, Tarq::UIInput::Validation::None);
  EXPECT_EQ(Text(m_Add->nameTabButton->GetNormalSprite()), game_content::sprites::kTabSelected);
  EXPECT_EQ(Text(m_Add->idTabButton->GetNormalSprite()), game_content::sprites::kTabUnselected);
  // Closing and opening again must not fall back to the id mode the panel started in.
  Game::ScreenStack::CloseAllScreens();
  Game::AddFriendPanel::Open();
  EXPECT_EQ(Text(m_Add->mode), game_content::texts::kFriendSearchNameMode) << "the mode outlives the panel's closing";
  EXPECT_EQ(Text(m_Add->input->get_value()), "");
}

TEST_F(AddFriendPanels, RequestsAreSentWithRoomRefusedWhenRepeatedAndTheFullListOffersItsEnlargement) {
  Connect("game_screens.json");
  // One place is left: 19 friends of the 20 the list holds.
  SetFriendCount(19);
  // The blanks around the text are cut before it is sent and registered, which is why the plain
  // "4242" below counts as a repeat of it.
  Request("  4242 ");
  ASSERT_TRUE(PeerGot(R"({"data": {"id": "4242"}, "rid": 1, "type": 210})")) << m_Peer->Log();
  EXPECT_FALSE(AddOpen()) << "sent: the panel closes";
  Request("4242");
  ASSERT_NE(ShownBox(), nullptr);
  EXPECT_EQ(Text(ShownBox()->label->GetText()),
            Text(Tarq::Localization::Get(S(game_content::localisation::kAlreadyRequested))));
  StoreClick(ShownBox()->confirmButton);
  // Only blanks, so nothing is left after trimming: no message, no packet, and the panel stays
  // open for another try.
  Request("   ");
  EXPECT_EQ(ShownBox(), nullptr) << "an empty request is refused on the device";
  EXPECT_TRUE(AddOpen());
  // At 20 of 20 the list is full, so the request stops on the device; confirming the message swaps
  // the add-friend panel for the purchase dialog.
  SetFriendCount(20);
  Request("777");
  ASSERT_NE(ShownBox(), nullptr) << "the table-full message";
  EXPECT_EQ(Text(ShownBox()->label->GetText()), Text(Game::FormatText(game_content::localisation::kFriendLimit, {18})));
  ASSERT_TRUE(ConfirmBox());
  EXPECT_FALSE(AddOpen());
  EXPECT_TRUE(m_Purchase->get_gameObject()->get_activeSelf());
  EXPECT_EQ(m_Purchase->itemId, 2);
  // Gives anything already sent time to reach the peer, since a packet still on its way would let
  // the two checks for absence pass wrongly.
  Settle();
  EXPECT_FALSE(PeerHas("777"));
  EXPECT_FALSE(PeerHas(R"("rid": 2, "type": 210)")) << "one request only";
  // Expired from the register, the same text may be requested again.
  Game::FriendsScreen::ExpireRecent(Game::FriendsScreen::requests, 10.0f, 1e9f);
  // Clears the purchase dialog away, so that Request starts from closed screens and opens the
  // add-friend panel again.
  Game::ScreenStack::CloseAllScreens();
  SetFriendCount(19);
  Request("4242");
  ASSERT_TRUE(PeerGot(R"({"data": {"id": "4242"}, "rid": 3, "type": 210})")) << m_Peer->Log();
}

}  // namespace
}  // namespace game_screens_tests
