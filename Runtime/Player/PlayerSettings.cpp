/*
 * Ties the stored player configuration to the engine. One field list, PlayerSettingsFields.inc, is
 * expanded with different macros for members, resets and serialization, which keeps the three in
 * step. Once loaded, the settings pass on the desired colour space, and the default cursor follows
 * then or at class post-initialisation, depending on whether a graphics device exists.
 */
#include "Runtime/Player/PlayerSettings.h"

#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/Transfers.h"

PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::InitializeClass() {
  // The first name is the old one, the second the current one, so data stored under the old name
  // still reaches its field.
  RegisterRenamedSerializedField("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
  RegisterRenamedSerializedField("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
  RegisterRenamedSerializedField("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
  RegisterRenamedSerializedField("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
  RegisterRenamedSerializedField("PlayerSettings", "enableHWStatistics", "submitAnalytics");
}

void PlayerSettings::PostInitializeClass() {
  // Catches settings that were loaded before the graphics device, when OnLoadComplete had to leave
  // the cursor out.
  if (const PlayerSettings* settings = FindPlayerSettings()) settings->ApplyDefaultCursor();
}

void PlayerSettings::ApplyDefaultCursor() const { SetDefaultCursor(defaultCursor.Dereference(), cursorHotspot); }

// Clamps a copy, so the result doesn't depend on CheckConsistency having run: a stored 5 counts as
// 1 and asks for linear, -1 counts as 0 and asks for gamma.
void PlayerSettings::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // The device decides the active colour space when it starts, from this wish and its sRGB support.
  SetDesiredColorSpace(std::clamp(m_ActiveColorSpace, 0, 1) == 1 ? kLinearColorSpace : kGammaColorSpace);
  if ((mode == 1 || mode == 2) && HasMainGfxDevice()) ApplyDefaultCursor();
}

void PlayerSettings::CheckConsistency() {
  Super::CheckConsistency();
  m_RenderingPath = std::clamp(m_RenderingPath, 0, 3);
  m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

void PlayerSettings::ResetToDefaults() {
  Super::ResetToDefaults();
// Entries whose reset flag is false keep their current value here; their default applies only at
// construction, through the member initialisers.
#define VELTO_PLAYER_SETTING(Type, member, name, defaultValue, align, reset) \
  if constexpr (reset) member = defaultValue;
#include "Runtime/Player/PlayerSettingsFields.inc"
#undef VELTO_PLAYER_SETTING
}

bool PlayerSettings::GetAutoRotationAllowed(uint32_t orientation) const {
  switch (orientation) {
    case 0: return allowedAutorotateToPortrait;
    case 1: return allowedAutorotateToPortraitUpsideDown;
    // Right comes before left: 2 is landscape right, 3 is landscape left.
    case 2: return allowedAutorotateToLandscapeRight;
    case 3: return allowedAutorotateToLandscapeLeft;
    default: ErrorString("orientation out of range"); return false;
  }
}

int32_t PlayerSettings::GetActiveColorSpace() const {
  const GpuCapabilities& caps = GetGpuCapabilities();
  // Both abilities are needed: with sRGB textures but no sRGB render targets, a stored 1 is still
  // reported as 0.
  return caps.hasSRGBTextures && caps.hasSRGBRenderTargets ? m_ActiveColorSpace : 0;
}

// The base class's data goes first, then the fields in list order, with padding after those
// flagged align. Reordering, renaming or realigning entries therefore changes the stored layout.
template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(8);
#define VELTO_PLAYER_SETTING(Type, member, name, defaultValue, align, reset) \
  transfer.Transfer(member, name);                                           \
  if constexpr (align) transfer.Align();
#include "Runtime/Player/PlayerSettingsFields.inc"
#undef VELTO_PLAYER_SETTING
}

// The slot may hold another class (a damaged file, a test): the finders check.
PlayerSettings& GetPlayerSettings() { return *FindPlayerSettings(); }
PlayerSettings* FindPlayerSettings() {
  // An object of another class becomes null here. GetPlayerSettings dereferences this result
  // directly, so code that may run before loading should use this finder and test it.
  return dynamic_object_cast<PlayerSettings>(FindManagerBySlot(kPlayerSettingsSlot));
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(PlayerSettings)
