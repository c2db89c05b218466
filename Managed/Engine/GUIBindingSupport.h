#pragma once
// What the GUI's internal calls share: the current display's state, a style record passed as a
// pointer, and the managed content converted for the controls; each raises the managed
// null-reference exception ("GetRef") where the call needs what is missing.
#include "Managed/Engine/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Scripting/ScriptingBridge.h"

class GUIStyleRecord;

inline GUIDisplayState& CurrentGUIStateOrRaise() {
  GUIDisplayState* state = GetCurrentGUIDisplayState();
  if (!state) RaiseNullReferenceException("GetRef");
  return *state;
}

inline GUIStyleRecord& GUIStyleRecordOrRaise(void* pointer) {
  if (!pointer) RaiseNullReferenceException("GetRef");
  return *static_cast<GUIStyleRecord*>(pointer);
}

/// The content in the general record the controls draw with.
inline GUIContentRecord& ConvertedGUIContent(VeltoEngine::GUIContent* content) {
  static GUIContentRecord record;
  VeltoEngine::GUIContent::ConvertToRecord(content, record);
  return record;
}
