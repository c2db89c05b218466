#pragma once
// The compressed stored form of a mesh: every vertex channel, the bone weights and the index
// buffer quantised to a few bits per value and packed into bit strings (value i at string bits
// i*b .. i*b+b-1, string bit k = bit k%8 of byte k/8, least significant bit first). Lossy;
// used only by the mesh transfers: compressed when written, rebuilt when read.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Mesh;

/// A packed vector of unsigned codes, or of floats quantised over [m_Start, m_Start + m_Range].
struct PackedBitVector {
  uint32_t m_NumItems = 0;
  float m_Range = 0.0f;
  float m_Start = 0.0f;
  dynamic_array<uint8_t> m_Data = dynamic_array<uint8_t>(kMemGeometry);
  uint8_t m_BitSize = 0;

  static const char* GetTypeString() { return "PackedBitVector"; }

  /// `count` elements of `components` floats, element starts `stride` bytes apart.
  void PackFloats(const float* values, int components, uint32_t stride, uint32_t count, int bitSize,
                  bool adjustBitsToRange);
  /// Writes `count` elements (-1: m_NumItems / components) from value `startItem`.
  void UnpackFloats(float* destination, int components, uint32_t stride, uint32_t startItem, int32_t count) const;
  void PackInts(const uint32_t* values, uint32_t count);
  void PackInts16(const uint16_t* values, uint32_t count);
  void UnpackInts(uint32_t* destination) const;
  void UnpackInts16(uint16_t* destination) const;

  /// Bit size at most 32 and exactly the bytes that m_NumItems values of it need.
  bool IsConsistent() const;
  void Clear();
};

/// Float form: "m_NumItems", "m_Range", "m_Start", "m_Data", "m_BitSize".
struct PackedFloatVector : PackedBitVector {
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

/// Integer form: "m_NumItems", "m_Data", "m_BitSize".
struct PackedIntVector : PackedBitVector {
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

/// Bits per value for a compression level: positions, normals and tangents, texture
/// coordinates, colours.
struct MeshCompressionBits {
  int32_t positions, normals, uvs, colors;
};
/// Levels 1 to 3; level 0 is all -1 (never used); higher levels compress as level 3.
MeshCompressionBits GetMeshCompressionBits(int level);

struct CompressedMesh {
  PackedFloatVector m_Vertices;
  PackedFloatVector m_UV;
  PackedFloatVector m_Normals;
  PackedFloatVector m_Tangents;
  PackedIntVector m_Weights;
  PackedIntVector m_NormalSigns;
  PackedIntVector m_TangentSigns;
  PackedFloatVector m_FloatColors;
  PackedIntVector m_BoneIndices;
  PackedIntVector m_Triangles;
  uint32_t m_UVInfo = 0;

  static const char* GetTypeString() { return "CompressedMesh"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  void Clear();
  void Compress(Mesh& mesh, const MeshCompressionBits& bits);
  /// The consistency test: item counts against the vertex count, bit strings against their
  /// item counts and bit sizes, the weight and bone streams against each other.
  bool IsValid() const;
  /// Replaces the mesh's index buffer, vertex data and (when weights are stored) skin; an
  /// inconsistent record logs "Corrupt compressed mesh" and changes nothing.
  void Decompress(Mesh& mesh) const;
};

template <class TransferFunction>
void PackedFloatVector::Transfer(TransferFunction& transfer) {
  transfer.Transfer(m_NumItems, "m_NumItems");
  transfer.Transfer(m_Range, "m_Range");
  transfer.Transfer(m_Start, "m_Start");
  transfer.Transfer(m_Data, "m_Data");
  transfer.Align();
  transfer.Transfer(m_BitSize, "m_BitSize");
  transfer.Align();
}

template <class TransferFunction>
void PackedIntVector::Transfer(TransferFunction& transfer) {
  transfer.Transfer(m_NumItems, "m_NumItems");
  transfer.Transfer(m_Data, "m_Data");
  transfer.Align();
  transfer.Transfer(m_BitSize, "m_BitSize");
  transfer.Align();
}

template <class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer) {
  transfer.Transfer(m_Vertices, "m_Vertices");
  transfer.Transfer(m_UV, "m_UV");
  transfer.Transfer(m_Normals, "m_Normals");
  transfer.Transfer(m_Tangents, "m_Tangents");
  transfer.Transfer(m_Weights, "m_Weights");
  transfer.Transfer(m_NormalSigns, "m_NormalSigns");
  transfer.Transfer(m_TangentSigns, "m_TangentSigns");
  transfer.Transfer(m_FloatColors, "m_FloatColors");
  transfer.Transfer(m_BoneIndices, "m_BoneIndices");
  transfer.Transfer(m_Triangles, "m_Triangles");
  transfer.Transfer(m_UVInfo, "m_UVInfo");
}
