#pragma once
// What a draw batcher hands to a renderer that draws several of its draws at once: the
// pending draws (world matrix travelling with each, so a merging renderer need not touch the
// device per object) and the pass they share.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class BaseRenderer;

/// A pass as applied for drawing: the vertex inputs it reads and its flags.
struct DrawBatchPass {
  VertexInputAssignment channels;
  /// Bit 0: draws with this pass may be batched (the shader does not disable batching).
  uint32_t flags = 1;
};

struct PendingDraw {
  Matrix4x4f worldMatrix;
  BaseRenderer* renderer;
  /// Index into the batcher's node table, -1 for a draw given by renderer.
  int32_t nodeIndex;
  int32_t subsetIndex;
  /// The node's transform flags; bit 2 the matrix mirrors.
  int32_t transformType;
};

struct DrawBatchFrame {
  const PendingDraw* draws = nullptr;
  int32_t count = 0;
  /// Whether the renderer may merge the draws (the batcher's flag and the build setting).
  uint8_t dynamicBatching = 0;
};
