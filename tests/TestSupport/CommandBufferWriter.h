/*
 * Turns typed calls into bytes at the end of a command buffer's own array, so the stream grows in
 * call order and there is no separate finish step. Each command method writes an id through Begin
 * and then its fields through Put and its helpers, all of which end in Raw, one byte at a time.
 * Field order and argument width therefore define the layout, and padding is counted from the
 * start of the array, not of the command.
 */
#pragma once
// Test-only recorder of command-buffer streams: appends each of the 16 command layouts that
// RenderingCommandBuffer replays, field by field, at the offsets the layout names. The program
// itself records nothing; tests build their streams with this.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Rendering/RenderingCommandBufferLayout.h"

/// A render-target identifier: render texture instance id, built-in type, property name id.
struct CommandTarget {
  int32_t texture = 0;
  int32_t builtinType = 0;
  // With zero texture and type, -1 gives a default target the same values that SetRenderTargets
  // writes into unused slots.
  int32_t nameID = -1;
};

class CommandBufferWriter {
 public:
  // Keeps a reference to the buffer's array, so the buffer must outlive the writer. Nothing is
  // cleared: commands go after whatever the array already holds.
  explicit CommandBufferWriter(RenderingCommandBuffer& buffer) : m_Data(buffer.GetCommandData()) {}

  void DrawRenderer(int32_t renderer, int32_t material, uint16_t materialIndex, int16_t pass) {
    Begin(kRenderCommandDrawRenderer);
    Put(renderer);
    Put(material);
    Put(materialIndex);
    Put(pass);
  }
  void DrawMesh(const Matrix4x4f& matrix, int32_t mesh, int32_t material, uint16_t subMesh, int16_t pass,
                const dynamic_array<uint8_t>* block = nullptr) {
    // The fixed fields take 80 bytes from the id (4 + 64 + 4 + 4 + 2 + 2), so the block's size
    // lands at offset 80 and its bytes at 88.
    Begin(kRenderCommandDrawMesh);
    PutMatrix(matrix);
    Put(mesh);
    Put(material);
    Put(subMesh);
    Put(pass);
    PutBlock(block);
  }
  void DrawProcedural(const Matrix4x4f& matrix, int32_t material, int32_t pass, int32_t topology, uint32_t vertexCount,
                      uint32_t instanceCount, const dynamic_array<uint8_t>* block = nullptr) {
    Begin(kRenderCommandDrawProcedural);
    PutMatrix(matrix);
    Put(material);
    Put(pass);
    Put(topology);
    Put(vertexCount);
    Put(instanceCount);
    PutBlock(block);
  }
  void DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t material, int32_t pass, int32_t topology,
                              uint32_t bufferHandle, uint32_t byteOffset,
                              const dynamic_array<uint8_t>* block = nullptr) {
    Begin(kRenderCommandDrawProceduralIndirect);
    PutMatrix(matrix);
    Put(material);
    Put(pass);
    Put(topology);
    Put(bufferHandle);
    Put(byteOffset);
    PutBlock(block);
  }
  void SetRenderTarget(const CommandTarget& target, int32_t mip = 0, int32_t face = -1) {
    Begin(kRenderCommandSetRenderTarget);
    PutTarget(target);
    Put(mip);
    Put(face);
  }
  void SetRenderTargets(int32_t count, const CommandTarget* colors, const CommandTarget& depth, int32_t mip = 0,
                        int32_t face = -1) {
    Begin(kRenderCommandSetRenderTargetMultiple);
    Put(count);
    // Targets are stored as three parallel arrays, not as records, and each array has its full
    // length whatever the count, so depth stays at a fixed offset. With a count of 2, slots 0 and
    // 1 are read from colors and the rest get 0, 0 and -1. The count itself is written unclamped.
    for (int32_t i = 0; i < kRenderCommandMaxColorTargets; ++i) Put(i < count ? colors[i].texture : 0);
    for (int32_t i = 0; i < kRenderCommandMaxColorTargets; ++i) Put(i < count ? colors[i].builtinType : 0);
    for (int32_t i = 0; i < kRenderCommandMaxColorTargets; ++i) Put(i < count ? colors[i].nameID : -1);
    PutTarget(depth);
    Put(mip);
    Put(face);
  }
  void Blit(const CommandTarget& source, const CommandTarget& destination, int32_t material = 0, int16_t pass = -1) {
    Begin(kRenderCommandBlit);
    PutTarget(source);
    PutTarget(destination);
    Put(material);
    Put(pass);
    // Fills the two bytes after the 16-bit pass, making the command 36 bytes, a multiple of 4.
    Put(int16_t(0));
  }
  void Clear(float r, float g, float b, float a, uint32_t flags, float depth = 1.0f, uint32_t stencil = 0) {
    Begin(kRenderCommandClearRenderTarget);
    Put(r);
    Put(g);
    Put(b);
    Put(a);
    Put(flags);
    Put(depth);
    Put(stencil);
  }
  void GetTemporaryRT(int32_t name, int32_t width, int32_t height, int32_t format = 0, int32_t depthBits = 0,
                      int32_t filter = 1, int32_t readWrite = 0, int32_t antiAliasing = 1) {
    Begin(kRenderCommandGetTemporaryRT);
    Put(name);
    Put(width);
    Put(height);
    Put(format);
    Put(depthBits);
    Put(filter);
    Put(readWrite);
    Put(antiAliasing);
  }
  void ReleaseTemporaryRT(int32_t name) {
    Begin(kRenderCommandReleaseTemporaryRT);
    Put(name);
  }
  void SetGlobalFloat(int32_t name, float value) {
    Begin(kRenderCommandSetGlobalFloat);
    Put(name);
    Put(value);
  }
  void SetGlobalVector(int32_t name, float x, float y, float z, float w) {
    Begin(kRenderCommandSetGlobalVector);
    Put(name);
    Put(x);
    Put(y);
    Put(z);
    Put(w);
  }
  void SetGlobalMatrix(int32_t name, const Matrix4x4f& matrix) {
    Begin(kRenderCommandSetGlobalMatrix);
    Put(name);
    PutMatrix(matrix);
  }
  void SetGlobalTexture(int32_t name, const CommandTarget& texture) {
    Begin(kRenderCommandSetGlobalTexture);
    Put(name);
    PutTarget(texture);
  }
  void SetShadowSamplingMode(const CommandTarget& shadowMap, int32_t mode) {
    Begin(kRenderCommandSetShadowSamplingMode);
    PutTarget(shadowMap);
    Put(mode);
  }
  void IssuePluginEvent(uint64_t callback, int32_t eventId) {
    Begin(kRenderCommandIssuePluginEvent);
    while (m_Data.size() % 8 != 0) m_Data.push_back(0);
    // The 64-bit value sits on a multiple of 8 in the array. A command starting at 8 has its id
    // end at 12 and needs four padding bytes; one starting at 12 ends its id at 16 and needs none.
    Put(callback);
    Put(eventId);
    Put(int32_t(0));
  }
  /// Raw bytes (damaged streams).
  void Raw(const void* bytes, size_t size) {
    // Adds no padding, so a stream can end in the middle of a field.
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) m_Data.push_back(p[i]);
  }
  size_t Size() const { return m_Data.size(); }

 private:
  void Begin(int32_t id) {
    while (m_Data.size() % 4 != 0) m_Data.push_back(0);
    // The id begins on a multiple of 4: after 18 bytes in the array, two zeros come first and the
    // id goes at 20.
    Put(id);
  }
  template <class T>
  void Put(T value) {
    // The argument's type sets how many bytes are written, in the host's byte order. Changing a
    // parameter from int16_t to int32_t would shift every later field.
    Raw(&value, sizeof(T));
  }
  void PutMatrix(const Matrix4x4f& matrix) { Raw(matrix.GetPtr(), sizeof(float) * 16); }
  void PutTarget(const CommandTarget& target) {
    Put(target.texture);
    Put(target.builtinType);
    Put(target.nameID);
  }
  void PutBlock(const dynamic_array<uint8_t>* block) {
    // Holds the unpadded length, so a 6-byte block records 6 though two zeros follow it. A null
    // block is written like an empty one: size 0 and no data.
    const uint32_t size = block ? uint32_t(block->size()) : 0;
    Put(size);
    Put(int32_t(0));  // the fixed part ends 4 bytes after the size
    if (block) Raw(block->data(), block->size());
    while (m_Data.size() % 4 != 0) m_Data.push_back(0);
  }

  dynamic_array<uint8_t>& m_Data;
};
