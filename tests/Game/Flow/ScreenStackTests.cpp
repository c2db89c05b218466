// The screen stack: screens by path under one root, the opened stack with Back by name, the
// chain of switched screens with its back links and stored paths, the notifications a path
// sends, the transitions' first effects, the shared instance and the close-screen function; and
// the depth bands and tap catchers of screens opened over each other.
#include <string>
#include <vector>

#include "Game/Flow/ScreenStack.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Managed/Engine/Application.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/Game/Flow/GameFlowTestClasses.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"

namespace GameFlowTests {
// Appends one line of the form name:what or name:what:text to a list shared by all probes, so the
// order of messages across screens can be checked. A null text leaves the last part out, while an
// empty one keeps its colon, as in "shop:Select:".
void ScreenProbe::Record(const char* what, ManagedString* text) {
  if (!heard) heard = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
  std::string line = RuntimeApi::StringToUTF8(get_gameObject()->get_name()) + ":" + what;
  if (text) line += ":" + RuntimeApi::StringToUTF8(text);
  heard->Add(MakeManagedString(line));
}
void ScreenProbe::OnScreenShown() { Record("shown", nullptr); }
void ScreenProbe::OnScreenHidden() { Record("hidden", nullptr); }
void ScreenProbe::Select(ManagedString* text) { Record("Select", text); }
void ScreenProbe::Refresh(ManagedString* text) { Record("Refresh", text); }
}  // namespace GameFlowTests

namespace game_flow_tests {
namespace {
namespace VE = VeltoEngine;
using Game::ScreenStack;
using GameFlowTests::ScreenProbe;

// Builds a root that carries the stack and six hidden child screens, each with a probe. "A" and
// "a", and "B" and "b", are different screens, so the lookups must respect case.
class ScreenStacks : public GameFlowTest {
 protected:
  void SetUp() override {
    GameFlowTest::SetUp();
    // Has to come before the stack is added below. A stack takes the shared place only while it is
    // empty, and the static functions the tests call work on that shared instance.
    ScreenStack::ForgetInstance();
    ScreenProbe::heard = nullptr;
    m_Root = RuntimeApi::New<VE::GameObject>(S("Root"));
    m_Stack = m_Root->AddComponentGeneric<ScreenStack>();
    // The root is probed too, because a path with an empty first part addresses the root itself.
    m_Root->AddComponentGeneric<ScreenProbe>();
    for (const char* name : {"A", "B", "C", "a", "b", "shop"}) {
      VE::GameObject* screen = RuntimeApi::New<VE::GameObject>(S(name));
      // The screens get no ScreenStack here. The tests later read one from them, and it is there
      // because opening or switching to a screen adds it.
      screen->AddComponentGeneric<ScreenProbe>();
      screen->get_transform()->SetParent(m_Root->get_transform(), false);
      screen->SetActive(false);
    }
  }
  void TearDown() override {
    ScreenStack::ForgetInstance();
    ScreenProbe::heard = nullptr;
    GameFlowTest::TearDown();
  }
  // Looks through the root's direct children, hidden ones included, and gives null for an unknown
  // name.
  VE::GameObject* Screen(const char* name) {
    VE::Transform* root = m_Root->get_transform();
    for (int32_t i = 0; i < root->get_childCount(); ++i)
      if (Text(root->GetChild(i)->get_gameObject()->get_name()) == name) return root->GetChild(i)->get_gameObject();
    return nullptr;
  }
  /// The opened screens' names, bottom first.
  std::vector<std::string> OpenedNames() {
    std::vector<std::string> names;
    // A stack can only be read from the top, so it is emptied into a second one and refilled. With
    // A, B, C opened, the copy pops A first, which gives the names bottom first and pushes them
    // back in their old order.
    auto* copy = RuntimeApi::New<System::Collections::Generic::Stack<ScreenStack*>>();
    while (m_Stack->opened->get_Count() > 0) copy->Push(m_Stack->opened->Pop());
    while (copy->get_Count() > 0) {
      ScreenStack* screen = copy->Pop();
      names.push_back(Text(screen->get_gameObject()->get_name()));
      m_Stack->opened->Push(screen);
    }
    return names;
  }
  static std::vector<std::string> Heard() {
    std::vector<std::string> lines;
    for (int32_t i = 0; ScreenProbe::heard && i < ScreenProbe::heard->get_Count(); ++i)
      lines.push_back(Text(ScreenProbe::heard->get_Item(i)));
    // Reading also empties the record, so each call returns only what was sent since the one
    // before. Record makes a new list when it next needs one.
    ScreenProbe::heard = nullptr;
    return lines;
  }
  VE::GameObject* m_Root = nullptr;
  ScreenStack* m_Stack = nullptr;
};

using Lines = std::vector<std::string>;

// A stack claims the empty shared place when it is added, unless an active stack sits above it.
// The place is emptied before `inner` is added, so only its parent can be what keeps it out.
TEST_F(ScreenStacks, TheOutermostStackThatWakesFirstIsTheSharedInstance) {
  EXPECT_EQ(ScreenStack::Instance, m_Stack);
  VE::GameObject* inner = RuntimeApi::New<VE::GameObject>(S("Inner"));
  inner->get_transform()->SetParent(m_Root->get_transform(), false);
  ScreenStack::ForgetInstance();
  inner->AddComponentGeneric<ScreenStack>();
  EXPECT_EQ(ScreenStack::Instance, nullptr) << "a stack under an active stack never becomes the instance";
  VE::GameObject* other = RuntimeApi::New<VE::GameObject>(S("Other"));
  ScreenStack* outer = other->AddComponentGeneric<ScreenStack>();
  EXPECT_EQ(ScreenStack::Instance, outer);
  RuntimeApi::New<VE::GameObject>(S("Later"))->AddComponentGeneric<ScreenStack>();
  EXPECT_EQ(ScreenStack::Instance, outer) << "later stacks never replace it";
}

// Taking B from the middle must not disturb its neighbours: the only message is B's own, and C
// stays on top without being shown again.
TEST_F(ScreenStacks, BackByNameTakesOutOnlyThatScreenAndKeepsTheOthersInOrder) {
  for (const char* name : {"A", "B", "C"}) EXPECT_EQ(ScreenStack::OpenScreen(S(name)), Screen(name));
  EXPECT_EQ(Heard(), (Lines{"A:shown", "B:shown", "C:shown"}));
  EXPECT_EQ(m_Stack->Back(S("B")), Screen("B"));
  EXPECT_EQ(OpenedNames(), (Lines{"A", "C"}));
  EXPECT_EQ(Text(m_Stack->Top()->get_gameObject()->get_name()), "C");
  EXPECT_FALSE(Screen("B")->get_activeSelf());
  EXPECT_EQ(Heard(), (Lines{"B:hidden"}));
  EXPECT_EQ(m_Stack->Back(S("Z")), nullptr) << "a name that is not open";
  EXPECT_EQ(OpenedNames(), (Lines{"A", "C"}));
}

// A null or empty name means the top screen, any other name means that screen wherever it lies,
// and null comes back when nothing matches.
TEST_F(ScreenStacks, TheCloseScreenFunctionClosesTheTopOrTheNamedScreen) {
  EXPECT_EQ(ScreenStack::CloseScreen(nullptr), nullptr) << "an empty stack";
  EXPECT_EQ(ScreenStack::CloseScreen(S("A")), nullptr);
  for (const char* name : {"A", "B", "C"}) ScreenStack::OpenScreen(S(name));
  EXPECT_EQ(ScreenStack::CloseScreen(S("")), Screen("C"));
  EXPECT_EQ(OpenedNames(), (Lines{"A", "B"}));
  // Opening C again restores A, B, C, so closing A next tests the bottom place and must leave B,
  // C.
  ScreenStack::OpenScreen(S("C"));
  EXPECT_EQ(ScreenStack::CloseScreen(S("A")), Screen("A")) << "the bottom screen";
  EXPECT_EQ(OpenedNames(), (Lines{"B", "C"}));
  EXPECT_TRUE(ScreenStack::HasOpenScreens());
  ScreenStack::CloseAllScreens();
  EXPECT_FALSE(ScreenStack::HasOpenScreens());
  EXPECT_FALSE(Screen("B")->get_activeSelf());
  EXPECT_FALSE(Screen("C")->get_activeSelf());
}

TEST_F(ScreenStacks, AScreenOpenedTwiceIsPushedTwiceAndOneBackHidesIt) {
  ScreenStack::OpenScreen(S("A"));
  ScreenStack::OpenScreen(S("A"));
  EXPECT_EQ(OpenedNames(), (Lines{"A", "A"}));
  // A null name takes the top entry. Being visible is a state of the screen and not of the entry,
  // so this one call hides A while "A" is still listed.
  EXPECT_EQ(m_Stack->Back(nullptr), Screen("A"));
  EXPECT_EQ(OpenedNames(), (Lines{"A"}));
  EXPECT_FALSE(Screen("A")->get_activeSelf()) << "hidden although the other entry still names it";
}

// A path is split at slashes into screen, method and text. An empty method sends nothing, a
// missing text is sent as empty, further parts are ignored, and a method that no component has is
// passed over without failing.
TEST_F(ScreenStacks, APathSendsItsNotificationOnlyWithAMethodPart) {
  struct Case {
    const char* path;
    Lines heard;
  } cases[] = {
      {"shop/Select/3", {"shop:shown", "shop:Select:3"}},
      {"shop//3", {"shop:shown"}},
      {"shop/Select", {"shop:shown", "shop:Select:"}},
      {"shop/Refresh/x/extra", {"shop:shown", "shop:Refresh:x"}},
      {"shop/Missing/1", {"shop:shown"}},
  };
  for (const Case& c : cases) {
    // Nothing closes the screen between the cases, yet each expects "shop:shown", so opening a
    // screen that is already visible still sends the message.
    EXPECT_EQ(ScreenStack::OpenScreen(S(c.path)), Screen("shop")) << c.path;
    EXPECT_EQ(Heard(), c.heard) << c.path;
  }
}

TEST_F(ScreenStacks, AMissingScreenOpensNothingAndChangesNoState) {
  // Captures and drops what the failed lookups print, to keep the test output readable.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ScreenStack::OpenScreen(S("HomePage")), nullptr);
  EXPECT_EQ(ScreenStack::ShowPage(S("HomePage/Select/1")), nullptr);
  EXPECT_EQ(ScreenStack::ShowPage(S("")), m_Root) << "an empty first part addresses the root";
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(OpenedNames().empty());
  EXPECT_EQ(m_Stack->current, nullptr);
  EXPECT_EQ(m_Stack->Return(), nullptr);
  // "A" does exist, so the null result comes from the code alone and not from a missing screen.
  EXPECT_EQ(m_Stack->Navigate(Game::NavigationMode(4), S("A")), nullptr) << "an unknown navigation code";
  EXPECT_TRUE(Heard().empty());
}

TEST_F(ScreenStacks, SwitchAndReturnFollowTheBackLinksWithTheirStoredPaths) {
  EXPECT_EQ(ScreenStack::SwitchTo(S("a/Select/1")), Screen("a"));
  EXPECT_EQ(Heard(), (Lines{"a:shown", "a:Select:1"})) << "the first switch has no old screen";
  EXPECT_EQ(m_Stack->Navigate(Game::NavigationMode::Switch, S("b")), Screen("b"));
  EXPECT_EQ(Heard(), (Lines{"b:shown", "a:hidden"}));
  // Return goes by the back link and does not use the path it is given. The order matters too: the
  // old screen is shown first, then the left one is hidden, and only then is the stored
  // "a/Select/1" sent again.
  EXPECT_EQ(m_Stack->Navigate(Game::NavigationMode::Return, S("ignored")), Screen("a"));
  EXPECT_EQ(Heard(), (Lines{"a:shown", "b:hidden", "a:Select:1"})) << "a's stored path is sent again";
  EXPECT_EQ(m_Stack->current, Screen("a")->GetComponentGeneric<ScreenStack>());
  EXPECT_TRUE(Screen("a")->get_activeSelf());
  EXPECT_FALSE(Screen("b")->get_activeSelf());
  // Coming back from b does not link a to b. As the first screen of the chain, a has nowhere
  // further to go.
  EXPECT_EQ(ScreenStack::ReturnBack(), nullptr) << "a's back link is empty";
  EXPECT_TRUE(Heard().empty());
}

TEST_F(ScreenStacks, SwitchingToTheCurrentScreenOnlySendsAndSwitchingBackRelinks) {
  ScreenStack::SwitchTo(S("a"));
  ScreenStack::SwitchTo(S("b"));
  // Drops the messages of the two switches so that the next check sees only the third.
  Heard();
  EXPECT_EQ(ScreenStack::SwitchTo(S("b/Refresh/2")), Screen("b"));
  EXPECT_EQ(Heard(), (Lines{"b:Refresh:2"}));
  // The stored path stays "b" and not "b/Refresh/2", so a later return to b would not send Refresh
  // again.
  EXPECT_EQ(Text(Screen("b")->GetComponentGeneric<ScreenStack>()->path), "b") << "the chain is unchanged";
  // Here a is entered by a switch, not by a return, so it does get a link back to b. Since b keeps
  // its own link to a, the two returns below go to b and then to a again.
  ScreenStack::SwitchTo(S("a"));
  EXPECT_EQ(ScreenStack::ReturnBack(), Screen("b")) << "a links back to b";
  EXPECT_EQ(ScreenStack::ReturnBack(), Screen("a")) << "and b still links back to a";
  EXPECT_EQ(ScreenStack::ShowPage(S("/Select/r")), m_Root);
  // Only the last line is compared, because the two returns before it have left their messages in
  // the record.
  EXPECT_EQ(Heard().back(), "Root:Select:r");
}

// No frames pass in this test. Each transition is checked right after it starts, and RunFinished
// is then called by hand to run what follows the end of the tween.
TEST_F(ScreenStacks, TransitionStylesStartTheirTweensOrDoNothing) {
  m_Stack->openStyle = 0;
  ScreenStack::OpenScreen(S("A"));
  // Style 0 skips only the showing; the screen is pushed all the same.
  EXPECT_EQ(OpenedNames(), (Lines{"A"}));
  EXPECT_FALSE(Screen("A")->get_activeSelf()) << "open style 0 leaves it as it was";
  m_Stack->openStyle = 2;
  ScreenStack::OpenScreen(S("B"));
  EXPECT_TRUE(Screen("B")->get_activeSelf());
  // The first value of the tween is applied at once, so the screen is not seen at full size before
  // it grows.
  EXPECT_FLOAT_EQ(Screen("B")->get_transform()->get_localScale().x, 0.01f) << "it grows from 0.01";
  m_Stack->closeStyle = 3;
  ScreenStack::CloseScreen(S("B"));
  EXPECT_TRUE(Screen("B")->get_activeSelf()) << "hidden only when its shrink finishes";
  EXPECT_FLOAT_EQ(Screen("B")->get_transform()->get_localScale().x, 1.0f);
  // The screen has already left the stack by now; hiding it is the only thing left to the tween's
  // end.
  Screen("B")->GetComponentGeneric<Tarq::TweenScale>()->RunFinished();
  EXPECT_FALSE(Screen("B")->get_activeSelf()) << "the shrink's end hides it";
  m_Stack->closeStyle = 0;
  ScreenStack::OpenScreen(S("C"));
  ScreenStack::CloseScreen(S(""));
  // C was shown by open style 2, which is still set. Closing takes it off the stack, but with
  // style 0 nothing hides it.
  EXPECT_TRUE(Screen("C")->get_activeSelf()) << "close style 0 leaves it visible";
  m_Stack->switchStyle = 2;
  ScreenStack::SwitchTo(S("a"));
  ScreenStack::SwitchTo(S("b"));
  EXPECT_FLOAT_EQ(Screen("b")->get_transform()->get_localPosition().x, float(VE::Screen::get_width()))
      << "slides in from the right";
  EXPECT_TRUE(Screen("a")->get_activeSelf()) << "the old screen hides when the slide ends";
  // The tween sits on the incoming screen b, yet its end is what hides the outgoing a.
  Screen("b")->GetComponentGeneric<Tarq::TweenPosition>()->RunFinished();
  EXPECT_FALSE(Screen("a")->get_activeSelf());
  EXPECT_TRUE(Screen("b")->get_activeSelf());
  m_Stack->returnStyle = 3;
  EXPECT_EQ(ScreenStack::ReturnBack(), Screen("a"));
  EXPECT_TRUE(Screen("b")->get_activeSelf()) << "slides out to the right first";
  // On a return the outgoing screen is the one that moves, so the tween to finish is again b's,
  // and this time it hides b itself.
  Screen("b")->GetComponentGeneric<Tarq::TweenPosition>()->RunFinished();
  EXPECT_FALSE(Screen("b")->get_activeSelf());
  EXPECT_TRUE(Screen("a")->get_activeSelf());
}

// Screens opened over a page and over each other, laid as the sheet lays them: the page's widgets
// and each screen's background (depth 20) and button (21, with a collider) in the root's panel,
// one screen with a clipped list panel of its own (depth 1), one a side panel with its own catcher
// over its background only.
class StackedScreens : public ScreenStacks {
 protected:
  void SetUp() override {
    ScreenStacks::SetUp();
    // Widgets without a nearer panel draw in this one, which is where the page's own widgets stay.
    m_Root->AddComponentGeneric<Tarq::UIPanel>();
    for (const char* name : {"A", "B", "C"}) {
      Widget(Screen(name), "Background", 20, false);
      Widget(Screen(name), "Button", 21, true);
    }
    VE::GameObject* list = Tarq::TarqTools::AddChild(Screen("B"));
    // The list's depth of 1 is set before B is ever opened. Raising B has to keep this step above
    // the screen's own panel.
    list->AddComponentGeneric<Tarq::UIPanel>()->SetDepth(1);
    Widget(list, "Row", 22, true);
    VE::GameObject* side = Screen("shop");
    Widget(side, "Background", 20, false);
    // This screen brings a catcher under the name the stack uses for its own, with a size that
    // lets a test tell the two apart.
    Widget(side, "Blocker", 20, true)->SetDimensions(400, 480);
    Widget(side, "Button", 21, true);
    m_Page = RuntimeApi::New<VE::GameObject>(S("Page"));
    m_Page->get_transform()->SetParent(m_Root->get_transform(), false);
    // 33 is higher than any widget depth in the screens, which go up to 22. An opened screen can
    // therefore only win over the page through the depth of its panel.
    Widget(m_Page, "Chest", 33, true);
  }
  static Tarq::UIWidget* Widget(VE::GameObject* parent, const char* name, int32_t depth, bool collider) {
    VE::GameObject* object = Tarq::TarqTools::AddChild(parent);
    object->set_name(S(name));
    auto* widget = object->AddComponentGeneric<Tarq::UIWidget>();
    widget->SetDepth(depth);
    if (collider) object->AddComponentGeneric<VE::BoxCollider>();
    return widget;
  }
  // Searches direct children only and gives null when no name matches.
  static VE::GameObject* Child(VE::GameObject* parent, const char* name) {
    VE::Transform* t = parent->get_transform();
    for (int32_t i = 0; i < t->get_childCount(); ++i)
      if (Text(t->GetChild(i)->get_gameObject()->get_name()) == name) return t->GetChild(i)->get_gameObject();
    return nullptr;
  }
  static std::vector<Tarq::UIPanel*> Panels(VE::GameObject* screen) {
    // Hidden objects are included, so a screen can be measured whether it is open or closed.
    ManagedArrayOf<Tarq::UIPanel*>* panels = screen->GetComponentsInChildrenGeneric<Tarq::UIPanel>(true);
    return std::vector<Tarq::UIPanel*>(panels->Data(), panels->Data() + panels->GetLength());
  }
  static std::vector<int32_t> Depths(VE::GameObject* screen) {
    std::vector<int32_t> depths;
    for (Tarq::UIPanel* panel : Panels(screen)) depths.push_back(panel->GetDepth());
    return depths;
  }
  /// The depth a touch's hits are ordered by, the toolkit's rule: the depth of the panel the
  /// widget draws in a thousand times over the widget's own.
  static int32_t TapDepth(VE::GameObject* object) {
    Tarq::UIPanel* panel = Tarq::UIPanel::Find(object->get_transform());
    // For example, a widget of depth 21 in a panel of depth 2 gives 2021, and one of depth 33 in a
    // panel of depth 0 gives 33. While widget depths stay well below a thousand, the panel
    // decides. Without a panel, the widget's depth counts alone.
    return (VE::Present(panel) ? panel->GetDepth() * 1000 : 0) +
           object->GetComponentGeneric<Tarq::UIWidget>()->GetDepth();
  }
  /// The tap depths of the screen's colliders.
  static std::vector<int32_t> TapDepths(VE::GameObject* screen) {
    std::vector<int32_t> depths;
    ManagedArrayOf<VE::BoxCollider*>* colliders = screen->GetComponentsInChildrenGeneric<VE::BoxCollider>(true);
    for (size_t i = 0; i < colliders->GetLength(); ++i)
      depths.push_back(TapDepth(colliders->Data()[i]->get_gameObject()));
    return depths;
  }
  /// Every panel of `over` draws after every panel `under` draws in, and every tap over `over`'s
  /// catcher finds it before any collider of `under`.
  void ExpectWhollyOver(VE::GameObject* over, VE::GameObject* under) {
    std::vector<Tarq::UIPanel*> beneath = Panels(under);
    // The page has no panel of its own, so the one it draws in, the root's, is compared instead.
    if (beneath.empty()) beneath.push_back(Tarq::UIPanel::Find(under->get_transform()));
    for (Tarq::UIPanel* a : Panels(over))
      for (Tarq::UIPanel* b : beneath)
        EXPECT_GT(Tarq::UIPanel::ComparePanels(a, b), 0)
            << Text(over->get_name()) << " over " << Text(under->get_name());
    // The catcher is used without a check, so `over` must already have one, either from being
    // opened or from its own layout.
    const int32_t catcher = TapDepth(Child(over, "Blocker"));
    for (int32_t d : TapDepths(under))
      EXPECT_GT(catcher, d) << Text(over->get_name()) << " catches over " << Text(under->get_name());
  }
  VE::GameObject* m_Page = nullptr;
};

// Three screens are opened in turn and each is compared with the one directly beneath, so the
// order holds for the whole pile down to the page.
TEST_F(StackedScreens, EachOpenedScreenDrawsAndCatchesTapsWhollyOverTheScreensBeneath) {
  ScreenStack::OpenScreen(S("A"));
  ScreenStack::OpenScreen(S("B"));
  ScreenStack::OpenScreen(S("C"));
  ExpectWhollyOver(Screen("A"), m_Page);
  ExpectWhollyOver(Screen("B"), Screen("A"));
  ExpectWhollyOver(Screen("C"), Screen("B"));
  for (const char* name : {"A", "B", "C"}) {
    VE::GameObject* catcher = Child(Screen(name), "Blocker");
    ASSERT_NE(catcher, nullptr) << name << " got no catcher";
    auto* widget = catcher->GetComponentGeneric<Tarq::UIWidget>();
    EXPECT_EQ(widget->GetDepth(), 20) << name << ": at its background's depth";
    EXPECT_GE(widget->GetWidth(), 4 * 480) << name << ": over the whole view";
    EXPECT_GE(widget->GetHeight(), 480);
    // Taps are caught by the collider and not by the widget, so the collider has to be as wide as
    // the widget.
    EXPECT_FLOAT_EQ(catcher->GetComponentGeneric<VE::BoxCollider>()->get_size().x, float(widget->GetWidth()));
    // Both lie in the screen's own panel, so their widget depths decide: 20 for the catcher
    // against 21 for the button.
    EXPECT_LT(TapDepth(catcher), TapDepth(Child(Screen(name), "Button"))) << name << "'s own button over its catcher";
  }
  // The first entry is the screen's own panel and the second is the list's; raising the screen
  // must shift both and keep their order.
  EXPECT_LT(Depths(Screen("B"))[0], Depths(Screen("B"))[1]) << "the list panel stays over its screen's own";
  // The button has no panel itself, so its depth is looked up from the screen around it. The page
  // lies in no opened screen and gives 0.
  EXPECT_EQ(ScreenStack::RaisedDepth(Child(Screen("B"), "Button")), Depths(Screen("B"))[0]) << "the band of its screen";
  EXPECT_EQ(ScreenStack::RaisedDepth(m_Page), 0);
}

TEST_F(StackedScreens, ClosingGivesTheScreensBeneathBackAsTheyWereAndAReopenedScreenGoesOnTop) {
  ScreenStack::OpenScreen(S("B"));
  // Taken while B is the only open screen, and compared at the very end to show that the depths do
  // not creep upwards with repeated opening.
  const std::vector<int32_t> alone = Depths(Screen("B"));
  ScreenStack::CloseScreen(S(""));
  ScreenStack::OpenScreen(S("A"));
  ScreenStack::OpenScreen(S("B"));
  // The state with A and B open is kept before C comes and goes. Closing C must leave every depth
  // and tap order beneath it exactly as recorded here.
  const std::vector<int32_t> a = Depths(Screen("A")), b = Depths(Screen("B"));
  const std::vector<int32_t> aTaps = TapDepths(Screen("A")), bTaps = TapDepths(Screen("B")),
                             pageTaps = TapDepths(m_Page);
  ScreenStack::OpenScreen(S("C"));
  ScreenStack::CloseScreen(S(""));
  EXPECT_EQ(Depths(Screen("A")), a);
  EXPECT_EQ(Depths(Screen("B")), b);
  EXPECT_EQ(TapDepths(Screen("A")), aTaps);
  EXPECT_EQ(TapDepths(Screen("B")), bTaps);
  EXPECT_EQ(TapDepths(m_Page), pageTaps);
  // The three colliders are the button, the list's row and the added catcher. B has been opened
  // twice by now, so a catcher made per opening would give four.
  EXPECT_EQ(Screen("B")->GetComponentsInChildrenGeneric<VE::BoxCollider>(true)->GetLength(), 3u)
      << "one catcher, made once";
  // B taken out from under C: a screen opened next goes over C, not into B's place beside it.
  ScreenStack::OpenScreen(S("C"));
  ScreenStack::CloseScreen(S("B"));
  // With B gone, A and C remain. A depth taken from the number of open screens would put B level
  // with C, so it has to be taken from the screen now on top.
  ScreenStack::OpenScreen(S("B"));
  ExpectWhollyOver(Screen("B"), Screen("C"));
  ExpectWhollyOver(Screen("C"), Screen("A"));
  ScreenStack::CloseAllScreens();
  // Nothing is left open, so the depths start again from the bottom and must equal those recorded
  // in `alone`.
  ScreenStack::OpenScreen(S("B"));
  EXPECT_EQ(Depths(Screen("B")), alone) << "alone over the page again, in the first band";
}

// The side panel's own catcher is kept and is not widened: its width stays 400 and the colliders
// remain the blocker and the button. It still has to lie over everything in A, which comes from
// raising the panel it draws in.
TEST_F(StackedScreens, ASidePanelKeepsTheCatcherItLaysOverWhatItDraws) {
  ScreenStack::OpenScreen(S("A"));
  ScreenStack::OpenScreen(S("shop"));
  ExpectWhollyOver(Screen("shop"), Screen("A"));
  EXPECT_EQ(Screen("shop")->GetComponentsInChildrenGeneric<VE::BoxCollider>(true)->GetLength(), 2u)
      << "no second catcher";
  EXPECT_EQ(Child(Screen("shop"), "Blocker")->GetComponentGeneric<Tarq::UIWidget>()->GetWidth(), 400);
}
}  // namespace
}  // namespace game_flow_tests
