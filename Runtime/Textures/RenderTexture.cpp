// Sections: creation and release; the active target; contents; settings; shared helpers.

#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTargetCameraServices.h"
#include "Runtime/Textures/TextureFormat.h"

namespace {

// Indexed by RenderTextureFormat value, so the entries must stay in enum order and a new format
// needs its own entry: kRTFormatRGBAFloat is 11 and reads 16 bytes. GetRenderTextureFormatBytes
// does the range check before indexing.
constexpr int32_t kFormatBytes[kRTFormatLast + 1] = {4,  4, 8, 4, 2, 2, 2,  4, 4, 8, 8,
                                                     16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
// Indexed by DepthBufferFormat. GetRenderTextureMemorySize checks for 0 to 2 before reading it.
constexpr int32_t kDepthBytes[3] = {0, 2, 4};

// Colour-surface creation flags.
constexpr uint32_t kColorHasMips = 2, kColorSRGB = 4, kColorOptionB = 0x10, kColorPlaceholder = 0x40,
                   kColorAutoMips = 0x80, kColorResolve = 0x200, kColorOptionA = 0x400;
// Depth-surface creation flags.
constexpr uint32_t kDepthShadowMap = 8, kDepthOptionFlag = 0x20, kDepthPlaceholder = 0x40;
// Set on a back-buffer colour surface whose projection is flipped.
constexpr uint32_t kBackBufferFlipsProjection = 0x800;

// A function-local static is built on first use, so the list does not depend on the initialization
// order of other globals. OnLoadComplete adds textures, OnBeforeDestroy removes them and
// ReleaseAll walks them.
ObjectList<RenderTexture>& LoadedTextures() {
  static ObjectList<RenderTexture> list;
  return list;
}

// Maps the address of a colour or depth surface to the RenderTexture that owns it. Create adds
// entries, Release erases them and OwnerOfSurface reads them. It is null before the first
// SurfaceMapOwnerCreate and after cleanup, so readers check it.
RenderSurfaceMap* s_SurfaceMap = nullptr;

// Clearing the lowest set bit leaves zero only for powers of two: 8 & 7 is 0, while 12 & 11 is 8.
// Zero and negative sizes are rejected first.
bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// The depth-only and shadow-map formats count as half class too, so the linear-filter limit for
// half targets in PushSamplingSettings also applies to them.
bool IsHalfClass(int32_t format) {
  return format == kRTFormatDepthOnly || format == kRTFormatRGBAHalf || format == kRTFormatShadowMapOnly ||
         format == kRTFormatRGHalf || format == kRTFormatRHalf;
}
bool IsFloatClass(int32_t format) {
  return format == kRTFormatRGBAFloat || format == kRTFormatRGFloat || format == kRTFormatRFloat;
}

// Depth-only: the depth formats made as depth targets when the device can.
bool IsDepthOnlyFormat(const GpuCapabilities& caps, int32_t format) {
  return (format == kRTFormatDepthOnly && caps.hasDepthTextures) ||
         (format == kRTFormatShadowMapOnly && caps.hasNativeShadowMaps);
}

// Turns the two "default" placeholders into a concrete format chosen by the device, with fixed
// fallbacks when there is no device. Other values pass through unchanged, even invalid ones, so
// callers must still check the range.
int32_t ResolveDeviceFormat(int32_t format) {
  GfxDevice* device = GetMainGfxDevice();
  if (format == kRTFormatDefaultHDR) return device ? device->GetDefaultHdrTargetFormat() : int32_t(kRTFormatRGBAHalf);
  if (format == kRTFormatDefault) return device ? device->GetDefaultTargetFormat() : int32_t(kRTFormatRGBA8);
  return format;
}

int32_t DefaultHdrFormat() {
  GfxDevice* device = GetMainGfxDevice();
  return device ? device->GetDefaultHdrTargetFormat() : int32_t(kRTFormatRGBAHalf);
}

// Back buffers belong to no texture and give null, as does a surface that is not in the map.
// Resolve surfaces are never registered, so they give null as well.
RenderTexture* OwnerOfSurface(RenderSurfaceBase* surface) {
  if (!surface || surface->backBuffer || !s_SurfaceMap) return nullptr;
  const auto found = s_SurfaceMap->Find(uintptr_t(surface));
  return found == s_SurfaceMap->End() ? nullptr : static_cast<RenderTexture*>(s_SurfaceMap->ValueAt(found));
}

// Tells every camera found that this surface is about to go. It must run while the surface still
// exists, because the cameras are handed its pointer.
void TellCamerasSurfaceGoes(RenderSurfaceBase* surface, RenderTexture& texture) {
  dynamic_array<Object*> cameras(kMemTempAlloc);
  FindObjectsOfClass(kCameraClassID, cameras, false);
  for (Object* camera : cameras) static_cast<Camera*>(camera)->OnRenderTextureReleased(surface, texture);
}

// The texture side's render-surface map and back-buffer binding, which the device layer's
// start-up and frame code call.
RenderSurfaceMap* SurfaceMapOwnerCreate() {
  // Creation is lazy and repeatable: class registration, the device hook and RenderTexture::Create
  // may each call this, and whichever comes first makes the one shared map.
  if (!s_SurfaceMap) {
    s_SurfaceMap = NewWithLabel<RenderSurfaceMap>(kMemTexture);
    s_SurfaceMap->Create(0, ~uintptr_t(0), ~uintptr_t(0) - 1);
  }
  return s_SurfaceMap;
}
void SurfaceMapOwnerDestroy() {
  DeleteWithLabel(s_SurfaceMap, kMemTexture);
  // Clearing the pointer lets OwnerOfSurface and Release skip the map after cleanup, and lets a
  // later create call build a new one.
  s_SurfaceMap = nullptr;
}
RenderSurfaceMap* SurfaceMapOwnerGet() { return s_SurfaceMap; }
void BackBufferActive(GfxDevice& device) {
  // The main device goes through SetActive so that multisample resolves, the viewport and the
  // projection flip are handled along with the binding.
  if (&device == GetMainGfxDevice()) {
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    return;
  }
  // A detached device has no render textures of its own: only its back buffer is bound.
  RenderSurfaceBase* color = device.GetScreenColorSurface();
  BindRenderTargetsFromSurfaces(device, 1, &color, device.GetScreenDepthSurface(), 0, -1, 0);
}

}  // namespace

int32_t GetRenderTextureFormatBytes(int32_t format) {
  return format >= 0 && format <= kRTFormatLast ? kFormatBytes[format] : 0;
}

// Looks at the format alone. IsDepthOnlyFormat also asks whether the device can make such a
// target, so the two can disagree on limited hardware.
bool IsDepthRenderTextureFormat(int32_t format) {
  return format == kRTFormatDepthOnly || format == kRTFormatShadowMapOnly;
}

// Colour is scaled by faces or slices, and a mip chain adds about a third; depth is counted once
// and without mips. A 256x256 RGBA8 2D target with a 4-byte depth format has 65536 texels, so
// 262144 + 262144 = 524288 bytes; with mips the colour part grows by 87381. Formats made as pure
// depth targets count no colour bytes.
int64_t GetRenderTextureMemorySize(int32_t width, int32_t height, int32_t volumeDepth, int32_t colorFormat,
                                   int32_t depthFormat, int32_t dimension, bool mipMap) {
  const GpuCapabilities& caps = GetGpuCapabilities();
  // Widening before the multiplication keeps large sizes from overflowing 32 bits.
  const int64_t texels = int64_t(width) * int64_t(height);
  const int64_t colorBytes = IsDepthOnlyFormat(caps, colorFormat) ? 0 : GetRenderTextureFormatBytes(colorFormat);
  int64_t color = colorBytes * texels;
  if (dimension == kTextureDimensionCube)
    color *= 6;
  else if (dimension == kTextureDimension3D)
    color *= volumeDepth;
  if (mipMap && caps.hasRenderTextureMipmaps) color += color / 3;
  const int64_t depth = depthFormat >= 0 && depthFormat <= 2 ? kDepthBytes[depthFormat] : 0;
  return color + depth * texels;
}

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode), m_ListNode(this) {
  m_TextureSettings.wrapMode = 1;
  // The depth id is reserved for the object's whole life, not per creation, so releasing and
  // recreating the surfaces keeps the same id. The destructor gives it back.
  m_DepthTextureId = AllocateDeviceTextureId();
}

RenderTexture::~RenderTexture() { ReleaseDeviceTextureId(m_DepthTextureId); }

void RenderTexture::InitializeClass() { SurfaceMapOwnerCreate(); }
void RenderTexture::CleanupClass() {
  LoadedTextures().Clear();
  SurfaceMapOwnerDestroy();
}

// Release comes first, since it needs the surfaces, the device statistics and the surface map
// entries of a texture that is still whole. The list node is then unlinked so that ReleaseAll
// cannot reach a destroyed object.
void RenderTexture::OnBeforeDestroy() {
  Release();
  m_ListNode.RemoveFromList();
  TextureIdMapErase(m_DepthTextureId);
  Super::OnBeforeDestroy();
}

size_t RenderTexture::EstimateMemoryUsage() const {
  const int64_t bytes = EstimateMemoryUsage64();
  // Where size_t has 32 bits, an estimate above 4 GB reports the maximum instead of wrapping to a
  // small number.
  return uint64_t(bytes) > std::numeric_limits<size_t>::max() ? std::numeric_limits<size_t>::max() : size_t(bytes);
}

int64_t RenderTexture::EstimateMemoryUsage64() const {
  return int64_t(m_AntiAliasing) * GetRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat,
                                                              m_DepthFormat, m_Dimension, m_MipMap);
}

bool RenderTexture::IsDepthOnly() const { return IsDepthOnlyFormat(GetGpuCapabilities(), m_ColorFormat); }

// The device must support render-texture mips in general and must not exclude them for this
// dimension. The answer depends on m_Dimension, so it can change when the dimension does.
bool RenderTexture::MipsAllowed(bool mipMap) const {
  const GpuCapabilities& caps = GetGpuCapabilities();
  return mipMap && caps.hasRenderTextureMipmaps &&
         !(m_Dimension == kTextureDimensionCube && caps.noCubeRenderTextureMips) &&
         !(m_Dimension == kTextureDimension3D && caps.no3DRenderTextureMips);
}

// Keeps the derived values in step with the size. The texel height comes out positive each time,
// which undoes a negative sign left by SetTexelSizeFlip. A size of zero or less gives a texel size
// of 1 instead of a division by zero.
void RenderTexture::UpdateTexelSizeAndMips(bool useMips) {
  m_TexelSizeX = m_Width > 0 ? 1.0f / float(m_Width) : 1.0f;
  m_TexelSizeY = m_Height > 0 ? 1.0f / float(m_Height) : 1.0f;
  m_MipCount = useMips ? MipLevelCount(m_Width, m_Height, 1) : 1;
}

// Brings loaded settings into a usable range before anything is created: sizes of at least 1,
// samples from 1 to 8, no mips on depth formats, square cube faces. No surfaces are made here;
// that waits for Create.
void RenderTexture::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  m_Width = std::max(m_Width, 1);
  m_Height = std::max(m_Height, 1);
  m_VolumeDepth = std::max(m_VolumeDepth, 1);
  m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
  const bool depthFormat = IsDepthRenderTextureFormat(m_ColorFormat);
  if (depthFormat) m_MipMap = false;
  // Must come before the power-of-two test below, so that the test sees the final height.
  if (m_Dimension == kTextureDimensionCube) m_Height = m_Width;
  if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && m_TextureSettings.wrapMode == 0)
    m_TextureSettings.wrapMode = 1;
  if (depthFormat) m_TextureSettings.wrapMode = 1;
  LoadedTextures().push_front(m_ListNode);
  UpdateTexelSizeAndMips(m_MipMap);
}

// The order of these calls is the stored layout, and the Align after the three bools pads the
// stream before the settings block. Dimension, volume depth and the option flags are not written,
// so a loaded texture keeps whatever the object already holds for them.
template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Width, "m_Width");
  transfer.Transfer(m_Height, "m_Height");
  transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
  transfer.Transfer(m_DepthFormat, "m_DepthFormat");
  transfer.Transfer(m_ColorFormat, "m_ColorFormat");
  transfer.Transfer(m_MipMap, "m_MipMap");
  transfer.Transfer(m_GenerateMips, "m_GenerateMips");
  transfer.Transfer(m_SRGB, "m_SRGB");
  transfer.Align();
  transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(RenderTexture)

// --- creation and release ------------------------------------------------------------------------

bool RenderTexture::Create() {
  // Create validates first and touches the device only afterwards, so the early failures leave no
  // surface to clean up. Some settings may still have been adjusted by then: the size can shrink
  // and a missing depth format can be filled in.
  const GpuCapabilities& caps = GetGpuCapabilities();
  GfxDevice* device = GetMainGfxDevice();
  if (!caps.hasRenderTextures || !device) return false;
  if (IsCreated()) return true;
  const int32_t id = GetInstanceID();
  auto fail = [id](const char* message) {
    ErrorStringObject(message, id);
    return false;
  };
  if (m_Width < 1 || m_Height < 1) return fail("RenderTexture.Create failed: width & height must be larger than 0");
  const bool cube = m_Dimension == kTextureDimensionCube;
  if (cube && (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height) || m_Width != m_Height))
    return fail("RenderTexture.Create failed: cube maps must be power of two and width must match height");
  // An unsupported power-of-two size is halved on both sides until the device accepts it, for
  // example 8192x1024 to 4096x512. The new size is written to the members, so the getters report
  // what was really made. Other sizes are refused instead of being scaled.
  while (!device->IsRenderTargetSizeSupported(m_Width, m_Height, m_ColorFormat, 0)) {
    if (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height))
      return fail("RenderTexture.Create failed: requested size is too large.");
    if (caps.maxRenderTextureSize <= 3) return fail("RenderTexture.Create failed: maxRenderTextureSize is too small");
    m_Width = std::max(m_Width / 2, 4);
    m_Height = std::max(m_Height / 2, 4);
  }
  // The device format is kept in a local and m_ColorFormat stays as requested, so a default format
  // is resolved afresh on each creation. In the test below, the range checks must stand before the
  // support table is indexed.
  const int32_t format = ResolveDeviceFormat(m_ColorFormat);
  // Stored settings are untrusted: formats out of range are refused like unsupported ones.
  if (m_ColorFormat < 0 || m_ColorFormat > kRTFormatLast || format < 0 || format > kRTFormatLast ||
      !caps.renderTextureFormatSupport[format] || m_DepthFormat < kDepthFormatNone ||
      m_DepthFormat > kDepthFormatStencil)
    return fail("RenderTexture.Create failed: format unsupported.");
  const bool pot = IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height);
  if (!pot && caps.npotSupportRT == kNPOTNone)
    return fail("RenderTexture.Create failed: non-power-of-two sizes not supported.");
  if (cube && (!caps.hasRenderToCubemap || IsDepthRenderTextureFormat(m_ColorFormat)))
    return fail("RenderTexture.Create failed: cubemap not supported.");
  if (m_Dimension == kTextureDimension3D && (!caps.has3DTextures || !caps.hasRenderTo3D))
    return fail("RenderTexture.Create failed: volume texture not supported.");
  const bool depthOnly = IsDepthOnly();
  // A depth-only texture keeps its contents in the depth surface, so it cannot do without a depth
  // format.
  if (depthOnly && m_DepthFormat == kDepthFormatNone) {
    EmitLogEntry(
        "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit "
        "depth buffer.",
        0, "", 0, kLogModeWarning, id, 0, 0);
    m_DepthFormat = kDepthFormat16;
  }
  // Whether mips are really used is settled below, once the sample count is known.
  const bool mipsAllowed = MipsAllowed(m_MipMap);

  // Samples: halve while the format's or the depth format's mask lacks the count.
  int32_t samples = std::clamp(m_AntiAliasing, 1, 8);
  if (caps.hasMultisample && samples >= 2 && m_Dimension == kTextureDimension2D) {
    // Bit n of a mask means that n samples are supported. With a request of 8, a colour mask of 20
    // (2 and 4 samples) and a depth mask of 4 (2 samples), 8 fails both, 4 fails the depth mask
    // and 2 passes. Only the local count drops; m_AntiAliasing keeps the request.
    const uint32_t colorMask = (m_SRGB ? caps.renderTextureSampleCountsSRGB : caps.renderTextureSampleCounts)[format];
    const uint32_t depthMask = caps.depthFormatSampleCounts[m_DepthFormat];
    while (samples > 1 && (!(colorMask & (1u << samples)) || !(depthMask & (1u << samples)))) samples /= 2;
  } else {
    // Cubemaps, volumes and devices without multisampling get single-sampled surfaces, whatever
    // was requested.
    samples = 1;
  }
  // A mip chain needs power-of-two sides and a single sample. If either is missing, the texture is
  // still created, just with one level.
  const bool useMips = mipsAllowed && pot && samples < 2;

  // Decides which surface carries the public texture id that shaders sample. It is the depth
  // surface for a single-sampled depth-only texture, the resolve surface when multisampling needs
  // an explicit resolve, and the colour surface otherwise. An id left unset means that the surface
  // cannot be sampled through this texture.
  TextureID colorId, resolveId, depthId;
  m_HasDepthTexture = false;
  if (depthOnly) {
    if (samples == 1) depthId = GetTextureId();
  } else {
    if (samples == 1 || caps.msaaResolvesImplicitly)
      colorId = GetTextureId();
    else
      resolveId = GetTextureId();
    // An ordinary 2D colour target can also expose its depth under the second id, but only with
    // one sample and a device that can sample depth buffers. m_HasDepthTexture was cleared above
    // because an earlier creation may have set it.
    if (m_Dimension == kTextureDimension2D && samples == 1 && m_DepthFormat != kDepthFormatNone &&
        caps.hasSampleableDepthBuffers && !caps.depthBufferSamplingBroken) {
      depthId = m_DepthTextureId;
      m_HasDepthTexture = true;
    }
  }
  // Even a depth-only texture gets a colour surface, flagged as a placeholder, so that binding
  // code has both surfaces to work with. The resolve surface reuses these flags and adds its own.
  const uint32_t colorFlags = (useMips ? kColorHasMips : 0) | (m_GenerateMips ? kColorAutoMips : 0) |
                              (m_SRGB ? kColorSRGB : 0) | (m_ColorOptionB ? kColorOptionB : 0) |
                              (depthOnly ? kColorPlaceholder : 0) | (m_ColorOptionA ? kColorOptionA : 0);
  m_ColorSurface =
      device->CreateColorSurface(colorId, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, format, colorFlags)
          .object;
  if (samples >= 2 && !caps.msaaResolvesImplicitly)
    m_ResolvedSurface = device
                            ->CreateColorSurface(resolveId, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, format,
                                                 colorFlags | kColorResolve)
                            .object;
  uint32_t depthFlags = m_DepthOption ? kDepthOptionFlag : 0;
  if (m_ColorFormat == kRTFormatShadowMapOnly) {
    depthFlags |= kDepthShadowMap;
    // Each creation of a shadow map goes back to depth comparison, so a mode set earlier through
    // SetShadowCompareMode does not survive it.
    m_ShadowCompareMode = kShadowSamplingCompareDepths;
  }
  // Without a depth format, a placeholder depth surface is still requested. That is why the check
  // below can treat a null depth surface as a failure.
  if (!depthId.IsValid() && m_DepthFormat == kDepthFormatNone) depthFlags |= kDepthPlaceholder;
  m_DepthSurface =
      device->CreateDepthSurface(depthId, m_Width, m_Height, samples, m_Dimension, m_DepthFormat, depthFlags).object;
  // At this point neither the memory total nor the surface map knows about these surfaces, so
  // destroying them is enough. Cameras are not notified, because the texture was never usable.
  if (!m_ColorSurface || !m_DepthSurface) {
    ErrorStringObject("RenderTexture.Create failed", id);
    DestroySurfaces(false);
    return false;
  }

  // The amount is remembered so that Release subtracts exactly what was added here.
  m_RegisteredMemory = EstimateMemoryUsage64();
  device->GetFrameStats().AddRenderTextureBytes(m_RegisteredMemory);
  // Both ids lead back to this texture, so a lookup by the depth id finds its owner too.
  TextureIdMapInsert(GetTextureId(), this);
  if (m_HasDepthTexture) TextureIdMapInsert(m_DepthTextureId, this);
  if (m_DiscardOnAcquire) {
    device->SetSurfaceFlags(m_ColorSurface, 2, uint32_t(-4));
    device->SetSurfaceFlags(m_DepthSurface, 2, uint32_t(-4));
  }
  device->SetSurfaceDebugLabel(m_ColorSurface, GetName());
  device->SetSurfaceDebugLabel(m_DepthSurface, GetName());
  if (RenderSurfaceMap* map = SurfaceMapOwnerCreate()) {
    for (RenderSurfaceBase* surface : {m_ColorSurface, m_DepthSurface}) {
      // The owner is written again after the insert, so an address already present in the map ends
      // up pointing to this texture and not to an earlier owner.
      const auto inserted = map->Insert(uintptr_t(surface), this);
      if (inserted.position != map->End()) map->ValueAt(inserted.position) = this;
    }
  }
  SetStoredColorSpace(m_SRGB ? 1 : 0);
  // Uses the mips really made, not the ones requested: a 100x50 texture with m_MipMap set has one
  // level. The sampling settings are pushed afterwards because they depend on the colour space and
  // mip state set here.
  UpdateTexelSizeAndMips(useMips);
  PushSamplingSettings();
  return true;
}

void RenderTexture::DestroySurfaces(bool notifyCameras) {
  GfxDevice* device = GetMainGfxDevice();
  for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolvedSurface, &m_DepthSurface}) {
    if (!*surface) continue;
    // Cameras hear about the surface before it is destroyed, while they can still compare the
    // pointer with the one they hold.
    if (notifyCameras) TellCamerasSurfaceGoes(*surface, *this);
    RenderSurfaceHandle handle(*surface);
    if (device) device->DestroySurface(handle);
    *surface = nullptr;
  }
}

void RenderTexture::Release() {
  // A texture that is still the current target is unbound first, so the device is not left drawing
  // into destroyed surfaces. The error is logged, but the release goes on.
  if (GetActive(0) == this) {
    ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
    SetActive(nullptr, 0, -1, 0);
  }
  if (!IsCreated()) return;
  // The entries are keyed by address, so they must go before the surfaces do; a new surface could
  // be given the same address later.
  if (s_SurfaceMap) {
    s_SurfaceMap->Erase(uintptr_t(m_ColorSurface));
    s_SurfaceMap->Erase(uintptr_t(m_DepthSurface));
  }
  if (GfxDevice* device = GetMainGfxDevice()) device->GetFrameStats().AddRenderTextureBytes(-m_RegisteredMemory);
  m_RegisteredMemory = 0;
  DestroySurfaces(true);
}

// Null means that there is nothing to bind: no texture was given, render textures are unsupported
// or creation failed. Create does nothing for a texture that already has surfaces, so this may be
// called on every use.
RenderTexture* RenderTexture::CreateIfNeeded(RenderTexture* texture) {
  if (!texture || !GetGpuCapabilities().hasRenderTextures) return nullptr;
  texture->Create();
  return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::ReleaseAll() {
  // With the back buffer bound first, no texture in the loop is the active one, so Release does
  // not log its error. Release leaves the list nodes linked, which keeps the walk valid.
  SetActive(nullptr, 0, -1, 0);
  ObjectList<RenderTexture>& list = LoadedTextures();
  for (auto* node = list.First(); node; node = list.Next(node)) node->GetOwner()->Release();
}

// --- the active target ---------------------------------------------------------------------------

bool RenderTexture::CopyFromCurrentTarget(int32_t x, int32_t y, int32_t width, int32_t height) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device || !CreateIfNeeded(this) || !m_ColorSurface) return false;
  // The rectangle is clipped to the texture; the device copies from the current target.
  width = std::min(width, m_Width);
  height = std::min(height, m_Height);
  if (width <= 0 || height <= 0) return false;
  device->CopyScreenToTexture(m_ColorSurface, nullptr, x, y, width, height);
  return true;
}

bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, uint32_t flags) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return false;
  // A texture that cannot be created becomes null here, and the call then binds the back buffer.
  texture = CreateIfNeeded(texture);
  RenderSurfaceBase* color;
  RenderSurfaceBase* depth;
  if (texture) {
    color = texture->m_ColorSurface;
    depth = texture->m_DepthSurface;
    if (!texture->HasMipMap()) mipLevel = 0;
  } else {
    color = device->GetScreenColorSurface();
    depth = device->GetScreenDepthSurface();
    mipLevel = 0;
  }
  return SetActiveSurfaces(1, &color, depth, &texture, mipLevel, cubeFace, flags);
}

bool RenderTexture::SetActiveSurfaces(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                      RenderTexture* const* textures, int32_t mipLevel, int32_t cubeFace,
                                      uint32_t flags) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return false;
  const GpuCapabilities& caps = GetGpuCapabilities();
  const bool supported = caps.hasRenderTextures;
  // A count of 0 is raised to 1, and larger counts are capped at the array size of the setup.
  // Without render-texture support, only the screen surfaces are bound.
  count = supported ? std::clamp(count, 1, int32_t(kMaxColorSurfaces)) : 1;

  RenderTargetSetup setup;
  std::memset(&setup, 0, sizeof(setup));
  setup.colorCount = count;
  for (int32_t i = 0; i < count; ++i) {
    // A null colour entry stands for the screen's colour surface; a null depth is treated the same
    // way below.
    RenderSurfaceBase* surface = supported && colors[i] ? colors[i] : device->GetScreenColorSurface();
    setup.color[i] = surface;
    TakePendingSurfaceActions(surface, (flags & kActiveDiscardColor) != 0, setup.colorLoadAction[i],
                              setup.colorStoreAction[i]);
  }
  RenderSurfaceBase* depthSurface = supported && depth ? depth : device->GetScreenDepthSurface();
  setup.depth = depthSurface;
  TakePendingSurfaceActions(depthSurface, (flags & kActiveDiscardDepth) != 0, setup.depthLoadAction,
                            setup.depthStoreAction);
  RenderSurfaceBase* first = setup.color[0];
  const bool backBuffer = !first || first->backBuffer;
  const int32_t lastLevel = backBuffer ? 0 : MipLevelCount(first->width, first->height, 1) - 1;
  // A negative level becomes 0, and one past the end of the chain becomes the last level. The back
  // buffer has level 0 only.
  setup.mipLevel = mipLevel < 0 ? 0 : std::min(mipLevel, lastLevel);
  setup.cubemapFace = cubeFace;
  // The public flags and the device's setup bits use different values, so they are translated one
  // by one. Discarding colour and depth is 4 + 8 = 12 on the way in and 1 + 2 = 3 on the way out.
  // kActiveKeepViewport is handled here and not passed on.
  setup.flags = ((flags & kActiveDiscardColor) ? 1u : 0u) | ((flags & kActiveDiscardDepth) ? 2u : 0u) |
                ((flags & kActiveForceResolve) ? 8u : 0u) | ((flags & kActiveForceRebind) ? 16u : 0u);

  RenderTexture* firstTexture = supported && textures ? textures[0] : nullptr;
  // Returning before the bind leaves the previous target in place. The message is logged once,
  // since a caller may try this every frame.
  if (firstTexture && firstTexture->GetDimension() == kTextureDimension3D) {
    EmitLogEntryOnce("3D RenderTexture cannot be set as active render target", kLogModeError,
                     firstTexture->GetInstanceID());
    return false;
  }

  // Multisampled textures that stop being bound (or all of them with the resolve flag) resolve first.
  const int32_t bound = device->GetBoundColorSurfaceCount();
  for (int32_t i = 0; i < bound; ++i) {
    RenderSurfaceBase* current = device->GetBoundColorSurface(i);
    const bool stays = std::find(setup.color, setup.color + count, current) != setup.color + count;
    if (stays && !(setup.flags & 8u)) continue;
    RenderTexture* active = GetActive(i);
    if (active && active->m_AntiAliasing >= 2) active->ResolveAntiAliasing();
  }

  device->BindRenderTargets(setup);

  if (!(flags & kActiveKeepViewport)) {
    RectInt viewport;
    if (backBuffer) {
      // While a camera renders to the back buffer, its own pixel rectangle is the viewport, so
      // split-screen cameras stay within their area. Outside camera rendering, the whole screen is
      // used.
      Camera* camera = GetCameraListManager() ? GetCameraListManager()->GetCurrentCamera() : nullptr;
      if (camera && camera->IsRendering()) {
        viewport = camera->GetPixelRectInt();
      } else {
        GetCameraServices().GetScreenSize(viewport.width, viewport.height);
        // Without a screen manager's answer the back buffer's own size is the screen.
        if ((viewport.width <= 0 || viewport.height <= 0) && first) {
          viewport.width = first->width;
          viewport.height = first->height;
        }
      }
      // Applied to back-buffer rectangles only; a texture's viewport is used as computed.
      AdjustRectForDevice(*device, viewport);
    } else {
      // The viewport covers the chosen mip level: level 2 of a 256x128 target gives 64x32.
      viewport.width = first->width >> setup.mipLevel;
      viewport.height = first->height >> setup.mipLevel;
    }
    device->SetViewport(viewport);
  }

  // Some devices need no flip at all. Elsewhere the back buffer decides by its surface flag and a
  // texture by m_FlipProjection, while a colour surface passed without its texture is flipped.
  bool flip = false;
  if (!caps.noRenderTargetFlipNeeded) {
    if (backBuffer)
      flip = first && (first->flags & kBackBufferFlipsProjection) != 0;
    else
      flip = firstTexture ? firstTexture->m_FlipProjection : true;
  }
  device->SetProjectionFlipY(flip);
  return true;
}

RenderTexture* RenderTexture::GetActive(int32_t index) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return nullptr;
  if (RenderSurfaceBase* color = device->GetBoundColorSurface(index)) return OwnerOfSurface(color);
  return OwnerOfSurface(device->GetBoundDepthSurface());
}

// --- contents ------------------------------------------------------------------------------------

void RenderTexture::ResolveAntiAliasing() {
  // Single-sampled textures and devices that resolve implicitly have no resolve surface, so
  // callers need not check before calling.
  if (!m_ResolvedSurface || !m_ColorSurface) return;
  if (GfxDevice* device = GetMainGfxDevice()) device->ResolveMultisampledColor(m_ColorSurface, m_ResolvedSurface);
}

void RenderTexture::DiscardContents(RenderTexture* texture, bool color, bool depth) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  auto discard = [device](RenderSurfaceBase* surface) {
    if (!surface) return;
    RenderSurfaceHandle handle(surface);
    device->MarkSurfaceContentsUnneeded(handle);
  };
  if (color) {
    discard(texture ? texture->m_ColorSurface : device->GetScreenColorSurface());
    // The resolve surface holds a copy of the colour contents, so it is discarded along with them.
    if (texture) discard(texture->m_ResolvedSurface);
  }
  if (depth) discard(texture ? texture->m_DepthSurface : device->GetScreenDepthSurface());
}

void RenderTexture::DiscardContentsIfCreated(bool color, bool depth) {
  if (IsCreated()) DiscardContents(this, color, depth);
}

void RenderTexture::CopyFromScreen(int32_t x, int32_t y, int32_t width, int32_t height) {
  Create();
  RenderSurfaceBase* target = m_AntiAliasing > 1 ? m_ResolvedSurface : m_ColorSurface;
  GfxDevice* device = GetMainGfxDevice();
  if (!target || !device) return;
  // A negative origin is moved to 0 and the size shrinks by the same amount: x = -10 with width
  // 100 becomes x = 0 with width 90. A rectangle wholly off the left or top edge ends up with no
  // size and is skipped.
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    y = 0;
  }
  width = std::min(width, m_Width);
  height = std::min(height, m_Height);
  if (width <= 0 || height <= 0) return;
  device->CopyScreenToTexture(target, m_DepthSurface, x, y, width, height);
}

void RenderTexture::SetTexelSizeFlip(bool flipped) {
  if (GetGpuCapabilities().noRenderTargetFlipNeeded) return;
  // Working from the magnitude makes repeated calls harmless: the sign depends only on the
  // argument, not on earlier calls. True gives a positive texel height, false a negative one.
  const float magnitude = m_TexelSizeY < 0 ? -m_TexelSizeY : m_TexelSizeY;
  m_TexelSizeY = flipped ? magnitude : -magnitude;
}

void RenderTexture::SetShadowCompareMode(int32_t mode) {
  if (m_ColorFormat != kRTFormatShadowMapOnly || m_ShadowCompareMode == mode) return;
  m_ShadowCompareMode = mode;
  // The compare mode is part of the sampling state, so changing the member alone would not reach
  // the device.
  PushSamplingSettings();
}

void RenderTexture::PushSamplingSettings() {
  const GpuCapabilities& caps = GetGpuCapabilities();
  GfxDevice* device = GetMainGfxDevice();
  const RendererType renderer = device ? device->GetRenderer() : kRendererNull;
  // On OpenGL ES, half, float and depth targets may lack linear filtering, so the filter mode is
  // forced to 0. This overwrites the stored setting and does not only affect this one push.
  if (renderer == kRendererOpenGLES2 || renderer == kRendererOpenGLES3) {
    if ((IsHalfClass(m_ColorFormat) && !caps.hasLinearFilterHalfTargets) ||
        (IsFloatClass(m_ColorFormat) && !caps.hasLinearFilterFloatTargets) ||
        (m_ColorFormat == kRTFormatDepthOnly && !caps.hasLinearFilterDepthTargets))
      m_TextureSettings.filterMode = 0;
  }
  if (IsDepthRenderTextureFormat(m_ColorFormat) || m_HasDepthTexture || m_ColorOptionA) m_TextureSettings.aniso = 0;
  // The texture's own colour space counts only when the project runs in linear space; otherwise 0
  // is passed.
  const int32_t colorSpace = GetActiveColorSpace() == kLinearColorSpace ? GetColorSpace() : 0;
  m_TextureSettings.Apply(uint32_t(GetTextureId().m_ID), m_Dimension, HasMipMap(), colorSpace, m_ShadowCompareMode);
  // The separately sampled depth has its own texture id and needs the same settings applied to it.
  if (m_HasDepthTexture)
    m_TextureSettings.Apply(uint32_t(m_DepthTextureId.m_ID), m_Dimension, HasMipMap(), colorSpace, m_ShadowCompareMode);
}

// --- settings ------------------------------------------------------------------------------------

bool RenderTexture::RefuseWhenCreated(const char* message) const {
  // True means that the setting was refused and the caller must return without changing anything.
  // Release the texture first to change its settings.
  if (!IsCreated()) return false;
  ErrorStringObject(message, GetInstanceID());
  return true;
}

// The value is not checked here; Create refuses sizes below 1. Texel size and mip count are
// updated at once, so they are right even before creation.
void RenderTexture::SetWidth(int32_t width) {
  if (RefuseWhenCreated("Setting width of already created render texture is not supported!")) return;
  m_Width = width;
  UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetHeight(int32_t height) {
  if (RefuseWhenCreated("Setting height of already created render texture is not supported!")) return;
  m_Height = height;
  UpdateTexelSizeAndMips(m_MipMap);
}

// This is a request. Create may use fewer samples, but the getter and the memory estimate keep
// this number.
void RenderTexture::SetAntiAliasing(int32_t samples) {
  if (samples != 1 && samples != 2 && samples != 4 && samples != 8) {
    ErrorStringObject("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID());
    return;
  }
  if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!")) return;
  m_AntiAliasing = samples;
}

void RenderTexture::SetDepthFormat(int32_t format) {
  if (format < 0 || format > 2) {
    ErrorStringObject("Invalid DepthBufferFormat!", 0);
    return;
  }
  if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!")) return;
  m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int32_t format) {
  // Only kRTFormatDefault is replaced at once. kRTFormatDefaultHDR is stored as it is and resolved
  // by Create.
  if (format == kRTFormatDefault) format = ResolveDeviceFormat(format);
  if (format < 0 || format > kRTFormatLast) {
    ErrorStringObject("Invalid RenderTextureFormat!", 0);
    return;
  }
  if (RefuseWhenCreated("Setting color format of already created render texture is not supported!")) return;
  m_ColorFormat = format;
  if (IsDepthRenderTextureFormat(format) || m_ColorOptionA) m_TextureSettings.aniso = 0;
}

// Whether the device can make this dimension, and whether a cube is square, is checked only by
// Create.
void RenderTexture::SetDimension(int32_t dimension) {
  if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!")) return;
  m_Dimension = dimension;
}

void RenderTexture::SetMipMap(bool mipMap) {
  if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!")) return;
  // The check uses the current dimension, so set the dimension before the mips for cubemaps and
  // volumes. Create checks again.
  m_MipMap = MipsAllowed(mipMap);
  UpdateTexelSizeAndMips(m_MipMap);
}

void RenderTexture::SetAutoMipGeneration(bool generate) {
  // Manual mip generation is turned back to automatic when the texture has both mips and a depth
  // buffer. Only the settings made so far are seen, so set those two before calling this.
  if (m_MipMap && m_DepthFormat != kDepthFormatNone && !generate) {
    EmitLogEntry("Mipmapped RenderTextures with manual mip generation can't have depth buffer", 0, "", 0,
                 kLogModeWarning, GetInstanceID(), 0, 0);
    generate = true;
  }
  if (RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!")) return;
  m_GenerateMips = generate;
}

void RenderTexture::SetSrgbReadWrite(bool sRGB) {
  if (RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!")) return;
  // The request holds only in linear colour space and not for the device's default HDR format. It
  // is tested against the format at the time of the call, so set the colour format first.
  m_SRGB = sRGB && GetActiveColorSpace() == kLinearColorSpace && m_ColorFormat != DefaultHdrFormat();
}

// --- shared helpers ------------------------------------------------------------------------------

bool FillShaderTextureSource(Object& object, ShaderTextureSource& source) {
  auto* texture = dynamic_cast<Texture*>(&object);
  if (!texture) return false;
  // Starts from defaults so that nothing from an earlier use of the caller's struct remains. When
  // the object is not a texture, the struct is left untouched.
  source = ShaderTextureSource();
  source.textureId = texture->GetTextureId().m_ID;
  source.virtualTextureId = source.textureId;
  source.dimension = texture->GetDimension();
  source.texelWidth = texture->GetTexelSizeX();
  source.texelHeight = texture->GetTexelSizeY();
  source.deviceWidth = source.storedWidth = texture->GetDeviceWidth();
  source.deviceHeight = source.storedHeight = texture->GetDeviceHeight();
  return true;
}

void SetTextureWithDefaultScaleOffset(Texture& texture, int32_t propertyName, ShaderPropertySheet& sheet) {
  sheet.SetTextureId(propertyName, texture.GetTextureId().m_ID, texture.GetDimension());
  sheet.SetTextureScaleOffset(propertyName, 1.0f, 1.0f, 0.0f, 0.0f);
}

void InstallRenderTargetServices() {
  // The device layer reaches the texture side only through these function pointers, and cameras
  // only through the services object. Both must be installed before device start-up asks for the
  // surface map or the back buffer.
  RenderTargetOwner owner;
  owner.createSurfaceMap = &SurfaceMapOwnerCreate;
  owner.destroySurfaceMap = &SurfaceMapOwnerDestroy;
  owner.getSurfaceMap = &SurfaceMapOwnerGet;
  owner.setBackBufferActive = &BackBufferActive;
  SetRenderTargetOwner(owner);
  SetCameraServices(&GetRenderTargetCameraServices());
}

void UninstallRenderTargetServices() {
  SetRenderTargetOwner(RenderTargetOwner());
  // The camera services are cleared only if they are still this instance, so another one installed
  // later stays in place.
  if (&GetCameraServices() == &GetRenderTargetCameraServices()) SetCameraServices(nullptr);
}
