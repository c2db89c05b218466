#pragma once
// Clip time from a player's normalised time, and the generic values of one clip: samples
// written into value slots through the clip's binding, with the clip's boundary values, the
// additive reference subtraction and the seamless loop.

#include <cstdint>

#include "Runtime/Animation/Kinevra/ClipCurves.h"

namespace kinevra {

struct ClipSampleInput {
  float m_Time = 0.0f;
  float m_PreviousTime = 0.0f;
  int32_t m_TargetIndex = 0;
  float m_TargetTime = 1.0f;
  float m_Direction = 1.0f;
  bool m_Mirror = false;
  float m_CycleOffset = 0.0f;
};

/// Per value slot of a value array's shape, the index of the slot's first curve or -1.
struct ClipValueBinding {
  uint32_t m_PositionCount = 0;
  const int16_t* m_PositionCurves = nullptr;
  uint32_t m_QuaternionCount = 0;
  const int16_t* m_RotationCurves = nullptr;
  const int16_t* m_EulerCurves = nullptr;
  const int16_t* m_RotationOrders = nullptr;
  uint32_t m_ScaleCount = 0;
  const int16_t* m_ScaleCurves = nullptr;
  uint32_t m_FloatCount = 0;
  const int16_t* m_FloatCurves = nullptr;
  uint32_t m_IntCount = 0;
  const int16_t* m_IntCurves = nullptr;
  /// Records whose first 32-bit word is the int value, `m_ObjectCount` of them.
  const uint8_t* m_ObjectTable = nullptr;
  uint32_t m_ObjectCount = 0;
};

/// Sign vectors A and B of the six rotation orders (x, y, z, w each).
const math::float4* RotationOrderSigns(int order);
/// Euler angles in degrees to a quaternion with the fixed polynomial sine and cosine.
math::float4 EulerToQuaternion(math::float4 degrees, int order);

/// Returns the clip time; stores the cycle position and the integral part of the shifted time.
float ComputeClipTime(bool looping, float& cyclePosition, float& integralPart, bool negative, float t, float start,
                      float stop, float cycleOffset, float direction);

void BindClipValues(const ValueArray* defaults, const ClipConstant& clip, const CurveSampleBuffer& samples,
                    const ClipValueBinding& binding, uint32_t objectStride, ValueArray* out, ValueArrayMask* mask,
                    bool unboundFlag);
void CopyMaskedDefaults(const ValueArray* defaults, ValueArray* out, const ValueArrayMask* mask);
void GetClipBoundaryValues(const ClipConstant& clip, const ClipValueBinding& binding, const ValueArrayMask* mask,
                           ValueArray* start, ValueArray* stop, ValueArray* reference);
void SubtractReferenceValues(const ValueArray* reference, ValueArray* values, const ValueArrayMask* mask);
void ApplySeamlessLoopToValues(const ValueArray* start, const ValueArray* stop, ValueArray* values,
                               const ValueArrayMask* mask, float cyclePosition);

}  // namespace kinevra
