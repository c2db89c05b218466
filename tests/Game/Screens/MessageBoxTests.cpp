// The message box: taken from the pool under the game root, its background height from the
// label's, its two buttons with their callbacks (one for a box that only informs), reuse with new
// texts and callbacks, and the close codes that have a text of their own; the sheet's box drawing
// above every open screen, and the screens the stack opens drawing and catching taps over the
// page and one another.
#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Game/Flow/BackButton.h"
#include "Game/Flow/Localization.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Game/Screens/GameScreensTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace game_screens_tests {
namespace {
using Game::MessageBox;

class MessageBoxes : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    m_Prefab = ShipMessageBox();
  }
  System::Action* Counter(int* count) {
    return System::MakeCallableDelegate<System::Action>([count] { ++*count; });
  }
  static void Click(VE::GameObject* button) {
    Tarq::UIEventListener* listener = button->GetComponentGeneric<Tarq::UIEventListener>();
    ASSERT_TRUE(VE::Present(listener) && listener->onClick);
    listener->onClick->Invoke(button);  // what the listener does for a click on the button's collider
  }
  /// The message boxes made under the root, shown or pooled.
  int32_t ChildBoxes() {
    int32_t boxes = 0;
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i)
      if (VE::Present(root->GetChild(i)->get_gameObject()->GetComponentGeneric<MessageBox>())) ++boxes;
    return boxes;
  }
  VE::GameObject* m_Prefab = nullptr;
};

TEST_F(MessageBoxes, TheBackgroundIsTheLabelHeightAndMarginWithinItsBounds) {
  struct Case {
    int32_t label;
    int32_t background;
  } cases[] = {{30, 270}, {200, 420}, {400, 500}, {0, 270}, {50, 270}, {280, 500}};
  for (const Case& c : cases) EXPECT_EQ(MessageBox::BackgroundHeightFor(c.label), c.background) << c.label;
  MessageBox* box = MessageBox::ShowMessageBox(S("one line"), nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->get_transform()->get_parent(), m_Root->get_transform());
  EXPECT_TRUE(box->get_gameObject()->get_activeSelf());
  EXPECT_EQ(Text(box->label->GetText()), "one line");
  EXPECT_EQ(box->background->GetHeight(), MessageBox::BackgroundHeightFor(box->label->GetHeight()));
}

TEST_F(MessageBoxes, EachButtonRunsOnlyItsOwnCallbackAndReturnsTheBoxToThePool) {
  int confirmed = 0, cancelled = 0;
  MessageBox* box = MessageBox::ShowMessageBox(S("sure?"), Counter(&confirmed), Counter(&cancelled));
  ASSERT_EQ(box->confirmButton->get_transform()->get_parent(), box->get_transform()) << "the copy's own button";
  Click(box->confirmButton);
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(cancelled, 0);
  EXPECT_FALSE(box->get_gameObject()->get_activeSelf()) << "back in the pool";
  MessageBox* again = MessageBox::ShowMessageBox(S("again"), nullptr, Counter(&cancelled));
  EXPECT_EQ(again, box) << "the pooled box is reused";
  EXPECT_EQ(Text(again->label->GetText()), "again");
  EXPECT_EQ(again->onConfirm, nullptr) << "never the previous callbacks";
  Click(again->confirmButton);
  EXPECT_EQ(confirmed, 1) << "a box without callbacks runs nothing";
  MessageBox* third = MessageBox::ShowMessageBox(S("third"), Counter(&confirmed), Counter(&cancelled));
  MessageBox* fourth = MessageBox::ShowMessageBox(S("fourth"), nullptr, nullptr);
  EXPECT_NE(third, fourth) << "two open boxes are two instances";
  Click(third->cancelButton);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(confirmed, 1);
  Click(fourth->cancelButton);
  EXPECT_FALSE(fourth->get_gameObject()->get_activeSelf());
}

// A box given no callback only informs ("E-mail address saved."): its one button is the confirm,
// in the middle, which the back key presses; a box that asks shows both buttons where the prefab
// lays them, the back key pressing the cancel. A pooled box, and a box whose text comes again
// with a callback, show the buttons of what they say now.
TEST_F(MessageBoxes, ABoxThatOnlyInformsShowsOneButtonAndOneThatAsksShowsBoth) {
  MessageBox* shipped = m_Prefab->GetComponentGeneric<MessageBox>();
  shipped->confirmButton->get_transform()->set_localPosition(VE::Vector3{-110.0f, -90.0f, 0.0f});
  shipped->confirmButton->AddComponentGeneric<Game::BackButton>();
  shipped->cancelButton->AddComponentGeneric<Game::BackButton>();
  int confirmed = 0;
  struct Look {
    bool cancelShown;
    float confirmX;
    bool confirmIsBack;
  };
  auto look = [](MessageBox* box) {
    auto* back = box->confirmButton->GetComponentGeneric<Game::BackButton>();
    return Look{box->cancelButton->get_activeSelf(), box->confirmButton->get_transform()->get_localPosition().x,
                VE::Present(back) && back->get_enabled()};
  };
  const struct {
    const char* text;
    bool asks;
  } cases[] = {{"saved", false}, {"sure?", true}, {"no such player", false}, {"buy?", true}};
  for (const auto& c : cases) {
    MessageBox* box = MessageBox::ShowMessageBox(S(c.text), c.asks ? Counter(&confirmed) : nullptr, nullptr);
    ASSERT_NE(box, nullptr) << c.text;
    const Look got = look(box);
    EXPECT_EQ(got.cancelShown, c.asks) << c.text;
    EXPECT_FLOAT_EQ(got.confirmX, c.asks ? -110.0f : 0.0f) << c.text;
    EXPECT_EQ(got.confirmIsBack, !c.asks) << c.text << ": the back key presses the one button";
    EXPECT_EQ(box->confirmButton->get_transform()->get_localPosition().y, -90.0f) << c.text;
    Click(box->confirmButton);
  }
  EXPECT_EQ(confirmed, 2);
  MessageBox* informs = MessageBox::ShowMessageBox(S("lost"), nullptr, nullptr);
  EXPECT_FALSE(look(informs).cancelShown);
  EXPECT_EQ(MessageBox::ShowMessageBox(S("lost"), Counter(&confirmed), nullptr), informs);
  EXPECT_TRUE(look(informs).cancelShown) << "the text came again asking: both buttons";
  EXPECT_FALSE(look(informs).confirmIsBack);
}

// One box per text: a text already shown merges into its box, whose callbacks the latest given
// ones replace; a message its own box's callback shows again gets a box of its own.
TEST_F(MessageBoxes, ATextShownAgainMergesIntoItsOpenBox) {
  int first = 0, second = 0, again = 0;
  MessageBox* lost = MessageBox::ShowMessageBox(S("lost"), Counter(&first), nullptr);
  EXPECT_EQ(MessageBox::ShowMessageBox(S("lost"), nullptr, nullptr), lost) << "no second box of the text";
  EXPECT_EQ(MessageBox::ShownCount(), 1);
  EXPECT_EQ(MessageBox::ShowMessageBox(S("lost"), Counter(&second), nullptr), lost);
  Click(lost->confirmButton);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1) << "the latest callback runs";
  EXPECT_EQ(MessageBox::ShownCount(), 0);
  // A retry that fails again at once, from the box's own confirm: the new box shows.
  MessageBox* retry = nullptr;
  MessageBox* failed =
      MessageBox::ShowMessageBox(S("failed"), System::MakeCallableDelegate<System::Action>([&] {
                                   retry = MessageBox::ShowMessageBox(S("failed"), Counter(&again), nullptr);
                                 }),
                                 nullptr);
  Click(failed->confirmButton);
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->get_gameObject()->get_activeSelf()) << "the retry's box stays open";
  EXPECT_EQ(Text(retry->label->GetText()), "failed");
  EXPECT_EQ(MessageBox::ShownCount(), 1);
}

// Two callers inform with one text, each with its step to run as the box closes (a retry, a
// screen to leave): the second merges into the first's box, and its close runs both steps in
// their order, once each; so does a text that merges while it waits for a box. A step given
// none adds nothing.
TEST_F(MessageBoxes, InformingWithATextAlreadyShownKeepsEveryCloseStep) {
  std::vector<std::string> ran;
  auto step = [&ran](const char* name) {
    return System::MakeCallableDelegate<System::Action>([&ran, name] { ran.push_back(name); });
  };
  MessageBox* box = MessageBox::Inform(S("disconnected"), step("first"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBox::Inform(S("disconnected"), step("second")), box) << "one box of the text";
  EXPECT_EQ(MessageBox::Inform(S("disconnected"), nullptr), box);
  Click(box->confirmButton);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(MessageBox::ShownCount(), 0);

  // While every place is taken the text waits, and merges there.
  ran.clear();
  std::vector<MessageBox*> full;
  for (int32_t i = 0; i < MessageBox::kMaxShown; ++i)
    full.push_back(MessageBox::ShowMessageBox(S("busy " + std::to_string(i)), nullptr, nullptr));
  EXPECT_EQ(MessageBox::Inform(S("stopped"), step("first")), nullptr);
  EXPECT_EQ(MessageBox::Inform(S("stopped"), step("second")), nullptr);
  EXPECT_EQ(MessageBox::WaitingCount(), 1);
  Click(full.back()->confirmButton);
  MessageBox* waited = MessageBox::ShownWith(S("stopped"));
  ASSERT_NE(waited, nullptr) << "the waiting text took the freed place";
  EXPECT_TRUE(ran.empty());
  Click(waited->confirmButton);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

// A flood of messages (20,000 error answers of a server, each its own text): 6 boxes are made,
// 12 messages wait and take the places the closed boxes free in their order, the rest are
// dropped with one line and their number once the wait has emptied.
TEST_F(MessageBoxes, AFloodShowsAFewBoxesKeepsAFewWaitingAndDropsTheRestWithTwoLines) {
  LogCapture log;
  std::vector<MessageBox*> shown;
  for (int32_t i = 0; i < 20000; ++i)
    if (MessageBox* box = MessageBox::ShowMessageBox(S("error " + std::to_string(i)), nullptr, nullptr))
      shown.push_back(box);
  EXPECT_EQ(shown.size(), size_t(MessageBox::kMaxShown));
  EXPECT_EQ(MessageBox::ShownCount(), MessageBox::kMaxShown);
  EXPECT_EQ(MessageBox::WaitingCount(), MessageBox::kMaxWaiting);
  EXPECT_EQ(ChildBoxes(), MessageBox::kMaxShown) << "no box beyond those shown was made";
  EXPECT_EQ(log.Count("MessageBox: a message is dropped: 6 boxes are shown and 12 messages wait"), 1u) << log.Text();
  EXPECT_EQ(MessageBox::ShowMessageBox(S("error 10"), nullptr, nullptr), nullptr) << "a waiting text merges";
  EXPECT_EQ(MessageBox::WaitingCount(), MessageBox::kMaxWaiting);
  // Each close gives its place to the next waiting message.
  std::vector<std::string> texts;
  while (MessageBox::ShownCount() > 0) {
    MessageBox* top = nullptr;
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i)
      if (auto* box = root->GetChild(i)->get_gameObject()->GetComponentGeneric<MessageBox>();
          VE::Present(box) && box->get_gameObject()->get_activeSelf())
        top = box;
    texts.push_back(Text(top->label->GetText()));
    Click(top->confirmButton);
  }
  std::vector<int32_t> numbers, waited;
  for (const std::string& text : texts) numbers.push_back(std::stoi(text.substr(6)));
  for (const int32_t number : numbers)
    if (number >= MessageBox::kMaxShown) waited.push_back(number);
  EXPECT_TRUE(std::is_sorted(waited.begin(), waited.end())) << "the waiting messages show in their order";
  std::sort(numbers.begin(), numbers.end());
  std::vector<int32_t> first(MessageBox::kMaxShown + MessageBox::kMaxWaiting);
  std::iota(first.begin(), first.end(), 0);
  EXPECT_EQ(numbers, first) << "the first 18 messages showed, each once";
  EXPECT_EQ(log.Count("MessageBox: 19982 messages were dropped, more than the boxes show"), 1u) << log.Text();
  EXPECT_LE(ChildBoxes(), MessageBox::kMaxShown) << "the pool's boxes served the waiting ones";
  EXPECT_NE(MessageBox::ShowMessageBox(S("after"), nullptr, nullptr), nullptr) << "the flood is over";
}

TEST_F(MessageBoxes, OnlyCloseCodesWithATextOfTheirOwnShowABox) {
  for (int32_t code : {1000, 4000, 4001, 4003, 4008, -1})
    EXPECT_EQ(MessageBox::ShowCloseCodeMessage(code), nullptr) << code;
  struct Case {
    int32_t code;
    const char* key;
  } cases[] = {
      {4002, game_content::close_codes::kKickedText},        {4004, game_content::close_codes::kLoggedInElsewhereText},
      {4005, game_content::close_codes::kBannedText},        {4006, game_content::close_codes::kMaintenanceText},
      {4007, game_content::close_codes::kVersionTooOldText}, {4009, game_content::close_codes::kServerStoppedText}};
  for (const Case& c : cases) {
    MessageBox* box = MessageBox::ShowCloseCodeMessage(c.code);
    ASSERT_NE(box, nullptr) << c.code;
    EXPECT_EQ(Text(box->label->GetText()), Text(Tarq::Localization::Get(S(c.key)))) << c.code;
  }
}

TEST_F(MessageBoxes, WithoutAGameRootNothingIsShown) {
  VE::Object::DestroyImmediateKeepAssets(m_Root);
  Game::GameRoot::ForgetInstance();
  EXPECT_EQ(MessageBox::ShowMessageBox(S("lost"), nullptr, nullptr), nullptr);
}
// The sheet's prefabs laid out under a game root with the scene's panel: each object of a prefab
// under its named parent, the prefab's own panels at their depths, and every widget's depth kept
// beside its object, so the toolkit's panel look-up and panel order tell what draws over what; and
// every collider with its size and its widget's depth, which tell what a tap finds first.
class MessageBoxLayering : public GameScreensTest {
 protected:
  struct Widget {
    VE::Transform* at;
    int32_t depth;
    std::string name;
  };
  void SetUp() override {
    GameScreensTest::SetUp();
    m_Root->AddComponentGeneric<Tarq::UIPanel>();  // the panel the screens draw in, as in the scene sheet
    std::ifstream in(std::string(VELTO_GAME_CONTENT_DIR) + "/prefabs.json");
    m_Sheet = nlohmann::json::parse(in);
  }
  std::vector<Widget> Lay(const std::string& prefab) {
    std::vector<Widget> widgets;
    for (const nlohmann::json& p : m_Sheet["prefabs"]) {
      if (p["name"] != prefab) continue;
      std::map<std::string, VE::GameObject*> made;
      std::map<std::string, std::pair<float, float>> offsets;  // each object's design offset from the prefab's root
      for (const nlohmann::json& o : p["objects"]) {
        const std::string name = o["name"].get<std::string>();
        std::pair<float, float> offset =
            o.contains("parent") ? offsets.at(o["parent"].get<std::string>()) : std::pair{0.0f, 0.0f};
        if (o.contains("position"))
          offset = {offset.first + o["position"][0].get<float>(), offset.second + o["position"][1].get<float>()};
        offsets[name] = offset;
        VE::GameObject* parent = o.contains("parent") ? made.at(o["parent"].get<std::string>()) : m_Root;
        VE::GameObject* object = Under(parent, name.c_str());
        made[name] = object;
        const nlohmann::json fields = o.value("fields", nlohmann::json::object());
        for (const nlohmann::json& component : o["components"]) {
          const std::string kind = component.get<std::string>();
          const nlohmann::json values = fields.value(kind, nlohmann::json::object());
          if (kind == "Tarq.UIPanel")
            object->AddComponentGeneric<Tarq::UIPanel>()->SetDepth(values.value("depth", 0));
          else if (values.contains("depth"))
            widgets.push_back({object->get_transform(), values["depth"].get<int32_t>(), prefab + "/" + name});
        }
        if (o.contains("collider")) {
          // A collider's object carries its widget beside it: its depth orders the touch's hits.
          int32_t depth = 0;
          for (const auto& [kind, values] : fields.items())
            if (kind != "Tarq.UIPanel" && values.contains("depth")) depth = values["depth"].get<int32_t>();
          const nlohmann::json& size = o["collider"]["size"];
          m_Colliders.push_back({{object->get_transform(), depth, prefab + "/" + name},
                                 size[0].get<float>(),
                                 size[1].get<float>(),
                                 offset == std::pair{0.0f, 0.0f}});
        }
      }
    }
    EXPECT_FALSE(widgets.empty()) << prefab;
    return widgets;
  }
  /// Whether `a` draws after (over) `b`: panels in their order, then widgets by depth in one panel.
  static bool DrawsOver(const Widget& a, const Widget& b) {
    Tarq::UIPanel* pa = Tarq::UIPanel::Find(a.at);
    Tarq::UIPanel* pb = Tarq::UIPanel::Find(b.at);
    if (pa == pb) return a.depth > b.depth;
    return Tarq::UIPanel::ComparePanels(pa, pb) > 0;
  }
  /// The depth a touch's hits are ordered by, the toolkit's rule: a thousand times the panel's depth
  /// plus the widget's own.
  static int32_t RaycastDepth(const Widget& w) {
    Tarq::UIPanel* panel = Tarq::UIPanel::Find(w.at);
    return (VE::Present(panel) ? panel->GetDepth() * 1000 : 0) + w.depth;
  }
  struct Collider {
    Widget widget;
    float width, height;
    bool centred;  // on the prefab's root, which opens at the root's centre
  };
  nlohmann::json m_Sheet;
  std::vector<Collider> m_Colliders;  // every laid object with a collider, in laying order
};

TEST_F(MessageBoxLayering, EveryWidgetOfTheBoxDrawsOverTheOpenScreensAndDialogs) {
  for (const char* screen :
       {"HomePage", "MainPage", "ProfileScreen", "RankingScreen", "ShopScreen", "FriendsScreen", "UnitCollectionScreen",
        "LoginPanel", "TextInputDialog", "WaitingIndicator", "NameEntryScreen", "DailyRewardScreen", "QrShareScreen"}) {
    const std::vector<Widget> under = Lay(screen);
    const std::vector<Widget> box = Lay(game_content::prefabs::kMessageBox);
    int32_t beneath = 0;
    std::string first;
    for (const Widget& b : box)
      for (const Widget& s : under)
        if (!DrawsOver(b, s) && beneath++ == 0) first = b.name + " under " + s.name;
    EXPECT_EQ(beneath, 0) << screen << ": " << first;
  }
}

// Every modal box of the sheet takes every tap while it is open: a collider under the box's own
// widgets covering the screen at any width (the root fits 480 design pixels to the height), over
// every collider of the pages beneath, and the box's own controls over it. The message box also
// opens over the other boxes (the daily screen's close confirmation), so it lies over theirs too.
TEST_F(MessageBoxLayering, EveryModalBoxCatchesTheTapsOverWhatLiesBeneathItsOwnControlsOverIt) {
  const std::vector<std::string> boxes = {"DailyRewardScreen",
                                          "PurchaseDialog",
                                          "TextInputDialog",
                                          "RewardPopup",
                                          "AddFriendPanel",
                                          "NameEntryScreen",
                                          "NoticeWindow",
                                          "LoginChooserScreen",
                                          "LoginPanel",
                                          "BattleTypeDialog",
                                          "MatchModeMenu",
                                          "QrShareScreen",
                                          game_content::prefabs::kMessageBox};
  for (const char* page : {"HomePage", "MainPage"}) Lay(page);
  const size_t pages = m_Colliders.size();
  for (const std::string& box : boxes) {
    const size_t earlier = m_Colliders.size();  // the pages' and the earlier boxes' colliders
    Lay(box);
    const Collider* catcher = nullptr;
    for (size_t i = earlier; i < m_Colliders.size(); ++i) {
      const Collider& c = m_Colliders[i];
      if (c.centred && c.width >= 4.0f * 480.0f && c.height >= 480.0f) catcher = &c;
    }
    ASSERT_NE(catcher, nullptr) << box << " has no collider over the whole screen";
    const int32_t catches = RaycastDepth(catcher->widget);
    const size_t beneath = box == game_content::prefabs::kMessageBox ? earlier : pages;
    for (size_t i = 0; i < beneath; ++i)
      EXPECT_LT(RaycastDepth(m_Colliders[i].widget), catches)
          << m_Colliders[i].widget.name << " takes taps over " << box;
    for (size_t i = earlier; i < m_Colliders.size(); ++i) {
      if (&m_Colliders[i] == catcher) continue;
      EXPECT_GT(RaycastDepth(m_Colliders[i].widget), catches)
          << m_Colliders[i].widget.name << " lies under its box's catcher";
    }
  }
}
// Screens the stack opens over the main page while its chest window (31-33) is slid in, one over
// the other: every widget of each draws over every widget of the page and of the screens opened
// before it, and a tap over any spot of it finds its catcher before any control beneath.
TEST_F(MessageBoxLayering, EveryScreenTheStackOpensDrawsAndCatchesOverThePageAndTheScreensBeneath) {
  m_Root->AddComponentGeneric<Game::ScreenStack>();
  std::vector<Widget> beneath = Lay("MainPage");
  size_t collidersBeneath = m_Colliders.size();
  for (const char* screen :
       {"RankingScreen", "OptionsScreen", "ProfileScreen", "ShopScreen", "FriendsScreen", "ExchangeScreen",
        "UnitCollectionScreen", "CustomRoomScreen", "MatchmakingScreen", "QrShareScreen", "PurchaseDialog"}) {
    const std::vector<Widget> widgets = Lay(screen);
    VE::GameObject* opened = Game::ScreenStack::OpenScreen(S(screen));
    ASSERT_NE(opened, nullptr) << screen;
    int32_t under = 0;
    std::string first;
    for (const Widget& w : widgets)
      for (const Widget& b : beneath)
        if (!DrawsOver(w, b) && under++ == 0) first = w.name + " under " + b.name;
    EXPECT_EQ(under, 0) << screen << ": " << first;
    VE::GameObject* catcher = nullptr;
    for (int32_t i = 0; i < opened->get_transform()->get_childCount(); ++i)
      if (Text(opened->get_transform()->GetChild(i)->get_gameObject()->get_name()) == "Blocker")
        catcher = opened->get_transform()->GetChild(i)->get_gameObject();
    ASSERT_NE(catcher, nullptr) << screen << " catches no taps";
    // The prefab's own catcher (laid here as its sheet row), else the one the stack made.
    auto* made = catcher->GetComponentGeneric<Tarq::UIWidget>();
    int32_t depth = VE::Present(made) ? made->GetDepth() : -1;
    for (size_t i = collidersBeneath; i < m_Colliders.size(); ++i)
      if (m_Colliders[i].widget.at == catcher->get_transform()) depth = m_Colliders[i].widget.depth;
    ASSERT_GE(depth, 0) << screen;
    const int32_t catches = RaycastDepth({catcher->get_transform(), depth, "catcher"});
    for (size_t i = 0; i < collidersBeneath; ++i)
      EXPECT_LT(RaycastDepth(m_Colliders[i].widget), catches)
          << m_Colliders[i].widget.name << " takes taps over " << screen;
    for (size_t i = collidersBeneath; i < m_Colliders.size(); ++i) {
      if (m_Colliders[i].widget.at == catcher->get_transform()) continue;
      EXPECT_GT(RaycastDepth(m_Colliders[i].widget), catches)
          << m_Colliders[i].widget.name << " lies under its screen's catcher";
    }
    beneath.insert(beneath.end(), widgets.begin(), widgets.end());
    collidersBeneath = m_Colliders.size();
  }
}
}  // namespace
}  // namespace game_screens_tests
