#pragma once
// The canvas's inputs from data as fuzz entries. The first byte picks one: a canvas, a canvas
// group or a canvas renderer read from the rest as stored fields (then made consistent and
// updated), or a batch generation over instructions whose submesh ranges, rectangles and flags
// come from the bytes (against one small shared mesh). Needs the object model with the canvas
// classes and a screen manager; the generation writes through the main device when one is set.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasBatch.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace canvas_fuzz {

/// Eight vertices (position and colour bytes) and twelve indices.
class SmallMeshData final : public SharedMeshData {
 public:
  SmallMeshData() {
    for (uint32_t v = 0; v < 8; ++v) {
      const float position[3] = {float(v % 4) * 10.0f, float(v / 4) * 10.0f, 0.0f};
      std::memcpy(m_Bytes + v * 16, position, 12);
      const uint8_t color[4] = {255, uint8_t(v * 30), 128, 255};
      std::memcpy(m_Bytes + v * 16 + 12, color, 4);
    }
    m_View.layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    m_View.layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    m_View.data = m_Bytes;
    m_View.streamStrides[0] = 16;
    m_View.vertexCount = 8;
  }
  const VertexDataView& GetVertexData() const override { return m_View; }
  const uint16_t* GetIndexData() const override { return m_Indices; }
  uint32_t GetIndexCount() const override { return 12; }

 private:
  uint8_t m_Bytes[8 * 16] = {};
  const uint16_t m_Indices[12] = {0, 1, 4, 4, 1, 5, 2, 3, 6, 6, 3, 7};
  VertexDataView m_View;
};

template <class T>
bool ReadStored(const uint8_t* data, size_t size, const char* transform) {
  GameObject* go = MakeGameObjectWithComponents("Fuzz", transform, nullptr);
  auto* component = static_cast<T*>(AddComponentByClass(*go, T::kClassID, nullptr, nullptr));
  bool sound = component != nullptr;
  if (component) {
    const TypeTree tree = TransferTest::BuildTree(*component, kTransferSkipHierarchy);
    TransferTest::SafeRead(*component, tree, std::vector<uint8_t>(data, data + size), kTransferSkipHierarchy);
    component->CheckConsistency();
    component->OnLoadComplete(0);
  }
  if constexpr (std::is_same_v<T, UI::Canvas>) {
    if (component) {
      UI::Canvas::UpdateCanvasRectTransform(*component, true);
      UI::Canvas::UpdateBatches(*component, true);
      component->GetBatchData().WaitForJobs();
      const float scale = component->GetScaleFactor();
      sound = sound && scale >= 0.0001f && component->GetReferencePixelsPerUnit() >= 0.0001f;
    }
  } else if constexpr (std::is_same_v<T, UI::CanvasGroup>) {
    if (component) sound = sound && component->GetAlpha() >= 0.0f && component->GetAlpha() <= 1.0f;
  }
  DestroyObjectChecked(go, false);
  return sound;
}

// One instruction per 24 bytes: the submesh range (four 16-bit values), the rectangle (x, y,
// width, height as floats) and a flags byte (flat, placeholder, clipping, cull); the rest pads.
inline bool Generate(const uint8_t* data, size_t size) {
  constexpr size_t kRecord = 24;
  GameObject* material = MakeGameObjectWithComponents("Material stand-in", "Transform", nullptr);
  auto* mesh = NewWithLabel<SmallMeshData>(kMemVertexData);
  std::vector<UI::CanvasRenderInstruction> instructions(size / kRecord);
  int32_t vertexTotal = 0, indexTotal = 0;
  for (size_t i = 0; i < instructions.size(); ++i) {
    const uint8_t* record = data + i * kRecord;
    uint16_t range[4];
    std::memcpy(range, record, sizeof range);
    float rect[4];
    std::memcpy(rect, record + 8, sizeof rect);
    const uint8_t flags = record[23];
    UI::CanvasRenderInstruction& in = instructions[i];
    in.drawCount = 1;
    in.materialIds[0] = material->GetInstanceID();
    in.subMeshes[0] = UI::CanvasSubMesh{range[0], range[1], range[2], range[3]};
    in.textureId = flags >> 4;
    in.SetMeshData(mesh);
    in.index = int32_t(i);
    in.nestedCanvas = (flags & 2) ? 1 : 0;
    in.clippingEnabled = (flags & 4) ? 1 : 0;
    in.cull = (flags & 8) ? 1 : 0;
    in.localBounds = MinMaxAABB(Vector3f(rect[0], rect[1], (flags & 1) ? 1.0f : 0.0f),
                                Vector3f(rect[0] + rect[2], rect[1] + rect[3], 0.0f));
    in.UpdateCanvasBounds();
    vertexTotal += range[3];
    indexTotal += range[1];
  }
  bool sound = true;
  {
    UI::CanvasBatchData batches;
    batches.ScheduleGeneration(int32_t(instructions.size()), instructions.data(), vertexTotal, indexTotal,
                               (size % 2) == 0, 0.1f, int32_t(size % 200), 1.0f);
    batches.WaitForJobs();
    for (int32_t d = 0; d < batches.GetDrawsInUse(); ++d)
      sound = sound && batches.GetDraw(d).range.vertexCount <= UI::kCanvasMaxDrawVertices;
  }
  for (UI::CanvasRenderInstruction& in : instructions) in.SetMeshData(nullptr);
  sound = sound && mesh->GetRefCount() == 1;
  mesh->Release(kMemVertexData);
  DestroyObjectChecked(material, false);
  return sound;
}

}  // namespace canvas_fuzz

inline bool FuzzCanvasInput(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  switch (data[0] % 4) {
    case 0: return canvas_fuzz::ReadStored<UI::Canvas>(data + 1, size - 1, "RectTransform");
    case 1: return canvas_fuzz::ReadStored<UI::CanvasGroup>(data + 1, size - 1, "Transform");
    case 2: return canvas_fuzz::ReadStored<UI::CanvasRenderer>(data + 1, size - 1, "RectTransform");
    default: return canvas_fuzz::Generate(data + 1, size - 1);
  }
}
