#pragma once
// The small textures no asset provides: neutral defaults for unbound shader textures, lookup
// tables computed from formulas (attenuation, halo, grey ramp, specular lookup), a
// random-rotation tile and level-of-detail dither masks. Made once, after the graphics device
// starts; they fill the device's built-in texture bindings.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture;
class Texture2D;

namespace BuiltinTextures {

/// Makes every built-in texture the first time it runs; nothing afterwards.
void CreateAll();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Texture* GetBlackCubeTexture();
/// The named built-in texture, or null (before CreateAll, or when the device made none).
Texture* Find(const char* name);
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
/// The default texture id of a texture dimension (0 to 5); 0 for dimensions 0 and 1.
TextureID GetDefaultTextureID(int32_t dimension);

}  // namespace BuiltinTextures
