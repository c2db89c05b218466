/*
 * Vets a mesh as the last step of a reading Mesh::Transfer, and registers the class. Parts are
 * checked in order of dependence: indices against the vertex count, submeshes against the index
 * bytes that are left, then skin and blend shapes. A bad part is emptied or reset and reported,
 * and loading goes on. The checks write straight into the shared record, which relies on Transfer
 * having unshared it first.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

VELTO_IMPLEMENT_TRANSFER_SLOTS(Mesh)

void RegisterMeshClasses() { AddClassImplementation(MakeClassImplementation<Mesh>(nullptr, nullptr, nullptr)); }

namespace {
void ReportDroppedPart(const Mesh& mesh, const char* part) {
  ErrorStringObject(FormatString("Mesh '%s': %s is corrupt and was dropped", mesh.GetName(), part),
                    mesh.GetInstanceID());
}
}  // namespace

void Mesh::CheckLoadedData() {
  // Meshes are asset data from outside: every range a draw, a bounds pass or skinning will
  // follow is checked once here.
  MeshData& shared = *m_SharedData;
  const uint32_t vertexCount = GetVertexCount();
  dynamic_array<uint8_t>& ib = shared.m_IndexBuffer;
  if (ib.size() % 2 != 0) {
    ReportDroppedPart(*this, "the odd last index byte");
    ib.resize_uninitialized(ib.size() - 1);
  }
  const uint16_t* indices = reinterpret_cast<const uint16_t*>(ib.data());
  const size_t indexCount = ib.size() / 2;
  for (size_t i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) {
      ReportDroppedPart(*this, "the index buffer (an index beyond the vertices)");
      // With no bytes left, the loop below also resets each submesh that has a nonzero index
      // count.
      ib.clear();
      break;
    }
  }
  bool badRange = false;
  for (SubMesh& s : shared.m_SubMeshes) {
    // Summed in 64 bits: firstByte 4294967294 with 3 indices would wrap to 4 in 32 bits and pass.
    const uint64_t end = uint64_t(s.firstByte) + uint64_t(s.indexCount) * 2;
    const bool bad = (s.firstByte & 1) || end > ib.size() || s.topology < kMeshTriangles || s.topology > kMeshPoints ||
                     uint64_t(s.firstVertex) + s.vertexCount > vertexCount;
    if (!bad) continue;
    badRange = true;
    // Reset in place, not erased, so later submeshes keep their numbers; an empty range at the
    // buffer's end is valid.
    s = SubMesh();
    s.firstByte = uint32_t(ib.size());
  }
  if (badRange) ReportDroppedPart(*this, "a submesh range");

  dynamic_array<BoneInfluence>& skin = shared.m_Skin;
  if (!skin.empty()) {
    bool bad = skin.size() != vertexCount;
    // Without bind poses there is no bone count to compare with.
    const int32_t boneLimit = shared.m_BindPose.empty() ? INT32_MAX : int32_t(shared.m_BindPose.size());
    for (size_t i = 0; i < skin.size() && !bad; ++i)
      for (int32_t index : skin[i].boneIndex) bad |= index < 0 || index >= boneLimit;
    if (bad) {
      ReportDroppedPart(*this, "the skin (bone weights)");
      skin.clear_dealloc();
    }
  }

  BlendShapeData& shapes = m_Shapes;
  bool badShapes = false;
  for (const BlendShapeVertex& v : shapes.vertices) badShapes |= v.index >= vertexCount;
  for (const MeshBlendShape& s : shapes.shapes)
    badShapes |= uint64_t(s.firstVertex) + s.vertexCount > shapes.vertices.size();
  for (const MeshBlendShapeChannel& c : shapes.channels)
    badShapes |= c.frameIndex < 0 || c.frameCount < 0 ||
                 int64_t(c.frameIndex) + c.frameCount > int64_t(shapes.shapes.size()) ||
                 int64_t(c.frameIndex) + c.frameCount > int64_t(shapes.fullWeights.size());
  // Channels index shapes and shapes index vertices, so all are dropped together.
  if (badShapes) {
    ReportDroppedPart(*this, "the blend shapes");
    shapes.Clear();
  }
  // The cached one-bone and two-bone arrays could still reflect the skin from before the read.
  ReleaseSkinCaches();
  m_StateFlags |= kVerticesDirty | kIndicesDirty;
}
