/*
 * Draws particles as transformed copies of up to four meshes, in two passes that have to agree.
 * The setup retains the mesh data, widens one vertex layout to fit the used meshes and records
 * where each draw range ends. The writer walks those ranges and fills a vertex and an index stream
 * that run on from one range to the next. Both passes pick a particle's mesh from its seed, so the
 * counted ranges fit the written data only for the same seeds and mesh count.
 */
#include "Runtime/Particles/ParticleMeshGeometry.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexLayout.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleStorage.h"

int ChooseParticleMesh(uint32_t randomSeed, int meshCount) {
  if (meshCount <= 1) return 0;
  RandomState state = MakeSeededRandom(randomSeed - 1135456673u);
  const float u = float(NextRandom(state) & 0x7FFFFFu) * 1.1920930376e-7f;
  const float step = 1.0f / float(meshCount);
  // Both bounds are inclusive, so a value on a border goes to the lower mesh: with four meshes the
  // step is 0.25, 0.25 picks mesh 0 and 0.6 picks mesh 2.
  for (int k = 0; k < meshCount; ++k)
    if (u >= float(k) * step && u <= float(k + 1) * step) return k;
  // Rounding of the step can leave a value near 1 above the last bound.
  return meshCount - 1;
}

void SetupMeshRenderData(ParticleMeshRenderData& data, Mesh* const meshes[kMaxParticleMeshes],
                         ParticleMeshIndices* const indices[kMaxParticleMeshes], const ParticleStorage& particles) {
  // Overwrites the record without releasing it, so one that still holds references has to go
  // through ReleaseMeshRenderData first.
  data = ParticleMeshRenderData();
  int count = 0;
  // Stops at the first unusable slot: given a mesh, a null and another mesh, only the first is
  // used.
  while (count < kMaxParticleMeshes && meshes[count] && meshes[count]->GetSharedMeshData() &&
         meshes[count]->GetVertexCount() > 0)
    ++count;
  if (count == 0) return;

  ChannelFormat formats[kShaderChannelCount];
  std::memcpy(formats, kDefaultVertexChannelFormats, sizeof(formats));
  for (int k = 0; k < count; ++k) {
    Mesh& mesh = *meshes[k];
    ParticleMeshEntry& entry = data.meshes[k];
    entry.shared = mesh.AcquireSharedMeshData();
    entry.swappedColors = mesh.HasSwappedColors();
    entry.vertexCount = mesh.GetVertexCount();
    if (indices[k]) {
      indices[k]->AddReference();
      entry.indices = indices[k];
    }
    const VertexData& vertices = entry.shared->m_VertexData;
    for (int c = 0; c < 4; ++c) {
      const int channel = kShaderChannelTexCoord0 + c;
      if (!vertices.HasChannel(channel)) continue;
      entry.uvDimensions[c] = vertices.GetChannel(channel).dimension;
      formats[channel].dimension = std::max(formats[channel].dimension, entry.uvDimensions[c]);
      // Counts up to the highest set present, gaps included: a mesh with sets 0 and 2 gives 3.
      data.uvChannelCount = uint16_t(std::max<int>(data.uvChannelCount, c + 1));
    }
    data.maxVertexCount = std::max(data.maxVertexCount, int32_t(entry.vertexCount));
  }
  data.meshCount = uint16_t(count);

  // Ranges of fewer than 32768 vertices, at most eight.
  const size_t n = particles.Count();
  uint32_t vertexTotal = 0, indexTotal = 0, rangeStart = 0;
  for (size_t i = 0; i < n; ++i) {
    const ParticleMeshEntry& entry = data.meshes[ChooseParticleMesh(particles.randomSeed[i], count)];
    const uint32_t v = entry.vertexCount;
    // Closes the range before the particle that would fill it. With 1000-vertex meshes, 32
    // particles make 32000 vertices and the next would make 33000, so the range ends after 32. The
    // 64-bit sum cannot wrap.
    if (vertexTotal + uint64_t(v) - rangeStart >= kMaxParticleMeshRangeVertices) {
      int32_t* end = data.rangeEnds[data.rangeCount++];
      end[0] = int32_t(i);
      end[1] = int32_t(vertexTotal);
      end[2] = int32_t(indexTotal);
      // Range ends are exclusive, so this particle and those after it are dropped.
      if (data.rangeCount == kMaxParticleMeshRanges) {
        EmitLogEntry("Mesh particle system has too many vertices - some particles will be ignored", 0, "", 0,
                     kLogModeWarning, 0, 0, 0);
        break;
      }
      rangeStart = vertexTotal;
    }
    vertexTotal += v;
    indexTotal += entry.indices ? uint32_t(entry.indices->indices.size()) : 0u;
  }
  // The particles left over form the last range, which is empty when there are no particles. After
  // the break above all eight slots are taken and nothing is added.
  if (data.rangeCount < kMaxParticleMeshRanges) {
    int32_t* end = data.rangeEnds[data.rangeCount++];
    end[0] = int32_t(n);
    end[1] = int32_t(vertexTotal);
    end[2] = int32_t(indexTotal);
  }

  const VertexData& first = data.meshes[0].shared->m_VertexData;
  // The first mesh decides for all of them. 130 is 128 + 2, so tangents bring normals along.
  data.normalTangentMask = first.HasChannel(kShaderChannelTangent)  ? 130
                           : first.HasChannel(kShaderChannelNormal) ? 2
                                                                    : 0;
  // 5 is position and colour, and the texture coordinate bits start at 8: two sets give 32 - 8 =
  // 24, which with 130 and 5 makes 159.
  data.channelMask = uint32_t(data.normalTangentMask) | ((8u << data.uvChannelCount) - 8u) | 5u;
  data.stride = uint16_t(BuildVertexChannelLayout(data.channelMask, formats, data.layout));
  data.format = GetMeshVertexFormatManager().GetFormat(data.layout);
}

void ReleaseMeshRenderData(ParticleMeshRenderData& data) {
  for (ParticleMeshEntry& entry : data.meshes) {
    if (entry.shared) entry.shared->Release(kMemVertexData);
    if (entry.indices) entry.indices->Release();
    // Clearing the entry makes a second release harmless, and the zero counts below make the
    // writer return at once.
    entry = ParticleMeshEntry();
  }
  data.meshCount = 0;
  data.rangeCount = 0;
}

namespace {

/// The rotation of a mesh particle: its Euler angles z, x, y with 3D rotation, else the angle
/// about its axis of rotation ((0, 1, 0) for a near-zero axis).
Quaternionf MeshParticleRotation(const ParticleStorage& particles, size_t i) {
  // A rotation array may be shorter than the particle count; a missing angle reads as 0.
  auto value = [&](int axis) { return particles.rotation[axis].size() > i ? particles.rotation[axis][i] : 0.0f; };
  if (particles.uses3DRotation) return EulerToQuaternion(Vector3f(value(0), value(1), value(2)), kOrderZXY);
  Vector3f axis = particles.axisOfRotation.size() > i ? particles.axisOfRotation[i] : Vector3f(0, 1, 0);
  const float length = Magnitude(axis);
  axis = length > 1e-5f ? axis / length : Vector3f(0, 1, 0);
  const float half = value(2) * 0.5f;
  const float s = std::sin(half);
  return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

}  // namespace

// The vertex buffer needs MeshRenderVertexTotal times the stride in bytes, the index buffer
// MeshRenderIndexTotal entries. Null `indices` writes vertices only.
void WriteMeshParticleGeometry(const ParticleRenderView& view, const ParticleRenderSettings& settings,
                               const ParticleMeshRenderData& data, const ParticleStorage& particles,
                               const ParticleRenderArrays& arrays, uint8_t* vertices, uint16_t* indices) {
  if (data.meshCount == 0 || data.rangeCount == 0 || !vertices) return;
  const ChannelInfo* out = data.layout.channels;
  const bool normals = (data.normalTangentMask & 2) != 0;
  const bool tangents = (data.normalTangentMask & 128) != 0;
  const uint32_t tilesX = view.tilesX > 0 ? uint32_t(view.tilesX) : 0u;
  size_t particle = 0;
  uint8_t* vertex = vertices;
  for (int r = 0; r < data.rangeCount; ++r) {
    const size_t end = size_t(data.rangeEnds[r][0]);
    uint32_t written = 0;  // vertices of this range so far: the base of the next indices
    for (; particle < end && particle < particles.Count(); ++particle) {
      const ParticleMeshEntry& mesh = data.meshes[ChooseParticleMesh(particles.randomSeed[particle], data.meshCount)];
      const VertexData& source = mesh.shared->m_VertexData;
      const float s = arrays.sizes ? arrays.sizes[particle] : particles.size[particle];
      const ColorRGBA32 color = arrays.colors ? arrays.colors[particle] : particles.color[particle];
      // Pivot y runs along mesh z and pivot z along negative mesh y. The offset is added before
      // the matrix, so it turns with the particle.
      const Vector3f offset(settings.pivot.x * s, -settings.pivot.z * s, settings.pivot.y * s);
      Matrix4x4f rotation;
      rotation.SetTranslationRotation(particles.position[particle], MeshParticleRotation(particles, particle));
      // `rotation` stays unscaled for normals and tangents, whose length must not follow the
      // particle's size.
      Matrix4x4f m = rotation;
      m.ScaleColumns(view.emitterScale * s);

      float framePosition = 0.0f;
      const bool frames = arrays.framePositions != nullptr;
      if (frames) framePosition = arrays.framePositions[particle] * view.frameCount;
      // Splits the position into a whole frame and the blend to the next. With 16 frames in 4
      // columns, 0.4 gives 6.4: frame 6, blend 0.4, column 2, row 1.
      const uint32_t k = framePosition > 0.0f ? uint32_t(framePosition) : 0u;
      const float blend = framePosition - float(k);
      const float column = float(tilesX ? k % tilesX : k);
      const float row = float(tilesX ? k / tilesX : 0u);

      for (uint32_t v = 0; v < mesh.vertexCount; ++v, vertex += data.stride) {
        // The channel read leaves its output alone when the mesh lacks the channel, so these
        // defaults are what gets written then.
        Vector3f position(0, 0, 0), normal(0, 0, 0);
        ReadMeshVertexChannel(source, kShaderChannelVertex, v, kChannelFormatFloat, 3, &position);
        const Vector3f p = m.MultiplyPoint3(position + offset);
        std::memcpy(vertex + out[kShaderChannelVertex].offset, &p, sizeof(p));
        if (normals) {
          ReadMeshVertexChannel(source, kShaderChannelNormal, v, kChannelFormatFloat, 3, &normal);
          const Vector3f n = rotation.MultiplyVector3(normal);
          std::memcpy(vertex + out[kShaderChannelNormal].offset, &n, sizeof(n));
        }
        ColorRGBA32 meshColor = kOpaqueWhite32;
        ReadMeshVertexChannel(source, kShaderChannelColor, v, kChannelFormatColor, 4, &meshColor);
        // Only byte colours are stored reversed. The white default reads the same either way.
        if (mesh.swappedColors && source.GetChannel(kShaderChannelColor).format == kChannelFormatColor)
          meshColor = ColorRGBA32(meshColor.a, meshColor.b, meshColor.g, meshColor.r);
        const ColorRGBA32 c = Modulate(color, meshColor);
        std::memcpy(vertex + out[kShaderChannelColor].offset, &c, sizeof(c));
        for (int uv = 0; uv < data.uvChannelCount; ++uv) {
          const int channel = kShaderChannelTexCoord0 + uv;
          float value[4] = {0, 0, 0, 0};
          const uint8_t dimension = mesh.uvDimensions[uv];
          if (dimension)
            ReadMeshVertexChannel(source, channel, v, kChannelFormatFloat, std::min<uint8_t>(dimension, 4), value);
          if (frames) {
            value[0] = view.invTilesX * (value[0] + column);
            // Row 0 is the top of the sheet, where v is highest: with 4 rows, row 1 covers v from
            // 0.5 to 0.75.
            value[1] = view.invTilesY * value[1] + 1.0f - view.invTilesY - view.invTilesY * row;
            // The blend needs a third component in the mesh's own set; a narrower mesh keeps 0
            // there even if the layout was widened.
            if (dimension >= 3) value[2] = blend;
            value[3] = 0.0f;
          }
          std::memcpy(vertex + out[channel].offset, value, sizeof(float) * out[channel].dimension);
        }
        if (tangents) {
          float tangent[4] = {0, 0, 0, 0};
          ReadMeshVertexChannel(source, kShaderChannelTangent, v, kChannelFormatFloat, 4, tangent);
          const Vector3f t = rotation.MultiplyVector3(Vector3f(tangent[0], tangent[1], tangent[2]));
          // The fourth component is not part of the direction and passes through unrotated.
          const float written4[4] = {t.x, t.y, t.z, tangent[3]};
          std::memcpy(vertex + out[kShaderChannelTangent].offset, written4, sizeof(written4));
        }
      }
      if (mesh.indices && indices) {
        // `written` restarts with each range while the output pointer runs on: the third copy of a
        // 1000-vertex mesh adds 2000 to its indices.
        for (uint16_t index : mesh.indices->indices) *indices++ = uint16_t(index + written);
      }
      written += mesh.vertexCount;
    }
  }
}
