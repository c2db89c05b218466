#pragma once
// The touches the platform layer publishes for the coming frame, as the managed Touch value
// lays them out (the scripting interface copies a record whole). This host has no touch
// screen: the table stays empty unless the host (or a test) publishes touches. Main thread.

#include <cstdint>

/// One touch (68 bytes): finger id, position (pixels, origin bottom-left), raw position (view
/// points), position delta (x, y floats each), time delta, tap count, phase (0 began, 1 moved,
/// 2 stationary, 3 ended, 4 cancelled), kind (0 direct, 1 indirect, 2 stylus), pressure and its
/// largest value (1 when not reported), contact radius and its tolerance, and the stylus's
/// altitude and azimuth angles (0 for fingers).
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

constexpr int32_t kMaxPublishedTouches = 32;

int32_t GetTouchCount();
/// Copies touch `index`; false beyond the count.
bool GetTouch(int32_t index, TouchRecord& touch);
bool IsMultiTouchEnabled();
void SetMultiTouchEnabled(bool enabled);
/// Replaces the published touches (at most kMaxPublishedTouches are kept).
void PublishTouches(const TouchRecord* touches, int32_t count);
/// Records a change of a finger the system reported: phase 0 began, 1 moved, 2 stationary, 3
/// ended, 4 cancelled; position in screen pixels (origin bottom-left), also kept as the raw
/// position; the time in seconds. A touch that began gets tap count 1 and zero deltas; moves
/// sum their deltas until the next publication. A change of an unknown finger other than a
/// beginning is ignored; false then, or beyond kMaxPublishedTouches fingers.
bool TrackTouch(int32_t fingerId, int32_t phase, float x, float y, double time);
/// Publishes the tracked touches for the coming frame (an empty table without any), then ages
/// them: ended and cancelled ones are dropped, the others become stationary with zero deltas.
void PublishTrackedTouches();
/// Resets the touches (the shutdown of touch input).
void ShutdownTouchInput();
/// A mouse is never reported on this platform.
inline bool ReturnFalseMousePresent() { return false; }
