#pragma once
// The GI texture preview: after a camera rendered, one GI texture of a selected renderer's system
// drawn in a corner with a box around the renderer. Nothing is selected by default, so the hook
// only checks its state. One record, made at start-up and freed at shutdown. It runs from the
// engine's cameraRendered callback list (which Camera::RenderScene invokes), after standalone
// renders too.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/Vector4f.h"

class AABB;
class Object;
class Texture2D;

struct GIPreviewCandidate {
  Object* renderer = nullptr;
  Hash128 systemId;
};

struct GITexturePreview {
  int32_t rendererId = 0;
  int32_t textureType = 3;
  Hash128 systemId;
  Hash128 contentKey;
  Texture2D* texture = nullptr;
  int32_t filterMode = 0;
  bool autoCycle = false;
  bool paused = false;
  int32_t selectionIndex = 0;
  float interval = 2.0f;
  double nextStepTime = 0.0;

  void CycleSelection(int32_t step);
  void RefreshTexture();
};

bool IsEnlightenActive();
GITexturePreview* GetEnlightenManagerInstance();
void CollectGIPreviewCandidates(std::vector<GIPreviewCandidate>& candidates);
/// The render loop's hook after a camera rendered.
void UpdateGITexturePreviewIfDue(GITexturePreview& preview);
/// The size a GI texture overlay is drawn at on a screen (scale > 0 fits it to the screen).
void ComputeGIOverlaySize(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth, int32_t screenHeight,
                          float scale, int32_t& width, int32_t& height);

// --- overlays ------------------------------------------------------------------------------------
/// A wire box around the bounds (grown by 1 %), in the chart colour.
void DrawGIBoundsBox(const AABB& bounds);
/// The texture in the screen's corner inside a one-texel border, with the renderer's charts of
/// that lightmap index (0 baked, 1 realtime) over it when the scale is above 0.
void DrawGITextureOverlay(Texture2D* texture, int32_t lightmapIndex, Object* renderer, int32_t textureType,
                          float scale);
/// The built-in "velto_LightmapST" and "velto_DynamicLightmapST", both to the same value.
void SetLightmapSTVectors(const Vector4f& scaleOffset);
/// How the overlay shader decodes a GI texture type.
void GetGIOverlayDecoding(int32_t textureType, Vector4f& decodeHDR, float& convertToLinear, float& staticUV1);
