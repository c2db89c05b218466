#pragma once
// The player's input state (manager slot 1) between the platform layer, which feeds key and
// button changes, mouse and joystick values and typed text, and the scripts, which ask for keys,
// buttons and named virtual axes. Its serialized content is the list of axes. The player loop
// updates every axis once per frame (ProcessInput) and clears the per-frame state at the end of
// the frame (NextFrame). Main thread only.

#include <bitset>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GameManager.h"

/// One named virtual axis: keys and buttons with gravity, sensitivity, snap and dead zone,
/// mouse movement or a joystick axis.
class InputAxis {
 public:
  enum Type : int32_t { kKeyOrButton = 0, kMouseMovement = 1, kJoystickAxis = 2 };

  InputAxis() = default;
  explicit InputAxis(const char* name) { SetName(name); }
  virtual ~InputAxis() = default;
  InputAxis(const InputAxis&) = default;
  InputAxis& operator=(const InputAxis&) = default;

  /// One frame of the axis with the time manager's delta time.
  virtual void Update(float deltaTime);

  void SetName(const char* name);
  const CoreString& GetName() const { return m_Name; }
  uint32_t GetNameHash() const { return m_NameHash; }
  float GetValue() const { return m_Value; }
  float GetRawValue() const { return m_RawValue; }
  void SetValue(float value) { m_Value = value; }
  void Reset() { m_Value = m_RawValue = 0.0f; }

  static const char* GetTypeString() { return "InputAxis"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  CoreString descriptiveName;
  CoreString descriptiveNegativeName;
  int32_t positiveButton = 0;
  int32_t negativeButton = 0;
  int32_t altPositiveButton = 0;
  int32_t altNegativeButton = 0;
  int32_t joyNum = 0;  // 0 all joysticks combined, 1-11 one joystick
  int32_t type = kKeyOrButton;
  int32_t axis = 0;  // mouse: 0 dx, 1 dy, 2 scroll y, 3 scroll x; joystick: 0-27
  float gravity = 0.0f;
  float dead = 0.001f;
  float sensitivity = 0.1f;
  bool snap = false;
  bool invert = false;

 private:
  CoreString m_Name;
  uint32_t m_NameHash = 0;
  float m_Value = 0.0f;
  float m_RawValue = 0.0f;
};

class InputManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)

 public:
  static constexpr int32_t kKeyCount = 570;
  static constexpr int32_t kJoystickCount = 12;  // 0 is every joystick combined
  static constexpr int32_t kJoystickAxisCount = 28;
  using KeySet = std::bitset<kKeyCount>;

  InputManager(MemoryLabel label, ObjectCreationMode mode);
  ~InputManager() override;

  /// Builds the name-to-code map (class initialisation) and frees it (class cleanup).
  static void InitializeClass();
  static void CleanupClass();
  /// 0 for the empty name and names not in the table (the lookup is case-sensitive).
  static int32_t KeyNameToCode(const char* name);
  /// Empty for codes of 570 or more and for unnamed codes.
  static const char* KeyCodeToName(int32_t code);

  void CheckConsistency() override;
  void ResetToDefaults() override;

  void SetKeyState(int32_t code, bool down);
  /// Held this frame: down now, or pressed at any moment of the frame (a press and release within
  /// one frame counts).
  bool GetKey(int32_t code) const { return m_CurrentKeyState[size_t(code)] || m_ThisFrameKeyDown[size_t(code)]; }
  /// Down at this moment of the frame, as the key events so far leave it.
  bool IsKeyDownNow(int32_t code) const { return m_CurrentKeyState[size_t(code)]; }
  bool GetKeyDown(int32_t code) const { return m_ThisFrameKeyDown[size_t(code)]; }
  bool GetKeyUp(int32_t code) const { return m_ThisFrameKeyUp[size_t(code)]; }
  bool AnyKeyDown() const { return m_ThisFrameKeyDown.any(); }

  float GetAxis(const char* name) const;
  float GetAxisRaw(const char* name) const;
  bool GetButtonDown(const char* name) const;

  float GetJoystickAxis(int32_t joystick, int32_t axis) const;
  void SetJoystickAxis(int32_t joystick, int32_t axis, float value);

  /// The frame step with the time manager's delta time (0 without one).
  void ProcessInput();
  void ProcessInput(float deltaTime);
  void NextFrame();
  void ResetInputAxes();

  const Vector2f& GetMousePosition() const { return m_MousePos; }
  void SetMousePosition(const Vector2f& position) { m_MousePos = position; }
  const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
  void SetMouseDelta(const Vector2f& delta) { m_MouseDelta = delta; }
  const Vector2f& GetMouseScrollDelta() const { return m_MouseScrollDelta; }
  void SetMouseScrollDelta(const Vector2f& delta) { m_MouseScrollDelta = delta; }
  const CoreString& GetInputString() const { return m_InputString; }
  void AppendInputString(const char* text) { m_InputString += text; }
  const CoreString& GetCompositionString() const { return m_CompositionString; }
  void SetCompositionString(const char* text) { m_CompositionString = text; }
  int32_t GetCompositionCursorPos(int32_t index) const { return m_CompositionCursorPos[index & 1]; }
  void SetCompositionCursorPos(int32_t x, int32_t y) {
    m_CompositionCursorPos[0] = x;
    m_CompositionCursorPos[1] = y;
  }
  int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
  void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
  bool GetShouldQuit() const { return m_ShouldQuit; }
  void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }
  bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
  void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }

  std::vector<InputAxis>& GetAxes() { return m_Axes; }
  const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  void MakeDefaultAxes();
  /// Whether either of the two keys is held.
  bool IsHeld(int32_t first, int32_t second) const;
  friend class InputAxis;

  std::vector<InputAxis> m_Axes;
  KeySet m_CurrentKeyState;
  KeySet m_ThisFrameKeyDown;
  KeySet m_ThisFrameKeyUp;
  Vector2f m_MouseDelta{0.0f, 0.0f};
  Vector2f m_MouseScrollDelta{0.0f, 0.0f};
  Vector2f m_MousePos{0.0f, 0.0f};
  float m_JoystickPos[kJoystickCount][kJoystickAxisCount] = {};
  CoreString m_InputString;
  CoreString m_CompositionString;
  int32_t m_CompositionCursorPos[2] = {0, 0};
  int32_t m_IMECompositionMode = 0;
  bool m_ShouldQuit = false;
  bool m_SimulateMouseWithTouches = true;
};

/// The manager in slot 1, or null before the global managers are loaded.
InputManager* GetInputManager();
