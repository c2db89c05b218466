#pragma once
// The built-in time and colour-space values every camera's shader set-up writes into the
// device's block of built-in values.

#include <cstdint>

class BuiltinShaderParamValues;

/// The clocks the time values read: seconds since the last scene load, the frame's delta
/// time and its smoothed form. The player installs the time manager's; without one all are 0.
struct ShaderFrameTimes {
  double timeSinceLevelLoad = 0.0;
  float deltaTime = 0.0f;
  float smoothDeltaTime = 0.0f;
};
using ShaderFrameTimesQuery = ShaderFrameTimes (*)();
void SetShaderFrameTimesQuery(ShaderFrameTimesQuery query);

/// Writes "_Time", "_SinTime", "_CosTime", "_PiTime", "velto_DeltaTime" (delta times clamped to
/// 0.005..0.2) and the colour-space constants of the active colour space. A time of 0 or more
/// is used as given; a negative time means the time since the last scene load.
void SetBuiltinTimeAndColorSpaceValues(BuiltinShaderParamValues& block, float time);
/// The same on the main device's block (nothing without a device).
void SetBuiltinTimeAndColorSpaceValues(float time);
