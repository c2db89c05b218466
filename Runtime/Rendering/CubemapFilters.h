#pragma once
// GPU post-processing of cube render textures for reflection probes: full-face quads drawn with
// the built-in "Hidden/CubeBlend", "Hidden/CubeCopy" and "Hidden/CubeBlur" shaders into chosen
// faces and mips, a blend of two cubemaps into a third, and a blurred mip chain built by
// ping-ponging between two cube render textures, optionally finished with a chain whose blur
// grows with the mip level. Main thread.

#include <cstdint>

#include "Runtime/ShaderValues/ShaderPropertySheet.h"

class GfxDevice;
class Object;

/// One operation's pass state: the material set up, and the per-draw values.
struct CubeBlitPass {
  explicit CubeBlitPass(GfxDevice& gfxDevice) : device(&gfxDevice) {}
  void SetMaterial(Object& newMaterial);
  Object* material = nullptr;
  int32_t passIndex = 0;
  ShaderPropertySheet properties{kMemShader};
  GfxDevice* device;
};

/// The first quad's depth, 1 - 1/65536.
constexpr float kCubeQuadFirstDepth = 0.99998474f;

/// Draws one face of one mip of the destination with the pass's values.
void DrawCubeFaceQuad(GfxDevice& device, CubeBlitPass& pass, Object& destination, int32_t mip, int32_t face, float z);
/// Blends A and B into every face and mip of D by t (clamped to 0..1); false without the shader.
bool CubemapBlend(Object* textureA, Object* textureB, Object& destination, float t);
/// Blurs the mips of S (ping-ponging with D); -1 when a texture or shader is missing, else 0 or 1.
int32_t CubemapBlurChain(Object* source, Object* destination, bool skipCopy, uint32_t faceMask,
                         uint32_t firstBlurredMip, uint32_t lastMip, bool finishWithRoughnessChain);
/// The level the roughness chain samples for mip u of an n-texel cubemap.
float GetRoughnessChainLevel(int32_t size, int32_t mip);
/// The four direction vectors of a face's quad corners (0,0), (1,0), (1,1), (0,1).
const float (&GetCubeFaceCorners(int32_t face))[4][3];
