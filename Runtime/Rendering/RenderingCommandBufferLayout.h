#pragma once
// The command-stream layout of RenderingCommandBuffer: command ids and the size of each
// command's fixed part including its 32-bit id. Payload fields follow the id at the byte
// offsets the replay reads; every field is 32-bit little-endian unless noted. A render-target
// identifier is three fields (render texture instance id, built-in type, shader property name
// id or -1). Commands 1 to 3 end with an optional serialized property sheet (ShaderPropertySheet
// flattened form) whose byte size is their last fixed field, padded to 4 bytes. Command 15
// aligns its payload (64-bit callback, event id) to 8 bytes.

#include <cstddef>
#include <cstdint>

enum RenderingCommandId : int32_t {
  kRenderCommandDrawRenderer = 0,
  kRenderCommandDrawMesh = 1,
  kRenderCommandDrawProcedural = 2,
  kRenderCommandDrawProceduralIndirect = 3,
  kRenderCommandSetRenderTarget = 4,
  kRenderCommandSetRenderTargetMultiple = 5,
  kRenderCommandBlit = 6,
  kRenderCommandClearRenderTarget = 7,
  kRenderCommandGetTemporaryRT = 8,
  kRenderCommandReleaseTemporaryRT = 9,
  kRenderCommandSetGlobalFloat = 10,
  kRenderCommandSetGlobalVector = 11,
  kRenderCommandSetGlobalMatrix = 12,
  kRenderCommandSetGlobalTexture = 13,
  kRenderCommandSetShadowSamplingMode = 14,
  kRenderCommandIssuePluginEvent = 15,
  kRenderCommandCount = 16,
};

/// Fixed size of commands 0 to 14 (command 15: 16 bytes from its 8-aligned payload).
constexpr size_t kRenderCommandFixedSizes[kRenderCommandCount - 1] = {16, 84, 92, 92, 24, 124, 36, 32,
                                                                      36, 8,  12, 24, 72, 20,  20};
/// Offset from the command's start of the property-block size of commands 1 to 3.
constexpr size_t kRenderCommandPropertyBlockSizeOffset[4] = {0, 80, 88, 88};
/// Colour targets of command 5.
constexpr int32_t kRenderCommandMaxColorTargets = 8;

constexpr size_t AlignRenderCommand(size_t position, size_t alignment) {
  return (position + alignment - 1) & ~(alignment - 1);
}
