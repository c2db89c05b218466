#pragma once
// The touches the platform layer publishes for the coming frame, as the managed Touch value
// lays them out (the scripting interface copies a record whole). This host has no touch
// screen: the table stays empty unless the host (or a test) publishes touches. Main thread.

#include <cstdint>

/// One touch: finger id, position, raw position, position delta (x, y floats each), time
/// delta, tap count and phase (0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled).
struct TouchRecord {
  int32_t fingerId = 0;
  float position[2] = {0, 0};
  float rawPosition[2] = {0, 0};
  float positionDelta[2] = {0, 0};
  float timeDelta = 0;
  int32_t tapCount = 0;
  int32_t phase = 0;
};

constexpr int32_t kMaxPublishedTouches = 32;

int32_t GetTouchCount();
/// Copies touch `index`; false beyond the count.
bool GetTouch(int32_t index, TouchRecord& touch);
bool IsMultiTouchEnabled();
void SetMultiTouchEnabled(bool enabled);
/// Replaces the published touches (at most kMaxPublishedTouches are kept).
void PublishTouches(const TouchRecord* touches, int32_t count);
/// Resets the touches (the shutdown of touch input).
void ShutdownTouchInput();
/// A mouse is never reported on this platform.
inline bool ReturnFalseMousePresent() { return false; }
