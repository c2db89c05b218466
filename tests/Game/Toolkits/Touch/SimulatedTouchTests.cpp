// The reader's simulated touches for desktop runs: the mouse as the first finger, a second
// finger held by keys (mirrored through a centre, or moved in parallel), their counts, phases
// and tap counts.
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"

namespace touch_toolkit_tests {
namespace {

constexpr int32_t kMouseButton0Key = 323, kLeftAlt = 308, kLeftControl = 306;

class SimulatedTouches : public TouchToolkitTest {
 protected:
  void SetUp() override {
    TouchToolkitTest::SetUp();
    NewManager();
    Frame({});
    m_Reader = m_Manager->reader;
    ASSERT_NE(m_Reader, nullptr);
  }
  /// The input state of a frame; the reader is asked while it holds.
  void Pointer(bool held, VE::Vector2 at, std::initializer_list<int32_t> keys = {}) {
    m_Input->NextFrame();
    g_TouchClockSeconds += kFrameStep;
    m_Input->SetMousePosition(Vector2f(at.x, at.y));
    m_Input->SetKeyState(kMouseButton0Key, held);
    for (int32_t key : {kLeftAlt, kLeftControl}) {
      bool pressed = false;
      for (int32_t k : keys) pressed = pressed || k == key;
      m_Input->SetKeyState(key, pressed);
    }
  }
  /// The simulated slots rebuilt from the current state.
  int32_t Update() {
    const int32_t count = m_Reader->GetTouchCountFor(false);
    m_Manager->UpdateFingers(false, count);
    return count;
  }
  TK::Finger* Slot(int32_t slot) { return (*m_Manager->fingers)[size_t(slot)]; }
  TK::TouchInputReader* m_Reader = nullptr;
};

TEST_F(SimulatedTouches, TheMouseIsOneFingerThroughPressMoveAndRelease) {
  Pointer(false, {10, 10});
  EXPECT_EQ(Update(), 0);
  Pointer(true, {10, 10});
  ASSERT_EQ(Update(), 1);
  ASSERT_NE(Slot(0), nullptr);
  EXPECT_EQ(Slot(0)->phase, kBegan);
  EXPECT_EQ(Slot(0)->tapCount, 1);
  EXPECT_EQ(Slot(0)->fingerIndex, 0);
  Pointer(true, {10.5f, 10});
  Update();
  EXPECT_EQ(Slot(0)->phase, kStationary) << "moved less than a pixel";
  Pointer(true, {30, 10});
  Update();
  EXPECT_EQ(Slot(0)->phase, kMoved);
  EXPECT_EQ(Slot(0)->deltaPosition.x, 19.5f);
  Pointer(false, {40, 10});
  ASSERT_EQ(Update(), 1) << "released in this frame";
  EXPECT_EQ(Slot(0)->phase, kEnded);
  EXPECT_EQ(Slot(0)->position.x, 40.0f);
  Pointer(false, {40, 10});
  EXPECT_EQ(Update(), 0);
}

TEST_F(SimulatedTouches, APressWithinHalfASecondCountsAsTheSecondTap) {
  Pointer(true, {10, 10});
  Update();
  Pointer(false, {10, 10});
  Update();
  g_TouchClockSeconds += 0.25;
  Pointer(true, {10, 10});
  Update();
  EXPECT_EQ(Slot(0)->tapCount, 2);
  Pointer(false, {10, 10});
  Update();
  g_TouchClockSeconds += 0.75;
  Pointer(true, {10, 10});
  Update();
  EXPECT_EQ(Slot(0)->tapCount, 1) << "more than half a second after the first tap";
}

TEST_F(SimulatedTouches, HeldKeysMakeASecondFingerMirroredOrParallel) {
  EXPECT_EQ(m_Reader->GetPointerPosition(1).x, -1.0f) << "no key held";
  EXPECT_EQ(m_Reader->GetPointerPosition(1).y, -1.0f);
  // Mirrored through the screen's centre (512, 384) while no centre is set.
  Pointer(true, {600, 400}, {kLeftAlt});
  ASSERT_EQ(Update(), 2);
  ASSERT_NE(Slot(1), nullptr);
  EXPECT_EQ(Slot(1)->fingerIndex, 1);
  EXPECT_EQ(Slot(1)->position.x, 424.0f);
  EXPECT_EQ(Slot(1)->position.y, 368.0f);
  // Releasing the key ends the second finger; the count is still 2 in that frame.
  Pointer(true, {600, 400});
  ASSERT_EQ(Update(), 2);
  EXPECT_EQ(Slot(1)->phase, kEnded);
  EXPECT_EQ(Slot(1)->position.x, 424.0f);
  Pointer(true, {600, 400});
  EXPECT_EQ(Update(), 1);
  // Parallel: the second finger keeps its offset from the mouse.
  Pointer(true, {600, 400}, {kLeftAlt, kLeftControl});
  Update();
  EXPECT_EQ(Slot(1)->position.x, 424.0f) << "offset captured when the parallel finger starts";
  Pointer(true, {650, 420}, {kLeftAlt, kLeftControl});
  Update();
  EXPECT_EQ(Slot(1)->position.x, 474.0f);
  EXPECT_EQ(Slot(1)->position.y, 388.0f);
}
}  // namespace
}  // namespace touch_toolkit_tests
