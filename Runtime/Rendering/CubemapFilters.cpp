/*
 * Draws blended, copied and blurred images into the faces and mips of cube render textures, one
 * full-face quad at a time. CubemapBlend and CubemapBlurChain both go through DrawCubeFaceQuad,
 * which sends the values held in a CubeBlitPass and then empties them, so callers fill them again
 * before every quad. The blur chain alternates between two cubemaps, leaving odd mips in the
 * destination and even ones in the source, then copies levels across so that the source ends up
 * with the finished chain. Material ids and property ids persist between calls.
 */
#include "Runtime/Rendering/CubemapFilters.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Rendering/EffectGeometry.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

int32_t s_BlendMaterial = 0;
int32_t s_BlurMaterial = 0;
int32_t s_CopyMaterial = 0;

struct CubeNames {
  int32_t mainTex = FastPropertyName::IdForName("_MainTex");
  int32_t texel = FastPropertyName::IdForName("_Texel");
  int32_t level = FastPropertyName::IdForName("_Level");
  int32_t scale = FastPropertyName::IdForName("_Scale");
  int32_t radius = FastPropertyName::IdForName("_Radius");
  int32_t texA = FastPropertyName::IdForName("_TexA");
  int32_t texB = FastPropertyName::IdForName("_TexB");
  int32_t value = FastPropertyName::IdForName("_value");
};
// The function-local static puts off the name lookups until the first call, instead of running
// them during static initialisation.
const CubeNames& Names() {
  static const CubeNames names;
  return names;
}

constexpr float kDepthStep = 1.0f / 65536.0f;
constexpr int32_t kFilterPoint = 0;
constexpr int32_t kFilterTrilinear = 2;

// Only the width is needed because cube faces are square. It starts at 0, and a width of 0 makes
// the mip loops of the callers do nothing.
int32_t WidthOf(Object& texture) {
  int32_t width = 0, height = 0;
  GetCameraServices().GetRenderTextureSize(texture, width, height);
  return width;
}

/// Draws one face of every masked face with the copy material reading `from` at `level`.
void CopyFaces(CubeBlitPass& pass, Object& copy, Object& from, Object& into, int32_t mip, float level, uint32_t mask,
               float& z) {
  // Bit n of the mask selects face n, so 0x3F draws all six. The level and texture are set inside
  // the loop because each draw clears the sheet, and z drops by one step per quad so that no two
  // share a depth.
  for (int32_t face = 0; face < 6; ++face) {
    if (!(mask & (1u << face))) continue;
    pass.SetMaterial(copy);
    pass.properties.SetTextureId(Names().mainTex, from.GetInstanceID(), kTexDimCube);
    pass.properties.SetFloat(Names().level, level);
    DrawCubeFaceQuad(*pass.device, pass, into, mip, face, z);
    z -= kDepthStep;
  }
}

}  // namespace

const float (&GetCubeFaceCorners(int32_t face))[4][3] {
  static constexpr float kCorners[6][4][3] = {
      {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
      {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
      {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
  };
  // Clamping keeps an out-of-range face inside the table: -1 gives face 0 and 9 gives face 5.
  return kCorners[std::clamp(face, 0, 5)];
}

void CubeBlitPass::SetMaterial(Object& newMaterial) {
  // The pass is set up only when the material changes, so a run of quads with one material pays
  // for it once. The test compares addresses, so a later change to the same material's values does
  // not trigger a new setup.
  if (material == &newMaterial) return;
  material = &newMaterial;
  passIndex = 0;
  if (MaterialServices* materials = GetMaterialServices())
    materials->SetMaterialPass(newMaterial, 0, GetGlobalShaderProperties());
}

void DrawCubeFaceQuad(GfxDevice& device, CubeBlitPass& pass, Object& destination, int32_t mip, int32_t face, float z) {
  // The target must be bound first, because the clear and the quad below both act on the active
  // face and mip.
  GetCameraServices().SetActiveRenderTexture(&destination, mip, face);
  if (GetGpuCapabilities().usesLoadStoreActions)
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
  SetUnitSquareOrthoProjection(1, device, -1.0f, 100.0f);
  // The device takes a copy, so the sheet can be cleared at once and nothing leaks into the next
  // quad. Clearing before the copy would send an empty sheet.
  device.SetShaderPropertiesCopied(pass.properties);
  pass.properties.Clear(true);
  const float(&corners)[4][3] = GetCubeFaceCorners(face);
  // Quad corners (0,0), (0,1), (1,1), (1,0) with their direction vectors.
  static constexpr int32_t kOrder[4] = {0, 3, 2, 1};
  // The corner table runs (0,0), (1,0), (1,1), (0,1) while the quad runs the other way round, so
  // kOrder maps one to the other. Position (0,1) at i = 1 takes corner 3, which on face 0 is the
  // direction (1, -1, 1).
  static constexpr float kPositions[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  device.BeginImmediateGeometry(kPrimitiveQuads);
  for (int32_t i = 0; i < 4; ++i) {
    const float* d = corners[kOrder[i]];
    device.SetImmediateTexCoordAllUnits(d[0], d[1], d[2]);
    device.AddImmediateVertex(kPositions[i][0], kPositions[i][1], z);
  }
  device.EndImmediateGeometry();
}

bool CubemapBlend(Object* textureA, Object* textureB, Object& destination, float t) {
  GfxDevice* device = GetMainGfxDevice();
  Object* material = GetBuiltinEffectMaterial(s_BlendMaterial, "Hidden/CubeBlend");
  if (!material || !device) return false;
  MaterialServices& materials = *GetMaterialServices();
  materials.SetMaterialTexture(*material, Names().texA, textureA);
  materials.SetMaterialTexture(*material, Names().texB, textureB);
  materials.SetMaterialFloat(*material, Names().value, std::clamp(t, 0.0f, 1.0f));
  CubeBlitPass pass(*device);
  pass.SetMaterial(*material);
  const int32_t width = WidthOf(destination);
  // Runs down to the one-texel mip: a width of 128 gives mips 0 to 7, which is 48 quads. The
  // shader receives the mip number as the level to read, so each mip is blended from the same
  // level of A and B.
  for (int32_t mip = 0; (width >> mip) > 0; ++mip)
    for (int32_t face = 0; face < 6; ++face) {
      pass.properties.SetFloat(Names().level, float(mip));
      DrawCubeFaceQuad(*device, pass, destination, mip, face, kCubeQuadFirstDepth);
    }
  GetCameraServices().SetActiveRenderTexture(nullptr, 0, -1);
  return true;
}

// Turns a mip into a fractional level by finding the power of two at or below c and interpolating
// towards the next one. For size 128 and mip 3, c = 0.5^1.9 * 256, about 68.6, so e = 6 and the
// level is 5 + 4.6/64, about 5.07. The one-texel mip gives 7 directly, and mip 0 gives -1 because
// c is 0.
float GetRoughnessChainLevel(int32_t size, int32_t mip) {
  const int32_t t = size >> mip;
  if (t == 1) return 7.0f;
  const float b = float(mip / 6.0);
  const double c = std::pow(double(b), 1.9) * double(size) * 2.0;
  for (int32_t e = 8; e >= 0; --e) {
    const double low = std::ldexp(1.0, e);
    if (low <= c) return float((e - 1) + (c - low) / (std::ldexp(1.0, e + 1) - low));
  }
  return -1.0f;
}

int32_t CubemapBlurChain(Object* source, Object* destination, bool skipCopy, uint32_t faceMask,
                         uint32_t firstBlurredMip, uint32_t lastMip, bool finishWithRoughnessChain) {
  GfxDevice* device = GetMainGfxDevice();
  if (!source || !destination || !device) return -1;
  Object* blur = GetBuiltinEffectMaterial(s_BlurMaterial, "Hidden/CubeBlur");
  Object* copy = GetBuiltinEffectMaterial(s_CopyMaterial, "Hidden/CubeCopy");
  if (!blur || !copy) return -1;
  CameraServices& services = GetCameraServices();
  services.SetTextureFilterMode(*source, kFilterPoint);
  services.SetTextureFilterMode(*destination, kFilterPoint);

  DeviceMatrixState savedMatrices(*device);
  // A frame is opened only when the caller has none, and only that one is ended below. The early
  // returns come before this point, so none of them leaves a frame open.
  const bool beganFrame = !device->IsInsideFrame();
  if (beganFrame) {
    device->BeginFrame();
    (void)device->CanRenderFrame();
  }
  CubeBlitPass pass(*device);
  Object& S = *source;
  Object& D = *destination;
  const bool distinct = source != destination;
  const int32_t n = WidthOf(S);
  float z = kCubeQuadFirstDepth;
  bool lastWasOneTexel = false;
  if (n >= 2) {
    int32_t c = n / 2;
    float texel = 1.0f / float(c);
    for (uint32_t i = 1; c > 0; ++i, c /= 2, texel *= 2.0f) {
      // Mips past lastMip are skipped without touching lastWasOneTexel, which therefore stays
      // false unless the range reaches the one-texel mip.
      if (i > lastMip) continue;
      if (i < firstBlurredMip) {
        // Seeds the alternation. An even first blurred mip reads its predecessor from D, which
        // holds nothing of it yet: with firstBlurredMip 2, mip 1 is copied from S to D here. An
        // odd first mip reads S and needs no copy.
        if (distinct && i == firstBlurredMip - 1 && (i & 1u) && !skipCopy)
          CopyFaces(pass, *copy, S, D, int32_t(i), float(firstBlurredMip - 1), faceMask, z);
      } else {
        for (int32_t face = 0; face < 6; ++face) {
          if (!(faceMask & (1u << face))) continue;
          pass.SetMaterial(*blur);
          // Each mip reads the previous level from the texture that level was written to: mip 1
          // goes from S to D, mip 2 from D to S, mip 3 from S to D.
          Object& from = (i & 1u) ? S : D;
          Object& into = (i & 1u) ? D : S;
          pass.properties.SetFloat(Names().texel, texel);
          pass.properties.SetFloat(Names().scale, 1.0f);
          pass.properties.SetFloat(Names().radius, 3.0f);
          pass.properties.SetFloat(Names().level, float(i - 1));
          pass.properties.SetTextureId(Names().mainTex, from.GetInstanceID(), kTexDimCube);
          DrawCubeFaceQuad(*device, pass, into, int32_t(i), face, z);
          z -= kDepthStep;
        }
      }
      lastWasOneTexel = c == 1;
    }
  }

  int32_t result = 0;
  if (lastWasOneTexel && finishWithRoughnessChain) {
    // Completes D before it is sampled. Even mips and those below the first blurred one live in S,
    // while the blurred odd mips are already in D.
    for (int32_t j = 0; (n >> j) > 0; ++j)
      if (uint32_t(j) < firstBlurredMip || (j & 1) == 0) CopyFaces(pass, *copy, S, D, j, float(j), faceMask, z);
    // The roughness levels are fractional, so D needs filtering between mips, not the point filter
    // set at the start.
    services.SetTextureFilterMode(D, kFilterTrilinear);
    for (int32_t u = 1; (n >> u) >= 1; ++u) CopyFaces(pass, *copy, D, S, u, GetRoughnessChainLevel(n, u), faceMask, z);
    result = (faceMask >> 5) & 1u;
  } else if (distinct && n >= 2) {
    // Only odd mips are in D, so only those go back to S. The result follows the last copy: with
    // 128 texels mip 7 is one texel and, with face 5 in the mask, gives 1. With 64 texels the odd
    // mips end at two texels and it stays 0.
    for (int32_t i = 1; (n >> i) >= 1; i += 2) {
      const int32_t e = n >> i;
      if (uint32_t(i) >= firstBlurredMip && uint32_t(i) <= lastMip) {
        CopyFaces(pass, *copy, D, S, i, float(i), faceMask, z);
        result = ((faceMask >> 5) & 1u) && e == 1 ? 1 : 0;
      }
      if (e < 4) break;
    }
  }
  services.SetActiveRenderTexture(nullptr, 0, -1);
  if (result == 1) services.SetTextureFilterMode(S, kFilterTrilinear);
  if (beganFrame) device->EndFrame();
  return result;
}
