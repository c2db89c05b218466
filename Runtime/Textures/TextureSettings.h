#pragma once
// The sampling settings every texture carries ("GLTextureSettings": filter, anisotropy, mip
// bias, wrap), the process-wide anisotropy limits that follow the quality level, and how the
// settings reach the device.

#include <cstdint>

class GfxDevice;

struct GLTextureSettings {
  int32_t filterMode = 1;  // 0 point, 1 bilinear, 2 trilinear
  int32_t aniso = 1;       // 0 and 1: no anisotropic filtering
  float mipBias = 0.0f;
  int32_t wrapMode = 0;  // 0 repeat, 1 clamp

  void Reset() { *this = GLTextureSettings(); }
  /// Clamps the filter mode into 0-2 and the wrap mode into 0-1, without a message.
  void CheckConsistency();
  /// 1 without anisotropy or with point filtering, else the level held in the global limits.
  int32_t GetEffectiveAnisoLevel() const;
  void ApplyOnDevice(GfxDevice& device, uint32_t textureId, int32_t dimension, bool hasMipMaps, int32_t colorSpace,
                     int32_t shadowSamplingMode) const;
  /// The same on the device that uploads use; nothing without a device.
  void Apply(uint32_t textureId, int32_t dimension, bool hasMipMaps, int32_t colorSpace,
             int32_t shadowSamplingMode) const;

  static const char* GetTypeString() { return "GLTextureSettings"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(filterMode, "m_FilterMode");
    transfer.Transfer(aniso, "m_Aniso");
    transfer.Transfer(mipBias, "m_MipBias");
    transfer.Transfer(wrapMode, "m_WrapMode");
  }
};

/// Stores the limits; logs "gUserMinAniso < 1" and "gUserMaxAniso > 16" but keeps them.
void SetGlobalAnisoLimits(int32_t minimum, int32_t maximum);
void GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum);
/// The quality level's anisotropic mode: 0 gives limits (1, 1), 2 gives (9, 16), others
/// (1, 16). True when the mode was applied (it differed, or force), so that every texture
/// pushes its sampling settings again.
bool SetAnisotropicFilteringMode(int32_t mode, bool force);
int32_t GetAnisotropicFilteringMode();
