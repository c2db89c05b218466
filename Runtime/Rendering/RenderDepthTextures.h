#pragma once
// Adds the objects drawn after a path's own depth step (the transparent list, or what the
// deferred and pre-pass paths leave to forward rendering) to the camera's depth and
// depth-normals textures.

#include <cstdint>

#include "Runtime/Rendering/RenderObjectData.h"

class Camera;
class Object;
class Shader;
struct PassContext;

/// Replacement shader (may be null for a depth pass) and its tag id (-1 for none).
struct ReplacementDescription {
  Shader* shader = nullptr;
  int32_t tagID = -1;
};

/// Draws the late objects of `list` into `depthTexture` and `depthNormalsTexture` (render
/// textures; either may be null, both null does nothing).
void RenderDepthTextures(Camera& camera, Object* depthTexture, Object* depthNormalsTexture,
                         const RenderObjectDataList& list, const ReplacementDescription& replacement, bool depthCopied,
                         bool afterDeferred, bool beforeImageEffects, PassContext& passContext);
