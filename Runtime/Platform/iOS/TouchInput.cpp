// The engine's touch table, filled from the root view's touches, and the motion readings.
// Sections: the work table and its slots; merging a touch; the mouse made of fingers; the entry
// points (touches, the frame's publication, the views, the mouse emulation); motion and
// acceleration; joystick axes and keys.

#include "Runtime/Platform/iOS/TouchInput.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"

namespace {

// The working state of one finger. Published entries use the same type, and copying a slot also
// copies its reference to the system touch, so references have to be reset in both tables.
struct TouchSlot {
  TouchRecord record;
  SystemTouchRef touch;    // null: a free slot
  uint32_t lastFrame = 0;  // the touch frame of the last update
  double lastTimestamp = 0;
  int32_t pendingPhase = 0;  // 0, or an end held back while the slot's phase is began
};

// Everything the touch code keeps between calls. Events change `slots` as they arrive; readers see
// `published`, which UpdateTouchesForFrame refills once a frame, so the touches do not change
// under a frame's readers.
struct TouchState {
  TouchState() {
    // The finger id is the slot's index, so it stays the same for the whole life of a touch and is
    // used again once the slot is free.
    for (int32_t i = 0; i < kMaxTouches; ++i) slots[i].record.fingerId = i;
  }
  TouchSlot slots[kMaxTouches];
  int32_t highWater = 0;           // slots 0 .. highWater - 1 are scanned
  int32_t untracked = 0;           // the touches since the last frame that found no free slot
  // Starts at 1 while a fresh slot's lastFrame is 0, so such a slot reads as not yet updated in
  // this frame.
  std::atomic<uint32_t> frame{1};  // read by the accelerometer's queue too
  TouchSlot published[kMaxTouches];
  int32_t publishedCount = 0;
  std::vector<const void*> ignoredViews;
  std::vector<const void*> rootCoordinateViews;
  TouchViewHooks hooks;
  int8_t forceTouch = -1;  // detected on first need
  bool mouseButtonDown[2] = {false, false};
  int32_t previousActiveCount = 0;
  float lastMousePosition[2] = {0, 0};
  void (*controllerUpdate)() = nullptr;
};

TouchState& State() {
  static TouchState state;
  return state;
}

// The accelerometer's samples arrive on a queue of their own; the touch frame is read there too.
struct AccelerationQueue {
  // Recursive because QueueAccelerationEvent calls ClearAccelerationEvents with the lock held; a
  // plain mutex would deadlock there.
  std::recursive_mutex mutex;
  AccelerationEvent events[kMaxAccelerationEvents];
  int32_t count = 0;
  float current[3] = {0, 0, 0};
  uint32_t lastQueueFrame = 0;
  // Negative until the first sample, which therefore gets a delta time of 0.
  double lastTime = -1.0;
};

AccelerationQueue& Acceleration() {
  static AccelerationQueue queue;
  return queue;
}

MotionReadings& Motion() {
  static MotionReadings readings;
  return readings;
}

bool IsFinished(int32_t phase) { return phase == kTouchEnded || phase == kTouchCancelled; }

bool Contains(const std::vector<const void*>& views, const void* view) {
  return std::find(views.begin(), views.end(), view) != views.end();
}

void Remove(std::vector<const void*>& views, const void* view) {
  views.erase(std::remove(views.begin(), views.end(), view), views.end());
}

// The hook's answer is cached, with -1 for not asked yet. Without a hook the answer is no.
bool ForceTouchAvailable(TouchState& state) {
  if (state.forceTouch < 0)
    state.forceTouch = state.hooks.forceTouchAvailable && state.hooks.forceTouchAvailable() ? 1 : 0;
  return state.forceTouch == 1;
}

// Clears what is gathered over a frame. The finger id, position and timestamp are kept, and the
// force falls back to 1 of 1 for touches that report none.
void ResetSlot(TouchSlot& slot, int32_t phase) {
  TouchRecord& record = slot.record;
  record.positionDelta[0] = record.positionDelta[1] = 0;
  record.timeDelta = 0;
  record.tapCount = 0;
  record.phase = phase;
  slot.pendingPhase = 0;
  record.force = record.maximumPossibleForce = 1.0f;
  record.altitudeAngle = record.azimuthAngle = 0;
}

// Matches by object identity, so `touch` must not be null: a free slot would match it. A slot
// whose end is held back is passed over, so if the same object begins again it gets a slot of its
// own.
TouchSlot* FindSlot(TouchState& state, const SystemTouch* touch) {
  for (int32_t i = 0; i < state.highWater; ++i) {
    TouchSlot& slot = state.slots[i];
    if (slot.touch.get() != touch || IsFinished(slot.pendingPhase)) continue;
    // A touch object that ended earlier in this frame gets a fresh slot.
    if (slot.lastFrame < state.frame || !IsFinished(slot.record.phase)) return &slot;
  }
  return nullptr;
}

// Takes the lowest free slot, hence the lowest free finger id. With slots 0 and 2 in use, slot 1
// is taken and highWater stays 3.
TouchSlot* TakeFreeSlot(TouchState& state, const SystemTouchRef& touch) {
  for (int32_t i = 0; i < kMaxTouches; ++i) {
    if (state.slots[i].touch) continue;
    state.slots[i].touch = touch;
    state.highWater = std::max(state.highWater, i + 1);
    return &state.slots[i];
  }
  return nullptr;
}

void PointInView(const TouchState& state, const float point[2], const void* from, const void* to, float out[2]) {
  out[0] = point[0];
  out[1] = point[1];
  // The hook converts `out` in place; without one the point is passed on unchanged.
  if (from != to && state.hooks.convertPoint) state.hooks.convertPoint(from, to, out);
}

// Folds one system touch into its slot. The first update in a frame starts the deltas from zero
// and later ones add to them, so several events between two frames become one record.
void MergeTouch(TouchState& state, const SystemTouchRef& touch) {
  const SystemTouch& t = *touch;
  if (Contains(state.ignoredViews, t.view)) return;
  TouchSlot* slot = FindSlot(state, &t);
  if (!slot) slot = TakeFreeSlot(state, touch);
  if (!slot) {
    // One line for the first; the rest of the frame's are counted in one line at its end, so a
    // flood of touches does not flood the log.
    if (state.untracked++ == 0) ErrorString("Out of free touches!");
    return;
  }
  TouchRecord& record = slot->record;
  const int32_t phase = t.phase;
  if (phase == kTouchBegan) {
    // Set before the time delta is worked out below, so a beginning touch has a delta of 0 instead
    // of the time since the slot's previous user.
    slot->lastTimestamp = t.timestamp;
    ResetSlot(*slot, phase);
  } else if (slot->lastFrame < state.frame) {
    ResetSlot(*slot, phase);
  } else if (phase == kTouchMoved) {
    // Only stationary becomes moved. A touch that begins and moves within one frame stays began,
    // so readers do not miss its start.
    if (record.phase == kTouchStationary) record.phase = kTouchMoved;
  } else if (IsFinished(phase)) {
    // An end in the same frame as the beginning is held back: began is published in this frame and
    // the end in the next. Otherwise a quick tap would show up as an end without a start.
    if (record.phase == kTouchBegan)
      slot->pendingPhase = phase;
    else
      record.phase = phase;
  }
  const void* reference = t.view;
  // Touches in these views are measured in the main view instead of their own.
  if (Contains(state.rootCoordinateViews, t.view) && state.hooks.mainView) reference = state.hooks.mainView();
  record.touchKind = t.type;
  float location[2], previous[2];
  PointInView(state, t.location, t.view, reference, location);
  PointInView(state, t.previousLocation, t.view, reference, previous);
  float position[2], previousPosition[2];
  ConvertTouchLocation(location, reference, position);
  ConvertTouchLocation(previous, reference, previousPosition);
  for (int32_t axis = 0; axis < 2; ++axis) {
    record.position[axis] = position[axis];
    record.rawPosition[axis] = location[axis];
    // The previous location goes through the same conversion, so the delta is in the units of the
    // position. Two moves of 5 and 3 within a frame add up to 8.
    record.positionDelta[axis] += position[axis] - previousPosition[axis];
  }
  record.majorRadius = t.majorRadius;
  record.majorRadiusTolerance = t.majorRadiusTolerance;
  record.tapCount = t.tapCount;
  // A timestamp earlier than the last one adds 0 rather than a negative time.
  record.timeDelta += float(std::max(0.0, t.timestamp - slot->lastTimestamp));
  slot->lastTimestamp = std::max(0.0, t.timestamp);
  slot->lastFrame = state.frame;
  // Type 2 brings its own force on every device; other touches keep the 1 from ResetSlot unless
  // force touch is available.
  if (t.type == 2 || ForceTouchAvailable(state)) {
    record.force = t.force;
    record.maximumPossibleForce = t.maximumPossibleForce;
  }
  record.timeDelta = std::max(0.0f, record.timeDelta);
}

void FreeSlot(TouchSlot& slot) { slot.touch.reset(); }

InputEvent MakeTouchMouseEvent(const TouchState& state, const InputManager& input, int32_t display) {
  InputEvent event(display);
  const Vector2f& mouse = input.GetMousePosition();
  const ScreenManager* screen = GetScreenManagerPtr();
  const float height = screen ? float(screen->GetHeight()) : 0.0f;
  event.mousePosition[0] = mouse.x;
  // The input manager's y runs from the bottom and the event's from the top: in a height of 1000,
  // y 300 becomes 700.
  event.mousePosition[1] = height - mouse.y;
  event.delta[0] = input.GetMouseDelta().x;
  event.delta[1] = input.GetMouseDelta().y;
  event.pressure = 1.0f;
  int32_t clicks = 1;
  // The click count is the highest tap count among the leading published touches, and at least 1.
  // EmulateMouseFromTouches has already set previousActiveCount to this frame's number, so with no
  // active finger it is 1.
  for (int32_t i = 0; i < state.previousActiveCount && i < state.publishedCount; ++i)
    clicks = std::max(clicks, state.published[i].record.tapCount);
  event.clickCount = clicks;
  return event;
}

void PostTouchMouseButtonEvent(const TouchState& state, const InputManager& input, InputEventQueue& queue,
                               int32_t display, int32_t button, bool down) {
  InputEvent event = MakeTouchMouseEvent(state, input, display);
  event.type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
  event.button = button;
  queue.Push(event);
  if (down) return;
  // A mouse-up far away, so that nothing stays hovered where the finger left.
  InputEvent away(display);
  away.type = InputEvent::kMouseUp;
  away.button = 0;
  away.mousePosition[0] = away.mousePosition[1] = FLT_MAX;
  queue.Push(away);
}

void PostTouchMouseEvents(TouchState& state, const InputManager& input, int32_t display, const bool down[3]) {
  InputEventQueue* queue = GetInputEventQueue();
  if (!queue) return;
  const Vector2f& delta = input.GetMouseDelta();
  // The squared length is compared, so movements up to 0.001 post nothing.
  if (delta.x * delta.x + delta.y * delta.y > 1e-06f) {
    InputEvent event = MakeTouchMouseEvent(state, input, display);
    event.type = InputEvent::kMouseMove;
    event.button = 0;
    // A drag needs the button held now and its press already posted. In the frame a finger lands,
    // a movement is therefore a plain move, followed by the mouse-down; button 0 wins when both
    // are held.
    if (down[0] && state.mouseButtonDown[0]) {
      event.type = InputEvent::kMouseDrag;
    } else if (down[1] && state.mouseButtonDown[1]) {
      event.type = InputEvent::kMouseDrag;
      event.button = 1;
    }
    queue->Push(event);
  }
  // mouseButtonDown records what the queue has been told, so each change is posted once. Without a
  // queue the function returns before this, and the change stays due. The third button gets no
  // events.
  for (int32_t i = 0; i < 2; ++i) {
    if (down[i] == state.mouseButtonDown[i]) continue;
    PostTouchMouseButtonEvent(state, input, *queue, display, i, down[i]);
    state.mouseButtonDown[i] = down[i];
  }
}

}  // namespace

void SetTouchViewHooks(const TouchViewHooks& hooks) {
  State().hooks = hooks;
  // The cached force touch answer came from the previous hooks, so it is asked for again.
  State().forceTouch = -1;
}

// Merges the changed touches first, then compares the table with `all`, the touches the system
// still knows. `all` has to be complete: a live slot missing from it is cancelled.
void ProcessTouches(const SystemTouchRef* changed, int32_t changedCount, const SystemTouchRef* all, int32_t allCount) {
  TouchState& state = State();
  for (int32_t i = 0; i < changedCount; ++i)
    if (changed[i]) MergeTouch(state, changed[i]);
  for (int32_t i = 0; i < state.highWater; ++i) {
    TouchSlot& slot = state.slots[i];
    // Slots already ending are left alone, as their end is on its way to the readers.
    if (!slot.touch || IsFinished(slot.record.phase) || IsFinished(slot.pendingPhase)) continue;
    bool present = false;
    for (int32_t j = 0; j < allCount && !present; ++j) present = all[j].get() == slot.touch.get();
    if (present) continue;
    slot.record.phase = kTouchCancelled;
    ErrorString("Stale touch detected!");
  }
}

void EngineOnTouchesBegan(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount) {
  ProcessTouches(touches, count, all, allCount);
}
void EngineOnTouchesMoved(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount) {
  ProcessTouches(touches, count, all, allCount);
}
void EngineOnTouchesEnded(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all, int32_t allCount) {
  ProcessTouches(touches, count, all, allCount);
}
void EngineOnTouchesCancelled(const SystemTouchRef* touches, int32_t count, const SystemTouchRef* all,
                              int32_t allCount) {
  ProcessTouches(touches, count, all, allCount);
}

// Closes the frame in a fixed order: slots without news are aged, the table is published, the
// frame number advances, finished slots are freed, and then the mouse and the controllers read the
// result. Freeing before publishing would hide each touch's end.
void UpdateTouchesForFrame() {
  TouchState& state = State();
  // MergeTouch has logged the first lost touch already, so with 5 lost this line reports 4 more.
  if (state.untracked > 1)
    ErrorString("Out of free touches! " + std::to_string(state.untracked - 1) +
                " more touches of the frame were not tracked either");
  state.untracked = 0;
  if (state.highWater == 0) {
    state.publishedCount = 0;
    for (int32_t i = 0; i < kMaxTouches; ++i) state.published[i].touch.reset();
    ++state.frame;
  } else {
    for (int32_t i = 0; i < state.highWater; ++i) {
      TouchSlot& slot = state.slots[i];
      // Slots updated in this frame already hold their phase, and a finished phase must not be
      // overwritten with stationary.
      if (!slot.touch || slot.lastFrame >= state.frame || IsFinished(slot.record.phase)) continue;
      if (IsFinished(slot.pendingPhase)) {
        // For a tap that began and ended in frame 7, frame 7 publishes began; in frame 8 the slot
        // has no newer update, so the held end is published and the slot is freed below.
        slot.record.phase = slot.pendingPhase;
        slot.pendingPhase = 0;
      } else {
        // Untouched since the last frame; the time delta keeps its value.
        slot.record.phase = kTouchStationary;
      }
      slot.record.positionDelta[0] = slot.record.positionDelta[1] = 0;
      slot.lastFrame = state.frame;
    }
    // The published table has no gaps, so an index in it is not a finger id: slots 0 and 2 become
    // entries 0 and 1.
    int32_t count = 0;
    for (int32_t i = 0; i < state.highWater; ++i)
      if (state.slots[i].touch) state.published[count++] = state.slots[i];
    // Drops the references left in entries that the last frame used and this one does not.
    for (int32_t i = count; i < state.publishedCount; ++i) state.published[i].touch.reset();
    state.publishedCount = count;
    ++state.frame;
    int32_t highWater = 0;
    for (int32_t i = 0; i < state.highWater; ++i) {
      TouchSlot& slot = state.slots[i];
      if (slot.touch && IsFinished(slot.record.phase)) FreeSlot(slot);
      // The mark falls back to just past the last slot in use, which keeps later scans short.
      if (slot.touch) highWater = i + 1;
    }
    state.highWater = highWater;
  }
  EmulateMouseFromTouches(0);
  if (state.controllerUpdate) state.controllerUpdate();
}

void SetTouchFrameControllerUpdate(void (*update)()) { State().controllerUpdate = update; }

// Empties both tables without publishing any ends. The frame number, the hooks and the registered
// views are kept.
void ResetTouches() {
  TouchState& state = State();
  state.highWater = 0;
  state.untracked = 0;
  for (int32_t i = 0; i < state.publishedCount; ++i) state.published[i].touch.reset();
  state.publishedCount = 0;
  for (int32_t i = 0; i < kMaxTouches; ++i) {
    TouchSlot& slot = state.slots[i];
    slot.record.fingerId = i;
    FreeSlot(slot);
    slot.lastFrame = 0;
    slot.record.phase = kTouchCancelled;
    slot.pendingPhase = 0;
  }
}

void InitTouchInput() {
  State().frame = 1;
  ResetTouches();
  ClearAccelerationEvents();
}

// Also forgets the emulated mouse, so a press from this session does not cause a mouse-up in the
// next. Hooks and registered views stay.
void ShutdownTouchInput() {
  TouchState& state = State();
  ResetTouches();
  ClearAccelerationEvents();
  state.mouseButtonDown[0] = state.mouseButtonDown[1] = false;
  state.previousActiveCount = 0;
  state.lastMousePosition[0] = state.lastMousePosition[1] = 0;
}

int32_t GetTouchCount() { return State().publishedCount; }

// The index is a place in the published table, not a finger id. Out of range, `touch` is left as
// it was.
bool GetTouch(int32_t index, TouchRecord& touch) {
  const TouchState& state = State();
  if (index < 0 || index >= state.publishedCount) return false;
  touch = state.published[index].record;
  return true;
}

int32_t GetActiveTouchCount() {
  const TouchState& state = State();
  int32_t active = 0;
  for (int32_t i = 0; i < state.publishedCount; ++i) {
    const TouchSlot& entry = state.published[i];
    // Records set through PublishTouches carry no system touch and are not counted here; neither
    // is touch kind 1.
    if (entry.touch && !IsFinished(entry.record.phase) && entry.record.touchKind != 1) ++active;
  }
  return active;
}

bool IsMultiTouchEnabled() {
  const TouchState& state = State();
  // Without a hook, multi-touch counts as enabled.
  return !state.hooks.multipleTouchEnabled || state.hooks.multipleTouchEnabled();
}

// Replaces the published table until the next UpdateTouchesForFrame and leaves the working slots
// alone. A null array empties the table, and records beyond kMaxTouches are dropped.
void PublishTouches(const TouchRecord* touches, int32_t count) {
  TouchState& state = State();
  for (int32_t i = 0; i < state.publishedCount; ++i) state.published[i].touch.reset();
  state.publishedCount = 0;
  for (int32_t i = 0; touches && i < count && i < kMaxTouches; ++i)
    state.published[state.publishedCount++].record = touches[i];
}

void RegisterTouchView(const void* view, int32_t kind) {
  TouchState& state = State();
  // Removed from both lists first, so a view is in one list at most, and once. A kind other than 0
  // or 1 thus just unregisters it.
  ForgetTouchView(view);
  if (kind == 1)
    state.rootCoordinateViews.push_back(view);
  else if (kind == 0)
    state.ignoredViews.push_back(view);
}

void ForgetTouchView(const void* view) {
  Remove(State().ignoredViews, view);
  Remove(State().rootCoordinateViews, view);
}

void ConvertTouchLocation(const float point[2], const void* view, float pixels[2]) {
  const TouchState& state = State();
  const ScreenManager* screen = GetScreenManagerPtr();
  const float width = screen ? float(screen->GetWidth()) : 0.0f;
  const float height = screen ? float(screen->GetHeight()) : 0.0f;
  float bounds[2] = {width, height};
  // The bounds are set again when the hook fails, since it may have written to them; the screen's
  // own size then gives a scale of 1.
  if (!state.hooks.boundsSize || !state.hooks.boundsSize(view, bounds)) {
    bounds[0] = width;
    bounds[1] = height;
  }
  pixels[0] = bounds[0] > 0 ? width * (point[0] / bounds[0]) : point[0];
  // Points run from the top and pixels from the bottom. On a 1000 x 2000 screen with a 500 x 1000
  // view, the point (100, 250) becomes (200, 1500). An empty bound would divide by zero, so the
  // coordinate passes through as it is.
  pixels[1] = bounds[1] > 0 ? height * (1.0f - point[1] / bounds[1]) : point[1];
}

void EmulateMouseFromTouches(int32_t display) {
  TouchState& state = State();
  InputManager* input = GetInputManager();
  if (!input) return;
  const int32_t active = GetActiveTouchCount();
  bool down[3];
  for (int32_t i = 0; i < 3; ++i) {
    // The number of active fingers selects the buttons: one finger holds button 0, two hold 0 and
    // 1, three hold all three.
    down[i] = i < active;
    if (!input->GetSimulateMouseWithTouches()) continue;
    const int32_t code = InputManager::KeyNameToCode("mouse 0") + i;
    if (i < active)
      input->SetKeyState(code, true);
    else if (i < state.previousActiveCount)
      input->SetKeyState(code, false);
  }
  // Updated after the loop, which compares with the last frame's number, and before the events,
  // whose click count reads the new one.
  state.previousActiveCount = active;
  float sum[2] = {0, 0};
  int32_t counted = 0;
  // Ending touches are included, so the mouse is still placed where the last finger lifted.
  for (int32_t i = 0; i < state.publishedCount; ++i) {
    const TouchRecord& record = state.published[i].record;
    if (record.touchKind == 1) continue;
    sum[0] += record.position[0];
    sum[1] += record.position[1];
    ++counted;
  }
  if (counted > 0) {
    const Vector2f mean(sum[0] / float(counted), sum[1] / float(counted));
    input->SetMousePosition(mean);
    // The delta is that of the mean, so a second finger makes it jump: from one finger at x 100 to
    // two at 100 and 300, the mean moves to 200 and the delta is 100.
    input->SetMouseDelta(Vector2f(mean.x - state.lastMousePosition[0], mean.y - state.lastMousePosition[1]));
    state.lastMousePosition[0] = mean.x;
    state.lastMousePosition[1] = mean.y;
  }
  PostTouchMouseEvents(state, *input, display, down);
}

const MotionReadings& GetMotionReadings() { return Motion(); }

namespace {
void Store3(float (&to)[3], float x, float y, float z) {
  to[0] = x;
  to[1] = y;
  to[2] = z;
}
}  // namespace

void StoreGyroRotationRate(float x, float y, float z) { Store3(Motion().rotationRate, x, y, z); }
void StoreUnbiasedRotationRate(float x, float y, float z) { Store3(Motion().unbiasedRotationRate, x, y, z); }
void StoreGravity(float x, float y, float z) { Store3(Motion().gravity, x, y, z); }
void StoreUserAcceleration(float x, float y, float z) { Store3(Motion().userAcceleration, x, y, z); }
void StoreAttitude(float x, float y, float z, float w) {
  float* attitude = Motion().attitude;
  attitude[0] = x;
  attitude[1] = y;
  attitude[2] = z;
  attitude[3] = w;
}

void ClearAccelerationEvents() {
  AccelerationQueue& queue = Acceleration();
  std::lock_guard<std::recursive_mutex> lock(queue.mutex);
  // The last time is kept, so the next sample's delta time still spans the clearing.
  queue.count = 0;
  queue.current[0] = queue.current[1] = queue.current[2] = 0;
}

void QueueAccelerationEvent(float x, float y, float z, double time) {
  AccelerationQueue& queue = Acceleration();
  const uint32_t frame = State().frame;
  std::lock_guard<std::recursive_mutex> lock(queue.mutex);
  // The first sample of a new touch frame discards the previous frame's. Samples at 1.00 and 1.01
  // in one frame are both kept, the second with a delta of 0.01.
  if (queue.lastQueueFrame != frame) ClearAccelerationEvents();
  const float deltaTime = queue.lastTime > 0 ? float(time - queue.lastTime) : 0.0f;
  // When the queue is full the event is dropped, but the current reading and the last time still
  // move on, so later deltas stay correct.
  if (queue.count < kMaxAccelerationEvents) {
    AccelerationEvent& event = queue.events[queue.count++];
    event.acceleration[0] = x;
    event.acceleration[1] = y;
    event.acceleration[2] = z;
    event.deltaTime = deltaTime;
  }
  queue.current[0] = x;
  queue.current[1] = y;
  queue.current[2] = z;
  queue.lastTime = time;
  queue.lastQueueFrame = frame;
}

void GetCurrentAcceleration(float acceleration[3]) {
  AccelerationQueue& queue = Acceleration();
  std::lock_guard<std::recursive_mutex> lock(queue.mutex);
  for (int32_t i = 0; i < 3; ++i) acceleration[i] = queue.current[i];
}

// Copies the oldest events first, up to the capacity, and leaves them queued, so several readers
// in a frame get the same events.
int32_t GetAccelerationEvents(AccelerationEvent* events, int32_t capacity) {
  AccelerationQueue& queue = Acceleration();
  std::lock_guard<std::recursive_mutex> lock(queue.mutex);
  const int32_t count = std::min(queue.count, capacity);
  for (int32_t i = 0; i < count; ++i) events[i] = queue.events[i];
  return count;
}

void SetJoystickAxisValue(int32_t joystick, int32_t axis, float value) {
  // Without an input manager the value is dropped, not kept for later.
  if (InputManager* input = GetInputManager()) input->SetJoystickAxis(joystick, axis, value);
}

void SetKeyCodeState(int32_t keyCode, bool down) {
  if (InputManager* input = GetInputManager()) input->SetKeyState(keyCode, down);
}
