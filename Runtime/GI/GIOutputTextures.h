#pragma once
// Where the kit writes a system's lighting: engine textures for GI data (CreateGITexture, the
// GI cubemap), the kit's texture, updater and allocator answered by the engine, and
// AtlasedSystem, the kit system whose outputs point straight into the pixels of the atlas
// texture shared by every system of its atlas. The atlas use count moves with atomic adds
// (the kit may destroy systems on its update thread); everything else is the main thread's.

#include <atomic>
#include <cstdint>

#include "Platform/Enlighten/EnlightenUpdateManager.h"
#include "Runtime/Core/Hash/Hash128.h"

class Texture2D;
class Cubemap;

/// The kit-allocator label of atlased systems.
inline constexpr char kAtlasedSystemLabel[] = "AtlasedSystem";

/// The atlas textures of one atlas: 0 irradiance, 1 the output of index 1, 2 directionality.
struct AtlasRecord {
  int32_t textureIds[3] = {0, 0, 0};
  /// Set when the texture's pixels changed by a finished solve (or creation) and must be
  /// uploaded; atomic since the kit's commit and the frame's upload may meet.
  std::atomic<uint8_t> updated[3] = {0, 0, 0};
  /// Output textures pointing into this atlas.
  std::atomic<int32_t> useCount{1};
};

/// What an atlased system asks of the runtime manager for its outputs.
class IAtlasOutputSource {
 public:
  virtual ~IAtlasOutputSource() = default;
  /// The address of the system's rectangle for this output, counting one user of the atlas
  /// (out record set); null and no record when the system has no atlas.
  virtual void* AcquireAtlasOutput(const Hash128& systemId, AtlasRecord*& record, int32_t outputIndex) = 0;
  /// Row bytes of the system's atlas textures; 0 when the system has no atlas.
  virtual int32_t GetAtlasRowBytes(const Hash128& systemId) = 0;
};

/// A GI data texture: width x height RGBA32, no mips, own zeroed pixels, applied; null when
/// it could not be made.
Texture2D* CreateGITexture(int32_t width, int32_t height, int32_t textureType, const char* name);
/// The GI cubemap, "Velto GI cubemap": six zeroed RGBA32 faces of size x size.
Cubemap* CreateGICubemap(int32_t size, bool mips);

inline Hash128 ToHash128(const Geo::GeoGuid& guid) { return Hash128(guid.a, guid.b); }
inline Geo::GeoGuid ToGeoGuid(const Hash128& hash) { return Geo::GeoGuid{hash.u64[0], hash.u64[1]}; }

class VeltoGPUTextureUpdater : public Enlighten::IGpuTextureUpdater {
 public:
  VeltoGPUTextureUpdater(int32_t kind, int32_t rowPitch, void* data, int32_t width, int32_t height, int32_t colorSpace,
                         int32_t format, int32_t outputIndex)
      : m_Kind(kind),
        m_RowPitch(rowPitch),
        m_Width(width),
        m_Height(height),
        m_Data(data),
        m_ColorSpace(colorSpace),
        m_Format(format),
        m_OutputIndex(outputIndex) {}
  void Release() override;
  ~VeltoGPUTextureUpdater() override = default;
  void* GetTextureData() override { return m_Data; }
  int32_t GetRowPitch() override { return m_RowPitch; }
  int32_t GetPendingUpdateCount() override { return 0; }
  bool IsReady() override { return true; }
  // The engine uploads the atlas textures itself.
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void PrepareUpload() override {}
  void Upload() override {}
  bool HasKind(int32_t kind) override { return kind == m_Kind; }
  int32_t GetTextureFormat() override { return m_Format; }

  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  int32_t GetColorSpace() const { return m_ColorSpace; }
  int32_t GetOutputIndex() const { return m_OutputIndex; }

 private:
  int32_t m_Kind;
  int32_t m_RowPitch;
  int32_t m_Width;
  int32_t m_Height;
  void* m_Data;
  int32_t m_ColorSpace;
  int32_t m_Format;
  int32_t m_OutputIndex;
};

class VeltoGPUTexture : public Enlighten::IGpuTexture {
 public:
  explicit VeltoGPUTexture(VeltoGPUTextureUpdater* updater) : m_Updater(updater) {}
  void Release() override;
  ~VeltoGPUTexture() override = default;
  Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

 private:
  VeltoGPUTextureUpdater* m_Updater;
};
/// Null when the updater is missing or the allocation failed.
VeltoGPUTexture* CreateVeltoGPUTexture(VeltoGPUTextureUpdater* updater);

/// The engine's texture allocator for the kit: it hands out no texture (the outputs are the
/// atlased systems' own).
class VeltoGPUTextureAllocator : public Enlighten::IGpuTextureAllocator {
 public:
  Enlighten::IGpuTexture* CreateTexture2D(int32_t, int32_t, int32_t) override { return nullptr; }
  Enlighten::IGpuTexture* CreateTexture3D(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
  Enlighten::IGpuTexture* CreateDynamicCubemap(int32_t size) override;
  Enlighten::IGpuTexture* CreateProbeTexture(int32_t, int32_t, int32_t) override { return nullptr; }
};

class AtlasedSystem : public Enlighten::CpuSystem {
 public:
  AtlasedSystem(const Enlighten::SystemProperties& properties, IAtlasOutputSource* source);
  ~AtlasedSystem() override;
  void Release() override;
  Enlighten::IGpuTexture* CreateOutputTexture(int32_t index, int32_t kind) override;
  void CommitUpdatedOutputs() override;

  AtlasRecord* GetAtlasRecord() const { return m_AtlasRecord; }
  Enlighten::IGpuTexture* GetOutputTexture(int32_t index) const { return m_OutputTextures[index]; }

 private:
  AtlasRecord* m_AtlasRecord = nullptr;
  IAtlasOutputSource* m_Source;
};
