// The deferred and light pre-pass shaders' kernels against values worked out by hand from each
// shader's GLSL program, on one-texel buffers under identity matrices: the pixel's ray is the
// quad corner's (0, 0, 1), so the point lies at (0, 0, depth), seen by a camera at the origin,
// with the stored normal (0, 0, -1) facing it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/StandInPrograms.h"

namespace {
namespace programs = metal_stand_in;

class DeferredKernels : public ::testing::Test {
 protected:
  void TearDown() override {
    for (MTLTexture* t : textures) t->release();
    device->release();
  }
  // A one-texel texture of the format holding the values (four floats, or a depth).
  MTLTexture* Texel(MTLPixelFormat format, std::vector<float> values, MTLTextureType type = MTLTextureType2D) {
    MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
    d->width = 1, d->height = 1, d->pixelFormat = format, d->textureType = type;
    MTLTexture* t = device->newTextureWithDescriptor(d);
    d->release();
    const uint64_t faces = type == MTLTextureTypeCube ? 6 : 1;
    for (uint64_t face = 0; face < faces; ++face) {
      std::vector<uint8_t> bytes(16);
      if (format == MTLPixelFormatRGBA8Unorm) {
        // A cube's faces: red a tenth of the face's index, green and blue the values given.
        const float texel[4] = {0.1f * float(face), values[1], values[2], 1};
        MTLEncodePixel(format, texel, bytes.data());
      } else {
        std::memcpy(bytes.data(), values.data(), values.size() * 4);
      }
      t->replaceRegion({{0, 0, 0}, {1, 1, 1}}, 0, face, bytes.data(), 16, 16);
    }
    textures.push_back(t);
    return t;
  }
  // The program's constants of both stages, zeroed, with identity matrices and the quad's flag.
  void Constants(const char* kernel) {
    program = programs::FindProgram(kernel);
    ASSERT_NE(program, nullptr);
    vertex.assign(program->vertex.constantBytes / 4, 0.0f);
    fragment.assign(program->fragment.constantBytes / 4, 0.0f);
    for (const programs::Constant& c : program->vertex.constants)
      if (c.name && c.kind == programs::kConstantMatrix)
        for (size_t i = 0; i < 4; ++i) vertex[c.offset / 4 + 5 * i] = 1.0f;
    for (const programs::Constant& c : program->fragment.constants)
      if (c.name && c.kind == programs::kConstantMatrix)
        for (size_t i = 0; i < 4; ++i) fragment[c.offset / 4 + 5 * i] = 1.0f;
    if (program->vertex.constantBytes > programs::kLightAsQuadOffset) vertex[programs::kLightAsQuadOffset / 4] = 1.0f;
  }
  static void Put(std::vector<float>& to, size_t offset, std::initializer_list<float> values) {
    std::copy(values.begin(), values.end(), to.begin() + long(offset / 4));
  }
  // Runs the kernel on a vertex at `position` with normal (or corner ray) `normal` (uv 0.5, 0.5),
  // the fragment at the centre of the one-pixel screen; false when it discards.
  bool Run(const char* kernel, std::vector<MTLTexture*> bound, float (&color)[4], const float (&position)[4] = kOrigin,
           const float (&normal)[4] = kRay) {
    const MTLKernel* k = MTLFindKernel(kernel);
    EXPECT_NE(k, nullptr);
    if (!k) return false;
    MTLKernelResources v, f;
    v.constants = reinterpret_cast<const uint8_t*>(vertex.data()), v.constantBytes = vertex.size() * 4;
    f.constants = reinterpret_cast<const uint8_t*>(fragment.data()), f.constantBytes = fragment.size() * 4;
    f.textures = bound.data();
    f.position[0] = f.position[1] = 0.5f;
    float attributes[kMTLKernelAttributes][4] = {};
    std::memcpy(attributes[0], position, sizeof position);
    std::memcpy(attributes[1], normal, sizeof normal);
    const float uv[4] = {0.5f, 0.5f, 0, 1};
    for (int i = 1; i < programs::kMaxInputs; ++i)
      if (program->inputs[i] == programs::kChannelTexCoord0) std::memcpy(attributes[i], uv, sizeof uv);
    k->vertex(attributes, v, out);
    return k->fragment(out.varyings, f, color);
  }

  static constexpr float kOrigin[4] = {0, 0, 0, 1};
  static constexpr float kRay[4] = {0, 0, 1, 0};
  MTLDevice* device = new MTLDevice();
  std::vector<MTLTexture*> textures;
  const programs::Program* program = nullptr;
  std::vector<float> vertex, fragment;
  MTLKernelVertex out;
};

// A light's share at the point: the diffuse n.l times the attenuation, and the specular highlight
// (n.h)^power times that share, for the light at `l` (towards it) and the eye along (0, 0, -1).
struct LightShare {
  float diffuse, specular;
};
LightShare ShareOf(float nl, float nh, float atten, float power) {
  return {nl * atten, std::pow(nh, power) * nl * atten};
}

// The lights of both paths at the point (0, 0, 2) of normal (0, 0, -1): a directional light
// shining along (0, -0.6, 0.8) (n.l 0.8; the half vector (0, 0.6, -1.8) over its length, so n.h
// 1.8 / sqrt(3.6)); a point light at (0, 0, 0.5) of inverse squared range 1/9, 1.5 away (n.l 1,
// 1 - 2.25 / 9 = 0.75); a spot there pointing along +z (its cone's edge 0.3 - 0.7 past 0.7, fully
// lit), or tilted to a cosine of 0.75 (smoothstep(0, 0.1, 0.05) = 0.5). The pre-pass's normals
// buffer holds the specular power 32 as 0.25; the point's depth 0.75 of the depth buffer between
// the near plane 1 and the far 3 is the eye depth 2. The LDR buffers take exp2(-light).
TEST_F(DeferredKernels, TheLightsOfBothPathsLightThePointAsTheirProgramsSay) {
  const float lightColor[3] = {0.5f, 0.25f, 1};
  const float albedo[3] = {0.5f, 1, 0.25f};
  const float tilt = std::sqrt(1 - 0.75f * 0.75f);
  const struct {
    const char* kernel;
    float position[4];
    float direction[3];
    LightShare share;
    bool hdr;
  } cases[] = {
      {"prepass_light_directional",
       {0, 0, 0, 0},
       {0, -0.6f, 0.8f},
       ShareOf(0.8f, 1.8f / std::sqrt(3.6f), 1, 32),
       false},
      {"prepass_light_directional_hdr",
       {0, 0, 0, 0},
       {0, -0.6f, 0.8f},
       ShareOf(0.8f, 1.8f / std::sqrt(3.6f), 1, 32),
       true},
      {"prepass_light_point", {0, 0, 0.5f, 1 / 9.0f}, {0, 0, 1}, ShareOf(1, 1, 0.75f, 32), false},
      {"prepass_light_point_hdr", {0, 0, 0.5f, 1 / 9.0f}, {0, 0, 1}, ShareOf(1, 1, 0.75f, 32), true},
      {"prepass_light_spot", {0, 0, 0.5f, 1 / 9.0f}, {0, 0, 1}, ShareOf(1, 1, 0.75f, 32), false},
      {"prepass_light_spot_hdr", {0, 0, 0.5f, 1 / 9.0f}, {tilt, 0, 0.75f}, ShareOf(1, 1, 0.375f, 32), true},
      {"deferred_light_directional", {0, 0, 0, 0}, {0, -0.6f, 0.8f}, ShareOf(0.8f, 1, 1, 1), true},
      {"deferred_light_directional", {0, 0, 0, 0}, {0, -0.6f, 0.8f}, ShareOf(0.8f, 1, 1, 1), false},
      {"deferred_light_point", {0, 0, 0.5f, 1 / 9.0f}, {0, 0, 1}, ShareOf(1, 1, 0.75f, 1), false},
      {"deferred_light_spot", {0, 0, 0.5f, 1 / 9.0f}, {0, 0, 1}, ShareOf(1, 1, 0.75f, 1), true},
      {"deferred_light_spot", {0, 0, 0.5f, 1 / 9.0f}, {tilt, 0, 0.75f}, ShareOf(1, 1, 0.375f, 1), false},
  };
  MTLTexture* normals = Texel(MTLPixelFormatRGBA32Float, {0.5f, 0.5f, 0, 0.25f});
  MTLTexture* depth = Texel(MTLPixelFormatDepth32Float, {0.75f});
  MTLTexture* gAlbedo = Texel(MTLPixelFormatRGBA32Float, {albedo[0], albedo[1], albedo[2], 1});
  MTLTexture* gDepth = Texel(MTLPixelFormatRGBA32Float, {0.5f, 0, 0, 0});  // 0.5 of the far plane 4
  MTLTexture* gNormal = Texel(MTLPixelFormatRGBA32Float, {0.5f, 0.5f, 0, 1});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kernel) + (c.hdr ? " HDR" : " LDR"));
    const bool prePass = std::string(c.kernel).rfind("prepass", 0) == 0;
    Constants(c.kernel);
    Put(fragment, programs::kDeferredProjectionParamsOffset, {1, 1, 3, 0.25f});
    Put(fragment, programs::kDeferredScreenParamsOffset, {1, 1, 2, 2});
    const size_t light = prePass ? programs::kPrePassLightOffset : programs::kDeferredLightOffset;
    Put(fragment, light, {c.position[0], c.position[1], c.position[2], c.position[3]});
    Put(fragment, light + 16, {c.direction[0], c.direction[1], c.direction[2], 0});
    Put(fragment, light + 32, {lightColor[0], lightColor[1], lightColor[2], 1});
    if (!prePass) Put(fragment, programs::kDeferredSrcBlendOffset, {c.hdr ? 1.0f : 2.0f});
    float color[4];
    ASSERT_TRUE(
        Run(c.kernel,
            prePass ? std::vector<MTLTexture*>{normals, depth} : std::vector<MTLTexture*>{gAlbedo, gDepth, gNormal},
            color));
    float expected[4];
    for (int i = 0; i < 3; ++i) expected[i] = lightColor[i] * c.share.diffuse * (prePass ? 1 : albedo[i]);
    expected[3] = prePass ? c.share.specular : 1;
    for (int i = 0; i < 4; ++i) {
      const float want = c.hdr || (!prePass && i == 3) ? expected[i] : std::exp2(-expected[i]);
      EXPECT_NEAR(color[i], want, 1e-5f) << "channel " << i;
    }
  }
}

// The lights' vertex: a quad hands on its corner's ray (the normal input), a light volume its
// own position in camera space (object-to-world moving it by (1, 0, 0), world-to-camera by
// (0, 0, 2)).
TEST_F(DeferredKernels, TheLightsVertexHandsOnTheCornersRayOrTheVolumesCameraPoint) {
  for (const float quad : {1.0f, 0.0f}) {
    SCOPED_TRACE(quad);
    Constants("prepass_light_point");
    vertex[programs::kLightAsQuadOffset / 4] = quad;
    Put(vertex, programs::kDeferredObjectToWorldOffset + 48, {1, 0, 0, 1});
    Put(vertex, programs::kDeferredWorldToCameraOffset + 48, {0, 0, 2, 1});
    const float position[4] = {0.5f, 0.25f, 1, 1}, ray[4] = {-1, 1, 3, 0};
    float color[4];
    Run("prepass_light_point", {}, color, position, ray);
    const float expected[3] = {quad > 0 ? -1 : 1.5f, quad > 0 ? 1 : 0.25f, 3};
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out.varyings[0][i], expected[i]) << "component " << i;
    EXPECT_FLOAT_EQ(out.position[0], 0.5f);  // through the MVP
  }
}

// The passes that finish a buffer: the final pass turns the LDR light buffer's (0.5, 0.25,
// 1/2048) into -log2 of it, (1, 2, 10) at its floor of 1/1024; the reflections take the probe's
// face along the view (0, 0, 1) reflected off the normal (0, 0, -1), -z (face 5, red 0.5, green
// 0.2, blue 0.6), times the decode value 2 and the specular intensity 0.5, with alpha 1 inside
// the box around (0, 0, 2) and 0 in one beyond it; the composite adds the reflections buffer
// (0.5, 0.25, 1) or multiplies exp2(-it) in.
TEST_F(DeferredKernels, TheFinalReflectionAndCompositePassesFinishTheirBuffers) {
  float color[4];
  Constants("deferred_final");
  Put(fragment, programs::kCompositeScreenParamsOffset, {1, 1, 2, 2});
  ASSERT_TRUE(Run("deferred_final", {Texel(MTLPixelFormatRGBA32Float, {0.5f, 0.25f, 1 / 2048.0f, 1})}, color));
  EXPECT_NEAR(color[0], 1, 1e-6f);
  EXPECT_NEAR(color[1], 2, 1e-6f);
  EXPECT_NEAR(color[2], 10, 1e-6f);
  EXPECT_EQ(color[3], 1);

  MTLTexture* cube = Texel(MTLPixelFormatRGBA8Unorm, {0, 0.2f, 0.6f, 1}, MTLTextureTypeCube);
  MTLTexture* gDepth = Texel(MTLPixelFormatRGBA32Float, {0.5f, 0, 0.5f, 0});
  MTLTexture* gNormal = Texel(MTLPixelFormatRGBA32Float, {0.5f, 0.5f, 0, 1});
  for (const float boxStart : {1.0f, 2.5f}) {
    SCOPED_TRACE(boxStart);
    Constants("deferred_reflect");
    EXPECT_EQ(program->cubeTextures, 1);  // the probe's cube, the first texture
    Put(fragment, programs::kDeferredProjectionParamsOffset, {1, 1, 4, 0.25f});
    Put(fragment, programs::kDeferredScreenParamsOffset, {1, 1, 2, 2});
    Put(fragment, programs::kReflectionProbeOffset, {2, 1, 0, 0});
    Put(fragment, programs::kReflectionProbeOffset + 16, {-1, -1, boxStart, 1});
    Put(fragment, programs::kReflectionProbeOffset + 32, {1, 1, 3, 1});
    ASSERT_TRUE(Run("deferred_reflect", {cube, gDepth, gNormal}, color));
    const float face[3] = {uint8_t(0.5f * 255 + 0.5f) / 255.0f, uint8_t(0.2f * 255 + 0.5f) / 255.0f,
                           uint8_t(0.6f * 255 + 0.5f) / 255.0f};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(color[i], face[i] * 2 * 0.5f, 1e-6f) << "channel " << i;
    EXPECT_EQ(color[3], boxStart < 2 ? 1.0f : 0.0f);
  }

  MTLTexture* reflections = Texel(MTLPixelFormatRGBA32Float, {0.5f, 0.25f, 1, 0});
  for (const float blend : {1.0f, 2.0f}) {
    SCOPED_TRACE(blend);
    Constants("deferred_reflect_composite");
    Put(fragment, programs::kCompositeScreenParamsOffset, {1, 1, 2, 2});
    Put(fragment, programs::kCompositeSrcBlendOffset, {blend});
    ASSERT_TRUE(Run("deferred_reflect_composite", {reflections}, color));
    const float light[3] = {0.5f, 0.25f, 1};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(color[i], blend < 1.5f ? light[i] : std::exp2(-light[i]), 1e-6f) << "channel " << i;
  }
}

// The depth-normals passes. Combined from the G-buffer: the world normal (0, 1, 0) turned by a
// view matrix of a quarter turn about z into (-1, 0, 0), mapped to (0, 0.5), beside the depth's
// bytes (0.3, 0.6); a pixel whose normal's alpha is under 0.5 had no geometry and is discarded.
// Drawn per object: the view normal (0.6, 0, -0.8) mapped to (0.8, 0.5), the view depth 2 over the
// far plane 8 (0.25) split into 63 / 255 and 0.75.
TEST_F(DeferredKernels, TheDepthNormalsPassesPackTheViewNormalAndTheDepth) {
  float color[4];
  MTLTexture* depth = Texel(MTLPixelFormatRGBA32Float, {0.3f, 0.6f, 0, 0});
  for (const float alpha : {1.0f, 0.25f}) {
    SCOPED_TRACE(alpha);
    Constants("combine_depth_normals");
    Put(fragment, 0, {0, 1, 0, 0, -1, 0, 0, 0});
    const bool kept = Run("combine_depth_normals", {depth, Texel(MTLPixelFormatRGBA32Float, {0.5f, 1, 0.5f, alpha})},
                          color, kOrigin, kOrigin);
    EXPECT_EQ(kept, alpha > 0.5f);
    if (!kept) continue;
    const float expected[4] = {0, 0.5f, 0.3f, 0.6f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(color[i], expected[i], 1e-6f) << "channel " << i;
  }

  Constants("depth_normals");
  Put(vertex, programs::kDepthNormalsProjectionParamsOffset, {1, 1, 8, 1 / 8.0f});
  const float position[4] = {0, 0, -2, 1}, normal[4] = {0.6f, 0, -0.8f, 0};
  ASSERT_TRUE(Run("depth_normals", {}, color, position, normal));
  const float expected[4] = {0.8f, 0.5f, 63 / 255.0f, 0.75f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(color[i], expected[i], 1e-5f) << "channel " << i;
}

// The screen-space shadow collector's split-sphere cascades: the point at eye depth 2 (depth
// 0.75 between the planes 1 and 3) lies outside the first sphere (around the camera, squared
// radius 1) and inside the second (around the point): the second cascade's map place, at depth
// 0.4 behind the map's 0.3, is in shadow, 0.3 of the light left. A first sphere that holds the
// point too picks the first cascade, at depth 0.2 in front of the map: lit. Beyond every sphere
// (the others of squared radius 0) the point is lit.
TEST_F(DeferredKernels, TheShadowCollectorTakesTheFirstSplitSphereHoldingThePoint) {
  MTLTexture* depth = Texel(MTLPixelFormatDepth32Float, {0.75f});
  MTLTexture* map = Texel(MTLPixelFormatR32Float, {0.3f});
  const struct {
    float firstRadius, secondRadius;
    float shade;
  } cases[] = {{1, 1, 0.3f}, {9, 1, 1}, {1, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstRadius + 10 * c.secondRadius);
    Constants("collect_shadows_spheres");
    Put(fragment, programs::kProjectionParamsOffset, {1, 1, 3, 1 / 3.0f});
    // Each cascade's matrix maps every point to one place of the map: (0.5, 0.5) at its depth.
    for (size_t i = 0; i < 4; ++i) {
      std::fill_n(fragment.begin() + long((programs::kCascadeShadowOffset + 64 * i) / 4), 16, 0.0f);
      Put(fragment, programs::kCascadeShadowOffset + 64 * i + 48, {0.5f, 0.5f, i == 0 ? 0.2f : 0.4f, 1});
    }
    Put(fragment, programs::kSplitSpheresOffset, {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0});
    Put(fragment, programs::kSplitSqRadiiOffset, {c.firstRadius, c.secondRadius, c.secondRadius, c.secondRadius});
    Put(fragment, programs::kCollectShadowDataOffset, {0.3f, 0, 0, 0});
    float color[4];
    ASSERT_TRUE(Run("collect_shadows_spheres", {depth, map}, color));
    for (float channel : color) EXPECT_NEAR(channel, c.shade, 1e-6f);
  }
}

}  // namespace
