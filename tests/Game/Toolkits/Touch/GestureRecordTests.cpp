// The gesture record's queries, the handler lists and the virtual screen.
#include <cmath>
#include <cstring>
#include <string>

#include "Managed/Engine/GUI.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace touch_toolkit_tests {
namespace {

// Builds a record by hand, without a manager or a touch, so that the queries can be tested on
// exact numbers. The position is in screen pixels from the bottom left, and the swipe stays zero
// unless the test is about it.
TK::Gesture* RecordAt(VE::Vector2 position, VE::Vector2 swipe = {0, 0}) {
  auto* gesture = RuntimeApi::New<TK::Gesture>();
  gesture->position = position;
  gesture->swipeVector = swipe;
  return gesture;
}

using GestureRecord = TouchToolkitTest;

// Recognisers and tests set only the fields they need, so the others must start from known values.
TEST_F(GestureRecord, ANewRecordHasEveryFieldZeroNoneOrFalse) {
  TK::Gesture* gesture = RuntimeApi::New<TK::Gesture>();
  EXPECT_EQ(gesture->fingerIndex, 0);
  EXPECT_EQ(gesture->touchCount, 0);
  EXPECT_EQ(gesture->swipe, TK::SwipeDirection::None);
  EXPECT_EQ(gesture->pickedObject, nullptr);
  EXPECT_FALSE(gesture->isOverGui);
  EXPECT_EQ(gesture->deltaPinch, 0.0f);
}

// Angles run up to 180 and turn negative below the horizontal: straight down is -90, not 270. A
// swipe without length has no direction and gives 0.
TEST_F(GestureRecord, SwipeAngleIsDegreesCounterClockwiseFromTheRight) {
  const struct {
    VE::Vector2 swipe;
    float degrees;
  } cases[] = {{{0, 5}, 90.0f}, {{-5, 0}, 180.0f}, {{0, -5}, -90.0f},
               {{3, 3}, 45.0f}, {{0, 0}, 0.0f},    {{5e-6f, 0}, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.swipe.x) + ", " + std::to_string(c.swipe.y));
    EXPECT_FLOAT_EQ(RecordAt({0, 0}, c.swipe)->GetSwipeAngle(), c.degrees);
  }
}

// The fraction is computed as position x (100 / size) / 100, and the rounding of these steps is
// part of the expected result. Shortening it to position / size would give exactly 1 at the corner
// and fail here.
TEST_F(GestureRecord, ScreenFractionKeepsItsOrderOfOperations) {
  TouchTestScreen::width = 720;
  TouchTestScreen::height = 1280;
  EXPECT_EQ(RecordAt({0, 0})->GetScreenFraction().x, 0.0f);
  const VE::Vector2 corner = RecordAt({720, 1280})->GetScreenFraction();
  uint32_t bits = 0;
  // The bits are compared because the result is the very next float after 1, a difference that a
  // comparison with tolerance would let pass.
  std::memcpy(&bits, &corner.x, sizeof bits);
  EXPECT_EQ(bits, 0x3F800001u) << "720 x (100 / 720) / 100 is 1.0000001, not 1";
  EXPECT_EQ(corner.x, 1.0000001f);
  // On the other axis 320 of 1280 pixels is a quarter.
  EXPECT_FLOAT_EQ(RecordAt({360, 320})->GetScreenFraction().y, 0.25f);
}

TEST_F(GestureRecord, RectanglesHoldTheirLeftAndBottomEdgesNotTheRightAndTop) {
  TouchTestScreen::height = 768;
  // It spans x 100 to 150 and y 200 to 240. Points at 149.9 and 239.9 are still inside, while 150
  // and 240 are already outside, so two adjoining rectangles never both hold a point.
  const VE::Rect screenRect{100, 200, 50, 40};
  const struct {
    VE::Vector2 at;
    bool inside;
  } screenCases[] = {
      {{100, 200}, true}, {{149.9f, 239.9f}, true}, {{150, 220}, false}, {{120, 240}, false}, {{99.9f, 220}, false}};
  for (const auto& c : screenCases)
    EXPECT_EQ(RecordAt(c.at)->ScreenRectContains(screenRect, false), c.inside) << c.at.x << ", " << c.at.y;
  // A GUI rectangle at the top edge, 40 high, covers the screen rows 728 up to 768 (excluded).
  const VE::Rect guiRect{0, 0, 100, 40};
  // GUI rows count down from the top, so the rectangle is turned over first: 768 - 0 - 40 = 728 is
  // its lowest screen row.
  EXPECT_TRUE(RecordAt({0, 728})->ScreenRectContains(guiRect, true));
  EXPECT_FALSE(RecordAt({0, 768})->ScreenRectContains(guiRect, true));
  EXPECT_FALSE(RecordAt({0, 727.9f})->ScreenRectContains(guiRect, true));
  EXPECT_FALSE(RecordAt({100, 740})->ScreenRectContains(guiRect, true));
}

TEST_F(GestureRecord, WorldPointIsInFrontOfTheMainCameraOrAtAWorldDepth) {
  VE::Camera* camera = NewCamera(true);
  camera->set_orthographic(true);
  camera->set_orthographicSize(1.0f);
  // The middle of the 1024 x 768 screen lies on the camera's axis, so x and y come out as zero at
  // any depth.
  TK::Gesture* centre = RecordAt({512, 384});
  const VE::Vector3 ahead = centre->GetWorldPoint(10, false);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
  EXPECT_NEAR(ahead.z, 0.0f, 1e-4f) << "10 units in front of the camera at z = -10";
  // With true, the number is a world z and not a distance. World z 0 is 10 units ahead of the
  // camera at z = -10, so both calls must reach the same point.
  const VE::Vector3 atWorldZero = centre->GetWorldPoint(0, true);
  EXPECT_NEAR(atWorldZero.z, ahead.z, 1e-4f);
  // The top right corner: one unit up, 4/3 units right on the 4:3 screen.
  const VE::Vector3 corner = RecordAt({1024, 768})->GetWorldPoint(10, false);
  EXPECT_NEAR(corner.x, 1024.0f / 768.0f, 1e-4f);
  EXPECT_NEAR(corner.y, 1.0f, 1e-4f);
}

TEST_F(GestureRecord, WorldPointWithoutAMainCameraRaises) {
  // A missing camera shows up as a managed exception that the caller can catch, not as a default
  // point.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([] { RecordAt({1, 1})->GetWorldPoint(10, false); }));
}

// --- Handler lists -------------------------------------------------------------------------------

using GestureHandlers = TouchToolkitTest;

// Handlers run in the order in which they were added, and removing one leaves the rest in place.
// The log grows by one digit for each call, so it shows both the order and the number of calls.
TEST_F(GestureHandlers, HandlersRunInOrderAndAnEqualOneIsRemoved) {
  std::string log;
  auto* first = System::MakeCallableDelegate<TouchGestureManager::TapHandler>([&log](TK::Gesture*) { log += "1"; });
  auto* second = System::MakeCallableDelegate<TouchGestureManager::TapHandler>([&log](TK::Gesture*) { log += "2"; });
  TouchGestureManager::AddTapHandler(first);
  TouchGestureManager::AddTapHandler(second);
  TouchGestureManager::RaiseEvent(GestureEventType::Tap, RuntimeApi::New<TK::Gesture>());
  EXPECT_EQ(log, "12");
  TouchGestureManager::RemoveTapHandler(first);
  TouchGestureManager::RemoveTapHandler(first);  // not in the list: nothing changes
  TouchGestureManager::RaiseEvent(GestureEventType::Tap, RuntimeApi::New<TK::Gesture>());
  EXPECT_EQ(log, "122");
  TouchGestureManager::RaiseEvent(GestureEventType::DoubleTap, RuntimeApi::New<TK::Gesture>());
  // Both values lie just outside the range of event types, 0 below it and 36 above, and must be
  // ignored rather than used to pick a list.
  TouchGestureManager::RaiseEvent(GestureEventType(0), RuntimeApi::New<TK::Gesture>());
  TouchGestureManager::RaiseEvent(GestureEventType(36), RuntimeApi::New<TK::Gesture>());
  EXPECT_EQ(log, "122") << "another type's list, and types outside 1 to 35, raise nothing";
  TouchGestureManager::RemoveTapHandler(second);
  // Once its last handler is removed the list counts as empty again, which is what lets a frame
  // without listeners skip building records.
  EXPECT_FALSE(TouchGestureManager::HasHandlers(GestureEventType::Tap));
}

TEST_F(GestureHandlers, AHandlerOfAnotherTypeIsRefusedWithAnInvalidCast) {
  auto* doubleTap = System::MakeCallableDelegate<TouchGestureManager::DoubleTapHandler>([](TK::Gesture*) {});
  // The cast gets the wrong handler past the C++ compiler, so only the check at run time inside
  // the add call can refuse it. The message has to name both nested types in the managed form,
  // with a plus sign.
  const std::string message = RaisedManagedMessage<System::InvalidCastException>(
      [&] { TouchGestureManager::AddTapHandler(reinterpret_cast<TouchGestureManager::TapHandler*>(doubleTap)); });
  EXPECT_EQ(message,
            "Unable to cast object of type 'TouchKit.TouchGestureManager+DoubleTapHandler' to type "
            "'TouchKit.TouchGestureManager+TapHandler'.");
  EXPECT_FALSE(TouchGestureManager::HasHandlers(GestureEventType::Tap)) << "the list stays as it was";
}

// Every type is raised once with all lists subscribed. Exactly one name must come back, which
// shows that no two types share a list and that the name table is indexed by the type's number,
// starting at 1.
TEST_F(GestureHandlers, EveryEventHasItsOwnListNamedAfterTheMessage) {
  SubscribeAll();
  for (int32_t type = 1; type <= TK::kGestureEventCount; ++type) {
    TouchGestureManager::RaiseEvent(GestureEventType(type), RuntimeApi::New<TK::Gesture>());
    EXPECT_EQ(Take(), TK::kGestureEventNames[type]);
  }
  // These two fix the numbering itself, since the loop above would still pass if types and names
  // were moved together.
  EXPECT_STREQ(TK::kGestureEventNames[27], "PinchIn");
  EXPECT_EQ(int32_t(GestureEventType::TwoFingerSwipeEnd), 35);
}

TEST_F(GestureHandlers, ReadyIsAnnouncedAtStartToItsListOrByMessageWithAReceiver) {
  int readies = 0;
  auto* ready = System::MakeCallableDelegate<TouchGestureManager::ReadyHandler>([&readies] { ++readies; });
  // The handler has to be in the list before the first frame, because readiness is announced when
  // the manager starts and is not repeated.
  TouchGestureManager::AddReadyHandler(ready);
  NewManager();
  Frame({});
  EXPECT_EQ(readies, 1);
  EXPECT_EQ(LiveManager(), m_Manager);
  TouchGestureManager::RemoveReadyHandler(ready);

  // In message mode the manager's own object hears it, and only while a receiver is set.
  TouchGestureManager::instance = nullptr;
  for (bool withReceiver : {false, true}) {
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Messages"));
    auto* log = object->AddComponentGeneric<TouchToolkitTests::GestureMessageLog>();
    auto* manager = object->AddComponentGeneric<TouchGestureManager>();
    manager->useSendMessage = true;
    // The receiver is set before the frame that starts the manager, as the start decides then
    // whether to send. The log is on the manager's object, not on the receiver, because that is
    // where this message goes.
    if (withReceiver) manager->receiverObject = RuntimeApi::New<VE::GameObject>(MakeManagedString("Receiver"));
    Frame({});
    EXPECT_EQ(RuntimeApi::StringToUTF8(log->log), withReceiver ? "Ready;" : "");
  }
}

// --- The virtual screen --------------------------------------------------------------------------

using VirtualScreenSpace = TouchToolkitTest;

// The longer side gets its reference length, 1024 for the width or 768 for the height, and the
// same ratio is used for both axes. For 1136 x 640 the ratio is 1136 / 1024 = 1.109375 and the
// height 640 / 1.109375 = 576.9; for 640 x 1136 it is 1136 / 768 and the width becomes 432.7. A
// square screen goes by its height, hence 768 x 768 with ratio 1.
TEST_F(VirtualScreenSpace, TheLongerSideKeepsItsReferenceLength) {
  const struct {
    int32_t width, height;
    float virtualWidth, virtualHeight, ratio;
  } cases[] = {
      {2048, 1536, 1024.0f, 768.0f, 2.0f},
      {1136, 640, 1024.0f, 576.9014f, 1.109375f},
      {640, 1136, 432.6761f, 768.0f, 1.4791666f},
      {768, 768, 768.0f, 768.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    TouchTestScreen::width = c.width;
    TouchTestScreen::height = c.height;
    TK::VirtualScreen::ComputeScreen();
    EXPECT_FLOAT_EQ(float(TK::VirtualScreen::virtualWidth), c.virtualWidth);
    EXPECT_FLOAT_EQ(float(TK::VirtualScreen::virtualHeight), c.virtualHeight);
    EXPECT_FLOAT_EQ(float(TK::VirtualScreen::xRatio), c.ratio);
    EXPECT_FLOAT_EQ(float(TK::VirtualScreen::yRatio), c.ratio);
  }
}

TEST_F(VirtualScreenSpace, RealRectanglesScaleByTheRatios) {
  TouchTestScreen::width = 2048;
  TouchTestScreen::height = 1536;
  // The ratios are stored, not worked out in each conversion, so they must be computed again after
  // the screen size changes. Here both become 2, and position and size are doubled alike.
  TK::VirtualScreen::ComputeScreen();
  const VE::Rect real = TK::VirtualScreen::GetRealRect(VE::Rect{10, 20, 100, 50});
  EXPECT_EQ(real.x, 20.0f);
  EXPECT_EQ(real.y, 40.0f);
  EXPECT_EQ(real.width, 200.0f);
  EXPECT_EQ(real.height, 100.0f);
}

// The static call works with no component in the scene. The second call must reuse the instance
// the first one left, or each call would add another.
TEST_F(VirtualScreenSpace, TheFirstCallFindsOrMakesOneInstance) {
  TK::VirtualScreen::ComputeScreen();
  TK::VirtualScreen* made = Game::ComponentSingleton<TK::VirtualScreen*>::GetInstance();
  ASSERT_NE(made, nullptr);
  TK::VirtualScreen::ComputeScreen();
  EXPECT_EQ(Game::ComponentSingleton<TK::VirtualScreen*>::GetInstance(), made);
  EXPECT_EQ(made->referenceWidth, 1024.0f);
  EXPECT_EQ(made->referenceHeight, 768.0f);
}

TEST_F(VirtualScreenSpace, ARotationRecomputesAndRaisesTheResizeOnce) {
  TouchTestScreen::width = 1136;
  TouchTestScreen::height = 640;
  // Asking for the instance puts the component in the scene before any frame runs; the frames
  // below rely on it to notice the screen size.
  TK::VirtualScreen* screen = Game::ComponentSingleton<TK::VirtualScreen*>::GetInstance();
  (void)screen;
  int resizes = 0;
  auto* handler = System::MakeCallableDelegate<TK::VirtualScreen::ScreenResizeHandler>([&resizes] { ++resizes; });
  TK::VirtualScreen::AddScreenResizeHandler(handler);
  // The first frame computes the values for the starting size without counting that as a resize,
  // and the second sees no change.
  Frame({});
  Frame({});
  EXPECT_EQ(resizes, 0);
  EXPECT_FLOAT_EQ(float(TK::VirtualScreen::virtualHeight), 576.9014f);
  TouchTestScreen::width = 640;
  TouchTestScreen::height = 1136;
  // Width and height have been swapped, so this frame recomputes and raises the event; the next
  // one finds the same size and stays quiet.
  Frame({});
  Frame({});
  EXPECT_EQ(resizes, 1);
  EXPECT_FLOAT_EQ(float(TK::VirtualScreen::virtualWidth), 432.6761f);
  TK::VirtualScreen::RemoveScreenResizeHandler(handler);
  // A handler of another delegate type, forced through with a cast, must be refused here just as
  // in the gesture lists.
  auto* other = System::MakeCallableDelegate<TouchGestureManager::ReadyHandler>([] {});
  EXPECT_TRUE(RaisesManaged<System::InvalidCastException>([&] {
    TK::VirtualScreen::AddScreenResizeHandler(reinterpret_cast<TK::VirtualScreen::ScreenResizeHandler*>(other));
  }));
  // The screen turns back, which is a real change of size, so an unchanged count can only come
  // from the removed handler.
  TouchTestScreen::width = 1136;
  TouchTestScreen::height = 640;
  Frame({});
  EXPECT_EQ(resizes, 1) << "removed";
}

TEST_F(VirtualScreenSpace, TheGuiMatrixScalesVirtualUnitsToPixels) {
  TouchTestScreen::width = 2048;
  TouchTestScreen::height = 1536;
  TK::VirtualScreen::ComputeScreen();
  // The matrix is kept in the GUI display state, so the module is created before the matrix is set
  // and destroyed only after the last reading, since the reference points into that state.
  CreateIMGUIModule();
  TK::VirtualScreen::SetGuiScaleMatrix();
  const Matrix4x4f& matrix = GetGUIDisplayState(0)->clip.GetMatrix();
  // Only x and y are scaled, by the ratio 2048 / 1024 = 2. Depth stays at 1 and there is no shift,
  // so the virtual origin stays at the pixel origin.
  EXPECT_EQ(matrix.Get(0, 0), 2.0f);
  EXPECT_EQ(matrix.Get(1, 1), 2.0f);
  EXPECT_EQ(matrix.Get(2, 2), 1.0f);
  EXPECT_EQ(matrix.Get(3, 3), 1.0f);
  EXPECT_EQ(matrix.Get(0, 3), 0.0f);
  DestroyIMGUIModule();
}
}  // namespace
}  // namespace touch_toolkit_tests
