#pragma once
// The platform's touch input: the root view hands every touch callback to ProcessTouches, which
// merges the changed fingers into a work table of 128 slots (one per live finger, its index the
// finger id); at the start of every frame UpdateTouchesForFrame settles the phases, publishes
// the occupied slots for the input bindings (GetTouchCount, GetTouch), frees the finished ones
// and emulates a mouse from the touches. Main thread.

#include <cstdint>
#include <memory>

/// One touch (68 bytes, as the managed Touch lays it out; the bindings copy it whole): finger
/// id (the slot), position (pixels, origin bottom-left), raw position (view points, origin
/// top-left), position delta since the last frame, time delta since the previous update, tap
/// count, phase (0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled), kind (0 direct, 1
/// indirect, 2 stylus), pressure and its largest value (1 when not reported), contact radius
/// and its tolerance, and the stylus's altitude and azimuth angles (always 0 here).
struct TouchRecord {
  int32_t fingerId = 0;
  float position[2] = {0, 0};
  float rawPosition[2] = {0, 0};
  float positionDelta[2] = {0, 0};
  float timeDelta = 0;
  int32_t tapCount = 0;
  int32_t phase = 0;
  int32_t touchKind = 0;
  float force = 1.0f;
  float maximumPossibleForce = 1.0f;
  float majorRadius = 0;
  float majorRadiusTolerance = 0;
  float altitudeAngle = 0;
  float azimuthAngle = 0;
};
static_assert(sizeof(TouchRecord) == 68, "the managed Touch's layout");

constexpr int32_t kMaxTouches = 128;

enum TouchPhase : int32_t {
  kTouchBegan = 0,
  kTouchMoved = 1,
  kTouchStationary = 2,
  kTouchEnded = 3,
  kTouchCancelled = 4,
};

/// A finger as the system reports it: one object per finger from its beginning to its end,
/// changed in place by the platform and shared (retained) by the work table and the published
/// list. Locations are in `view`'s points, origin top-left.
struct SystemTouch {
  const void* view = nullptr;  // compared by pointer only
  int32_t phase = kTouchBegan;
  float location[2] = {0, 0};
  float previousLocation[2] = {0, 0};
  double timestamp = 0;  // seconds
  int32_t tapCount = 1;
  int32_t type = 0;  // 0 direct, 1 indirect, 2 stylus
  float force = 0;
  float maximumPossibleForce = 0;
  float majorRadius = 0;
  float majorRadiusTolerance = 0;
};
using SystemTouchRef = std::shared_ptr<SystemTouch>;

/// What the touch code asks of the platform's views; a null entry answers as stated.
struct TouchViewHooks {
  /// The root rendering view (null: none).
  const void* (*mainView)() = nullptr;
  /// The view's bounds size in points; false when unknown (then the engine screen's size).
  bool (*boundsSize)(const void* view, float size[2]) = nullptr;
  /// Moves a point from one view's coordinates into another's (null: the same numbers).
  void (*convertPoint)(const void* from, const void* to, float point[2]) = nullptr;
  /// The root view's multiple-touch switch (null: on).
  bool (*multipleTouchEnabled)() = nullptr;
  /// Whether the root view's traits report force touch available (null: no).
  bool (*forceTouchAvailable)() = nullptr;
};
void SetTouchViewHooks(const TouchViewHooks& hooks);

/// Merges the changed touches into the work table: a finger gets the lowest free slot when it
/// is not tracked yet ("Out of free touches!" when all 128 are taken, and it is not tracked);
/// positions, deltas, tap count, times and pressure come from the touch. Tracked fingers
/// missing from `all` are cancelled with "Stale touch detected!".
void ProcessTouches(const SystemTouchRef* changed, int32_t changedCount, const SystemTouchRef* all, int32_t allCount);
/// The root view's touch callbacks: ProcessTouches with the event's full touch set; the four
/// are the same, each touch's own phase decides.
void EngineOnTouchesBegan(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount);
void EngineOnTouchesMoved(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount);
void EngineOnTouchesEnded(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount);
void EngineOnTouchesCancelled(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all,
                              int32_t allCount);
/// The start of a frame: deferred ends land, untouched fingers become stationary, every
/// occupied slot is published in slot order, finished slots are freed, then the mouse is
/// emulated on display 0 and the game controllers are updated.
void UpdateTouchesForFrame();
/// The game controllers' per-frame update that UpdateTouchesForFrame ends with (null: none).
void SetTouchFrameControllerUpdate(void (*update)());
/// Touch frame 1, no touches and no acceleration samples.
void InitTouchInput();
/// Frees every slot and empties the published list.
void ResetTouches();
/// The touches reset and the acceleration samples cleared.
void ShutdownTouchInput();

int32_t GetTouchCount();
/// Copies published touch `index`; false (nothing copied) beyond the count.
bool GetTouch(int32_t index, TouchRecord& touch);
/// Published touches with an object, not ended or cancelled and not indirect.
int32_t GetActiveTouchCount();
bool IsMultiTouchEnabled();
/// Replaces the published touches without the work table (hosts and tests with touches of
/// their own; at most kMaxTouches are kept).
void PublishTouches(const TouchRecord* touches, int32_t count);

/// Views whose touches are ignored (kind 0) or measured in the root view (kind 1). Registering
/// removes the view from both sets first; another kind only removes it.
void RegisterTouchView(const void* view, int32_t kind);
void ForgetTouchView(const void* view);

/// A point of a view (points, origin top-left) in engine screen pixels, origin bottom-left.
void ConvertTouchLocation(const float point[2], const void* view, float pixels[2]);
/// Mouse buttons, position, delta and events from the published touches.
void EmulateMouseFromTouches(int32_t display);

/// The motion sensors' readings the touch frame keeps: the gyroscope's rotation rate (plain and
/// unbiased), gravity, the user's acceleration (zero at start) and the attitude quaternion
/// (identity at start). Written by the sensors on the main thread.
struct MotionReadings {
  float rotationRate[3] = {0, 0, 0};
  float unbiasedRotationRate[3] = {0, 0, 0};
  float gravity[3] = {0, 0, 0};
  float userAcceleration[3] = {0, 0, 0};
  float attitude[4] = {0, 0, 0, 1};
};
const MotionReadings& GetMotionReadings();
void StoreGyroRotationRate(float x, float y, float z);
void StoreUnbiasedRotationRate(float x, float y, float z);
void StoreGravity(float x, float y, float z);
void StoreUserAcceleration(float x, float y, float z);
void StoreAttitude(float x, float y, float z, float w);

/// One accelerometer sample of the current touch frame: the acceleration in g and the seconds
/// since the previous sample (0 for the first).
struct AccelerationEvent {
  float acceleration[3] = {0, 0, 0};
  float deltaTime = 0;
};
constexpr int32_t kMaxAccelerationEvents = 120;
/// Any thread (the accelerometer's queue): a sample queued in a later touch frame than the last
/// one first empties the queue; beyond kMaxAccelerationEvents a sample only becomes the current
/// acceleration. The time is in seconds.
void QueueAccelerationEvent(float x, float y, float z, double time);
/// Empties the queue and zeroes the current acceleration.
void ClearAccelerationEvents();
/// The current acceleration (the last sample), and the samples of the frame, oldest first.
void GetCurrentAcceleration(float acceleration[3]);
int32_t GetAccelerationEvents(AccelerationEvent* events, int32_t capacity);

/// Game controllers' forwarders to the input manager (nothing without one).
void SetJoystickAxisValue(int32_t joystick, int32_t axis, float value);
void SetKeyCodeState(int32_t keyCode, bool down);

/// A mouse is never reported on this platform.
inline bool ReturnFalseMousePresent() { return false; }
