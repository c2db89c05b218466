#include "Runtime/GfxDevice/VertexData.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4f.h"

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
      while ((mantissa & 0x400) == 0) {
        mantissa <<= 1;
        --exponent;
      }
      mantissa &= 0x3FF;
      bits = sign | (exponent << 23) | (mantissa << 13);
    }
  } else if (exponent == 31) {
    bits = sign | 0x7F800000 | (mantissa << 13);
  } else {
    bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
  }
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

uint32_t BuildMergedVertexLayout(const VertexChannelLayout& source, uint32_t channels,
                                 VertexChannelLayout& out) {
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
      info.format = source.channels[c].format;
      info.dimension = source.channels[c].dimension;
    } else if (c == kShaderChannelColor) {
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
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(static_cast<int8_t>(p[i])) / 127.0f;
  } else if (info.format == kChannelFormatColor) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(p[i]) / 255.0f;  // unsigned, normalised
  }
}

enum ChannelAction : uint8_t {
  kActionNone,
  kActionPoint,
  kActionDirection,
  kActionTangent,
  kActionCopy,
  kActionFill
};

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
  const bool tangentW = kAction == kActionTangent;
  for (uint32_t v = 0; v < count; ++v, d += stride, s += plan.sourceStride) {
    float x, y, z, w = 1.0f;
    if (plan.plainFloats) {
      std::memcpy(&x, s, 4);
      std::memcpy(&y, s + 4, 4);
      std::memcpy(&z, s + 8, 4);
      if (tangentW && plan.hasW) std::memcpy(&w, s + 12, 4);
    } else {
      float in[4];
      ReadFloats(s, plan.sourceInfo, in);
      x = in[0];
      y = in[1];
      z = in[2];
      w = in[3];
    }
    float rx = e[0] * x + e[4] * y + e[8] * z;
    float ry = e[1] * x + e[5] * y + e[9] * z;
    float rz = e[2] * x + e[6] * y + e[10] * z;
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

void TransformMergedVertices(const Matrix4x4f& m, const VertexDataView& source, uint32_t firstVertex,
                             uint32_t count, const VertexChannelLayout& layout, uint32_t stride,
                             uint8_t* destination, uint32_t fillFlags) {
  ChannelPlan plans[kShaderChannelCount];
  int planCount = 0;
  for (int c = 0; c < kShaderChannelCount; ++c) {
    const ChannelInfo& dst = layout.channels[c];
    if (!dst.IsValid()) continue;
    const ChannelInfo& src = source.layout.channels[c];
    ChannelPlan& plan = plans[planCount++];  // filled in place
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
      if (plan.size > sizeof(plan.fill)) plan.size = sizeof(plan.fill);
    } else {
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
      if (plan.action == kActionCopy && src.GetSize() < plan.size) plan.size = src.GetSize();
      plan.plainFloats = src.format == kChannelFormatFloat && src.dimension >= 3;
      plan.hasW = plan.action == kActionTangent && src.dimension >= 4;
    }
  }

  const float* e = m.m_Data;
  for (int i = 0; i < planCount; ++i) {
    const ChannelPlan& plan = plans[i];
    uint8_t* d = destination + plan.destOffset;
    const uint8_t* s = plan.source;
    switch (plan.action) {
      case kActionPoint:
        TransformChannel<kActionPoint>(e, plan, count, stride, d);
        break;
      case kActionDirection:
        TransformChannel<kActionDirection>(e, plan, count, stride, d);
        break;
      case kActionTangent:
        TransformChannel<kActionTangent>(e, plan, count, stride, d);
        break;
      case kActionCopy:
        if (plan.size == 8) {
          for (uint32_t v = 0; v < count; ++v, d += stride, s += plan.sourceStride) std::memcpy(d, s, 8);
        } else if (plan.size == 4) {
          for (uint32_t v = 0; v < count; ++v, d += stride, s += plan.sourceStride) std::memcpy(d, s, 4);
        } else {
          for (uint32_t v = 0; v < count; ++v, d += stride, s += plan.sourceStride)
            std::memcpy(d, s, plan.size);
        }
        break;
      case kActionFill:
        for (uint32_t v = 0; v < count; ++v, d += stride) std::memcpy(d, plan.fill, plan.size);
        break;
      case kActionNone:
        break;
    }
  }
}
