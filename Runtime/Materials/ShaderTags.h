#pragma once
// Shader tag texts (keys and values of Tags blocks) interned as dense integer ids, compared
// without regard to ASCII case; light modes and render queues read from them.

#include <cstdint>

/// Tag ids registered first, in this order.
enum ShaderTagId : int32_t {
  kTagLightMode = 0,
  kTagShadowCaster = 1,
  kTagShadowCollector = 2,
  kTagVertex = 3,
  kTagVertexLM = 4,
  kTagVertexLMRGBM = 5,
  kTagTrue = 6,
  kTagQueue = 7,
  kTagRequireOptions = 8,
  kTagForceNoShadowCasting = 9,
  kTagIgnoreProjector = 10,
  kTagShadowSupport = 11,
};

/// The id of a text, registered (with the next id) when new.
int32_t GetShaderTagID(const char* text);
/// The text of an id, "<unknown tag>" when none has it.
const char* GetShaderTagText(int32_t id);

/// Light modes of passes, and the render-path group each belongs to.
enum ShaderLightMode : int32_t {
  kLightModeAlways = 0,
  kLightModeVertex,
  kLightModeVertexLM,
  kLightModeVertexLMRGBM,
  kLightModeForwardBase,
  kLightModeForwardAdd,
  kLightModePrePassBase,
  kLightModePrePassFinal,
  kLightModeShadowCaster,
  kLightModeShadowCollector,
  kLightModeDeferred,
  kLightModeMeta,
  kLightModeCount
};
const char* GetLightModeName(int32_t mode);
/// 0 vertex-lit, 1 lightmapped vertex-lit, 2 forward, 3 light pre-pass, 4 deferred, 5 none.
int32_t GetLightModeGroup(int32_t mode);
/// The light mode whose name the text is (any case), or -1.
int32_t FindLightMode(const char* text);

/// A queue name (Background, Geometry, AlphaTest, Transparent, Overlay; any case) with an
/// optional decimal offset. False, leaving `queue`, when the text is none of them.
bool ParseRenderQueue(const char* text, int32_t& queue);

/// Creates the registry with its first entries (called at shader module start-up; lookups
/// before it create it too) and destroys it.
void InitializeShaderTags();
void CleanupShaderTags();
