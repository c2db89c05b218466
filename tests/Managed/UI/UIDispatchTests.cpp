// The component base, the event data and raycast results, and the dispatch of events to the
// handler interfaces on an object and up its parent chain.
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

using namespace uitest;
using Strings = std::vector<std::string>;

using UIDispatch = UITest;

// Makes pointer data with its default fields, tied to the given event system, which must therefore
// exist first.
ES::UIPointerEventData* Pointer(ES::EventSystem* system) { return RuntimeApi::New<ES::UIPointerEventData>(system); }

// An exception in one handler must not cost the next one its event, nor reach the caller of Send.
TEST_F(UIDispatch, BothHandlersOfAKindAreCalledWhenTheFirstThrows) {
  MakeEventSystem();
  VE::GameObject* button = Make("Button");
  // The thrower is added first on purpose. In the other order the recorder would already have run,
  // and the test would pass even if dispatch stopped at the exception.
  Add<UITests::ThrowingDown>(button);
  Add<UITests::DownRecorder>(button);
  LogCapture log;
  EXPECT_TRUE(ES::UIEventDispatch::Send<ES::IUIPointerDownHandler*>(button, Pointer(m_EventSystem),
                                                                    ES::UIEventDispatch::get_pointerDown()));
  EXPECT_EQ(TakeJournal(), (Strings{"Button:throw", "Button:down"})) << "in component order";
  size_t logged = 0;
  // Each comparison adds 0 or 1, so the sum is the number of log lines holding the message.
  // Exactly one is expected: the exception is neither swallowed nor reported twice.
  for (const std::string& line : log.Lines()) logged += line.find("handler failed") != std::string::npos;
  EXPECT_EQ(logged, 1u) << log.Text();
}

// The search starts at the label, which has no handler, and stops at the panel. Top has a handler
// too, so a dispatch that went on climbing would add "Top:down" to the journal.
TEST_F(UIDispatch, SendUpwardsReachesTheNearestObjectWithAHandlerOnly) {
  MakeEventSystem();
  VE::GameObject* top = Make("Top");
  VE::GameObject* panel = Make("Panel", top);
  VE::GameObject* label = Make("Label", panel);
  Add<UITests::DownRecorder>(top);
  Add<UITests::DownRecorder>(panel);
  EXPECT_EQ(ES::UIEventDispatch::SendUpwards<ES::IUIPointerDownHandler*>(label, Pointer(m_EventSystem),
                                                                         ES::UIEventDispatch::get_pointerDown()),
            panel);
  EXPECT_EQ(TakeJournal(), (Strings{"Panel:down"}));
  // A null start is allowed and gives null back, with no exception.
  EXPECT_EQ(ES::UIEventDispatch::SendUpwards<ES::IUIPointerDownHandler*>(nullptr, Pointer(m_EventSystem),
                                                                         ES::UIEventDispatch::get_pointerDown()),
            nullptr);
}

TEST_F(UIDispatch, DisabledInactiveAndMissingTargetsHaveNoHandler) {
  MakeEventSystem();
  VE::GameObject* button = Make("Button");
  auto* recorder = Add<UITests::DownRecorder>(button);
  // Disabling the component leaves its object active, so this case covers the component's own
  // state; the SetActive(false) further down covers the object's.
  recorder->set_enabled(false);
  auto* data = Pointer(m_EventSystem);
  EXPECT_FALSE(
      ES::UIEventDispatch::Send<ES::IUIPointerDownHandler*>(button, data, ES::UIEventDispatch::get_pointerDown()));
  EXPECT_FALSE(
      ES::UIEventDispatch::Send<ES::IUIPointerDownHandler*>(nullptr, data, ES::UIEventDispatch::get_pointerDown()));
  // Enabled again so that the inactive object is the sole reason for the next refusal.
  recorder->set_enabled(true);
  button->SetActive(false);
  EXPECT_FALSE(
      ES::UIEventDispatch::Send<ES::IUIPointerDownHandler*>(button, data, ES::UIEventDispatch::get_pointerDown()));
  // One check serves all three refusals: a false result must also mean that no handler ran.
  EXPECT_TRUE(TakeJournal().empty());

  // A disabled handler is skipped by the upward search, which climbs on.
  button->SetActive(true);
  VE::GameObject* parent = Make("Parent");
  VE::GameObject* child = Make("Child", parent);
  Add<UITests::DownRecorder>(parent);
  Add<UITests::DownRecorder>(child)->set_enabled(false);
  EXPECT_EQ(ES::UIEventDispatch::FindHandlerUpwards<ES::IUIPointerDownHandler*>(child), parent);
  // The parent handles the down event but not the click, so a search for a click handler runs off
  // the top of the chain and returns null.
  EXPECT_EQ(ES::UIEventDispatch::FindHandlerUpwards<ES::IUIPointerClickHandler*>(child), nullptr);
}

TEST_F(UIDispatch, AComponentGetsEachKindThroughItsOwnInterfaceAndDataOfTheWrongTypeIsLogged) {
  MakeEventSystem();
  VE::GameObject* button = Make("Button");
  Add<UITests::ButtonRecorder>(button);
  auto* data = Pointer(m_EventSystem);
  EXPECT_TRUE(ES::UIEventDispatch::Send<ES::IUIPointerUpHandler*>(button, data, ES::UIEventDispatch::get_pointerUp()));
  // The recorder does not take drags, so Send reports false even though the same object has just
  // accepted an up event.
  EXPECT_FALSE(ES::UIEventDispatch::Send<ES::IUIDragHandler*>(button, data, ES::UIEventDispatch::get_drag()));
  // Reading the journal also empties it, which the emptiness check after the next Send relies on.
  EXPECT_EQ(TakeJournal(), (Strings{"Button:up"}));
  LogCapture log;
  // Plain event data carries no pointer fields. The handler is found, so Send returns true, but
  // the type check stops the call and logs the expected type's name.
  auto* plain = RuntimeApi::New<ES::UIEventData>(m_EventSystem);
  EXPECT_TRUE(ES::UIEventDispatch::Send<ES::IUIPointerUpHandler*>(button, plain, ES::UIEventDispatch::get_pointerUp()))
      << "the handler was there";
  EXPECT_TRUE(TakeJournal().empty()) << "not called with the wrong data";
  EXPECT_NE(log.Text().find("UIPointerEventData"), std::string::npos) << log.Text();
  // The list to fill must be given by the caller; null raises an exception instead of being taken
  // as nothing to collect.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>(
      [&] { ES::UIEventDispatch::CollectHandlers<ES::IUIPointerUpHandler*>(button, nullptr); }));
}

// IsActive depends on the component's enabled flag and on its whole parent chain, so each is
// switched off and on again by itself.
TEST_F(UIDispatch, ComponentBaseReportsActiveAndDestroyed) {
  MakeEventSystem();
  VE::GameObject* parent = Make("Parent");
  VE::GameObject* child = Make("Child", parent);
  auto* raycaster = Add<UITests::ScriptedRaycaster>(child);
  EXPECT_TRUE(raycaster->IsActive());
  EXPECT_FALSE(raycaster->IsDestroyed());
  raycaster->set_enabled(false);
  EXPECT_FALSE(raycaster->IsActive());
  raycaster->set_enabled(true);
  parent->SetActive(false);
  EXPECT_FALSE(raycaster->IsActive()) << "an inactive ancestor";
  parent->SetActive(true);
  // The base hooks are called directly, and twice, to show that they can be repeated without
  // changing the component's state.
  for (int i = 0; i < 2; ++i) {
    raycaster->OnRectTransformDimensionsChange();
    raycaster->OnCanvasHierarchyChanged();
    raycaster->OnDidApplyAnimationProperties();
  }
  EXPECT_TRUE(raycaster->IsActive()) << "the hooks change nothing";
  VE::Object::DestroyImmediateKeepAssets(raycaster);
  // The managed object can still be called after its native side is gone, which is how code
  // holding a stale reference finds out.
  EXPECT_TRUE(raycaster->IsDestroyed());
}

// The calls trace as follows: press A, then B, gives lastPress A; B again leaves A; null then
// moves B into lastPress. Without the test for an equal object, the second B would overwrite A
// with B.
TEST_F(UIDispatch, PointerPressSetterKeepsThePreviousDistinctPress) {
  MakeEventSystem();
  auto* data = Pointer(m_EventSystem);
  EXPECT_EQ(data->pointerId, -1);
  EXPECT_TRUE(data->useDragThreshold);
  EXPECT_EQ(data->hovered->get_Count(), 0);
  VE::GameObject* a = Make("A");
  VE::GameObject* b = Make("B");
  data->set_pointerPress(a);
  data->set_pointerPress(b);
  EXPECT_EQ(data->lastPress, a);
  data->set_pointerPress(b);
  EXPECT_EQ(data->lastPress, a) << "the same object leaves lastPress alone";
  data->set_pointerPress(nullptr);
  EXPECT_EQ(data->lastPress, b);
  // No raycast has been stored in this data, so there is no module to take a camera from.
  EXPECT_EQ(data->get_enterEventCamera(), nullptr);
  const std::string text = RuntimeApi::StringToUTF8(ObjectToString(data));
  // The text names the object in lastPress, which is B after the null press above.
  EXPECT_NE(text.find("lastPress: B"), std::string::npos) << text;
  EXPECT_NE(RuntimeApi::StringToUTF8(ObjectToString(m_EventSystem)).find("selected: "), std::string::npos);
  EXPECT_FALSE(data->get_used());
  data->Use();
  EXPECT_TRUE(data->get_used());
  // Reset clears the used flag, so the same data object can be sent again.
  data->Reset();
  EXPECT_FALSE(data->get_used());
  // Event data cannot be made without an event system; the constructor raises on null.
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { RuntimeApi::New<ES::UIEventData>(nullptr); }));
}

TEST_F(UIDispatch, RaycastResultClearValidityAndText) {
  MakeEventSystem();
  // Value-initialised, which is not the same as cleared: the normal is all zero here, while Clear
  // sets its y to 1.
  ES::UIRaycastResult fresh{};
  EXPECT_EQ(fresh.worldNormal.y, 0.0f);
  EXPECT_FALSE(fresh.get_isValid());
  fresh.Clear();
  EXPECT_EQ(fresh.worldNormal.y, 1.0f) << "Clear points the normal up";
  VE::GameObject* hit = Make("Hit");
  ES::UIRaycastResult result{};
  result.gameObject = hit;
  result.module = m_Raycaster;
  // A result is valid once it has both a hit object and the module that found it.
  EXPECT_TRUE(result.get_isValid());
  EXPECT_NE(RuntimeApi::StringToUTF8(result.ToString()).find("Hit"), std::string::npos);
  VE::Object::DestroyImmediateKeepAssets(hit);
  // The struct still holds its reference to the hit object. Validity goes by whether that object
  // is alive, so destroying it is enough, and the text turns empty as well.
  EXPECT_FALSE(result.get_isValid());
  EXPECT_EQ(RuntimeApi::StringToUTF8(result.ToString()), "");
}

}  // namespace
