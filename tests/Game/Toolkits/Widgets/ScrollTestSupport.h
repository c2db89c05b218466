#pragma once
// The bars' and scroll views' fixture: the drawing fixture with cameras drawing to the test
// screen, an orthographic camera of one world unit per screen pixel, and the event camera's
// statics that bars and views read put back after each case.
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIProgressBar.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"

namespace widget_toolkit_tests {

class ScrollTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = TestScreen::width;
      height = TestScreen::height;
      return true;
    });
    Reset();
  }
  void TearDown() override {
    Reset();
    SetCameraScreenSizeQuery(nullptr);
    DrawingTest::TearDown();
  }
  static void Reset() {
    Tarq::UICamera::currentRenderCamera = nullptr;
    Tarq::UICamera::currentPointer = nullptr;
    Tarq::UICamera::currentPointerId = -100;
    Tarq::UICamera::lastHitPoint = VeltoEngine::Vector3{0.0f, 0.0f, 0.0f};
    Tarq::UICamera::set_lastEventPosition(VeltoEngine::Vector2{0.0f, 0.0f});
    Tarq::UICamera::SetControlScheme(Tarq::UICamera::ControlScheme::Touch);
    Tarq::UIProgressBar::current = nullptr;
    Tarq::UIScrollView::activeViews->Clear();
  }
  /// Orthographic, one world unit per screen pixel, the screen centre at the world origin.
  static VeltoEngine::Camera* NewOrthographicCamera() {
    auto* object = RuntimeApi::New<VeltoEngine::GameObject>(S("Camera"));
    VeltoEngine::Camera* camera = object->AddComponentGeneric<VeltoEngine::Camera>();
    camera->set_orthographic(true);
    camera->set_orthographicSize(float(TestScreen::height) / 2.0f);
    camera->set_nearClipPlane(-100.0f);
    camera->set_farClipPlane(100.0f);
    return camera;
  }
  static float ScreenX(float x) { return float(TestScreen::width) / 2.0f + x; }
  static float ScreenY(float y) { return float(TestScreen::height) / 2.0f + y; }
};

}  // namespace widget_toolkit_tests
