/*
 * Fills the built-in shader block with time vectors and with constants chosen by the active colour
 * space. Frame times come from a registered query, or from a default ShaderFrameTimes when none is
 * set.
 */
#include "Runtime/Materials/BuiltinTimeValues.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/ShaderValues/ColorSpace.h"

namespace {
ShaderFrameTimesQuery s_FrameTimes = nullptr;

// The lower bound also keeps the reciprocals finite: a paused frame with dt = 0 gives 0.005 and 1
// / dt = 200.
float ClampDelta(float dt) { return std::clamp(dt, 0.005f, 0.2f); }
}  // namespace

void SetShaderFrameTimesQuery(ShaderFrameTimesQuery query) { s_FrameTimes = query; }

void SetBuiltinTimeAndColorSpaceValues(BuiltinShaderParamValues& block, float time) {
  const ShaderFrameTimes times = s_FrameTimes ? s_FrameTimes() : ShaderFrameTimes();
  // A negative time asks for the time since level load; zero counts as an explicit time.
  const float t = time >= 0.0f ? time : float(times.timeSinceLevelLoad);
  const float dt = ClampDelta(times.deltaTime), sdt = ClampDelta(times.smoothDeltaTime);
  constexpr float kPi = 3.1415927f;
  // t = 10 gives (0.5, 10, 20, 30).
  block.SetVectorParam(kShaderVecTime, Vector4f(t * 0.05f, t, 2.0f * t, 3.0f * t));
  block.SetVectorParam(kShaderVecSinTime, Vector4f(std::sin(t / 8), std::sin(t / 4), std::sin(t / 2), std::sin(t)));
  block.SetVectorParam(kShaderVecCosTime, Vector4f(std::cos(t / 8), std::cos(t / 4), std::cos(t / 2), std::cos(t)));
  // Wrapped at pi, so the values stay small however long the level runs: t = 2 gives 2t = 4,
  // stored as about 0.858.
  block.SetVectorParam(kShaderVecPiTime, Vector4f(std::fmod(t, kPi), std::fmod(2 * t, kPi), std::fmod(3 * t, kPi),
                                                  std::fmod(4 * t, kPi)));
  block.SetVectorParam(kShaderVecDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));

  if (GetActiveColorSpace() == kLinearColorSpace) {
    // 0.21404114 is the sRGB value 0.5 converted to linear, and 4.594794 below is 2 to the power
    // 2.2.
    block.SetVectorParam(kShaderVecColorSpaceGrey, Vector4f(0.21404114f, 0.21404114f, 0.21404114f, 0.5f));
    block.SetVectorParam(kShaderVecColorSpaceDouble, Vector4f(4.594794f, 4.594794f, 4.594794f, 2.0f));
    block.SetVectorParam(kShaderVecColorSpaceDielectricSpec,
                         Vector4f(0.039999984f, 0.039999984f, 0.039999984f, 1.0f - 0.04f));
    block.SetVectorParam(kShaderVecColorSpaceLuminance, Vector4f(0.0396819152f, 0.458021790f, 0.00609653955f, 1.0f));
  } else {
    block.SetVectorParam(kShaderVecColorSpaceGrey, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    block.SetVectorParam(kShaderVecColorSpaceDouble, Vector4f(2.0f, 2.0f, 2.0f, 2.0f));
    block.SetVectorParam(kShaderVecColorSpaceDielectricSpec,
                         Vector4f(0.2209163f, 0.2209163f, 0.2209163f, 1.0f - 0.2209163f));
    block.SetVectorParam(kShaderVecColorSpaceLuminance, Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
  }
}

// Writes to the main device's block; without a device it does nothing.
void SetBuiltinTimeAndColorSpaceValues(float time) {
  if (GfxDevice* device = GetMainGfxDevice()) SetBuiltinTimeAndColorSpaceValues(device->GetBuiltinParamValues(), time);
}
