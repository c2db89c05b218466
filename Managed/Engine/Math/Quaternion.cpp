// Bodies of VeltoEngine.Quaternion and the native side of its internal calls, which run over
// the engine's quaternion math with the value crossing as its four floats.
#include "Managed/Engine/Math/Quaternion.h"

#include "Managed/Engine/TextFormat.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Scripting/InternalCalls.h"

namespace VeltoEngine {

static_assert(sizeof(Quaternion) == sizeof(Quaternionf) && sizeof(Vector3) == sizeof(Vector3f));

ManagedString* Quaternion::ToString() { return TextFormat::FormatFloats(Vector4::kTextFormat, &x, 4); }

}  // namespace VeltoEngine

namespace {
// t clamped to [0, 1]; the shorter arc, blended linearly (and renormalised) when close.
void Quaternion_CUSTOM_INTERNAL_CALL_Slerp(const Quaternionf& a, const Quaternionf& b, float t, Quaternionf& out) {
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  out = QuaternionSlerp(a, b, t);
}

// The conjugate over the squared length, so that q * Inverse(q) is the identity for any
// non-zero q; the zero quaternion gives its conjugate (zero) instead of NaN.
void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf& q, Quaternionf& out) {
  const float lengthSquared = SqrMagnitude(q);
  out = lengthSquared > 0.0f ? Inverse(q) : Conjugate(q);
}

// Normalised first (below length 1e-5 the identity); z applied first, then x, then y.
void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf& q, Vector3f& out) {
  out = QuaternionToEuler(NormalizeSafe(q), kOrderZXY);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f& euler, Quaternionf& out) {
  out = EulerToQuaternion(euler, kOrderZXY);
}
}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Quaternion::INTERNAL_CALL_Slerp", Quaternion_CUSTOM_INTERNAL_CALL_Slerp);
VELTO_INTERNAL_CALL("VeltoEngine.Quaternion::INTERNAL_CALL_Inverse", Quaternion_CUSTOM_INTERNAL_CALL_Inverse);
VELTO_INTERNAL_CALL("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
                    Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad);
VELTO_INTERNAL_CALL("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                    Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad);
