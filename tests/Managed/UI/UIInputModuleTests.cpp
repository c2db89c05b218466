// The input modules: move classification, hover, press and click, drag, navigation timing,
// submit and cancel, the touch-only module and the event trigger.
#include <gc/gc.h>

#include "Managed/Engine/GameBehaviour.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using namespace uitest;
using Strings = std::vector<std::string>;

using UIInputModules = UITest;

// A tie between the axes goes to the vertical one: (0.5, 0.5) is Up and (0.7, -0.7) is Down. Left
// and Right need a larger horizontal part, as in (-0.9, 0.2). The pair (0.3, 0.3) falls inside the
// dead zone and gives None, while (0.6, 0) is already outside it.
TEST_F(UIInputModules, MoveDirectionsWithTheDefaultDeadZone) {
  const struct {
    float x, y;
    ES::UIMoveDirection expected;
  } cases[] = {{0.3f, 0.3f, ES::UIMoveDirection::None},
               {0.5f, 0.5f, ES::UIMoveDirection::Up},
               {0.7f, -0.7f, ES::UIMoveDirection::Down},
               {-0.9f, 0.2f, ES::UIMoveDirection::Left},
               {0.6f, 0.0f, ES::UIMoveDirection::Right}};
  for (const auto& c : cases)
    EXPECT_EQ(ES::UIInputModuleBase::ClassifyMoveDirectionDefault(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

// FindCommonAncestor accepts a null argument and answers null for it, as it does for objects in
// separate hierarchies, so callers need not tell the two cases apart.
TEST_F(UIInputModules, CommonAncestorAndDragThreshold) {
  VE::GameObject* panel = Make("Panel");
  VE::GameObject* a = Make("A", panel);
  VE::GameObject* b = Make("B", panel);
  VE::GameObject* loose = Make("Loose");
  EXPECT_EQ(ES::UIInputModuleBase::FindCommonAncestor(a, b), panel);
  EXPECT_EQ(ES::UIInputModuleBase::FindCommonAncestor(panel, a), panel) << "an object is its own ancestor";
  EXPECT_EQ(ES::UIInputModuleBase::FindCommonAncestor(a, loose), nullptr);
  EXPECT_EQ(ES::UIInputModuleBase::FindCommonAncestor(a, nullptr), nullptr);
  const VE::Vector2 press{100, 100};
  // The threshold is inclusive: a move of exactly 5 starts the drag and 4.9 does not. With the
  // last argument false the distance is not considered, so even an unmoved pointer starts one.
  EXPECT_TRUE(ES::UIPointerInputModule::ShouldStartDrag(press, VE::Vector2{105.0f, 100}, 5, true));
  EXPECT_FALSE(ES::UIPointerInputModule::ShouldStartDrag(press, VE::Vector2{104.9f, 100}, 5, true));
  EXPECT_TRUE(ES::UIPointerInputModule::ShouldStartDrag(press, press, 5, false));
}

TEST_F(UIInputModules, MovingBetweenTwoChildrenOfAPanelLeavesThePanelAlone) {
  MakeEventSystem();
  VE::GameObject* panel = Make("Panel");
  VE::GameObject* a = Make("A", panel);
  VE::GameObject* b = Make("B", panel);
  // All three objects record, so an unwanted exit or enter on Panel would show up in the journal
  // and fail the exact comparisons below.
  for (VE::GameObject* o : {panel, a, b}) Add<UITests::HoverRecorder>(o);
  m_Raycaster->target = a;
  // This frame carries no touch. It lets the event system activate the module before the first
  // press arrives.
  Frame(0.0);
  Frame(0.1, {Touch(1, 10, 10, kTouchBegan)});
  EXPECT_EQ(TakeJournal(), (Strings{"A:enter", "Panel:enter"}));
  // A and B share Panel as their nearest common ancestor, so the exits and enters stop below it:
  // only A is left and only B is entered.
  m_Raycaster->target = b;
  Frame(0.2, {Touch(1, 20, 10, kTouchMoved)});
  EXPECT_EQ(TakeJournal(), (Strings{"A:exit", "B:enter"}));
  Frame(0.3, {Touch(1, 25, 10, kTouchMoved)});
  EXPECT_TRUE(TakeJournal().empty()) << "re-entering the same object does nothing";
  // With nothing under the pointer there is no common ancestor to stop at, so the whole hovered
  // chain is left. Panel comes before B because it was entered in the first touch frame and stayed
  // hovered, while B joined later.
  m_Raycaster->target = nullptr;
  Frame(0.4, {Touch(1, 30, 10, kTouchMoved)});
  EXPECT_EQ(TakeJournal(), (Strings{"Panel:exit", "B:exit"})) << "every hovered object, in entry order";
}

TEST_F(UIInputModules, DeactivatingTheModuleLeavesEveryHoveredObjectAndDeselects) {
  MakeEventSystem();
  VE::GameObject* panel = Make("Panel");
  VE::GameObject* item = Make("Item", panel);
  Add<UITests::HoverRecorder>(panel);
  Add<UITests::HoverRecorder>(item);
  VE::GameObject* selected = Make("Selected");
  Add<UITests::SelectRecorder>(selected);
  m_Raycaster->target = item;
  Frame(0.0);
  // The selection is made after the activating frame, so the journal holds a select entry followed
  // by the deselect that the press on Item causes. That deselect comes before the hover entries of
  // the same frame.
  m_EventSystem->SetSelectedGameObjectAlone(selected);
  Frame(0.1, {Touch(1, 10, 10, kTouchBegan)});
  EXPECT_EQ(TakeJournal(), (Strings{"Selected:select", "Selected:deselect", "Item:enter", "Panel:enter"}))
      << "a press that would not select the selected object clears the selection";
  // The press above cleared the selection. Selecting again gives the deactivation below something
  // to deselect, and TakeJournal then discards the select entry this adds.
  m_EventSystem->SetSelectedGameObjectAlone(selected);
  EXPECT_TRUE(m_Module->IsPointerOverGameObject(1));
  EXPECT_FALSE(m_Module->IsPointerOverGameObject(-1)) << "no mouse pointer yet";
  TakeJournal();
  // Disabling the event system deactivates its module, which leaves the hovered objects in entry
  // order, then deselects, then drops its pointers.
  m_EventSystem->set_enabled(false);
  EXPECT_EQ(TakeJournal(), (Strings{"Item:exit", "Panel:exit", "Selected:deselect"}));
  EXPECT_EQ(m_Module->FindPointer(1), nullptr) << "the pointers are dropped";
}

TEST_F(UIInputModules, ATapClicksAndLeavesWhatItHovered) {
  MakeEventSystem();
  VE::GameObject* button = Make("Button");
  auto* recorder = Add<UITests::ButtonRecorder>(button);
  m_Raycaster->target = button;
  Frame(0.0);
  Frame(0.1, {Touch(3, 10, 10, kTouchBegan)});
  // The release frame ends with an exit although the target is still under the finger, because a
  // lifted touch no longer hovers anything.
  Frame(0.15, {Touch(3, 10, 10, kTouchEnded)});
  EXPECT_EQ(TakeJournal(), (Strings{"Button:enter", "Button:down", "Button:up", "Button:click", "Button:exit"}));
  EXPECT_EQ(recorder->lastClickCount, 1);
  // Released elsewhere: down, up, no click.
  Frame(0.2, {Touch(4, 10, 10, kTouchBegan)});
  // The target goes away between press and release, so the object under the finger at release is
  // not the pressed one. The pressed button still gets its up, which keeps down and up paired.
  m_Raycaster->target = nullptr;
  Frame(0.25, {Touch(4, 10, 10, kTouchEnded)});
  Strings journal = TakeJournal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "Button:click"), 0) << testing::PrintToString(journal);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "Button:up"), 1);
  // Indirect touches send nothing.
  m_Raycaster->target = button;
  TouchRecord indirect = Touch(5, 10, 10, kTouchBegan);
  indirect.touchKind = 1;
  Frame(0.3, {indirect});
  EXPECT_TRUE(TakeJournal().empty());
}

// The two cases bracket the allowed gap between presses: 0.25 s continues the run and gives 2,
// while 0.35 s starts a new one and gives 1.
TEST_F(UIInputModules, PressesCloseTogetherCountAsOneRun) {
  // The mouse keeps its pointer between presses (a lifted finger's pointer goes), so its
  // presses on one object run up the count.
  const struct {
    double gap;
    int expected;
  } cases[] = {{0.25, 2}, {0.35, 1}};
  for (const auto& c : cases) {
    MakeEventSystem();
    VE::GameObject* button = Make("Button");
    auto* recorder = Add<UITests::ButtonRecorder>(button);
    m_Raycaster->target = button;
    m_Input->SetMousePosition(Vector2f(10, 10));
    Frame(1.0);
    // For the 0.25 case the presses start at 1.01 and 1.26, each released 0.01 s later. The frame
    // between press and release is needed for the module to see two separate presses.
    for (double start : {1.01, 1.01 + c.gap}) {
      m_Input->SetKeyState(323, true);  // the left mouse button
      Frame(start);
      m_Input->SetKeyState(323, false);
      Frame(start + 0.01);
    }
    EXPECT_EQ(recorder->lastClickCount, c.expected) << "presses " << c.gap << " s apart";
    // Each case needs a new event system and button. A pointer kept from the previous case would
    // bring its click count and click time along, and the clock here goes back to 1.0.
    VE::Object::DestroyImmediateKeepAssets(m_EventSystem->get_gameObject());
    VE::Object::DestroyImmediateKeepAssets(button);
  }
}

TEST_F(UIInputModules, DraggingStartsAtTheThresholdExactly) {
  const struct {
    float move;
    bool drags;
  } cases[] = {{5.0f, true}, {4.9f, false}};
  for (const auto& c : cases) {
    MakeEventSystem();
    VE::GameObject* view = Make("View");
    Add<UITests::DragRecorder>(view);
    m_Raycaster->target = view;
    Frame(0.0);
    Frame(0.1, {Touch(1, 100, 100, kTouchBegan)});
    Frame(0.2, {Touch(1, 100 + c.move, 100, kTouchMoved)});
    Strings journal = TakeJournal();
    // Moving from x = 100 to 105 reaches the threshold and gives one beginDrag; moving to 104.9
    // gives none. Other entries may be in the journal, so only this one is counted.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "View:beginDrag"), c.drags ? 1 : 0)
        << c.move << ": " << testing::PrintToString(journal);
    VE::Object::DestroyImmediateKeepAssets(m_EventSystem->get_gameObject());
    VE::Object::DestroyImmediateKeepAssets(view);
  }
}

// Press and drag can go to different objects: Button takes the press, and View, its parent, takes
// the drag because Button has no drag handler.
TEST_F(UIInputModules, DraggingAButtonInsideAScrollViewEndsThePressWithoutAClick) {
  MakeEventSystem();
  VE::GameObject* view = Make("View");
  VE::GameObject* button = Make("Button", view);
  Add<UITests::DragRecorder>(view);
  Add<UITests::ButtonRecorder>(button);
  m_Raycaster->target = button;
  Frame(0.0);
  Frame(0.1, {Touch(1, 100, 100, kTouchBegan)});
  EXPECT_EQ(TakeJournal(), (Strings{"Button:enter", "Button:down", "View:potentialDrag"}));
  // The 12 pixel move passes the threshold. As the drag belongs to View and the press to Button,
  // Button gets its up between beginDrag and the first drag, and the press is over from then on.
  Frame(0.2, {Touch(1, 100, 112, kTouchMoved)});
  EXPECT_EQ(TakeJournal(), (Strings{"View:beginDrag", "Button:up", "View:drag"}));
  Frame(0.3, {Touch(1, 100, 112, kTouchStationary)});
  EXPECT_TRUE(TakeJournal().empty()) << "a stationary pointer sends no drag";
  // The finger is still over Button when it lifts, yet neither a second up nor a click follows,
  // since the press ended when the drag began.
  Frame(0.4, {Touch(1, 100, 120, kTouchEnded)});
  EXPECT_EQ(TakeJournal(), (Strings{"View:endDrag", "Button:exit"})) << "no click";
}

TEST_F(UIInputModules, ADragOntoAnotherObjectDropsThere) {
  MakeEventSystem();
  VE::GameObject* card = Make("Card");
  VE::GameObject* slot = Make("Slot");
  Add<UITests::DragRecorder>(card);
  Add<UITests::AllRecorder>(slot);
  m_Raycaster->target = card;
  Frame(0.0);
  Frame(0.1, {Touch(1, 10, 10, kTouchBegan)});
  m_Raycaster->target = slot;
  Frame(0.2, {Touch(1, 40, 10, kTouchMoved)});
  Frame(0.3, {Touch(1, 40, 10, kTouchEnded)});
  Strings journal = TakeJournal();
  // Hovering is handled before dragging, so Slot is entered before Card's drag begins. The drag
  // stays with Card, where it started, even though Slot is now under the finger. On release the
  // drop reaches Slot before Card hears that its drag has ended.
  const Strings expected = {"Card:potentialDrag", "Slot:enter",   "Card:beginDrag", "Card:drag",
                            "Slot:drop",          "Card:endDrag", "Slot:exit"};
  EXPECT_EQ(journal, expected);
}

TEST_F(UIInputModules, AHeldDirectionRepeatsAfterTheDelayThenAtTheRate) {
  MakeEventSystem();
  VE::GameObject* selected = Make("Selected");
  auto* recorder = Add<UITests::SelectRecorder>(selected);
  m_EventSystem->set_firstSelectedGameObject(selected);
  m_Module->set_forceModuleActive(true);
  Frame(0.0);  // activates the module, which selects the first selected object
  TakeJournal();
  m_Input->SetKeyState(275, true);  // "right", held from here on
  std::vector<double> moves;
  // The first move is at 0.01, so the repeat is due after 0.51: 0.509 is too early and 0.52 moves.
  // From there each move must be at least 0.1 s after the last one: 0.6 is only 0.08 later and is
  // skipped, 0.625 is 0.105 later and moves.
  for (double t : {0.01, 0.3, 0.49, 0.509, 0.52, 0.6, 0.625, 0.7, 0.735, 0.8, 0.845}) {
    const int before = recorder->moves;
    Frame(t);
    if (recorder->moves != before) moves.push_back(t);
  }
  EXPECT_EQ(moves, (std::vector<double>{0.01, 0.52, 0.625, 0.735, 0.845})) << "at once, after 0.5 s, then every 0.1 s";
  EXPECT_EQ(recorder->lastMove, ES::UIMoveDirection::Right);
  m_Input->SetKeyState(275, false);
  // This frame lets the module see the key released. The next press comes at 0.91, only 0.065 s
  // after the last move at 0.845, so it moves because it is new and not because a repeat is due.
  Frame(0.9);
  m_Input->SetKeyState(275, true);
  const int before = recorder->moves;
  Frame(0.91);
  EXPECT_EQ(recorder->moves, before + 1) << "a new press moves at once";
}

TEST_F(UIInputModules, SubmitCancelAndAnUpdateHandlerThatUsesTheFrame) {
  MakeEventSystem();
  VE::GameObject* selected = Make("Selected");
  auto* recorder = Add<UITests::SelectRecorder>(selected);
  m_EventSystem->set_firstSelectedGameObject(selected);
  m_Module->set_forceModuleActive(true);
  Frame(0.0);
  TakeJournal();
  m_Input->SetKeyState(13, true);  // "return": submit
  m_Input->SetKeyState(27, true);  // "escape": cancel
  // Both keys go down in the same frame, and submit is sent before cancel.
  Frame(0.1);
  EXPECT_EQ(TakeJournal(), (Strings{"Selected:submit", "Selected:cancel"}));
  m_Input->SetKeyState(13, false);
  m_Input->SetKeyState(27, false);
  // The keys must be seen released for one frame, or the return key at 0.3 would count as still
  // held instead of newly pressed.
  Frame(0.2);
  recorder->useUpdate = true;
  m_Input->SetKeyState(13, true);
  Frame(0.3);
  // The journal was last taken before the frame at 0.2, so this also shows that releasing the keys
  // sends nothing.
  EXPECT_TRUE(TakeJournal().empty()) << "a used update-selected blocks submit";
}

TEST_F(UIInputModules, TouchModuleProcessesTouchesAndTheTriggerForwardsByKind) {
  VE::GameObject* object = Make("EventSystem");
  // MakeEventSystem is not used here, so the fixture's event system and raycaster are set by hand,
  // with the touch module in place of the usual one.
  m_EventSystem = Add<ES::EventSystem>(object);
  auto* touchModule = Add<ES::TouchInputModule>(object);
  m_Raycaster = Add<UITests::ScriptedRaycaster>(object);
  EXPECT_TRUE(touchModule->IsSupported());
  VE::GameObject* triggerObject = Make("Trigger");
  VE::GameObject* child = Make("Child", triggerObject);
  VE::GameObject* outer = Make("Outer");
  // This puts Trigger under Outer, giving the chain Outer, Trigger, Child. A touch on Child
  // therefore looks for a handler upwards and meets Trigger before Outer.
  static_cast<::GameObject*>(triggerObject->NativePointer())
      ->GetTransform()
      ->SetParent(static_cast<::GameObject*>(outer->NativePointer())->GetTransform(), 0);
  Add<UITests::DownRecorder>(outer);
  auto* trigger = Add<ES::EventTrigger>(triggerObject);
  auto* first = RuntimeApi::New<ES::UITriggerEntry>();
  EXPECT_EQ(first->eventKind, 4) << "a new entry reacts to kind 4";
  // This entry keeps the default kind, like the first one. Both run on the click, which shows that
  // one event calls every matching entry and not just the first.
  auto* second = RuntimeApi::New<ES::UITriggerEntry>();
  auto* press = RuntimeApi::New<ES::UITriggerEntry>();
  press->eventKind = ES::EventTrigger::kPointerDown;
  trigger->get_triggers()->Add(first);
  trigger->get_triggers()->Add(second);
  trigger->get_triggers()->Add(press);
  first->callback->AddListener(System::MakeCallableDelegate<VE::EventActionOf<ES::UIEventData*>>(
      [](ES::UIEventData*) { Journal().push_back("first:click"); }));
  second->callback->AddListener(System::MakeCallableDelegate<VE::EventActionOf<ES::UIEventData*>>(
      [](ES::UIEventData*) { Journal().push_back("second:click"); }));
  press->callback->AddListener(System::MakeCallableDelegate<VE::EventActionOf<ES::UIEventData*>>(
      [](ES::UIEventData*) { Journal().push_back("trigger:down"); }));
  m_Raycaster->target = child;
  Frame(0.0);
  Frame(0.1, {Touch(1, 10, 10, kTouchBegan)});
  EXPECT_EQ(m_EventSystem->get_currentInputModule(), touchModule);
  Frame(0.2, {Touch(1, 10, 10, kTouchStationary)});
  Frame(0.3, {Touch(1, 10, 10, kTouchEnded)});
  EXPECT_EQ(TakeJournal(), (Strings{"trigger:down", "first:click", "second:click"}))
      << "the trigger catches the press before Outer; entries of one kind in list order";
}

TEST_F(UIInputModules, SteadyTouchFramesAllocateNothing) {
  MakeEventSystem();
  VE::GameObject* parent = Make("Root");
  VE::GameObject* at = parent;
  // The chain is 20 levels deep with hover recorders at i = 0, 5, 10 and 15, so each hover update
  // has a long line of ancestors to walk. The drag counter sits on the deepest object, which is
  // also the raycast target.
  for (int i = 0; i < 20; ++i) {
    at = Make("Level", at);
    if (i % 5 == 0) Add<UITests::HoverRecorder>(at);
  }
  auto* counter = Add<UITests::DragCounter>(at);
  m_Raycaster->target = at;
  Frame(0.0);
  std::vector<TouchRecord> touches;
  for (int f = 0; f < 10; ++f) touches.push_back(Touch(f, 10.0f + float(f), 10, kTouchBegan));
  Frame(0.01, touches);
  auto step = [&](int frame) {
    for (int f = 0; f < 10; ++f) {
      touches[size_t(f)].phase = kTouchMoved;
      // The step alternates between 1 and 2 pixels and is never 0, because a pointer that does not
      // move sends no drag.
      touches[size_t(f)].position[0] += 1.0f + float(frame % 2);
    }
    Frame(0.02 + 0.01 * frame, touches);
  };
  // These warm-up frames take every touch past the drag threshold and let reused buffers reach
  // their final size before anything is measured.
  for (int frame = 0; frame < 50; ++frame) step(frame);
  Journal().clear();
  // Reserving room up front keeps the journal from growing during the measured frames.
  Journal().reserve(100000);
  GC_gcollect();
  // The collector's total counts all bytes ever allocated and does not fall when memory is freed,
  // so equality afterwards means that nothing at all was allocated from it.
  const size_t before = GC_get_total_bytes();
  for (int frame = 50; frame < 150; ++frame) step(frame);
  EXPECT_EQ(GC_get_total_bytes(), before) << "bytes allocated by 100 steady frames of 10 dragging touches";
  EXPECT_GE(counter->drags, 1000) << "every touch dragged every frame";
}

}  // namespace
