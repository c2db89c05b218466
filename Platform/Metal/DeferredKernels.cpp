// The kernels of the deferred and light pre-pass shaders, each written from its shader's GLSL
// program (tools/PlayerData/Shaders): the light pre-pass's lights, deferred shading's lights and
// final pass, the deferred reflections and their composite, and the two depth-normals passes.
// StandInPrograms.h gives their constants, textures and vertex inputs.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Metal/KernelSupport.h"
#include "Platform/Metal/StandInPrograms.h"

namespace metal_kernels {
namespace {

namespace programs = metal_stand_in;

// The lights' vertex: a quad carries the camera-space point of its corner as normal (input 1), a
// light volume's own position is taken into camera space; varying 0 the ray.
void DeferredLightVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  TransformBy(r, programs::kMvpOffset, a[0], out.position);
  float world[4], camera[4];
  TransformBy(r, programs::kDeferredObjectToWorldOffset, a[0], world);
  TransformBy(r, programs::kDeferredWorldToCameraOffset, world, camera);
  const float quad = ReadScalar(r, programs::kLightAsQuadOffset, 0.0f);
  for (int i = 0; i < 3; ++i) out.varyings[0][i] = camera[i] + (a[1][i] - camera[i]) * quad;
}

// The fragment's place in the screen-sized buffers: its window position over the screen size.
void ScreenUv(const MTLKernelResources& r, float (&uv)[2]) {
  float screen[4];
  ReadVector(r, programs::kDeferredScreenParamsOffset, screen);
  uv[0] = screen[0] > 0.0f ? r.position[0] / screen[0] : 0.0f;
  uv[1] = screen[1] > 0.0f ? r.position[1] / screen[1] : 0.0f;
}

// The world point at eye depth `depth` along the camera-space ray.
void WorldAlongRay(const Varyings& v, const MTLKernelResources& r, float depth, float (&world)[4]) {
  const float along = depth / std::max(v[0][2], 1e-5f);
  const float camera[4] = {v[0][0] * along, v[0][1] * along, v[0][2] * along, 1.0f};
  TransformBy(r, programs::kDeferredCameraToWorldOffset, camera, world);
}

// The stored normal of a buffer texel mapped back from 0..1, at unit length.
void StoredNormal(const float (&texel)[4], float (&n)[3]) {
  for (int i = 0; i < 3; ++i) n[i] = texel[i] * 2.0f - 1.0f;
  Normalize3(n);
}

float Smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

enum LightKind { kDirectional, kPoint, kSpot };

// The direction towards the light and its attenuation at the world point: a directional light
// along its direction; a point light falling off as 1 - d^2 w (w its inverse squared range), a
// spot also by its cone's edge. `light` is the offset of the light's position, direction after it.
template <int Kind>
float TowardsLight(const MTLKernelResources& r, size_t light, const float (&world)[4], float (&l)[3]) {
  float position[4], direction[4];
  ReadVector(r, light, position);
  ReadVector(r, light + 16, direction);
  Normalize3(direction);
  if constexpr (Kind == kDirectional) {
    for (int i = 0; i < 3; ++i) l[i] = -direction[i];
    return 1.0f;
  } else {
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = position[i] - world[i];
    float atten = std::clamp(1.0f - Dot3(d, d) * position[3], 0.0f, 1.0f);
    std::memcpy(l, d, sizeof l);
    Normalize3(l);
    if constexpr (Kind == kSpot) atten *= Smoothstep(0.0f, 0.1f, -Dot3(l, direction) - 0.7f);
    return atten;
  }
}

// The light pre-pass: the base pass's normal (rgb) and specular power over 128 (a), the eye depth
// from the depth buffer's value; the diffuse colour to rgb, the specular intensity to a.
template <int Kind, bool Hdr>
bool PrePassLightFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float uv[2], stored[4], depthTexel[4], projection[4], n[3];
  ScreenUv(r, uv);
  SampleSlot(r, 0, uv[0], uv[1], stored);
  SampleSlot(r, 1, uv[0], uv[1], depthTexel);
  StoredNormal(stored, n);
  ReadVector(r, programs::kDeferredProjectionParamsOffset, projection);
  const float nearPlane = projection[1], farPlane = projection[2];
  const float z = depthTexel[0] * 2.0f - 1.0f;
  const float depth = 2.0f * nearPlane * farPlane / (farPlane + nearPlane - z * (farPlane - nearPlane));
  float world[4], l[3], camera[4], toEye[3], h[3];
  WorldAlongRay(v, r, depth, world);
  const float atten = TowardsLight<Kind>(r, programs::kPrePassLightOffset, world, l);
  const float diffuse = std::max(Dot3(n, l), 0.0f) * atten;
  ReadVector(r, programs::kPrePassCameraPositionOffset, camera);
  for (int i = 0; i < 3; ++i) toEye[i] = camera[i] - world[i];
  Normalize3(toEye);
  for (int i = 0; i < 3; ++i) h[i] = l[i] + toEye[i];
  Normalize3(h);
  const float specular = std::pow(std::max(Dot3(n, h), 0.0f), std::max(stored[3] * 128.0f, 1.0f)) * diffuse;
  float lightColor[4];
  ReadVector(r, programs::kPrePassLightOffset + 32, lightColor);
  for (int i = 0; i < 3; ++i) color[i] = lightColor[i] * diffuse;
  color[3] = specular;
  if constexpr (!Hdr)
    for (float& c : color) c = std::exp2(-c);
  return true;
}

// The light buffer's blend: One (1) adds the light (HDR), DstColor (2) multiplies exp2(-light) in.
void IntoLightBuffer(const MTLKernelResources& r, size_t blend, const float (&light)[3], float (&color)[4]) {
  const bool add = ReadScalar(r, blend, 1.0f) < 1.5f;
  for (int i = 0; i < 3; ++i) color[i] = add ? light[i] : std::exp2(-light[i]);
  color[3] = 1.0f;
}

// The G-buffer's camera-space depth over the far plane, from its coarse (r) and fine (g) bytes.
float GBufferDepth(const MTLKernelResources& r, const float (&depthSpec)[4]) {
  float projection[4];
  ReadVector(r, programs::kDeferredProjectionParamsOffset, projection);
  return (depthSpec[0] + depthSpec[1] / 255.0f) / projection[3];
}

// Deferred shading's lights: the albedo of target 0 times the light's diffuse colour.
template <int Kind>
bool DeferredLightFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float uv[2], albedo[4], depthSpec[4], normal[4], n[3];
  ScreenUv(r, uv);
  SampleSlot(r, 0, uv[0], uv[1], albedo);
  SampleSlot(r, 1, uv[0], uv[1], depthSpec);
  SampleSlot(r, 2, uv[0], uv[1], normal);
  StoredNormal(normal, n);
  float world[4], l[3], lightColor[4], light[3];
  WorldAlongRay(v, r, GBufferDepth(r, depthSpec), world);
  const float atten = TowardsLight<Kind>(r, programs::kDeferredLightOffset, world, l);
  ReadVector(r, programs::kDeferredLightOffset + 32, lightColor);
  const float diffuse = std::max(Dot3(n, l), 0.0f) * atten;
  for (int i = 0; i < 3; ++i) light[i] = albedo[i] * lightColor[i] * diffuse;
  IntoLightBuffer(r, programs::kDeferredSrcBlendOffset, light, color);
  return true;
}

void DeferredFinalVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  TransformBy(r, programs::kMvpOffset, a[0], out.position);
}
// The LDR light buffer back into colour: -log2 of what it holds, kept from 1/1024 up.
bool DeferredFinalFragment(const Varyings&, const MTLKernelResources& r, float (&color)[4]) {
  float screen[4], encoded[4];
  ReadVector(r, programs::kCompositeScreenParamsOffset, screen);
  SampleSlot(r, 0, screen[0] > 0.0f ? r.position[0] / screen[0] : 0.0f,
             screen[1] > 0.0f ? r.position[1] / screen[1] : 0.0f, encoded);
  for (int i = 0; i < 3; ++i) color[i] = -std::log2(std::max(encoded[i], 1.0f / 1024.0f));
  color[3] = 1.0f;
  return true;
}

// The reflections: the view ray off the stored normal into the probe's cube (slot 0), times its
// decode value and the specular intensity; alpha 1 inside the probe's box.
bool DeferredReflectFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float uv[2], depthSpec[4], normal[4], n[3];
  ScreenUv(r, uv);
  SampleSlot(r, 1, uv[0], uv[1], depthSpec);
  SampleSlot(r, 2, uv[0], uv[1], normal);
  StoredNormal(normal, n);
  float world[4], camera[4], hdr[4], boxMin[4], boxMax[4], view[3], reflected[3], sampled[4];
  WorldAlongRay(v, r, GBufferDepth(r, depthSpec), world);
  ReadVector(r, programs::kReflectionCameraPositionOffset, camera);
  ReadVector(r, programs::kReflectionProbeOffset, hdr);
  ReadVector(r, programs::kReflectionProbeOffset + 16, boxMin);
  ReadVector(r, programs::kReflectionProbeOffset + 32, boxMax);
  for (int i = 0; i < 3; ++i) view[i] = world[i] - camera[i];
  Normalize3(view);
  const float along = 2.0f * Dot3(n, view);
  for (int i = 0; i < 3; ++i) reflected[i] = view[i] - along * n[i];
  MTLSampleCube(r.textures ? r.textures[0] : nullptr, MTLSamplingOf(r.samplers ? r.samplers[0] : nullptr), reflected,
                sampled);
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    color[i] = sampled[i] * hdr[0] * depthSpec[2];
    inside = inside && world[i] >= boxMin[i] && world[i] <= boxMax[i];
  }
  color[3] = inside ? 1.0f : 0.0f;
  return true;
}
// The reflections buffer into the light buffer.
bool DeferredReflectCompositeFragment(const Varyings&, const MTLKernelResources& r, float (&color)[4]) {
  float screen[4], reflection[4];
  ReadVector(r, programs::kCompositeScreenParamsOffset, screen);
  SampleSlot(r, 0, screen[0] > 0.0f ? r.position[0] / screen[0] : 0.0f,
             screen[1] > 0.0f ? r.position[1] / screen[1] : 0.0f, reflection);
  const float light[3] = {reflection[0], reflection[1], reflection[2]};
  IntoLightBuffer(r, programs::kCompositeSrcBlendOffset, light, color);
  return true;
}

// The depth-normals texture from the G-buffer: pixels without geometry (normal alpha under 0.5)
// are discarded; the world normal of target 2 into view space, the depth's bytes of target 1.
bool CombineDepthNormalsFragment(const Varyings& v, const MTLKernelResources& r, float (&color)[4]) {
  float normal[4], depth[4], world[3], n[3];
  SampleSlot(r, 1, v[1][0], v[1][1], normal);
  if (normal[3] < 0.5f) return false;
  for (int i = 0; i < 3; ++i) world[i] = normal[i] * 2.0f - 1.0f;
  Transform3By(r, 0, world, n);
  Normalize3(n);
  SampleSlot(r, 0, v[1][0], v[1][1], depth);
  color[0] = n[0] * 0.5f + 0.5f, color[1] = n[1] * 0.5f + 0.5f, color[2] = depth[0], color[3] = depth[1];
  return true;
}

// Each object's view-space normal (varying 0 xyz) and linear 0..1 depth (w).
void DepthNormalsVertex(const Attributes& a, const MTLKernelResources& r, MTLKernelVertex& out) {
  ClearVertex(out);
  TransformBy(r, programs::kMvpOffset, a[0], out.position);
  Transform3By(r, programs::kDepthNormalsInverseTransposeOffset, a[1], out.varyings[0]);
  Normalize3(out.varyings[0]);
  float view[4], projection[4];
  TransformBy(r, programs::kModelViewOffset, a[0], view);
  ReadVector(r, programs::kDepthNormalsProjectionParamsOffset, projection);
  out.varyings[0][3] = -view[2] * projection[3];
}
// The normal's x and y mapped to 0..1, the depth split into a coarse and a fine byte.
bool DepthNormalsFragment(const Varyings& v, const MTLKernelResources&, float (&color)[4]) {
  float n[3] = {v[0][0], v[0][1], v[0][2]};
  Normalize3(n);
  const float depth = std::clamp(v[0][3], 0.0f, 1.0f) * 255.0f;
  color[0] = n[0] * 0.5f + 0.5f, color[1] = n[1] * 0.5f + 0.5f;
  color[2] = std::floor(depth) / 255.0f, color[3] = depth - std::floor(depth);
  return true;
}

}  // namespace

std::vector<MTLKernel> DeferredKernels() {
  return {
      {"prepass_light_directional", DeferredLightVertex, PrePassLightFragment<kDirectional, false>},
      {"prepass_light_point", DeferredLightVertex, PrePassLightFragment<kPoint, false>},
      {"prepass_light_spot", DeferredLightVertex, PrePassLightFragment<kSpot, false>},
      {"prepass_light_directional_hdr", DeferredLightVertex, PrePassLightFragment<kDirectional, true>},
      {"prepass_light_point_hdr", DeferredLightVertex, PrePassLightFragment<kPoint, true>},
      {"prepass_light_spot_hdr", DeferredLightVertex, PrePassLightFragment<kSpot, true>},
      {"deferred_light_directional", DeferredLightVertex, DeferredLightFragment<kDirectional>},
      {"deferred_light_point", DeferredLightVertex, DeferredLightFragment<kPoint>},
      {"deferred_light_spot", DeferredLightVertex, DeferredLightFragment<kSpot>},
      {"deferred_final", DeferredFinalVertex, DeferredFinalFragment},
      {"deferred_reflect", DeferredLightVertex, DeferredReflectFragment},
      {"deferred_reflect_composite", DeferredLightVertex, DeferredReflectCompositeFragment},
      {"combine_depth_normals", UvVertex, CombineDepthNormalsFragment},
      {"depth_normals", DepthNormalsVertex, DepthNormalsFragment},
  };
}

}  // namespace metal_kernels
