/*
 * Turns muscle values into joint quaternions and back. The forward path scales muscles by the
 * limits into angles, takes half-angle tangents, combines them by rotation mode and wraps the
 * result in the pre- and post-rotation. The inverse undoes these steps in reverse order, so a
 * change to one direction needs its counterpart in the other. The node functions look up the axes
 * first and use raw tangents when there are none.
 */
#include "Runtime/Animation/Kinevra/MuscleRotation.h"

#include <cmath>

namespace kinevra {

using namespace math;

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Just short of π/2, where the tangent has its pole, so a half-turn joint angle still yields a
// large finite tangent.
constexpr float kHalfAngleLimit = 1.5707954f;
constexpr float kZeroW = 1e-6f;

float ComponentAt(float4 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
void SetComponent(float4& v, int i, float value) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = value; }

// −1 maps to the minimum, +1 to the maximum, linearly through 0; a limit of the wrong sign
// passes the value through, a limit of 0 freezes the direction.
float MuscleToAngle(float m, float minimum, float maximum) {
  if (m >= 0.0f) return maximum > 0.0f ? m * maximum : (maximum < 0.0f ? m : 0.0f);
  // Negating m keeps the sign of the limit: m = -0.5 with minimum -0.8 gives 0.5 · -0.8 = -0.4.
  return minimum < 0.0f ? -m * minimum : (minimum > 0.0f ? m : 0.0f);
}
float AngleToMuscle(float angle, float minimum, float maximum) {
  // Undoes the scaling: -0.4 with minimum -0.8 gives 0.4 / -0.8 = -0.5. A zero limit returns 0, so
  // a frozen direction does not survive a round trip.
  if (angle < 0.0f) return minimum < 0.0f ? -angle / minimum : (minimum > 0.0f ? angle : 0.0f);
  return maximum > 0.0f ? angle / maximum : (maximum < 0.0f ? angle : 0.0f);
}

// Brings an angle within half a turn of zero. It works on the magnitude and restores the sign
// afterwards, because fmod keeps the sign of its dividend: 3.5 becomes about -2.783 and -3.5 about
// 2.783.
float Wrap(float angle) {
  const float wrapped = std::fmod(std::fabs(angle) + kPi, kTwoPi) - kPi;
  return angle < 0.0f ? -wrapped : wrapped;
}

float SafeW(float w) { return w == 0.0f ? kZeroW : w; }

// Rotation by `angle` radians about axis `a` (0 x, 1 y, 2 z).
float4 AxisRotation(int a, float angle) {
  const float s = Sin(0.5f * angle), c = Cos(0.5f * angle);
  float4 q{0.0f, 0.0f, 0.0f, c};
  SetComponent(q, a, s);
  return q;
}

// The Euler angles of r for the forward order qz ⊗ qy ⊗ qx.
float4 EulerAngles(float4 r) {
  const float x = r.x, y = r.y, z = r.z, w = r.w;
  const float term = 2.0f * (x * z - w * y);
  // The term is minus the sine of the y angle. Rounding can push it slightly past ±1, where Asin
  // would take the root of a negative number, hence the clamp.
  float4 angles{0.0f, -Asin(Clamp(term, -1.0f, 1.0f)), 0.0f, 0.0f};
  if (term * term < 0.99999595f) {
    angles.x = Atan2(2.0f * (y * z + w * x), w * w - x * x - y * y + z * z);
    angles.z = Atan2(2.0f * (x * y + w * z), w * w + x * x - y * y - z * z);
  } else {  // gimbal lock
    // With y near ±90° both arguments of the atan2 calls above approach zero and x and z turn
    // about the same line. z stays 0 and x takes the whole remaining rotation.
    const float a = 2.0f * z * x, b = 2.0f * y * w, e = 2.0f * x * y, f = 2.0f * z * w;
    angles.x = Atan2(2.0f * (a * f + b * e), b * b + f * f - a * a - e * e);
  }
  return angles;
}
}  // namespace

float HalfAngleTangent(float angle) { return Tan(Clamp(Wrap(angle) * 0.5f, -kHalfAngleLimit, kHalfAngleLimit)); }

float4 AxesMusclesToRotation(const SkeletonAxes& axes, float4 m) {
  float4 angles{0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i)
    SetComponent(angles, i,
                 MuscleToAngle(ComponentAt(m, i), ComponentAt(axes.m_AngleMin, i), ComponentAt(axes.m_AngleMax, i)));
  float4 r;
  if (axes.m_RotationMode == 3) {
    // Euler angles: scaled by the limits as the inverse divides by them, no wrap, tangent or sign.
    r = QuatMul(QuatMul(AxisRotation(2, angles.z), AxisRotation(1, angles.y)), AxisRotation(0, angles.x));
  } else {
    float4 t{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
      const float tangent = HalfAngleTangent(ComponentAt(angles, i));
      SetComponent(t, i, ComponentAt(axes.m_AxisSign, i) < 0.0f ? -tangent : tangent);
    }
    // Modes 1 and 2 are the products of swing (0, t.y, t.z, 1) and twist (t.x, 0, 0, 1) multiplied
    // out, which leaves w at 1.
    switch (axes.m_RotationMode) {
      case 1: r = Normalize(F4(t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f)); break;  // swing ⊗ twist
      case 2: r = Normalize(F4(t.x, t.y - t.x * t.z, t.z + t.x * t.y, 1.0f)); break;  // twist ⊗ swing
      default: r = Normalize(F4(t.x, t.y, t.z, 1.0f)); break;
    }
  }
  return Normalize(QuatMul(QuatMul(axes.m_PreRotation, r), QuatConj(axes.m_PostRotation)));
}

float4 AxesRotationToMuscles(const SkeletonAxes& axes, float4 q) {
  const float4 r = Normalize(QuatMul(QuatMul(QuatConj(axes.m_PreRotation), q), axes.m_PostRotation));
  float4 angles{0.0f, 0.0f, 0.0f, 0.0f};
  if (axes.m_RotationMode == 3) {
    angles = EulerAngles(r);
  } else {
    // Dividing by w recovers the tangents and gives the same result for q and -q.
    const float w = SafeW(r.w);
    const float4 h{r.x / w, r.y / w, r.z / w, 0.0f};
    float4 t = h;
    // Solves the mode's two swing equations, whose determinant 1 + h.x² is never zero. In mode 1,
    // t = (1, 2, 3) was combined to h = (1, 5, 1), and (5 - 1) / 2 = 2 and (1 + 5) / 2 = 3 restore
    // it.
    const float twist = 1.0f + h.x * h.x;
    if (axes.m_RotationMode == 1)
      t = F4(h.x, (h.y - h.x * h.z) / twist, (h.z + h.x * h.y) / twist, 0.0f);
    else if (axes.m_RotationMode == 2)
      t = F4(h.x, (h.y + h.x * h.z) / twist, (h.z - h.x * h.y) / twist, 0.0f);
    for (int i = 0; i < 3; ++i) {
      const float tangent = ComponentAt(axes.m_AxisSign, i) < 0.0f ? -ComponentAt(t, i) : ComponentAt(t, i);
      SetComponent(angles, i, 2.0f * std::atan(tangent));
    }
  }
  float4 m{0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i)
    SetComponent(
        m, i, AngleToMuscle(ComponentAt(angles, i), ComponentAt(axes.m_AngleMin, i), ComponentAt(axes.m_AngleMax, i)));
  return m;
}

const SkeletonAxes* NodeAxes(const SkeletonConstant* skeleton, int32_t node) {
  if (node < 0 || uint32_t(node) >= skeleton->m_NodeCount) return nullptr;
  const int32_t index = skeleton->m_Nodes[size_t(node)].m_AxesIndex;
  return index >= 0 && uint32_t(index) < skeleton->m_AxesCount ? &skeleton->m_AxesArray[size_t(index)] : nullptr;
}

namespace {
// The image of (1, 0, 0) under q, which must have unit length.
float4 XAxis(float4 q) {
  return F4(2.0f * (q.x * q.x + q.w * q.w - 0.5f), 2.0f * (q.x * q.y + q.z * q.w), 2.0f * (q.x * q.z - q.y * q.w),
            0.0f);
}
}  // namespace

void MusclesToRotation(const SkeletonConstant* skeleton, SkeletonPose* localPose, float4 muscles, int32_t node) {
  // The node must be a valid index into the pose; NodeAxes tolerates others, but this access does
  // not check.
  TransformX& x = localPose->m_X[size_t(node)];
  const SkeletonAxes* axes = NodeAxes(skeleton, node);
  x.q = axes ? AxesMusclesToRotation(*axes, muscles) : Normalize(F4(muscles.x, muscles.y, muscles.z, 1.0f));
}

float4 RotationToMuscles(const SkeletonConstant* skeleton, const SkeletonPose* localPose, int32_t node) {
  const float4 q = localPose->m_X[size_t(node)].q;
  const SkeletonAxes* axes = NodeAxes(skeleton, node);
  if (!axes) {
    const float w = SafeW(q.w);
    return F4(q.x / w, q.y / w, q.z / w, 0.0f);
  }
  return AxesRotationToMuscles(*axes, q);
}

void KeepTwistAxis(const SkeletonConstant* skeleton, float4 oldRotation, float4& rotation, int32_t node) {
  const SkeletonAxes* axes = NodeAxes(skeleton, node);
  if (!axes) return;
  // Multiplying by the post-rotation cancels its conjugate in the local rotation, leaving pre ⊗ r,
  // whose x axis is the joint's twist axis.
  const float4 was = XAxis(QuatMul(oldRotation, axes->m_PostRotation));
  const float4 now = XAxis(QuatMul(rotation, axes->m_PostRotation));
  rotation = Normalize(QuatMul(ShortestArc(now, was), rotation));
}

}  // namespace kinevra
