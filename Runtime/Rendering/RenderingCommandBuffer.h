#pragma once
// A recorded list of rendering commands (draw a renderer, a mesh or procedural geometry, set
// render targets, blit, clear, get and release temporary render textures, set global shader
// values, adjust a shadow map's sampling, issue a plug-in event) that cameras and lights replay
// at fixed points of their rendering. The stream is a sequence of 4-byte aligned commands, each
// a 32-bit id and a fixed little-endian payload (RenderingCommandBufferLayout.h); replay reads
// it against the device and leaves matrices, render targets and shadow-map sampling as it found
// them. Nothing here records: a recorder must write exactly those layouts. Main thread.
//
// Replay covers the 16 command layouts of RenderingCommandBufferLayout.h, every read checked
// against the stream, a truncated or unknown command ending that buffer; plug-in events run only
// for a loaded plug-in's render-event entry; targets, matrices and shadow sampling are put back.
// CommandBufferEventLists holds ExecuteCommandBuffersForEvent and the camera's
// CameraCommandBuffers, made through the camera services' factory that engine start-up installs.
// There is no recorder: tests write streams with tests/TestSupport/CommandBufferWriter.h.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

class RenderTexture;
class Texture;
struct PassContext;

class RenderingCommandBuffer : public ThreadSharedObject {
 public:
  /// A temporary texture the buffer's commands took: its name id and the texture.
  struct TempTexture {
    int32_t nameID;
    RenderTexture* texture;
  };

  explicit RenderingCommandBuffer(MemoryLabel label = kMemRenderer);
  /// Copies the commands, the temporary table and the name; the copy's count is 1.
  RenderingCommandBuffer(MemoryLabel label, const RenderingCommandBuffer& source);
  /// The table's storage goes; its textures are not given back here.
  ~RenderingCommandBuffer() override;

  /// Replays the stream with the pass context (its global values are set by the commands).
  void Execute(PassContext& context);
  /// Gives every held temporary back to the temporary pool in table order and frees the table.
  void ReleaseTemporaries();
  /// Turns a target identifier into a texture. `texture` comes in as the texture the instance
  /// id names and goes out as the resolved one (null: the back buffer for built-in types 1
  /// and 2). False, with a once-only warning, for a missing built-in or temporary target.
  bool ResolveTarget(int32_t builtinType, int32_t nameID, const char* label, Texture*& texture);

  /// The command stream (a recorder appends to it).
  dynamic_array<uint8_t>& GetCommandData() { return m_Data; }
  const dynamic_array<uint8_t>& GetCommandData() const { return m_Data; }
  const dynamic_array<TempTexture>& GetTempTextures() const { return m_TempTextures; }
  const CoreString& GetName() const { return m_Name; }
  void SetName(const char* name) { m_Name = name; }

 private:
  dynamic_array<uint8_t> m_Data;
  dynamic_array<TempTexture> m_TempTextures;
  CoreString m_Name;
};
