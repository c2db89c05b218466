#pragma once
// What renderers and render paths ask of the shader and material subsystem: a material's
// built data for the render thread, its cached subshader, the default material, a shader's
// active subshader's pass count, material creation and variant warm-up, and the shader
// keyword table. The subsystem installs its implementation; without one, materials have no
// data (null, subshader -1), shaders have no subshaders and keywords no index.

#include <cstdint>

#include "Runtime/ShaderValues/SharedMaterialData.h"

class Object;
class ShaderPropertySheet;
struct ChannelBindings;
struct ShaderKeywordSet;

class MaterialServices {
 public:
  virtual ~MaterialServices();
  /// The material's built data with one reference taken for the caller.
  virtual SharedMaterialData* AcquireBuiltSharedData(Object& material) = 0;
  /// The default material's data, with one reference taken.
  virtual SharedMaterialData* AcquireDefaultMaterialData() = 0;
  /// The subshader a material's node draws with: the shader's active one, or with a
  /// replacement shader set (SetReplacementShader) the replacement subshader chosen by the
  /// replacement key (the replacement tag id; -1 for none).
  virtual int32_t GetCachedSubShaderIndex(Object& material, int32_t replacementKey) = 0;
  /// The replacement shader of the nodes being built (null: none); the render pass that
  /// builds nodes with a replacement sets it for the build and clears it after.
  virtual void SetReplacementShader(Object* /*shader*/) {}
  /// The pass count of the shader's active subshader; -1 when it has no subshaders.
  virtual int32_t GetActiveSubShaderPassCount(Object& shader) = 0;
  /// A new material drawing with the shader.
  virtual Object* CreateMaterial(Object& shader) = 0;
  /// The instance id of the material's shader.
  virtual int32_t GetMaterialShader(Object& material) = 0;
  virtual void SetMaterialShader(Object& material, Object& shader) = 0;
  /// Prepares every variant of a shader variant collection.
  virtual void WarmUpShaderVariantCollection(Object& collection) = 0;
  /// The index of a shader keyword, created on first use.
  virtual int32_t GetOrCreateShaderKeyword(const char* name) = 0;
  /// The id of a shader tag text in the tag registry (what subshaders' and materials' tags are
  /// compared by), registered on first use; -1 without a registry.
  virtual int32_t GetShaderTagID(const char* /*text*/) { return -1; }

  // Built-in effects' materials (the neutral answers: no shader, no passes).
  /// The shader of that name known to the script mapper, when it is supported.
  virtual Object* FindShader(const char* /*name*/) { return nullptr; }
  /// The pass count of the material's active subshader.
  virtual int32_t GetMaterialPassCount(Object& /*material*/) { return 0; }
  /// Sets up the pass on the main device against the global properties: the channels its vertex
  /// program takes (for EffectVertexInputsForPass), or null when it was not set up.
  virtual const ChannelBindings* SetMaterialPass(Object& /*material*/, int32_t /*pass*/,
                                                 ShaderPropertySheet& /*globals*/) {
    return nullptr;
  }
  virtual bool MaterialHasProperty(Object& /*material*/, int32_t /*propertyId*/) { return false; }
  /// Sets a texture (none clears it) with its scale and offset.
  virtual void SetMaterialTexture(Object& /*material*/, int32_t /*propertyId*/, Object* /*texture*/,
                                  float /*scaleX*/ = 1.0f, float /*scaleY*/ = 1.0f, float /*offsetX*/ = 0.0f,
                                  float /*offsetY*/ = 0.0f) {}
  virtual void SetMaterialFloat(Object& /*material*/, int32_t /*propertyId*/, float /*value*/) {}
  /// Whether the material's shader asks to be drawn on the skybox sphere (its active subshader's
  /// "SkyboxShape" tag is "Sphere") even with six passes.
  virtual bool IsSkyboxSphereShader(Object& /*material*/) { return false; }
  /// Whether the pass of the active subshader draws geometry (not a grab pass).
  virtual bool IsDrawingPass(Object& /*material*/, int32_t /*pass*/) { return true; }
  /// Whether the shader's active subshader has a shadow-caster pass: a render with a
  /// replacement shader needs the screen-space shadows' depth texture only then.
  virtual bool ShaderHasShadowCasterPass(Object& /*shader*/) { return false; }
  /// Applies the shaders' queued re-validations and switches to the default shader; each
  /// camera asks for it once it has rendered its scene.
  virtual void ProcessPendingShaderChanges() {}
  /// The global property sheet and keyword set every pass application reads (the shared pass
  /// context's); null leaves the cameras their own.
  virtual ShaderPropertySheet* GetGlobalProperties() { return nullptr; }
  virtual ShaderKeywordSet* GetGlobalKeywords() { return nullptr; }
};

/// Null until the subsystem installs its services.
MaterialServices* GetMaterialServices();
void SetMaterialServices(MaterialServices* services);
