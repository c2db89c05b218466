#pragma once
// How the real-time global illumination sees the scene: which system each renderer belongs to
// and where its real-time lightmap lies inside the system, which atlas each system is packed
// into, and which systems make up the chunks of a terrain. Baked with the scene inside the
// lightmap settings; at run time it also records which run of systems each loaded scene brought,
// so additive loads append to it and unloads remove their share again, rebasing the indices.
// Main thread.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Hash128Transfer.h"
#include "Runtime/Serialization/ValueTransfers.h"

class BaseRenderer;

/// A Vector4f stored as the "Vector4f" node of four floats.
struct SerializedVector4f : Vector4f {
  SerializedVector4f() : Vector4f(0, 0, 0, 0) {}
  SerializedVector4f(const Vector4f& v) : Vector4f(v) {}  // NOLINT: converts like the value it wraps
  static const char* GetTypeString() { return "Vector4f"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    TransferVector4Fields(*this, transfer);
  }
};

struct EnlightenRendererInformation {
  PPtr<Object> renderer;
  SerializedVector4f dynamicLightmapSTInSystem;
  int32_t systemId = 0;
  Hash128 instanceHash;

  static const char* GetTypeString() { return "EnlightenRendererInformation"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemInformation {
  uint32_t rendererIndex = 0;
  uint32_t rendererSize = 0;
  int32_t atlasIndex = 0;
  int32_t atlasOffsetX = 0;
  int32_t atlasOffsetY = 0;
  Hash128 inputSystemHash;
  Hash128 radiositySystemHash;

  static const char* GetTypeString() { return "EnlightenSystemInformation"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemAtlasInformation {
  int32_t atlasSize = 0;
  Hash128 atlasHash;
  int32_t firstSystemId = 0;

  static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

struct EnlightenTerrainChunksInformation {
  int32_t firstSystemId = 0;
  int32_t numChunksInX = 0;
  int32_t numChunksInY = 0;

  static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

/// The run a loaded scene brought into a table shared by additively loaded scenes.
struct SceneIndexRange {
  int32_t sceneHandle = 0;
  int32_t first = 0;
  int32_t count = 0;
};

/// Indices not below threshold move by shift; threshold -1 (compared unsigned) never matches.
struct IndexShift {
  int32_t threshold = -1;
  int32_t shift = 0;
  bool IsNoShift() const { return threshold == -1 && shift == 0; }
  /// The index moved when it is at least the threshold (unsigned) and at most 65533.
  uint16_t Apply(uint16_t index) const {
    if (uint32_t(index) >= uint32_t(threshold) && index <= 65533) return uint16_t(int32_t(index) + shift);
    return index;
  }
};

class EnlightenSceneMapping {
 public:
  EnlightenSceneMapping();

  static const char* GetTypeString() { return "EnlightenSceneMapping"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  // --- lookups -----------------------------------------------------------------------------------
  const EnlightenRendererInformation* FindRendererInformation(int32_t rendererInstanceID) const;
  /// The all-zero hash for a renderer not in the table.
  Hash128 GetInputSystemHashForRenderer(int32_t rendererInstanceID) const;
  void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
  int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
  const EnlightenSystemInformation* FindSystemInformation(const Hash128& inputSystemHash) const;
  const EnlightenSystemAtlasInformation* GetAtlasInformation(const EnlightenSystemInformation* system) const;
  const EnlightenSystemAtlasInformation* FindAtlasInformation(const Hash128& inputSystemHash) const;
  const EnlightenRendererInformation* GetSystemRenderers(int32_t systemIndex) const;
  int32_t GetSystemRendererCount(int32_t systemIndex) const;
  bool FindTerrainChunks(int32_t rendererInstanceID, int32_t* firstSystem, int32_t* chunksX, int32_t* chunksY) const;
  bool GetTerrainChunkUVRect(float rect[4], int32_t rendererInstanceID, const Hash128& inputSystemHash) const;
  bool GetTerrainChunkCounts(int32_t* chunksX, int32_t* chunksY, const Hash128& inputSystemHash) const;
  /// The entry's scale and offset inside its system, re-expressed against the renderer's own
  /// real-time tiling when the renderer carries one.
  Vector4f GetDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& entry) const;

  // --- scene bookkeeping -------------------------------------------------------------------------
  void SetSingleScene(int32_t sceneHandle);
  int32_t FindSceneRange(int32_t sceneHandle) const;
  void AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& loaded);
  IndexShift RemoveScene(int32_t rangeIndex);
  void RebuildRendererLookup();
  /// Checks that every cross-table index of a loaded mapping points inside its table; an
  /// inconsistent mapping is emptied with an error (a damaged file must not index out of
  /// bounds later). True when it was consistent.
  bool ValidateLoadedIndices();

  bool HasSystems() const { return !m_Systems.empty(); }
  const dynamic_array<SceneIndexRange>& GetSceneRanges() const { return m_SceneRanges; }

  dynamic_array<EnlightenRendererInformation> m_Renderers;
  dynamic_array<EnlightenSystemInformation> m_Systems;
  dynamic_array<Hash128> m_Probesets;
  dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
  dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;

 private:
  struct LookupEntry {
    int32_t instanceID;
    int32_t index;
  };
  dynamic_array<SceneIndexRange> m_SceneRanges;
  dynamic_array<LookupEntry> m_RendererLookup;
};

// --- serialized form -----------------------------------------------------------------------------

template <class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer) {
  transfer.Transfer(renderer, "renderer");
  transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
  transfer.Transfer(systemId, "systemId");
  transfer.Transfer(instanceHash, "instanceHash");
}

template <class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer) {
  transfer.Transfer(rendererIndex, "rendererIndex");
  transfer.Transfer(rendererSize, "rendererSize");
  transfer.Transfer(atlasIndex, "atlasIndex");
  transfer.Transfer(atlasOffsetX, "atlasOffsetX");
  transfer.Transfer(atlasOffsetY, "atlasOffsetY");
  transfer.Transfer(inputSystemHash, "inputSystemHash");
  transfer.Transfer(radiositySystemHash, "radiositySystemHash");
}

template <class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer) {
  transfer.Transfer(atlasSize, "atlasSize");
  transfer.Transfer(atlasHash, "atlasHash");
  transfer.Transfer(firstSystemId, "firstSystemId");
}

template <class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer) {
  transfer.Transfer(firstSystemId, "firstSystemId");
  transfer.Transfer(numChunksInX, "numChunksInX");
  transfer.Transfer(numChunksInY, "numChunksInY");
}

template <class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer) {
  transfer.Transfer(m_Renderers, "m_Renderers");
  transfer.Transfer(m_Systems, "m_Systems");
  transfer.Transfer(m_Probesets, "m_Probesets");
  transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
  transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
  if constexpr (TransferFunction::IsReading()) {
    ValidateLoadedIndices();
    RebuildRendererLookup();
  }
}
