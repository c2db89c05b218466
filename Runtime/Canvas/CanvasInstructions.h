#pragma once
// What a canvas draws, without walking its hierarchy each frame: one render instruction per canvas
// renderer (a second one for a renderer with a pop instruction) and one placeholder per nested
// canvas, in depth-first order of the canvas's transform hierarchy. Instruction matrices and bounds
// are in canvas space (the root canvas's world-to-local space). Main thread only. The list is
// rebuilt from the hierarchy only when asked; nested canvases are sorted by layer, order and walk
// position, and renderers are numbered in drawing order across nested canvases.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

class SharedMeshData;

namespace UI {

class CanvasBatchData;
struct CanvasInstructionList;

/// The part of a submesh that batching reads.
struct CanvasSubMesh {
  uint32_t firstByte = 0;
  uint32_t indexCount = 0;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
};

/// A renderer's link to its instruction (two per renderer: main and pop).
struct CanvasRendererHandle {
  CanvasInstructionList* list = nullptr;
  int32_t instructionIndex = -1;
  int32_t handleIndex = -1;
  int32_t absoluteDepth = -1;

  bool IsAttached() const { return list != nullptr; }
  /// Unlinks from the list (nulling its slot) and asks the list for a rebuild.
  void Detach(CanvasInstructionList& from);
};

struct CanvasRenderInstruction {
  static constexpr int32_t kMaxDraws = 8;

  int32_t materialIds[kMaxDraws] = {};
  CanvasSubMesh subMeshes[kMaxDraws] = {};
  int32_t drawCount = 0;
  int32_t textureId = 0;
  float textureSize[4] = {};  // texel width, texel height, width, height
  /// A reference on the renderer's mesh data, owned by the list (released with the instruction).
  SharedMeshData* meshData = nullptr;
  int32_t index = 0;
  Matrix4x4f matrix = Matrix4x4f::identity;
  MinMaxAABB localBounds;
  MinMaxAABB canvasBounds;
  float overlapKeys[2][4] = {};  // (minX, minY, -maxX, -maxY), (maxX, maxY, -minX, -minY)
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float groupAlpha = 1.0f;
  float clipRect[4] = {};
  uint8_t alphaOnlyTexture = 0;
  uint8_t clippingEnabled = 0;
  uint8_t nestedCanvas = 0;
  uint8_t flat = 1;
  uint8_t cull = 0;

  /// Canvas bounds from the local bounds and the matrix, with the overlap keys and flat flag.
  void UpdateCanvasBounds();
  /// Takes a reference on the data (or none) after dropping the current one.
  void SetMeshData(SharedMeshData* data);
};

struct CanvasInstructionList {
  enum : uint32_t { kRegenerateBatches = 2, kRebuild = 4 };

  Matrix4x4f canvasMatrix = Matrix4x4f::identity;
  std::vector<CanvasRendererHandle*> handles;
  std::vector<CanvasRenderInstruction> instructions;
  int32_t vertexTotal = 0;
  int32_t indexTotal = 0;
  uint32_t flags = 0;
  /// The batches generated from this list: their jobs read it until waited for.
  CanvasBatchData* batches = nullptr;

  /// Waits for the batch jobs reading the list; every change of the list comes after it.
  void WaitForReaders();
  /// Links the handle to a new instruction at the end.
  void AddRenderer(CanvasRendererHandle& handle);
  /// Unlinks every handle, empties both arrays (storage kept) and zeroes the totals.
  void Clear();
  /// Clear, freeing the storage; the totals stay.
  void Release();
};

}  // namespace UI
