/*
 * Checks the order in which the camera list renders, how it holds back changes made during a walk,
 * and which camera becomes current when the current one goes. A walk started by RenderCameras or
 * RenderOffscreenCameras brings each rendered camera to a pre-cull event, and the names gathered
 * there are what the tests compare. The same walks mark renderers as seen, which the visibility
 * test combines with the registry's frame-start reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

namespace {

/// The real camera list (not the recording double), a real renderer registry and a script host
/// that records which camera is culled, in order.
class CameraListManagerTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    // The running list is stopped before the factory is swapped, and the new one started only
    // afterwards, so that it is built by the default factory.
    StopCameraListManager();
    SetCameraListManagerFactory(CameraListManagerFactory{});
    StartCameraListManager();
    SetRendererRegistry(&registry);
    CreateJobQueue();
    // The hook runs for every script event, not just pre-cull, so a test that sets it must cope
    // with several calls for one camera. The name is logged before the hook can change anything.
    script.action = [this](CameraScriptEvent event, Camera& camera) {
      if (event == kCameraFireOnPreCull) culled.push_back(camera.GetName());
      if (onPreCull) onPreCull(camera);
    };
    SetCameraScriptHost(&script);
  }
  void TearDown() override {
    SetCameraScriptHost(nullptr);
    // The registry and the script host are members of this fixture, so the global pointers to them
    // are replaced before they are destroyed.
    SetRendererRegistry(&services.registry);
    CameraTest::TearDown();
    DestroyJobQueue();
  }
  CameraListManager& List() { return *GetCameraListManager(); }
  Camera* Named(const char* name, float depth) {
    Camera* camera = MakeCamera(name);
    camera->GetGameObject().SetName(name);
    camera->SetDepth(depth);
    return camera;
  }

  NullDeviceScope device;
  RendererRegistry registry;
  RecordingCameraScriptHost script;
  // One entry per pre-cull event, so a camera rendered for two eyes appears twice.
  std::vector<std::string> culled;
  std::function<void(Camera&)> onPreCull;
};

}  // namespace

TEST_F(CameraListManagerTest, CamerasRenderInDepthOrderWithEqualDepthsInRegistrationOrder) {
  Camera* first = Named("first", 0.0f);
  Camera* back = Named("back", -1.0f);
  Camera* second = Named("second", 0.0f);
  // Depth -1 comes before the two cameras at depth 0, although it was made between them.
  const std::vector<int32_t> expected = {back->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()};
  EXPECT_EQ(std::vector<int32_t>(List().GetOnscreenCameras().begin(), List().GetOnscreenCameras().end()), expected);
  List().RenderCameras(0);
  EXPECT_EQ(culled, (std::vector<std::string>{"back", "first", "second"}));
  // Display 1 is never a main display on this platform.
  culled.clear();
  second->SetTargetDisplay(1);
  List().RenderCameras(1);
  EXPECT_TRUE(culled.empty());
}

TEST_F(CameraListManagerTest, ChangesDuringRenderingWaitForTheEndOfTheWalk) {
  Camera* a = Named("a", 0.0f);
  Camera* b = Named("b", 1.0f);
  Camera* late = nullptr;
  onPreCull = [&](Camera& camera) {
    // Acts on a alone and just once; without the check on late, each further event of a would add
    // another camera.
    if (&camera != a || late) return;
    b->SetEnabled(false);        // removal queued; the enabled flag is what stops b this walk
    late = Named("late", 5.0f);  // addition queued, not rendered this walk
  };
  List().RenderCameras(0);
  EXPECT_EQ(culled, (std::vector<std::string>{"a"}));
  // The queued changes are applied by now: b is gone and late has joined behind a.
  ASSERT_EQ(List().GetOnscreenCameras().size(), 2u);
  EXPECT_EQ(List().GetOnscreenCameras()[1], late->GetInstanceID());
  EXPECT_FALSE(List().IsRendering());
}

TEST_F(CameraListManagerTest, RemovingTheCurrentCameraPicksTheFrontOne) {
  Camera* a = Named("a", 0.0f);
  Camera* b = Named("b", 1.0f);
  List().SetCurrentCamera(b);
  b->GetGameObject().SetActive(false);
  // With b gone the front of the list, a, takes over; once a goes too, the list is empty and the
  // ID is 0.
  EXPECT_EQ(List().GetCurrentCameraID(), a->GetInstanceID());
  List().SetCurrentCamera(a);
  a->GetGameObject().SetActive(false);
  EXPECT_EQ(List().GetCurrentCameraID(), 0);
}

TEST_F(CameraListManagerTest, TwoCamerasSeeingOneRendererSendOneBecameVisible) {
  Named("a", 0.0f);
  Named("b", 1.0f);
  GameObject* object = Make("Seen");
  auto* recorder =
      static_cast<RecorderComponent*>(AddComponentByClass(*object, RecorderComponent::kClassID, nullptr, nullptr));
  recorder->m_Label = "seen";
  SceneTestRenderer renderer(Vector3f(0, 0, 5));
  renderer.SetOwnerComponent(recorder);
  renderer.SetSceneHandle(registry.AddRenderer(renderer));
  // The recorder puts its label before each message, so the counted text is, for example,
  // "seen.OnBecameVisible".
  auto count = [&](const std::string& message) {
    return std::count(recorder->m_Messages.begin(), recorder->m_Messages.end(), "seen." + message);
  };
  // Each ReportBecameInvisible call plays the start of a frame.
  registry.ReportBecameInvisible();
  List().RenderCameras(0);
  EXPECT_EQ(count("OnBecameVisible"), 1);
  registry.ReportBecameInvisible();
  List().RenderCameras(0);
  // The renderer was also seen in the frame before, so it counts as still visible and gets no
  // second message.
  EXPECT_EQ(count("OnBecameVisible"), 1);
  // A frame nobody renders: the notice comes at the next frame's start.
  registry.ReportBecameInvisible();
  // This report closes a frame in which the cameras did see the renderer; only the next one closes
  // a frame without any rendering.
  EXPECT_EQ(count("OnBecameInvisible"), 0);
  registry.ReportBecameInvisible();
  EXPECT_EQ(count("OnBecameInvisible"), 1);
  // The renderer is a local while the registry belongs to the fixture, so it has to leave the
  // registry first.
  registry.RemoveRenderer(renderer.GetSceneHandle());
}

TEST_F(CameraListManagerTest, RenderablesKeepQueueOrderAndBehavioursTheirLinkOrder) {
  struct Dummy : Renderable {
    void Render(const CullResults&, ShaderPropertySheet&) override {}
  } x, y, z;
  List().AddRenderable(x, 3000);
  List().AddRenderable(y, 2000);
  List().AddRenderable(z, 3000);
  // The same object under another queue is a second entry, giving x 1000, y 2000, x 3000, z 3000.
  // Removing x later drops both of its entries, which leaves two.
  List().AddRenderable(x, 1000);
  ASSERT_EQ(List().GetRenderables().size(), 4u);
  EXPECT_EQ(List().GetRenderables()[0].second, &x);
  EXPECT_EQ(List().GetRenderables()[1].second, &y);
  EXPECT_EQ(List().GetRenderables()[2].second, &x);
  EXPECT_EQ(List().GetRenderables()[3].second, &z);
  List().RemoveRenderable(x);
  EXPECT_EQ(List().GetRenderables().size(), 2u);
}

TEST_F(CameraListManagerTest, StereoCamerasRenderOncePerEye) {
  Camera* mono = Named("mono", 0.0f);
  Camera* eyes = Named("eyes", 1.0f);
  const glm::mat4 before = ToGlm(eyes->GetWorldToCameraMatrix());
  services.camera.stereoOutput = true;
  List().RenderCameras(0);
  services.camera.stereoOutput = false;
  // Both eyes of one camera are done before the next camera starts.
  EXPECT_EQ(culled, (std::vector<std::string>{"mono", "mono", "eyes", "eyes"})) << "every camera shows both eyes";
  EXPECT_TRUE(MatrixNear(eyes->GetWorldToCameraMatrix(), before, 0.0f))
      << "the eye matrices are undone after rendering";
  culled.clear();
  List().RenderCameras(0);
  EXPECT_EQ(culled, (std::vector<std::string>{"mono", "eyes"}));
  (void)mono;
}

// A camera drawing into a texture renders once for its own view even with stereo output, and
// the reflection probes update while the offscreen walk is still under way (its list changes
// held back).
TEST_F(CameraListManagerTest, OffscreenCamerasNeverTakeTheStereoPathAndProbesUpdateInsideTheWalk) {
  Camera* target = Named("target", 0.0f);
  TestRenderTexture* texture = NewRenderingTestObject<TestRenderTexture>();
  target->SetTargetTexture(RenderTextureReference(texture->GetInstanceID()));
  // The probe callback is a lambda without captures, so it can reach only statics. They are set
  // again below because they would keep their values if the test ran twice in one process.
  static int s_ProbeUpdates = 0;
  static bool s_RenderingDuringProbes = false;
  s_ProbeUpdates = 0;
  s_RenderingDuringProbes = false;
  SetReflectionProbeUpdate([] {
    ++s_ProbeUpdates;
    s_RenderingDuringProbes = GetCameraListManager()->IsRendering();
  });
  services.camera.stereoOutput = true;
  List().RenderOffscreenCameras();
  services.camera.stereoOutput = false;
  SetReflectionProbeUpdate(nullptr);
  EXPECT_EQ(culled, (std::vector<std::string>{"target"})) << "one view, not two eyes";
  EXPECT_EQ(s_ProbeUpdates, 1);
  EXPECT_TRUE(s_RenderingDuringProbes);
  EXPECT_FALSE(List().IsRendering());
}
