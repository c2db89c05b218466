/*
 * Writes pointer events to the log in one common format for two probe components, which both pass
 * themselves to a shared helper that adds the object's name, the pointer id and the position.
 */
#include "tools/PlayerData/Scripts/UIEventProbe.h"

#include <string>

#include "Managed/Engine/GameObject.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace Battle {

namespace {
void SayEvent(VeltoEngine::Component* probe, const char* event,
              VeltoEngine::EventSystems::UIPointerEventData* eventData) {
  // Kept in a local variable so the characters passed to the log call stay valid.
  const std::string name = ScriptingStringToUTF8(probe->get_gameObject()->get_name());
  PrintLog("UIEventProbe: %s %s (pointer %d at (%g, %g))\n", name.c_str(), event, eventData->pointerId,
           double(eventData->position.x), double(eventData->position.y));
}
}  // namespace

void UIButtonProbe::Say(const char* event, VeltoEngine::EventSystems::UIPointerEventData* eventData) {
  SayEvent(this, event, eventData);
}

void UIDragProbe::Say(const char* event, VeltoEngine::EventSystems::UIPointerEventData* eventData) {
  SayEvent(this, event, eventData);
}

}  // namespace Battle
