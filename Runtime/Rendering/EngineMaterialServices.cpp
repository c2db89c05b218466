/*
 * Answers the MaterialServices interface by casting each generic Object to Material, Shader or
 * ShaderVariantCollection and forwarding the call. An object of another class gets the same reply
 * as a missing one: null, 0, -1, false or no action. The single instance holds just the
 * replacement shader; global properties and keywords live in the shared pass context, which
 * SetMaterialPass also applies passes with. Callers reach it only between install and uninstall.
 */
#include "Runtime/Rendering/EngineMaterialServices.h"

#include "Runtime/Camera/MaterialServices.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Materials/ShaderVariantCollection.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ReplacementSubShader.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

namespace {

// Objects of other classes (stand-ins of other programs) answer like missing ones.
Material* AsMaterial(Object& object) { return dynamic_cast<Material*>(&object); }
// Returns null at any broken link: not a material, no shader, nothing loaded, or no subshaders.
// Callers may therefore use the active subshader of a non-null result without checking for an
// empty list.
const Glintform::LoadedShader* LoadedShaderOf(Object& material) {
  Material* m = AsMaterial(material);
  Shader* shader = m ? m->GetShader() : nullptr;
  const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
  return loaded && !loaded->subShaders.empty() ? loaded : nullptr;
}
Shader* AsShader(Object& object) { return dynamic_cast<Shader*>(&object); }
Shader* AsShaderOrNull(Object* object) { return object ? AsShader(*object) : nullptr; }

class EngineMaterialServices final : public MaterialServices {
 public:
  SharedMaterialData* AcquireBuiltSharedData(Object& object) override {
    Material* material = AsMaterial(object);
    return material ? material->AcquireBuiltSharedData() : nullptr;
  }
  SharedMaterialData* AcquireDefaultMaterialData() override {
    Material* material = Material::GetDefault();
    return material ? material->AcquireBuiltSharedData() : nullptr;
  }
  // Returns -1 when the object is no material or has no shader. Otherwise
  // ChooseReplacementSubShader decides from the material's shader, the replacement and the
  // material's own tag value.
  int32_t GetCachedSubShaderIndex(Object& object, int32_t replacementKey) override {
    Material* material = AsMaterial(object);
    Shader* shader = material ? material->GetShader() : nullptr;
    if (!shader) return -1;
    Shader* replacement = m_ReplacementShader.Dereference();
    // The tag is read only with a live replacement and a key of 0 or more; -1 stands for no tag
    // value in the other cases.
    const int32_t tagValue = replacement && replacementKey >= 0 ? material->GetTag(replacementKey) : -1;
    return ChooseReplacementSubShader(*shader, replacement, replacementKey, tagValue);
  }
  // Null, or an object that is not a shader, clears the replacement.
  void SetReplacementShader(Object* shader) override { m_ReplacementShader = PPtr<Shader>(AsShaderOrNull(shader)); }
  int32_t GetActiveSubShaderPassCount(Object& object) override {
    Shader* shader = AsShader(object);
    const Glintform::LoadedShader* loaded = shader ? shader->GetLoadedShader() : nullptr;
    // Here -1 means there is no usable subshader, which keeps it apart from 0, a subshader without
    // passes.
    if (!loaded || loaded->subShaders.empty()) return -1;
    return int32_t(loaded->GetActiveSubShader().passes.size());
  }
  Object* CreateMaterial(Object& object) override {
    Shader* shader = AsShader(object);
    return shader ? Material::CreateFromShader(shader, 0) : nullptr;
  }
  int32_t GetMaterialShader(Object& object) override {
    Material* material = AsMaterial(object);
    return material ? material->GetShaderInstanceID() : 0;
  }
  void SetMaterialShader(Object& object, Object& shader) override {
    // An object that is not a shader reaches SetShader as null, so the call still changes the
    // material.
    if (Material* material = AsMaterial(object)) material->SetShader(AsShader(shader));
  }
  void WarmUpShaderVariantCollection(Object& collection) override {
    if (auto* variants = dynamic_cast<ShaderVariantCollection*>(&collection)) variants->WarmUp();
  }
  int32_t GetOrCreateShaderKeyword(const char* name) override { return ShaderKeywords::GetOrCreate(name); }
  // The leading :: picks the free function; without it the name would find this method and recurse
  // without end.
  int32_t GetShaderTagID(const char* text) override { return ::GetShaderTagID(text); }
  void ProcessPendingShaderChanges() override { Shader::ProcessPendingShaderChanges(); }
  // Hands out the sheet inside the shared pass context itself, not a copy, so writes take effect
  // there. SetMaterialPass recognises this sheet by its address.
  ShaderPropertySheet* GetGlobalProperties() override {
    PassContext* context = GetSharedPassContext();
    return context ? &context->properties : nullptr;
  }
  ShaderKeywordSet* GetGlobalKeywords() override {
    PassContext* context = GetSharedPassContext();
    return context ? &context->keywords : nullptr;
  }
  Object* FindShader(const char* name) override {
    Shader* shader = Shader::FindByName(name, nullptr, false);
    // A shader that is found but not supported counts as not found, so callers such as
    // GetBuiltinEffectMaterial make no material from it.
    return shader && shader->IsSupported() ? shader : nullptr;
  }
  int32_t GetMaterialPassCount(Object& object) override {
    Material* material = AsMaterial(object);
    return material ? material->GetPassCount() : 0;
  }
  bool IsSkyboxSphereShader(Object& object) override {
    const Glintform::LoadedShader* loaded = LoadedShaderOf(object);
    if (!loaded) return false;
    // Both ids are looked up once, on the first call that gets this far, and kept for later calls.
    static const int32_t s_ShapeTag = GetShaderTagID("SkyboxShape");
    static const int32_t s_SphereValue = GetShaderTagID("Sphere");
    return loaded->GetTag(s_ShapeTag, true) == s_SphereValue;
  }
  bool IsDrawingPass(Object& object, int32_t pass) override {
    const Glintform::LoadedShader* loaded = LoadedShaderOf(object);
    // The range test must come before the index below; a pass outside the active subshader counts
    // as not drawing.
    if (!loaded || pass < 0 || pass >= int32_t(loaded->GetActiveSubShader().passes.size())) return false;
    // Grab passes are the one kind ruled out.
    return loaded->GetActiveSubShader().passes[size_t(pass)]->GetKind() != Glintform::kPassGrab;
  }
  // Applies a pass of the active subshader and returns its bindings, or null without a material or
  // a shared context. Effect draws feed the result to EffectVertexInputsForPass, which accepts
  // null.
  const ChannelBindings* SetMaterialPass(Object& object, int32_t pass, ShaderPropertySheet& globals) override {
    Material* material = AsMaterial(object);
    PassContext* context = GetSharedPassContext();
    if (!material || !context) return nullptr;
    // Values from a separate sheet replace the shared ones and stay there after the call. When the
    // caller passes the shared sheet itself, the copy onto itself is skipped.
    if (&globals != &context->properties) context->properties.CopyFrom(globals);
    return material->SetPassOfActiveSubShader(pass, *context);
  }
  bool MaterialHasProperty(Object& object, int32_t propertyId) override {
    Material* material = AsMaterial(object);
    return material && material->HasProperty(propertyId);
  }
  void SetMaterialTexture(Object& object, int32_t propertyId, Object* texture, float scaleX, float scaleY,
                          float offsetX, float offsetY) override {
    Material* material = AsMaterial(object);
    if (!material) return;
    // A null texture is stored as instance id 0; scale and offset are set in either case.
    material->SetTexture(propertyId, texture ? texture->GetInstanceID() : 0);
    material->SetTextureScaleAndOffset(propertyId, Vector2f(scaleX, scaleY), Vector2f(offsetX, offsetY));
  }
  void SetMaterialFloat(Object& object, int32_t propertyId, float value) override {
    if (Material* material = AsMaterial(object)) material->SetFloat(propertyId, value);
  }

 private:
  /// Held by reference so a shader destroyed during the build reads as none.
  PPtr<Shader> m_ReplacementShader;
};

EngineMaterialServices s_Services;

}  // namespace

void InstallEngineMaterialServices() { SetMaterialServices(&s_Services); }
void UninstallEngineMaterialServices() {
  // Clears the services only if these are still the installed ones, so a set installed later by
  // someone else stays in place.
  if (GetMaterialServices() == &s_Services) SetMaterialServices(nullptr);
}
