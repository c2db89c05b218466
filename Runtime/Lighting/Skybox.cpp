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
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/Rendering/ReflectionProbes.h"

namespace {

constexpr int32_t kWorldSpaceLightPos0 = 34;
constexpr int32_t kLightColor0 = 35;

// Corners top-left, top-right, bottom-right, bottom-left of each face.
constexpr float kCubeFaces[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};
constexpr float kCubeUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
constexpr int32_t kFaceTriangles[6] = {0, 1, 2, 0, 2, 3};

struct Triangle {
  Vector3f a, b, c;
};

Vector3f Mid(const Vector3f& a, const Vector3f& b) { return Normalize((a + b) * 0.5f); }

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
    if (maxY > limit) {
      out.push_back(t);
      continue;
    }
    const float dab = std::fabs(t.b.y - t.a.y), dbc = std::fabs(t.b.y - t.c.y), dca = std::fabs(t.c.y - t.a.y);
    // Rotate so that the chosen edge is (p, q) and r the remaining vertex, keeping the winding.
    Vector3f r, p, q;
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

void DrawPassTriangles(Object& material, int32_t pass, ShaderPropertySheet& globals, const float (*positions)[3],
                       const float (*uvs)[3], size_t count) {
  MaterialServices* materials = GetMaterialServices();
  GfxDevice* device = GetMainGfxDevice();
  if (!materials || !device || !materials->SetMaterialPass(material, pass, globals)) return;
  device->BeginImmediateGeometry(kPrimitiveTriangles);
  for (size_t i = 0; i < count; ++i) {
    device->SetImmediateColor(1, 1, 1, 1);
    device->SetImmediateTexCoordAllUnits(uvs[i][0], uvs[i][1], uvs[i][2]);
    device->AddImmediateVertex(positions[i][0], positions[i][1], positions[i][2]);
  }
  device->EndImmediateGeometry();
}

}  // namespace

const std::vector<Vector3f>& GetSkyboxSphereVertices() {
  static const std::vector<Vector3f> vertices = [] {
    const Vector3f xp(1, 0, 0), xn(-1, 0, 0), yp(0, 1, 0), yn(0, -1, 0), zp(0, 0, 1), zn(0, 0, -1);
    std::vector<Triangle> triangles = {{yp, zn, xp}, {yp, xp, zp}, {yp, zp, xn}, {yp, xn, zn},
                                       {yn, xp, zn}, {yn, zp, xp}, {yn, xn, zp}, {yn, zn, xn}};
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
  Light* sun = settings ? settings->GetSun() : FindBrightestDirectionalLight(false);
  if (sun) {
    const SharedLightData& data = sun->GetSharedData();
    const Vector3f d = data.localToWorld.MultiplyVector3(Vector3f(0, 0, -1));
    values.SetVectorParam(kWorldSpaceLightPos0, Vector4f(d.x, d.y, d.z, 0));
    // A probe render sees the sky without the sun.
    values.SetVectorParam(kLightColor0, GetReflectionProbeRenderNesting() > 0 ? Vector4f(0, 0, 0, 0)
                                                                              : data.vertexLight.color);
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
  if (face < 0 || face > 5) return;
  float positions[6][3], uvs[6][3];
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t corner = kFaceTriangles[k];
    std::copy(kCubeFaces[face][corner], kCubeFaces[face][corner] + 3, positions[k]);
    uvs[k][0] = kCubeUV[corner][0];
    uvs[k][1] = kCubeUV[corner][1];
    uvs[k][2] = 0.0f;
  }
  DrawPassTriangles(material, face, globals, positions, uvs, 6);
}

void DrawSkyboxSphere(Object& material, ShaderPropertySheet& globals) {
  MaterialServices* materials = GetMaterialServices();
  if (!materials) return;
  const std::vector<Vector3f>& vertices = GetSkyboxSphereVertices();
  static_assert(sizeof(Vector3f) == 3 * sizeof(float));
  const auto* data = reinterpret_cast<const float(*)[3]>(vertices.data());
  const int32_t passes = materials->GetMaterialPassCount(material);
  for (int32_t pass = 0; pass < passes; ++pass)
    if (materials->IsDrawingPass(material, pass)) DrawPassTriangles(material, pass, globals, data, data, vertices.size());
}

void RenderSkybox(Object* material, Camera& camera, ShaderPropertySheet& globals) {
  GfxDevice* device = GetMainGfxDevice();
  MaterialServices* materials = GetMaterialServices();
  if (!material || !device || !materials) return;
  const Matrix4x4f savedWorld = device->GetWorldMatrix();
  const Matrix4x4f savedProjection = device->GetProjectionMatrix();

  const float nearPlane = camera.GetNear() * 0.01f, farPlane = camera.GetFar() * 10.0f;
  Matrix4x4f projection;
  if (camera.GetOrthographic()) {
    projection = Matrix4x4f::identity;
  } else {
    projection.SetPerspective(camera.GetFieldOfView(), camera.GetAspect(), nearPlane, farPlane);
  }
  projection.Get(2, 2) = -0.999999f;
  projection.Get(3, 2) = -1.0f;
  projection.Get(2, 3) = -1.999999f * nearPlane;
  Matrix4x4f world, scale;
  world.SetTranslate(camera.GetPosition());
  scale.SetScale(Vector3f(farPlane, farPlane, farPlane));
  device->SetProjectionMatrix(projection);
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
