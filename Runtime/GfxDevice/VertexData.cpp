/*
 * Rewrites mesh vertices into one interleaved stream, moving positions, normals and tangents
 * through a matrix and copying the other channels. BuildMergedVertexLayout decides the output
 * layout and its stride, and TransformMergedVertices fills memory in that layout. It first tries
 * RouteToMergedTransform, which hands matching layouts to TransformVerticesForMergedDraw and its
 * vector or scalar kernels, and otherwise works through one plan per channel. The kernels write a
 * fixed order of position, normal, default colour, default texture coordinate, copied block and
 * tangent, so the routing checks and the size function must agree with it. Sprites have their own
 * entry point.
 */
#include "Runtime/GfxDevice/VertexData.h"

#include <cstring>
#include <initializer_list>

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/VectorKernels.h"

// Moves the exponent from bias 15 to bias 127 and widens the mantissa from 10 to 23 bits, which is
// exact for finite values. For 0x3C00 the exponent 15 becomes 127 and the result is 0x3F800000, or
// 1.0.
float HalfToFloat(uint16_t half) {
  uint32_t sign = uint32_t(half & 0x8000) << 16;
  uint32_t exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FF;
  uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {
      // Denormal: normalise it.
      exponent = 127 - 15 + 1;
      // Ends because the mantissa is not zero here. For 0x0001 it shifts ten times, taking the
      // exponent from 113 to 103, which gives 2^-24.
      while ((mantissa & 0x400) == 0) {
        mantissa <<= 1;
        --exponent;
      }
      mantissa &= 0x3FF;
      bits = sign | (exponent << 23) | (mantissa << 13);
    }
  } else if (exponent == 31) {
    // Infinity and NaN: the exponent becomes all ones and the mantissa bits are kept, so 0x7C00
    // gives 0x7F800000.
    bits = sign | 0x7F800000 | (mantissa << 13);
  } else {
    bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
  }
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

// Packs the channels named in the bit mask in index order, without gaps, and returns the stride.
// Position, normal and tangent become plain floats whatever the source holds, because the
// transforms write floats. Those three alone land at offsets 0, 12 and 24 with a stride of 40.
uint32_t BuildMergedVertexLayout(const VertexChannelLayout& source, uint32_t channels, VertexChannelLayout& out) {
  out = VertexChannelLayout();
  uint32_t offset = 0;
  for (int c = 0; c < kShaderChannelCount; ++c) {
    if (!(channels & (1u << c))) continue;
    ChannelInfo& info = out.channels[c];
    info.stream = 0;
    info.offset = static_cast<uint8_t>(offset);
    if (c == kShaderChannelVertex || c == kShaderChannelNormal) {
      info.format = kChannelFormatFloat;
      info.dimension = 3;
    } else if (c == kShaderChannelTangent) {
      info.format = kChannelFormatFloat;
      info.dimension = 4;
    } else if (source.channels[c].IsValid()) {
      // A copied channel must keep the source's format and dimension, as its bytes are moved
      // without conversion.
      info.format = source.channels[c].format;
      info.dimension = source.channels[c].dimension;
    } else if (c == kShaderChannelColor) {
      // The source has no colour; this is the format RouteToMergedTransform accepts for a default
      // colour.
      info.format = kChannelFormatColor;
      info.dimension = 4;
    } else {
      info.format = kChannelFormatFloat;
      info.dimension = 2;
    }
    offset += info.GetSize();
  }
  return offset;
}

namespace {

// Reads a channel's components as floats (missing ones 0, w 1).
inline void ReadFloats(const uint8_t* p, const ChannelInfo& info, float out[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  // Keeps a larger dimension from writing past out[3].
  int n = info.dimension < 4 ? info.dimension : 4;
  if (info.format == kChannelFormatFloat) {
    std::memcpy(out, p, size_t(n) * sizeof(float));
  } else if (info.format == kChannelFormatFloat16) {
    for (int i = 0; i < n; ++i) {
      uint16_t h;
      std::memcpy(&h, p + 2 * i, 2);
      out[i] = HalfToFloat(h);
    }
  } else if (info.format == kChannelFormatByte) {
    // Signed and normalised: 127 gives 1.0 and -127 gives -1.0.
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(static_cast<int8_t>(p[i])) / 127.0f;
  } else if (info.format == kChannelFormatColor) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(p[i]) / 255.0f;  // unsigned, normalised
  }
}

// A point takes the matrix's translation, a direction does not, and a tangent is a direction that
// also carries its w through.
enum ChannelAction : uint8_t { kActionNone, kActionPoint, kActionDirection, kActionTangent, kActionCopy, kActionFill };

// The work for one output channel, settled once before the vertex loops so that they need not look
// at the layouts again.
struct ChannelPlan {
  ChannelAction action;
  int channel;
  uint32_t destOffset;
  uint32_t size;          // bytes copied, filled or cleared
  const uint8_t* source;  // the channel in the first vertex read
  uint32_t sourceStride;
  ChannelInfo sourceInfo;
  bool plainFloats;  // the source is at least three plain floats
  bool hasW;         // a tangent with its handedness
  uint8_t fill[16];
};

// Copies through memcpy because a packed destination need not be aligned for floats.
inline void Store3(uint8_t* d, float x, float y, float z) {
  std::memcpy(d, &x, 4);
  std::memcpy(d + 4, &y, 4);
  std::memcpy(d + 8, &z, 4);
}

// Transforms one channel of `count` vertices. Plain float sources (the common case) take a
// loop without per-vertex branches; other formats are read through ReadFloats.
template <ChannelAction kAction>
void TransformChannel(const float* e, const ChannelPlan& plan, uint32_t count, uint32_t stride, uint8_t* d) {
  const uint8_t* s = plan.source;
  // The action is a template argument, so the tests on it are settled per instantiation and not
  // per vertex.
  const bool tangentW = kAction == kActionTangent;
  for (uint32_t v = 0; v < count; ++v, d += stride, s += plan.sourceStride) {
    float x, y, z, w = 1.0f;
    if (plan.plainFloats) {
      std::memcpy(&x, s, 4);
      std::memcpy(&y, s + 4, 4);
      std::memcpy(&z, s + 8, 4);
      // A float tangent with only three components keeps the handedness 1 set above.
      if (tangentW && plan.hasW) std::memcpy(&w, s + 12, 4);
    } else {
      float in[4];
      ReadFloats(s, plan.sourceInfo, in);
      x = in[0];
      y = in[1];
      z = in[2];
      w = in[3];
    }
    // The matrix is stored by columns: e[0..2] is the image of the x axis and e[12..14] the
    // translation. Nothing is renormalised, so a scaling matrix also scales normals and tangents.
    float rx = e[0] * x + e[4] * y + e[8] * z;
    float ry = e[1] * x + e[5] * y + e[9] * z;
    float rz = e[2] * x + e[6] * y + e[10] * z;
    // With a pure translation by (5,0,0), the point (1,2,3) becomes (6,2,3), while the direction
    // (1,2,3) stays as it is.
    if (kAction == kActionPoint) {
      rx += e[12];
      ry += e[13];
      rz += e[14];
    }
    Store3(d, rx, ry, rz);
    if (tangentW) std::memcpy(d + 12, &w, 4);
  }
}

}  // namespace

// --- the merged-draw transform of one interleaved source -----------------------------------------

namespace {

inline void LoadFloats(const uint8_t* p, float* out, int n) { std::memcpy(out, p, size_t(n) * sizeof(float)); }

// One scalar kernel per (normal in source, tangent in source, defaults honoured).
template <bool kNormal, bool kTangent, bool kFill>
void ScalarMergedKernel(uint8_t* d, const float* e, const float* n, uint32_t count, const uint8_t* s,
                        int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const uint8_t* extra,
                        uint32_t extraWords, uint32_t extraStride, uint32_t fill) {
  // The source advances by its stride, but d only by the bytes written, so output vertices are
  // tightly packed and the caller's stride must equal their size.
  for (uint32_t v = 0; v < count; ++v, s += stride) {
    float p[3];
    LoadFloats(s, p, 3);
    const float pos[3] = {e[0] * p[0] + e[4] * p[1] + e[8] * p[2] + e[12],
                          e[1] * p[0] + e[5] * p[1] + e[9] * p[2] + e[13],
                          e[2] * p[0] + e[6] * p[1] + e[10] * p[2] + e[14]};
    std::memcpy(d, pos, 12);
    d += 12;
    // Uses the separate 3x3 matrix, also stored by columns, so n[0], n[3] and n[6] make up the x
    // row.
    if constexpr (kNormal) {
      float q[3];
      LoadFloats(s + normalOffset, q, 3);
      const float out[3] = {n[0] * q[0] + n[3] * q[1] + n[6] * q[2], n[1] * q[0] + n[4] * q[1] + n[7] * q[2],
                            n[2] * q[0] + n[5] * q[1] + n[8] * q[2]};
      std::memcpy(d, out, 12);
      d += 12;
    } else if (kFill && (fill & kMergedTransformDefaultNormal)) {
      // The third column is what (0,0,1) becomes under the normal matrix, so no multiplication is
      // needed.
      std::memcpy(d, n + 6, 12);
      d += 12;
    }
    if (kFill && (fill & kMergedTransformDefaultColor)) {
      std::memset(d, 0xFF, 4);
      d += 4;
    }
    if (kFill && (fill & kMergedTransformDefaultTexCoord0)) {
      std::memset(d, 0, 8);
      d += 8;
    }
    // The block advances by its own stride and may therefore come from another array than the
    // positions. A null pointer writes nothing.
    if (extra) {
      std::memcpy(d, extra, size_t(extraWords) * 4);
      d += size_t(extraWords) * 4;
      extra += extraStride;
    }
    // Tangents go through the model matrix even when the normals use an inverse transpose, and w
    // passes unchanged.
    if constexpr (kTangent) {
      float t[4];
      LoadFloats(s + tangentOffset, t, 4);
      const float out[4] = {e[0] * t[0] + e[4] * t[1] + e[8] * t[2], e[1] * t[0] + e[5] * t[1] + e[9] * t[2],
                            e[2] * t[0] + e[6] * t[1] + e[10] * t[2], t[3]};
      std::memcpy(d, out, 16);
      d += 16;
    } else if (kFill && (fill & kMergedTransformDefaultTangent)) {
      // The first column is the image of (1,0,0), with handedness 1.
      const float out[4] = {e[0], e[1], e[2], 1.0f};
      std::memcpy(d, out, 16);
      d += 16;
    }
  }
}

using ScalarMergedKernelFunc = void (*)(uint8_t*, const float*, const float*, uint32_t, const uint8_t*, int32_t,
                                        int32_t, uint32_t, const uint8_t*, uint32_t, uint32_t, uint32_t);

}  // namespace

// Must add up the same parts as ScalarMergedKernel writes. A normal, a tangent and 8 extra bytes
// give 12 + 8 + 12 + 16 = 48. The extra size is rounded down to whole words, so 10 counts as 8,
// and a channel both present and named as a default counts once.
uint32_t GetMergedTransformOutputSize(bool hasNormal, bool hasTangent, uint32_t extraSize, uint32_t fillFlags) {
  uint32_t size = 12 + extraSize / 4 * 4;
  if (hasNormal || (fillFlags & kMergedTransformDefaultNormal)) size += 12;
  if (fillFlags & kMergedTransformDefaultColor) size += 4;
  if (fillFlags & kMergedTransformDefaultTexCoord0) size += 8;
  if (hasTangent || (fillFlags & kMergedTransformDefaultTangent)) size += 16;
  return size;
}

// Chooses a vector kernel when the input fits one and a scalar kernel otherwise. A negative normal
// or tangent offset means the source lacks that channel. With no vertices, or a null source or
// destination, nothing is written.
void TransformVerticesForMergedDraw(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
                                    const void* source, int32_t normalOffset, int32_t tangentOffset, uint32_t stride,
                                    const void* extraSource, uint32_t extraSize, uint32_t extraStride,
                                    uint32_t fillFlags) {
  if (vertexCount == 0 || !destination || !source) return;
  const bool hasNormal = normalOffset >= 0;
  const bool hasTangent = tangentOffset >= 0;
  // The block is copied in 4-byte words, so trailing bytes that do not fill a word are left out.
  const uint32_t extraWords = extraSource ? extraSize / 4 : 0;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  // The vector kernels read the normal from the 12 bytes after the position: a normal stored
  // elsewhere goes to the scalar kernels, which honour the offset.
  const bool vectorPath = extraSize <= 23 && (!extraSource || extraStride == stride) && fillFlags == 0 &&
                          (!hasTangent || hasNormal) && (!hasNormal || normalOffset == 12);
  // These kernels take a single stride for both sources and no fill flags, which is why the test
  // above demands equal strides and zero flags. A negative index means no kernel for this
  // combination, and the scalar path below takes over.
  if (vectorPath) {
    const int index = GetTransformVertexStreamKernelIndex(hasNormal, hasTangent, int(extraWords * 4));
    if (index >= 0) {
      // Takes an end pointer instead of a count: 4 vertices with stride 32 end 128 bytes after
      // src.
      kTransformVertexStreamKernels[index](src, src + size_t(stride) * vertexCount, extraSource, matrix, destination,
                                           int(stride), hasTangent ? src + tangentOffset : nullptr);
      return;
    }
  }
  Matrix3x3f normalMatrix(matrix);
  // Keeps normals perpendicular under uneven scale: with scale (2,1,1) the normal (1,1,0) becomes
  // (0.5,1,0), still at right angles to the edge (1,-1,0), which becomes (2,-1,0).
  if (fillFlags & kMergedTransformInverseTransposeNormals) normalMatrix.InvertTranspose();
  // Indexed by normal, tangent and fill. In the entries without fill, the per-vertex flag tests
  // compile away.
  static constexpr ScalarMergedKernelFunc kKernels[2][2][2] = {
      {{&ScalarMergedKernel<false, false, false>, &ScalarMergedKernel<false, false, true>},
       {&ScalarMergedKernel<false, true, false>, &ScalarMergedKernel<false, true, true>}},
      {{&ScalarMergedKernel<true, false, false>, &ScalarMergedKernel<true, false, true>},
       {&ScalarMergedKernel<true, true, false>, &ScalarMergedKernel<true, true, true>}}};
  const bool fill = (fillFlags & 15u) != 0;
  kKernels[hasNormal][hasTangent][fill](static_cast<uint8_t*>(destination), matrix.m_Data, normalMatrix.m_Data,
                                        vertexCount, src, normalOffset, tangentOffset, stride,
                                        static_cast<const uint8_t*>(extraSource), extraWords, extraStride, fillFlags);
}

void TransformSpriteVertices(void* destination, const Matrix4x4f& matrix, const void* source, uint32_t sourceBytes,
                             uint32_t color, bool withNormals, bool withTangents) {
  if (sourceBytes < uint32_t(kSpriteInputStride) || !destination || !source) return;
  // Rounds down to whole vertices, so the end pointer falls on a vertex boundary and a partial
  // vertex at the tail is ignored.
  const uint32_t bytes = sourceBytes / kSpriteInputStride * kSpriteInputStride;
  // Tangents are honoured only together with normals; asking for tangents alone selects the kernel
  // without them.
  GetTransformSpriteVerticesKernel(withNormals, withNormals && withTangents)(
      source, static_cast<const uint8_t*>(source) + bytes, matrix, destination, color);
}

namespace {

// The merged layout as TransformVerticesForMergedDraw writes it, when the source allows: all
// channels in one stream of plain floats for position, normal and tangent, the copied
// channels one block in the destination's order. False: the general path.
bool RouteToMergedTransform(const Matrix4x4f& m, const VertexDataView& source, uint32_t firstVertex, uint32_t count,
                            const VertexChannelLayout& layout, uint32_t stride, uint8_t* destination,
                            uint32_t fillFlags) {
  const ChannelInfo& pos = source.layout.channels[kShaderChannelVertex];
  const ChannelInfo& posOut = layout.channels[kShaderChannelVertex];
  // The kernels load the position from the start of each source vertex, so it must sit at offset
  // 0. Each refusal in this function happens before anything is written, so the general path can
  // start afresh.
  if (!pos.IsValid() || pos.format != kChannelFormatFloat || pos.dimension != 3 || pos.offset != 0) return false;
  if (!posOut.IsValid() || posOut.offset != 0) return false;
  const uint32_t stream = pos.stream;
  const uint32_t sourceStride = source.streamStrides[stream];
  int32_t normalOffset = -1, tangentOffset = -1;
  uint32_t flags = 0;
  uint32_t head = 12;  // position, normal, default colour: what precedes the copied block
  // Normal and tangent: in the source as plain floats, or filled.
  for (int c : {int(kShaderChannelNormal), int(kShaderChannelTangent)}) {
    const ChannelInfo& dst = layout.channels[c];
    if (!dst.IsValid()) continue;
    const ChannelInfo& src = source.layout.channels[c];
    const uint8_t dim = c == kShaderChannelNormal ? 3 : 4;
    if (dst.format != kChannelFormatFloat || dst.dimension != dim) return false;
    if (src.IsValid()) {
      // Normal and tangent must share the position's stream, because the kernels reach them
      // through one base pointer and one stride.
      if (src.stream != stream || src.format != kChannelFormatFloat || src.dimension != dim) return false;
      (c == kShaderChannelNormal ? normalOffset : tangentOffset) = src.offset;
    } else if (fillFlags & (1u << c)) {
      // Translates the caller's bit per channel index into the kernel's own flag.
      flags |= c == kShaderChannelNormal ? kMergedTransformDefaultNormal : kMergedTransformDefaultTangent;
    } else {
      // A missing channel that is not named for filling has to come out as zeros, which only the
      // general path writes.
      return false;
    }
  }
  if (layout.channels[kShaderChannelNormal].IsValid()) {
    // The kernel writes the normal straight after the 12 position bytes.
    if (layout.channels[kShaderChannelNormal].offset != head) return false;
    head += 12;
  }
  // The copied channels: one block of the source, in the destination's order after the head;
  // a missing colour only as the default colour in front of it.
  int32_t extraStart = -1;
  uint32_t extraSize = 0;
  // Example with position and normal in front, so head is 24: a colour of 4 bytes at source offset
  // 24 starts the block, and a texture coordinate at source offset 28 continues it, since 24 + 4 =
  // 28. Its destination offset must also be 28.
  for (int c = kShaderChannelColor; c < kShaderChannelTangent; ++c) {
    const ChannelInfo& dst = layout.channels[c];
    if (!dst.IsValid()) continue;
    const ChannelInfo& src = source.layout.channels[c];
    if (!src.IsValid()) {
      // Colour is the first channel this loop visits, so the block is still empty and head can
      // grow by 4 without moving anything already accepted.
      if (c != kShaderChannelColor || !(fillFlags & (1u << c)) || dst.format != kChannelFormatColor ||
          dst.offset != head)
        return false;
      flags |= kMergedTransformDefaultColor;
      head += 4;
      continue;
    }
    if (src.stream != stream || src.format != dst.format || src.dimension != dst.dimension) return false;
    if (extraStart < 0) extraStart = src.offset;
    // The block is copied in one piece, so a gap or a different order on either side rules this
    // route out.
    if (uint32_t(extraStart) + extraSize != src.offset || dst.offset != head + extraSize) return false;
    extraSize += src.GetSize();
  }
  // The kernels copy whole words and would drop the remainder.
  if (extraSize % 4 != 0) return false;
  uint32_t total = head + extraSize;
  if (layout.channels[kShaderChannelTangent].IsValid()) {
    if (layout.channels[kShaderChannelTangent].offset != total) return false;
    total += 16;
  }
  // The kernels leave no padding between vertices, so a larger stride has to take the general
  // path.
  if (total != stride) return false;
  // Address of the first vertex to read; the normal, tangent and block offsets are counted from
  // here.
  const uint8_t* base = source.data + source.streamOffsets[stream] + size_t(firstVertex) * sourceStride;
  TransformVerticesForMergedDraw(destination, m, count, base, normalOffset, tangentOffset, sourceStride,
                                 extraSize ? base + extraStart : nullptr, extraSize, sourceStride, flags);
  return true;
}

}  // namespace

// Writes `count` vertices of `stride` bytes each, starting with the source's `firstVertex`. The
// fill flags here are one bit per channel index, unlike the flags TransformVerticesForMergedDraw
// takes. The transforms store 12 or 16 bytes of floats whatever the layout names as format, so
// position, normal and tangent must be laid out as BuildMergedVertexLayout does it.
void TransformMergedVertices(const Matrix4x4f& m, const VertexDataView& source, uint32_t firstVertex, uint32_t count,
                             const VertexChannelLayout& layout, uint32_t stride, uint8_t* destination,
                             uint32_t fillFlags) {
  if (RouteToMergedTransform(m, source, firstVertex, count, layout, stride, destination, fillFlags)) return;
  // Only the first planCount entries are ever set or read.
  ChannelPlan plans[kShaderChannelCount];
  int planCount = 0;
  for (int c = 0; c < kShaderChannelCount; ++c) {
    const ChannelInfo& dst = layout.channels[c];
    if (!dst.IsValid()) continue;
    const ChannelInfo& src = source.layout.channels[c];
    ChannelPlan& plan = plans[planCount++];  // filled in place
    // Clears the fill bytes too, which is what makes a missing, unnamed channel come out as zero.
    plan = ChannelPlan{};
    plan.channel = c;
    plan.destOffset = dst.offset;
    plan.size = dst.GetSize();
    plan.sourceInfo = src;
    if (!src.IsValid()) {
      // Named in the fill flags: the normal (0,0,1) and the tangent (1,0,0) of the mesh's
      // space turned into world space (the matrix's third and first columns, the tangent
      // with handedness 1), white colour; else zero.
      plan.action = kActionFill;
      const float* e = m.m_Data;
      if (!(fillFlags & (1u << c))) {
        // stays zero
      } else if (c == kShaderChannelNormal) {
        const float n[3] = {e[8], e[9], e[10]};
        std::memcpy(plan.fill, n, sizeof(n));
      } else if (c == kShaderChannelTangent) {
        const float t[4] = {e[0], e[1], e[2], 1.0f};
        std::memcpy(plan.fill, t, sizeof(t));
      } else if (c == kShaderChannelColor) {
        if (dst.format == kChannelFormatFloat) {
          const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
          std::memcpy(plan.fill, white, sizeof(white));
        } else {
          std::memset(plan.fill, 0xFF, sizeof(plan.fill));
        }
      }
      // A plan holds 16 fill bytes, so the copy must not read beyond them.
      if (plan.size > sizeof(plan.fill)) plan.size = sizeof(plan.fill);
    } else {
      // With a stream offset of 1200, stride 32, first vertex 10 and channel offset 12, reading
      // starts at byte 1200 + 320 + 12 = 1532.
      plan.source = source.data + source.streamOffsets[src.stream] +
                    size_t(firstVertex) * source.streamStrides[src.stream] + src.offset;
      plan.sourceStride = source.streamStrides[src.stream];
      if (c == kShaderChannelVertex)
        plan.action = kActionPoint;
      else if (c == kShaderChannelNormal)
        plan.action = kActionDirection;
      else if (c == kShaderChannelTangent)
        plan.action = kActionTangent;
      else
        plan.action = kActionCopy;
      // Never reads past the source channel; destination bytes beyond its size are not written.
      if (plan.action == kActionCopy && src.GetSize() < plan.size) plan.size = src.GetSize();
      // Float channels with fewer than three components go through ReadFloats, which reads only
      // the components present.
      plan.plainFloats = src.format == kChannelFormatFloat && src.dimension >= 3;
      plan.hasW = plan.action == kActionTangent && src.dimension >= 4;
    }
  }

  const float* e = m.m_Data;
  // Handles one channel for all vertices before the next, so the choice of action is made once per
  // channel.
  for (int i = 0; i < planCount; ++i) {
    const ChannelPlan& plan = plans[i];
    uint8_t* d = destination + plan.destOffset;
    const uint8_t* s = plan.source;
    switch (plan.action) {
      case kActionPoint: TransformChannel<kActionPoint>(e, plan, count, stride, d); break;
      case kActionDirection: TransformChannel<kActionDirection>(e, plan, count, stride, d); break;
      case kActionTangent: TransformChannel<kActionTangent>(e, plan, count, stride, d); break;
      case kActionCopy:
        // The constant sizes 8 and 4 let the compiler replace the memcpy call with a plain load
        // and store; other sizes take the general call.
        if (plan.size == 8) {
          for (uint32_t v = 0; v < count; ++v, d += stride, s += plan.sourceStride) std::memcpy(d, s, 8);
        } else if (plan.size == 4) {
          for (uint32_t v = 0; v < count; ++v, d += stride, s += plan.sourceStride) std::memcpy(d, s, 4);
        } else {
          for (uint32_t v = 0; v < count; ++v, d += stride, s += plan.sourceStride) std::memcpy(d, s, plan.size);
        }
        break;
      case kActionFill:
        // The fill value was computed once in the plan, because a default is the same for each
        // vertex under one matrix.
        for (uint32_t v = 0; v < count; ++v, d += stride) std::memcpy(d, plan.fill, plan.size);
        break;
      case kActionNone: break;
    }
  }
}
