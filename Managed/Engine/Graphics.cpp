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
  uint32_t color = 0;
  static_assert(sizeof color == sizeof arguments.color);
  std::memcpy(&color, &arguments.color, sizeof color);
  const VeltoEngine::Rect& screen = arguments.screenRect;
  const VeltoEngine::Rect& source = arguments.sourceRect;
  DrawGUITexture(screen.x, screen.y, screen.width, screen.height, texture, source.x, source.y, source.width, source.height,
                 arguments.leftBorder, arguments.rightBorder, arguments.topBorder, arguments.bottomBorder, color, material);
}

ScriptingObjectPtr GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObjectPtr self, const Vector3f& screenPosition) {
  return ScriptingWrapperOf(NativeReceiver<::GUILayer>(self).HitTest(screenPosition.x, screenPosition.y));
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Graphics::DrawTexture", Graphics_CUSTOM_DrawTexture);
VELTO_INTERNAL_CALL("VeltoEngine.GUILayer::INTERNAL_CALL_HitTest", GUILayer_CUSTOM_INTERNAL_CALL_HitTest);
