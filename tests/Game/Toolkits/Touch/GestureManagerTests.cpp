// The gesture manager: its set-up and singleton slot, finger tracking, picking through its
// cameras, the reserved areas and the UI-layer filter, message delivery, the static interface
// without a manager, and what a frame allocates.
#include <gc/gc.h>

#include <algorithm>

#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace touch_toolkit_tests {
namespace {

// Adds boxes and an orthographic camera to the shared touch fixture, so that a touch at a known
// pixel hits or misses a known object. The tests mostly follow one order: build the scene and the
// manager, run an empty frame so that the manager starts, subscribe, then feed frames of touches.
// Take returns the event names gathered since the last Take and empties the list, while Last looks
// up the newest record of one name. Changes made through the static interface must come after the
// starting frame, because without a live manager they do nothing.
class GestureManager : public TouchToolkitTest {
 protected:
  /// A box of the given size centred at (x, y, z) on a layer.
  VE::GameObject* NewBox(const char* name, VE::Vector3 at, float size, int32_t layer = 0) {
    // The default layer 0 suits tests whose mask lets everything through; the mask and UI tests
    // pass their own layer number, which must match the bit set in the mask.
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
    object->set_layer(layer);
    object->get_transform()->set_position(at);
    auto* box = object->AddComponentGeneric<VE::BoxCollider>();
    box->set_size(VE::Vector3{size, size, size});
    return object;
  }
  // A 2D collider is found by a separate query, switched on by enable2DPicking and filtered by
  // pick2DLayers, so a box made here stays invisible to picking until both are set.
  VE::GameObject* NewBox2D(const char* name, VE::Vector3 at, float size) {
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString(name));
    object->get_transform()->set_position(at);
    auto* box = object->AddComponentGeneric<VE::BoxCollider2D>();
    box->set_size(VE::Vector2{size, size});
    return object;
  }
  /// A main orthographic camera showing two world units vertically, at z = -10.
  VE::Camera* NewMainCamera() {
    // With size 1 the view is two units high, so on the 768-pixel screen one world unit is 384
    // pixels. A box of size 0.5 at the origin therefore covers 192 pixels each way: x 416 to 608
    // and y 288 to 480, around the touch point (512, 384).
    VE::Camera* camera = NewCamera(true);
    camera->set_orthographic(true);
    camera->set_orthographicSize(1.0f);
    return camera;
  }
  // As a bit mask, -1 has all 32 bits set, so no layer is filtered out.
  static constexpr int32_t kAllLayers = -1;
};

TEST_F(GestureManager, TheFirstManagerToStartClaimsTheSlotAndAddsTheMainCameraOnce) {
  VE::Camera* camera = NewMainCamera();
  TouchGestureManager* first = NewManager();
  // The main camera is listed by hand before the start, which is the case where the start must not
  // add it a second time.
  first->pickCameras->Add(RuntimeApi::New<TK::PickCamera>(camera, false));
  auto* other =
      RuntimeApi::New<VE::GameObject>(MakeManagedString("Second"))->AddComponentGeneric<TouchGestureManager>();
  Frame({});
  EXPECT_EQ(LiveManager(), first);
  EXPECT_EQ(first->pickCameras->get_Count(), 1) << "already listed";
  // The second manager does not get the slot, yet its start still fills in its own camera list.
  EXPECT_EQ(other->pickCameras->get_Count(), 1);
  EXPECT_EQ(TouchGestureManager::GetCamera(0), camera);
  EXPECT_EQ(TouchGestureManager::GetCamera(1), nullptr);
  SubscribeAll();
  // If both managers handled the touch, each name would show up twice in the list below.
  Frame({{1, kBegan, 10, 10}});
  EXPECT_EQ(Take(), "TouchStart TouchDown") << "only the live manager processes input";
  // When the live one goes, the next manager to start claims the slot.
  VE::Object::DestroyImmediate(first->get_gameObject(), false);
  // The second manager has already started and does not take over the freed slot; it takes a
  // manager whose start is still to come.
  auto* third = RuntimeApi::New<VE::GameObject>(MakeManagedString("Third"))->AddComponentGeneric<TouchGestureManager>();
  Frame({});
  EXPECT_EQ(LiveManager(), third);
}

// The start adds an entry even when there is no main camera, and its camera is null. Picking has
// to step over that entry and still deliver the touch, only with no picked object.
TEST_F(GestureManager, ASceneWithoutAMainCameraGetsAnEmptyEntryThatPickingSkips) {
  TouchGestureManager* manager = NewManager();
  manager->autoPick = true;
  Frame({});
  ASSERT_EQ(manager->pickCameras->get_Count(), 1);
  EXPECT_EQ(TouchGestureManager::GetCamera(0), nullptr);
  SubscribeAll();
  Frame({{1, kBegan, 10, 10}});
  ASSERT_NE(Last("TouchStart"), nullptr);
  EXPECT_EQ(Last("TouchStart")->pickedObject, nullptr);
}

TEST_F(GestureManager, PickingWithoutCamerasWarns) {
  TouchGestureManager* manager = NewManager();
  Frame({});
  // The list is emptied after the starting frame, since the start itself adds an entry and the
  // list would not be empty otherwise.
  manager->pickCameras->Clear();
  manager->autoPick = true;
  LogCapture log;
  Frame({{1, kBegan, 10, 10}});
  EXPECT_NE(log.Text().find(TK::kNoPickCameraWarning), std::string::npos) << log.Text();
}

// Whether a moving finger is a drag or a swipe depends on what was picked when it went down. The
// first half checks the 3D pick and its drag, the second half puts a 2D box behind the 3D one and
// checks which kind is preferred.
TEST_F(GestureManager, AutoPickedObjectsMakeDragsAndA2DHitBeatsA3DHit) {
  NewMainCamera();
  // At z = -5 this box is 5 units from the camera at z = -10, while the 2D box added later at z =
  // 5 is 15 units away. Distance alone would choose this one.
  NewBox("Near3D", VE::Vector3{0, 0, -5}, 0.5f);
  TouchGestureManager* manager = NewManager();
  manager->autoPick = true;
  manager->pickLayers = VE::LayerMask{kAllLayers};
  Frame({});
  SubscribeAll();
  Frame({{1, kBegan, 512, 384}});
  TK::Gesture* start = Last("TouchStart");
  ASSERT_NE(start, nullptr);
  ASSERT_NE(start->pickedObject, nullptr);
  EXPECT_EQ(RuntimeApi::StringToUTF8(start->pickedObject->get_name()), "Near3D");
  EXPECT_NE(start->pickedCamera, nullptr);
  Frame({{1, kMoved, 512, 300, 0, -84}});
  // The names of the first frame are still in the list because Last does not empty it, so
  // TouchStart and TouchDown are filtered out to leave the drag events alone.
  EXPECT_EQ(Take({"TouchStart", "TouchDown"}), "DragStart Drag");
  Frame({{1, kEnded, 512, 300}});
  EXPECT_EQ(Take(), "DragEnd TouchUp");

  // The 2D box far behind wins over the nearer 3D box.
  NewBox2D("Far2D", VE::Vector3{0, 0, 5}, 0.5f);
  manager->enable2DPicking = true;
  manager->pick2DLayers = VE::LayerMask{kAllLayers};
  // A new finger is needed here, as the object is picked when a touch begins and the first finger
  // has already ended.
  Frame({{2, kBegan, 512, 384}});
  start = Last("TouchStart");
  ASSERT_NE(start, nullptr);
  ASSERT_NE(start->pickedObject, nullptr);
  EXPECT_EQ(RuntimeApi::StringToUTF8(start->pickedObject->get_name()), "Far2D");
  // The query goes by finger number, and it must agree with the object in the record while that
  // finger is still down.
  EXPECT_EQ(TouchGestureManager::GetCurrentPickedObject(2), start->pickedObject);
  EXPECT_EQ(TouchGestureManager::GetCurrentPickedObject(9), nullptr) << "no such finger";
}

TEST_F(GestureManager, AmongCamerasTheFirstThatHitsWins) {
  VE::Camera* main = NewMainCamera();
  NewBox("Box", VE::Vector3{0, 0, 0}, 0.5f);
  TouchGestureManager* manager = NewManager();
  VE::Camera* gui = NewCamera(false);
  gui->set_orthographic(true);
  gui->set_orthographicSize(1.0f);
  // Adding this entry before the first frame puts it ahead of the main camera, which the start
  // appends. The order of the list is the order of picking, so swapping these steps would change
  // the expected winner.
  manager->pickCameras->Add(RuntimeApi::New<TK::PickCamera>(gui, true));
  manager->autoPick = true;
  manager->pickLayers = VE::LayerMask{kAllLayers};
  Frame({});
  SubscribeAll();
  Frame({{1, kBegan, 512, 384}});
  ASSERT_NE(Last("TouchStart"), nullptr);
  EXPECT_EQ(Last("TouchStart")->pickedCamera, gui) << "listed before the main camera added at start";
  EXPECT_TRUE(Last("TouchStart")->isGuiCamera);
  // Both cameras see the box, so with the first one disabled the search goes on to the main camera
  // and still finds it. The flag isGuiCamera follows the entry that made the hit, hence true
  // before and false after.
  gui->set_enabled(false);
  Frame({{1, kEnded, 512, 384}});
  Frame({{2, kBegan, 512, 384}});
  EXPECT_EQ(Last("TouchStart")->pickedCamera, main) << "a disabled camera is skipped";
  EXPECT_FALSE(Last("TouchStart")->isGuiCamera);
}

TEST_F(GestureManager, TheLayerMaskLimitsWhatIsPicked) {
  NewMainCamera();
  NewBox("Box", VE::Vector3{0, 0, 0}, 0.5f, 8);
  TouchGestureManager* manager = NewManager();
  manager->autoPick = true;
  // The box is on layer 8, whose bit is 256, and this mask holds only 512, the bit of layer 9, so
  // the ray finds nothing even though the touch is on the box.
  manager->pickLayers = VE::LayerMask{1 << 9};
  Frame({});
  SubscribeAll();
  Frame({{1, kBegan, 512, 384}});
  EXPECT_EQ(Last("TouchStart")->pickedObject, nullptr);
  // The new mask is set while finger 1 is still down; the test then lifts it and starts finger 2,
  // so that a fresh pick is made with the new mask.
  TouchGestureManager::SetPickLayers(VE::LayerMask{1 << 8});
  Frame({{1, kEnded, 512, 384}});
  Frame({{2, kBegan, 512, 384}});
  EXPECT_NE(Last("TouchStart")->pickedObject, nullptr);
}

TEST_F(GestureManager, TwoFingersOnOneObjectDragItTogether) {
  NewMainCamera();
  // Size 1 makes the box 384 pixels wide, x 320 to 704, so the touches at 480 and 544 both land on
  // it. A two-finger drag needs this common object.
  NewBox("Box", VE::Vector3{0, 0, 0}, 1.0f);
  TouchGestureManager* manager = NewManager();
  manager->autoPick = true;
  manager->pickLayers = VE::LayerMask{kAllLayers};
  Frame({});
  SubscribeAll();
  Frame({{1, kBegan, 480, 384}, {2, kBegan, 544, 384}});
  ASSERT_NE(Last("TwoFingerTouchStart"), nullptr);
  EXPECT_NE(Last("TwoFingerTouchStart")->pickedObject, nullptr);
  Take();
  // Both fingers move up by the same 60 pixels and stay 64 apart, so neither the distance nor the
  // angle between them changes and no pinch or twist joins the drag.
  Frame({{1, kMoved, 480, 444, 0, 60}, {2, kMoved, 544, 444, 0, 60}});
  EXPECT_EQ(Take(OneFinger()), "TwoFingerDragStart TwoFingerDrag TwoFingerDown");
  // Lifting one finger is enough to end the two-finger gesture, though the other is still down.
  Frame({{1, kEnded, 480, 444}, {2, kStationary, 544, 444}});
  EXPECT_EQ(Take(OneFinger()), "TwoFingerTap TwoFingerDragEnd TwoFingerUp");
  // The cancel arrives one frame after the gesture ended, when a single finger is left, and it
  // still has to name the object that was dragged.
  Frame({{2, kStationary, 544, 444}});
  TK::Gesture* cancel = Last("TwoFingerCancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_NE(cancel->pickedObject, nullptr) << "the object picked before the previous frame's recognition";
}

// Three kinds of area are tested together: screen pixels counted from the bottom, GUI pixels
// counted from the top, and virtual units that are scaled first. Each case sits on or just beside
// an edge, since left and bottom edges belong to an area and right and top edges do not.
TEST_F(GestureManager, ReservedAreasMarkRecordsOverTheGui) {
  TouchTestScreen::width = 2048;
  TouchTestScreen::height = 1536;
  TouchGestureManager* manager = NewManager();
  // The manager must have started before the areas are added, because the static calls change the
  // live manager.
  Frame({});
  SubscribeAll();
  TouchGestureManager::AddReservedArea(VE::Rect{100, 100, 50, 50});
  TouchGestureManager::AddReservedGuiArea(VE::Rect{0, 0, 100, 100});  // the top left corner: rows 1436 to 1536
  // The screen size was changed above, so the ratio has to be worked out again: 2048 / 1024 = 2.
  // With an old ratio the virtual area would land on other pixels.
  TK::VirtualScreen::ComputeScreen();
  // Virtual areas also count rows from the top: 700 x 2 = 1400 and 68 x 2 = 136, so the area
  // reaches GUI row 1536, the bottom of the screen.
  manager->reservedVirtualAreas->Add(VE::Rect{1000, 700, 24, 68});  // ratio 2: x 2000 to 2048, rows 0 to 136
  const struct {
    VE::Vector2 at;
    bool over;
  } cases[] = {
      {{100, 100}, true},  {{149, 149}, true},   {{150, 120}, false},  {{120, 150}, false}, {{0, 1436}, true},
      {{0, 1435}, false},  {{99, 1535}, true},   {{100, 1500}, false}, {{2000, 0}, true},   {{2047, 135}, true},
      {{1999, 10}, false}, {{2010, 136}, false}, {{500, 500}, false},
  };
  int32_t finger = 10;
  for (const auto& c : cases) {
    // Each case uses a new finger number and ends it again, so every point is judged as the start
    // of a fresh touch.
    Frame({{finger, kBegan, c.at.x, c.at.y}});
    TK::Gesture* start = Last("TouchStart");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->isOverGui, c.over) << c.at.x << ", " << c.at.y;
    Frame({{finger, kEnded, c.at.x, c.at.y}});
    ++finger;
    Take();
  }
  EXPECT_TRUE(TouchGestureManager::GetEnableReservedAreas());
  TouchGestureManager::SetEnableReservedAreas(false);
  // The point (100, 100) is the first case above and lies inside the first area, so only the
  // switch can make the answer false.
  Frame({{99, kBegan, 100, 100}});
  EXPECT_FALSE(Last("TouchStart")->isOverGui);
  Frame({{99, kEnded, 100, 100}});
  TouchGestureManager::SetEnableReservedAreas(true);
  // The area is matched by its four values: the rectangle passed here is a new one equal to the
  // one added.
  TouchGestureManager::RemoveReservedArea(VE::Rect{100, 100, 50, 50});
  Frame({{98, kBegan, 100, 100}});
  EXPECT_FALSE(Last("TouchStart")->isOverGui) << "removed";
}

TEST_F(GestureManager, RectanglesUnderATouchAreFoundInScreenOrGuiCoordinates) {
  NewManager();
  Frame({});
  // With no finger down even a rectangle larger than the screen is not under a touch.
  EXPECT_FALSE(TouchGestureManager::IsRectUnderTouch(VE::Rect{0, 0, 2000, 2000}, false));
  Frame({{1, kBegan, 100, 700}});
  EXPECT_TRUE(TouchGestureManager::IsRectUnderTouch(VE::Rect{100, 700, 10, 10}, false));
  // This rectangle ends at exactly (100, 700), where the touch is, and its right and top edges are
  // excluded.
  EXPECT_FALSE(TouchGestureManager::IsRectUnderTouch(VE::Rect{90, 690, 10, 10}, false));
  EXPECT_TRUE(TouchGestureManager::IsRectUnderTouch(VE::Rect{100, 60, 10, 10}, true))
      << "GUI rows 60 to 70 are screen 698 to 708";
}

TEST_F(GestureManager, TouchesStartingOverTheUiLayerAreSilencedUntilATouchStartsOrEndsOffIt) {
  VE::Camera* ui = NewCamera(false);
  ui->set_orthographic(true);
  ui->set_orthographicSize(1.0f);
  // Layer 5 matches the mask 1 << 5 below. The box covers x 416 to 608, so a touch at 512 starts
  // on it and one at 700 is off it.
  NewBox("Button", VE::Vector3{0, 0, 0}, 0.5f, 5);
  TouchGestureManager* manager = NewManager();
  manager->ignoreUiLayerTouches = true;
  manager->uiLayers = VE::LayerMask{1 << 5};
  manager->uiCameras->Add(nullptr);  // a missing entry is skipped
  manager->uiCameras->Add(ui);
  Frame({});
  SubscribeAll();
  Frame({{1, kBegan, 512, 384}});
  // The finger is now off the box, but the decision made at its start holds while it moves, so the
  // swipe stays silent too.
  Frame({{1, kMoved, 700, 384, 188, 0}});
  EXPECT_EQ(Take(), "") << "started over the UI layer";
  Frame({{1, kEnded, 700, 384}});
  EXPECT_EQ(Take(), "TouchUp") << "it ends off the UI layer: the flag is decided again at TouchUp, after SwipeEnd";
  Frame({{2, kBegan, 10, 10}});
  EXPECT_EQ(Take(), "TouchStart TouchDown");
}

TEST_F(GestureManager, ATwoFingerTouchIsSilencedOnlyWhenBothFingersStartOverTheUiLayer) {
  VE::Camera* ui = NewCamera(false);
  ui->set_orthographic(true);
  ui->set_orthographicSize(1.0f);
  NewBox("Button", VE::Vector3{0, 0, 0}, 0.5f, 5);  // pixels 416 to 608 across the centre
  TouchGestureManager* manager = NewManager();
  manager->ignoreUiLayerTouches = true;
  manager->uiLayers = VE::LayerMask{1 << 5};
  manager->uiCameras->Add(ui);
  Frame({});
  SubscribeAll();
  // Finger 1 is on the box and finger 2 is not. One finger off the UI layer is enough to let the
  // two-finger events through, and finger 2 also reports its own.
  Frame({{1, kBegan, 512, 384}, {2, kBegan, 10, 10}});
  EXPECT_EQ(Take(), "TwoFingerTouchStart TwoFingerDown TouchStart TouchDown")
      << "the first finger's own events stay silent";
  Frame({{1, kEnded, 512, 384}, {2, kEnded, 10, 10}});
  Take();
  // With both fingers gone, an empty frame separates the two pairs, so the next two touches form a
  // new two-finger gesture.
  Frame({});
  // Both points lie between 416 and 608, so both fingers start on the box and the two-finger
  // events are silenced as well.
  Frame({{3, kBegan, 500, 384}, {4, kBegan, 524, 384}});
  EXPECT_EQ(Take(), "");
}

// A message goes to the picked object, or to the manager's own object when nothing was picked, and
// also to the receiver. Logs on all three objects show who heard what, and the subscribed handlers
// show whether events were raised as well.
TEST_F(GestureManager, MessageModeSendsToThePickedObjectOrTheManagerAndToTheReceiverOnce) {
  NewMainCamera();
  VE::GameObject* box = NewBox("Box", VE::Vector3{0, 0, 0}, 0.5f);
  auto* boxLog = box->AddComponentGeneric<TouchToolkitTests::GestureMessageLog>();
  auto* receiver = RuntimeApi::New<VE::GameObject>(MakeManagedString("Receiver"));
  auto* receiverLog = receiver->AddComponentGeneric<TouchToolkitTests::GestureMessageLog>();
  TouchGestureManager* manager = NewManager();
  auto* managerLog = manager->get_gameObject()->AddComponentGeneric<TouchToolkitTests::GestureMessageLog>();
  manager->useSendMessage = true;
  manager->autoPick = true;
  manager->pickLayers = VE::LayerMask{kAllLayers};
  Frame({});
  TouchGestureManager::SetReceiverObject(receiver);
  EXPECT_EQ(TouchGestureManager::GetReceiverObject(), receiver);
  // The handlers are subscribed although none should run yet: an empty list proves something only
  // when somebody is listening.
  SubscribeAll();
  auto text = [](TouchToolkitTests::GestureMessageLog* log) {
    std::string t = RuntimeApi::StringToUTF8(log->log);
    // Each reading empties the log, so the next expectation covers only the messages sent since.
    log->log = MakeManagedString("");
    return t;
  };
  Frame({{1, kBegan, 512, 384}});
  Frame({{1, kEnded, 512, 384}});
  EXPECT_EQ(text(boxLog), "TouchStart;Tap;TouchUp;");
  EXPECT_EQ(text(receiverLog), "TouchStart;Tap;TouchUp;");
  EXPECT_EQ(text(managerLog), "");
  EXPECT_EQ(Take(), "") << "no events without raiseEventsWithMessages";
  // Off the box: the manager's own object; with the receiver picked it hears each message once.
  Frame({{2, kBegan, 10, 10}});
  Frame({{2, kEnded, 10, 10}});
  EXPECT_EQ(text(managerLog), "TouchStart;Tap;TouchUp;");
  EXPECT_EQ(text(receiverLog), "TouchStart;Tap;TouchUp;");
  // The box is now both the picked object and the receiver, and must not get the message once for
  // each role.
  TouchGestureManager::SetReceiverObject(box);
  Frame({{3, kBegan, 512, 384}});
  EXPECT_EQ(text(boxLog), "TouchStart;");
  // Events too for one-finger gestures; two-finger ones only as messages.
  manager->raiseEventsWithMessages = true;
  Frame({{3, kEnded, 512, 384}});
  EXPECT_EQ(Take(), "Tap TouchUp");
  EXPECT_EQ(text(boxLog), "Tap;TouchUp;");
  Frame({{4, kBegan, 10, 10}, {5, kBegan, 200, 10}});
  // The distance shrinks from 190 to 110 pixels, which makes a pinch. Both fingers are off the
  // box, so its messages go to the manager, and the one-finger events appear in the subscribed
  // list without any PinchIn.
  Frame({{4, kMoved, 50, 10, 40, 0}, {5, kMoved, 160, 10, -40, 0}});
  EXPECT_EQ(Take(), "TouchStart TouchDown TouchStart TouchDown SwipeStart Swipe TouchDown SwipeStart Swipe TouchDown");
  EXPECT_EQ(text(managerLog), "TwoFingerTouchStart;TouchStart;TouchStart;PinchIn;");
}

TEST_F(GestureManager, TouchesPastTheTenthAreIgnored) {
  NewManager();
  Frame({});
  SubscribeAll();
  std::vector<TestTouch> touches;
  for (int32_t i = 0; i < 12; ++i) touches.push_back({i, kBegan, float(10 + 50 * i), 10});
  Frame(touches);
  EXPECT_EQ(std::count(m_Names.begin(), m_Names.end(), std::string("TouchStart")), 10);
  // The count is that of the touches on the screen, not of the tracked fingers, so it may be
  // higher than the ten that raise events.
  EXPECT_EQ(TouchGestureManager::GetTouchCount(), 12);
  // Touch 11 is at x = 560 but has no finger slot, so the query answers zero; finger 9, the last
  // tracked one, gives 10 + 50 x 9 = 460.
  EXPECT_EQ(TouchGestureManager::GetFingerPosition(11).x, 0.0f);
  EXPECT_EQ(TouchGestureManager::GetFingerPosition(9).x, 460.0f);
}

TEST_F(GestureManager, ATouchFirstSeenEndedCountsAsBeganAndIsDroppedWithoutEnd) {
  NewManager();
  Frame({});
  SubscribeAll();
  // A quick tap can begin and end between two frames, so its first visible phase is already Ended.
  // It is taken as a start, and the next frame, which no longer has the touch, drops it silently.
  Frame({{1, kEnded, 10, 10}});
  EXPECT_EQ(Take(), "TouchStart TouchDown");
  Frame({});
  EXPECT_EQ(Take(), "");
}

TEST_F(GestureManager, DisablingStopsTheUpdateAndEnablingRestartsTheFingers) {
  NewManager();
  Frame({});
  SubscribeAll();
  Frame({{1, kBegan, 10, 10}});
  Take();
  TouchGestureManager::SetEnabled(false);
  EXPECT_FALSE(TouchGestureManager::GetEnabled());
  // The finger moves 90 pixels while the manager is off; this movement must not show up as a swipe
  // later.
  Frame({{1, kMoved, 100, 10, 90, 0}});
  EXPECT_EQ(Take(), "");
  TouchGestureManager::SetEnabled(true);
  Frame({{1, kMoved, 110, 10, 10, 0}});
  EXPECT_EQ(Take(), "TouchStart TouchDown") << "a finger already down is a new touch";
}

// No manager is made in this test. The queries must answer with fixed values, false, zero, null or
// a long-press time of 1, and the setters must return without touching a manager.
TEST_F(GestureManager, TheStaticInterfaceWithoutAManagerAnswersDefaultsAndDoesNothing) {
  EXPECT_EQ(TouchGestureManager::GetTouchCount(), 0);
  EXPECT_FALSE(TouchGestureManager::GetEnableReservedAreas());
  EXPECT_FALSE(TouchGestureManager::GetEnabled());
  EXPECT_EQ(TouchGestureManager::GetCamera(0), nullptr);
  EXPECT_EQ(TouchGestureManager::GetFingerPosition(0).x, 0.0f);
  EXPECT_EQ(TouchGestureManager::GetCurrentPickedObject(0), nullptr);
  EXPECT_FALSE(TouchGestureManager::IsRectUnderTouch(VE::Rect{0, 0, 10, 10}, true));
  EXPECT_EQ(TouchGestureManager::GetLongPressTime(), 1.0f);
  TouchGestureManager::SetPickLayers(VE::LayerMask{4});
  TouchGestureManager::AddReservedArea(VE::Rect{0, 0, 1, 1});
  TouchGestureManager::ResetTouch(0);
  TouchGestureManager::SetEnabled(true);
  TouchGestureManager::SetLongPressTime(2.0f);
  TouchGestureManager::AddCamera(nullptr, false);
  // The setters found no manager to change: the queries still answer the defaults.
  EXPECT_FALSE(TouchGestureManager::GetEnabled()) << "enabling without a manager";
  EXPECT_EQ(TouchGestureManager::GetLongPressTime(), 1.0f) << "a long-press time without a manager";
  EXPECT_EQ(TouchGestureManager::GetCamera(0), nullptr) << "a camera added without a manager";
  EXPECT_FALSE(TouchGestureManager::IsRectUnderTouch(VE::Rect{0, 0, 1, 1}, true)) << "a reserved area";
  EXPECT_EQ(TouchGestureManager::GetTouchCount(), 0);
}

TEST_F(GestureManager, TuningValuesReachTheLiveManager) {
  TouchGestureManager* manager = NewManager();
  Frame({});
  TouchGestureManager::SetStationaryTolerance(5);
  TouchGestureManager::SetLongPressTime(0.5f);
  TouchGestureManager::SetSwipeTolerance(0.5f);
  TouchGestureManager::SetMinPinchLength(2);
  TouchGestureManager::SetMinTwistAngle(3);
  TouchGestureManager::SetEnableTwist(false);
  TouchGestureManager::SetEnablePinch(false);
  TouchGestureManager::SetAutoPick(true);
  // This value is read from the manager's own field, which shows that the static setters write to
  // the object in the slot.
  EXPECT_EQ(manager->stationaryTolerance, 5.0f);
  EXPECT_EQ(TouchGestureManager::GetLongPressTime(), 0.5f);
  EXPECT_EQ(TouchGestureManager::GetSwipeTolerance(), 0.5f);
  EXPECT_EQ(TouchGestureManager::GetMinPinchLength(), 2.0f);
  EXPECT_EQ(TouchGestureManager::GetMinTwistAngle(), 3.0f);
  EXPECT_FALSE(TouchGestureManager::GetEnableTwist());
  EXPECT_FALSE(TouchGestureManager::GetEnablePinch());
  EXPECT_TRUE(TouchGestureManager::GetAutoPick());
  TouchGestureManager::AddCamera(nullptr, true);
  // The scene has no main camera, so the start added one empty entry, and the null camera given
  // here makes the second.
  EXPECT_EQ(manager->pickCameras->get_Count(), 2);
}

// Without listeners a frame builds no record, and the finger slots and recognisers never
// allocate; a listener's event allocates its one record.
TEST_F(GestureManager, WithoutListenersTheFramesAllocateNothing) {
  NewManager();
  Frame({});
  // One run covers ten one-finger swipes and a two-finger pinch from 200 to 140 pixels, twenty
  // times over. Finger numbers reach 199 and the pair uses 1000 and 1001, so no number is used by
  // both.
  auto run = [this] {
    for (int32_t round = 0; round < 20; ++round) {
      std::vector<TestTouch> began, moved, ended;
      for (int32_t f = 0; f < 10; ++f) {
        const float x = float(50 + 90 * f);
        began.push_back({round * 10 + f, kBegan, x, 100});
        moved.push_back({round * 10 + f, kMoved, x + 40, 140, 40, 40});
        ended.push_back({round * 10 + f, kEnded, x + 40, 140});
      }
      Frame(began);
      Frame(moved);
      Frame(ended);
      Frame({{1000, kBegan, 400, 300}, {1001, kBegan, 600, 300}});
      Frame({{1000, kMoved, 430, 300, 30, 0}, {1001, kMoved, 570, 300, -30, 0}});
      Frame({{1000, kEnded, 430, 300}, {1001, kEnded, 570, 300}});
    }
  };
  // The first run lets anything that is set up once be allocated before the measurement starts.
  run();  // warm
  GC_gcollect();
  // This counter adds up all bytes the collector has ever handed out and does not fall when memory
  // is freed, so two equal readings mean that nothing was allocated in between.
  const size_t before = GC_get_total_bytes();
  run();
  const size_t after = GC_get_total_bytes();
  EXPECT_EQ(after, before) << "bytes allocated without listeners";
  SubscribeAll();
  run();
  EXPECT_GT(GC_get_total_bytes(), after) << "records are built for listeners";
}
}  // namespace
}  // namespace touch_toolkit_tests
