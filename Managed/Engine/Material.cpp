// The internal calls of VeltoEngine.Shader and Material over the engine's shaders, materials
// and property names.
#include "Managed/Engine/Material.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/ScriptMapper.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

::Material& MaterialOf(ScriptingObjectPtr self) { return NativeReceiver<::Material>(self); }
// A null name maps to -1 without reaching the property table. Both PropertyToID and the texture
// scale and offset setters go through here, so they treat null alike.
int32_t PropertyIdOf(ManagedString* name) {
  return name ? GetShaderPropertyId(ScriptingStringToUTF8(name).c_str()) : -1;
}

// Returns null when there is no script mapper or no name; otherwise whatever FindShader gives is
// handed to ScriptingWrapperOf.
ScriptingObjectPtr Shader_CUSTOM_Find(ManagedString* name) {
  ScriptMapper* mapper = GetScriptMapper();
  if (!mapper || !name) return nullptr;
  return ScriptingWrapperOf(mapper->FindShader(ScriptingStringToUTF8(name).c_str()));
}
int32_t Shader_CUSTOM_PropertyToID(ManagedString* name) { return PropertyIdOf(name); }

// The managed object exists before its native material. The two are tied together only when
// creation succeeds, so after a null result mono is left unbound.
void Material_CUSTOM_Internal_CreateWithShader(ScriptingObjectPtr mono, ScriptingObjectPtr shader) {
  auto& source = NativeReceiver<::Shader>(shader);
  if (::Material* material = ::Material::CreateFromShader(&source, 0)) BindScriptingWrapper(mono, *material);
}
// The same create-then-bind order as for a shader, but the new material starts from an existing
// one, which is only read.
void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectPtr mono, ScriptingObjectPtr source) {
  const ::Material& original = MaterialOf(source);
  if (::Material* material = ::Material::CreateFromMaterial(original, 0)) BindScriptingWrapper(mono, *material);
}
ScriptingObjectPtr Material_Get_Custom_PropShader(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(MaterialOf(self).GetShader());
}
void Material_Set_Custom_PropShader(ScriptingObjectPtr self, ScriptingObjectPtr shader) {
  // The shader is optional here, unlike in Internal_CreateWithShader: a null pointer goes straight
  // on to SetShader. The cast is not checked at run time, so the argument has to be a shader.
  MaterialOf(self).SetShader(static_cast<::Shader*>(OptionalNativeObject(shader)));
}
void Material_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t id, const Vector4f& color) {
  MaterialOf(self).SetColor(id, color);
}
void Material_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int32_t id, Vector4f& color) {
  // Reads the raw four-component vector, whereas the setter goes through SetColor. Keep that
  // difference in mind when comparing a stored colour with the one read back.
  color = MaterialOf(self).GetVector(id);
}
void Material_CUSTOM_SetTexture(ScriptingObjectPtr self, int32_t id, ScriptingObjectPtr texture) {
  ::Material& material = MaterialOf(self);
  // A missing texture is a valid argument and comes out as a null native pointer, which the next
  // line tests.
  Object* native = OptionalNativeObject(texture);
  // The material is given the texture's instance ID rather than a pointer; 0 stands for no
  // texture.
  material.SetTexture(id, native ? native->GetInstanceID() : 0);
}
ScriptingObjectPtr Material_CUSTOM_GetTexture(ScriptingObjectPtr self, int32_t id) {
  // GetTexture yields a persistent pointer, which has to be resolved to an object before it can be
  // wrapped.
  return ScriptingWrapperOf(PPtrDereference(MaterialOf(self).GetTexture(id)));
}
// Only one half of the texture's scale-and-offset vector changes; the other is read back.
void SetTextureHalf(ScriptingObjectPtr self, ManagedString* name, const Vector2f& value, bool offset) {
  ::Material& material = MaterialOf(self);
  // The name is resolved once, so the read and the write below use the same id; a null name sends
  // -1 to both.
  const int32_t id = PropertyIdOf(name);
  // The packed vector holds the scale in x and y and the offset in z and w. With (2, 2, 0.5, 0)
  // stored, setting the offset to (0.25, 0.25) writes back scale (2, 2) and offset (0.25, 0.25).
  const Vector4f current = material.GetTextureScaleAndOffset(id);
  const Vector2f scale = offset ? Vector2f(current.x, current.y) : value;
  const Vector2f shift = offset ? value : Vector2f(current.z, current.w);
  material.SetTextureScaleAndOffset(id, scale, shift);
}
void Material_CUSTOM_INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ManagedString* name,
                                                    const Vector2f& offset) {
  // The flag picks the half that value replaces: true for the offset, false for the scale.
  SetTextureHalf(self, name, offset, true);
}
void Material_CUSTOM_INTERNAL_CALL_SetTextureScale(ScriptingObjectPtr self, ManagedString* name,
                                                   const Vector2f& scale) {
  SetTextureHalf(self, name, scale, false);
}
void Material_CUSTOM_SetFloat(ScriptingObjectPtr self, int32_t id, float value) {
  MaterialOf(self).SetFloat(id, value);
}
bool Material_CUSTOM_HasProperty(ScriptingObjectPtr self, int32_t id) { return MaterialOf(self).HasProperty(id); }
int32_t Material_Get_Custom_PropRenderQueue(ScriptingObjectPtr self) { return MaterialOf(self).GetRenderQueue(); }
void Material_Set_Custom_PropRenderQueue(ScriptingObjectPtr self, int32_t queue) {
  // The setter stores a custom queue while the getter asks for GetRenderQueue, so the pair does
  // not simply read and write one field at this level.
  MaterialOf(self).SetCustomRenderQueue(queue);
}
void Material_CUSTOM_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source) {
  auto* original = static_cast<::Material*>(OptionalNativeObject(source));
  // A missing source is reported in the log and the call returns before self is resolved, so the
  // target keeps its properties and no exception is raised from here.
  if (!original) {
    ErrorString("Trying to copy properties from null material.");
    return;
  }
  MaterialOf(self).CopyPropertiesFromMaterial(*original);
}
void Material_CUSTOM_EnableKeyword(ScriptingObjectPtr self, ManagedString* keyword) {
  // Keywords are passed by their text on each call, not by an integer id as properties are.
  MaterialOf(self).EnableKeyword(ScriptingStringToUTF8(keyword).c_str());
}
void Material_CUSTOM_DisableKeyword(ScriptingObjectPtr self, ManagedString* keyword) {
  MaterialOf(self).DisableKeyword(ScriptingStringToUTF8(keyword).c_str());
}
ManagedArrayOf<ManagedString*>* Material_Get_Custom_PropShaderKeywords(ScriptingObjectPtr self) {
  // The native names use the temporary allocator and last only for this call, so the result must
  // hold managed strings built from them, not pointers into this list.
  dynamic_array<CoreString> names(kMemTempAlloc);
  MaterialOf(self).GetShaderKeywords(names);
  // Sized from the finished list, so the loop fills each slot exactly once. A material without
  // keywords gives an empty array, not null.
  ManagedArrayOf<ManagedString*>* array = ManagedArrayOf<ManagedString*>::New(int32_t(names.size()));
  for (size_t i = 0; i < names.size(); ++i)
    array->Data()[i] = CreateScriptingStringFromUTF8(names[i].c_str(), names[i].size());
  return array;
}

}  // namespace

// Each registration pairs the full managed method name with its native body. The string is the
// key, so renaming a managed method means changing it here too.
VELTO_INTERNAL_CALL("VeltoEngine.Shader::Find", Shader_CUSTOM_Find);
VELTO_INTERNAL_CALL("VeltoEngine.Shader::PropertyToID", Shader_CUSTOM_PropertyToID);
// Adjacent string literals are joined by the compiler, so name must be a literal: "get_shader"
// becomes "VeltoEngine.Material::get_shader".
#define VELTO_MATERIAL_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.Material::" name, function)
VELTO_MATERIAL_CALL("Internal_CreateWithShader", Material_CUSTOM_Internal_CreateWithShader);
VELTO_MATERIAL_CALL("Internal_CreateWithMaterial", Material_CUSTOM_Internal_CreateWithMaterial);
VELTO_MATERIAL_CALL("get_shader", Material_Get_Custom_PropShader);
VELTO_MATERIAL_CALL("set_shader", Material_Set_Custom_PropShader);
VELTO_MATERIAL_CALL("INTERNAL_CALL_SetColor", Material_CUSTOM_INTERNAL_CALL_SetColor);
VELTO_MATERIAL_CALL("INTERNAL_CALL_GetColor", Material_CUSTOM_INTERNAL_CALL_GetColor);
VELTO_MATERIAL_CALL("SetTexture", Material_CUSTOM_SetTexture);
VELTO_MATERIAL_CALL("GetTexture", Material_CUSTOM_GetTexture);
VELTO_MATERIAL_CALL("INTERNAL_CALL_SetTextureOffset", Material_CUSTOM_INTERNAL_CALL_SetTextureOffset);
VELTO_MATERIAL_CALL("INTERNAL_CALL_SetTextureScale", Material_CUSTOM_INTERNAL_CALL_SetTextureScale);
VELTO_MATERIAL_CALL("SetFloat", Material_CUSTOM_SetFloat);
VELTO_MATERIAL_CALL("HasProperty", Material_CUSTOM_HasProperty);
VELTO_MATERIAL_CALL("get_renderQueue", Material_Get_Custom_PropRenderQueue);
VELTO_MATERIAL_CALL("set_renderQueue", Material_Set_Custom_PropRenderQueue);
VELTO_MATERIAL_CALL("CopyPropertiesFromMaterial", Material_CUSTOM_CopyPropertiesFromMaterial);
VELTO_MATERIAL_CALL("EnableKeyword", Material_CUSTOM_EnableKeyword);
VELTO_MATERIAL_CALL("DisableKeyword", Material_CUSTOM_DisableKeyword);
VELTO_MATERIAL_CALL("get_shaderKeywords", Material_Get_Custom_PropShaderKeywords);
#undef VELTO_MATERIAL_CALL
