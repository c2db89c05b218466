#pragma once
// Collects consecutive draws that share an applied pass and a kind of renderer and hands them
// to the renderer as one multi-draw, so the renderer can merge them (the merging itself is the
// renderers' and the device's dynamic batching); draws that cannot be batched are drawn at
// once. The batcher is also a property sheet for per-object values, sent to the device before
// the next draw. One batcher per pass invocation, on the main thread; the caller flushes at
// the end.
//
// Also here: two state helpers every pass uses, ApplyLodFade and SetWorldTransformSign.
//
// Runs of one pass and renderer kind go to BaseRenderer::RenderMultiple; the merging itself stays
// in GfxDevice/DynamicBatching.h.

#include <cstdint>

#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

class GfxDevice;
struct PassContext;

/// A draw the batcher adds by index into a node table.
struct DrawBatchNode;
using DrawBatchSingleFunc = void (*)(const DrawBatchNode* table, int32_t index, const DrawBatchPass& pass,
                                     int32_t subsetIndex);
using DrawBatchMultipleFunc = void (*)(const DrawBatchNode* table, const DrawBatchFrame& frame,
                                       const DrawBatchPass& pass, int32_t mode);

struct DrawBatchNode {
  Matrix4x4f worldMatrix{Matrix4x4f::kInitIdentity};
  int32_t transformType = 0;
  /// Bit 0: the node may be batched.
  uint8_t flags = 0;
  int32_t batchType = 0;
  DrawBatchSingleFunc drawSingle = nullptr;
  DrawBatchMultipleFunc drawMultiple = nullptr;
  BaseRenderer* renderer = nullptr;
};

class DrawBatcher : public ShaderPropertySheet {
 public:
  /// `owner` is caller-owned state the batcher keeps for the caller.
  explicit DrawBatcher(void* owner = nullptr);
  ~DrawBatcher() override;
  DrawBatcher(const DrawBatcher&) = delete;
  DrawBatcher& operator=(const DrawBatcher&) = delete;

  /// Queues a draw of the renderer's subset with the pass, or draws it at once when the pass or
  /// renderer cannot batch. `node` gives the matrix and transform flags.
  void AddDraw(BaseRenderer& renderer, const DrawBatchNode& node, int32_t subsetIndex, const DrawBatchPass& pass);
  /// The same for node `index` of the node table (nothing without a table or out of range).
  void AddIndexedNodeDraw(int32_t index, int32_t subsetIndex, const DrawBatchPass& pass);
  void DrawNodeImmediate(BaseRenderer& renderer, const DrawBatchNode& node, int32_t subsetIndex,
                         const DrawBatchPass& pass);
  void DrawIndexedNodeImmediate(int32_t index, int32_t subsetIndex, const DrawBatchPass& pass);
  /// Draws the pending draws: one alone, several as one multi-draw.
  void Flush();
  /// Sends the sheet's values to the device and empties it (keeping its storage).
  void ApplySheet();

  void SetNodeTable(const DrawBatchNode* table, int32_t count) {
    m_NodeTable = table;
    m_NodeCount = count;
  }
  void* GetOwner() const { return m_Owner; }
  size_t GetPendingCount() const { return m_Pending.size(); }
  void SetDynamicBatching(bool enabled) { m_DynamicBatching = enabled ? 1 : 0; }

 private:
  void DrawOne(const PendingDraw& draw, const DrawBatchPass& pass);
  void Switch(const DrawBatchPass& pass, int32_t type, bool batchable);

  GfxDevice* m_Device;
  dynamic_array<PendingDraw> m_Pending;
  const DrawBatchPass* m_LastPass = nullptr;
  int32_t m_LastBatchType = 0;
  uint8_t m_DynamicBatching = 1;
  void* m_Owner;
  const DrawBatchNode* m_NodeTable = nullptr;
  int32_t m_NodeCount = 0;
};

/// The build setting multi-draws pass on (set at start-up from the build settings; on until then).
void SetDynamicBatchingBuildSetting(bool enabled);
bool GetDynamicBatchingBuildSetting();

/// Sets the device's level-of-detail fade to |value| and the context's fade keywords: bit 30 for
/// a positive value, bit 29 for a negative one, neither for 0.
void ApplyLodFade(GfxDevice& device, PassContext& context, float value);
/// The world-transform sign of the built-in state: -1 for a mirroring matrix, else +1.
void SetWorldTransformSign(GfxDevice& device, bool negative);
