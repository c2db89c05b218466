// Immediate-mode geometry: vertices added one by one in an 88-byte layout and drawn in
// batches of at most 768. Shared by every device.

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceInternal.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

void InitImmediateModeState(ImmediateModeState& state, GfxDevice& device, bool useDynamicVBO, bool fixedInputSlots) {
  state.device = &device;
  state.useDynamicVBO = useDynamicVBO;
  VertexChannelLayout& layout = state.layout;
  layout = VertexChannelLayout();
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
  layout.channels[kShaderChannelColor] = {0, 24, kChannelFormatFloat, 4};
  for (int unit = 0; unit < 4; ++unit)
    layout.channels[kShaderChannelTexCoord0 + unit] = {0, uint8_t(40 + 12 * unit), kChannelFormatFloat, 3};

  VertexInputAssignment& a = state.defaultAssignment;
  a = VertexInputAssignment();
  if (fixedInputSlots) {
    a.Assign(kVertexInputGeneric0 + 0, kShaderChannelVertex);
    a.Assign(kVertexInputGeneric0 + 1, kShaderChannelNormal);
    a.Assign(kVertexInputGeneric0 + 2, kShaderChannelColor);
    for (int unit = 0; unit < 4; ++unit) a.Assign(kVertexInputGeneric0 + 3 + unit, kShaderChannelTexCoord0 + unit);
  } else {
    a.Assign(kVertexInputPosition, kShaderChannelVertex);
    a.Assign(kVertexInputColor, kShaderChannelColor);
    a.Assign(kVertexInputNormal, kShaderChannelNormal);
    for (int unit = 0; unit < 4; ++unit) a.Assign(kVertexInputTexCoord0 + unit, kShaderChannelTexCoord0 + unit);
  }
  state.inputAssignment = state.defaultAssignment;
  std::memset(&state.current, 0, sizeof(state.current));
  for (float& c : state.current.color) c = 1.0f;
  state.carried = state.current;
}

void GfxDevice::ResetImmediateAttributes() {
  ImmediateVertex& v = m_Immediate->current;
  std::memset(&v, 0, sizeof(v));
  for (float& c : v.color) c = 1.0f;
}

bool GfxDevice::AcquireImmediateWriteArea() {
  ImmediateModeState& s = *m_Immediate;
  s.writePointer = nullptr;
  if (s.useDynamicVBO) {
    if (GetDynamicVBO().GetChunk(kImmediateVertexSize, kImmediateMaxVertices, 0, s.primitiveType, &s.chunk))
      s.writePointer = static_cast<uint8_t*>(s.chunk.vbPtr);
  } else if (s.vertexBuffer) {
    s.writePointer = static_cast<uint8_t*>(BeginBufferWrite(s.vertexBuffer, 0, kImmediateBufferBytes));
  }
  return s.writePointer != nullptr;
}

void GfxDevice::DrawImmediateBatch() {
  ImmediateModeState& s = *m_Immediate;
  // The declaration covers the channels the bound program reads (all when it says none).
  VertexChannelLayout layout = s.layout;
  uint32_t mask = s.inputAssignment.channelMask;
  if (mask != 0)
    for (int c = 0; c < kShaderChannelCount; ++c)
      if (!(mask & (1u << c))) layout.channels[c] = ChannelInfo();
  VertexDeclaration* declaration = GetVertexDeclaration(layout);
  bool anyPrimitive = GetPrimitiveCount(s.primitiveType, s.vertexCount) > 0;

  if (s.useDynamicVBO) {
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(s.chunk, s.vertexCount, 0);
    if (anyPrimitive) vbo.DrawChunk(s.chunk, s.inputAssignment, mask, declaration, nullptr, 0);
    return;
  }

  CommitBufferWrite(s.vertexBuffer, s.vertexCount * kImmediateVertexSize);
  if (!anyPrimitive) return;
  VertexStreamSource stream;
  stream.buffer = s.vertexBuffer;
  stream.stride = kImmediateVertexSize;
  DrawBuffersRange range;
  range.topology = s.primitiveType;
  range.vertexCount = s.vertexCount;
  range.instanceCount = 1;
  GfxBuffer* indexBuffer = nullptr;
  if (s.primitiveType == kPrimitiveQuads && !GetGpuCapabilities().hasNativeQuads) {
    if (!s.quadIndexBuffer) {
      s.quadIndexBuffer = CreateIndexBuffer();
      if (s.quadIndexBuffer) {
        uint16_t indices[kImmediateQuadIndexCount];
        for (uint32_t q = 0; q < kImmediateMaxVertices / 4; ++q) {
          uint16_t b = static_cast<uint16_t>(4 * q);
          uint16_t* d = indices + 6 * q;
          d[0] = uint16_t(b + 1);
          d[1] = uint16_t(b + 2);
          d[2] = b;
          d[3] = uint16_t(b + 2);
          d[4] = uint16_t(b + 3);
          d[5] = b;
        }
        UpdateBuffer(s.quadIndexBuffer, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
      }
    }
    if (!s.quadIndexBuffer) return;
    indexBuffer = s.quadIndexBuffer;
    range.topology = kPrimitiveTriangles;
    range.indexCount = s.vertexCount / 4 * 6;
  }
  DrawFromBuffers(indexBuffer, &stream, 1, &range, 1, declaration, s.inputAssignment);
}

void GfxDevice::BeginImmediateGeometry(int32_t primitiveType, const VertexInputAssignment* assignment) {
  ImmediateModeState& s = *m_Immediate;
  if (s.writePointer) return;  // a primitive is open
  if (primitiveType < 0 || primitiveType >= kPrimitiveTypeCount) return;
  if (!s.useDynamicVBO && !s.vertexBuffer) {
    s.vertexBuffer = CreateVertexBuffer();
    if (s.vertexBuffer) UpdateBuffer(s.vertexBuffer, kGfxBufferUsageDynamic, 0, kImmediateBufferBytes, nullptr, 0);
  }
  s.inputAssignment = assignment ? *assignment : s.defaultAssignment;
  s.primitiveType = primitiveType;
  s.vertexCount = 0;
  AcquireImmediateWriteArea();
  ResetImmediateAttributes();
}

void GfxDevice::AddImmediateVertex(float x, float y, float z) {
  ImmediateModeState& s = *m_Immediate;
  if (!s.writePointer) return;
  s.current.position[0] = x;
  s.current.position[1] = y;
  s.current.position[2] = z;
  std::memcpy(s.writePointer, &s.current, kImmediateVertexSize);
  s.writePointer += kImmediateVertexSize;
  ++s.vertexCount;
  if (s.primitiveType == kPrimitiveTriangleStrip && s.vertexCount == kImmediateMaxVertices - 1) s.carried = s.current;
  if (s.vertexCount < kImmediateMaxVertices) return;

  // The batch is full: draw it and go on in a fresh one; a strip carries its last two
  // vertices over so it continues without a gap.
  DrawImmediateBatch();
  s.vertexCount = 0;
  if (!AcquireImmediateWriteArea()) return;
  if (s.primitiveType == kPrimitiveTriangleStrip) {
    std::memcpy(s.writePointer, &s.carried, kImmediateVertexSize);
    std::memcpy(s.writePointer + kImmediateVertexSize, &s.current, kImmediateVertexSize);
    s.writePointer += 2 * kImmediateVertexSize;
    s.vertexCount = 2;
  }
}

void GfxDevice::SetImmediateNormal(float x, float y, float z) {
  float* n = m_Immediate->current.normal;
  n[0] = x;
  n[1] = y;
  n[2] = z;
}

void GfxDevice::SetImmediateColor(float r, float g, float b, float a) {
  float* c = m_Immediate->current.color;
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

void GfxDevice::SetImmediateTexCoordAllUnits(float x, float y, float z) {
  for (auto& t : m_Immediate->current.texCoords) {
    t[0] = x;
    t[1] = y;
    t[2] = z;
  }
}

void GfxDevice::SetImmediateTexCoord(int32_t unit, float x, float y, float z) {
  if (unit < 0 || unit > 3) return;
  float* t = m_Immediate->current.texCoords[unit];
  t[0] = x;
  t[1] = y;
  t[2] = z;
}

void GfxDevice::EndImmediateGeometry() {
  ImmediateModeState& s = *m_Immediate;
  if (!s.writePointer) return;
  DrawImmediateBatch();
  s.writePointer = nullptr;
  s.vertexCount = 0;
}

namespace {
// A regular dodecahedron of circumradius 1: four rings of five vertices, the lower two
// turned by 36 degrees.
struct Dodecahedron {
  float v[20][3];
  Dodecahedron() {
    const double kPi = 3.14159265358979323846;
    const double sqrt5 = std::sqrt(5.0);
    const double hTop = std::sqrt((5.0 + 2.0 * sqrt5) / 15.0);  // 0.795
    const double hMid = std::sqrt((5.0 - 2.0 * sqrt5) / 15.0);  // 0.188
    const double rTop = std::sqrt(1.0 - hTop * hTop);           // 0.607
    const double rMid = std::sqrt(1.0 - hMid * hMid);           // 0.982
    const double ring[4][3] = {{hTop, rTop, 0.0}, {hMid, rMid, 0.0}, {-hMid, rMid, 36.0}, {-hTop, rTop, 36.0}};
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < 5; ++i) {
        double angle = (72.0 * i + ring[r][2]) * kPi / 180.0;
        float* p = v[r * 5 + i];
        p[0] = float(ring[r][1] * std::cos(angle));
        p[1] = float(ring[r][1] * std::sin(angle));
        p[2] = float(ring[r][0]);
      }
  }
};

// Vertex indices of the twelve pentagons, counter-clockwise seen from outside.
void DodecahedronFace(int face, int out[5]) {
  auto A = [](int i) { return (i % 5); };
  auto B = [](int i) { return 5 + (i % 5); };
  auto C = [](int i) { return 10 + (i % 5); };
  auto D = [](int i) { return 15 + (i % 5); };
  if (face == 0) {
    for (int i = 0; i < 5; ++i) out[i] = A(i);
  } else if (face == 11) {
    for (int i = 0; i < 5; ++i) out[i] = D(4 - i);
  } else if (face <= 5) {
    int i = face - 1;
    int f[5] = {A(i), B(i), C(i), B(i + 1), A(i + 1)};
    std::memcpy(out, f, sizeof(f));
  } else {
    int i = face - 6;
    int f[5] = {B(i + 1), C(i), D(i), D(i + 1), C(i + 1)};
    std::memcpy(out, f, sizeof(f));
  }
}
}  // namespace

void GfxDevice::DrawImmediateShape(int32_t shape, float x, float y, float z, float size) {
  if (shape == kImmediateShapeCube) {
    const float s = size;
    const float faces[6][4][3] = {
        {{x + s, y - s, z - s}, {x - s, y - s, z - s}, {x - s, y + s, z - s}, {x + s, y + s, z - s}},
        {{x - s, y - s, z + s}, {x + s, y - s, z + s}, {x + s, y + s, z + s}, {x - s, y + s, z + s}},
        {{x - s, y - s, z - s}, {x - s, y - s, z + s}, {x - s, y + s, z + s}, {x - s, y + s, z - s}},
        {{x + s, y - s, z + s}, {x + s, y - s, z - s}, {x + s, y + s, z - s}, {x + s, y + s, z + s}},
        {{x - s, y - s, z - s}, {x + s, y - s, z - s}, {x + s, y - s, z + s}, {x - s, y - s, z + s}},
        {{x - s, y + s, z + s}, {x + s, y + s, z + s}, {x + s, y + s, z - s}, {x - s, y + s, z - s}},
    };
    BeginImmediateGeometry(kPrimitiveQuads);
    SetImmediateNormal(0.0f, 0.0f, 0.0f);
    for (const auto& face : faces)
      for (const auto& p : face) AddImmediateVertex(p[0], p[1], p[2]);
    EndImmediateGeometry();
    return;
  }
  if (shape == kImmediateShapeSphere) {
    static const Dodecahedron unit;
    const float radius = 1.258408f * size;  // faces touch the sphere of radius `size`
    BeginImmediateGeometry(kPrimitiveTriangles);
    SetImmediateNormal(0.0f, 0.0f, 0.0f);
    for (int face = 0; face < 12; ++face) {
      int f[5];
      DodecahedronFace(face, f);
      for (int t = 0; t < 3; ++t) {
        const int corners[3] = {f[0], f[t + 1], f[t + 2]};
        for (int c : corners)
          AddImmediateVertex(x + radius * unit.v[c][0], y + radius * unit.v[c][1], z + radius * unit.v[c][2]);
      }
    }
    EndImmediateGeometry();
    return;
  }
  ErrorString("Unknown ImmediateShape");
}
