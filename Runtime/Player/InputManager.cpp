/*
 * Turns raw key, mouse and joystick state into the values of named axes. Setters record the raw
 * state as it arrives; ProcessInput then merges the joysticks into row 0 and updates each axis,
 * which reads that state back through GetInputManager. GetAxis and GetButtonDown look axes up by
 * name, and several axes may share one. NextFrame must run after the readers, because it wipes the
 * per-frame presses, releases and deltas. One static table of key names serves the default axes,
 * the name lookup and serialization, where buttons are stored as text.
 */
#include "Runtime/Player/InputManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

using KeyNames = std::array<std::string, InputManager::kKeyCount>;

// Fills the table by key code; slots not set here stay empty, which the lookups treat as unnamed.
KeyNames BuildKeyNames() {
  KeyNames names;
  const auto set = [&](int code, const char* name) { names[size_t(code)] = name; };
  set(8, "backspace");
  set(9, "tab");
  set(12, "clear");
  set(13, "return");
  set(19, "pause");
  set(27, "escape");
  set(32, "space");
  // In this range the code is the character itself, so 48 is "0". Code 37 stays unnamed.
  for (int c = 33; c <= 64; ++c)
    if (c != 37) names[size_t(c)] = std::string(1, char(c));
  // Letters are named in lower case only (97 is "a"). Codes 65 to 90 stay empty, so looking up "A"
  // gives 0.
  for (int c = 91; c <= 122; ++c) names[size_t(c)] = std::string(1, char(c));
  set(127, "delete");
  for (int i = 0; i < 96; ++i) names[size_t(160 + i)] = "world " + std::to_string(i);
  for (int i = 0; i < 10; ++i) names[size_t(256 + i)] = "[" + std::to_string(i) + "]";
  // Position decides the code: "up" is entry 7, hence 273. The 16 entries end at 281, just before
  // "f1" at 282, so inserting one would overlap the function keys.
  static const char* const kNamed266[] = {"[.]",  "[/]",   "[*]",  "[-]",    "[+]",  "enter", "equals",  "up",
                                          "down", "right", "left", "insert", "home", "end",   "page up", "page down"};
  for (size_t i = 0; i < std::size(kNamed266); ++i) names[266 + i] = kNamed266[i];
  for (int i = 0; i < 15; ++i) names[size_t(282 + i)] = "f" + std::to_string(i + 1);
  // These 23 entries cover 300 to 322, and the mouse buttons follow directly at 323.
  static const char* const kNamed300[] = {
      "numlock",      "caps lock", "scroll lock", "right shift", "left shift",  "right ctrl", "left ctrl", "right alt",
      "left alt",     "right cmd", "left cmd",    "left super",  "right super", "alt gr",     "compose",   "help",
      "print screen", "sys req",   "break",       "menu",        "power",       "euro",       "undo"};
  for (size_t i = 0; i < std::size(kNamed300); ++i) names[300 + i] = kNamed300[i];
  for (int i = 0; i < 7; ++i) names[size_t(323 + i)] = "mouse " + std::to_string(i);
  // Buttons without a joystick number take 330 to 349; the numbered blocks of 20 follow. "joystick
  // 2 button 3" is 350 + 20 + 3 = 373, and the last, "joystick 11 button 19", is 569, the highest
  // index the array has.
  for (int i = 0; i < 20; ++i) names[size_t(330 + i)] = "joystick button " + std::to_string(i);
  for (int joystick = 1; joystick <= 11; ++joystick)
    for (int i = 0; i < 20; ++i)
      names[size_t(350 + 20 * (joystick - 1) + i)] =
          "joystick " + std::to_string(joystick) + " button " + std::to_string(i);
  return names;
}

// Built on the first call and never changed afterwards, so pointers and views into its strings
// stay valid while the program runs.
const KeyNames& GetKeyNames() {
  static const KeyNames names = BuildKeyNames();
  return names;
}

using KeyCodeMap = std::unordered_map<std::string_view, int32_t>;
// The keys are views into the strings of GetKeyNames, not copies. Null before InitializeClass and
// after CleanupClass.
KeyCodeMap* g_KeyCodes = nullptr;

struct DefaultAxis {
  const char* name;
  // A value of InputAxis::Type.
  int32_t type;
  const char* buttons[4];  // positive, negative, alt positive, alt negative
  float gravity, dead, sensitivity;
  bool snap, invert;
  int32_t axis;
};

// Names repeat on purpose of lookup: "Horizontal" exists as keys and as a joystick axis, and
// AxisByName picks the stronger one. A sensitivity of 1000 makes a button axis jump to full within
// a frame (0.016 s gives 16, clamped to 1), while 3 takes a third of a second.
constexpr DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, {"right", "left", "d", "a"}, 3, 0.001f, 3, true, false, 0},
    {"Vertical", 0, {"up", "down", "w", "s"}, 3, 0.001f, 3, true, false, 0},
    {"Fire1", 0, {"left ctrl", "", "mouse 0", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, {"left alt", "", "mouse 1", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, {"left shift", "", "mouse 2", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, {"space", "", "", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Mouse X", 1, {"", "", "", ""}, 0, 0, 0.1f, false, false, 0},
    {"Mouse Y", 1, {"", "", "", ""}, 0, 0, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, {"", "", "", ""}, 0, 0, 0.1f, false, false, 2},
    {"Horizontal", 2, {"", "", "", ""}, 0, 0.19f, 1, false, false, 0},
    {"Vertical", 2, {"", "", "", ""}, 0, 0.19f, 1, false, true, 1},
    {"Fire1", 0, {"joystick button 0", "", "", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, {"joystick button 1", "", "", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, {"joystick button 2", "", "", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, {"joystick button 3", "", "", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Submit", 0, {"return", "", "joystick button 0", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Submit", 0, {"enter", "", "space", ""}, 1000, 0.001f, 1000, false, false, 0},
    {"Cancel", 0, {"escape", "", "joystick button 1", ""}, 1000, 0.001f, 1000, false, false, 0},
};

/// A key button stored by name: written as its name, read back as its code.
template <class TransferFunction>
void TransferKeyButton(TransferFunction& transfer, int32_t& code, const char* name) {
  // Starts from the current code's name, which is what a writing transfer stores.
  AlignedString text(InputManager::KeyCodeToName(code));
  transfer.Transfer(text, name);
  // A name that is not in the table becomes 0, meaning no button.
  if constexpr (TransferFunction::IsReading()) code = InputManager::KeyNameToCode(text.text.c_str());
}

}  // namespace

// --- axes ----------------------------------------------------------------------------------------

void InputAxis::SetName(const char* name) {
  m_Name = name;
  // Lookups compare this hash before the text, so a name changed without rehashing would no longer
  // be found.
  m_NameHash = HashString32(m_Name.c_str());
}

void InputAxis::Update(float deltaTime) {
  // The smoothing below works on the uninverted value. A stored -0.4 becomes 0.4, may grow to 0.45
  // and is stored as -0.45; without this step the key would push from the wrong side.
  if (invert) m_Value = -m_Value;  // undoes the previous frame's inversion
  const InputManager* input = GetInputManager();
  switch (type) {
    case kJoystickAxis: {
      // Joystick 0 is the combined row, which ProcessInput rebuilds before it updates the axes.
      const float raw = input ? input->GetJoystickAxis(joyNum, axis) : 0.0f;
      const float v = sensitivity * raw;
      m_RawValue = raw;
      // Sensitivity is already applied here, so the limits and the dead zone act on the scaled
      // value, not on the raw one.
      if (v > 1.0f) {
        m_Value = 1.0f;
      } else if (v < -1.0f) {
        m_Value = -1.0f;
      } else if (-dead < v && v < dead) {
        m_Value = 0.0f;
      } else {
        // Rescales what lies beyond the dead zone so that the output starts at 0 instead of
        // jumping. With dead 0.19, an input of 0.595 gives 0.405 / 0.81 = 0.5.
        const float t = (std::fabs(v) - dead) / (1.0f - dead);
        m_Value = v > 0.0f ? t : -t;
      }
      break;
    }
    case kMouseMovement: {
      float raw = 0.0f;
      if (input) {
        switch (axis) {
          case 0: raw = input->GetMouseDelta().x; break;
          case 1: raw = input->GetMouseDelta().y; break;
          case 3: raw = input->GetMouseScrollDelta().x; break;
          // Axis 2 and any number not listed above read the vertical scroll.
          default: raw = input->GetMouseScrollDelta().y; break;
        }
      }
      m_RawValue = raw;
      // Neither clamped nor scaled by the frame time, since a delta is already a per-frame amount:
      // 25 at sensitivity 0.1 gives 2.5.
      m_Value = sensitivity * raw;
      break;
    }
    case kKeyOrButton: {
      // IsHeld also counts a key pressed and released within this frame, so a short tap still
      // moves the axis.
      const bool positive = input && input->IsHeld(positiveButton, altPositiveButton);
      const bool negative = input && input->IsHeld(negativeButton, altNegativeButton);
      m_RawValue = 0.0f;
      if (positive && negative) {
        // holding both keeps the value
      } else if (positive) {
        // Snapping spends this frame on returning to zero; growth towards 1 starts with the next
        // update.
        if (snap && m_Value < 0.0f) {
          m_Value = 0.0f;
        } else {
          m_Value += deltaTime * sensitivity;
          // While still on the opposite side, gravity helps the key. From -0.5 with a delta of 0.1
          // and both rates at 3, the first step gives -0.2 and the second 0.1.
          if (m_Value < 0.0f) m_Value += deltaTime * gravity;
        }
        m_Value = std::min(m_Value, 1.0f);
        m_RawValue = 1.0f;
      } else if (negative) {
        // Mirror image of the positive case.
        if (snap && m_Value > 0.0f) {
          m_Value = 0.0f;
        } else {
          m_Value -= deltaTime * sensitivity;
          if (m_Value > 0.0f) m_Value -= deltaTime * gravity;
        }
        m_Value = std::max(m_Value, -1.0f);
        // The raw value ignores smoothing and is only -1, 0 or 1 for keys.
        m_RawValue = -1.0f;
      } else if (gravity != 0.0f) {
        // With no key held the value falls back to zero and stops there: 0.2 with a step of 0.3
        // ends at 0, not -0.1. Zero gravity skips this, so the value stays where it was.
        const float step = deltaTime * gravity;
        if (m_Value > 0.0f)
          m_Value = std::max(m_Value - step, 0.0f);
        else if (m_Value < 0.0f)
          m_Value = std::min(m_Value + step, 0.0f);
      }
      break;
    }
    default: break;
  }
  if (invert) {
    m_Value = -m_Value;
    m_RawValue = -m_RawValue;
  }
}

// The order of the calls is the serialized layout, so it must match existing data. Strings travel
// through temporary AlignedString objects and are copied back only when reading.
template <class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer) {
  transfer.SetVersion(3);
  AlignedString name(m_Name.c_str());
  transfer.Transfer(name, "m_Name");
  // Goes through SetName so that the hash follows the loaded name.
  if constexpr (TransferFunction::IsReading()) SetName(name.text.c_str());
  AlignedString descriptive(descriptiveName.c_str());
  transfer.Transfer(descriptive, "descriptiveName");
  if constexpr (TransferFunction::IsReading()) descriptiveName = descriptive.text;
  AlignedString descriptiveNegative(descriptiveNegativeName.c_str());
  transfer.Transfer(descriptiveNegative, "descriptiveNegativeName");
  if constexpr (TransferFunction::IsReading()) descriptiveNegativeName = descriptiveNegative.text;
  TransferKeyButton(transfer, negativeButton, "negativeButton");
  TransferKeyButton(transfer, positiveButton, "positiveButton");
  TransferKeyButton(transfer, altNegativeButton, "altNegativeButton");
  TransferKeyButton(transfer, altPositiveButton, "altPositiveButton");
  transfer.Transfer(gravity, "gravity");
  transfer.Transfer(dead, "dead");
  transfer.Transfer(sensitivity, "sensitivity");
  transfer.Transfer(snap, "snap");
  transfer.Transfer(invert, "invert");
  // Realigns after the two bools, before the 32-bit fields that follow.
  transfer.Align();
  transfer.Transfer(type, "type");
  transfer.Transfer(axis, "axis");
  transfer.Transfer(joyNum, "joyNum");
}

// --- the manager ---------------------------------------------------------------------------------

InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {
  // Works even before InitializeClass, because KeyNameToCode can search the table without the map.
  MakeDefaultAxes();
}

InputManager::~InputManager() = default;

void InputManager::InitializeClass() {
  // A repeated call keeps the existing map instead of leaking it.
  if (g_KeyCodes) return;
  g_KeyCodes = new KeyCodeMap();
  const KeyNames& names = GetKeyNames();
  // Starts at 1 because 0 stands for no key.
  for (int32_t code = 1; code < kKeyCount; ++code)
    if (!names[size_t(code)].empty()) g_KeyCodes->emplace(names[size_t(code)], code);
}

void InputManager::CleanupClass() {
  delete g_KeyCodes;
  // Back to null, so later lookups scan the table and InitializeClass can build the map again.
  g_KeyCodes = nullptr;
}

int32_t InputManager::KeyNameToCode(const char* name) {
  // The scan below needs this check too: an empty name would match code 1, the first unnamed slot.
  if (!name || !*name) return 0;
  if (g_KeyCodes) {
    const auto found = g_KeyCodes->find(std::string_view(name));
    return found == g_KeyCodes->end() ? 0 : found->second;
  }
  // Before the class initialised (tools, early reads): the table itself.
  const KeyNames& names = GetKeyNames();
  for (int32_t code = 1; code < kKeyCount; ++code)
    if (names[size_t(code)] == name) return code;
  return 0;
}

// The returned pointer belongs to the static table; callers must not free it.
const char* InputManager::KeyCodeToName(int32_t code) {
  if (code < 0 || code >= kKeyCount) return "";
  return GetKeyNames()[size_t(code)].c_str();
}

void InputManager::MakeDefaultAxes() {
  // Replaces the whole list, so axes loaded or edited earlier are lost.
  m_Axes.clear();
  for (const DefaultAxis& d : kDefaultAxes) {
    // The reference holds only until the next emplace_back, which may move the elements.
    InputAxis& axis = m_Axes.emplace_back(d.name);
    axis.type = d.type;
    // Empty names in the table give code 0, so those buttons never count as held.
    axis.positiveButton = KeyNameToCode(d.buttons[0]);
    axis.negativeButton = KeyNameToCode(d.buttons[1]);
    axis.altPositiveButton = KeyNameToCode(d.buttons[2]);
    axis.altNegativeButton = KeyNameToCode(d.buttons[3]);
    axis.gravity = d.gravity;
    axis.dead = d.dead;
    axis.sensitivity = d.sensitivity;
    axis.snap = d.snap;
    axis.invert = d.invert;
    axis.axis = d.axis;
  }
}

void InputManager::CheckConsistency() {
  Super::CheckConsistency();
  // Clears values and live input but keeps the configuration of the axes.
  ResetInputAxes();
}

void InputManager::ResetToDefaults() {
  Super::ResetToDefaults();
  m_CompositionString.clear();
  MakeDefaultAxes();
}

// Records a press or release only when the state changes, so repeated down events do not count as
// new presses. A press and release in one frame leaves both per-frame bits set and the key up.
void InputManager::SetKeyState(int32_t code, bool down) {
  // The bitset's index operator does no range check of its own.
  if (code < 0 || code >= kKeyCount) return;
  const size_t bit = size_t(code);
  if (down) {
    if (!m_CurrentKeyState[bit]) m_ThisFrameKeyDown[bit] = true;
    m_CurrentKeyState[bit] = true;
  } else {
    if (m_CurrentKeyState[bit]) m_ThisFrameKeyUp[bit] = true;
    m_CurrentKeyState[bit] = false;
  }
}

bool InputManager::IsHeld(int32_t first, int32_t second) const {
  // Axis buttons are plain public integers, so the range is checked before GetKey indexes with
  // them; 0 is excluded as no key.
  const auto held = [this](int32_t code) { return code > 0 && code < kKeyCount && GetKey(code); };
  return held(first) || held(second);
}

namespace {
// Returns the value of largest magnitude among the axes with this name: 0.4 and -0.7 give -0.7. On
// a tie the earlier axis wins, and an unknown name gives 0.
template <class Value>
float AxisByName(const std::vector<InputAxis>& axes, const char* name, Value value) {
  const uint32_t hash = HashString32(name);
  float best = 0.0f;
  for (const InputAxis& axis : axes) {
    // The hash rejects most axes cheaply; the text comparison rules out collisions.
    if (axis.GetNameHash() != hash || axis.GetName() != name) continue;
    const float v = value(axis);
    if (std::fabs(v) > std::fabs(best)) best = v;
  }
  return best;
}
}  // namespace

float InputManager::GetAxis(const char* name) const {
  return AxisByName(m_Axes, name, [](const InputAxis& axis) { return axis.GetValue(); });
}

float InputManager::GetAxisRaw(const char* name) const {
  return AxisByName(m_Axes, name, [](const InputAxis& axis) {
    // Only key axes report the unsmoothed value; mouse and joystick axes return the same as
    // GetAxis.
    return axis.type == InputAxis::kKeyOrButton ? axis.GetRawValue() : axis.GetValue();
  });
}

// Reads the press bits directly, so the result does not depend on axis values or on ProcessInput
// having run. The negative buttons count as well.
bool InputManager::GetButtonDown(const char* name) const {
  const uint32_t hash = HashString32(name);
  const auto pressed = [this](int32_t code) { return code > 0 && code < kKeyCount && GetKeyDown(code); };
  for (const InputAxis& axis : m_Axes) {
    if (axis.type != InputAxis::kKeyOrButton || axis.GetNameHash() != hash || axis.GetName() != name) continue;
    if (pressed(axis.positiveButton) || pressed(axis.negativeButton) || pressed(axis.altPositiveButton) ||
        pressed(axis.altNegativeButton))
      return true;
  }
  return false;
}

float InputManager::GetJoystickAxis(int32_t joystick, int32_t axis) const {
  if (joystick < 0 || joystick >= kJoystickCount || axis < 0 || axis >= kJoystickAxisCount) return 0.0f;
  return m_JoystickPos[joystick][axis];
}

void InputManager::SetJoystickAxis(int32_t joystick, int32_t axis, float value) {
  if (joystick < 0 || joystick >= kJoystickCount || axis < 0 || axis >= kJoystickAxisCount) return;
  // A value written to joystick 0 lasts only until ProcessInput recomputes that row.
  m_JoystickPos[joystick][axis] = value;
}

void InputManager::ProcessInput() {
  const TimeManager* time = GetTimeManager();
  // With a zero delta, key axes neither grow nor decay, while mouse and joystick axes still
  // update.
  ProcessInput(time ? time->GetDeltaTime() : 0.0f);
}

void InputManager::ProcessInput(float deltaTime) {
  float* combined = m_JoystickPos[0];
  // Must be cleared first, since the loop only replaces smaller magnitudes and an old peak would
  // otherwise stick. Readings of 0.3 and -0.8 combine to -0.8.
  std::fill(combined, combined + kJoystickAxisCount, 0.0f);
  for (int32_t joystick = 1; joystick < kJoystickCount; ++joystick)
    for (int32_t i = 0; i < kJoystickAxisCount; ++i)
      if (std::fabs(m_JoystickPos[joystick][i]) > std::fabs(combined[i])) combined[i] = m_JoystickPos[joystick][i];
  for (InputAxis& axis : m_Axes) axis.Update(deltaTime);
}

// Held keys, joystick positions and the mouse position carry over, as they describe state and not
// events.
void InputManager::NextFrame() {
  m_ThisFrameKeyDown.reset();
  m_ThisFrameKeyUp.reset();
  m_MouseDelta = Vector2f(0.0f, 0.0f);
  m_MouseScrollDelta = Vector2f(0.0f, 0.0f);
  m_InputString.clear();
}

void InputManager::ResetInputAxes() {
  for (InputAxis& axis : m_Axes) axis.Reset();
  // Held keys are forgotten as well, so letting go of one afterwards records no release.
  m_CurrentKeyState.reset();
  m_ThisFrameKeyDown.reset();
  m_ThisFrameKeyUp.reset();
  for (auto& joystick : m_JoystickPos) std::fill(std::begin(joystick), std::end(joystick), 0.0f);
  m_MouseDelta = Vector2f(0.0f, 0.0f);
  m_MouseScrollDelta = Vector2f(0.0f, 0.0f);
}

template <class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  // Only the configuration is stored; key, mouse and joystick state is not.
  transfer.Transfer(m_Axes, "m_Axes");
}

// Null also when the object in the slot is not an InputManager, so callers have to check, as
// InputAxis::Update does.
InputManager* GetInputManager() { return dynamic_object_cast<InputManager>(FindManagerBySlot(kInputManagerSlot)); }

VELTO_IMPLEMENT_TRANSFER_SLOTS(InputManager)
