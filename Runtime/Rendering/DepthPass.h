#pragma once
// Two camera outputs drawn without the lit paths: objects drawn with a replacement shader's
// subshader chosen by a tag (ReplacementPass; the camera's depth-normals texture uses the tag
// "RenderType"), and objects drawn with their shadow-caster passes into a depth texture
// (DepthPass). Each pass copies what its draw needs (render nodes with their material data,
// the pass context, the camera's world-to-camera matrix), sorts its draw list on the job
// system and is handed to the device, which draws it after the sort's fence and releases it.
// No object above render queue 2500 enters a depth pass. Built on the main thread.

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Rendering/RenderDepthTextures.h"

class Camera;

struct ReplacementPassElement {
  uint32_t key;
  uint32_t nodeIndex;
  int32_t subShaderIndex;
  Shader* shader;
  int32_t materialIndex;
  float lodFade;
  uint32_t globalSortKey;
  uint16_t canvasSortKey;
};

struct DepthPassElement {
  uint32_t key;
  uint32_t nodeIndex;
  int32_t subShaderIndex;
  Shader* shader;
  int32_t materialIndex;
  float lodFade;
};

/// Order of a replacement pass: global sort key, then key (both ascending, unsigned), then
/// canvas sort key descending.
bool operator<(const ReplacementPassElement& a, const ReplacementPassElement& b);
/// Order of a depth pass: key ascending (unsigned).
bool operator<(const DepthPassElement& a, const DepthPassElement& b);

/// The packed sort key: subshader (bits 27-31), low byte of the static-batch index (19-26),
/// the top 10 bits of the distance's bit pattern (9-18), bits 1-5 of the material's instance
/// id (4-8). Nearer objects in front of the camera (negative view depth) give smaller keys.
uint32_t MakeRenderPassKey(int32_t subShaderIndex, int32_t staticBatchIndex, float distance, int32_t materialID);

/// What both passes hold: their own render nodes, a copy of the pass context, the matrix.
template <class Element>
class RenderPassData : public SharedRenderPassData {
 public:
  RenderPassData() : nodes(kMemTempJobAlloc), elements(kMemTempJobAlloc) {}
  ~RenderPassData() override { nodes.Cleanup(); }
  RenderNodeQueue nodes;
  PassContext passContext;
  dynamic_array<Element> elements;
  JobCompletionToken fence;
  Matrix4x4f worldToCamera{Matrix4x4f::kInitIdentity};
};

class ReplacementPass : public RenderPassData<ReplacementPassElement> {
 public:
  /// The device-side draw (the argument is the pass).
  static void Draw(void* pass);
};

class DepthPass : public RenderPassData<DepthPassElement> {
 public:
  static void Draw(void* pass);
  /// Non-zero: draws are not batched across nodes.
  int32_t separateDraws = 0;
};

void RenderReplacementFromNodes(const dynamic_array<VisibleNode>& nodes, Shader* replacement, const char* tag,
                                PassContext& context);
void RenderReplacementFromList(const RenderObjectDataList& list, Shader* replacement, const char* tag,
                               PassContext& context);
void RenderDepthFromNodes(const dynamic_array<VisibleNode>& nodes, const ReplacementDescription& replacement,
                          bool separateDraws, PassContext& context);
void RenderDepthFromList(const RenderObjectDataList& list, const ReplacementDescription& replacement,
                         bool separateDraws, PassContext& context);

/// Makes the camera's depth and depth-normals textures draw through these passes (engine
/// start-up) / stops it (clean-up).
void InstallCameraDepthPasses();
void UninstallCameraDepthPasses();
