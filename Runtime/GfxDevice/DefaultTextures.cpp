/*
 * Chooses the texture to bind when a shader value may have none of its own. The choice falls from
 * the value's texture id to its declared built-in texture, then to what the installed source
 * answers for the dimension.
 */
#include "Runtime/GfxDevice/DefaultTextures.h"

#include <atomic>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"

namespace {
// Set at start-up and cleared at shutdown; read from the main and the render thread.
std::atomic<DefaultTextureIdSource> s_Source{nullptr};
}  // namespace

DefaultTextureIdSource SetDefaultTextureIdSource(DefaultTextureIdSource source) { return s_Source.exchange(source); }

TextureID GetDefaultTextureIdForDimension(int32_t dimension) {
  // Loaded once into a local, so that a source removed on another thread between the test and the
  // call cannot lead to a call through null.
  DefaultTextureIdSource source = s_Source.load();
  return source ? source(dimension) : TextureID();
}

TextureID TextureIdOrDefault(int32_t textureId, int32_t dimension) {
  return textureId != 0 ? TextureID(textureId) : GetDefaultTextureIdForDimension(dimension);
}

const BuiltinTextureRecord* FindDeclaredDefaultTexture(const ShaderTextureRecord& value, int32_t dimension,
                                                       const BuiltinShaderParamValues* builtins) {
  if (!IsBuiltinTextureId(value.defaultNameId)) return nullptr;
  if (!builtins) {
    GfxDevice* device = GetMainGfxDevice();
    if (!device) return nullptr;
    builtins = &device->GetBuiltinParamValues();
  }
  // The declared dimension replaces kTexDimNone for this lookup only; the last fallback in
  // TextureIdOrDeclaredDefault still gets the dimension as passed.
  return builtins->FindTexture(value.defaultNameId, dimension == kTexDimNone ? value.declaredDimension : dimension);
}

TextureID TextureIdOrDeclaredDefault(const ShaderTextureRecord& value, int32_t dimension,
                                     const BuiltinShaderParamValues* builtins) {
  if (value.textureId != 0) return TextureID(value.textureId);
  if (const BuiltinTextureRecord* slot = FindDeclaredDefaultTexture(value, dimension, builtins)) return slot->texture;
  return GetDefaultTextureIdForDimension(dimension);
}
