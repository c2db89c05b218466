/*
 * Keeps the two-way links between renderers and their draw instructions, and the mesh references
 * those instructions own. A handle stores its list and indices while the list stores the handle's
 * address, so both sides change together and a linked handle must stay at its address.
 * AddRenderer, Detach, Clear and Release wait for the batch jobs first; the methods of a single
 * instruction leave that wait to their caller.
 */
#include "Runtime/Canvas/CanvasInstructions.h"

#include <cmath>

#include "Runtime/Canvas/CanvasBatch.h"
#include "Runtime/GfxDevice/SharedGfxData.h"

namespace UI {

namespace {
void UnlinkHandles(CanvasInstructionList& list) {
  // A handle that has since been linked to another list fails this test and keeps its newer link.
  for (CanvasRendererHandle* handle : list.handles)
    if (handle && handle->list == &list) *handle = CanvasRendererHandle{};
  for (CanvasRenderInstruction& instruction : list.instructions) instruction.SetMeshData(nullptr);
}
}  // namespace

void CanvasInstructionList::WaitForReaders() {
  if (batches) batches->WaitForJobs();
}

void CanvasRendererHandle::Detach(CanvasInstructionList& from) {
  if (list) {
    list->WaitForReaders();
    if (instructionIndex >= 0 && size_t(instructionIndex) < list->instructions.size())
      list->instructions[size_t(instructionIndex)].SetMeshData(nullptr);
    // The slot is nulled, not erased, so the indices held by the other handles stay right until
    // the rebuild.
    if (handleIndex >= 0 && size_t(handleIndex) < list->handles.size() && list->handles[size_t(handleIndex)] == this)
      list->handles[size_t(handleIndex)] = nullptr;
    *this = CanvasRendererHandle{};
  }
  from.flags |= CanvasInstructionList::kRegenerateBatches | CanvasInstructionList::kRebuild;
}

void CanvasRenderInstruction::UpdateCanvasBounds() {
  if (localBounds.GetMin().x > localBounds.GetMax().x) {
    canvasBounds = MinMaxAABB();
  } else {
    TransformAABBCorners(localBounds, matrix, canvasBounds);
  }
  const Vector3f& lo = canvasBounds.GetMin();
  const Vector3f& hi = canvasBounds.GetMax();
  // Negating turns an overlap test into four less-than comparisons, the first keys of one box
  // against the second keys of the other: x ranges 0..2 and 1..3 give 0 < 3 and -2 < -1.
  const float keys[2][4] = {{lo.x, lo.y, -hi.x, -hi.y}, {hi.x, hi.y, -lo.x, -lo.y}};
  for (int k = 0; k < 2; ++k)
    for (int c = 0; c < 4; ++c) overlapKeys[k][c] = keys[k][c];
  flat = std::fabs(lo.z) <= 0.001f && std::fabs(hi.z) <= 0.001f ? 1 : 0;
}

void CanvasRenderInstruction::SetMeshData(SharedMeshData* data) {
  // Adding before releasing keeps the count above zero when the same data is set again.
  if (data) data->AddRef();
  if (meshData) meshData->Release(kMemVertexData);
  meshData = data;
}

void CanvasInstructionList::AddRenderer(CanvasRendererHandle& handle) {
  WaitForReaders();
  handle.list = this;
  handle.instructionIndex = int32_t(instructions.size());
  handle.handleIndex = int32_t(handles.size());
  CanvasRenderInstruction instruction;
  instruction.index = handle.instructionIndex;
  instructions.push_back(instruction);
  handles.push_back(&handle);
  flags |= kRegenerateBatches | kRebuild;
}

void CanvasInstructionList::Clear() {
  WaitForReaders();
  // This must come before the arrays are emptied: an instruction has no destructor, so its mesh
  // reference is released only through SetMeshData.
  UnlinkHandles(*this);
  handles.clear();
  instructions.clear();
  vertexTotal = 0;
  indexTotal = 0;
}

void CanvasInstructionList::Release() {
  WaitForReaders();
  UnlinkHandles(*this);
  std::vector<CanvasRendererHandle*>().swap(handles);
  std::vector<CanvasRenderInstruction>().swap(instructions);
}

}  // namespace UI
