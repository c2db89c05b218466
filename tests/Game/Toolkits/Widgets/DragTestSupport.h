#pragma once
// The drag tests' fixture: the drawing fixture with an orthographic camera at z -10 that maps
// one screen pixel to one world unit (the screen's centre at the origin), and the event
// camera's pointer state set as its notifications would leave it; real time follows Step.
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Managed/Engine/Camera.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Camera/CameraServices.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"

namespace widget_toolkit_tests {

class DragTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    s_Now = 0.0;
    SetTimeSinceStartupClock([] { return s_Now; });
    m_Time->Update();
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = TestScreen::width;
      height = TestScreen::height;
      return true;
    });
    auto* eye = RuntimeApi::New<VeltoEngine::GameObject>(S("Eye"));
    eye->get_transform()->set_position(VeltoEngine::Vector3{0.0f, 0.0f, -10.0f});
    m_Camera = eye->AddComponentGeneric<VeltoEngine::Camera>();
    m_Camera->set_orthographic(true);
    m_Camera->set_orthographicSize(float(TestScreen::height) / 2.0f);
    m_Camera->set_nearClipPlane(0.3f);
    m_Camera->set_farClipPlane(100.0f);
    Tarq::UICamera::currentRenderCamera = m_Camera;
    Tarq::UICamera::currentPointer = RuntimeApi::New<Tarq::UICamera::MouseOrTouch>();
    Tarq::UICamera::currentPointerId = -1;
    Tarq::UICamera::lastHitPoint = VeltoEngine::Vector3{0.0f, 0.0f, 0.0f};
  }
  void TearDown() override {
    Tarq::UICamera::currentRenderCamera = nullptr;
    Tarq::UICamera::currentPointer = nullptr;
    Tarq::UICamera::currentPointerId = 0;
    Tarq::UICamera::hovered = nullptr;
    m_Time->SetTimeScale(1.0f);
    Tarq::UIScrollView::activeViews->Clear();
    SetCameraScreenSizeQuery(nullptr);
    SetTimeSinceStartupClock(nullptr);
    DrawingTest::TearDown();
  }
  /// The pointer at a world point of the plane z = 0.
  static void PointAt(float x, float y) {
    Tarq::UICamera::currentPointer.Get()->position =
        VeltoEngine::Vector2{x + float(TestScreen::width) / 2.0f, y + float(TestScreen::height) / 2.0f};
  }
  VeltoEngine::GameObject* NewObject(const char* name, VeltoEngine::Transform* parent = nullptr) {
    auto* object = RuntimeApi::New<VeltoEngine::GameObject>(S(name));
    if (parent) object->get_transform()->SetParent(parent, false);
    return object;
  }
  /// The next frame, `seconds` of real time later (the panels not updated).
  void Step(double seconds) {
    s_Now += seconds;
    m_Time->Update();
  }
  static inline double s_Now = 0.0;
  VeltoEngine::Camera* m_Camera = nullptr;
};

}  // namespace widget_toolkit_tests
