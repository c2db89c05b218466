// The internal calls of VeltoEngine.Texture, Texture2D and RenderTexture over the engine's
// textures.
#include "Managed/Engine/Texture.h"

#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

namespace {

int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture) { return NativeReceiver<::Texture>(texture).GetDataWidth(); }
int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture) { return NativeReceiver<::Texture>(texture).GetDataHeight(); }
int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture) {
  return NativeReceiver<::RenderTexture>(texture).GetDataWidth();
}
int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture) {
  return NativeReceiver<::RenderTexture>(texture).GetDataHeight();
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Texture::Internal_GetWidth", Texture_CUSTOM_Internal_GetWidth);
VELTO_INTERNAL_CALL("VeltoEngine.Texture::Internal_GetHeight", Texture_CUSTOM_Internal_GetHeight);
VELTO_INTERNAL_CALL("VeltoEngine.RenderTexture::Internal_GetWidth", RenderTexture_CUSTOM_Internal_GetWidth);
VELTO_INTERNAL_CALL("VeltoEngine.RenderTexture::Internal_GetHeight", RenderTexture_CUSTOM_Internal_GetHeight);
