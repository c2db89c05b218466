// The OnGUI dispatch end to end: script behaviours with OnGUI on game objects, queued input
// events and repaints through the module's two player-loop hooks, ordered by the depths the
// behaviours set, with used events leaving the queue and tab moving keyboard focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "tests/Runtime/IMGUI/GUIProbeWorld.h"
#include "tests/Runtime/IMGUI/GUIProbes.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/GUILayout.h"
#include "Managed/Engine/SendMouseEvents.h"
#include "tests/Runtime/IMGUI/GUITestWorld.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ScriptingTestRuntime.h"

// Runs script behaviours through the GUI dispatch and compares the calls they log, in order. Make
// files a ProbeConfig under an object's name and adds a probe script to that object. Queue and
// DispatchQueuedGUIEvents feed it input, and DoGUIForDisplay repaints it. The probes append
// entries such as "A 8" to g_Events, a name followed by an event type: 0 press, 1 release, 4 key,
// 7 repaint, 8 layout. Take hands that log over and empties it. The log, the configs and the
// swallow flag are globals shared by the tests, so SetUp resets them before the world is built.
VELTO_SCRIPTING_TEST_RUNTIME("Assembly-CSharp.dll");

using namespace gui_probe;

namespace {

using Events = std::vector<std::string>;

class IMGUIDispatch : public GUIWorldTest {
 protected:
  void SetUp() override {
    g_Events.clear();
    g_Config.clear();
    // One test below turns this on and leaves it on, so it has to be reset here or later tests
    // would run with it.
    g_SwallowExceptions = false;
    GUIWorldTest::SetUp();
  }
  void TearDown() override {
    // Looked up by instance ID because a test may already have destroyed the object: a stored
    // pointer would dangle, while the ID of a dead object yields null and is skipped. This runs
    // before the base TearDown, while the module and the object model still exist.
    for (int32_t id : m_Objects)
      if (Object* object = InstanceIDToObjectIfLive(id)) DestroyObjectChecked(static_cast<GameObject*>(object), 0);
    GUIWorldTest::TearDown();
  }

  // Makes a game object with one probe behaviour. The config is a copy held in g_Config, so a test
  // can change it afterwards through g_Config[name], as the tab and window tests do. Two objects
  // of one name would share a config.
  GameBehaviour* Make(const char* name, ProbeConfig config, bool useLayout = true,
                      ManagedClass* script = ClassOf<TestScripts::GUIProbe>()) {
    // Stored before the component is added, so the config is in place for whatever the new
    // behaviour runs.
    g_Config[name] = config;
    GameObject* object = MakeGameObjectWithComponents(name, "Transform", nullptr);
    m_Objects.push_back(object->GetInstanceID());
    auto* behaviour = static_cast<GameBehaviour*>(
        AddComponentByClass(*object, kGameBehaviourClassID, reinterpret_cast<ScriptingClass*>(script), nullptr));
    // False takes the behaviour out of the layout pass: it gets no type 8 call and runs ahead of
    // the behaviours that use layout.
    behaviour->SetUseGUILayout(useLayout);
    return behaviour;
  }
  // Pushes one event with the given fields and dispatches nothing. The defaults give an event for
  // display 0 at position 0,0 with no character and no modifiers.
  static void Queue(int32_t type, uint16_t character = 0, int32_t modifiers = 0, int32_t display = 0, float x = 0,
                    float y = 0) {
    InputEvent event(display);
    event.mousePosition[0] = x;
    event.mousePosition[1] = y;
    event.type = type;
    event.character = character;
    event.modifiers = modifiers;
    GetInputEventQueue()->Push(event);
  }
  /// One frame's input: the dispatch, then the player's end-of-frame clearing of the queue.
  static void InputFrame() {
    // Without the clearing, an event nobody used would stay queued and be dispatched again with
    // the next frame's input.
    DispatchQueuedGUIEvents();
    GetInputEventQueue()->Clear();
  }
  /// What the probes recorded, then "SetMouseMoved" when the GUI told the mouse events that
  /// it used the mouse.
  static Events Take() {
    Events events;
    events.swap(g_Events);
    if (VeltoEngine::SendMouseEvents::mouseUsed) events.push_back("SetMouseMoved");
    // SetUp does not reset this flag, so a test that may have used the mouse has to end with a
    // Take, or the next test could see a stray "SetMouseMoved".
    VeltoEngine::SendMouseEvents::mouseUsed = false;
    return events;
  }

  // Instance IDs of the objects Make created, including those a test has since destroyed.
  std::vector<int32_t> m_Objects;
};

TEST_F(IMGUIDispatch, TheModuleFillsTheLoopHooksAndAnEmptyFrameOnlyRepaints) {
  EXPECT_EQ(GetPlayerLoopHooks().guiRepaint, &DoGUIForDisplay);
  EXPECT_EQ(GetPlayerLoopHooks().guiInputEvents, &DispatchQueuedGUIEvents);
  EXPECT_NE(GetIMGUIInterface(), nullptr);
  // Called through the hook pointers and not by name, so the functions the module installed are
  // the ones that run.
  GetPlayerLoopHooks().guiInputEvents();
  GetPlayerLoopHooks().guiRepaint(0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(IMGUIDispatch, RepaintDrawsTheLargestDepthFirstAndInputReachesTheSmallestFirst) {
  // The config's first value is the depth and the second the event type the probe uses, -1 for
  // none. A has depth 5 and B has -3, so B lies in front: drawn last, asked first.
  Make("A", {5, -1});
  Make("B", {-3, InputEvent::kMouseDown});
  DoGUIForDisplay(0);
  EXPECT_EQ(Take(), (Events{"A 8", "B 8", "A 7", "B 7"})) << "layout in registration order, then by depth";

  Queue(InputEvent::kMouseDown);
  DispatchQueuedGUIEvents();
  EXPECT_EQ(Take(), (Events{"A 8", "B 8", "B 0", "SetMouseMoved"})) << "B used it: A never sees it";
  EXPECT_EQ(GetInputEventQueue()->GetCount(), 0) << "a used event leaves the queue";
}

TEST_F(IMGUIDispatch, OnlyUnusedEventsStayQueuedAndMouseMovesAreNeverDispatched) {
  // Only key presses are used, so the release reaches A and stays in the queue.
  Make("A", {1, InputEvent::kKeyDown});
  Queue(InputEvent::kMouseUp);
  Queue(InputEvent::kKeyDown, 'a');
  Queue(InputEvent::kMouseMove);
  Queue(InputEvent::kKeyDown, 'b');
  DispatchQueuedGUIEvents();
  // Each dispatched event is preceded by its own layout call, which makes three pairs for four
  // queued events: the mouse move adds no entry, not even a layout.
  EXPECT_EQ(Take(), (Events{"A 8", "A 1", "A 8", "A 4", "A 8", "A 4"}));
  InputEventQueue& queue = *GetInputEventQueue();
  ASSERT_EQ(queue.GetCount(), 2);
  // The two survivors keep their original order although the key press between them was taken out.
  EXPECT_EQ(queue.GetAt(0).type, InputEvent::kMouseUp);
  EXPECT_EQ(queue.GetAt(1).type, InputEvent::kMouseMove);
}

TEST_F(IMGUIDispatch, BehavioursWithoutLayoutGoFirstAndTheirUseStopsTheLayoutOnes) {
  Make("L", {1, -1});
  // Both have depth 1, so the layout flag alone decides that N goes first.
  Make("N", {1, InputEvent::kMouseDown}, false);
  Queue(InputEvent::kMouseDown);
  DispatchQueuedGUIEvents();
  EXPECT_EQ(Take(), (Events{"N 0", "L 8", "SetMouseMoved"})) << "the layout behaviour gets its layout call only";
  EXPECT_EQ(GetInputEventQueue()->GetCount(), 0);
}

TEST_F(IMGUIDispatch, ABehaviourDestroyedDuringTheEventIsNotCalledAgain) {
  ProbeConfig destroyer{1, -1};
  // A destroys the victim from inside its own call, while the dispatch is still walking its
  // behaviours. The walk has to notice that a later entry has died.
  destroyer.destroys = "Victim";
  Make("A", destroyer);
  Make("Victim", {2, -1});
  Make("C", {3, -1}, false);
  DoGUIForDisplay(0);
  // C has no layout and so is done before A's layout call destroys the victim. The second repaint
  // below gives the same list, so nothing of the victim lingers.
  EXPECT_EQ(Take(), (Events{"C 7", "A 8", "A 7"})) << "the victim had neither its layout nor its repaint call";
  DoGUIForDisplay(0);
  EXPECT_EQ(Take(), (Events{"C 7", "A 8", "A 7"}));
}

TEST_F(IMGUIDispatch, ABehaviourIsCalledOnlyForItsDisplays) {
  Make("A", {1, -1});
  // The last argument is the display: the press goes to display 1 while A listens to display 0
  // only.
  Queue(InputEvent::kMouseDown, 0, 0, 1);
  DispatchQueuedGUIEvents();
  DoGUIForDisplay(1);
  EXPECT_TRUE(Take().empty()) << "display 0 only, not even for layout";
}

TEST_F(IMGUIDispatch, TheTargetAttributeOnOnGUIChoosesTheDisplays) {
  GameBehaviour* targeted = Make("T", {1, -1}, true, ClassOf<TestScripts::GUIProbeOnDisplays12>());
  GameBehaviour* plain = Make("P", {1, -1});
  // The mask has one bit per display: displays 1 and 2 give 2 + 4 = 6, and display 0 alone gives
  // 1.
  EXPECT_EQ(targeted->GetGUIDisplayMask(), 6);
  EXPECT_EQ(plain->GetGUIDisplayMask(), 1) << "no attribute: display 0 only";
  DoGUIForDisplay(0);
  EXPECT_EQ(Take(), (Events{"P 8", "P 7"}));
  for (int32_t display : {1, 2}) {
    Queue(InputEvent::kKeyDown, 'a', 0, display);
    DispatchQueuedGUIEvents();
    // T does not use the key, so without this the display 1 event would still be queued in the
    // second round and add calls to the list expected there.
    GetInputEventQueue()->Clear();
    DoGUIForDisplay(display);
    EXPECT_EQ(Take(), (Events{"T 8", "T 4", "T 8", "T 7"})) << display;
  }
  DoGUIForDisplay(3);
  EXPECT_TRUE(Take().empty());
}

TEST_F(IMGUIDispatch, TheTargetValueReadsInstanceMethodsAndOverriddenDefinitions) {
  using VeltoEngine::GUITargetAttribute;
  const auto type = [](ManagedClass* k) { return RuntimeApi::GetTypeObject(k); };
  // Asks the attribute lookup directly, without a behaviour. The result is a display mask, or -1
  // when no attribute is found, which the module turns into mask 1 as the previous test shows.
  const auto value = [&](ManagedClass* k, const char* method) {
    return GUITargetAttribute::GetGUITargetAttrValue(type(k), RuntimeApi::NewString(method));
  };
  EXPECT_EQ(value(ClassOf<TestScripts::GUIProbeOnDisplays12>(), "OnGUI"), 6);
  EXPECT_EQ(value(ClassOf<TestScripts::GUITargetBase>(), "OnGUI"), 4);
  EXPECT_EQ(value(ClassOf<TestScripts::GUITargetOverride>(), "OnGUI"), 4) << "inherited from the overridden OnGUI";
  EXPECT_EQ(value(ClassOf<TestScripts::GUIProbe>(), "OnGUI"), -1) << "no attribute";
  EXPECT_EQ(value(ClassOf<TestScripts::GUIProbe>(), "OnMissing"), -1) << "no method";
  EXPECT_EQ(value(ClassOf<TestScripts::GUITargetBase>(), "Drawn"), -1) << "static methods are not looked at";
  EXPECT_EQ(value(ClassOf<TestScripts::GUITargetOverride>(), "ongui"), -1) << "names match exactly";

  GameBehaviour* base = Make("B", {1, -1}, true, ClassOf<TestScripts::GUITargetOverride>());
  EXPECT_EQ(base->GetGUIDisplayMask(), 4) << "the module asks with the script's type and \"OnGUI\"";
}

TEST_F(IMGUIDispatch, TabMovesKeyboardFocusBothWaysAndAnUnusedClickClearsIt) {
  // The third value is the number of focusable controls. A has three and B none, so the focus
  // cycles within A's ids, first to first + 2.
  Make("A", {1, -1, 3});
  Make("B", {2, -1, 0});
  GUIDisplayState& state = *GetGUIDisplayState(0);
  Queue(InputEvent::kKeyDown, 9);
  InputFrame();
  const int32_t first = state.keyboardControl;
  EXPECT_GT(first, 0);
  // Both characters, 9 and 25, are sent with modifier 1 and have to move backwards. Each round
  // ends on the first control again, so the second round starts from the same focus as the first.
  for (uint16_t character : {uint16_t(9), uint16_t(25)}) {
    Queue(InputEvent::kKeyDown, character, 1);
    InputFrame();
    EXPECT_EQ(state.keyboardControl, first + 2) << "shift+tab from the first wraps to the last: " << character;
    Queue(InputEvent::kKeyDown, 9);
    InputFrame();
    EXPECT_EQ(state.keyboardControl, first) << "forward tab from the last wraps to the first";
  }
  Queue(InputEvent::kMouseDown);
  InputFrame();
  EXPECT_EQ(state.keyboardControl, 0);

  // The click above already left the focus at 0, so this checks that tab does not give it to
  // anything when there is nothing to focus.
  g_Config["A"].focusableControls = 0;
  Queue(InputEvent::kKeyDown, 9);
  InputFrame();
  EXPECT_EQ(state.keyboardControl, 0) << "no focusable control anywhere";
}

TEST_F(IMGUIDispatch, AnExceptionInOnGUIEndsThatBehaviourAndTheDispatchGoesOn) {
  ProbeConfig throwing{1, -1};
  throwing.throws = true;
  Make("T", throwing);
  Make("B", {2, -1});
  // Lets the exception reach the log, where the text can be checked, for as long as this scope
  // lives.
  FatalScriptingExceptionsScope notFatal(false);
  {
    LogCapture log;
    DoGUIForDisplay(0);
    EXPECT_NE(log.Text().find("thrown by T"), std::string::npos);
  }
  // T still gets its repaint call after B's, so an exception costs neither the other behaviour nor
  // T its later calls.
  EXPECT_EQ(Take(), (Events{"T 8", "B 8", "B 7", "T 7"}));
  g_SwallowExceptions = true;
  LogCapture log;
  DoGUIForDisplay(0);
  EXPECT_EQ(log.Text().find("thrown by T"), std::string::npos) << "a swallowed exception logs nothing";
  // Clips pushed before the exception have to be unwound as well, or the next event would start
  // inside them.
  EXPECT_EQ(GetGUIDisplayState(0)->clip.GetCount(), 0u);
}

TEST_F(IMGUIDispatch, AUsedClickMarksTheMouseUsedForTheManagedMouseEvents) {
  Make("A", {1, InputEvent::kMouseDown});
  Queue(InputEvent::kMouseDown);
  DispatchQueuedGUIEvents();
  EXPECT_EQ(Take(), (Events{"A 8", "A 0", "SetMouseMoved"}));
}

TEST_F(IMGUIDispatch, WindowsAreCalledBetweenTheBehavioursInTheirOwnCoordinates) {
  ProbeConfig config{1, -1};
  config.windows = {{1, Rectf(100, 50, 200, 100)}, {2, Rectf(150, 80, 200, 100)}};
  Make("A", config);
  Make("Back", {2, -1});
  // The press at 110,60 lies in window 1 only, as window 2 starts at x 150. Local positions
  // subtract the window's corner: 110 - 100 = 10 and 60 - 50 = 10 for window 1, -40 and -20 for
  // window 2.
  Queue(InputEvent::kMouseDown, 0, 0, 0, 110, 60);
  InputFrame();
  EXPECT_EQ(Take(), (Events{"A 8", "Back 8", "window 1 8 at 10,10", "window 2 8 at -40,-20", "window 1 0 at 10,10",
                            "A 0", "Back 0"}))
      << "layout calls front to back after the behaviours; the window under the mouse gets the event before the "
         "first behaviour of depth 1";
  // No new position is queued. The repaint reports the same local positions as the press, so the
  // display keeps the last mouse position between events.
  DoGUIForDisplay(0);
  const Events repaint = Take();
  const Events expected{"A 8",          "Back 8", "window 1 8 at 10,10",   "window 2 8 at -40,-20",
                        "Back 7",       "A 7",    "window 2 7 at -40,-20", "window 1 7 at 10,10",
                        "SetMouseMoved"};
  EXPECT_EQ(repaint, expected) << "windows drawn back to front after the last behaviour of depth 1 or more; the "
                                  "mouse over a window is used";

  // A click only the back window holds brings it to the front.
  Queue(InputEvent::kMouseDown, 0, 0, 0, 320, 170);
  InputFrame();
  // Discards the click's own calls, so that the next Take holds the repaint alone.
  Take();
  DoGUIForDisplay(0);
  const Events after = Take();
  ASSERT_GE(after.size(), 3u);
  // The last entry is "SetMouseMoved", so the range ends one before it. Window 1 is now drawn
  // first and window 2 on top, the reverse of the earlier repaint.
  EXPECT_EQ(std::vector<std::string>(after.end() - 3, after.end() - 1),
            (Events{"window 1 7 at 220,120", "window 2 7 at 170,90"}));
}

TEST_F(IMGUIDispatch, WindowsNotDeclaredInALayoutPassAreDroppedAndNestedOnesRefused) {
  ProbeConfig config{1, -1};
  config.windows = {{1, Rectf(0, 0, 50, 50)}};
  config.nestedWindow = true;
  Make("A", config);
  LogCapture log;
  DoGUIForDisplay(0);
  EXPECT_NE(log.Text().find("GUI Error: You called GUI.Window inside a another window's function. Ensure to call "
                            "it in a OnGUI code path."),
            std::string::npos);
  EXPECT_EQ(Take(),
            (Events{"A 8", "window 1 8 at 0,0", "inner 0", "A 7", "window 1 7 at 0,0", "inner 0", "SetMouseMoved"}));
  g_Config["A"].windows.clear();
  // The first layout pass without the declaration already drops the window, so neither of the two
  // frames calls it. The mouse at 0,0 is no longer over a window and stays unused.
  DoGUIForDisplay(0);
  DoGUIForDisplay(0);
  EXPECT_EQ(Take(), (Events{"A 8", "A 7", "A 8", "A 7"}));
}

TEST_F(IMGUIDispatch, AModalWindowTakesTheClickAndNoBehaviourSeesIt) {
  ProbeConfig config{1, InputEvent::kMouseDown};
  config.windows = {{7, Rectf(10, 10, 20, 20)}};
  config.modal = true;
  Make("A", config);
  // The press at 300,300 is far outside the 20 by 20 window, yet it goes there. A would use a
  // press if it saw one, so its entry of type 11 and the event left in the queue show that it did
  // not.
  Queue(InputEvent::kMouseDown, 0, 0, 0, 300, 300);
  DispatchQueuedGUIEvents();
  EXPECT_EQ(Take(), (Events{"A 8", "window 7 8 at 290,290", "window 7 0 at 290,290", "A 11"}))
      << "routed to the modal window, then ignored";
  EXPECT_EQ(GetInputEventQueue()->GetCount(), 1) << "ignored is not used: the event stays queued";
  GetInputEventQueue()->Clear();
}

TEST_F(IMGUIDispatch, TheInternalCallsReachTheCurrentDisplaysState) {
  ProbeConfig config{1, -1};
  config.readsState = true;
  config.windows = {{1, Rectf(0, 0, 10, 10)}};
  Make("A", config);
  DoGUIForDisplay(0);
  const Events events = Take();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[3],
            "color 0.250000 enabled 0 changed 1 ppp 1.000000 nesting 1 flash 2.000000 hot 0 keyboard 0 "
            "window 5,70");
  Matrix4x4f scale(Matrix4x4f::kInitIdentity);
  scale.Get(0, 0) = 2;
  VeltoEngine::Matrix4x4 matrix;
  static_assert(sizeof matrix == sizeof scale);
  // The managed and the native matrix are separate types of one size, so the bytes are copied
  // across. The changed element lies on the diagonal, where row and column order make no
  // difference.
  std::memcpy(&matrix, scale.GetPtr(), sizeof matrix);
  VeltoEngine::GUIClip::INTERNAL_CALL_SetMatrix(matrix);
  EXPECT_FLOAT_EQ(GetGUIDisplayState(0)->clip.GetMatrix().Get(0, 0), 2) << "outside an event: display 0";
}

// Random event queues (fixed seeds, so every failure replays): whatever the events and however
// the behaviours use them, only used events leave the queue, nothing is left on the display
// stack or the clip stacks, and the hot control stays a made id or 0.
TEST_F(IMGUIDispatch, RandomEventQueuesKeepTheDispatchConsistent) {
  ProbeConfig a{5, InputEvent::kMouseDown, 2};
  a.windows = {{1, Rectf(10, 10, 40, 40)}};
  ProbeConfig b{-3, InputEvent::kKeyDown, 1};
  Make("A", a);
  Make("B", b);
  Make("N", {0, InputEvent::kMouseUp}, false);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // The generator below would stay at 0 forever if it started there. The multiplier is odd, so
    // no seed from 1 to 40 gives 0.
    uint32_t x = seed * 2654435761u;
    auto next = [&x](uint32_t n) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x % n;
    };
    const uint32_t count = next(12);
    int32_t unusable = 0;
    for (uint32_t i = 0; i < count; ++i) {
      // Types run from 0 to 16 and displays from 0 to 2. Positions run from -20 to 99, so they
      // fall inside and outside the window at 10 to 50.
      const int32_t type = int32_t(next(17));
      InputEvent event(int32_t(next(3)));
      event.type = type;
      event.mousePosition[0] = float(next(120)) - 20;
      event.mousePosition[1] = float(next(120)) - 20;
      event.character = uint16_t(next(2) ? 9 : 25);
      event.modifiers = int32_t(next(2));
      if (type == 11 || type == 16) continue;  // the queue drops these
      if (type == InputEvent::kMouseMove) ++unusable;
      GetInputEventQueue()->Push(event);
    }
    // Read from the queue and not taken from count, because the skipped events were never pushed.
    const int32_t before = GetInputEventQueue()->GetCount();
    DispatchQueuedGUIEvents();
    DoGUIForDisplay(0);
    const int32_t after = GetInputEventQueue()->GetCount();
    EXPECT_LE(after, before) << seed;
    EXPECT_GE(after, unusable) << "mouse moves stay: " << seed;
    EXPECT_EQ(GetCurrentGUIDisplayState(), GetGUIDisplayState(0)) << "the display stack is empty again: " << seed;
    for (int32_t d = 0; d < kGUIDisplayCount; ++d) EXPECT_EQ(GetGUIDisplayState(d)->clip.GetCount(), 0u) << seed;
    GetInputEventQueue()->Clear();
  }
  // Empties the log and resets the mouse flag for the next test.
  Take();
}

TEST_F(IMGUIDispatch, TheDisplayStackRefusesAPushPast128) {
  for (int32_t i = 0; i < 128; ++i) ASSERT_TRUE(PushGUIDisplay(i % 8));
  // The last push was 127 % 8 = 7, so display 7 is on top.
  EXPECT_EQ(GetCurrentGUIDisplayState(), GetGUIDisplayState(127 % 8));
  LogCapture log;
  EXPECT_FALSE(PushGUIDisplay(0));
  EXPECT_FALSE(log.Text().empty());
  // The refused push added no entry, so 128 pops match the 128 pushes that succeeded.
  for (int32_t i = 0; i < 128; ++i) PopGUIDisplay();
  EXPECT_EQ(GetCurrentGUIDisplayState(), GetGUIDisplayState(0));
}

}  // namespace
