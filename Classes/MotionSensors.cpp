// Sections: Accelerometer; Game controllers; The host's controllers: SDL's and the scripted pads;
// Location.

#include "Classes/MotionSensors.h"

#include <SDL.h>

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "Classes/DeviceInformation.h"
#include "Classes/EngineRenderSurface.h"
#include "Classes/PlatformQueries.h"
#include "Classes/VeltoAppController.h"
#include "Runtime/Core/Threads/Thread.h"

namespace {

// The accelerometer's thread reads the orientation the main thread last saw.
std::atomic<int32_t> s_ContentOrientation{1};
// Replaces GetContentOrientation when set; null goes back to it. It is a plain pointer, and the
// accelerometer's thread does not read it: that thread uses the atomic copy above.
int32_t (*s_OrientationSource)() = nullptr;

int32_t ContentOrientation() { return s_OrientationSource ? s_OrientationSource() : GetContentOrientation(); }

// The mutex guards starting, stopping, replacing the source and the two queries. The loop takes no
// lock: it reads running, interval and thread, which are set before it starts and changed only
// after it has ended. A non-null thread means the accelerometer runs.
struct Accelerometer {
  AccelerometerSource source;
  std::mutex mutex;  // start and stop
  std::unique_ptr<Thread> thread;
  AccelerometerSource running;  // the source the thread reads, fixed while it runs
  // Set by the first start even when no sensor could be opened, so later starts don't try again
  // until StopMotionSensors clears it.
  bool managerExists = false;
  float interval = 0;
};

Accelerometer& Sensor() {
  static Accelerometer accelerometer;
  return accelerometer;
}

// Quaternions as x, y, z, w, indexed by the orientation itself. Rows 0 and 1 turn nothing and row
// 2 is a half turn about z. As q and -q are the same rotation, row 3 is a turn of -90 degrees
// about z and row 4 one of +90.
const float kOrientationQuaternions[5][4] = {
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0.70710677f, -0.70710677f}, {0, 0, -0.70710677f, -0.70710677f},
};

void* AccelerometerLoop(void* data) {
  Accelerometer* sensor = static_cast<Accelerometer*>(data);
  const double interval = sensor->interval;
  // The loop has no wait of its own: the source's read is given the interval and has to take that
  // long. Quitting is noticed between two reads, so a stop may wait for one read to finish.
  while (!sensor->thread->IsQuitSignaled()) {
    float acceleration[3];
    double timestamp = 0;
    if (sensor->running.read && sensor->running.read(interval, acceleration, timestamp))
      OnAccelerometerData(acceleration[0], acceleration[1], acceleration[2], timestamp);
  }
  return nullptr;
}

}  // namespace

// Turns the vector about z in steps of 90 degrees. (1, 2) becomes (-1, -2) for orientation 2, (-2,
// 1) for 3 and (2, -1) for 4; other values leave it alone. The copies are needed because x is
// overwritten before y is worked out.
void RotateToContentOrientation(int32_t orientation, float& x, float& y) {
  const float ox = x, oy = y;
  switch (orientation) {
    case 2:
      x = -ox;
      y = -oy;
      break;
    case 3:
      x = -oy;
      y = ox;
      break;
    case 4:
      x = oy;
      y = -ox;
      break;
    default: break;
  }
}

// Multiplies q by the orientation's quaternion from the right, in place. The identity (0, 0, 0, 1)
// with orientation 2 therefore gives row 2 itself, (0, 0, 1, 0). The range test also keeps the
// table index valid.
void ComposeContentOrientation(int32_t orientation, float q[4]) {
  if (orientation < 2 || orientation > 4) return;
  const float* r = kOrientationQuaternions[orientation];
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  q[0] = w * r[0] + x * r[3] + y * r[2] - z * r[1];
  q[1] = w * r[1] - x * r[2] + y * r[3] + z * r[0];
  q[2] = w * r[2] + x * r[1] - y * r[0] + z * r[3];
  q[3] = w * r[3] - x * r[0] - y * r[1] - z * r[2];
}

float CorrectHeading(float heading, int32_t orientation) {
  float offset = 0;
  if (orientation == 2)
    offset = -180;
  else if (orientation == 3)
    offset = -270;
  else if (orientation == 4)
    offset = -90;
  // Adding 360 first keeps the sum positive for headings from 0 up, as fmod keeps the sign of its
  // input. A heading of 10 with orientation 3 gives 10 + 360 - 270 = 100; 350 with orientation 1
  // gives 710, which wraps to 350.
  return std::fmod(heading + 360.0f + offset, 360.0f);
}

// --- Accelerometer -------------------------------------------------------------------------------

void SetContentOrientationSource(int32_t (*source)()) { s_OrientationSource = source; }

// A running thread keeps its own copy of the old source, so the new one takes effect at the next
// start that opens a source.
void SetAccelerometerSource(const AccelerometerSource& source) {
  Accelerometer& sensor = Sensor();
  std::lock_guard<std::mutex> lock(sensor.mutex);
  sensor.source = source;
}

namespace {
SDL_Sensor* s_SdlSensor = nullptr;

// Takes the first accelerometer that can be opened. On failure the subsystem is given back here,
// since StartMotionSensors calls close only after an open that succeeded.
bool OpenSdlAccelerometer() {
  if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return false;
  for (int i = 0; i < SDL_NumSensors(); ++i) {
    if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
    s_SdlSensor = SDL_SensorOpen(i);
    if (s_SdlSensor) return true;
  }
  SDL_QuitSubSystem(SDL_INIT_SENSOR);
  return false;
}

bool ReadSdlAccelerometer(double interval, float acceleration[3], double& timestamp) {
  // This delay is what paces the accelerometer's loop. It is cut to whole milliseconds: an
  // interval of 1/60 s waits 16 ms.
  SDL_Delay(Uint32(interval * 1000.0));
  if (!s_SdlSensor) return false;
  SDL_SensorUpdate();
  float data[3];
  if (SDL_SensorGetData(s_SdlSensor, data, 3) != 0) return false;
  // SDL reports metres per second squared and the engine is given g, so 9.80665 becomes 1.
  for (int i = 0; i < 3; ++i) acceleration[i] = data[i] / SDL_STANDARD_GRAVITY;
  timestamp = double(SDL_GetTicks()) / 1000.0;
  return true;
}

void CloseSdlAccelerometer() {
  if (s_SdlSensor) SDL_SensorClose(s_SdlSensor);
  s_SdlSensor = nullptr;
  SDL_QuitSubSystem(SDL_INIT_SENSOR);
}
}  // namespace

AccelerometerSource SdlAccelerometerSource() {
  AccelerometerSource source;
  source.open = &OpenSdlAccelerometer;
  source.read = &ReadSdlAccelerometer;
  source.close = &CloseSdlAccelerometer;
  return source;
}

void StartMotionSensors() {
  Accelerometer& sensor = Sensor();
  // Stored before the thread exists, so that its first sample is already turned the right way.
  s_ContentOrientation.store(ContentOrientation(), std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(sensor.mutex);
  const bool existed = sensor.managerExists;
  sensor.managerExists = true;
  // Only the first start since a stop goes on to open the source.
  if (existed || sensor.thread) return;
  if (!sensor.source.open || !sensor.source.open()) return;
  const int32_t frequency = EngineGetAccelerometerFrequency();
  // The source is already open, so it has to be closed again; leaving here also avoids the
  // division by zero below.
  if (frequency <= 0) {
    if (sensor.source.close) sensor.source.close();
    return;
  }
  sensor.interval = 1.0f / float(frequency);
  // The thread reads running, interval and its own Thread object without the lock, so all of them
  // must be in place before Run.
  sensor.running = sensor.source;
  sensor.thread = std::make_unique<Thread>();
  sensor.thread->SetName("VeltoAccelerometer");
  sensor.thread->Run(&AccelerometerLoop, &sensor);
}

// The order matters: the loop must have ended before its Thread is destroyed and its device
// closed, or a read could still be using them. Waiting with the mutex held can't deadlock as long
// as nothing on the loop's path takes that mutex. The close comes from running, because source may
// have been replaced meanwhile.
void StopMotionSensors() {
  Accelerometer& sensor = Sensor();
  std::lock_guard<std::mutex> lock(sensor.mutex);
  if (sensor.thread) {
    sensor.thread->WaitForExit(true);
    sensor.thread.reset();
    if (sensor.running.close) sensor.running.close();
  }
  sensor.managerExists = false;
  sensor.interval = 0;
}

bool IsAccelerometerRunning() {
  Accelerometer& sensor = Sensor();
  std::lock_guard<std::mutex> lock(sensor.mutex);
  return sensor.thread != nullptr;
}

float GetAccelerometerUpdateInterval() {
  Accelerometer& sensor = Sensor();
  std::lock_guard<std::mutex> lock(sensor.mutex);
  // The interval counts only while the thread exists; otherwise the answer is 0. At a frequency of
  // 60 it is about 0.0167 s.
  return sensor.thread ? sensor.interval : 0.0f;
}

// Runs on the accelerometer's thread, hence the atomic copy of the orientation. Relaxed order is
// enough, as no other data is published with that number. z needs no turning, being the axis of
// the rotation.
void OnAccelerometerData(float x, float y, float z, double timestamp) {
  RotateToContentOrientation(s_ContentOrientation.load(std::memory_order_relaxed), x, y);
  EngineQueueAcceleration(x, y, z, timestamp);
}

void UpdateMotionSensors() {
  const int32_t orientation = ContentOrientation();
  // The accelerometer's thread learns of a rotation only through this store, so this function has
  // to be called regularly while it runs.
  s_ContentOrientation.store(orientation, std::memory_order_relaxed);
  // The gyroscope switch (g_GyroscopeEnabled) stays off, and this machine has no gyroscope, so
  // there are no gyroscope or device-motion data: the defaults.
  float rate[3] = {0, 0, 0}, unbiased[3] = {0, 0, 0}, user[3] = {0, 0, 0}, gravity[3] = {0, 0, 0};
  float attitude[4] = {0, 0, 0, 1};
  for (float* v : {rate, unbiased, user, gravity}) RotateToContentOrientation(orientation, v[0], v[1]);
  EngineSetGyroRotationRate(rate[0], rate[1], rate[2]);
  EngineSetUnbiasedRotationRate(unbiased[0], unbiased[1], unbiased[2]);
  EngineSetUserAcceleration(user[0], user[1], user[2]);
  EngineSetGravity(gravity[0], gravity[1], gravity[2]);
  ComposeContentOrientation(orientation, attitude);
  EngineSetAttitude(attitude[0], attitude[1], attitude[2], attitude[3]);
}

// --- Game controllers ----------------------------------------------------------------------------

namespace {
constexpr int32_t kButtonCount = 17;  // BTN_COUNT
// provider is what was registered and kept is the one in use, copied by InitGameControllers. The
// aggregate arrays hold the "joystick button N" keys, which stand for that button on any pad, and
// pauseFlags covers the first four positions in the list of pads.
struct Controllers {
  GameControllerProvider provider = nullptr;
  GameControllerProvider kept = nullptr;
  bool initialised = false;
  int32_t aggregateKey[kButtonCount] = {};
  bool aggregatePressed[kButtonCount] = {};
  uint8_t pauseFlags[4] = {};
};
Controllers& Pads() {
  static Controllers controllers;
  return controllers;
}

// Asks the provider anew on each call and is empty until InitGameControllers has run. With
// HostGameControllers as the provider, a call also polls SDL when that is enabled.
std::vector<GameController*> GetGameControllers() {
  const Controllers& pads = Pads();
  return pads.kept ? pads.kept() : std::vector<GameController*>();
}

// Sets the pad's own key, such as "joystick 1 button 14", and notes the press for the key shared
// by all pads. Joysticks count from 1 here, while list positions count from 0.
void ReportAggregatedJoystickButton(int32_t joystick, int32_t button, bool pressed) {
  char name[48];
  std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
  EngineSetKeyState(EngineKeyCodeFromName(name), pressed);
  assert(button < kButtonCount && "buttonNum < BTN_COUNT");
  // The assert is gone in builds with NDEBUG, so this test is what keeps the array index in range
  // there.
  if (button < 0 || button >= kButtonCount) return;
  // Combined with or, so a later pad with the button up does not undo an earlier pad's press.
  Pads().aggregatePressed[button] |= pressed;
}

void ReportControllerButtonElement(int32_t index, int32_t number, const GameController::Button& element) {
  ReportAggregatedJoystickButton(index + 1, number, element.pressed);
  // The axis has the button's number and knows only 0 and 1. An SDL trigger at 0.3 gives 1 here,
  // though SdlTrigger does not yet count it as pressed.
  EngineSetJoystickAxis(index + 1, number, element.value != 0 ? 1.0f : 0.0f);
}

void ReportControllerVector(int32_t index, int32_t ax, int32_t ay, int32_t az, const float v[3]) {
  EngineSetJoystickAxis(index + 1, ax, v[0]);
  EngineSetJoystickAxis(index + 1, ay, v[1]);
  EngineSetJoystickAxis(index + 1, az, v[2]);
}

void ReportController(int32_t i, GameController& pad) {
  const int32_t joystick = i + 1;
  const bool extended = pad.profile == GameController::kExtendedGamepad;
  if (extended) {
    EngineSetJoystickAxis(joystick, 0, pad.leftStick[0]);
    // The pad's y points up and the engine's axis down: a stick pushed fully up, 1, is reported as
    // -1.
    EngineSetJoystickAxis(joystick, 1, -pad.leftStick[1]);
    EngineSetJoystickAxis(joystick, 2, pad.rightStick[0]);
    EngineSetJoystickAxis(joystick, 3, -pad.rightStick[1]);
  } else if (pad.profile == GameController::kBasicGamepad) {
    // A basic gamepad's d-pad takes the axes that the left stick has on an extended one.
    EngineSetJoystickAxis(joystick, 0, pad.dpad[0]);
    EngineSetJoystickAxis(joystick, 1, -pad.dpad[1]);
  }
  if (pad.profile != GameController::kNoProfile) {
    ReportControllerButtonElement(i, 4, pad.up);
    ReportControllerButtonElement(i, 5, pad.right);
    ReportControllerButtonElement(i, 6, pad.down);
    ReportControllerButtonElement(i, 7, pad.left);
    ReportControllerButtonElement(i, 14, pad.buttonA);
    ReportControllerButtonElement(i, 13, pad.buttonB);
    ReportControllerButtonElement(i, 12, pad.buttonY);
    ReportControllerButtonElement(i, 15, pad.buttonX);
    ReportControllerButtonElement(i, 8, pad.leftShoulder);
    ReportControllerButtonElement(i, 9, pad.rightShoulder);
    if (extended) {
      ReportControllerButtonElement(i, 10, pad.leftTrigger);
      ReportControllerButtonElement(i, 11, pad.rightTrigger);
    }
  }
  // Motion does not depend on the profile, so a pad without one can still report it.
  if (pad.hasMotion) {
    ReportControllerVector(i, 15, 16, 17, pad.gravity);
    ReportControllerVector(i, 18, 19, 20, pad.userAcceleration);
    ReportControllerVector(i, 21, 22, 23, pad.rotationRate);
    for (int32_t k = 0; k < 4; ++k) EngineSetJoystickAxis(joystick, 24 + k, pad.attitude[k]);
  }
}
}  // namespace

// Clearing initialised makes the next update adopt the new provider; until then the list of pads
// is empty. The pause flags belong to positions in the old list, so they go too.
void SetGameControllerProvider(GameControllerProvider provider) {
  Controllers& pads = Pads();
  pads.provider = provider;
  pads.kept = nullptr;
  pads.initialised = false;
  for (uint8_t& flag : pads.pauseFlags) flag = 0;
}

// Does its work once for each provider set, so UpdateGameControllers can call it every time. The
// key codes are looked up here to spare that search in each update.
void InitGameControllers() {
  Controllers& pads = Pads();
  if (pads.initialised) return;
  pads.kept = pads.provider;
  for (int32_t b = 0; b < kButtonCount; ++b) {
    char name[32];
    std::snprintf(name, sizeof(name), "joystick button %d", b);
    pads.aggregateKey[b] = EngineKeyCodeFromName(name);
    pads.aggregatePressed[b] = false;
  }
  pads.initialised = true;
}

void UpdateGameControllers() {
  InitGameControllers();
  Controllers& pads = Pads();
  const std::vector<GameController*> controllers = GetGameControllers();
  // Cleared before the pads report, because the reports can only add presses.
  for (bool& pressed : pads.aggregatePressed) pressed = false;
  for (size_t i = 0; i < controllers.size(); ++i) {
    GameController* pad = controllers[i];
    if (!pad) continue;
    // A handler that is already set is kept.
    if (!pad->pausedHandler) pad->pausedHandler = &OnControllerPaused;
    ReportController(int32_t(i), *pad);
    const bool paused = i < 4 && pads.pauseFlags[i] != 0;
    ReportAggregatedJoystickButton(int32_t(i) + 1, 0, paused);
    // The flag is used up once reported, so a pause shows as button 0 held for a single update.
    // Pads from the fifth on have no flag and report it as up.
    if (i < 4) pads.pauseFlags[i] = 0;
  }
  // Has to follow the loop over the pads: only now is it known whether a button is down on any of
  // them.
  for (int32_t b = 0; b < kButtonCount; ++b) EngineSetKeyState(pads.aggregateKey[b], pads.aggregatePressed[b]);
}

void OnControllerPaused(GameController* controller) {
  const std::vector<GameController*> controllers = GetGameControllers();
  for (size_t i = 0; i < controllers.size() && i < 4; ++i)
    if (controllers[i] == controller) Pads().pauseFlags[i] ^= 1;
}

// --- The host's controllers: SDL's and the scripted pads -----------------------------------------

namespace {
// Owns the pad objects. Callers get plain pointers, which stay valid while other pads come and go,
// as each pad is allocated by itself; they end when their pad is detached or forgotten. The SDL
// handles are closed by hand.
struct HostPads {
  std::map<SDL_JoystickID, std::pair<SDL_GameController*, std::unique_ptr<GameController>>> sdl;
  bool sdlStarted = false;
  // Keeps a failed start of SDL's controllers from being tried again at each poll;
  // ForgetHostGameControllers clears it.
  bool sdlFailed = false;
  std::map<int32_t, std::unique_ptr<GameController>> scripted;
  std::map<int32_t, bool> startHeld;
  bool sdlEnabled = false;
};
HostPads& Host() {
  static HostPads pads;
  return pads;
}

GameController::Button SdlButton(SDL_GameController* pad, SDL_GameControllerButton button) {
  GameController::Button element;
  element.pressed = SDL_GameControllerGetButton(pad, button) != 0;
  element.value = element.pressed ? 1.0f : 0.0f;
  return element;
}

GameController::Button SdlTrigger(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  GameController::Button element;
  // A raw 20000 gives 0.61 and counts as pressed; 16000 gives 0.49 and does not.
  element.value = float(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f;
  element.pressed = element.value > 0.5f;  // the system's press threshold of an analog button
  return element;
}

float SdlAxis(SDL_GameController* pad, SDL_GameControllerAxis axis) {
  // SDL's range is -32768 to 32767, so the lowest value would come out just below -1 without the
  // limit.
  return std::fmax(-1.0f, float(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f);
}

void ReadSdlPad(SDL_JoystickID id, SDL_GameController* sdl, GameController& pad) {
  pad.profile = GameController::kExtendedGamepad;
  pad.leftStick[0] = SdlAxis(sdl, SDL_CONTROLLER_AXIS_LEFTX);
  pad.leftStick[1] = -SdlAxis(sdl, SDL_CONTROLLER_AXIS_LEFTY);  // SDL's y points down
  pad.rightStick[0] = SdlAxis(sdl, SDL_CONTROLLER_AXIS_RIGHTX);
  pad.rightStick[1] = -SdlAxis(sdl, SDL_CONTROLLER_AXIS_RIGHTY);
  pad.up = SdlButton(sdl, SDL_CONTROLLER_BUTTON_DPAD_UP);
  pad.right = SdlButton(sdl, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  pad.down = SdlButton(sdl, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  pad.left = SdlButton(sdl, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  pad.buttonA = SdlButton(sdl, SDL_CONTROLLER_BUTTON_A);
  pad.buttonB = SdlButton(sdl, SDL_CONTROLLER_BUTTON_B);
  pad.buttonX = SdlButton(sdl, SDL_CONTROLLER_BUTTON_X);
  pad.buttonY = SdlButton(sdl, SDL_CONTROLLER_BUTTON_Y);
  pad.leftShoulder = SdlButton(sdl, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  pad.rightShoulder = SdlButton(sdl, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  pad.leftTrigger = SdlTrigger(sdl, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  pad.rightTrigger = SdlTrigger(sdl, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  // Start is the pause button: a press toggles, as the system's pause handler does.
  const bool start = SDL_GameControllerGetButton(sdl, SDL_CONTROLLER_BUTTON_START) != 0;
  bool& held = Host().startHeld[id];
  if (start && !held) pad.PressPause();
  held = start;
}

void UpdateSdlPads(std::vector<GameController*>& out) {
  HostPads& host = Host();
  if (!host.sdlStarted && !host.sdlFailed) {
    host.sdlFailed = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0;
    host.sdlStarted = !host.sdlFailed;
  }
  if (!host.sdlStarted) return;
  SDL_GameControllerUpdate();
  // erase returns the next entry, so the iterator is advanced only for pads that stay.
  for (auto it = host.sdl.begin(); it != host.sdl.end();) {
    if (SDL_GameControllerGetAttached(it->second.first)) {
      ++it;
      continue;
    }
    SDL_GameControllerClose(it->second.first);
    host.startHeld.erase(it->first);
    it = host.sdl.erase(it);
  }
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // The index i can change when a device is plugged in or out, the instance id does not; the id
    // is therefore the key that tells which pads are already open.
    if (!SDL_IsGameController(i) || host.sdl.count(SDL_JoystickGetDeviceInstanceID(i))) continue;
    if (SDL_GameController* pad = SDL_GameControllerOpen(i))
      host.sdl[SDL_JoystickGetDeviceInstanceID(i)] = {pad, std::make_unique<GameController>()};
  }
  for (auto& entry : host.sdl) {
    ReadSdlPad(entry.first, entry.second.first, *entry.second.second);
    out.push_back(entry.second.second.get());
  }
}

// Names one element a script can set. Either button or axis is set, and both are null for pause.
// The axes go through a function because C++ has no member pointer to a single array element.
struct PadElement {
  const char* name;
  GameController::Button GameController::*button;
  float* (*axis)(GameController&);
};
const PadElement kPadElements[] = {
    {"a", &GameController::buttonA, nullptr},
    {"b", &GameController::buttonB, nullptr},
    {"x", &GameController::buttonX, nullptr},
    {"y", &GameController::buttonY, nullptr},
    {"up", &GameController::up, nullptr},
    {"down", &GameController::down, nullptr},
    {"left", &GameController::left, nullptr},
    {"right", &GameController::right, nullptr},
    {"leftShoulder", &GameController::leftShoulder, nullptr},
    {"rightShoulder", &GameController::rightShoulder, nullptr},
    {"leftTrigger", &GameController::leftTrigger, nullptr},
    {"rightTrigger", &GameController::rightTrigger, nullptr},
    {"leftX", nullptr, [](GameController& pad) { return &pad.leftStick[0]; }},
    {"leftY", nullptr, [](GameController& pad) { return &pad.leftStick[1]; }},
    {"rightX", nullptr, [](GameController& pad) { return &pad.rightStick[0]; }},
    {"rightY", nullptr, [](GameController& pad) { return &pad.rightStick[1]; }},
    {"pause", nullptr, nullptr},
};

const PadElement* FindPadElement(const char* name) {
  for (const PadElement& element : kPadElements)
    if (name && std::strcmp(element.name, name) == 0) return &element;
  return nullptr;
}
}  // namespace

// The position in this list decides the joystick number the engine sees: SDL's pads come first,
// then the scripted ones in order of their numbers. With one SDL pad attached, scripted pad 1 is
// joystick 2; with only scripted pad 3, that one is joystick 1.
std::vector<GameController*> HostGameControllers() {
  std::vector<GameController*> out;
  if (Host().sdlEnabled) UpdateSdlPads(out);
  for (auto& entry : Host().scripted) out.push_back(entry.second.get());
  return out;
}

// Makes the pad when it is first asked for, which already adds it to the list of controllers.
// Numbers outside 1 to 11 give null and make nothing.
GameController* GetScriptedPad(int32_t number) {
  if (number < 1 || number > 11) return nullptr;
  std::unique_ptr<GameController>& pad = Host().scripted[number];
  if (!pad) pad = std::make_unique<GameController>();
  return pad.get();
}

// Switching off only ends the polling; pads already open stay open until
// ForgetHostGameControllers.
void EnableSdlGameControllers(bool enable) { Host().sdlEnabled = enable; }

bool IsScriptedPadElement(const char* element) { return FindPadElement(element) != nullptr; }

bool SetScriptedPadElement(int32_t number, const char* name, float value) {
  // The name is looked up before the pad, so that a misspelt element does not create one.
  const PadElement* element = FindPadElement(name);
  GameController* pad = element ? GetScriptedPad(number) : nullptr;
  if (!pad) return false;
  if (element->button) {
    GameController::Button& button = pad->*(element->button);
    button.value = value;
    // Any value but 0 is a press, without the 0.5 threshold of SDL's triggers.
    button.pressed = value != 0;
  } else if (element->axis) {
    *element->axis(*pad) = value;
  } else if (value != 0) {
    pad->PressPause();
  }
  return true;
}

// The handles are closed before SDL's subsystem goes. With both flags cleared the next poll starts
// SDL afresh, since sdlEnabled is left as it was. Pointers handed out earlier are invalid from
// here on.
void ForgetHostGameControllers() {
  HostPads& host = Host();
  host.scripted.clear();
  for (auto& entry : host.sdl) SDL_GameControllerClose(entry.second.first);
  host.sdl.clear();
  host.startHeld.clear();
  if (host.sdlStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  host.sdlStarted = host.sdlFailed = false;
}

// --- Location ------------------------------------------------------------------------------------

namespace {
LocationServiceState s_Location;
}

const LocationServiceState& GetLocationServiceState() { return s_Location; }
void ResetLocationServiceState() { s_Location = LocationServiceState(); }

// Samples come oldest first as used here: of three, only locations[2] is passed on. An empty or
// null list changes nothing, the status included.
void LocationDidUpdateLocations(const LocationSample* locations, int32_t count) {
  if (!locations || count <= 0) return;
  const LocationSample& last = locations[count - 1];
  s_Location.locationStatus = 2;
  EngineSetLastLocation(last.timestamp, float(last.latitude), float(last.longitude), float(last.altitude),
                        float(last.horizontalAccuracy), float(last.verticalAccuracy));
}

void LocationDidUpdateHeading(const HeadingSample& heading) {
  s_Location.headingStatus = 2;
  // Read once, so that the vector and both headings are corrected for the same orientation.
  const int32_t orientation = ContentOrientation();
  float x = float(heading.x), y = float(heading.y);
  const float z = float(heading.z);
  RotateToContentOrientation(orientation, x, y);
  const float magnetic = CorrectHeading(float(heading.magneticHeading), orientation);
  const float trueHeading = CorrectHeading(float(heading.trueHeading), orientation);
  EngineSetLastHeading(magnetic, trueHeading, x, y, z, heading.timestamp);
}

// Marks both services as failed at once; the next location or heading sets its own status back to
// 2.
void LocationDidFail() { s_Location.locationStatus = s_Location.headingStatus = 3; }
