/*
 * Draws a sky material on geometry centred on the camera, under a projection that puts it just
 * short of the far plane. RenderSkybox saves the device's world and projection matrices, replaces
 * them, writes the sun values and sends the material through either the cube faces or the sphere.
 * Both paths end in DrawSkyPass, and the saved matrices go back last. The vertex buffers sit in
 * s_Geometry, shared by all cameras, from first use until ReleaseSkyboxBuffers. The sphere's
 * triangle list is kept apart from them, so making its buffer again takes only an upload.
 */
#include "Runtime/Lighting/Skybox.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/EffectGeometry.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/Rendering/ReflectionProbes.h"

namespace {

constexpr int32_t kWorldSpaceLightPos0 = 34;
constexpr int32_t kLightColor0 = 35;

// Corners top-left, top-right, bottom-right, bottom-left of each face.
constexpr float kCubeFaces[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};
// Indexed by the same corner number as kCubeFaces, so v is 1 along a face's top edge and 0 along
// its bottom edge.
constexpr float kCubeUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
// Both triangles start at corner 0 and share the diagonal 0-2, which gives them the same winding.
constexpr int32_t kFaceTriangles[6] = {0, 1, 2, 0, 2, 3};

struct Triangle {
  Vector3f a, b, c;
};

// Normalizing pushes the midpoint back out onto the unit sphere. The two ends must not be opposite
// points, whose sum is zero; the octahedron the sphere starts from has edges of 90 degrees.
Vector3f Mid(const Vector3f& a, const Vector3f& b) { return Normalize((a + b) * 0.5f); }

// Cuts each triangle at its edge midpoints into three corner triangles and a middle one, all with
// the parent's winding. Three runs turn the octahedron's 8 faces into 8 * 4 * 4 * 4 = 512.
void Subdivide(std::vector<Triangle>& triangles) {
  std::vector<Triangle> out;
  out.reserve(triangles.size() * 4);
  for (const Triangle& t : triangles) {
    const Vector3f ab = Mid(t.a, t.b), ac = Mid(t.a, t.c), bc = Mid(t.b, t.c);
    out.push_back({t.a, ab, ac});
    out.push_back({ab, t.b, bc});
    out.push_back({bc, ac, ab});
    out.push_back({t.c, ac, bc});
  }
  triangles.swap(out);
}

/// Splits the triangles near the horizon along their most horizontal edge.
void RefineHorizon(std::vector<Triangle>& triangles, float limit) {
  std::vector<Triangle> out;
  out.reserve(triangles.size() * 3);
  for (const Triangle& t : triangles) {
    const float maxY = std::max({std::fabs(t.a.y), std::fabs(t.b.y), std::fabs(t.c.y)});
    // One corner above the limit is enough to keep the triangle whole: heights 0.1, 0.2 and 0.6
    // against a limit of 0.5 give maxY 0.6, so it is copied unchanged.
    if (maxY > limit) {
      out.push_back(t);
      continue;
    }
    const float dab = std::fabs(t.b.y - t.a.y), dbc = std::fabs(t.b.y - t.c.y), dca = std::fabs(t.c.y - t.a.y);
    // Rotate so that the chosen edge is (p, q) and r the remaining vertex, keeping the winding.
    Vector3f r, p, q;
    // With heights a = 0, b = 0.1 and c = 0.4 the differences are 0.1, 0.3 and 0.4, so a-b is the
    // flattest edge and c becomes r. The new points then fall on the two steeper edges, which adds
    // a row of vertices between the heights.
    if (dab < dbc && dab < dca) {
      r = t.c, p = t.a, q = t.b;
    } else if (dab > dbc && dbc < dca) {
      r = t.a, p = t.b, q = t.c;
    } else {
      r = t.b, p = t.c, q = t.a;
    }
    const Vector3f m = Mid(r, p), w = Mid(r, q);
    out.push_back({r, m, w});
    // The quadrilateral m, p, q, w cut along its shorter diagonal.
    if (SqrMagnitude(m - q) < SqrMagnitude(p - w)) {
      out.push_back({m, p, q});
      out.push_back({m, q, w});
    } else {
      out.push_back({m, p, w});
      out.push_back({p, q, w});
    }
  }
  triangles.swap(out);
}

// The process-wide sky geometry on the device, made by the first draw.
struct SkyboxGeometry {
  GfxBuffer* cube = nullptr;
  GfxBuffer* sphere = nullptr;
  // Set only once the sphere buffer has been filled; zero before that and again after a release.
  uint32_t sphereVertexCount = 0;
};
SkyboxGeometry s_Geometry;

struct CubeVertex {
  float position[3];
  uint32_t color;
  float uv[2];
};
// The struct sizes are also the strides given to the device, and the channel offsets 0, 12 and 16
// leave no room for padding: 12 + 4 + 8 = 24 here, 12 + 4 + 12 = 28 for the sphere.
static_assert(sizeof(CubeVertex) == 24);
struct SphereVertex {
  float position[3];
  uint32_t color;
  float uv[3];
};
static_assert(sizeof(SphereVertex) == 28);
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

/// Position, colour and a first texture coordinate of `uvDimension` floats, in one stream.
VertexDeclaration* SkyVertexDeclaration(GfxDevice& device, uint8_t uvDimension) {
  VertexChannelLayout layout;
  layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
  layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
  layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, uvDimension};
  return device.GetVertexDeclaration(layout);
}

// Unrolls the faces into 36 vertices in face order, so face f starts at vertex 6 * f. If creation
// fails the pointer stays null and the next draw tries again.
GfxBuffer* CubeBuffer(GfxDevice& device) {
  if (s_Geometry.cube) return s_Geometry.cube;
  CubeVertex vertices[36];
  for (int32_t face = 0; face < 6; ++face) {
    for (int32_t k = 0; k < 6; ++k) {
      const int32_t corner = kFaceTriangles[k];
      // Face 2 with k = 4 takes corner 2 and fills vertices[16] with position (1, -1, -1) and uv
      // (1, 0).
      CubeVertex& v = vertices[face * 6 + k];
      std::copy(kCubeFaces[face][corner], kCubeFaces[face][corner] + 3, v.position);
      v.color = kOpaqueWhite;
      v.uv[0] = kCubeUV[corner][0];
      v.uv[1] = kCubeUV[corner][1];
    }
  }
  s_Geometry.cube = device.CreateVertexBuffer();
  if (s_Geometry.cube) device.UpdateBuffer(s_Geometry.cube, kGfxBufferUsageStatic, 0, sizeof(vertices), vertices, 0);
  return s_Geometry.cube;
}

GfxBuffer* SphereBuffer(GfxDevice& device) {
  if (s_Geometry.sphere) return s_Geometry.sphere;
  const std::vector<Vector3f>& directions = GetSkyboxSphereVertices();
  std::vector<SphereVertex> vertices(directions.size());
  for (size_t i = 0; i < directions.size(); ++i) {
    const Vector3f& d = directions[i];
    // The direction is both the position and the three-component texture coordinate, so a shader
    // can look the sky up by direction.
    vertices[i] = SphereVertex{{d.x, d.y, d.z}, kOpaqueWhite, {d.x, d.y, d.z}};
  }
  s_Geometry.sphere = device.CreateVertexBuffer();
  if (!s_Geometry.sphere) return nullptr;
  device.UpdateBuffer(s_Geometry.sphere, kGfxBufferUsageStatic, 0, uint32_t(vertices.size() * sizeof(SphereVertex)),
                      vertices.data(), 0);
  s_Geometry.sphereVertexCount = uint32_t(vertices.size());
  return s_Geometry.sphere;
}

/// Applies the pass and draws `count` vertices of the buffer from `first`.
void DrawSkyPass(Object& material, int32_t pass, ShaderPropertySheet& globals, GfxBuffer* buffer, uint32_t stride,
                 uint8_t uvDimension, uint32_t first, uint32_t count) {
  MaterialServices* materials = GetMaterialServices();
  GfxDevice* device = GetMainGfxDevice();
  // A null result, like a missing service, device or buffer, ends the call with nothing drawn.
  const ChannelBindings* bindings =
      materials && device && buffer ? materials->SetMaterialPass(material, pass, globals) : nullptr;
  if (!bindings) return;
  VertexStreamSource stream;
  stream.buffer = buffer;
  stream.stride = stride;
  DrawBuffersRange range;
  range.topology = kPrimitiveTriangles;
  range.firstVertex = first;
  range.vertexCount = count;
  device->DrawFromBuffers(nullptr, &stream, 1, &range, 1, SkyVertexDeclaration(*device, uvDimension),
                          EffectVertexInputsForPass(bindings));
}

}  // namespace

const std::vector<Vector3f>& GetSkyboxSphereVertices() {
  static const std::vector<Vector3f> vertices = [] {
    const Vector3f xp(1, 0, 0), xn(-1, 0, 0), yp(0, 1, 0), yn(0, -1, 0), zp(0, 0, 1), zn(0, 0, -1);
    std::vector<Triangle> triangles = {{yp, zn, xp}, {yp, xp, zp}, {yp, zp, xn}, {yp, xn, zn},
                                       {yn, xp, zn}, {yn, zp, xp}, {yn, xn, zp}, {yn, zn, xn}};
    // The refinement needs the even mesh first. Its second run works on the output of the first,
    // so a triangle close to the horizon can end as nine pieces while one reaching above 0.5 stays
    // whole.
    for (int i = 0; i < 3; ++i) Subdivide(triangles);
    RefineHorizon(triangles, 0.5f);
    RefineHorizon(triangles, 0.25f);
    std::vector<Vector3f> out;
    out.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles) {
      out.push_back(t.a);
      out.push_back(t.b);
      out.push_back(t.c);
    }
    return out;
  }();
  return vertices;
}

void SetSkyboxShaderValues() {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
  RenderSettings* settings = GetRenderSettings();
  // The search for the brightest light runs only without render settings; with settings, a null
  // GetSun means no sun.
  Light* sun = settings ? settings->GetSun() : FindBrightestDirectionalLight(false);
  if (sun) {
    const SharedLightData& data = sun->GetSharedData();
    // The light's negative z axis in world space, pointing back towards the light; w = 0 marks a
    // direction, not a position. An unrotated light gives (0, 0, -1), the same direction as the
    // case without a sun.
    const Vector3f d = data.localToWorld.MultiplyVector3(Vector3f(0, 0, -1));
    values.SetVectorParam(kWorldSpaceLightPos0, Vector4f(d.x, d.y, d.z, 0));
    // A probe render sees the sky without the sun.
    values.SetVectorParam(kLightColor0,
                          GetReflectionProbeRenderNesting() > 0 ? Vector4f(0, 0, 0, 0) : data.vertexLight.color);
  } else {
    values.SetVectorParam(kWorldSpaceLightPos0, Vector4f(0, 0, -1, 0));
    values.SetVectorParam(kLightColor0, Vector4f(0, 0, 0, 0));
  }
  if (PassContext* context = GetSharedPassContext()) SetupVertexLightsViewSpace(0, nullptr, *context);
  // The sky takes no ambient light of its own.
  const float zero[kLightProbeCoefficientCount] = {};
  WriteAmbientSHVectors(values, zero);
}

void DrawSkyboxCubeFace(Object& material, int32_t face, ShaderPropertySheet& globals) {
  GfxDevice* device = GetMainGfxDevice();
  if (face < 0 || face > 5 || !device) return;
  // Face 3 draws vertices 18 to 23 with pass 3.
  DrawSkyPass(material, face, globals, CubeBuffer(*device), sizeof(CubeVertex), 2, uint32_t(face) * 6, 6);
}

void DrawSkyboxSphere(Object& material, ShaderPropertySheet& globals) {
  MaterialServices* materials = GetMaterialServices();
  GfxDevice* device = GetMainGfxDevice();
  if (!materials || !device) return;
  // Has to come before the loop, because it sets the sphereVertexCount that the draws read. A null
  // buffer makes DrawSkyPass return early.
  GfxBuffer* buffer = SphereBuffer(*device);
  const int32_t passes = materials->GetMaterialPassCount(material);
  for (int32_t pass = 0; pass < passes; ++pass)
    if (materials->IsDrawingPass(material, pass))
      DrawSkyPass(material, pass, globals, buffer, sizeof(SphereVertex), 3, 0, s_Geometry.sphereVertexCount);
}

void ReleaseSkyboxBuffers() {
  if (GfxDevice* device = GetMainGfxDevice()) {
    if (s_Geometry.cube) device->DeleteBuffer(s_Geometry.cube);
    if (s_Geometry.sphere) device->DeleteBuffer(s_Geometry.sphere);
  }
  // Cleared even when there is no device, so that a later draw cannot pick up stale pointers.
  // Deleting the buffers needs the device, so call this while it still exists.
  s_Geometry = SkyboxGeometry();
}

void RenderSkybox(Object* material, Camera& camera, ShaderPropertySheet& globals) {
  GfxDevice* device = GetMainGfxDevice();
  MaterialServices* materials = GetMaterialServices();
  if (!material || !device || !materials) return;
  const Matrix4x4f savedWorld = device->GetWorldMatrix();
  const Matrix4x4f savedProjection = device->GetProjectionMatrix();

  // Near 0.3 and far 1000 become 0.003 and 10000; the enlarged far value is also the scale of the
  // sky geometry.
  const float nearPlane = camera.GetNear() * 0.01f, farPlane = camera.GetFar() * 10.0f;
  Matrix4x4f projection;
  if (camera.GetOrthographic()) {
    // Parallel rays would show a single sky direction across the whole view. With the entries set
    // below, identity gives w = 1 - z instead, so x and y are still divided by depth and the
    // orthographic size plays no part.
    projection = Matrix4x4f::identity;
  } else {
    projection.SetPerspective(camera.GetFieldOfView(), camera.GetAspect(), nearPlane, farPlane);
  }
  // In the perspective case a point at view depth d gets z / w = 0.999999 - 1.999999 * nearPlane /
  // d. With nearPlane 0.003 and d = 10000 that is about 0.9999984, below 1, so the far plane does
  // not clip the sky.
  projection.Get(2, 2) = -0.999999f;
  projection.Get(3, 2) = -1.0f;
  projection.Get(2, 3) = -1.999999f * nearPlane;
  Matrix4x4f world, scale;
  world.SetTranslate(camera.GetPosition());
  scale.SetScale(Vector3f(farPlane, farPlane, farPlane));
  device->SetProjectionMatrix(projection);
  // The scale applies first and the translation second; the other order would scale the camera
  // position too.
  device->SetWorldMatrix(world * scale);

  SetSkyboxShaderValues();
  if (materials->GetMaterialPassCount(*material) == 6 && !materials->IsSkyboxSphereShader(*material)) {
    for (int32_t face = 0; face < 6; ++face) DrawSkyboxCubeFace(*material, face, globals);
  } else {
    DrawSkyboxSphere(*material, globals);
  }
  device->SetWorldMatrix(savedWorld);
  device->SetProjectionMatrix(savedProjection);
}
