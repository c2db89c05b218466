/*
 * Turns a mesh into bit-packed streams and back. PackedBitVector quantises floats between their
 * lowest and highest value, or stores integers at the width of the largest, and two bit helpers
 * move the codes in and out of its bytes. Compress reads the mesh's channels as floats and packs
 * them; Decompress runs IsValid first and then derives the vertex layout from the streams that
 * hold items. Encoder, validator and decoder walk the bone weights by one rule, 31 units per
 * vertex, so a change to that rule has to be made in all three.
 */
#include "Runtime/Meshes/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Meshes/Mesh.h"

namespace {

// Appends the low `bits` bits of codes to a zeroed string, least significant bit first.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* data) : m_Data(data) {}
  // Splits a code at byte borders, each turn filling what is left of the current byte. A 5-bit
  // code at position 6 puts two bits into the top of byte 0 and three into the bottom of byte 1.
  void Write(uint32_t code, int bits) {
    for (int written = 0; written < bits;) {
      const int bit = int(m_Position & 7);
      const int take = std::min(8 - bit, bits - written);
      m_Data[m_Position >> 3] |= uint8_t(((code >> written) & ((1u << take) - 1)) << bit);
      written += take;
      m_Position += uint64_t(take);
    }
  }

 private:
  uint8_t* m_Data;
  uint64_t m_Position = 0;
};

class BitReader {
 public:
  // Starting at a bit rather than a byte lets UnpackFloats begin at any item, even one in the
  // middle of a byte.
  BitReader(const uint8_t* data, uint64_t startBit) : m_Data(data), m_Position(startBit) {}
  // Mirror of BitWriter::Write, gathering the pieces in the same order, so the width read must be
  // the width written. The caller must stay within the data; IsConsistent establishes that for a
  // read of all the items.
  uint32_t Read(int bits) {
    uint32_t code = 0;
    for (int read = 0; read < bits;) {
      const int bit = int(m_Position & 7);
      const int take = std::min(8 - bit, bits - read);
      code |= uint32_t((m_Data[m_Position >> 3] >> bit) & ((1u << take) - 1)) << read;
      read += take;
      m_Position += uint64_t(take);
    }
    return code;
  }

 private:
  const uint8_t* m_Data;
  uint64_t m_Position;
};

// A value clamped to 0..1, NaN taken as 0.
float Unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// 0 gives 0, 5 gives 3 and 255 gives 8. A result of 0 makes PackInts store no bytes at all.
uint32_t SignificantBits(uint32_t value) {
  uint32_t bits = 0;
  while (value) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

}  // namespace

// --- PackedBitVector -----------------------------------------------------------------------------

void PackedBitVector::Clear() {
  m_NumItems = 0;
  m_Range = m_Start = 0.0f;
  m_Data.clear();
  m_BitSize = 0;
}

// The product is taken in 64 bits because count times width can pass 32. Partial bytes round up: 5
// items of 3 bits are 15 bits, so 2 bytes.
bool PackedBitVector::IsConsistent() const {
  return m_BitSize <= 32 && uint64_t(m_Data.size()) == (uint64_t(m_NumItems) * m_BitSize + 7) / 8;
}

// A first pass finds the range, a second writes each value as a code spread evenly over it. With
// start 0, range 10 and 8 bits, 2.5 becomes 0.25 * 255 + 0.5 = 64.25, so code 64, which unpacks to
// about 2.51.
void PackedBitVector::PackFloats(const float* values, int components, uint32_t stride, uint32_t count, int bitSize,
                                 bool adjustBitsToRange) {
  float low = std::numeric_limits<float>::infinity(), high = -std::numeric_limits<float>::infinity();
  auto element = [&](uint32_t i) {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(values) + size_t(i) * stride);
  };
  for (uint32_t i = 0; i < count; ++i)
    for (int c = 0; c < components; ++c) {
      // NaN fails both comparisons and so never becomes an end of the range.
      const float v = element(i)[c];
      if (v < low) low = v;
      if (v > high) high = v;
    }
  m_Range = high - low;
  // Keeps the step size roughly constant instead of the number of steps: 10 bits over a range of 4
  // become 12, over a range of 0.5 they become 9.
  if (m_Range > 0 && std::isfinite(m_Range) && adjustBitsToRange) bitSize += int(std::ceil(std::log2(m_Range)));
  bitSize = std::clamp(bitSize, 0, 32);
  // Equal values need no codes, since with 0 bits each item unpacks to m_Start.
  if (low == high) bitSize = 0;
  m_Start = low;
  m_NumItems = count * uint32_t(components);
  m_BitSize = uint8_t(bitSize);
  m_Data.clear();
  m_Data.resize_initialized((uint64_t(m_NumItems) * m_BitSize + 7) / 8, 0);
  if (bitSize == 0) return;
  const float scale = m_Range > 0 ? 1.0f / m_Range : 0.0f;
  const uint32_t maxCode = bitSize == 32 ? 0xFFFFFFFFu : (1u << bitSize) - 1;
  BitWriter writer(m_Data.data());
  for (uint32_t i = 0; i < count; ++i)
    for (int c = 0; c < components; ++c) {
      // Values outside the range (NaN and infinities included) take the nearest end.
      float x = (element(i)[c] - m_Start) * scale;
      x = Unit(x);
      const float scaled = float(maxCode) * x + 0.5f;
      // As a float, the largest 32-bit code rounds up to 4294967296, which does not fit uint32_t,
      // so the top is caught before the conversion.
      const uint32_t code = scaled >= 4294967296.0f ? maxCode : std::min(uint32_t(scaled), maxCode);
      writer.Write(code, bitSize);
    }
}

// Inverse of PackFloats: code times step plus m_Start. startItem counts single values, not
// elements, so a stream with several channels one after another can be read channel by channel.
// The sum is done in double because a float cannot hold each 32-bit code exactly.
void PackedBitVector::UnpackFloats(float* destination, int components, uint32_t stride, uint32_t startItem,
                                   int32_t count) const {
  const uint32_t elements = count < 0 ? m_NumItems / uint32_t(components) : uint32_t(count);
  double step = m_Range;
  // Shifting 1u by 32 is undefined, hence the separate divisor for 32-bit codes.
  if (m_BitSize > 0) step = double(m_Range) / double(m_BitSize == 32 ? 4294967295.0 : double((1u << m_BitSize) - 1));
  BitReader reader(m_Data.data(), uint64_t(startItem) * m_BitSize);
  for (uint32_t i = 0; i < elements; ++i) {
    float* out = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(destination) + size_t(i) * stride);
    for (int c = 0; c < components; ++c) {
      const uint32_t code = m_BitSize ? reader.Read(m_BitSize) : 0;
      out[c] = float(step * code + double(m_Start));
    }
  }
}

// The largest value sets the width for all: 3, 0, 5 take 3 bits each, 9 bits in 2 bytes. If all
// are zero the width is 0 and only the count is kept, from which the unpackers write zeros.
void PackedBitVector::PackInts(const uint32_t* values, uint32_t count) {
  uint32_t high = 0;
  for (uint32_t i = 0; i < count; ++i) high = std::max(high, values[i]);
  m_NumItems = count;
  m_BitSize = uint8_t(SignificantBits(high));
  m_Data.clear();
  m_Data.resize_initialized((uint64_t(count) * m_BitSize + 7) / 8, 0);
  BitWriter writer(m_Data.data());
  for (uint32_t i = 0; i < count && m_BitSize; ++i) writer.Write(values[i], m_BitSize);
}

void PackedBitVector::PackInts16(const uint16_t* values, uint32_t count) {
  dynamic_array<uint32_t> wide(kMemTempAlloc);
  wide.resize_uninitialized(count);
  for (uint32_t i = 0; i < count; ++i) wide[i] = values[i];
  PackInts(wide.data(), count);
}

void PackedBitVector::UnpackInts(uint32_t* destination) const {
  BitReader reader(m_Data.data(), 0);
  for (uint32_t i = 0; i < m_NumItems; ++i) destination[i] = m_BitSize ? reader.Read(m_BitSize) : 0;
}

void PackedBitVector::UnpackInts16(uint16_t* destination) const {
  BitReader reader(m_Data.data(), 0);
  for (uint32_t i = 0; i < m_NumItems; ++i) destination[i] = uint16_t(m_BitSize ? reader.Read(m_BitSize) : 0);
}

MeshCompressionBits GetMeshCompressionBits(int level) {
  switch (level) {
    case 0: return {-1, -1, -1, -1};
    case 1: return {20, 8, 16, 8};
    case 2: return {16, 8, 10, 6};
    // Negative levels land here too, not only high ones.
    default: return {10, 6, 8, 4};
  }
}

// --- CompressedMesh ------------------------------------------------------------------------------

void CompressedMesh::Clear() {
  for (PackedBitVector* v :
       {static_cast<PackedBitVector*>(&m_Vertices), static_cast<PackedBitVector*>(&m_UV),
        static_cast<PackedBitVector*>(&m_Normals), static_cast<PackedBitVector*>(&m_Tangents),
        static_cast<PackedBitVector*>(&m_Weights), static_cast<PackedBitVector*>(&m_NormalSigns),
        static_cast<PackedBitVector*>(&m_TangentSigns), static_cast<PackedBitVector*>(&m_FloatColors),
        static_cast<PackedBitVector*>(&m_BoneIndices), static_cast<PackedBitVector*>(&m_Triangles)})
    v->Clear();
  m_UVInfo = 0;
}

// Fills the streams of the channels the mesh has. Streams of missing channels are not touched, so
// the record has to be empty beforehand. Submeshes and bind poses are not part of the record.
void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionBits& bits) {
  const VertexData& vd = mesh.GetVertexData();
  // A mesh without vertex bytes in memory is treated as having no vertices, which skips all
  // channel streams but not the indices.
  const uint32_t n = vd.GetDataPtr() ? mesh.GetVertexCount() : 0;
  if (n && vd.HasChannel(kShaderChannelVertex)) {
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(n);
    mesh.GetVertices(positions.data());
    m_Vertices.PackFloats(&positions[0].x, 3, sizeof(Vector3f), n, bits.positions, false);
  }
  const dynamic_array<uint8_t>& ib = mesh.GetIndexBuffer();
  m_Triangles.PackInts16(reinterpret_cast<const uint16_t*>(ib.data()), uint32_t(ib.size() / 2));

  m_UVInfo = 0;
  uint32_t totalDimension = 0;
  for (int k = 0; k < 4; ++k) {
    const ChannelInfo& c = vd.GetChannel(kShaderChannelTexCoord0 + k);
    if (!c.IsValid()) continue;
    // Each set takes four bits: 4 marks it present and the low two hold its dimension minus 1. Two
    // floats in set 0 and three in set 1 give 0x65.
    m_UVInfo |= (uint32_t(c.dimension - 1) | 4u) << (4 * k);
    totalDimension += c.dimension;
  }
  if (n && totalDimension) {
    dynamic_array<float> uvs(kMemTempAlloc);
    uvs.resize_uninitialized(size_t(totalDimension) * n);
    float* cursor = uvs.data();
    for (int k = 0; k < 4; ++k) {
      const ChannelInfo& c = vd.GetChannel(kShaderChannelTexCoord0 + k);
      if (!c.IsValid()) continue;
      mesh.GetUVs(k, cursor, c.dimension);
      cursor += size_t(c.dimension) * n;
    }
    // The sets lie one behind the other and are packed as one element with many components, so
    // they share a single range. Stride 0 does no harm because only element 0 is read.
    m_UV.PackFloats(uvs.data(), int(totalDimension * n), 0, 1, bits.uvs, true);
  }
  if (n && vd.HasChannel(kShaderChannelNormal)) {
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    normals.resize_uninitialized(n);
    mesh.GetNormals(normals.data());
    // Only x and y are stored, the stride stepping over z. Decompress recovers z from the unit
    // length and the sign kept below, so the normals are expected to be normalised.
    m_Normals.PackFloats(&normals[0].x, 2, sizeof(Vector3f), n, bits.normals, false);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    for (const Vector3f& v : normals) signs.push_back(v.z > 0 ? 1 : 0);
    m_NormalSigns.PackInts(signs.data(), n);
  }
  if (n && vd.HasChannel(kShaderChannelTangent)) {
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    tangents.resize_uninitialized(n);
    mesh.GetTangents(tangents.data());
    m_Tangents.PackFloats(&tangents[0].x, 2, sizeof(Vector4f), n, bits.normals, false);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    // Two signs per tangent, z and then w. Of w only the sign survives; it comes back as 1 or -1.
    for (const Vector4f& v : tangents) {
      signs.push_back(v.z > 0 ? 1 : 0);
      signs.push_back(v.w > 0 ? 1 : 0);
    }
    m_TangentSigns.PackInts(signs.data(), 2 * n);
  }
  if (n && vd.HasChannel(kShaderChannelColor)) {
    dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
    colors.resize_uninitialized(n);
    mesh.GetColors(colors.data());
    m_FloatColors.PackFloats(&colors[0].r, 4, sizeof(ColorRGBAf), n, bits.colors, false);
  }
  const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
  if (!skin.empty()) {
    dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
    // Weights become whole units out of 31, at most three codes per vertex. A fourth weight is
    // what remains up to 31, so only its bone is stored: 0.5, 0.25, 0.15, 0.1 give codes 15, 7, 4
    // with four bones, and the decoder makes the last one 5/31.
    for (const BoneInfluence& b : skin) {
      int last = 0;
      // Finds the last slot with a weight; zero weights before it still take a code, as the
      // decoder knows slots only by their order.
      for (int s = 3; s >= 1; --s)
        if (b.weight[s] != 0.0f) {
          last = s;
          break;
        }
      uint32_t total = 0;
      for (int s = 0; s <= 2 && s <= last && total <= 30; ++s) {
        const uint32_t code = uint32_t(Unit(b.weight[s]) * 31.0f);
        weights.push_back(code);
        bones.push_back(uint32_t(b.boneIndex[s]));
        total += code;
      }
      // If the vertex ends before slot 3, the units lost to rounding go to its last code: two
      // weights of 0.5 give 15 and 16. Short of 31, the decoder would take the next vertex's code
      // as belonging to this one.
      if (last == 3 && total <= 30)
        bones.push_back(uint32_t(b.boneIndex[3]));
      else if (total <= 30)
        weights.back() += 31 - total;
    }
    m_Weights.PackInts(weights.data(), uint32_t(weights.size()));
    m_BoneIndices.PackInts(bones.data(), uint32_t(bones.size()));
  }
}

namespace {
// The most indices a compressed index buffer may rebuild (32 MB of 16-bit indices).
constexpr uint32_t kMaxCompressedIndexCount = 1u << 24;

// Walks the weight codes as the decoder does; answers false when they describe more vertices
// than there are or need more bone indices than are stored.
bool WeightStreamsFit(const dynamic_array<uint32_t>& codes, uint32_t boneCount, uint32_t vertexCount) {
  uint32_t vertex = 0, bones = 0, total = 0;
  int slot = 0;
  for (uint32_t code : codes) {
    // Tested before each code counts, which is what keeps Decompress inside its skin and bone
    // arrays.
    if (vertex >= vertexCount || ++bones > boneCount) return false;
    total += code;
    if (total >= 31 || slot == 2) {
      // Three codes that stay below 31 imply a fourth influence, which uses up a bone but no code.
      if (total < 31 && ++bones > boneCount) return false;
      ++vertex;
      slot = 0;
      total = 0;
    } else {
      ++slot;
    }
  }
  return true;
}
}  // namespace

bool CompressedMesh::IsValid() const {
  const int32_t v = int32_t(m_Vertices.m_NumItems);
  // Read as signed, so counts from 2147483648 up are refused, as are counts that are not whole
  // triples.
  if (v < 0 || v % 3 != 0) return false;
  const uint32_t n = uint32_t(v / 3);
  if (n > kMaxMeshVertexCount) return false;
  // A stream may be absent, but if present it must have exactly the items Decompress will index,
  // its signs included.
  if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n)) return false;
  if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
    return false;
  if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n) return false;
  // Every bit string holds exactly what its count and bit size say.
  for (const PackedBitVector* p :
       {static_cast<const PackedBitVector*>(&m_Vertices), static_cast<const PackedBitVector*>(&m_UV),
        static_cast<const PackedBitVector*>(&m_Normals), static_cast<const PackedBitVector*>(&m_Tangents),
        static_cast<const PackedBitVector*>(&m_Weights), static_cast<const PackedBitVector*>(&m_NormalSigns),
        static_cast<const PackedBitVector*>(&m_TangentSigns), static_cast<const PackedBitVector*>(&m_FloatColors),
        static_cast<const PackedBitVector*>(&m_BoneIndices), static_cast<const PackedBitVector*>(&m_Triangles)})
    if (!p->IsConsistent()) return false;
  // Texture coordinates: exactly the values their channels need.
  uint64_t uvItems = 0;
  if (m_UVInfo != 0) {
    for (int k = 0; k < 4; ++k) {
      // Same four-bit groups as Compress writes: 6 means present with three floats per vertex.
      const uint32_t nibble = (m_UVInfo >> (4 * k)) & 0xF;
      if (nibble & 4) uvItems += uint64_t((nibble & 3) + 1) * n;
    }
    if (m_UV.m_NumItems != uvItems) return false;
  } else if (m_UV.m_NumItems != 0 && m_UV.m_NumItems != 2 * n && m_UV.m_NumItems != 4 * n) {
    // Without channel info the accepted shapes are no set, one set of two floats per vertex, or
    // two such sets.
    return false;
  }
  // Streams whose bit size is 0 hold no bytes whatever their count: their counts are bounded by
  // what the vertices can use (at most three weight codes and four bones per vertex) before
  // anything is sized from them.
  if (m_Triangles.m_NumItems > kMaxCompressedIndexCount) return false;
  if (uint64_t(m_Weights.m_NumItems) > 3ull * n || uint64_t(m_BoneIndices.m_NumItems) > 4ull * n) return false;
  if (m_Weights.m_NumItems != 0) {
    dynamic_array<uint32_t> codes(kMemTempAlloc);
    codes.resize_uninitialized(m_Weights.m_NumItems);
    m_Weights.UnpackInts(codes.data());
    if (!WeightStreamsFit(codes, m_BoneIndices.m_NumItems, n)) return false;
  }
  return true;
}

void CompressedMesh::Decompress(Mesh& mesh) const {
  // Tested before the mesh is touched; the sizes and indexing below rely on it.
  if (!IsValid()) {
    ErrorString("Corrupt compressed mesh");
    return;
  }
  // Gives the mesh a record of its own before its arrays are overwritten, so other holders of the
  // old one keep their data.
  mesh.UnshareMeshData();
  dynamic_array<uint8_t>& ib = mesh.GetWritableIndexBuffer();
  ib.clear();
  ib.resize_initialized(size_t(m_Triangles.m_NumItems) * 2, 0);
  if (m_Triangles.m_NumItems) m_Triangles.UnpackInts16(reinterpret_cast<uint16_t*>(ib.data()));

  const uint32_t n = m_Vertices.m_NumItems / 3;
  ChannelFormat formats[kShaderChannelCount];
  std::memcpy(formats, kDefaultVertexChannelFormats, sizeof(formats));
  uint32_t mask = 0;
  if (m_Vertices.m_NumItems) mask |= kShaderChannelMaskVertex;
  if (m_Normals.m_NumItems) mask |= kShaderChannelMaskNormal;
  if (m_Tangents.m_NumItems) mask |= kShaderChannelMaskTangent;
  if (m_UVInfo != 0) {
    for (int k = 0; k < 4; ++k) {
      const uint32_t nibble = (m_UVInfo >> (4 * k)) & 0xF;
      if (!(nibble & 4)) continue;
      mask |= 1u << (kShaderChannelTexCoord0 + k);
      formats[kShaderChannelTexCoord0 + k] = {kChannelFormatFloat, uint8_t((nibble & 3) + 1)};
    }
  } else {
    // Without m_UVInfo the item count alone tells the sets: 2n items are one, 4n are two.
    if (m_UV.m_NumItems) mask |= kShaderChannelMaskTexCoord0;
    if (n && m_UV.m_NumItems == 4 * n) mask |= kShaderChannelMaskTexCoord1;
  }
  if (m_FloatColors.m_NumItems) {
    mask |= kShaderChannelMaskColor;
    // Byte colours would cut off values outside 0 to 1, so a stream whose range leaves it gets
    // float colours.
    if (m_FloatColors.m_Start < 0 || m_FloatColors.m_Start + m_FloatColors.m_Range > 1)
      formats[kShaderChannelColor] = {kChannelFormatFloat, 4};
  }
  uint32_t streams[kMaxVertexStreams];
  mesh.GetVertexStreamsLayout(streams);
  // The mask is passed both as wanted and as recreated: channels the mesh already had are rebuilt
  // with these formats, and channels outside the mask are dropped.
  mesh.ResizeVertices(n, mask, mask, formats, streams);
  const VertexData& vd = mesh.GetVertexData();
  if (!n || !vd.GetDataPtr()) return;

  auto iterator = [&vd](int channel) { return vd.GetChannelIterator<float>(channel, 0); };
  if (StrideIterator<float> it = iterator(kShaderChannelVertex))
    m_Vertices.UnpackFloats(&*it, 3, it.stride, 0, int32_t(n));
  // First item of the current set, following the set-after-set order of Compress. With 100
  // vertices a two-float set covers items 0 to 199 and the next starts at 200.
  uint32_t item = 0;
  for (int k = 0; k < 4; ++k) {
    const int channel = kShaderChannelTexCoord0 + k;
    if (!(mask & (1u << channel))) continue;
    const uint32_t d = vd.GetChannel(channel).dimension;
    StrideIterator<float> it = iterator(channel);
    m_UV.UnpackFloats(&*it, int(d), it.stride, item, int32_t(n));
    item += d * n;
  }
  auto rebuildUnitVectors = [n](const PackedBitVector& xy, const PackedBitVector& signs, uint32_t signStride,
                                StrideIterator<float> out, bool withW) {
    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(2) * n);
    xy.UnpackFloats(values.data(), 2, 8, 0, int32_t(n));
    dynamic_array<uint32_t> bits(kMemTempAlloc);
    bits.resize_uninitialized(signs.m_NumItems);
    signs.UnpackInts(bits.data());
    for (uint32_t j = 0; j < n; ++j) {
      float x = values[2 * j], y = values[2 * j + 1], z;
      // For x 0.6 and y 0, t is 0.64 and z is 0.8. Quantising can push x and y just past unit
      // length, making t negative; they are then scaled back to length 1 and z is 0, which avoids
      // the root of a negative number.
      const float t = 1.0f - x * x - y * y;
      if (t >= 0) {
        z = std::sqrt(t);
      } else {
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
        z = 0.0f;
      }
      if (bits[signStride * j] == 0) z = -z;
      float* p = &out[j];
      p[0] = x;
      p[1] = y;
      p[2] = z;
      if (withW) p[3] = bits[signStride * j + 1] != 0 ? 1.0f : -1.0f;
    }
  };
  if (m_Normals.m_NumItems) rebuildUnitVectors(m_Normals, m_NormalSigns, 1, iterator(kShaderChannelNormal), false);
  if (m_Tangents.m_NumItems) rebuildUnitVectors(m_Tangents, m_TangentSigns, 2, iterator(kShaderChannelTangent), true);
  if (m_FloatColors.m_NumItems) {
    dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
    colors.resize_uninitialized(n);
    m_FloatColors.UnpackFloats(&colors[0].r, 4, sizeof(ColorRGBAf), 0, int32_t(n));
    if (formats[kShaderChannelColor].format == kChannelFormatColor) {
      StrideIterator<uint8_t> it = vd.GetChannelIterator<uint8_t>(kShaderChannelColor, 0);
      for (uint32_t j = 0; j < n; ++j) {
        const float c[4] = {colors[j].r, colors[j].g, colors[j].b, colors[j].a};
        // Adding 0.5 rounds to the nearest byte instead of down.
        for (int k = 0; k < 4; ++k) (&it[j])[k] = uint8_t(Unit(c[k]) * 255.0f + 0.5f);
      }
    } else {
      StrideIterator<ColorRGBAf> it = vd.GetChannelIterator<ColorRGBAf>(kShaderChannelColor, 0);
      for (uint32_t j = 0; j < n; ++j) it[j] = colors[j];
    }
  }
  if (m_Weights.m_NumItems) {
    dynamic_array<uint32_t> codes(kMemTempAlloc), bones(kMemTempAlloc);
    codes.resize_uninitialized(m_Weights.m_NumItems);
    bones.resize_uninitialized(m_BoneIndices.m_NumItems);
    m_Weights.UnpackInts(codes.data());
    m_BoneIndices.UnpackInts(bones.data());
    dynamic_array<BoneInfluence>& skin = mesh.GetWritableSkin();
    skin.clear();
    skin.resize_initialized(n);
    uint32_t vertex = 0, bone = 0, total = 0;
    int slot = 0;
    // Reads the streams as Compress wrote them: codes 15 and 16 reach 31 and finish a vertex with
    // weights 15/31 and 16/31.
    for (uint32_t code : codes) {
      BoneInfluence& b = skin[vertex];
      b.weight[slot] = float(code / 31.0);
      b.boneIndex[slot] = int32_t(bones[bone++]);
      total += code;
      if (total >= 31) {
        for (int s = slot + 1; s < 4; ++s) b.weight[s] = 0.0f, b.boneIndex[s] = 0;
      } else if (slot == 2) {
        // The third code still leaves a rest, so the fourth weight is that rest and its bone is
        // the next one in the stream.
        b.weight[3] = float((31 - total) / 31.0);
        b.boneIndex[3] = int32_t(bones[bone++]);
      } else {
        ++slot;
        continue;
      }
      ++vertex;
      slot = 0;
      total = 0;
    }
  }
}
