#pragma once
// The serialized form of a mesh ("Mesh", version 8) and of its nested records, for every
// transfer kind. Included by the mesh's source and by tools and tests that run the field walk
// through transfers of their own (the other byte order's writer, whose output a swapped read
// turns back into the same mesh).
//
// Fields 10 to 12 (index buffer, skin, vertex data) hold the mesh's own data at level 0 or
// when cloning, else they are empty and field 13 holds the compressed form. What a read
// brings in is checked once afterwards; a bad part is dropped with an error.

#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Serialization/ValueTransfers.h"

// The value types and records the mesh stores, each walked by its field function.
#define VELTO_MESH_VALUE_TRAITS(Type, Name, MinSize, Walk)         \
  template <>                                                      \
  struct SerializeTraits<Type> {                                   \
    static constexpr bool kIsBasicType = false;                    \
    static constexpr bool kIsContainer = false;                    \
    static constexpr bool kMightContainReference = false;          \
    static constexpr uint64_t kMinSerializedSize = MinSize;        \
    static const char* GetTypeString() { return Name; }            \
    template <class TransferFunction>                              \
    static void Transfer(Type& data, TransferFunction& transfer) { \
      Walk;                                                        \
    }                                                              \
  };

VELTO_MESH_VALUE_TRAITS(AABB, "AABB", 24, TransferAABBFields(data, transfer))
VELTO_MESH_VALUE_TRAITS(Matrix4x4f, "Matrix4x4f", 64, TransferMatrix4x4Fields(data.m_Data, transfer))
VELTO_MESH_VALUE_TRAITS(Vector4f, "Vector4f", 16, TransferVector4Fields(data, transfer))
// The mesh's own records, walked by TransferMeshRecordFields below (found when instantiated).
VELTO_MESH_VALUE_TRAITS(SubMesh, "SubMesh", 44, TransferMeshRecordFields(data, transfer))
VELTO_MESH_VALUE_TRAITS(BoneInfluence, "BoneInfluence", 32, TransferMeshRecordFields(data, transfer))
VELTO_MESH_VALUE_TRAITS(BlendShapeVertex, "BlendShapeVertex", 40, TransferMeshRecordFields(data, transfer))
VELTO_MESH_VALUE_TRAITS(MeshBlendShape, "MeshBlendShape", 12, TransferMeshRecordFields(data, transfer))
VELTO_MESH_VALUE_TRAITS(MeshBlendShapeChannel, "MeshBlendShapeChannel", 16, TransferMeshRecordFields(data, transfer))
VELTO_MESH_VALUE_TRAITS(BlendShapeData, "BlendShapeData", 16, TransferMeshRecordFields(data, transfer))
#undef VELTO_MESH_VALUE_TRAITS

template <class TransferFunction>
void TransferMeshRecordFields(SubMesh& s, TransferFunction& transfer) {
  transfer.SetVersion(2);
  transfer.Transfer(s.firstByte, "firstByte");
  transfer.Transfer(s.indexCount, "indexCount");
  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.VersionAtMost(1)) {
      // Older submeshes say only whether they are a strip.
      uint32_t isTriStrip = 0;
      transfer.Transfer(isTriStrip, "isTriStrip");
      s.topology = isTriStrip ? kMeshTriangleStrip : kMeshTriangles;
    } else {
      transfer.Transfer(s.topology, "topology");
    }
  } else {
    transfer.Transfer(s.topology, "topology");
  }
  transfer.Transfer(s.firstVertex, "firstVertex");
  transfer.Transfer(s.vertexCount, "vertexCount");
  transfer.Transfer(s.localAABB, "localAABB");
}

template <class TransferFunction>
void TransferMeshRecordFields(BoneInfluence& b, TransferFunction& transfer) {
  static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
  static const char* const kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
  for (int i = 0; i < 4; ++i) transfer.Transfer(b.weight[i], kWeights[i]);
  for (int i = 0; i < 4; ++i) transfer.Transfer(b.boneIndex[i], kBones[i]);
}

template <class TransferFunction>
void TransferMeshRecordFields(BlendShapeVertex& v, TransferFunction& transfer) {
  transfer.Transfer(v.vertex, "vertex");
  transfer.Transfer(v.normal, "normal");
  transfer.Transfer(v.tangent, "tangent");
  transfer.Transfer(v.index, "index");
}

template <class TransferFunction>
void TransferMeshRecordFields(MeshBlendShape& s, TransferFunction& transfer) {
  transfer.Transfer(s.firstVertex, "firstVertex");
  transfer.Transfer(s.vertexCount, "vertexCount");
  transfer.Transfer(s.hasNormals, "hasNormals");
  transfer.Transfer(s.hasTangents, "hasTangents");
  transfer.Align();
}

template <class TransferFunction>
void TransferMeshRecordFields(MeshBlendShapeChannel& c, TransferFunction& transfer) {
  transfer.Transfer(c.name, "name");
  transfer.Transfer(c.nameHash, "nameHash");
  transfer.Transfer(c.frameIndex, "frameIndex");
  transfer.Transfer(c.frameCount, "frameCount");
}

template <class TransferFunction>
void TransferMeshRecordFields(BlendShapeData& d, TransferFunction& transfer) {
  transfer.Transfer(d.vertices, "vertices");
  transfer.Transfer(d.shapes, "shapes");
  transfer.Transfer(d.channels, "channels");
  transfer.Transfer(d.fullWeights, "fullWeights");
}

template <class TransferFunction>
void Mesh::TransferLegacyChannels(TransferFunction& transfer) {
  // Mesh versions up to 5 keep each channel in an array of its own.
  dynamic_array<Vector3f> positions(kMemTempAlloc), normals(kMemTempAlloc);
  dynamic_array<Vector2f> uv0(kMemTempAlloc), uv1(kMemTempAlloc);
  dynamic_array<Vector4f> tangents(kMemTempAlloc);
  dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
  transfer.Transfer(positions, "m_Vertices");
  transfer.Transfer(uv0, "m_UV");
  transfer.Transfer(uv1, "m_UV1");
  transfer.Transfer(tangents, "m_Tangents");
  transfer.Transfer(normals, "m_Normals");
  transfer.Transfer(colors, "m_Colors");
  const uint32_t n = uint32_t(std::min<size_t>(positions.size(), kMaxMeshVertexCount));
  uint32_t mask = 0;
  if (n) mask |= kShaderChannelMaskVertex;
  if (!normals.empty()) mask |= kShaderChannelMaskNormal;
  if (!colors.empty()) mask |= kShaderChannelMaskColor;
  if (!uv0.empty()) mask |= kShaderChannelMaskTexCoord0;
  if (!uv1.empty()) mask |= kShaderChannelMaskTexCoord1;
  if (!tangents.empty()) mask |= kShaderChannelMaskTangent;
  if (n != GetVertexCount() || mask != GetAvailableChannels()) {
    uint32_t streams[kMaxVertexStreams];
    GetVertexStreamsLayout(streams);
    ResizeVertices(n, mask, 0, kDefaultVertexChannelFormats, streams);
  }
  auto copy = [this, n](const auto& source, int channel, uint8_t format, uint8_t dimension) {
    using Element = std::remove_cv_t<std::remove_reference_t<decltype(source[0])>>;
    StrideIterator<Element> it = GetChannelIterator<Element>(channel, format, dimension);
    if (!it) return;
    const uint32_t count = std::min<uint32_t>(n, uint32_t(source.size()));
    for (uint32_t i = 0; i < count; ++i) it[i] = source[i];
  };
  copy(positions, kShaderChannelVertex, kChannelFormatFloat, 3);
  copy(normals, kShaderChannelNormal, kChannelFormatFloat, 3);
  copy(uv0, kShaderChannelTexCoord0, kChannelFormatFloat, 2);
  copy(uv1, kShaderChannelTexCoord1, kChannelFormatFloat, 2);
  copy(tangents, kShaderChannelTangent, kChannelFormatFloat, 4);
  copy(colors, kShaderChannelColor, kChannelFormatColor, 4);
}

template <class TransferFunction>
void Mesh::TransferVertexDataAndIndices(TransferFunction& transfer, bool plain) {
  MeshData& shared = *m_SharedData;
  if (plain) {
    // A reader of the other byte order swaps the index and vertex bytes after reading them
    // as they stand, so a writer of that order stores them swapped (this record is private
    // here: the transfer unshared it) and puts them back once written.
    constexpr bool kSwapBlobs = IsSwappedWriteTransfer<TransferFunction>();
    if constexpr (kSwapBlobs) {
      SwapIndexEndianness();
      shared.m_VertexData.SwapEndianness();
    }
    transfer.Transfer(shared.m_IndexBuffer, "m_IndexBuffer");
    transfer.Align();
    transfer.Transfer(shared.m_Skin, "m_Skin");
    if constexpr (TransferFunction::IsSafeRead()) {
      if (transfer.VersionAtMost(5)) {
        TransferLegacyChannels(transfer);
        return;
      }
    }
    if constexpr (TransferFunction::IsRemapTransfer()) return;
    transfer.Transfer(shared.m_VertexData, "m_VertexData", kMetaReferenceField);
    transfer.Align();
    if constexpr (kSwapBlobs) {
      SwapIndexEndianness();
      shared.m_VertexData.SwapEndianness();
    } else if constexpr (TransferFunction::IsSwappedRead()) {
      SwapIndexEndianness();
      shared.m_VertexData.SwapEndianness();
    } else if constexpr (TransferFunction::IsSafeRead()) {
      if (transfer.NeedsSwap()) {
        SwapIndexEndianness();
        shared.m_VertexData.SwapEndianness();
      }
    }
  } else {
    dynamic_array<uint8_t> indices(kMemTempAlloc);
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    VertexData vertices;
    transfer.Transfer(indices, "m_IndexBuffer");
    transfer.Align();
    transfer.Transfer(skin, "m_Skin");
    if constexpr (TransferFunction::IsRemapTransfer()) return;
    transfer.Transfer(vertices, "m_VertexData", kMetaReferenceField);
    transfer.Align();
  }
}

template <class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(8);
  UnshareMeshData();
  MeshData& shared = *m_SharedData;
  transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kMetaReferenceField);
  transfer.Transfer(m_Shapes, "m_Shapes", kMetaReferenceField);
  transfer.Transfer(shared.m_BindPose, "m_BindPose", kMetaReferenceField);
  transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMetaReferenceField);
  transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMetaReferenceField);
  transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMetaReferenceField);
  transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaReferenceField);
  transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMetaReferenceField);
  transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMetaReferenceField);
  transfer.Align();

  const bool clone = (transfer.GetOptions() & kTransferInMemoryCopy) != 0;
  bool plain = m_MeshCompression == 0 || clone;
  if constexpr (TransferFunction::IsTypeTreeBuild()) plain = false;  // the same tree in both forms
  TransferVertexDataAndIndices(transfer, plain);

  CompressedMesh compressed;
  if constexpr (TransferFunction::IsWriting()) {
    if (!plain) compressed.Compress(*this, GetMeshCompressionBits(m_MeshCompression));
  }
  if constexpr (TransferFunction::IsSafeRead()) {
    transfer.Transfer(compressed, "m_CompressedMesh", kMetaReferenceField);
    if (!plain && transfer.DidReadLastField()) compressed.Decompress(*this);
  } else {
    transfer.Transfer(compressed, "m_CompressedMesh", kMetaReferenceField);
    if constexpr (TransferFunction::IsReading())
      if (!plain) compressed.Decompress(*this);
  }
  transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaReferenceField);
  transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaReferenceField);

  // Baked collision meshes are kept as read and written back, so that saving or cloning a
  // mesh keeps them; the physics module gets them on the main thread when the load is done.
  if constexpr (TransferFunction::IsReading()) {
    dynamic_array<uint8_t> convex(kMemPhysics), triangles(kMemPhysics);
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh", kMetaReferenceField);
    transfer.Align();
    transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh", kMetaReferenceField);
    transfer.Align();
    if (!convex.empty()) m_BakedConvexCollisionMesh.swap(convex);
    if (!triangles.empty()) m_BakedTriangleCollisionMesh.swap(triangles);
    m_CookedDataPending = !m_BakedConvexCollisionMesh.empty() || !m_BakedTriangleCollisionMesh.empty();
    CheckLoadedData();
  } else {
    transfer.Transfer(m_BakedConvexCollisionMesh, "m_BakedConvexCollisionMesh", kMetaReferenceField);
    transfer.Align();
    transfer.Transfer(m_BakedTriangleCollisionMesh, "m_BakedTriangleCollisionMesh", kMetaReferenceField);
    transfer.Align();
  }
}
