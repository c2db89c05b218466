// The toolkit camera's screen rules, scales, offsets and projection, anchors, the update
// dispatcher's queue and the toolkit settings.
#include "Game/Toolkits/Sprites/PlivCamera.h"
#include "Managed/Engine/Camera.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {

// Drives the toolkit's camera, anchor, update queue and settings directly and reads back their
// public state. The camera tests pass a screen rule and a pixel size to ComputeScale,
// ComputeOffset and ComputeProjection; the last one also stores the screen and native areas in the
// camera, and the anchor test depends on that. The dispatcher tests queue text meshes that count
// how often they are applied, then flush by hand. Dispatcher and settings are reached through
// static calls that can create their object on first use, so the order of calls inside those tests
// is part of what they check.
class ToolkitCamera : public SpriteToolkitTest {
 protected:
  Pliv::PlivCamera* NewCamera() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Camera"));
    // The engine camera goes on first, so it is already on the object when the toolkit camera is
    // added and wakes.
    object->AddComponentGeneric<VE::Camera>()->set_orthographic(true);
    // Made at run time, so of the current data version with the default lens (the awake step
    // took the new component for stored data of version 0).
    auto* camera = object->AddComponentGeneric<Pliv::PlivCamera>();
    camera->settings->Ctor();
    return camera;
  }
  static Pliv::PlivScreenRule* Rule(Pliv::RuleScaling scaling) {
    Pliv::PlivScreenRule* rule = Pliv::PlivScreenRule::MakeDefault();
    rule->scaling = scaling;
    return rule;
  }
};

// The expected factors follow from a native size of 960 x 640. On 2048 x 1536 the ratios are 2048
// / 960 = 2.133 across and 1536 / 640 = 2.4 down: FitInside takes the smaller, FillOutside the
// larger, and the snapped rule brings 2.133 down to 2. Stretch keeps the two axes apart, which is
// why 1920 x 640 gives 2 and 1.
TEST_F(ToolkitCamera, ScaleRulesOnTheTargetScreens) {
  Pliv::PlivCamera* camera = NewCamera();
  const struct {
    Pliv::RuleScaling scaling;
    float width, height, x, y;
  } cases[] = {
      {Pliv::RuleScaling::FitInside, 960, 640, 1, 1},
      {Pliv::RuleScaling::FitInside, 1136, 640, 1, 1},
      {Pliv::RuleScaling::FitInside, 2048, 1536, 2048.0f / 960, 2048.0f / 960},
      {Pliv::RuleScaling::FitInsideSnapped, 2048, 1536, 2, 2},
      {Pliv::RuleScaling::FitInsideSnapped, 672, 448, 0.5f, 0.5f},  // 0.7 snaps to 0.5
      {Pliv::RuleScaling::MatchHeight, 1136, 640, 1, 1},
      {Pliv::RuleScaling::MatchWidth, 1920, 640, 2, 2},
      {Pliv::RuleScaling::Stretch, 1920, 1280, 2, 2},
      {Pliv::RuleScaling::Stretch, 1920, 640, 2, 1},
      {Pliv::RuleScaling::FillOutside, 2048, 1536, 2.4f, 2.4f},
      {Pliv::RuleScaling::Unscaled, 2048, 1536, 1, 1},
  };
  for (const auto& c : cases) {
    const VE::Vector2 s = camera->ComputeScale(camera, Rule(c.scaling), c.width, c.height);
    EXPECT_FLOAT_EQ(s.x, c.x) << int32_t(c.scaling) << " on " << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(s.y, c.y) << int32_t(c.scaling) << " on " << c.width << " x " << c.height;
  }
  // Without a rule the scale falls back to 1 instead of failing.
  const VE::Vector2 none = camera->ComputeScale(camera, nullptr, 100, 100);
  EXPECT_EQ(none.x, 1.0f);
}

// The offset depends on the lens origin as well as on the rule. Measured from the bottom left, a
// native area 960 wide on a screen 1136 wide leaves 176 pixels over, and half of that on the left
// gives (960 - 1136) / 2 = -88. The heights are equal, so y stays 0.
TEST_F(ToolkitCamera, OffsetsCentreTheNativeArea) {
  Pliv::PlivCamera* camera = NewCamera();
  Pliv::PlivScreenRule* rule = Pliv::PlivScreenRule::MakeDefault();
  VE::Vector2 o = camera->ComputeOffset(camera, rule, 1, 1, 1136, 640);
  EXPECT_EQ(o.x, 0.0f) << "from the centre nothing moves";
  camera->settings->originMode = Pliv::LensOrigin::FromBottomLeft;
  o = camera->ComputeOffset(camera, rule, 1, 1, 1136, 640);
  EXPECT_EQ(o.x, -88.0f);
  EXPECT_EQ(o.y, 0.0f);
  // A fixed offset replaces the centring altogether: the -88 is gone, and the rule's (3, 4) comes
  // back with its signs turned.
  rule->offsetMode = Pliv::RuleOffset::FixedOffset;
  rule->offset = VE::Vector2{3, 4};
  o = camera->ComputeOffset(camera, rule, 1, 1, 1136, 640);
  EXPECT_EQ(o.x, -3.0f);
  EXPECT_EQ(o.y, -4.0f);
}

// Aspect ratios match within a tolerance: 1024 / 768 = 1.333 and 1000 / 760 = 1.316 are accepted,
// 1000 / 770 = 1.299 is not. An exact resolution is sensitive to orientation, so 640 x 960 does
// not match 960 x 640.
TEST_F(ToolkitCamera, RulesMatchScreens) {
  Pliv::PlivScreenRule* rule = Pliv::PlivScreenRule::MakeDefault();
  rule->match = Pliv::RuleMatch::AspectRatio;
  EXPECT_TRUE(rule->Matches(1024, 768));
  EXPECT_TRUE(rule->Matches(1000, 760));
  EXPECT_FALSE(rule->Matches(1000, 770));
  rule->match = Pliv::RuleMatch::ExactResolution;
  rule->width = 960;
  rule->height = 640;
  EXPECT_TRUE(rule->Matches(960, 640));
  EXPECT_FALSE(rule->Matches(640, 960));
  // A match mode the rule does not know matches nothing, even though the width and height set
  // above agree with the screen.
  rule->match = Pliv::RuleMatch(9);
  EXPECT_FALSE(rule->Matches(960, 640));
}

TEST_F(ToolkitCamera, ProjectionOfTheNativeScreen) {
  Pliv::PlivCamera* camera = NewCamera();
  camera->dataVersion = 1;
  VE::Matrix4x4 m = camera->ComputeProjection(camera, Pliv::PlivScreenRule::MakeDefault(), true, 960, 640);
  // 100 pixels per unit, centred: the screen spans 9.6 x 6.4 units around the origin.
  EXPECT_FLOAT_EQ(camera->get_ScreenArea().x, -4.8f);
  // An orthographic matrix maps the visible span onto -1 to 1, so its diagonal holds 2 / width and
  // 2 / height. A last element of 1 means there is no perspective divide.
  EXPECT_FLOAT_EQ(camera->get_ScreenArea().height, 6.4f);
  EXPECT_FLOAT_EQ(camera->get_NativeArea().x, -4.8f);
  EXPECT_FLOAT_EQ(m.m00, 2.0f / 9.6f);
  EXPECT_FLOAT_EQ(m.m11, 2.0f / 6.4f);
  EXPECT_NEAR(m.m03, 0.0f, 1e-6f);
  EXPECT_EQ(m.m33, 1.0f);
  // On 1136 x 640 the native area stays, the screen grows by 88 pixels a side.
  camera->ComputeProjection(camera, Pliv::PlivScreenRule::MakeDefault(), true, 1136, 640);
  // 1136 pixels are 11.36 units, half of which is 5.68. The areas are read from the camera because
  // ComputeProjection stores them as it runs; its returned matrix is not needed here.
  EXPECT_FLOAT_EQ(camera->get_ScreenArea().x, -5.68f);
  EXPECT_FLOAT_EQ(camera->get_NativeArea().width, 9.6f);
  // With this orthographic lens a pixel covers 1 / 100 unit at the distance of 10 passed in.
  EXPECT_FLOAT_EQ(camera->UnitsPerPixelAt(10), 0.01f);
}

TEST_F(ToolkitCamera, ZoomLimitsAndPerspectiveLens) {
  Pliv::PlivCamera* camera = NewCamera();
  // The setter raises zero to 0.01, which keeps later divisions by the zoom finite.
  camera->set_Zoom(0);
  EXPECT_EQ(camera->get_Zoom(), 0.01f);
  // Writing the field goes past the setter's limit, so the getter needs a floor of its own: 1 /
  // 0.0005 would be 2000, but the result stops at 1000, the value for a zoom of 0.001.
  camera->zoom = 0.0005f;
  EXPECT_FLOAT_EQ(camera->get_ZoomScale(), 1000.0f);
  camera->dataVersion = 1;
  camera->zoom = 0.25f;
  camera->settings->projection = Pliv::LensProjection::Perspective;
  camera->UpdateMatrices();
  VE::Camera* engine = camera->get_EngineCamera();
  EXPECT_FALSE(engine->get_orthographic());
  // Zooming out widens the angle, which has to stay below 180 degrees because the tangent of half
  // of it grows without bound there.
  EXPECT_FLOAT_EQ(engine->get_fieldOfView(), 179.9f);
  EXPECT_FLOAT_EQ(camera->get_ScreenArea().height, 2.0f);
}

TEST_F(ToolkitCamera, ZeroSizesAreRefusedOnce) {
  // The test program has no screen: the camera measures 0 x 0 pixels.
  LogCapture log;
  Pliv::PlivCamera* camera = NewCamera();
  camera->nativeHeight = 0;
  VE::Camera* engine = camera->get_EngineCamera();
  // Taken after the bad height is set but before the first update, so any write to the projection
  // during the two updates shows up as a difference.
  const VE::Matrix4x4 before = engine->get_projectionMatrix();
  camera->UpdateMatrices();
  camera->UpdateMatrices();
  // Two updates but one message: the refusal is remembered, so a camera updated every frame does
  // not flood the log.
  EXPECT_EQ(std::count_if(log.Lines().begin(), log.Lines().end(),
                          [](const std::string& line) {
                            return line.find("PlivCamera: refusing native size") != std::string::npos;
                          }),
            1)
      << log.Text();
  const VE::Matrix4x4 after = engine->get_projectionMatrix();
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(std::isfinite(after.Elements()[i]));
    EXPECT_EQ(after.Elements()[i], before.Elements()[i]) << "the projection is left alone";
  }
}

TEST_F(ToolkitCamera, CamerasRegisterAndFindTheirLayers) {
  Pliv::PlivCamera* camera = NewCamera();
  EXPECT_TRUE(VE::Object::OperatorEqual(Pliv::PlivCamera::get_ActiveCamera(), camera));
  // The mask has one bit set, so the camera draws layer 8 and no other. Layer 40 finds it too,
  // since 40 mod 32 = 8, while layer 3 finds no camera.
  camera->get_EngineCamera()->set_cullingMask(1 << 8);
  EXPECT_TRUE(VE::Object::OperatorEqual(Pliv::PlivCamera::CameraDrawingLayer(8), camera));
  EXPECT_TRUE(VE::Object::OperatorEqual(Pliv::PlivCamera::CameraDrawingLayer(40), camera)) << "layer mod 32";
  EXPECT_EQ(Pliv::PlivCamera::CameraDrawingLayer(3), nullptr);
  const int32_t count = Pliv::PlivCamera::get_CameraCount();
  // Destroying the component alone is enough to take the camera off the list, and it happens at
  // once rather than at the end of the frame.
  VE::Object::DestroyImmediateKeepAssets(camera);
  EXPECT_EQ(Pliv::PlivCamera::get_CameraCount(), count - 1);
}

TEST_F(ToolkitCamera, AnchorsConvertTheirLegacyNumbering) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Anchor"));
  auto* anchor = object->AddComponentGeneric<Pliv::PlivCameraAnchor>();
  // The old numbering counts rows from the opposite end. With row = n / 3 and column = n mod 3,
  // the new value is (2 - row) * 3 + column: 7 is row 2, column 1 and becomes 1, while the middle,
  // 4, stays.
  const int32_t cases[][2] = {{0, 6}, {2, 8}, {7, 1}, {4, 4}};
  for (const auto& c : cases) {
    anchor->legacyAnchor = c[0];
    EXPECT_EQ(int32_t(anchor->get_AnchorPoint()), c[1]);
    // Reading the anchor point does the conversion and leaves -1 behind, so that a second read
    // does not flip the rows back.
    EXPECT_EQ(anchor->legacyAnchor, -1);
  }
  // Top right of a toolkit camera's screen area, 10 pixels in.
  Pliv::PlivCamera* camera = NewCamera();
  camera->dataVersion = 1;
  // Must run before UpdateAnchor, which places the anchor from the stored screen area. The top
  // right corner lies at (4.8, 3.2), and 10 pixels of 0.01 unit inwards give (4.7, 3.1).
  camera->ComputeProjection(camera, Pliv::PlivScreenRule::MakeDefault(), true, 960, 640);
  anchor->set_AnchorCamera(camera->get_EngineCamera());
  anchor->set_AnchorPoint(Pliv::ScreenAnchor::TopRight);
  anchor->set_AnchorOffset(VE::Vector2{-10, -10});
  anchor->UpdateAnchor();
  const VE::Vector3 p = object->get_transform()->get_localPosition();
  EXPECT_FLOAT_EQ(p.x, 4.7f);
  EXPECT_FLOAT_EQ(p.y, 3.1f);
}

// --- the update dispatcher -----------------------------------------------------------------------

class UpdateDispatcher : public SpriteToolkitTest {
 protected:
  SpriteToolkitTests::CountingTextMesh* NewTextMesh() {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Text"));
    return object->AddComponentGeneric<SpriteToolkitTests::CountingTextMesh>();
  }
  // Counts through the engine's object table rather than managed references, so the dispatcher's
  // hidden holder is included.
  static size_t GameObjectCount() {
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindObjectIDsOfClass(kGameObjectClassID, ids, false);
    return ids.size();
  }
};

TEST_F(UpdateDispatcher, FlushesApplyEachQueuedEntryOnce) {
  SpriteToolkitTests::CountingTextMesh* a = NewTextMesh();
  SpriteToolkitTests::CountingTextMesh* gone = NewTextMesh();
  // Taken after the text meshes exist and before the first queue call, so the difference is
  // exactly what the dispatcher creates.
  const size_t objectsBefore = GameObjectCount();
  Pliv::PlivUpdateDispatcher::QueueTextMesh(a);  // makes the dispatcher
  Pliv::PlivUpdateDispatcher::QueueTextMesh(a);
  Pliv::PlivUpdateDispatcher::QueueTextMesh(gone);
  Pliv::PlivUpdateDispatcher* dispatcher = Pliv::PlivUpdateDispatcher::get_Instance();
  VE::GameObject* holder = dispatcher->get_gameObject();
  EXPECT_EQ(int32_t(holder->get_hideFlags()), 3);
  EXPECT_EQ(GameObjectCount(), objectsBefore + 1) << "the holder is the only game object made";
  // The mesh dies while it is still queued. The flush has to pass over the dead entry, apply the
  // others and still end with an empty queue.
  VE::Object::DestroyImmediateKeepAssets(gone->get_gameObject());
  Pliv::PlivUpdateDispatcher::FlushNow();
  EXPECT_EQ(a->applied, 2) << "queued twice, applied twice";
  EXPECT_EQ(dispatcher->pending->get_Count(), 0);
  Pliv::PlivUpdateDispatcher::QueueTextMesh(a);
  EXPECT_EQ(Pliv::PlivUpdateDispatcher::get_Instance(), dispatcher) << "one dispatcher per run";
}

TEST_F(UpdateDispatcher, EntriesQueuedDuringAFlushWaitForTheNext) {
  SpriteToolkitTests::CountingTextMesh* first = NewTextMesh();
  SpriteToolkitTests::CountingTextMesh* late = NewTextMesh();
  // While it is being applied, this mesh queues the other one, so the queue is written to in the
  // middle of a flush.
  first->queueWhileApplied = late;
  Pliv::PlivUpdateDispatcher::QueueTextMesh(first);
  Pliv::PlivUpdateDispatcher::FlushNow();
  EXPECT_EQ(first->applied, 1);
  EXPECT_EQ(late->applied, 0);
  Pliv::PlivUpdateDispatcher* dispatcher = Pliv::PlivUpdateDispatcher::get_Instance();
  // The new entry must survive the end of the flush: emptying the queue after the loop, instead of
  // before it, would lose the entry.
  ASSERT_EQ(dispatcher->pending->get_Count(), 1) << "kept, not dropped";
  Pliv::PlivUpdateDispatcher::FlushNow();
  EXPECT_EQ(late->applied, 1);
  EXPECT_EQ(dispatcher->pending->get_Count(), 0);
}

// --- settings ------------------------------------------------------------------------------------

class ToolkitSettings : public SpriteToolkitTest {};

TEST_F(ToolkitSettings, PlatformsAndResourceLookups) {
  // Has to come before get_Instance below, which does supply a settings object; after that call
  // this lookup would no longer run without one.
  EXPECT_EQ(Pliv::PlivSystemSettings::GetAssetPlatform(S("2x")), nullptr) << "no settings asset: none, and none made";
  Pliv::PlivSystemSettings::set_CurrentPlatform(S("2x"));
  ManagedString* stored = Pliv::PlivSystemSettings::get_CurrentPlatform();
  Pliv::PlivSystemSettings::set_CurrentPlatform(S("2x"));
  // Compares references, not text: the getter must still return the string object stored by the
  // first call.
  EXPECT_EQ(Pliv::PlivSystemSettings::get_CurrentPlatform(), stored) << "an equal value is not stored again";
  Pliv::PlivSystemSettings::set_CurrentPlatform(S(""));

  Pliv::PlivSystemSettings* settings = Pliv::PlivSystemSettings::get_Instance();
  ASSERT_TRUE(Present(settings));
  ASSERT_EQ(settings->assetPlatforms->Length(), 3);
  EXPECT_EQ((*settings->assetPlatforms)[2]->scale, 4.0f);
  EXPECT_EQ(Pliv::PlivSystemSettings::get_Instance(), settings);
  // The lookup returns the very element of the array, so a change made through it reaches the
  // settings.
  EXPECT_EQ(Pliv::PlivSystemSettings::GetAssetPlatform(S("4x")), (*settings->assetPlatforms)[2]);
  EXPECT_EQ(Pliv::PlivSystemSettings::LoadByAssetId<Pliv::PlivSpriteCollectionData*>(S("missing")), nullptr);
  // Two entries of one identifier: the first names the resource.
  settings->resourceEntries = ManagedArrayOf<Pliv::PlivResourceEntry*>::New(2);
  for (int32_t i = 0; i < 2; ++i) {
    auto* entry = RuntimeApi::New<Pliv::PlivResourceEntry>();
    entry->assetId = S("id");
    entry->resourceName = S(i == 0 ? "first" : "second");
    (*settings->resourceEntries)[size_t(i)] = entry;
  }
  EXPECT_EQ(Text(settings->ResourceNameFor(S("id"))), "first");
}

}  // namespace
}  // namespace sprite_toolkit_tests
