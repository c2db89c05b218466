#pragma once
// Mesh particles: every particle drawn as a transformed copy of one of the renderer's cached
// meshes. The setup (main thread) picks the vertex layout and splits the particles into at most
// eight draw ranges whose vertices fit 16-bit indices; the writer (geometry job) writes each
// particle's mesh copy and its indices into the mesh chunk.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Mesh;
class MeshData;
class VertexData;
class MeshVertexFormat;
class ParticleStorage;
struct ParticleRenderArrays;
struct ParticleRenderSettings;
struct ParticleRenderView;

constexpr int kMaxParticleMeshes = 4;
constexpr int kMaxParticleMeshRanges = 8;
/// A range holds fewer vertices than this, so its indices stay within 16 bits.
constexpr uint32_t kMaxParticleMeshRangeVertices = 32768;

/// A cached mesh's submesh as a triangle list, shared between the renderer and the mesh jobs
/// that read it, so a rebuild of the cache or the renderer's destruction never frees it under a job.
class ParticleMeshIndices {
 public:
  ParticleMeshIndices() : indices(kMemDynamicArray) {}
  void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
  /// The last release deletes the array.
  void Release() {
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  dynamic_array<uint16_t> indices;

 private:
  std::atomic<int32_t> m_References{1};
};

/// One used mesh of a preparation.
struct ParticleMeshEntry {
  uint8_t uvDimensions[4] = {0, 0, 0, 0};  // 0: the mesh lacks the channel
  uint32_t vertexCount = 0;
  ParticleMeshIndices* indices = nullptr;  // retained
  MeshData* shared = nullptr;              // retained vertex data
  bool swappedColors = false;              // the mesh keeps its colours in the device's reversed byte order
};

/// The draw ranges and vertex layout of a mesh renderer's preparation.
struct ParticleMeshRenderData {
  uint16_t meshCount = 0;
  uint16_t stride = 0;
  uint16_t uvChannelCount = 0;
  uint16_t rangeCount = 0;
  int32_t maxVertexCount = 0;
  int32_t normalTangentMask = 0;
  uint32_t channelMask = 0;
  MeshVertexFormat* format = nullptr;
  VertexChannelLayout layout{};
  /// Per range: the first particle after it, the cumulative vertex and index counts at its end.
  int32_t rangeEnds[kMaxParticleMeshRanges][3] = {};
  ParticleMeshEntry meshes[kMaxParticleMeshes];
};

/// One vertex's channel as `dimension` values of `format` in `out` (left as it is when the mesh
/// lacks the channel); stored floats are read in place, other formats through the converter.
void ReadMeshVertexChannel(const VertexData& data, int channel, uint32_t vertex, uint8_t format, uint8_t dimension,
                           void* out);

/// The mesh of a particle among `meshCount` (1 to 4) by its seed.
int ChooseParticleMesh(uint32_t randomSeed, int meshCount);

/// Fills the record from the leading cached meshes that have vertex data (retaining their data
/// and index arrays) and splits the particles into ranges; logs "Mesh particle system has too
/// many vertices - some particles will be ignored" when more than eight ranges would be needed.
void SetupMeshRenderData(ParticleMeshRenderData& data, Mesh* const meshes[kMaxParticleMeshes],
                         ParticleMeshIndices* const indices[kMaxParticleMeshes], const ParticleStorage& particles);
/// Drops what the setup retained; the record then names no mesh.
void ReleaseMeshRenderData(ParticleMeshRenderData& data);
/// Total vertices and indices of the ranges.
inline uint32_t MeshRenderVertexTotal(const ParticleMeshRenderData& data) {
  return data.rangeCount ? uint32_t(data.rangeEnds[data.rangeCount - 1][1]) : 0u;
}
inline uint32_t MeshRenderIndexTotal(const ParticleMeshRenderData& data) {
  return data.rangeCount ? uint32_t(data.rangeEnds[data.rangeCount - 1][2]) : 0u;
}

/// Writes the ranges' vertices (layout stride) and indices, each range's indices counted from its
/// first vertex.
void WriteMeshParticleGeometry(const ParticleRenderView& view, const ParticleRenderSettings& settings,
                               const ParticleMeshRenderData& data, const ParticleStorage& particles,
                               const ParticleRenderArrays& arrays, uint8_t* vertices, uint16_t* indices);
