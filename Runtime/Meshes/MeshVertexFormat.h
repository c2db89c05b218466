#pragma once
// Interned vertex formats. Every distinct vertex layout that meshes and generated geometry
// use becomes one `MeshVertexFormat`, owned by the process's `MeshVertexFormatManager`, so
// callers may keep raw pointers to it. A format hands out the device vertex declaration for
// the channels a pass reads, filling in what the geometry lacks: a missing texture
// coordinate repeats the last one before it, and a missing channel the device must always
// be fed reads one of the device's default-value streams, numbered after the geometry's own
// (and an additional format's) streams. Declarations are built once per (channels,
// additional format) and cached; the device owns them, so a format drops its cache when the
// device it was built for is replaced.
//
// Main thread only, no lock.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/VertexLayout.h"

class GfxDevice;
class VertexDeclaration;
struct MeshBuffers;

class MeshVertexFormat {
 public:
  /// A format made outside the manager (render-thread formats of the device layer);
  /// `renderThread` builds its declarations on the render-thread device.
  MeshVertexFormat(uint32_t id, const VertexFormatKey& key, bool renderThread);
  MeshVertexFormat(const MeshVertexFormat&) = delete;
  MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

  uint32_t GetId() const { return m_Id; }
  uint32_t GetChannelMask() const { return m_ChannelMask; }
  const VertexChannelLayout& GetLayout() const { return m_Channels; }
  /// 1 + the highest stream any present channel uses; 1 for an empty format.
  uint32_t GetStreamCount() const;

  /// The declaration for the requested channels on the main-thread device (the render-thread
  /// device for render-thread formats), with `additional`'s streams after this format's.
  VertexDeclaration* GetVertexDeclaration(uint32_t requestedChannels, const MeshVertexFormat* additional = nullptr);
  /// The same on a given device.
  VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requestedChannels,
                                          const MeshVertexFormat* additional = nullptr);
  /// The eight channel records GetVertexDeclaration asks the device for.
  VertexChannelLayout BuildDeclarationLayout(uint32_t mask, const MeshVertexFormat* additional) const;

  /// Declarations cached for the current device.
  size_t GetCachedDeclarationCount() const { return m_Cache.size(); }

 private:
  struct CacheEntry {
    uint64_t key;
    VertexDeclaration* declaration;
  };

  uint32_t m_Id;
  uint32_t m_ChannelMask;
  VertexChannelLayout m_Channels;
  dynamic_array<CacheEntry> m_Cache;
  const GfxDevice* m_CacheDevice = nullptr;
  uint32_t m_CacheGeneration = 0;
  bool m_RenderThread;
};

class MeshVertexFormatManager {
 public:
  MeshVertexFormatManager();
  ~MeshVertexFormatManager();
  MeshVertexFormatManager(const MeshVertexFormatManager&) = delete;
  MeshVertexFormatManager& operator=(const MeshVertexFormatManager&) = delete;

  /// The interned format of a layout, added (with the next id, from 1) on first request.
  MeshVertexFormat* GetFormat(const VertexFormatKey& key);
  /// The format of the channels packed into one stream with the default channel formats.
  MeshVertexFormat* GetFormatForChannels(uint32_t channelMask);
  size_t GetFormatCount() const;

 private:
  struct Impl;
  Impl* m_Impl;
};

/// The process's manager: created by the start-up callbacks, destroyed at shut-down.
MeshVertexFormatManager& GetMeshVertexFormatManager();

/// Hands the device's batcher its merged-draw declarations: those of the process manager's
/// format of the merged layout. The start-up callbacks install this wherever the formats are
/// linked, and shutdown removes it before the manager goes; code that batches outside the
/// runtime's start-up calls it directly.
void InstallMeshVertexFormatHooks();
void UninstallMeshVertexFormatHooks();

/// Appends to `buffers` the device's default-value streams for the requested channels that
/// the geometry lacks and the device must always be fed (kind 1 for normal and tangent,
/// kind 0 for the others, each once, in the order a channel first needs it), sized for
/// `vertexCount` vertices: the streams that GetVertexDeclaration numbers after the
/// geometry's own.
bool AddDefaultVertexStreams(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t requestedChannels,
                             uint32_t availableChannels);
