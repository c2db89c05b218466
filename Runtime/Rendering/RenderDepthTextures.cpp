#include "Runtime/Rendering/RenderDepthTextures.h"

void RenderDepthTextures(Camera& /*camera*/, Object* /*depthTexture*/, Object* /*depthNormalsTexture*/,
                         const RenderObjectDataList& /*list*/, const ReplacementDescription& /*replacement*/,
                         bool /*depthCopied*/, bool /*afterDeferred*/, bool /*beforeImageEffects*/,
                         PassContext& /*passContext*/) {}
