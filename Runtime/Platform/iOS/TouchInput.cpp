#include "Runtime/Platform/iOS/TouchInput.h"

namespace {

struct TrackedTouch {
  TouchRecord record;
  double lastTime = 0;
};

struct TouchTable {
  TouchRecord touches[kMaxPublishedTouches];
  int32_t count = 0;
  bool multiTouch = true;
  TrackedTouch tracked[kMaxPublishedTouches];
  int32_t trackedCount = 0;
};

constexpr int32_t kPhaseBegan = 0;
constexpr int32_t kPhaseStationary = 2;
constexpr int32_t kPhaseEnded = 3;
constexpr int32_t kPhaseCanceled = 4;

TouchTable& Table() {
  static TouchTable table;
  return table;
}

}  // namespace

int32_t GetTouchCount() { return Table().count; }

bool GetTouch(int32_t index, TouchRecord& touch) {
  const TouchTable& table = Table();
  if (index < 0 || index >= table.count) return false;
  touch = table.touches[index];
  return true;
}

bool IsMultiTouchEnabled() { return Table().multiTouch; }
void SetMultiTouchEnabled(bool enabled) { Table().multiTouch = enabled; }

void PublishTouches(const TouchRecord* touches, int32_t count) {
  TouchTable& table = Table();
  table.count = 0;
  for (int32_t i = 0; touches && i < count && i < kMaxPublishedTouches; ++i) table.touches[table.count++] = touches[i];
}

bool TrackTouch(int32_t fingerId, int32_t phase, float x, float y, double time) {
  TouchTable& table = Table();
  if (phase < kPhaseBegan || phase > kPhaseCanceled) return false;
  TrackedTouch* touch = nullptr;
  for (int32_t i = 0; i < table.trackedCount; ++i)
    if (table.tracked[i].record.fingerId == fingerId) touch = &table.tracked[i];
  if (phase == kPhaseBegan) {
    if (!touch) {
      if (table.trackedCount == kMaxPublishedTouches) return false;
      touch = &table.tracked[table.trackedCount++];
    }
    *touch = TrackedTouch{};
    touch->record.fingerId = fingerId;
    touch->record.position[0] = touch->record.rawPosition[0] = x;
    touch->record.position[1] = touch->record.rawPosition[1] = y;
    touch->record.tapCount = 1;
    touch->record.phase = kPhaseBegan;
    touch->lastTime = time;
    return true;
  }
  if (!touch) return false;
  TouchRecord& record = touch->record;
  record.positionDelta[0] += x - record.position[0];
  record.positionDelta[1] += y - record.position[1];
  record.position[0] = record.rawPosition[0] = x;
  record.position[1] = record.rawPosition[1] = y;
  if (time > touch->lastTime) record.timeDelta += float(time - touch->lastTime);
  touch->lastTime = time;
  // A touch that began this frame stays "began" through moves until it is published.
  if (record.phase != kPhaseBegan || phase >= kPhaseEnded) record.phase = phase;
  return true;
}

void PublishTrackedTouches() {
  TouchTable& table = Table();
  table.count = 0;
  int32_t kept = 0;
  for (int32_t i = 0; i < table.trackedCount; ++i) {
    TrackedTouch touch = table.tracked[i];
    table.touches[table.count++] = touch.record;
    if (touch.record.phase == kPhaseEnded || touch.record.phase == kPhaseCanceled) continue;
    touch.record.phase = kPhaseStationary;
    touch.record.positionDelta[0] = touch.record.positionDelta[1] = 0;
    touch.record.timeDelta = 0;
    table.tracked[kept++] = touch;
  }
  table.trackedCount = kept;
}

void ShutdownTouchInput() {
  Table().count = 0;
  Table().trackedCount = 0;
}
