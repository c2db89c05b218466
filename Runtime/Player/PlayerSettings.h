#pragma once
// The project-wide configuration of the player (manager slot 0): the application's identity,
// screen and orientation defaults, rendering path and colour space, switches the platform layer,
// audio and statistics read, and the settings of other platforms, kept so that the stored object
// reads and writes in full. Read once from "globalgamemanagers"; nothing changes it at run time.
// Main thread only.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/PPtr.h"

inline constexpr char kTexture2DPPtrTypeName[] = "PPtr<Texture2D>";
using Texture2DReference = PPtrByClassID<kTexture2DClassID, kTexture2DPPtrTypeName>;

/// Which aspect ratios the standalone resolution dialog offers (all five by default).
struct AspectRatios {
  bool ratio4x3 = true;
  bool ratio5x4 = true;
  bool ratio16x10 = true;
  bool ratio16x9 = true;
  bool others = true;

  static const char* GetTypeString() { return "AspectRatios"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    transfer.Transfer(others, "Others");
    transfer.Align();
  }
};

using PreloadedAssets = dynamic_array<PPtr<Object>>;

class PlayerSettings : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)

 public:
  PlayerSettings(MemoryLabel label, ObjectCreationMode mode);
  ~PlayerSettings() override;

  /// Registers the old names of renamed fields.
  static void InitializeClass();
  /// Hands the default cursor to the engine once graphics exist.
  static void PostInitializeClass();

  void OnLoadComplete(int32_t mode) override;
  /// Clamps the rendering path into 0..3 and the colour space into 0..1, silently.
  void CheckConsistency() override;
  void ResetToDefaults() override;
  void OnReset() override {}

  /// Orientations 0-3; any other logs "orientation out of range" and answers false.
  bool GetAutoRotationAllowed(uint32_t orientation) const;
  /// The stored colour space where the device reads and writes sRGB, gamma (0) otherwise.
  int32_t GetActiveColorSpace() const;
  int32_t GetMobileRenderingPath() const { return m_MobileRenderingPath; }
  bool GetSubmitAnalytics() const { return submitAnalytics; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

#define VELTO_PLAYER_SETTING(Type, member, name, defaultValue, align, reset) Type member = defaultValue;
#include "Runtime/Player/PlayerSettingsFields.inc"
#undef VELTO_PLAYER_SETTING

 private:
  void ApplyDefaultCursor() const;
};

/// The settings in slot 0; only after the global managers are loaded.
PlayerSettings& GetPlayerSettings();
/// Null while the settings are not loaded.
PlayerSettings* FindPlayerSettings();
