// The internal calls of VeltoEngine.Graphics and GUILayer over the GUI texture drawing and the
// camera's GUI layer.
#include "Managed/Engine/Graphics.h"

#include <cstring>

#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Textures/Texture.h"

namespace {

void Graphics_CUSTOM_DrawTexture(VeltoEngine::InternalDrawTextureArguments& arguments) {
  auto* texture = static_cast<::Texture*>(OptionalNativeObject(arguments.texture));
  auto* material = static_cast<::Material*>(OptionalNativeObject(arguments.mat));
  // The record's tint is the colour itself; the GUI's texture shaders double the vertex colour
  // (GUI styles hand theirs over at half intensity), so it goes over halved, rounding up, and
  // a white tint shows the texture's own texels.
  uint8_t tint[4];
  static_assert(sizeof tint == sizeof arguments.color);
  std::memcpy(tint, &arguments.color, sizeof tint);
  for (uint8_t& channel : tint) channel = uint8_t((channel + 1) / 2);
  uint32_t color = 0;
  std::memcpy(&color, tint, sizeof color);
  const VeltoEngine::Rect& screen = arguments.screenRect;
  const VeltoEngine::Rect& source = arguments.sourceRect;
  DrawGUITexture(screen.x, screen.y, screen.width, screen.height, texture, source.x, source.y, source.width,
                 source.height, arguments.leftBorder, arguments.rightBorder, arguments.topBorder,
                 arguments.bottomBorder, color, material);
}

ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f& screenPosition) {
  return ScriptingWrapperOf(NativeReceiver<::GUILayer>(self).HitTest(screenPosition.x, screenPosition.y));
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Graphics::DrawTexture", Graphics_CUSTOM_DrawTexture);
VELTO_INTERNAL_CALL("VeltoEngine.GUILayer::INTERNAL_CALL_HitTest", GUILayer_CUSTOM_INTERNAL_CALL_HitTest);
