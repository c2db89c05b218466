// VeltoEngine.Event's bodies and internal calls, over the engine's input event records and the
// GUI state of each display.
#include "Managed/Engine/Event.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

void Event::Finalize() { Cleanup(); }

namespace {
// The master event lives as long as the process (a static field the collector never clears);
// its record is named here, where leak checks see it.
InputEvent* volatile s_MasterRecord = nullptr;

// The modifier bit that two events' comparison passes over (the other bits are opaque here).
constexpr int32_t kModifierEqualsIgnores = 32;
}  // namespace

void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex) {
  if (!masterEvent) {
    Event* master = RuntimeApi::New<Event>(displayIndex);
    masterEvent = master;
    s_MasterRecord = master->nativeEvent;
  }
  Event* master = masterEvent;
  master->set_displayIndex(displayIndex);
  currentEvent = master;
  Internal_SetNativeEvent(master->nativeEvent);
}

bool Event::EqualsBody(ManagedObject* other) {
  if (!other) return false;
  if (other == this) return true;
  if (other->GetClass() != GetClass()) return false;
  auto* event = static_cast<Event*>(other);
  if (get_type() != event->get_type()) return false;
  if ((get_modifiers() & ~kModifierEqualsIgnores) != (event->get_modifiers() & ~kModifierEqualsIgnores)) return false;
  if (get_isKey()) return get_keyCode() == event->get_keyCode();
  if (get_isMouse()) return Vector2::OperatorEqual(get_mousePosition(), event->get_mousePosition());
  return false;
}

int32_t Event::GetHashCodeBody() {
  int32_t hash = 1;
  if (get_isKey()) hash = get_keyCode() & 0xFFFF;
  if (get_isMouse()) hash = get_mousePosition().GetHashCode();
  return int32_t(uint32_t(hash) * 37u) | get_modifiers();
}

ManagedString* Event::ToStringBody() {
  const int32_t type = get_type();
  std::string text;
  if (get_isKey()) {
    const int32_t character = int32_t(get_character());
    text = character != 0
               ? "Event:" + std::to_string(type) + "   Character:" + std::to_string(character) +
                     "   Modifiers:" + std::to_string(get_modifiers()) + "   KeyCode:" + std::to_string(get_keyCode())
               : "Event:" + std::to_string(type) + "   Modifiers:" + std::to_string(get_modifiers()) +
                     "   KeyCode:" + std::to_string(get_keyCode());
  } else if (get_isMouse()) {
    const Vector2 position = get_mousePosition();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f)", double(position.x), double(position.y));
    text =
        "Event: " + std::to_string(type) + "   Position: " + buffer + " Modifiers: " + std::to_string(get_modifiers());
  } else if (type == 13 || type == 14) {
    ManagedString* name = get_commandName();
    text = "Event: " + std::to_string(type) + "  \"" + ScriptingStringToUTF8(name) + "\"";
  } else {
    text = std::to_string(type);
  }
  return CreateScriptingStringFromUTF8(text.data(), text.size());
}

}  // namespace VeltoEngine

namespace {

using VeltoEngine::Event;

InputEvent& GetRef(Event* self) {
  if (!self || !self->nativeEvent) RaiseNullReferenceException("GetRef");
  return *self->nativeEvent;
}

void Event_CUSTOM_Init(Event* self, int32_t displayIndex) {
  if (!self) RaiseNullReferenceException("GetRef");
  InputEvent* record = NewWithLabel<InputEvent>(kMemEditorGui, displayIndex);
  if (self->nativeEvent) DeleteWithLabel(self->nativeEvent, kMemEditorGui);  // a second Init replaces the record
  self->nativeEvent = record;
}

void Event_CUSTOM_Cleanup(Event* self) {
  if (!self || !self->nativeEvent) return;
  InputEvent* record = self->nativeEvent;
  self->nativeEvent = nullptr;
  // A display state still reading the record lets it go first.
  for (int32_t display = 0; display < kGUIDisplayCount; ++display) {
    GUIDisplayState* state = GetGUIDisplayState(display);
    if (state && state->event == record) state->ReleaseNativeEvent();
  }
  DeleteWithLabel(record, kMemEditorGui);
}

int32_t Event_Get_Custom_PropRawType(Event* self) { return GetRef(self).type; }

int32_t Event_Get_Custom_PropType(Event* self) {
  InputEvent& record = GetRef(self);
  GUIDisplayState* state = GetGUIDisplayState(record.displayIndex);
  return state ? GetFilteredEventType(*state, record) : record.type;
}

void Event_CUSTOM_Internal_GetMousePosition(Event* self, Vector2f& value) {
  InputEvent& record = GetRef(self);
  value = Vector2f(record.mousePosition[0], record.mousePosition[1]);
}

int32_t Event_Get_Custom_PropModifiers(Event* self) { return GetRef(self).modifiers; }
char16_t Event_Get_Custom_PropCharacter(Event* self) { return char16_t(GetRef(self).character); }

ManagedString* Event_Get_Custom_PropCommandName(Event* self) {
  const char* name = GetRef(self).commandName;
  return CreateScriptingStringFromUTF8(name ? name : "", name ? std::strlen(name) : 0);
}

int32_t Event_Get_Custom_PropKeyCode(Event* self) { return GetRef(self).keyCode; }
void Event_Set_Custom_PropDisplayIndex(Event* self, int32_t display) { GetRef(self).displayIndex = display; }

void Event_CUSTOM_Internal_SetNativeEvent(void* pointer) {
  auto* record = static_cast<InputEvent*>(pointer);
  if (!record) RaiseNullReferenceException("GetRef");
  if (GUIDisplayState* state = GetGUIDisplayState(record->displayIndex)) state->SetNativeEvent(record);
}

bool Event_CUSTOM_PopEvent(Event* target) {
  InputEvent& record = GetRef(target);
  InputEventQueue* queue = GetInputEventQueue();
  return queue && queue->Pop(record);
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Event::Init", Event_CUSTOM_Init);
VELTO_INTERNAL_CALL("VeltoEngine.Event::Cleanup", Event_CUSTOM_Cleanup);
VELTO_INTERNAL_CALL("VeltoEngine.Event::get_rawType", Event_Get_Custom_PropRawType);
VELTO_INTERNAL_CALL("VeltoEngine.Event::get_type", Event_Get_Custom_PropType);
VELTO_INTERNAL_CALL("VeltoEngine.Event::Internal_GetMousePosition", Event_CUSTOM_Internal_GetMousePosition);
VELTO_INTERNAL_CALL("VeltoEngine.Event::get_modifiers", Event_Get_Custom_PropModifiers);
VELTO_INTERNAL_CALL("VeltoEngine.Event::get_character", Event_Get_Custom_PropCharacter);
VELTO_INTERNAL_CALL("VeltoEngine.Event::get_commandName", Event_Get_Custom_PropCommandName);
VELTO_INTERNAL_CALL("VeltoEngine.Event::get_keyCode", Event_Get_Custom_PropKeyCode);
VELTO_INTERNAL_CALL("VeltoEngine.Event::set_displayIndex", Event_Set_Custom_PropDisplayIndex);
VELTO_INTERNAL_CALL("VeltoEngine.Event::Internal_SetNativeEvent", Event_CUSTOM_Internal_SetNativeEvent);
VELTO_INTERNAL_CALL("VeltoEngine.Event::PopEvent", Event_CUSTOM_PopEvent);
