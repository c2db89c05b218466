// The text form of VeltoEngine.Bounds and the native side of LayerMask's internal call.
#include "Managed/Engine/Math/EngineValues.h"

#include "Managed/Engine/TextFormat.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {
ManagedString* Bounds::ToString() {
  ManagedArrayOf<ManagedObject*>* arguments = ManagedArrayOf<ManagedObject*>::New(2);
  arguments->Data()[0] = RuntimeApi::Box(ClassOf<Vector3>(), &m_Center);
  arguments->Data()[1] = RuntimeApi::Box(ClassOf<Vector3>(), &m_Extents);
  return TextFormat::Format(MakeManagedString("Center: {0}, Extents: {1}"), arguments);
}
}  // namespace VeltoEngine

namespace {
// The tag manager's layer number of the name; -1 without a tag manager or such a layer.
int32_t LayerMask_CUSTOM_NameToLayer(ICallString layerName) {
  const TagManager* tags = GetTagManager();
  return tags ? tags->LayerNameToNumber(layerName.ToUTF8().c_str()) : -1;
}
}  // namespace
VELTO_INTERNAL_CALL("VeltoEngine.LayerMask::NameToLayer", LayerMask_CUSTOM_NameToLayer);
