// The internal calls of VeltoEngine.Canvas over the engine's canvases.
#include "Managed/Engine/Canvas.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

UI::Canvas& CanvasOf(ScriptingObjectPtr self) { return NativeReceiver<UI::Canvas>(self); }

int32_t Canvas_GetRenderMode(ScriptingObjectPtr self) { return CanvasOf(self).GetRenderMode(); }
bool Canvas_GetIsRootCanvas(ScriptingObjectPtr self) { return CanvasOf(self).GetParentCanvas() == nullptr; }
ScriptingObjectPtr Canvas_GetWorldCamera(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(CanvasOf(self).GetCamera());
}
float Canvas_GetScaleFactor(ScriptingObjectPtr self) { return CanvasOf(self).GetScaleFactor(); }
void Canvas_SetScaleFactor(ScriptingObjectPtr self, float value) { CanvasOf(self).SetScaleFactor(value); }
float Canvas_GetReferencePixelsPerUnit(ScriptingObjectPtr self) { return CanvasOf(self).GetReferencePixelsPerUnit(); }
void Canvas_SetReferencePixelsPerUnit(ScriptingObjectPtr self, float value) {
  CanvasOf(self).SetReferencePixelsPerUnit(value);
}
bool Canvas_GetPixelPerfect(ScriptingObjectPtr self) { return CanvasOf(self).GetPixelPerfect(); }
int32_t Canvas_GetRenderOrder(ScriptingObjectPtr self) {
  UI::Canvas& canvas = CanvasOf(self);
  UI::CanvasManager* manager = UI::GetCanvasManagerPtr();
  return manager ? manager->GetRootCanvasIndex(canvas) : 0;
}
bool Canvas_GetOverrideSorting(ScriptingObjectPtr self) { return CanvasOf(self).GetOverrideSorting(); }
void Canvas_SetOverrideSorting(ScriptingObjectPtr self, bool value) { CanvasOf(self).SetOverrideSorting(value); }
int32_t Canvas_GetSortingOrder(ScriptingObjectPtr self) { return CanvasOf(self).GetSortingOrder(); }
void Canvas_SetSortingOrder(ScriptingObjectPtr self, int32_t value) { CanvasOf(self).SetSortingOrder(value); }
int32_t Canvas_GetSortingLayerID(ScriptingObjectPtr self) { return CanvasOf(self).GetSortingLayerID(); }
void Canvas_SetSortingLayerID(ScriptingObjectPtr self, int32_t value) { CanvasOf(self).SetSortingLayerID(value); }

}  // namespace

#define VELTO_CANVAS_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.Canvas::" name, function)
VELTO_CANVAS_CALL("get_renderMode", Canvas_GetRenderMode);
VELTO_CANVAS_CALL("get_isRootCanvas", Canvas_GetIsRootCanvas);
VELTO_CANVAS_CALL("get_worldCamera", Canvas_GetWorldCamera);
VELTO_CANVAS_CALL("get_scaleFactor", Canvas_GetScaleFactor);
VELTO_CANVAS_CALL("set_scaleFactor", Canvas_SetScaleFactor);
VELTO_CANVAS_CALL("get_referencePixelsPerUnit", Canvas_GetReferencePixelsPerUnit);
VELTO_CANVAS_CALL("set_referencePixelsPerUnit", Canvas_SetReferencePixelsPerUnit);
VELTO_CANVAS_CALL("get_pixelPerfect", Canvas_GetPixelPerfect);
VELTO_CANVAS_CALL("get_renderOrder", Canvas_GetRenderOrder);
VELTO_CANVAS_CALL("get_overrideSorting", Canvas_GetOverrideSorting);
VELTO_CANVAS_CALL("set_overrideSorting", Canvas_SetOverrideSorting);
VELTO_CANVAS_CALL("get_sortingOrder", Canvas_GetSortingOrder);
VELTO_CANVAS_CALL("set_sortingOrder", Canvas_SetSortingOrder);
VELTO_CANVAS_CALL("get_sortingLayerID", Canvas_GetSortingLayerID);
VELTO_CANVAS_CALL("set_sortingLayerID", Canvas_SetSortingLayerID);
