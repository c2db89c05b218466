/*
 * Turns a texture's sampling settings into device parameters, bounding anisotropy by process-wide
 * limits. Apply finds the device and ApplyOnDevice fills and sends the parameters, reading the
 * limits at that moment. Changing the mode or limits therefore doesn't touch parameters already
 * sent; textures must be applied again.
 */
#include "Runtime/Textures/TextureSettings.h"

#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace {
// These starting values agree with each other: mode 1 stands for limits 1 and 16.
int32_t s_MinAniso = 1, s_MaxAniso = 16, s_AnisoMode = 1;
}  // namespace

void GLTextureSettings::CheckConsistency() {
  filterMode = std::clamp(filterMode, 0, 2);
  wrapMode = std::clamp(wrapMode, 0, 1);
}

int32_t GLTextureSettings::GetEffectiveAnisoLevel() const {
  // Tested before the minimum, so level 0 and point filtering stay at 1 even when the limits are 9
  // and 16; level 2 would then rise to 9.
  if (aniso == 0 || filterMode == 0) return 1;
  if (aniso < s_MinAniso) return s_MinAniso;
  return std::min(aniso, s_MaxAniso);
}

void GLTextureSettings::ApplyOnDevice(GfxDevice& device, uint32_t textureId, int32_t dimension, bool hasMipMaps,
                                      int32_t colorSpace, int32_t shadowSamplingMode) const {
  GfxTextureParams params;
  params.texture = TextureID(int32_t(textureId));
  params.dimension = dimension;
  params.filter = filterMode;
  params.wrap = wrapMode;
  params.anisoLevel = GetEffectiveAnisoLevel();
  params.hasMipMap = hasMipMaps ? 1 : 0;
  params.srgbDecode = colorSpace;
  params.mipBias = mipBias;
  params.compareMode = shadowSamplingMode;
  device.SetTextureParams(params);
}

void GLTextureSettings::Apply(uint32_t textureId, int32_t dimension, bool hasMipMaps, int32_t colorSpace,
                              int32_t shadowSamplingMode) const {
  if (GfxDevice* device = GetMainGfxDeviceForUploads())
    ApplyOnDevice(*device, textureId, dimension, hasMipMaps, colorSpace, shadowSamplingMode);
}

void SetGlobalAnisoLimits(int32_t minimum, int32_t maximum) {
  s_MinAniso = minimum, s_MaxAniso = maximum;
  if (minimum <= 0) ErrorString("gUserMinAniso < 1");
  if (maximum > 16) ErrorString("gUserMaxAniso > 16");
}

void GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum) { minimum = s_MinAniso, maximum = s_MaxAniso; }

bool SetAnisotropicFilteringMode(int32_t mode, bool force) {
  // An unchanged mode leaves limits set directly through SetGlobalAnisoLimits in place; force
  // overwrites them with the mode's own pair.
  if (mode == s_AnisoMode && !force) return false;
  s_AnisoMode = mode;
  if (mode == 0)
    SetGlobalAnisoLimits(1, 1);
  else if (mode == 2)
    SetGlobalAnisoLimits(9, 16);
  else
    SetGlobalAnisoLimits(1, 16);
  return true;
}

int32_t GetAnisotropicFilteringMode() { return s_AnisoMode; }
