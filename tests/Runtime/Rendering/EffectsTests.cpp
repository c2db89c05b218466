// Sections: the fixture; halos; flares; image filters and blit; cubemaps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Rendering/CubemapFilters.h"
#include "Runtime/Rendering/EffectGeometry.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

// --- the fixture ---------------------------------------------------------------------------------

namespace {

/// A current camera at the origin looking along +z on the recording null device, with the
/// built-in effect shaders known by name.
class EffectsTest : public HierarchyTest {
 protected:
  // The order matters: the camera list manager must exist before a camera is made current in it,
  // and the shaders are registered under the names by which the effects look them up.
  void SetUp() override {
    HierarchyTest::SetUp();
    // Occlusion and geometry jobs run on job-system workers, as in the player.
    CreateJobQueue();
    StartCameraListManager();
    GameObject* gameObject = Make("Camera");
    camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
    camera->ResetToDefaults();
    GetCameraListManager()->SetCurrentCamera(camera);
    for (const char* name : {"Hidden/Internal-Halo", "Hidden/Internal-Flare", "Hidden/BlitCopy", "Hidden/CubeBlend",
                             "Hidden/CubeCopy", "Hidden/CubeBlur"})
      services.materials.AddShader(name);
  }
  void TearDown() override {
    // The flare manager goes first, before the base fixture takes the objects down, and the job
    // queue last, after everything that may use its workers.
    DestroyFlareManager();
    HierarchyTest::TearDown();
    DestroyJobQueue();
  }
  RenderingTestServices services;
  NullDeviceScope device;
  Camera* camera = nullptr;
};

// --- halos ---------------------------------------------------------------------------------------

class HaloTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    // Starting the halo manager registers it with the camera list manager, so the base fixture has
    // to be up first, and TearDown removes it before the base goes.
    HaloManager::StaticInitialize();
  }
  void TearDown() override {
    HaloManager::StaticDestroy();
    EffectsTest::TearDown();
  }
  int32_t AddHalo(const Vector3f& position, float size = 1.0f, uint32_t layerMask = 1) {
    HaloManager& halos = *GetHaloManager();
    const int32_t handle = halos.AddHalo();
    halos.UpdateHalo(handle, position, ColorRGBA32(255, 128, 64, 255), layerMask, size);
    return handle;
  }
  CullResults results;
};

TEST_F(HaloTest, TheManagerIsTheCameraListsRenderableAtQueue3000UntilDestroyed) {
  // Taken by reference, so the same list can be seen to lose its entry once the manager is
  // destroyed.
  const auto& renderables = GetCameraListManager()->GetRenderables();
  ASSERT_EQ(renderables.size(), 1u);
  EXPECT_EQ(renderables[0].first, 3000);
  EXPECT_EQ(renderables[0].second, GetHaloManager());
  HaloManager::StaticDestroy();
  EXPECT_TRUE(renderables.empty());
  EXPECT_EQ(GetHaloManager(), nullptr);
  HaloManager::StaticInitialize();  // for TearDown
}

TEST_F(HaloTest, SixtyFiveHalosMakeTwoJobsAndOneDraw) {
  // The halos lie at depths 10 to 74, well beyond their size of 1, so none is dropped. Jobs take
  // up to 64 halos, which gives 64 + 1, and each halo writes 21 vertices: 65 * 21 = 1365, all in
  // one draw.
  for (int i = 0; i < 65; ++i) AddHalo(Vector3f(float(i % 5), 0.0f, 10.0f + float(i)));
  GetHaloManager()->Render(results, GetGlobalShaderProperties());
  EXPECT_EQ(GetHaloManager()->GetLastJobCount(), 2);
  EXPECT_EQ(GetHaloManager()->GetLastVertexCount(), 1365u);
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].GetDrawnVertexCount(), 1365u);
  EXPECT_FALSE(draws[0].outOfRange);
}

TEST_F(HaloTest, HalosBehindTheNearSizeOrOnHiddenLayersAreNotDrawn) {
  AddHalo(Vector3f(0, 0, 0.5f));   // closer than its size
  AddHalo(Vector3f(0, 0, -5.0f));  // behind the camera
  // Far enough away to be drawn, so it is its layer, 8, left out of the camera's culling mask
  // below, that drops it.
  AddHalo(Vector3f(0, 0, 5.0f), 1.0f, 1u << 8);
  camera->SetCullingMask(~(1u << 8));
  GetHaloManager()->Render(results, GetGlobalShaderProperties());
  EXPECT_EQ(GetHaloManager()->GetLastJobCount(), 0);
  EXPECT_TRUE(device->GetRecordedDraws().empty());
}

TEST_F(HaloTest, AReplacementShaderDrawsNoHalos) {
  AddHalo(Vector3f(0, 0, 5));
  results.replacementShader = 1;
  GetHaloManager()->Render(results, GetGlobalShaderProperties());
  EXPECT_TRUE(device->GetRecordedDraws().empty());
}

TEST(HaloGeometry, ColourFadesByDepthAndTheStripJoinsThroughItsCentre) {
  const struct {
    float z;
    uint8_t red;
  } kCases[] = {{-1.0f, 0}, {-2.0f, 200}, {-4.0f, 200}, {-1.5f, 100}};
  // View space looks along -z. The colour ramps from nothing at a depth equal to the size to full
  // at twice the size: with the record's default size, depth 1.5 is halfway and 200 becomes 100.
  for (const auto& c : kCases) {
    HaloRecord halo;
    halo.viewPosition = Vector3f(0, 0, c.z);
    halo.color = ColorRGBA32(200, 0, 0, 255);
    EffectVertex vertices[HaloManager::kVerticesPerHalo];
    WriteHaloVertices(halo, vertices);
    EXPECT_EQ(vertices[0].color.r, c.red) << c.z;  // at -s the colour is scaled by 1/256
    // The first and the last point are doubled. Repeated points make triangles without area, which
    // lets many halos share one strip without visible links between them.
    EXPECT_EQ(vertices[0].position, vertices[1].position);
    EXPECT_EQ(vertices[19].position, vertices[20].position);
    // The vertices are moved 0.333 towards the camera, since view-space z grows more negative with
    // distance.
    EXPECT_FLOAT_EQ(vertices[0].position.z, c.z + 0.333f);
    EXPECT_FLOAT_EQ(vertices[2].position.x, -1.0f);  // W
  }
}

TEST_F(HaloTest, DeletingKeepsTheOrderAndHandlesCountOnFromTheLast) {
  HaloManager& halos = *GetHaloManager();
  const int32_t a = halos.AddHalo(), b = halos.AddHalo(), c = halos.AddHalo();
  EXPECT_EQ(a, 1);
  halos.DeleteHalo(b);
  ASSERT_EQ(halos.GetHaloCount(), 2u);
  EXPECT_EQ(halos.GetHalo(0).handle, a);
  EXPECT_EQ(halos.GetHalo(1).handle, c);
  // The freed handle b is not given out again here, unlike in the flare manager, so a holder of b
  // does not reach the new halo. Deleting an unknown handle such as 99 changes nothing.
  EXPECT_EQ(halos.AddHalo(), c + 1);
  halos.DeleteHalo(99);
  EXPECT_EQ(halos.GetHaloCount(), 3u);
}

// --- flares --------------------------------------------------------------------------------------

FlareAssetData& TestFlare() {
  // One asset shared by the flare tests. It outlives each of them, so the fixture clears its
  // elements, and any other field a test changes has to be put back by that test.
  static FlareAssetData flare;
  return flare;
}
const FlareAssetData* ResolveTestFlare(int32_t id) { return id == 7 ? &TestFlare() : nullptr; }

/// The physics raycast interface as the occlusion jobs reach it: it records every ray and hits
/// the rays that end past `wall` (a plane across the view at that depth; none by default).
class WallRaycast final : public IRaycast {
 public:
  struct Cast {
    Ray ray;
    float distance;
    uint32_t layerMask;
    int32_t triggerMode;
  };
  // Job threads may call this at the same time, so the list is guarded and its order is not fixed.
  // The hit test looks at the ray's end alone: straight along +z from the origin, a wall at 20 is
  // hit over a distance of 30 but not over 12.
  Object* RaycastClosestGameObject(const Ray& ray, float distance, uint32_t layerMask, int32_t triggerMode) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    casts.push_back(Cast{ray, distance, layerMask, triggerMode});
    return ray.origin.z + ray.direction.z * distance > wall ? hit : nullptr;
  }
  std::vector<Cast> casts;
  float wall = 1e30f;
  Object* hit = nullptr;

 private:
  std::mutex m_Mutex;
};

class FlareTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    SetFlareAssetResolver(&ResolveTestFlare);
    SetRaycastInterface(&raycast);
    // A non-null answer is what counts as a hit, and the camera is an object that exists for the
    // length of the test.
    raycast.hit = camera;
    TestFlare().elements.clear();
    // A texture id of 0 means none and would make the manager skip the flare.
    TestFlare().texture = 5;
  }
  void TearDown() override {
    SetFlareAssetResolver(nullptr);
    SetRaycastInterface(nullptr);
    EffectsTest::TearDown();
  }
  WallRaycast raycast;
  // Each call appends to the shared asset, so two calls with one element leave both flares with
  // two. The flare uses asset 7 and is white, with layer mask 1; the layers in mask 6 do not block
  // it, and it fades at speed 3.
  int32_t AddVisibleFlare(int elements, const Vector3f& position = Vector3f(0.5f, 0.2f, 10.0f)) {
    for (int i = 0; i < elements; ++i) {
      FlareElement element;
      element.size = 10.0f;
      element.position = float(i) / 10.0f;
      TestFlare().elements.push_back(element);
    }
    FlareManager& flares = GetFlareManager();
    const int32_t handle = flares.AddFlare();
    flares.UpdateFlare(handle, 7, position, false, ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, 3.0f);
    return handle;
  }
};

TEST_F(FlareTest, AFlareOfMoreThanSixtyFourElementsIsSplitOverJobs) {
  FlareManager& flares = GetFlareManager();
  flares.AddCamera(*camera);
  const int32_t handle = AddVisibleFlare(65);
  // A new flare starts at brightness 0 and fades in over time; setting 1 skips the fade. The 65
  // elements split into jobs of 64 and 1 but share one draw of 65 quads, 6 indices each.
  flares.SetBrightness(*camera, handle, 1.0f);
  flares.RenderFlares(GetGlobalShaderProperties(), 0.0f);
  EXPECT_EQ(flares.GetLastJobCount(), 2);
  EXPECT_EQ(flares.GetLastDrawCount(), 1);
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].ranges[0].indexCount, 65u * 6u);
  EXPECT_FALSE(draws[0].outOfRange);
}

// The render settings' fog as the camera services answer it.
class FoggyCameraServices : public TestCameraServices {
 public:
  // Answers 0.75 whatever the distance, so the expected dimming is always 1 - 0.75 = 0.25, and the
  // recorded distance can be checked apart from it.
  float ComputeFogFactorExp2(float distance) override {
    distances.push_back(distance);
    return 0.75f;
  }
  std::vector<float> distances;
};

TEST_F(FlareTest, AFlareThatUsesFogDimsByTheFogFactorAtItsViewDepth) {
  FlareManager& flares = GetFlareManager();
  flares.AddCamera(*camera);
  const int32_t handle = AddVisibleFlare(1);
  flares.SetBrightness(*camera, handle, 1.0f);
  FoggyCameraServices foggy;
  SetCameraServices(&foggy);
  // The red byte of the first vertex: the element's white dimmed by the gamma of the brightness.
  auto firstRed = [&] {
    device->ClearRecordedDraws();
    flares.RenderFlares(GetGlobalShaderProperties(), 0.0f);
    const auto& draws = device->GetRecordedDraws();
    // The vertex opens with a position of three floats, 12 bytes, so byte 12 is red. The result is
    // -1 unless exactly one draw with at least one whole vertex was recorded.
    return draws.size() == 1 && draws[0].vertices.size() >= sizeof(EffectVertex) ? int(draws[0].vertices[12]) : -1;
  };
  EXPECT_EQ(firstRed(), 255) << "without the flag the fog is not asked";
  EXPECT_TRUE(foggy.distances.empty());
  TestFlare().useFog = 1;
  EXPECT_NEAR(firstRed(), 255.0f * LinearToGamma(0.25f), 1.0f);
  ASSERT_EQ(foggy.distances.size(), 1u);
  EXPECT_NEAR(std::fabs(foggy.distances[0]), 10.0f, 1e-4f) << "the flare's view-space depth";
  // Both settings outlive this test: the asset is shared, and the services pointer would otherwise
  // still name the local object after it is gone.
  TestFlare().useFog = 0;
  SetCameraServices(&services.camera);
}

TEST_F(FlareTest, BrightnessFadesInAndOutAtHalfSpeed) {
  FlareManager& flares = GetFlareManager();
  flares.AddCamera(*camera);
  const int32_t inView = AddVisibleFlare(1);
  const int32_t beyondFar = AddVisibleFlare(1, Vector3f(0, 0, 2000.0f));
  flares.SetBrightness(*camera, beyondFar, 1.0f);
  // Fading in adds speed * time, 3 * 0.1 = 0.3, starting from 0. Fading out takes half of that, 1
  // - 0.15 = 0.85. The second flare is hidden by distance alone, as 2000 lies beyond the far
  // plane.
  flares.UpdateVisibility(0.1f);
  EXPECT_NEAR(flares.GetBrightness(*camera, inView), 0.3f, 1e-6f);
  EXPECT_NEAR(flares.GetBrightness(*camera, beyondFar), 0.85f, 1e-6f);
}

// The camera stands at the origin looking along +z. Occlusion rays start there: towards a
// point flare over the distance to it, along a directional flare's reversed direction 10000
// long, on every layer but the ignored ones, with the global trigger setting.
TEST_F(FlareTest, RaysFromTheCameraHideTheFlaresBehindWhatTheyHit) {
  FlareManager& flares = GetFlareManager();
  flares.AddCamera(*camera);
  raycast.wall = 20.0f;
  const int32_t beforeWall = AddVisibleFlare(1, Vector3f(3, 4, 12));
  const int32_t behindWall = AddVisibleFlare(1, Vector3f(0, 0, 30));
  const int32_t sun = flares.AddFlare();
  // For a directional flare the vector is the light's direction and not a place, so the ray runs
  // along +z. Its end at depth 10000 lies past the wall at 20.
  flares.UpdateFlare(sun, 7, Vector3f(0, 0, -1), true, ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, 3.0f);
  flares.SetBrightness(*camera, behindWall, 1.0f);
  flares.SetBrightness(*camera, sun, 1.0f);
  flares.UpdateVisibility(0.1f);
  EXPECT_NEAR(flares.GetBrightness(*camera, beforeWall), 0.3f, 1e-6f) << "nothing between: fades in";
  EXPECT_NEAR(flares.GetBrightness(*camera, behindWall), 0.85f, 1e-6f) << "hidden: fades out at half speed";
  EXPECT_NEAR(flares.GetBrightness(*camera, sun), 0.85f, 1e-6f) << "the sun behind the wall too";

  ASSERT_EQ(raycast.casts.size(), 3u);
  // The jobs may record their rays in any order. Sorting by distance gives 13, 30 and 10000, which
  // fixes what each index below refers to.
  std::sort(raycast.casts.begin(), raycast.casts.end(),
            [](const WallRaycast::Cast& a, const WallRaycast::Cast& b) { return a.distance < b.distance; });
  const WallRaycast::Cast& toPoint = raycast.casts[0];
  EXPECT_EQ(toPoint.ray.origin, Vector3f(0, 0, 0));
  EXPECT_NEAR(toPoint.distance, 13.0f, 1e-5f) << "3, 4, 12 is 13 away";
  EXPECT_NEAR(toPoint.ray.direction.x, 3.0f / 13.0f, 1e-6f);
  EXPECT_NEAR(toPoint.ray.direction.y, 4.0f / 13.0f, 1e-6f);
  EXPECT_NEAR(toPoint.ray.direction.z, 12.0f / 13.0f, 1e-6f);
  EXPECT_EQ(toPoint.layerMask, ~6u) << "layers 1 and 2 do not occlude";
  EXPECT_EQ(toPoint.triggerMode, 0);
  EXPECT_NEAR(raycast.casts[1].distance, 30.0f, 1e-5f);
  const WallRaycast::Cast& toSun = raycast.casts[2];
  EXPECT_EQ(toSun.distance, 10000.0f);
  EXPECT_EQ(toSun.ray.direction, Vector3f(0, 0, 1)) << "against the light's direction";
}

TEST_F(FlareTest, WithoutARaycastInterfaceNothingHidesAFlare) {
  SetRaycastInterface(nullptr);
  FlareManager& flares = GetFlareManager();
  flares.AddCamera(*camera);
  const int32_t handle = AddVisibleFlare(1, Vector3f(0, 0, 30));
  flares.UpdateVisibility(0.25f);
  EXPECT_NEAR(flares.GetBrightness(*camera, handle), 0.75f, 1e-6f);
}

// The render loop fades the flares by the frame's delta time as the time query answers it, and
// by 1 (as outside play) without one.
TEST_F(FlareTest, TheRenderLoopFadesByTheFramesDeltaTime) {
  FlareManager& flares = GetFlareManager();
  flares.AddCamera(*camera);
  const int32_t handle = AddVisibleFlare(1);
  EngineRenderLoop loop(*camera);
  // The plus sign turns the lambda into a plain function pointer.
  SetCameraDeltaTimeQuery(+[] { return 0.1f; });
  loop.RenderFlares(*camera, GetGlobalShaderProperties());
  EXPECT_NEAR(flares.GetBrightness(*camera, handle), 0.3f, 1e-6f) << "fade speed 3 for a tenth of a second";
  // Without a query the time step is 1, so the fade would add 3 and is held at 1. This also leaves
  // no query behind for later tests.
  SetCameraDeltaTimeQuery(nullptr);
  flares.SetBrightness(*camera, handle, 0.0f);
  loop.RenderFlares(*camera, GetGlobalShaderProperties());
  EXPECT_EQ(flares.GetBrightness(*camera, handle), 1.0f) << "a whole second: fully in";
}

TEST_F(FlareTest, ADeletedHandleIsReusedWithItsBrightnessReset) {
  FlareManager& flares = GetFlareManager();
  flares.AddCamera(*camera);
  const int32_t first = flares.AddFlare();
  flares.SetBrightness(*camera, first, 0.7f);
  flares.DeleteFlare(first);
  // The slot is used again, so a stale 0.7 would let the new flare appear at once instead of
  // fading in.
  EXPECT_EQ(flares.AddFlare(), first);
  EXPECT_EQ(flares.GetBrightness(*camera, first), 0.0f);
}

// The flare classes of the player: the camera's layer owns the camera's brightness list, and
// the asset class answers the manager's lookup by instance id.
TEST_F(EffectsTest, AFlareLayerGivesItsCameraABrightnessListWhileActive) {
  FlareManager& flares = GetFlareManager();
  const int32_t handle = flares.AddFlare();
  EXPECT_EQ(flares.GetBrightness(*camera, handle), -1.0f) << "a camera without a layer has no list";
  GameObject& gameObject = camera->GetGameObject();
  // The layer is added while its object is inactive, so that adding it and activating it can be
  // told apart. An answer of -1 means the camera has no list, while 0 is a real brightness.
  gameObject.SetActive(false);
  ASSERT_NE(AddComponentByClass(gameObject, kFlareLayerClassID, nullptr, nullptr), nullptr);
  EXPECT_EQ(flares.GetBrightness(*camera, handle), -1.0f) << "an inactive layer gives none";
  gameObject.SetActive(true);
  EXPECT_EQ(flares.GetBrightness(*camera, handle), 0.0f) << "one 0 per entry";
  EXPECT_TRUE(camera->HasEnabledFlareLayer());
  gameObject.SetActive(false);
  EXPECT_EQ(flares.GetBrightness(*camera, handle), -1.0f) << "deactivation takes the list away";
  gameObject.SetActive(true);
  auto* layer = static_cast<Behaviour*>(gameObject.QueryComponentExactClass(kFlareLayerClassID));
  layer->SetEnabled(false);
  EXPECT_FALSE(camera->HasEnabledFlareLayer()) << "a disabled layer draws no flares";
  EXPECT_EQ(flares.GetBrightness(*camera, handle), -1.0f);
}

TEST_F(EffectsTest, AStoredFlareResolvesWithItsElementsAndNoTextureUntilOneResolves) {
  auto* flare = static_cast<Flare*>(CreateObjectFromClassID(kFlareClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_NE(flare, nullptr);
  FlareElement element;
  element.position = 1.5f;
  element.size = 5.0f;
  element.rotate = 1;
  flare->GetElements().push_back(element);
  flare->SetTextureLayout(3);
  flare->SetUseFog(true);
  flare->SetTexture(987654);  // nothing lives there
  const FlareAssetData* data = FindFlareAsset(flare->GetInstanceID());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->elements.size(), 1u);
  EXPECT_EQ(data->elements[0].position, 1.5f);
  EXPECT_EQ(data->elements[0].size, 5.0f);
  EXPECT_EQ(data->elements[0].rotate, 1);
  EXPECT_EQ(data->textureLayout, 3);
  EXPECT_EQ(data->useFog, 1);
  EXPECT_EQ(data->texture, 0) << "an unresolved texture reads as none, so the flare is skipped";
  EXPECT_EQ(FindFlareAsset(camera->GetInstanceID()), nullptr) << "another class is no flare";
  EXPECT_EQ(FindFlareAsset(0), nullptr);
}

TEST(FlareImageRects, LayoutsPlaceImagesInTheirCells) {
  float rect[4];
  // The rectangle holds the low x and y, then the high x and y, as fractions of the texture. In
  // layout 3 a cell is half the texture each way, so image 3, counted from 0, fills 0.5 to 1 in
  // both.
  GetFlareImageRect(0, 0, 0.0f, 0.0f, rect);
  EXPECT_EQ((std::vector<float>(rect, rect + 4)), (std::vector<float>{0.0f, 0.0f, 1.0f, 0.5f}));
  GetFlareImageRect(1, 4, 0.0f, 0.0f, rect);
  EXPECT_EQ((std::vector<float>(rect, rect + 4)), (std::vector<float>{0.75f, 0.5f, 1.0f, 0.625f}));
  GetFlareImageRect(3, 3, 0.0f, 0.0f, rect);
  EXPECT_EQ((std::vector<float>(rect, rect + 4)), (std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f}));
}

// --- image filters and blit ----------------------------------------------------------------------

std::vector<std::string>& FilterRuns() {
  static std::vector<std::string> runs;
  return runs;
}
// The context is cast without a check, so a filter that uses this function must be registered with
// a RecorderComponent. A null source or destination is the screen.
void RecordFilter(Object* context, Object* source, Object* destination) {
  FilterRuns().push_back(std::string(static_cast<RecorderComponent*>(context)->m_Label) + " " +
                         (source ? source->GetName() : "screen") + " -> " +
                         (destination ? destination->GetName() : "screen"));
}

TEST_F(EffectsTest, FiltersRunInComponentOrderThroughTheTemporaries) {
  CapabilityScope capabilities;
  GpuCapabilities& caps = GetGpuCapabilities();
  caps.hasRenderTextures = true;
  const int32_t savedNpot = caps.npotSupportRT;
  caps.npotSupportRT = kNPOTFull;
  FilterRuns().clear();
  GameObject* gameObject = Make("Filters");
  auto* first =
      static_cast<RecorderComponent*>(AddComponentByClass(*gameObject, RecorderComponent::kClassID, nullptr, nullptr));
  auto* second =
      static_cast<RecorderComponent*>(AddComponentByClass(*gameObject, RecorderComponent::kClassID, nullptr, nullptr));
  first->m_Label = "component1";
  second->m_Label = "component2";

  ImageFilters filters;
  // The second component's filter is added first, so a list kept in the order of adding would run
  // them reversed. The first to run writes into a temporary and the last one to the screen.
  filters.AddImageFilter(ImageFilter{second, &RecordFilter, false, false});
  filters.AddImageFilter(ImageFilter{first, &RecordFilter, false, false});
  filters.Prepare(false, false, 1);
  filters.DoRender(nullptr, 0, false, false, false);
  EXPECT_EQ(FilterRuns(), (std::vector<std::string>{"component1 ImageEffects Temp -> ImageEffects Temp",
                                                    "component2 ImageEffects Temp -> screen"}));
  EXPECT_EQ(filters.GetTemporaryA(), nullptr);
  EXPECT_EQ(services.camera.acquiredTemporaries, services.camera.releasedTemporaries);

  // The component and the function together identify a filter, so the other component's filter,
  // which has the same function, stays.
  filters.RemoveImageFilter(first, &RecordFilter);
  EXPECT_EQ(filters.GetFinalFilters().size(), 1u);
  caps.npotSupportRT = savedNpot;
}

TEST_F(EffectsTest, AnEmptyFinalPassWithModeOneCopiesThePicture) {
  CapabilityScope capabilities;
  GpuCapabilities& caps = GetGpuCapabilities();
  caps.hasRenderTextures = true;
  const int32_t savedNpot = caps.npotSupportRT;
  caps.npotSupportRT = kNPOTFull;
  ImageFilters filters;
  // No filter is added, yet this Prepare still acquires a temporary for the picture. The final
  // pass then has to copy it out, or the picture would not reach the screen.
  filters.Prepare(true, false, 1);
  ASSERT_NE(filters.GetTemporaryA(), nullptr);
  filters.DoRender(nullptr, 1, false, false, false);
  EXPECT_EQ(device->GetRecordedDraws().size(), 1u);  // one pass of the blit-copy material
  caps.npotSupportRT = savedNpot;
}

TEST_F(EffectsTest, BlitWithPassMinusOneDrawsEveryPass) {
  TestShader* shader = services.materials.AddShader("Three passes", 3);
  Object* material = services.materials.CreateMaterial(*shader);
  Graphics::Blit(nullptr, nullptr, *material, -1, true, -1);
  EXPECT_EQ(device->GetRecordedDraws().size(), 3u);
  EXPECT_EQ(services.materials.setPasses.size(), 3u);

  LogCapture log;
  device->ClearRecordedDraws();
  // The shader's passes are 0 to 2, so 3 is the first number past the end. It is reported and
  // nothing is drawn.
  Graphics::Blit(nullptr, nullptr, *material, 3, true, -1);
  EXPECT_TRUE(device->GetRecordedDraws().empty());
  EXPECT_TRUE(log.Contains("Invalid pass number (3) for Graphics.Blit. Material=, npasses=3"));
}

TEST_F(EffectsTest, BlitToTargetWithoutTheCopyShaderReportsIt) {
  services.materials.shaders.erase("Hidden/BlitCopy");
  LogCapture log;
  BlitToTarget(nullptr, nullptr);
  EXPECT_TRUE(log.Contains("Unable to use Blit. Shader is not yet initialized!"));
}

// --- cubemaps ------------------------------------------------------------------------------------

TEST(CubemapRoughness, ChainLevelsGrowWithTheMip) {
  // A size of 128 is 2^7 and has mips 0 to 7, so mip 7 is the last, a single texel, and maps to
  // itself, while mip 1 already gives about 2.06.
  EXPECT_NEAR(GetRoughnessChainLevel(128, 1), 2.0633f, 0.0001f);
  EXPECT_EQ(GetRoughnessChainLevel(128, 7), 7.0f);
}

TEST_F(EffectsTest, BlendClampsItsFactorAndDrawsEveryFaceOfEveryMip) {
  TestRenderTexture* a = NewRenderingTestObject<TestRenderTexture>();
  TestRenderTexture* cube = NewRenderingTestObject<TestRenderTexture>();
  // A size of 4 has three mips, 4, 2 and 1, so one blend draws 3 * 6 = 18 faces. They are counted
  // before the second call adds its own.
  cube->width = cube->height = 4;
  const int32_t value = FastPropertyName::IdForName("_value");
  EXPECT_TRUE(CubemapBlend(a, a, *cube, 1.5f));
  EXPECT_EQ(services.materials.floats[value], 1.0f);
  EXPECT_EQ(device->GetRecordedDraws().size(), 3u * 6u);
  EXPECT_TRUE(CubemapBlend(a, a, *cube, -0.5f));
  EXPECT_EQ(services.materials.floats[value], 0.0f);
}

TEST_F(EffectsTest, BlurChainAnswersByFaceFiveAndRefusesMissingTextures) {
  TestRenderTexture* source = NewRenderingTestObject<TestRenderTexture>();
  TestRenderTexture* destination = NewRenderingTestObject<TestRenderTexture>();
  source->width = destination->width = 8;
  EXPECT_EQ(CubemapBlurChain(nullptr, destination, false, 63, 1, 10, true), -1);
  // The answer depends on the faces asked for: mask 63 holds face 5, whose bit is 32, and gives 1;
  // mask 31 holds faces 0 to 4 and gives 0. A missing texture gives -1.
  EXPECT_EQ(CubemapBlurChain(source, destination, false, 63, 1, 10, true), 1);
  EXPECT_EQ(CubemapBlurChain(source, destination, false, 31, 1, 10, true), 0);
  // The same texture only blurs: three mips of six faces.
  device->ClearRecordedDraws();
  EXPECT_EQ(CubemapBlurChain(source, source, false, 63, 1, 10, false), 0);
  EXPECT_EQ(device->GetRecordedDraws().size(), 18u);
}

}  // namespace
