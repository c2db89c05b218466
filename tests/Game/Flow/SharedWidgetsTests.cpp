// The tab group (clicks on either tab array, the hook and the change callback) and the sliding
// panel (show once, hide from any state, the end of the backward run, the instant hide).
#include <vector>

#include "Game/Flow/SlidingPanel.h"
#include "Game/Flow/TabGroup.h"
#include "Game/Toolkits/Widgets/Input/UIEventListener.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "tests/Game/Flow/GameFlowTestSupport.h"
#include "tests/Game/Flow/SharedWidgetsTestClasses.h"

namespace game_flow_tests {
namespace {
namespace VE = VeltoEngine;

// Runs a tab group and a sliding panel through components that count their hook calls, so a test
// can tell the hook apart from the delegate callback. Both fixtures build a fresh object, fill its
// fields, call Start by hand and then set delegates that append to vectors in the fixture. A test
// clicks, shows or hides, then compares the counters and the vectors. No time passes in the panel
// tests: the end of a tween run is signalled by calling OnTweenFinished directly.
class TabGroups : public GameFlowTest {
 protected:
  void SetUp() override {
    GameFlowTest::SetUp();
    VE::GameObject* bar = RuntimeApi::New<VE::GameObject>(S("Tabs"));
    m_Group = bar->AddComponentGeneric<GameFlowTests::CountingTabGroup>();
    m_Group->tabs = NewTabs("Tab");
    m_Group->altTabs = NewTabs("Selected");
    // Start runs after both arrays are in place and before the callback is set, so a selection
    // made while starting could not reach m_Changes.
    m_Group->Start();
    m_Group->SetOnTabChanged(
        System::MakeCallableDelegate<System::ActionOf<int32_t>>([this](int32_t index) { m_Changes.push_back(index); }));
  }
  // Gives three objects named by prefix and index, such as Tab0 to Tab2. The array holds
  // components, so each object is stored as its transform and Click goes back from there to the
  // object.
  static ManagedArrayOf<VE::Component*>* NewTabs(const char* prefix) {
    auto* tabs = ManagedArrayOf<VE::Component*>::New(3);
    for (int32_t i = 0; i < 3; ++i) {
      auto* object = RuntimeApi::New<VE::GameObject>(S((std::string(prefix) + std::to_string(i)).c_str()));
      (*tabs)[size_t(i)] = object->get_transform();
    }
    return tabs;
  }
  // What the listener does for a click on an object with an enabled collider.
  static void Click(ManagedArrayOf<VE::Component*>* tabs, int32_t i) {
    VE::GameObject* object = (*tabs)[size_t(i)]->get_gameObject();
    Tarq::UIEventListener::GetOrAdd(object)->onClick->Invoke(object);
  }
  GameFlowTests::CountingTabGroup* m_Group = nullptr;
  // The indices passed to the callback, in order. The delegate captures the fixture by pointer, so
  // it must not be invoked after the fixture is gone.
  std::vector<int32_t> m_Changes;
};

TEST_F(TabGroups, AClickOnTheCurrentTabCallsNeitherTheHookNorTheCallback) {
  // The group stands at index 0 after Start, so element 0 of either array is the current tab.
  Click(m_Group->tabs, 0);
  Click(m_Group->altTabs, 0);
  EXPECT_EQ(m_Group->hookCalls, 0);
  EXPECT_TRUE(m_Changes.empty());
  EXPECT_EQ(m_Group->GetCurrentIndex(), 0);
}

TEST_F(TabGroups, EitherArraysElementSelectsItsTab) {
  Click(m_Group->altTabs, 2);
  EXPECT_EQ(m_Group->GetCurrentIndex(), 2);
  EXPECT_EQ(m_Group->hookCalls, 1);
  EXPECT_EQ(m_Group->lastHookIndex, 2);
  Click(m_Group->tabs, 1);
  EXPECT_EQ(m_Group->GetCurrentIndex(), 1);
  // The two clicks went through different arrays, yet both report plain tab indices: 2 from
  // altTabs, then 1 from tabs.
  EXPECT_EQ(m_Changes, (std::vector<int32_t>{2, 1}));
}

TEST_F(TabGroups, SelectRunsTheHookEvenForTheCurrentTabAndNeverTheCallback) {
  m_Group->Select(0);
  m_Group->Select(2);
  EXPECT_EQ(m_Group->hookCalls, 2);
  EXPECT_EQ(m_Group->GetCurrentIndex(), 2);
  EXPECT_TRUE(m_Changes.empty());
  // Select already moved the index to 2, so this takes the path where nothing changes.
  m_Group->SetCurrentIndex(2);
  EXPECT_TRUE(m_Changes.empty()) << "the same index changes nothing";
}

TEST_F(TabGroups, WithoutACallbackClicksStillMoveTheIndex) {
  // A null callback is a valid setting: the click must still move the index and run the hook.
  m_Group->SetOnTabChanged(nullptr);
  Click(m_Group->tabs, 2);
  EXPECT_EQ(m_Group->GetCurrentIndex(), 2);
  EXPECT_EQ(m_Group->hookCalls, 1);
}

class SlidingPanels : public GameFlowTest {
 protected:
  void SetUp() override {
    GameFlowTest::SetUp();
    m_Object = RuntimeApi::New<VE::GameObject>(S("Panel"));
    // The object is inactive before the panel is added, so the panel starts hidden and the
    // activation seen later comes from Show.
    m_Object->SetActive(false);
    m_Panel = m_Object->AddComponentGeneric<GameFlowTests::CountingPanel>();
    m_Panel->tween = m_Object->AddComponentGeneric<Tarq::TweenScale>();
    // The companion is an object of its own, not a child, so its active state has to be switched
    // separately from the panel's.
    m_Panel->companion = RuntimeApi::New<VE::GameObject>(S("Backdrop"));
    m_Panel->companion->SetActive(false);
    m_Panel->Start();
    // The two callbacks are recorded apart because they mark different moments: closed when Hide
    // is called, hidden when the backward run has ended.
    m_Panel->SetOnClosed(System::MakeCallableDelegate<System::ActionOf<VE::GameObject*>>(
        [this](VE::GameObject* o) { m_Closed.push_back(o); }));
    m_Panel->SetOnHidden(System::MakeCallableDelegate<System::ActionOf<VE::GameObject*>>(
        [this](VE::GameObject* o) { m_Hidden.push_back(o); }));
  }
  VE::GameObject* m_Object = nullptr;
  GameFlowTests::CountingPanel* m_Panel = nullptr;
  std::vector<VE::GameObject*> m_Closed;
  std::vector<VE::GameObject*> m_Hidden;
};

TEST_F(SlidingPanels, ShowTwiceDoesNothingTheSecondTime) {
  m_Panel->Show();
  EXPECT_TRUE(m_Panel->IsShown());
  EXPECT_TRUE(m_Object->get_activeSelf());
  EXPECT_TRUE(m_Panel->companion->get_activeSelf());
  EXPECT_EQ(m_Panel->tween->GetDirection(), 1);
  // Half way is neither end of the run, so a second Show that reset the tween would be noticed.
  m_Panel->tween->SetFactor(0.5f);
  m_Panel->Show();
  EXPECT_EQ(m_Panel->shows, 1);
  EXPECT_FLOAT_EQ(m_Panel->tween->GetFactor(), 0.5f) << "no restart";
}

TEST_F(SlidingPanels, HideOnAHiddenPanelCallsOnClosedAndPlaysBackwardWithoutTheHook) {
  m_Panel->Hide();
  EXPECT_EQ(m_Panel->hides, 0);
  EXPECT_EQ(m_Closed, (std::vector<VE::GameObject*>{m_Object}));
  EXPECT_EQ(m_Panel->tween->GetDirection(), -1);
  m_Panel->Show();
  m_Panel->Hide();
  EXPECT_EQ(m_Panel->hides, 1);
  // One call came from hiding the panel that was never shown, the other from the real hide.
  EXPECT_EQ(m_Closed.size(), 2u);
  EXPECT_FALSE(m_Panel->companion->get_activeSelf());
}

TEST_F(SlidingPanels, OnlyTheEndOfTheBackwardRunDeactivatesAndCallsOnHidden) {
  m_Panel->Show();
  // The tween is still set to play forward here, so its end means the panel has arrived and must
  // stay active.
  m_Panel->OnTweenFinished();
  EXPECT_TRUE(m_Object->get_activeSelf());
  EXPECT_TRUE(m_Hidden.empty());
  m_Panel->Hide();
  EXPECT_TRUE(m_Object->get_activeSelf()) << "still sliding out";
  m_Panel->OnTweenFinished();
  EXPECT_FALSE(m_Object->get_activeSelf());
  EXPECT_EQ(m_Hidden, (std::vector<VE::GameObject*>{m_Object}));
}

TEST_F(SlidingPanels, APanelWithoutATweenEndsItsHideAtOnce) {
  // The home page's side panel: shown and hidden with nothing to play.
  m_Panel->tween = nullptr;
  m_Panel->Show();
  EXPECT_TRUE(m_Object->get_activeSelf());
  m_Panel->Hide();
  EXPECT_FALSE(m_Panel->IsShown());
  EXPECT_FALSE(m_Object->get_activeSelf()) << "no backward run to wait for";
  EXPECT_EQ(m_Closed, (std::vector<VE::GameObject*>{m_Object}));
  EXPECT_EQ(m_Hidden, (std::vector<VE::GameObject*>{m_Object}));
  // Only OnHidden is checked after this second hide; whether OnClosed ran again is not pinned
  // here.
  m_Panel->Hide();
  EXPECT_EQ(m_Hidden.size(), 1u) << "a hidden panel ends no second hide";
  m_Panel->Show();
  EXPECT_TRUE(m_Object->get_activeSelf()) << "and shows again";
}

TEST_F(SlidingPanels, HideImmediatelySkipsOnHideAndBothCallbacks) {
  m_Panel->Show();
  m_Panel->HideImmediately();
  EXPECT_EQ(m_Panel->instantHides, 1);
  EXPECT_EQ(m_Panel->hides, 0);
  EXPECT_FALSE(m_Panel->IsShown());
  EXPECT_FALSE(m_Object->get_activeSelf());
  // Show left the tween enabled for its forward run, so the instant hide has to switch it off as
  // well.
  EXPECT_FALSE(m_Panel->tween->get_enabled());
  EXPECT_FALSE(m_Panel->companion->get_activeSelf());
  EXPECT_TRUE(m_Closed.empty());
  EXPECT_TRUE(m_Hidden.empty());
}

}  // namespace
}  // namespace game_flow_tests
