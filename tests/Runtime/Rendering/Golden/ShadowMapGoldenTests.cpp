// Shadow maps drawn headless on the OpenGL ES device over Mesa and compared exactly with golden
// PNGs: a ground box with two cubes on it as the casters of a directional light in four
// cascades (the 2 x 2 tiles of a 64 x 64 map), of a spot light, and of a point light (its six
// cube faces side by side). The jobs are prepared on job-system workers as in the player; each
// caster pass writes its fragment depth as grey (raised to a power for the perspective maps of
// local lights, whose depths crowd near 1), over a white clear. The receiving frames draw the
// maps into render textures with the depth packed into four bytes, then the scene from the
// camera with a receiver program that picks its cascade by view depth from the split values,
// reads the map through the job's world-to-shadow matrices and darkens what lies behind a
// caster, tinting each cascade. Before the exact comparison, each image's texels and pixels are
// checked against a ray-cast reference of the boxes (below) through the light's and the
// camera's matrices.
//
// Sections: Reference depths and the pixel checks; The fixture; Caster maps; Receivers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowMapJob.h"
#include "Runtime/Lighting/ShadowMapRendering.h"
#include "Runtime/Lighting/ShadowSetup.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Rendering/Golden/GLESRenderingServices.h"
#include "tests/TestSupport/GLESTestScreen.h"
#include "tests/TestSupport/ImmediateCube.h"

// --- Reference depths and the pixel checks -------------------------------------------------------

namespace {

// The fragment's depth to the material's power as grey.
constexpr char kCasterDepthSource[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nuniform highp float _DepthPower;\nout lowp vec4 fragColor;\n"
    "void main() { fragColor = vec4(vec3(pow(gl_FragCoord.z, _DepthPower)), 1.0); }\n#endif\n";

// The fragment's depth packed into four bytes, the caster moved back by the light's linear bias.
constexpr char kCasterPackedDepthSource[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp vec4 velto_LightShadowBias;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { highp vec4 p = glstate_matrix_mvp * in_POSITION0;\n"
    "  p.z += clamp(velto_LightShadowBias.x / p.w, 0.0, 1.0); gl_Position = p; }\n"
    "#endif\n#ifdef FRAGMENT\nout highp vec4 fragColor;\n"
    "void main() { highp vec4 e = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * min(gl_FragCoord.z, 0.999999));\n"
    "  e -= e.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0); fragColor = e; }\n#endif\n";

// The receivers: the cascade of the view depth (one cascade for a spot light), its
// world-to-shadow matrix at the point moved half a unit along its normal, the packed map depth
// against the receiver's, and the cascade's tint.
constexpr char kReceiverSource[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "uniform highp mat4 velto_MatrixV;\nuniform highp mat4 _World2Shadow;\nuniform highp mat4 _World2Shadow1;\n"
    "uniform highp mat4 _World2Shadow2;\nuniform highp mat4 _World2Shadow3;\n"
    "uniform highp vec4 _LightSplitsNear;\nuniform highp vec4 _LightSplitsFar;\nuniform highp float _Cascaded;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin highp vec3 in_NORMAL0;\nout highp vec4 worldPos;\n"
    "out highp float viewZ;\nout highp vec4 lookup;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldPos = _Object2World * in_POSITION0;\n"
    "  lookup = vec4(worldPos.xyz + 0.5 * normalize(mat3(_Object2World) * in_NORMAL0), 1.0);\n"
    "  viewZ = -(velto_MatrixV * worldPos).z; }\n"
    "#endif\n#ifdef FRAGMENT\nuniform highp sampler2D _ShadowMapTexture;\nin highp vec4 worldPos;\n"
    "in highp float viewZ;\nin highp vec4 lookup;\nout lowp vec4 fragColor;\n"
    "void main() {\n"
    "  highp vec4 w = vec4(greaterThanEqual(vec4(viewZ), _LightSplitsNear)) * vec4(lessThan(vec4(viewZ), "
    "_LightSplitsFar));\n"
    "  if (_Cascaded < 0.5) w = vec4(1.0, 0.0, 0.0, 0.0);\n"
    "  highp vec4 c = (_World2Shadow * lookup) * w.x + (_World2Shadow1 * lookup) * w.y +\n"
    "                 (_World2Shadow2 * lookup) * w.z + (_World2Shadow3 * lookup) * w.w;\n"
    "  c.xyz /= (c.w != 0.0 ? c.w : 1.0);\n"
    "  highp float lit = 1.0;\n"
    "  if (dot(w, vec4(1.0)) > 0.5 && all(greaterThanEqual(c.xy, vec2(0.0))) && all(lessThan(c.xy, vec2(1.0)))) {\n"
    "    highp vec4 e = texelFetch(_ShadowMapTexture, ivec2(c.xy * 64.0), 0);\n"
    "    highp float stored = dot(e, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));\n"
    "    if (c.z - 0.002 > stored) lit = 0.35;\n"
    "  }\n"
    "  highp vec3 tint = vec3(0.75) + 0.25 * vec3(w.x + w.w, w.y + w.w, w.z);\n"
    "  fragColor = vec4(tint * lit, 1.0); }\n#endif\n";

// A point light's casters: the distance to the light over its range, packed.
constexpr char kPointCasterSource[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "uniform highp vec4 _TestLightPositionRange;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nout highp vec3 worldPos;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldPos = (_Object2World * in_POSITION0).xyz; }\n"
    "#endif\n#ifdef FRAGMENT\nin highp vec3 worldPos;\nout highp vec4 fragColor;\n"
    "void main() { highp float d = length(worldPos - _TestLightPositionRange.xyz) * _TestLightPositionRange.w;\n"
    "  highp vec4 e = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * min(d, 0.999999));\n"
    "  e -= e.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0); fragColor = e; }\n#endif\n";

// A point light's receivers: the cube map read along the light-to-point direction.
constexpr char kPointReceiverSource[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "uniform highp vec4 _TestLightPositionRange;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin highp vec3 in_NORMAL0;\nout highp vec3 lookup;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "  lookup = (_Object2World * in_POSITION0).xyz + 0.15 * normalize(mat3(_Object2World) * in_NORMAL0); }\n"
    "#endif\n#ifdef FRAGMENT\nuniform highp samplerCube _ShadowMapTexture;\nin highp vec3 lookup;\n"
    "out lowp vec4 fragColor;\n"
    "void main() { highp vec3 d = lookup - _TestLightPositionRange.xyz;\n"
    "  highp vec4 e = texture(_ShadowMapTexture, d);\n"
    "  highp float stored = dot(e, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));\n"
    "  highp float lit = length(d) * _TestLightPositionRange.w - 0.01 > stored ? 0.35 : 1.0;\n"
    "  fragColor = vec4(vec3(0.95, 0.9, 0.75) * lit, 1.0); }\n#endif\n";

constexpr int32_t kSpot = 0, kDirectional = 1, kPoint = 2;

// A reference for the grey depth maps, independent of the rasteriser: each texel's centre is cast
// as a ray through the inverse of the view's projection and view (from the near plane to the far
// one) against the boxes as slabs; the nearest hit, projected again, gives the window depth
// (clip z over w, from -1..1 to 0..1) that the caster writes as grey to the material's power.
// Texels whose corners see another box face, or hit where the centre misses, are skipped, as are
// rays starting inside a box (cut by the near plane).
struct ReferenceBox {
  double center[3];
  double extent[3];
};

struct DepthRay {
  double from[3];
  double to[3];
};

void TransformPoint(const Matrix4x4f& m, const double in[4], double out[4]) {
  for (int r = 0; r < 4; ++r)
    out[r] = m.Get(r, 0) * in[0] + m.Get(r, 1) * in[1] + m.Get(r, 2) * in[2] + m.Get(r, 3) * in[3];
}

/// The world points of the clip-space ray at (x, y) in normalised device coordinates.
DepthRay RayAt(const Matrix4x4f& clipToWorld, double x, double y) {
  DepthRay ray;
  for (int end = 0; end < 2; ++end) {
    const double clip[4] = {x, y, end == 0 ? -1.0 : 1.0, 1.0};
    double world[4];
    TransformPoint(clipToWorld, clip, world);
    for (int i = 0; i < 3; ++i) (end == 0 ? ray.from : ray.to)[i] = world[i] / world[3];
  }
  return ray;
}

struct DepthHit {
  int box = -1;   // -1 when nothing is hit before the far plane
  int face = -1;  // axis * 2 + side of the face entered
  double t = 2.0;
  bool sure = true;
};

DepthHit Cast(const std::vector<ReferenceBox>& boxes, const DepthRay& ray) {
  DepthHit hit;
  for (size_t b = 0; b < boxes.size(); ++b) {
    double enter = -1e30, leave = 1e30;
    int face = -1;
    for (int axis = 0; axis < 3; ++axis) {
      const double d = ray.to[axis] - ray.from[axis];
      const double lo = boxes[b].center[axis] - boxes[b].extent[axis] - ray.from[axis];
      const double hi = boxes[b].center[axis] + boxes[b].extent[axis] - ray.from[axis];
      if (std::fabs(d) < 1e-12) {
        if (lo > 0 || hi < 0) enter = 1e30;
        continue;
      }
      double t0 = lo / d, t1 = hi / d;
      int side = 0;
      if (t0 > t1) std::swap(t0, t1), side = 1;
      if (t0 > enter) enter = t0, face = axis * 2 + side;
      leave = std::min(leave, t1);
    }
    if (enter > leave || leave < 0.0 || enter > 1.0) continue;
    if (enter < 0.0) hit.sure = false;
    if (enter < hit.t) hit.t = enter, hit.box = int(b), hit.face = face;
  }
  return hit;
}

/// Compares the texels of the viewport (the image `stride` pixels wide, bottom row first, the
/// viewport `columnOffset` pixels to the right) with the reference; answers how many were
/// checked and counts those that hit a box.
int CheckDepthTexels(const std::vector<uint8_t>& image, int stride, int columnOffset, const RectInt& viewport,
                     const Matrix4x4f& view, const Matrix4x4f& projection, double power,
                     const std::vector<ReferenceBox>& boxes, int& hits) {
  const Matrix4x4f worldToClip = projection * view;
  Matrix4x4f clipToWorld;
  EXPECT_TRUE(InvertMatrix4x4Full(worldToClip, clipToWorld));
  int checked = 0, failures = 0;
  for (int py = viewport.y; py < viewport.y + viewport.height; ++py)
    for (int px = viewport.x; px < viewport.x + viewport.width; ++px) {
      auto ndc = [&](double ox, double oy) {
        return RayAt(clipToWorld, 2.0 * (px + 0.5 + ox - viewport.x) / viewport.width - 1.0,
                     2.0 * (py + 0.5 + oy - viewport.y) / viewport.height - 1.0);
      };
      const DepthRay centre = ndc(0, 0);
      const DepthHit hit = Cast(boxes, centre);
      bool sure = hit.sure;
      for (double ox : {-0.5, 0.5})
        for (double oy : {-0.5, 0.5}) {
          const DepthHit corner = Cast(boxes, ndc(ox, oy));
          sure = sure && corner.sure && corner.box == hit.box && corner.face == hit.face;
        }
      if (!sure) continue;
      double expected = 255.0;
      if (hit.box >= 0) {
        const double world[4] = {centre.from[0] + hit.t * (centre.to[0] - centre.from[0]),
                                 centre.from[1] + hit.t * (centre.to[1] - centre.from[1]),
                                 centre.from[2] + hit.t * (centre.to[2] - centre.from[2]), 1.0};
        double clip[4];
        TransformPoint(worldToClip, world, clip);
        expected = 255.0 * std::pow(clip[2] / clip[3] * 0.5 + 0.5, power);
        ++hits;
      }
      const uint8_t* texel = &image[(size_t(py) * size_t(stride) + size_t(columnOffset + px)) * 4];
      ++checked;
      if (std::fabs(texel[0] - expected) > 2.0 && ++failures <= 5)
        ADD_FAILURE() << "texel (" << columnOffset + px << ", " << py << ") is " << int(texel[0]) << ", expected "
                      << expected << (hit.box >= 0 ? " from box " + std::to_string(hit.box) : " (clear)") << " face "
                      << hit.face << " t " << hit.t;
    }
  EXPECT_EQ(failures, 0) << "of " << checked << " texels checked";
  return checked;
}

/// The world direction of the ray through the centre of a view.
Vector3f CentreDirection(const Matrix4x4f& view, const Matrix4x4f& projection) {
  Matrix4x4f clipToWorld;
  EXPECT_TRUE(InvertMatrix4x4Full(projection * view, clipToWorld));
  const DepthRay ray = RayAt(clipToWorld, 0.0, 0.0);
  return NormalizeSafe(
      Vector3f(float(ray.to[0] - ray.from[0]), float(ray.to[1] - ray.from[1]), float(ray.to[2] - ray.from[2])));
}

/// Whether the segment from the light to the point passes through a box before the point (the
/// receiver's own box when its face looks away).
bool Blocked(const std::vector<ReferenceBox>& boxes, const Vector3f& light, const double* point) {
  DepthRay ray{{light.x, light.y, light.z}, {point[0], point[1], point[2]}};
  const DepthHit blocker = Cast(boxes, ray);
  return blocker.box >= 0 && blocker.t < 0.999;
}

/// A reference for the receivers: each camera pixel's ray hits a box face, and `shade` is given
/// the hit point and the point moved `lookupOffset` along the face's normal; it writes the lit
/// colour there and answers 1 shadowed (0.35 of it), 0 lit, or -1 when too close to call. Pixels
/// whose neighbours up to `reach` pixels away see another face, colour or shadow state are
/// skipped (a map's texel can move a shadow's edge by that much); misses
/// show the clear (0, 0, 0.5). Answers how many pixels were checked and counts the shadowed ones.
template <typename Shade>
int CheckReceiverPixels(const std::vector<uint8_t>& image, const Matrix4x4f& worldToClip, double lookupOffset,
                        Shade shade, const std::vector<ReferenceBox>& boxes, int& shadowed, int reach = 1) {
  Matrix4x4f clipToWorld;
  EXPECT_TRUE(InvertMatrix4x4Full(worldToClip, clipToWorld));
  int checked = 0, failures = 0;
  for (int py = 0; py < 64; ++py)
    for (int px = 0; px < 64; ++px) {
      int box = -2, face = -2, state = -2;
      double expected[3] = {0.0, 0.0, 0.5};
      bool sure = true;
      for (int oy = -reach; oy <= reach && sure; ++oy)
        for (int ox = -reach; ox <= reach && sure; ++ox) {
          const DepthRay ray =
              RayAt(clipToWorld, 2.0 * (px + 0.5 + ox) / 64.0 - 1.0, 2.0 * (py + 0.5 + oy) / 64.0 - 1.0);
          const DepthHit hit = Cast(boxes, ray);
          int verdict = 0;
          double color[3] = {0.0, 0.0, 0.5};
          if (hit.box >= 0) {
            double at[3], lookup[3];
            for (int i = 0; i < 3; ++i) at[i] = lookup[i] = ray.from[i] + hit.t * (ray.to[i] - ray.from[i]);
            lookup[hit.face / 2] += (hit.face % 2 ? 1.0 : -1.0) * lookupOffset;
            verdict = shade(at, lookup, color);
            if (verdict < 0) sure = false;
            if (verdict == 1)
              for (double& c : color) c *= 0.35;
          }
          if (box == -2) {
            box = hit.box, face = hit.face, state = verdict;
            std::copy(color, color + 3, expected);
          }
          sure = sure && hit.sure && hit.box == box && hit.face == face && verdict == state &&
                 std::equal(color, color + 3, expected);
        }
      if (!sure) continue;
      const uint8_t* pixel = &image[(size_t(py) * 64 + size_t(px)) * 4];
      if (box >= 0 && state == 1) ++shadowed;
      ++checked;
      for (int c = 0; c < 3; ++c)
        if (std::fabs(pixel[c] - 255.0 * expected[c]) > 1.5 && ++failures <= 5)
          ADD_FAILURE() << "pixel (" << px << ", " << py << ") channel " << c << " is " << int(pixel[c])
                        << ", expected " << 255.0 * expected[c] << (state == 1 ? " shadowed" : " lit") << " on box "
                        << box;
    }
  EXPECT_EQ(failures, 0) << "of " << checked << " pixels checked";
  return checked;
}

void ExpectDirection(const Vector3f& actual, const Vector3f& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

Object* s_CasterMaterial = nullptr;

void CasterPassOfTheTestMaterial(BaseRenderer&, int32_t, int32_t, dynamic_array<ShadowCasterPassEntry>& out) {
  out.push_back(ShadowCasterPassEntry{0, 0, nullptr, s_CasterMaterial, 1});
}

GpuCapabilities Device() {
  GpuCapabilities caps;
  caps.hasRenderTextures = caps.hasRenderToCubemap = caps.hasNativeShadowMaps = true;
  caps.npotSupportRT = kNPOTFull;
  caps.maxRenderTextureSize = caps.maxCubemapSize = 8192;
  caps.videoMemoryMB = 512.0f;
  caps.isGLESContext = true;
  caps.renderTextureFormatSupport[kRTFormatARGB32] = 1;
  return caps;
}

// --- The fixture ---------------------------------------------------------------------------------

class ShadowMapGoldenTest : public HierarchyTest {
 public:
  void SetUp() override {
    HierarchyTest::SetUp();
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    device = OpenGLESTestScreen(64, clearShader);
    ASSERT_NE(device, nullptr) << quiet.Text();
    ASSERT_NE(GetJobQueue(), nullptr);
    caster = materials.AddProgramShader("Golden/ShadowCasterDepth", kCasterDepthSource, true);
    greyMaterial = materials.MakeMaterial(*caster);
    SetDepthPower(1.0f);
    packed = materials.AddProgramShader("Golden/ShadowCasterPackedDepth", kCasterPackedDepthSource, true);
    packedMaterial = materials.MakeMaterial(*packed);
    receiver = materials.AddProgramShader("Golden/ShadowReceiver", kReceiverSource, true);
    receiverMaterial = materials.MakeMaterial(*receiver);
    SetShadowCasterPassLookup(&CasterPassOfTheTestMaterial);
    device->BeginFrame();

    settings.quality.shadows = 1;
    settings.quality.distance = 30.0f;
    settings.quality.resolution = 3;
    settings.quality.cascades = 4;
    settings.quality.cascade4Split[0] = 0.1f;
    settings.quality.cascade4Split[1] = 0.25f;
    settings.quality.cascade4Split[2] = 0.5f;
    settings.useScreenSpaceShadows = true;
    // A camera at (0, 6, 12) looking along -z, tilted down; its 16-pixel view gives 64-pixel maps.
    const float tilt = 0.45f;
    camera.cameraToWorld.SetColumns(Vector3f(0, 6, 12), Vector3f(1, 0, 0), Vector3f(0, std::cos(tilt), -std::sin(tilt)),
                                    Vector3f(0, std::sin(tilt), std::cos(tilt)));
    InvertMatrix4x4Full(camera.cameraToWorld, camera.worldToCamera);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    camera.worldToClip = projection * camera.worldToCamera;
    camera.nearPlane = 0.3f;
    camera.farPlane = 100.0f;
    camera.aspect = 1.0f;
    camera.viewWidth = 16;
    camera.viewHeight = 16;

    AddBox(Vector3f(0, -0.25f, 0), Vector3f(12, 0.25f, 12));
    AddBox(Vector3f(-1.5f, 1.0f, 1.0f), Vector3f(1, 1, 1));
    AddBox(Vector3f(2.0f, 0.5f, -3.0f), Vector3f(0.5f, 0.5f, 2.0f));
  }
  void TearDown() override {
    SetShadowCasterPassLookup(nullptr);
    s_CasterMaterial = nullptr;
    if (device) {
      device->EndFrame();
      RenderTexture::SetActive(nullptr);
      if (map) DestroyObject(map);
      map = nullptr;
      materials.ReleasePrograms();
      clearShader.ReleaseProgram();
    }
    HierarchyTest::TearDown();
    if (device) CloseGLESTestScreen(device);
  }

  void SetDepthPower(float power) {
    materials.Sheet(*greyMaterial).SetFloat(FastPropertyName::IdForName("_DepthPower"), power);
  }

  void AddBox(const Vector3f& center, const Vector3f& extent) {
    Matrix4x4f world;
    world.SetTranslate(center);
    Matrix4x4f scale;
    scale.SetScale(extent);
    worlds.push_back(world * scale);
    renderers.push_back(std::make_unique<SceneTestRenderer>(center, 0u));
    SceneNode node;
    node.renderer = renderers.back().get();
    nodes.push_back(node);
    bounds.push_back(AABB(center, extent));
    boxes.push_back(ReferenceBox{{center.x, center.y, center.z}, {extent.x, extent.y, extent.z}});
    casterBounds.Encapsulate(MinMaxAABB(bounds.back()));
  }

  /// The lights: the sun, a spot light above looking down (its world-to-local turns -y into +z)
  /// and a point light between the boxes, all casting hard shadows.
  static ActiveLight Sun() {
    ActiveLight sun;
    sun.type = kDirectional;
    sun.shadowType = 1;
    sun.direction = NormalizeSafe(Vector3f(1.0f, -0.8f, -0.6f));
    return sun;
  }
  static ActiveLight Spot() {
    ActiveLight spot;
    spot.type = kSpot;
    spot.shadowType = 1;
    spot.range = 20.0f;
    spot.spotCotangent = 1.0f;
    spot.position = Vector3f(3, 8, 3);
    spot.screenRect = Vector4f(0.0f, 0.0f, 2.0f, 2.0f);
    Matrix4x4f localToWorld;
    localToWorld.SetColumns(spot.position, Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    InvertMatrix4x4Full(localToWorld, spot.worldToLight);
    return spot;
  }
  static ActiveLight PointLight() {
    ActiveLight point;
    point.type = kPoint;
    point.shadowType = 1;
    point.range = 12.0f;
    point.position = Vector3f(0.5f, 2.5f, -0.5f);
    point.screenRect = Vector4f(0.0f, 0.0f, 4.0f, 4.0f);
    return point;
  }

  /// The light's job, prepared on the workers and waited for; its casters draw with the
  /// material (the grey depth one when null).
  ShadowMapJobHeader* Prepare(const ActiveLight& light, Object* casterMaterial = nullptr) {
    s_CasterMaterial = casterMaterial ? casterMaterial : greyMaterial;
    Shadows::PrepareCullData(camera, settings, 0, -1, cullData);
    shadowed.light = &light;
    shadowed.parameters.sources[0] = {nodes.data(), bounds.data(), nodes.size()};
    shadowed.casters[0].clear();
    for (int32_t i = 0; i < int32_t(nodes.size()); ++i) shadowed.casters[0].push_back(i);
    ShadowMapJobHeader* job = Shadows::PrepareShadowMapJob(cullData, light, shadowed, casterBounds, settings, Device(),
                                                           60.0f, camera.aspect, false, 0, GetJobQueue());
    if (job) WaitForJobCompletion(job->fence);
    return job;
  }

  /// Draws the job into the back buffer: the map, or each cube face read back beside the others.
  std::vector<uint8_t> Draw(const ShadowMapJobHeader& job, int& drawn) {
    const int faces = job.cube ? 6 : 1;
    std::vector<uint8_t> image(size_t(64 * faces) * 64 * 4, 0xCD);
    struct Context {
      ShadowMapGoldenTest* test;
      std::vector<uint8_t>* image;
      int faces;
    } context{this, &image, faces};
    ShadowMapDrawTarget target;
    target.userData = &context;
    target.beginTarget = [](void* userData, const ShadowMapJobHeader&, int32_t) {
      auto& c = *static_cast<Context*>(userData);
      c.test->device->SetViewport(RectInt{0, 0, 64, 64});
      c.test->device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    };
    target.endTarget = [](void* userData, const ShadowMapJobHeader&, int32_t face) {
      auto& c = *static_cast<Context*>(userData);
      std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
      EXPECT_TRUE(c.test->device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
      const int column = face < 0 ? 0 : face;
      for (int y = 0; y < 64; ++y)
        std::copy(pixels.begin() + y * 64 * 4, pixels.begin() + (y + 1) * 64 * 4,
                  c.image->begin() + (size_t(y) * 64 * c.faces + size_t(column) * 64) * 4);
    };
    target.drawPass = [](void* userData, const ShadowMapJobHeader& j, const ShadowCasterPart& part,
                         const ShadowCasterPassEntry& pass) {
      auto& c = *static_cast<Context*>(userData);
      const ShadowCasterRecord& record = j.casters[size_t(part.casterIndex)];
      c.test->device->SetWorldMatrix(c.test->worlds[size_t(record.node)]);
      if (c.test->materials.SetMaterialPass(*pass.material, pass.passIndex, GetGlobalShaderProperties()))
        DrawImmediateCube();
    };
    drawn = Shadows::DrawShadowMapCasters(job, *device, 1.0f, false, target);
    return image;
  }

  /// Draws the job's packed map into a render texture, then the boxes from the camera with the
  /// receiver program into the back buffer; answers the back buffer.
  std::vector<uint8_t> DrawReceivers(const ShadowMapJobHeader& job, bool cascaded) {
    map = static_cast<RenderTexture*>(
        CreateObjectFromClassID(kRenderTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
    map->SetWidth(job.width);
    map->SetHeight(job.height);
    map->SetDepthFormat(kDepthFormat16);
    EXPECT_TRUE(map->Create());
    EXPECT_TRUE(RenderTexture::SetActive(map));
    int drawn = 0;
    Draw(job, drawn);
    RenderTexture::SetActive(nullptr);

    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    values.SetMatrixParam(kShaderMatWorld2Shadow, job.worldToShadow[0]);
    ShaderKeywordSet keywords;
    Shadows::SetCascadeMatrices(job.worldToShadow, job.cascadeCount, job.splitDistances, job.splitSpheres, keywords);
    ShaderPropertySheet& sheet = materials.Sheet(*receiverMaterial);
    sheet.SetFloat(FastPropertyName::IdForName("_Cascaded"), cascaded ? 1.0f : 0.0f);
    sheet.SetTextureId(FastPropertyName::IdForName("_ShadowMapTexture"), map->GetTextureId().m_ID, kTexDim2D);

    return DrawScene(*receiverMaterial);
  }

  /// The camera's view and projection as the receivers are drawn with them.
  Matrix4x4f CameraToClip() const {
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    return projection * camera.worldToCamera;
  }

  /// Draws the scene from the camera with the material into the back buffer and reads it.
  std::vector<uint8_t> DrawScene(Object& material) {
    device->SetViewport(RectInt{0, 0, 64, 64});
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0.5f, 1), 1.0f, 0);
    device->SetViewMatrix(camera.worldToCamera);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    device->SetProjectionMatrix(projection);
    for (const Matrix4x4f& world : worlds) {
      device->SetWorldMatrix(world);
      if (materials.SetMaterialPass(material, 0, GetGlobalShaderProperties())) DrawImmediateCube();
    }
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
    return pixels;
  }

  GfxDeviceGLES* device = nullptr;
  ClearShaderGLSL clearShader;
  GLESMaterialServices materials;
  TestShader* caster = nullptr;
  TestShader* packed = nullptr;
  TestShader* receiver = nullptr;
  Object* greyMaterial = nullptr;
  Object* packedMaterial = nullptr;
  Object* receiverMaterial = nullptr;
  RenderTexture* map = nullptr;
  ShadowSetupSettings settings;
  ShadowCameraValues camera;
  ShadowCullData cullData;
  ShadowedLight shadowed;
  std::vector<Matrix4x4f> worlds;
  std::vector<std::unique_ptr<SceneTestRenderer>> renderers;
  std::vector<SceneNode> nodes;
  std::vector<AABB> bounds;
  std::vector<ReferenceBox> boxes;
  MinMaxAABB casterBounds;
};

}  // namespace

// --- Caster maps ---------------------------------------------------------------------------------

TEST_F(ShadowMapGoldenTest, ADirectionalLightsFourCascadesMatchTheirGolden) {
  const ActiveLight sun = Sun();
  ShadowMapJobHeader* job = Prepare(sun);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->cascadeCount, 4);
  ASSERT_EQ(job->width, 64);
  ASSERT_EQ(job->tileWidth, 32);
  int drawn = 0;
  const std::vector<uint8_t> image = Draw(*job, drawn);
  EXPECT_GE(drawn, 4) << "the ground reaches every cascade";
  // Each 32 x 32 tile (the cascade of row * 2 + column) looks along the sun and holds the boxes'
  // depths through its cascade's projection.
  for (int32_t index = 0; index < 4; ++index) {
    const ShadowCascadeInfo& cascade = job->cascades[index];
    ExpectDirection(CentreDirection(cascade.worldToLightView, cascade.projection), sun.direction, "cascade view");
    // The boxes the job keeps in the cascade (a caster whose shadow cannot reach the cascade's
    // part of the view is left out of its tile).
    std::vector<ReferenceBox> kept;
    for (const ShadowCasterPart& part : job->casterParts)
      if (part.cascadeMask & (1u << index)) kept.push_back(boxes[size_t(job->casters[size_t(part.casterIndex)].node)]);
    int hits = 0;
    const int checked = CheckDepthTexels(image, 64, 0, RectInt{(index % 2) * 32, (index / 2) * 32, 32, 32},
                                         cascade.worldToLightView, cascade.projection, 1.0, kept, hits);
    EXPECT_GT(checked, 600) << "cascade " << index;
    EXPECT_GT(hits, 100) << "cascade " << index;
  }
  EXPECT_TRUE(MatchesGolden("shadow_directional_cascades4", image, 64, 64));
  job->Release();
}

TEST_F(ShadowMapGoldenTest, ADirectionalLightWithOneCascadeKeepsABorderAndMatchesItsGolden) {
  settings.quality.cascades = 1;
  const ActiveLight sun = Sun();
  ShadowMapJobHeader* job = Prepare(sun);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->cascadeCount, 1);
  int drawn = 0;
  const std::vector<uint8_t> image = Draw(*job, drawn);
  EXPECT_EQ(drawn, 3);
  ExpectDirection(CentreDirection(job->cascades[0].worldToLightView, job->cascades[0].projection), sun.direction,
                  "cascade view");
  int hits = 0;
  EXPECT_GT(CheckDepthTexels(image, 64, 0, RectInt{1, 1, 62, 62}, job->cascades[0].worldToLightView,
                             job->cascades[0].projection, 1.0, boxes, hits),
            3000);
  EXPECT_GT(hits, 800);
  // The one-pixel border keeps the clear.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(image[size_t(i) * 4], 255) << "bottom row " << i;
    EXPECT_EQ(image[(size_t(i) * 64) * 4], 255) << "left column " << i;
  }
  EXPECT_TRUE(MatchesGolden("shadow_directional_cascade1", image, 64, 64));
  job->Release();
}

TEST_F(ShadowMapGoldenTest, ASpotLightsMapMatchesItsGolden) {
  const ActiveLight spot = Spot();
  SetDepthPower(48.0f);
  ShadowMapJobHeader* job = Prepare(spot);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->width, 64);
  int drawn = 0;
  const std::vector<uint8_t> image = Draw(*job, drawn);
  EXPECT_EQ(drawn, 3);
  // The spot looks straight down from (3, 8, 3); its map holds the depths through its projection.
  ExpectDirection(CentreDirection(job->spotView, job->spotProjection), Vector3f(0, -1, 0), "spot view");
  int hits = 0;
  EXPECT_GT(
      CheckDepthTexels(image, 64, 0, RectInt{0, 0, 64, 64}, job->spotView, job->spotProjection, 48.0, boxes, hits),
      3000);
  EXPECT_GT(hits, 3000) << "the ground fills the cone";
  EXPECT_TRUE(MatchesGolden("shadow_spot", image, 64, 64));
  job->Release();
}

TEST_F(ShadowMapGoldenTest, APointLightsSixFacesMatchTheirGolden) {
  const ActiveLight point = PointLight();
  SetDepthPower(48.0f);
  ShadowMapJobHeader* job = Prepare(point);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(job->cube);
  ASSERT_EQ(job->width, 64);
  int drawn = 0;
  const std::vector<uint8_t> image = Draw(*job, drawn);
  EXPECT_EQ(drawn, 18) << "three casters on each of six faces";
  // The faces look along +x, -x, +y, -y, +z and -z in turn, each holding the depths through its
  // projection.
  const Vector3f axes[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                            Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
  int hits = 0;
  for (int face = 0; face < 6; ++face) {
    ExpectDirection(CentreDirection(job->faceViews[face], job->faceProjections[face]), axes[face], "cube face");
    EXPECT_GT(CheckDepthTexels(image, 64 * 6, face * 64, RectInt{0, 0, 64, 64}, job->faceViews[face],
                               job->faceProjections[face], 48.0, boxes, hits),
              2000)
        << "face " << face;
  }
  EXPECT_GT(hits, 6000);
  EXPECT_TRUE(MatchesGolden("shadow_point_faces", image, 64 * 6, 64));
  job->Release();
}

// --- Receivers -----------------------------------------------------------------------------------

TEST_F(ShadowMapGoldenTest, ReceiversInFourCascadesOfADirectionalLightMatchTheirGolden) {
  const ActiveLight sun = Sun();
  ShadowMapJobHeader* job = Prepare(sun, packedMaterial);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->cascadeCount, 4);
  const std::vector<uint8_t> image = DrawReceivers(*job, true);
  // The camera at (0, 6, 12) looks along (0, -sin 0.45, -cos 0.45); the view depth picks the
  // cascade from splits at 0.1, 0.25 and 0.5 of the way from the near plane (0.3) to the 30-unit
  // shadow distance, tinted (1, 0.75,
  // 0.75), (0.75, 1, 0.75), (0.75, 0.75, 1), (1, 1, 0.75) in turn, and 0.75 grey unshadowed
  // beyond.
  const double forward[3] = {0.0, -std::sin(0.45), -std::cos(0.45)};
  const double splits[5] = {0.3, 0.3 + 29.7 * 0.1, 0.3 + 29.7 * 0.25, 0.3 + 29.7 * 0.5, 30.0};
  const double tints[5][3] = {{1, 0.75, 0.75}, {0.75, 1, 0.75}, {0.75, 0.75, 1}, {1, 1, 0.75}, {0.75, 0.75, 0.75}};
  int inCascade[5] = {};
  Matrix4x4f shadowToWorld[4];
  std::vector<ReferenceBox> kept[4];
  for (int32_t index = 0; index < 4; ++index) {
    ASSERT_TRUE(InvertMatrix4x4Full(job->worldToShadow[index], shadowToWorld[index]));
    for (const ShadowCasterPart& part : job->casterParts)
      if (part.cascadeMask & (1u << index))
        kept[index].push_back(boxes[size_t(job->casters[size_t(part.casterIndex)].node)]);
  }
  auto shade = [&](const double* at, const double* p, double* color) {
    const double depth = at[0] * forward[0] + (at[1] - 6.0) * forward[1] + (at[2] - 12.0) * forward[2];
    int cascade = 0;
    while (cascade < 4 && depth >= splits[cascade + 1]) ++cascade;
    for (double split : splits)
      if (std::fabs(depth - split) < 0.15) return -1;
    std::copy(tints[cascade], tints[cascade] + 3, color);
    ++inCascade[cascade];
    if (cascade == 4) return 0;
    // The map is read at the texel the cascade's world-to-shadow matrix gives; the texel holds
    // the shadow depth (0..1 across the light's depth range) of the nearest box the cascade
    // keeps, along the sun through the texel's centre, moved back by the light's 0.05-unit bias.
    double q[4] = {p[0], p[1], p[2], 1.0}, c[4];
    TransformPoint(job->worldToShadow[cascade], q, c);
    const double sx = c[0] * 64.0, sy = c[1] * 64.0;
    const int column = (cascade % 2) * 32, row = (cascade / 2) * 32;
    if (sx < column + 0.05 || sx > column + 31.95 || sy < row + 0.05 || sy > row + 31.95) return -1;
    if (std::fabs(sx - std::round(sx)) < 0.05 || std::fabs(sy - std::round(sy)) < 0.05) return -1;
    DepthRay texel;
    for (int end = 0; end < 2; ++end) {
      const double centre[4] = {(std::floor(sx) + 0.5) / 64.0, (std::floor(sy) + 0.5) / 64.0, double(end), 1.0};
      double world[4];
      TransformPoint(shadowToWorld[cascade], centre, world);
      for (int i = 0; i < 3; ++i) (end == 0 ? texel.from : texel.to)[i] = world[i] / world[3];
    }
    const double span = std::sqrt((texel.to[0] - texel.from[0]) * (texel.to[0] - texel.from[0]) +
                                  (texel.to[1] - texel.from[1]) * (texel.to[1] - texel.from[1]) +
                                  (texel.to[2] - texel.from[2]) * (texel.to[2] - texel.from[2]));
    const DepthHit nearest = Cast(kept[cascade], texel);
    const double stored = nearest.box >= 0 ? std::min(nearest.t + 0.05 / span, 0.999999) : 1.0;
    if (nearest.box >= 0 && !nearest.sure) return -1;
    if (std::fabs(c[2] - 0.002 - stored) < 0.003) return -1;
    return c[2] - 0.002 > stored ? 1 : 0;
  };
  int shadowed = 0;
  // The far ground's texels cover several pixels each and flicker between lit and shadowed
  // (the receiver's bias is small), so few shadowed pixels keep their neighbours' state.
  EXPECT_GT(CheckReceiverPixels(image, CameraToClip(), 0.5, shade, boxes, shadowed), 1200);
  EXPECT_GT(shadowed, 0);
  // The ground starts beyond the first cascade's reach in this view and ends before the last's.
  for (int cascade = 1; cascade < 4; ++cascade) EXPECT_GT(inCascade[cascade], 0) << "cascade " << cascade;
  EXPECT_TRUE(MatchesGolden("shadow_receivers_directional_cascades4", image, 64, 64));
  job->Release();
}

TEST_F(ShadowMapGoldenTest, ReceiversOfASpotLightMatchTheirGolden) {
  const ActiveLight spot = Spot();
  ShadowMapJobHeader* job = Prepare(spot, packedMaterial);
  ASSERT_NE(job, nullptr);
  const std::vector<uint8_t> image = DrawReceivers(*job, false);
  // One cascade tints by (1, 0.75, 0.75). The spot looks down -y from (3, 8, 3) with a cotangent
  // of 1: points within 45 degrees of straight down (on both axes) read its square map; those
  // within a tenth of a unit of that edge are left out.
  auto shade = [&](const double*, const double* p, double* color) {
    color[0] = 1.0, color[1] = color[2] = 0.75;
    const double down = 8.0 - p[1];
    const double reach = std::max(std::fabs(p[0] - 3.0), std::fabs(p[2] - 3.0));
    if (std::fabs(reach - down) < 0.1) return -1;
    return reach < down && Blocked(boxes, spot.position, p) ? 1 : 0;
  };
  int shadowed = 0;
  EXPECT_GT(CheckReceiverPixels(image, CameraToClip(), 0.5, shade, boxes, shadowed), 1500);
  EXPECT_GT(shadowed, 5);
  EXPECT_TRUE(MatchesGolden("shadow_receivers_spot", image, 64, 64));
  job->Release();
}

TEST_F(ShadowMapGoldenTest, ReceiversOfAPointLightReadTheCubeFacesAndMatchTheirGolden) {
  const ActiveLight point = PointLight();
  const Vector4f positionRange(point.position.x, point.position.y, point.position.z, 1.0f / point.range);
  const int32_t positionRangeId = FastPropertyName::IdForName("_TestLightPositionRange");
  TestShader* pointCaster = materials.AddProgramShader("Golden/PointShadowCaster", kPointCasterSource, true);
  Object* pointCasterMaterial = materials.MakeMaterial(*pointCaster);
  materials.Sheet(*pointCasterMaterial).SetVector(positionRangeId, positionRange);
  TestShader* pointReceiver = materials.AddProgramShader("Golden/PointShadowReceiver", kPointReceiverSource, true);
  Object* pointReceiverMaterial = materials.MakeMaterial(*pointReceiver);
  materials.Sheet(*pointReceiverMaterial).SetVector(positionRangeId, positionRange);
  ShadowMapJobHeader* job = Prepare(point, pointCasterMaterial);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(job->cube);

  map = static_cast<RenderTexture*>(
      CreateObjectFromClassID(kRenderTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
  map->SetDimension(kTextureDimensionCube);
  map->SetWidth(job->width);
  map->SetHeight(job->height);
  map->SetDepthFormat(kDepthFormat16);
  map->SetFilterMode(kTexFilterNearest);
  ASSERT_TRUE(map->Create());
  struct Context {
    ShadowMapGoldenTest* test;
  } context{this};
  ShadowMapDrawTarget target;
  target.userData = &context;
  target.beginTarget = [](void* userData, const ShadowMapJobHeader& j, int32_t face) {
    auto& c = *static_cast<Context*>(userData);
    EXPECT_TRUE(RenderTexture::SetActive(c.test->map, 0, face));
    c.test->device->SetViewport(RectInt{0, 0, j.width, j.height});
    c.test->device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
  };
  target.drawPass = [](void* userData, const ShadowMapJobHeader& j, const ShadowCasterPart& part,
                       const ShadowCasterPassEntry& pass) {
    auto& c = *static_cast<Context*>(userData);
    c.test->device->SetWorldMatrix(c.test->worlds[size_t(j.casters[size_t(part.casterIndex)].node)]);
    if (c.test->materials.SetMaterialPass(*pass.material, pass.passIndex, GetGlobalShaderProperties()))
      DrawImmediateCube();
  };
  EXPECT_EQ(Shadows::DrawShadowMapCasters(*job, *device, 1.0f, false, target), 18);
  RenderTexture::SetActive(nullptr);
  materials.Sheet(*pointReceiverMaterial)
      .SetTextureId(FastPropertyName::IdForName("_ShadowMapTexture"), map->GetTextureId().m_ID, kTexDimCube);
  const std::vector<uint8_t> image = DrawScene(*pointReceiverMaterial);
  // Lit faces are (0.95, 0.9, 0.75). The cube is read point sampled: the lookup direction picks
  // a face by its major axis and a texel there as the cube-map rules lay the faces out; the
  // texel holds the distance over the range to the nearest box along its centre's direction
  // (1 where none), which the lookup's own distance, less 0.01, must not pass.
  auto shade = [&](const double*, const double* p, double* color) {
    color[0] = 0.95, color[1] = 0.9, color[2] = 0.75;
    const double d[3] = {p[0] - point.position.x, p[1] - point.position.y, p[2] - point.position.z};
    const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    // The face's (sc, tc) and back from the texel centre to a direction.
    double sc, tc, ma;
    int major;
    if (ax >= ay && ax >= az)
      major = 0, ma = ax, sc = d[0] > 0 ? -d[2] : d[2], tc = -d[1];
    else if (ay >= az)
      major = 1, ma = ay, sc = d[0], tc = d[1] > 0 ? d[2] : -d[2];
    else
      major = 2, ma = az, sc = d[2] > 0 ? d[0] : -d[0], tc = -d[1];
    const double s = (sc / ma + 1.0) * 32.0, t = (tc / ma + 1.0) * 32.0;
    if (std::fabs(s - std::round(s)) < 0.05 || std::fabs(t - std::round(t)) < 0.05) return -1;
    const double cs = (std::floor(s) + 0.5) / 32.0 - 1.0, ct = (std::floor(t) + 0.5) / 32.0 - 1.0;
    double dir[3];
    const double sign = d[major] > 0 ? 1.0 : -1.0;
    if (major == 0)
      dir[0] = sign, dir[1] = -ct, dir[2] = -sign * cs;
    else if (major == 1)
      dir[0] = cs, dir[1] = sign, dir[2] = sign * ct;
    else
      dir[0] = sign * cs, dir[1] = -ct, dir[2] = sign;
    DepthRay texel{{point.position.x, point.position.y, point.position.z}, {}};
    for (int i = 0; i < 3; ++i) texel.to[i] = texel.from[i] + dir[i] * 100.0;
    const DepthHit nearest = Cast(boxes, texel);
    const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    const double stored = nearest.box >= 0 ? std::min(nearest.t * 100.0 * length / point.range, 0.999999) : 1.0;
    const double own = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / point.range - 0.01;
    if (std::fabs(own - stored) < 0.002) return -1;
    return own > stored ? 1 : 0;
  };
  int shadowed = 0;
  EXPECT_GT(CheckReceiverPixels(image, CameraToClip(), 0.15, shade, boxes, shadowed), 1500);
  EXPECT_GT(shadowed, 100);
  EXPECT_TRUE(MatchesGolden("shadow_receivers_point", image, 64, 64));
  job->Release();
}
