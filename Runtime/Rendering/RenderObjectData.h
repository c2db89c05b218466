#pragma once
// The render loop's per-frame record of one visible renderer and material slot, and the
// lists the forward, pre-pass, deferred and depth passes draw from.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Material;
class Shader;
struct VisibleNode;

/// One visible renderer's material slot, carrying every sort key the drawing paths need so
/// that sorting never reads the renderer again.
struct RenderObjectData {
  /// The slot's material; the default material when the slot is empty or its reference dead.
  Material* material = nullptr;
  int16_t queue = 0;
  /// Sub-mesh drawn for this slot.
  uint16_t subsetIndex = 0;
  /// Bits 0-14: replacement subshader chosen by the render loop (0x7FFF: none chosen, the
  /// drawing path picks one); bit 15: the node's transform-sign flag.
  uint16_t subShaderWord = 0x7FFF;
  uint16_t materialIndex = 0;
  /// Low half the baked lightmap index, high half the dynamic one (0xFFFF none).
  uint32_t lightmapIndices = 0xFFFFFFFFu;
  /// The mesh's instance id for a statically batched renderer, else 0.
  int32_t staticBatchIndex = 0;
  /// Larger is nearer: view-space depth when sorting orthographically, else the negated
  /// squared distance to the bounds centre; minus the renderer's sorting fudge.
  float sortDistance = 0.0f;
  /// Positive distance in front of the camera along the view axis.
  float viewDepth = 0.0f;
  const VisibleNode* node = nullptr;
  /// The replacement shader when one is set, else the material's (error shader if none).
  Shader* shader = nullptr;
  uint16_t canvasSortKey = 0;
  /// High 16 bits sorting-layer value + 32768, low 16 bits sorting order + 32768.
  uint32_t globalSortKey = 0x80008000u;

  static constexpr uint16_t kNoSubShader = 0x7FFF;
  static constexpr uint16_t kTransformSignBit = 0x8000;
  int32_t ChosenSubShader() const {
    const int32_t index = subShaderWord & kNoSubShader;
    return index == kNoSubShader ? -1 : index;
  }
};

using RenderObjectDataList = dynamic_array<RenderObjectData>;
