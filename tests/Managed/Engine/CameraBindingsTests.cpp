// VeltoEngine.Camera through its managed wrapper on engine cameras in the camera lists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Canvas.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Managed/Engine/Graphics.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "tests/TestSupport/LogCapture.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CameraScriptCallbacks.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestScripts.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

/// A raycast module that records what it was asked and answers with a set object.
class RecordingRaycast final : public IRaycast, public IPhysics2D {
 public:
  // Stores the arguments before handing back `answer`, so a test can inspect the last request. The
  // 2D overload forwards here, which makes `calls` one count over both kinds of cast.
  Object* RaycastClosestGameObject(const Ray& ray, float distance, uint32_t layerMask, int32_t trigger) override {
    ++calls;
    lastRay = ray;
    lastDistance = distance;
    lastMask = layerMask;
    lastTrigger = trigger;
    return answer;
  }
  Object* RaycastClosestGameObject2D(const Ray& ray, float distance, uint32_t layerMask) override {
    // A 2D cast has no trigger argument, so -1 is recorded in its place. A `lastTrigger` of 0 can
    // therefore come from a 3D cast or from the initial value, but not from a 2D cast.
    return RaycastClosestGameObject(ray, distance, layerMask, -1);
  }
  int calls = 0;
  Ray lastRay{};
  float lastDistance = 0;
  uint32_t lastMask = 0;
  int32_t lastTrigger = 0;
  // Borrowed pointer, returned as it is; while it is null the recorder behaves like a cast that
  // hits nothing.
  Object* answer = nullptr;
};

// Fixture that runs the camera list manager around each test, because the main camera, the camera
// count and the depth order are all answered from the engine's camera lists.
class CameraBindings : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    StartCameraListManager();
  }
  // The base teardown goes first, so whatever it still does with cameras happens while the list
  // manager is running.
  void TearDown() override {
    BindingTest::TearDown();
    StopCameraListManager();
  }
  // Builds a game object with a Transform and a Camera; the component names end with a null
  // pointer, which closes the variable argument list. The depth is set on the engine camera before
  // the wrapper is fetched, so tests start with a list already sorted by it.
  VE::Camera* MakeCamera(const char* name, float depth) {
    GameObject* gameObject = MakeGameObjectWithComponents(name, "Transform", "Camera", nullptr);
    // The lookup takes a class ID, 20 for Camera, and returns a base pointer; the static cast is
    // unchecked, so the ID and the cast type have to agree.
    auto* camera = static_cast<::Camera*>(gameObject->QueryComponentExactClass(20));
    camera->SetDepth(depth);
    return static_cast<VE::Camera*>(GetOrCreateScriptingWrapper(camera));
  }
  // Follows the wrapper to its engine object and dereferences the result without a null check, so
  // call it while the camera still exists.
  static ::Camera& Native(VE::Camera* wrapper) { return *static_cast<::Camera*>(NativeObjectFromScripting(wrapper)); }
};

// Writes each setting through the wrapper, then reads it from the engine camera or back through
// the wrapper. The values differ from one another where two settings share a type, so a setter
// wired to the wrong field shows up.
TEST_F(CameraBindings, SettingsReachTheEngineCamera) {
  VE::Camera* camera = MakeCamera("Eye", 0.0f);
  camera->set_fieldOfView(40.0f);
  camera->set_nearClipPlane(0.5f);
  camera->set_farClipPlane(200.0f);
  camera->set_orthographicSize(7.0f);
  camera->set_orthographic(true);
  camera->set_cullingMask(0x0F);
  camera->set_eventMask(0x03);
  camera->set_clearFlags(VE::CameraClearFlags::SolidColor);
  camera->set_transparencySortMode(VE::TransparencySortMode::Orthographic);
  camera->set_backgroundColor(VE::Color{0.25f, 0.5f, 0.75f, 1.0f});
  camera->set_rect(VE::Rect{0.0f, 0.0f, 0.5f, 1.0f});

  const ::Camera& native = Native(camera);
  EXPECT_FLOAT_EQ(native.GetNear(), 0.5f);
  EXPECT_FLOAT_EQ(native.GetFar(), 200.0f);
  EXPECT_TRUE(native.GetOrthographic());
  EXPECT_EQ(native.GetCullingMask(), 0x0Fu);
  // The managed enum value has to arrive as the engine's number: SolidColor is 2 here, and
  // Orthographic sorting on the next line is 2 as well.
  EXPECT_EQ(native.GetClearFlags(), 2u);
  EXPECT_EQ(native.GetTransparencySortMode(), 2);
  EXPECT_FLOAT_EQ(native.GetBackgroundColor().b, 0.75f);
  EXPECT_FLOAT_EQ(native.GetNormalizedViewportRect().width, 0.5f);

  EXPECT_FLOAT_EQ(camera->get_fieldOfView(), 40.0f);
  EXPECT_FLOAT_EQ(camera->get_orthographicSize(), 7.0f);
  EXPECT_EQ(camera->get_eventMask(), 0x03);
  EXPECT_EQ(camera->get_clearFlags(), VE::CameraClearFlags::SolidColor);
  EXPECT_FLOAT_EQ(camera->get_rect().width, 0.5f);
  EXPECT_EQ(camera->get_targetTexture(), nullptr) << "draws to the screen";

  // An explicit projection holds until it is reset.
  VE::Matrix4x4 explicitProjection{};
  // Treats the sixteen floats as one run starting at m00. The indices 0, 5, 10 and 15 are the
  // multiples of 5, which are the diagonal, so the matrix is twice the identity.
  for (int i = 0; i < 16; ++i) (&explicitProjection.m00)[i] = i % 5 == 0 ? 2.0f : 0.0f;
  camera->set_projectionMatrix(explicitProjection);
  EXPECT_FLOAT_EQ(camera->get_projectionMatrix().m00, 2.0f);
  camera->ResetProjectionMatrix();
  // Checks just that the explicit value is gone, since the recomputed entry depends on the
  // camera's size and aspect.
  EXPECT_NE(camera->get_projectionMatrix().m00, 2.0f);
}

TEST_F(CameraBindings, ConversionsRoundTripThroughTheCamera) {
  // Gives the camera a fixed 640 by 480 screen, so the pixel sizes and the 4:3 aspect below don't
  // depend on a real window. The query is set globally, not per camera, which is why the test
  // clears it at its end.
  SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
    width = 640;
    height = 480;
    return true;
  });
  VE::Camera* camera = MakeCamera("Eye", 0.0f);
  EXPECT_EQ(camera->get_pixelWidth(), 640);
  EXPECT_EQ(camera->get_pixelHeight(), 480);
  EXPECT_FLOAT_EQ(camera->get_pixelRect().height, 480.0f);
  EXPECT_FLOAT_EQ(camera->get_aspect(), 640.0f / 480.0f);
  const VE::Vector3 world{0.5f, -0.25f, 10.0f};
  // The point lies 10 units ahead and off centre on both axes, so a swapped or mirrored axis
  // breaks the round trip. The z of the viewport point carries the depth that the way back needs.
  const VE::Vector3 viewport = camera->WorldToViewportPoint(world);
  const VE::Vector3 back = camera->ViewportToWorldPoint(viewport);
  EXPECT_NEAR(back.x, world.x, 1e-3f);
  EXPECT_NEAR(back.y, world.y, 1e-3f);
  EXPECT_NEAR(back.z, world.z, 1e-3f);
  const VE::Vector3 screen = camera->WorldToScreenPoint(world);
  const VE::Vector3 again = camera->ScreenToWorldPoint(screen);
  EXPECT_NEAR(again.x, world.x, 1e-3f);
  // Going from world to screen to viewport has to land where the direct world to viewport
  // conversion did.
  const VE::Vector3 viewportOfScreen = camera->ScreenToViewportPoint(screen);
  EXPECT_NEAR(viewportOfScreen.x, viewport.x, 1e-4f);
  const VE::Ray ray = camera->ScreenPointToRay(screen);
  EXPECT_GT(ray.direction.z, 0.0f) << "looks down +z";
  // Without this, later tests in the process would still see the 640 by 480 screen.
  SetCameraScreenSizeQuery(nullptr);
}

TEST_F(CameraBindings, TheListsMainCameraAndAllCameras) {
  EXPECT_EQ(VE::Camera::get_main(), nullptr);
  VE::Camera* back = MakeCamera("Back", 5.0f);
  VE::Camera* front = MakeCamera("Front", -1.0f);
  EXPECT_EQ(VE::Camera::get_allCamerasCount(), 2);

  // Tag 5 is what makes get_main pick this camera; the camera named Front stays untagged
  // throughout and isn't returned even when it is the one camera left enabled.
  Native(back).GetGameObject().SetTag(5);
  EXPECT_EQ(VE::Camera::get_main(), back);
  Native(back).SetEnabled(false);
  EXPECT_EQ(VE::Camera::get_main(), nullptr) << "a disabled camera is not the main one";
  // Enabled again so that the array checks below find two cameras.
  Native(back).SetEnabled(true);

  // Depth order; exactly long fills it, longer gets nulls after the cameras, shorter raises.
  auto* exact = ManagedArrayOf<VE::Camera*>::New(2);
  EXPECT_EQ(VE::Camera::GetAllCameras(exact), 2);
  // Front was created second but has depth -1 against 5, so this order comes from the depth and
  // not from creation.
  EXPECT_EQ(exact->Data()[0], front);
  EXPECT_EQ(exact->Data()[1], back);
  auto* longer = ManagedArrayOf<VE::Camera*>::New(4);
  // A new array starts out null, so slot 2 alone couldn't show that the tail is written. A stale
  // entry in the last slot does.
  longer->Data()[3] = back;
  EXPECT_EQ(VE::Camera::GetAllCameras(longer), 2);
  EXPECT_EQ(longer->Data()[2], nullptr);
  EXPECT_EQ(longer->Data()[3], nullptr) << "the stale tail is cleared";
  auto* shorter = ManagedArrayOf<VE::Camera*>::New(1);
  EXPECT_NE(RaisedManagedMessage<System::ArgumentException>([&] {
              VE::Camera::GetAllCameras(shorter);
            }).find("is to small to hold the number of cameras"),
            std::string::npos);
  // A null array raises a different exception type from one that is too short.
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { VE::Camera::GetAllCameras(nullptr); }),
            "(null)");

  // Depth set through the wrapper re-sorts the list at once.
  front->set_depth(9.0f);
  // Front now has depth 9 against 5 for Back, so the two change places in the same reused array.
  VE::Camera::GetAllCameras(exact);
  EXPECT_EQ(exact->Data()[0], back);
}

TEST_F(CameraBindings, PickingUsesTheCamerasOwnMasksAndSkipsDegenerateRays) {
  VE::Camera* camera = MakeCamera("Eye", 0.0f);
  // The expected mask follows from these two values: 0xFF AND 0x0F is 0x0F, and dropping bit 2
  // (0x04) leaves 0x0B.
  camera->set_cullingMask(0xFF);
  camera->set_eventMask(0x0F);
  // The direction has length 2 on purpose; a recorded z of 1 then proves the wrapper normalised it
  // before the cast.
  const VE::Ray ray{{0, 0, 0}, {0, 0, 2}};
  EXPECT_EQ(camera->RaycastTry(ray, 10.0f, 0), nullptr) << "no physics module";

  RecordingRaycast physics;
  GameObject* hit = MakeGameObjectWithComponents("Target", "Transform", nullptr);
  physics.answer = hit;
  // The program's real modules stand behind these slots for the other suites: put them back.
  IRaycast* const realRaycast = GetRaycastInterface();
  IPhysics2D* const realPhysics2D = GetPhysics2DInterface();
  // One recorder fills both slots, so the 3D and 2D casts are counted and recorded together.
  SetRaycastInterface(&physics);
  SetPhysics2DInterface(&physics);
  // The mask argument doesn't influence the cast: nothing, every layer, and a layer outside the
  // culling mask all give the same 0x0B.
  for (int32_t layerMask : {0, -1, 0x100}) {
    EXPECT_EQ(camera->RaycastTry(ray, 10.0f, layerMask), GetOrCreateScriptingWrapper(hit));
    EXPECT_EQ(physics.lastMask, 0x0Bu) << "culling AND event mask, without layer 2";
    // Has to be checked before the 2D cast below, which overwrites the field with -1.
    EXPECT_EQ(physics.lastTrigger, 0);
    EXPECT_FLOAT_EQ(physics.lastRay.direction.z, 1.0f) << "normalised";
    EXPECT_EQ(camera->RaycastTry2D(ray, 10.0f, layerMask), GetOrCreateScriptingWrapper(hit));
    EXPECT_EQ(physics.lastMask, 0x0Bu);
  }
  // Six by now, two casts for each of three masks. The casts after this must leave the count
  // alone: a zero distance has no length, and a zero direction can't be normalised.
  const int asked = physics.calls;
  EXPECT_EQ(camera->RaycastTry(ray, 0.0f, 0), nullptr);
  EXPECT_EQ(camera->RaycastTry(VE::Ray{{0, 0, 0}, {0, 0, 0}}, 10.0f, 0), nullptr);
  EXPECT_EQ(camera->RaycastTry2D(ray, 0.0f, 0), nullptr);
  EXPECT_EQ(physics.calls, asked) << "degenerate casts never reach the module";
  // The recorder is a local object, so the slots must stop pointing at it before the test returns.
  SetRaycastInterface(realRaycast);
  SetPhysics2DInterface(realPhysics2D);
}

TEST_F(CameraBindings, EventsRunEveryCombinedListenerInOrder) {
  using Listener = BindingScripts::CameraListener;
  using Handler = VE::Camera::CameraEventHandler;
  VE::Camera* camera = MakeCamera("Eye", 0.0f);
  VE::Camera::FireOnPreCull(camera);  // nothing set: nothing happens

  auto* first = RuntimeApi::New<Listener>();
  auto* second = RuntimeApi::New<Listener>();
  // Combining returns the general delegate type, hence the cast back to the handler type. The
  // result calls `first` and then `second`.
  VE::Camera::preCullHandler = static_cast<Handler*>(RuntimeApi::DelegateCombine(
      MakeDelegate<Handler, &Listener::Heard>(first), MakeDelegate<Handler, &Listener::Heard>(second)));
  VE::Camera::FireOnPreCull(camera);
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 1);
  EXPECT_LT(first->stamp, second->stamp) << "added first runs first";
  EXPECT_EQ(second->lastCamera, camera);

  // The engine's render path reaches the same entry points through the scripting host.
  VE::Camera::postRenderHandler = MakeDelegate<Handler, &Listener::Heard>(first);
  InstallCameraScriptCallbacks();
  ASSERT_TRUE(GetCameraScriptHost().IsScriptingAvailable());
  GetCameraScriptHost().Invoke(kCameraFireOnPreCull, Native(camera));
  GetCameraScriptHost().Invoke(kCameraFireOnPreRender, Native(camera));
  GetCameraScriptHost().Invoke(kCameraFireOnPostRender, Native(camera));
  UninstallCameraScriptCallbacks();
  // The direct call gave each listener one. Through the host, pre-cull reaches both, pre-render
  // has no handler set here, and post-render reaches `first` alone: 1 + 1 + 1 = 3 and 1 + 1 = 2.
  EXPECT_EQ(first->calls, 3);
  EXPECT_EQ(second->calls, 2);
  // The handlers are static and would keep calling this test's listeners from later tests.
  VE::Camera::preCullHandler = nullptr;
  VE::Camera::postRenderHandler = nullptr;
}

// The canvases' will-render handlers: run in the order added, removing one never added
// changes nothing, removing the last leaves none, and a raising handler stops the rest.
TEST(CanvasWillRender, HandlersRunInOrderAndRemoveLikeMulticastDelegates) {
  using Callback = VE::Canvas::WillRenderCallback;
  std::vector<int> calls;
  VE::Canvas::SendWillRenderCanvases();  // no handler: nothing happens
  auto* first = System::MakeCallableDelegate<Callback>([&calls] { calls.push_back(1); });
  auto* second = System::MakeCallableDelegate<Callback>([&calls] { calls.push_back(2); });
  auto* never = System::MakeCallableDelegate<Callback>([&calls] { calls.push_back(3); });
  VE::Canvas::AddWillRenderHandler(first);
  VE::Canvas::AddWillRenderHandler(second);
  VE::Canvas::SendWillRenderCanvases();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  // Kept so the next removal can be compared by pointer: taking out a handler that isn't in the
  // list must leave the same delegate in place, not an equal copy.
  Callback* both = VE::Canvas::willRenderHandler;
  VE::Canvas::RemoveWillRenderHandler(never);
  EXPECT_EQ(VE::Canvas::willRenderHandler, both) << "unchanged";
  VE::Canvas::RemoveWillRenderHandler(first);
  VE::Canvas::SendWillRenderCanvases();
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
  VE::Canvas::RemoveWillRenderHandler(second);
  EXPECT_EQ(VE::Canvas::willRenderHandler, nullptr);

  // The raising handler goes in front of `never`, so a third handler call would add a 3 to `calls`
  // if the run continued past the exception.
  VE::Canvas::AddWillRenderHandler(
      System::MakeCallableDelegate<Callback>([] { RuntimeApi::RaiseInvalidOperationException("stop"); }));
  VE::Canvas::AddWillRenderHandler(never);
  EXPECT_EQ(RaisedManagedMessage<System::InvalidOperationException>([] { VE::Canvas::SendWillRenderCanvases(); }),
            "stop");
  EXPECT_EQ(calls.size(), 3u) << "the handler after the raising one did not run";
  // Drops the handlers before `calls`, which `never` captures by reference, goes out of scope.
  VE::Canvas::willRenderHandler = nullptr;
}

TEST_F(CameraBindings, ADestroyedCameraRaises) {
  VE::Camera* camera = MakeCamera("Eye", 0.0f);
  // The engine camera goes with its game object while the managed wrapper lives on, now without an
  // engine object behind it.
  DestroyObjectChecked(&Native(camera).GetGameObject(), false);
  // The helper returns "<nothing raised>" when the call completes, so this demands the exception
  // without fixing its text.
  EXPECT_TRUE(RaisedManagedMessage<System::NullReferenceException>([&] { camera->get_depth(); }) != "<nothing raised>");
}

TEST_F(CameraBindings, GUILayerHitTestAndTextureDrawing) {
  GameObject* gameObject = MakeGameObjectWithComponents("Eye", "Transform", "Camera", "GUILayer", nullptr);
  // 92 is the class ID used to find the GUILayer component, and the unchecked cast relies on that
  // match.
  auto* layer = static_cast<VE::GUILayer*>(GetOrCreateScriptingWrapper(gameObject->QueryComponentExactClass(92)));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->HitTest(VE::Vector3{10, 10, 0}), nullptr) << "no elements";

  // Value-initialised, so the texture stays null while both rectangles are valid; the null texture
  // is then the one reason for the refusal, which is logged and not raised.
  VE::InternalDrawTextureArguments arguments{};
  arguments.screenRect = VE::Rect{0, 0, 8, 8};
  arguments.sourceRect = VE::Rect{0, 0, 1, 1};
  LogCapture log;
  VE::Graphics::DrawTexture(arguments);
  EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null")) << log.Text();
}

}  // namespace
