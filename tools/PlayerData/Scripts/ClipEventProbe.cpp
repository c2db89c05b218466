/*
 * Writes the string passed to a clip event to the log, so that a run shows the event arrived.
 */
#include "tools/PlayerData/Scripts/ClipEventProbe.h"

#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace Battle {

void ClipEventProbe::OnClipEvent(ManagedString* what) {
  const std::string text = ScriptingStringToUTF8(what);
  PrintLog("ClipEventProbe: %s\n", text.c_str());
}

}  // namespace Battle
