// The native side of VeltoEngine.LayerMask's internal call.
#include "Managed/Engine/Math/EngineValues.h"

#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {
// The tag manager's layer number of the name; -1 without a tag manager or such a layer.
int32_t LayerMask_CUSTOM_NameToLayer(ICallString layerName) {
  const TagManager* tags = GetTagManager();
  return tags ? tags->LayerNameToNumber(layerName.ToUTF8().c_str()) : -1;
}
}  // namespace
VELTO_INTERNAL_CALL("VeltoEngine.LayerMask::NameToLayer", LayerMask_CUSTOM_NameToLayer);
