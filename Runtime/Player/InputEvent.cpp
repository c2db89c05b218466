#include "Runtime/Player/InputEvent.h"

#include <cstring>

#include "Runtime/Core/Memory/RuntimeStatic.h"

namespace {

char* DuplicateName(const char* name) {
  if (!name) return nullptr;
  const size_t length = std::strlen(name);
  char* copy = new char[length + 1];
  std::memcpy(copy, name, length + 1);
  return copy;
}

RuntimeStatic<InputEventQueue> g_InputEventQueue(kMemInput, 16, "", "GUIEventManager", kRuntimeStaticCreateAtStartup);

}  // namespace

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type),
      mousePosition{other.mousePosition[0], other.mousePosition[1]},
      delta{other.delta[0], other.delta[1]},
      button(other.button),
      modifiers(other.modifiers),
      pressure(other.pressure),
      clickCount(other.clickCount),
      character(other.character),
      keyCode(other.keyCode),
      displayIndex(other.displayIndex),
      commandName(DuplicateName(other.commandName)) {}

InputEvent& InputEvent::operator=(const InputEvent& other) {
  if (this == &other) return *this;
  type = other.type;
  mousePosition[0] = other.mousePosition[0];
  mousePosition[1] = other.mousePosition[1];
  delta[0] = other.delta[0];
  delta[1] = other.delta[1];
  button = other.button;
  modifiers = other.modifiers;
  pressure = other.pressure;
  clickCount = other.clickCount;
  character = other.character;
  keyCode = other.keyCode;
  displayIndex = other.displayIndex;
  SetCommandName(other.commandName);
  return *this;
}

InputEvent::~InputEvent() { delete[] commandName; }

void InputEvent::SetCommandName(const char* name) {
  char* copy = DuplicateName(name);
  delete[] commandName;
  commandName = copy;
}

void InputEventQueue::Push(const InputEvent& event) {
  if (event.type == InputEvent::kIgnore || event.type == InputEvent::kNeverQueued) return;
  m_Events.push_back(event);
}

bool InputEventQueue::Pop(InputEvent& target) {
  if (m_Events.empty()) return false;
  target = m_Events.front();
  m_Events.pop_front();
  return true;
}

InputEvent* InputEventQueue::FindLastForDisplay(int32_t display) {
  for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
    if (it->displayIndex == display) return &*it;
  return nullptr;
}

void InputEventQueue::RemoveAt(int32_t index) { m_Events.erase(m_Events.begin() + index); }

InputEventQueue* GetInputEventQueue() { return g_InputEventQueue.Get(); }
