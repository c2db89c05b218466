/*
 * Collects consecutive draws that share a pass and a renderer type and submits them together. A
 * draw comes in with a renderer or as an index into a node table; if it can be batched it waits in
 * the pending list, otherwise the list is flushed and it is drawn at once. A change of pass or
 * type also flushes, which keeps the submission order. Callers must flush before changing device
 * state and after their last draw, as the destructor does not do it.
 */
#include "Runtime/Rendering/DrawBatcher.h"

#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/PassContext.h"

namespace {

// Works together with the batcher's own switch: Flush reports dynamic batching only when both are
// on.
bool g_DynamicBatchingBuildSetting = true;

// Built-in keywords "LOD_FADE_PERCENTAGE" and "LOD_FADE_CROSSFADE".
constexpr int32_t kLodFadePercentageKeyword = 29;
constexpr int32_t kLodFadeCrossfadeKeyword = 30;

}  // namespace

void SetDynamicBatchingBuildSetting(bool enabled) { g_DynamicBatchingBuildSetting = enabled; }
bool GetDynamicBatchingBuildSetting() { return g_DynamicBatchingBuildSetting; }

DrawBatcher::DrawBatcher(void* owner)
    : ShaderPropertySheet(kMemTempAlloc), m_Device(GetMainGfxDevice()), m_Pending(kMemTempAlloc), m_Owner(owner) {
  m_Pending.reserve(128);
}

DrawBatcher::~DrawBatcher() = default;

// The batcher is itself a property sheet. Values set on it go to the device at the next draw call
// and are then cleared, so they are sent once.
void DrawBatcher::ApplySheet() {
  if (IsEmpty()) return;
  if (m_Device) m_Device->SetShaderPropertiesCopied(*this);
  Clear(true);
}

// Passes are compared by address, not content. The pass must stay alive until the flush, because
// only the pointer is kept.
void DrawBatcher::Switch(const DrawBatchPass& pass, int32_t type, bool batchable) {
  if (&pass != m_LastPass || type != m_LastBatchType || !batchable) {
    Flush();
    m_LastPass = &pass;
    m_LastBatchType = type;
  }
}

void DrawBatcher::AddDraw(BaseRenderer& renderer, const DrawBatchNode& node, int32_t subsetIndex,
                          const DrawBatchPass& pass) {
  ApplySheet();
  const bool batchable = (pass.flags & 1u) && (renderer.GetBatchingFlags() & 1u);
  Switch(pass, renderer.GetRendererType(), batchable);
  if (!batchable) {
    DrawNodeImmediate(renderer, node, subsetIndex, pass);
    return;
  }
  // Index -1 marks a draw without a table entry, so it later goes through the renderer.
  m_Pending.push_back(PendingDraw{node.worldMatrix, &renderer, -1, subsetIndex, node.transformType});
}

void DrawBatcher::AddIndexedNodeDraw(int32_t index, int32_t subsetIndex, const DrawBatchPass& pass) {
  // An index outside the table is ignored, before any queued draw is flushed.
  if (!m_NodeTable || index < 0 || index >= m_NodeCount) return;
  ApplySheet();
  const DrawBatchNode& node = m_NodeTable[index];
  const bool batchable = (node.flags & 1u) && (pass.flags & 1u);
  Switch(pass, node.batchType, batchable);
  if (!batchable) {
    DrawIndexedNodeImmediate(index, subsetIndex, pass);
    return;
  }
  m_Pending.push_back(PendingDraw{node.worldMatrix, node.renderer, index, subsetIndex, node.transformType});
}

void DrawBatcher::DrawNodeImmediate(BaseRenderer& renderer, const DrawBatchNode& node, int32_t subsetIndex,
                                    const DrawBatchPass& pass) {
  ApplySheet();
  DrawOne(PendingDraw{node.worldMatrix, &renderer, -1, subsetIndex, node.transformType}, pass);
}

void DrawBatcher::DrawIndexedNodeImmediate(int32_t index, int32_t subsetIndex, const DrawBatchPass& pass) {
  if (!m_NodeTable || index < 0 || index >= m_NodeCount) return;
  ApplySheet();
  const DrawBatchNode& node = m_NodeTable[index];
  DrawOne(PendingDraw{node.worldMatrix, node.renderer, index, subsetIndex, node.transformType}, pass);
}

void DrawBatcher::DrawOne(const PendingDraw& draw, const DrawBatchPass& pass) {
  if (m_Device) m_Device->SetWorldMatrixWithScaleSign(draw.worldMatrix, draw.transformType);
  // The node's own draw function has priority over the renderer, which is the way for draws
  // without an index or function.
  if (draw.nodeIndex >= 0 && m_NodeTable && m_NodeTable[draw.nodeIndex].drawSingle) {
    m_NodeTable[draw.nodeIndex].drawSingle(m_NodeTable, draw.nodeIndex, pass, draw.subsetIndex);
  } else if (draw.renderer) {
    draw.renderer->Render(draw.subsetIndex, pass.channels);
  }
}

void DrawBatcher::Flush() {
  if (m_Pending.empty()) return;
  if (m_Pending.size() == 1) {
    // The last pass is set here, since a draw is queued only after Switch has stored its pass.
    DrawOne(m_Pending[0], *m_LastPass);
  } else {
    DrawBatchFrame frame;
    frame.draws = m_Pending.data();
    frame.count = int32_t(m_Pending.size());
    frame.dynamicBatching = (m_DynamicBatching && g_DynamicBatchingBuildSetting) ? 1 : 0;
    // The first draw picks the function for the whole list; Switch has kept pass and renderer type
    // equal across it.
    const PendingDraw& first = m_Pending[0];
    if (first.nodeIndex >= 0 && m_NodeTable && m_NodeTable[first.nodeIndex].drawMultiple) {
      m_NodeTable[first.nodeIndex].drawMultiple(m_NodeTable, frame, *m_LastPass, 1);
    } else if (first.renderer) {
      first.renderer->RenderMultiple(frame, *m_LastPass);
    }
  }
  m_Pending.clear();
}

void ApplyLodFade(GfxDevice& device, PassContext& context, float value) {
  device.SetLodFadeValue(std::fabs(value));
  // Both keywords are cleared first because the context still holds those of the draw before. A
  // value of 0.25 then enables cross-fade, -0.5 enables percentage with 0.5 sent to the device,
  // and 0 enables neither.
  context.keywords.Disable(kLodFadeCrossfadeKeyword);
  context.keywords.Disable(kLodFadePercentageKeyword);
  if (value > 0.0f) context.keywords.Enable(kLodFadeCrossfadeKeyword);
  if (value < 0.0f) context.keywords.Enable(kLodFadePercentageKeyword);
}

void SetWorldTransformSign(GfxDevice& device, bool negative) {
  BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
  // Reads the vector first so that x, y and z keep their values and only the sign in w changes.
  Vector4f params = values.GetVectorParam(kShaderVecWorldTransformParams);
  params.w = negative ? -1.0f : 1.0f;
  values.SetVectorParam(kShaderVecWorldTransformParams, params);
}
