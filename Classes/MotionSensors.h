#pragma once
// The motion sensors, location and game controllers: device-axis readings made relative to the
// screen as the user sees it (the main view's content orientation), handed to the touch code's
// motion store and acceleration queue and to the input manager's joystick axes and keys.
//
// The accelerometer is read on a thread of its own (an injectable source; the player's is SDL's
// sensor API, m/s² turned into g), at the player settings' accelerometer frequency. The gyroscope
// switch stays off, so the per-frame update reports zero rates and the orientation-composed
// identity attitude. Game controllers are the objects an installed provider lists (SDL's game
// controllers and the scripted pads), mapped by their extended or basic gamepad profile; the
// pause button toggles a flag reported as button 0 for one frame. Location and heading arrive only
// through the delegate operations (nothing here starts a location service). Main thread, but for
// the accelerometer's thread.

#include <cstdint>
#include <vector>

/// The content orientation's codes: 1 portrait, 2 upside down, 3 and 4 landscape.
void RotateToContentOrientation(int32_t orientation, float& x, float& y);
/// The attitude (x, y, z, w) multiplied on the right by the orientation's quaternion.
void ComposeContentOrientation(int32_t orientation, float attitude[4]);
/// A heading in degrees corrected for the orientation, in [0, 360).
float CorrectHeading(float heading, int32_t orientation);

/// Where the sensors read the content orientation (null: the main view's, GetContentOrientation).
void SetContentOrientationSource(int32_t (*source)());

/// The platform accelerometer, read by the sensor thread; each entry may be null.
struct AccelerometerSource {
  /// Whether an accelerometer exists (opens it).
  bool (*open)() = nullptr;
  /// Waits up to `interval` seconds for the next sample: acceleration in g and the sample's
  /// time in seconds; false when none came.
  bool (*read)(double interval, float acceleration[3], double& timestamp) = nullptr;
  void (*close)() = nullptr;
};
/// The source the next StartMotionSensors uses (none: no accelerometer).
void SetAccelerometerSource(const AccelerometerSource& source);
/// SDL's accelerometer (SDL_SENSOR_ACCEL), m/s² ÷ 9.80665.
AccelerometerSource SdlAccelerometerSource();

/// Starts the accelerometer's thread when a manager was not there yet, the source opens and the
/// frequency (updates per second) is above 0; the interval is 1 / frequency.
void StartMotionSensors();
/// Stops the accelerometer's thread and closes the source.
void StopMotionSensors();
bool IsAccelerometerRunning();
/// The interval the accelerometer was started with (0 when off).
float GetAccelerometerUpdateInterval();
/// One accelerometer sample (the sensor thread): made screen-relative and queued.
void OnAccelerometerData(float x, float y, float z, double timestamp);
/// Each unpaused frame, before the touches: the content orientation for the sensor thread, then
/// rotation rates, user acceleration, gravity and the attitude into the motion store.
void UpdateMotionSensors();

/// One game controller as the platform reports it.
struct GameController {
  enum Profile { kNoProfile, kBasicGamepad, kExtendedGamepad };
  struct Button {
    float value = 0;
    bool pressed = false;
  };
  Profile profile = kExtendedGamepad;
  float leftStick[2] = {0, 0};   // extended: x right, y up
  float rightStick[2] = {0, 0};  // extended
  float dpad[2] = {0, 0};        // basic: the d-pad's axes
  Button up, right, down, left, buttonA, buttonB, buttonX, buttonY;
  Button leftShoulder, rightShoulder, leftTrigger, rightTrigger;  // triggers: extended only
  bool hasMotion = false;
  float gravity[3] = {0, 0, 0};
  float userAcceleration[3] = {0, 0, 0};
  float rotationRate[3] = {0, 0, 0};
  float attitude[4] = {0, 0, 0, 1};
  /// Installed by the controllers' update on the first frame the controller is seen.
  void (*pausedHandler)(GameController* controller) = nullptr;
  /// The platform's pause button: runs the installed handler.
  void PressPause() {
    if (pausedHandler) pausedHandler(this);
  }
};
/// The controllers connected, in order (their joystick numbers are index + 1).
using GameControllerProvider = std::vector<GameController*> (*)();
/// The provider InitGameControllers keeps (null: no controller framework); resets the
/// initialisation, so the next update looks again.
void SetGameControllerProvider(GameControllerProvider provider);
void InitGameControllers();
/// Each frame, after the touches: every controller's axes, buttons and motion, then the 17
/// aggregate "joystick button N" keys, down while any controller holds button N.
void UpdateGameControllers();
/// The pause handler: toggles the controller's pause flag (indices 0 to 3).
void OnControllerPaused(GameController* controller);

/// SDL's game controllers (opened as they attach, the Start button as the pause button), and the
/// controllers the script sets up ("pad" lines), after them.
std::vector<GameController*> HostGameControllers();
/// Whether HostGameControllers opens SDL's (the player program's runs; off by default).
void EnableSdlGameControllers(bool enable);
/// The scripted pad N (1-based; made on first use, up to 11).
GameController* GetScriptedPad(int32_t number);
/// Sets a scripted pad's element by its name: the buttons "a", "b", "x", "y", "up", "down",
/// "left", "right", "leftShoulder", "rightShoulder", "leftTrigger", "rightTrigger" (pressed when
/// not 0), "pause" (a value not 0 presses it) and the axes "leftX", "leftY", "rightX", "rightY";
/// false for another name.
bool SetScriptedPadElement(int32_t number, const char* element, float value);
bool IsScriptedPadElement(const char* element);
/// Drops the scripted pads and closes SDL's controllers.
void ForgetHostGameControllers();

/// The location service's delegate (fed only by a location source; none starts here).
struct LocationServiceState {
  int32_t locationStatus = 0;  // 0 stopped, 2 running, 3 failed
  int32_t headingStatus = 0;
  float desiredAccuracy = 1000.0f;  // metres
  float distanceFilter = 500.0f;    // metres
};
const LocationServiceState& GetLocationServiceState();
void ResetLocationServiceState();
struct LocationSample {
  double timestamp = 0;  // seconds since 1970
  double latitude = 0, longitude = 0, altitude = 0;
  double horizontalAccuracy = 0, verticalAccuracy = 0;
};
struct HeadingSample {
  double magneticHeading = 0, trueHeading = 0;  // degrees; -1 when invalid
  double x = 0, y = 0, z = 0;                   // microtesla
  double timestamp = 0;                         // seconds since 1970
};
/// The last of the updates becomes the last location.
void LocationDidUpdateLocations(const LocationSample* locations, int32_t count);
void LocationDidUpdateHeading(const HeadingSample& heading);
inline bool LocationShouldDisplayHeadingCalibration() { return false; }
void LocationDidFail();
