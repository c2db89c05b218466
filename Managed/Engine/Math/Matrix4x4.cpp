// Bodies of VeltoEngine.Matrix4x4 and the native side of its internal call.
#include "Managed/Engine/Math/Matrix4x4.h"

#include "Managed/Engine/TextFormat.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

// The internal call at the end of the file writes an engine matrix through a reference to the
// managed one, so the sizes must agree. Element order is not checked by this.
static_assert(sizeof(Matrix4x4) == sizeof(Matrix4x4f));

void Matrix4x4::RaiseBadIndex() { RaiseIndexOutOfRangeException("Invalid matrix index!"); }

// Applies the upper three rows first, then divides by w from the bottom row. A bottom row of (0,
// 0, 0, 1) gives w = 1 and the affine result; (0, 0, 1, 0) with z = 4 scales it by 0.25. A zero w
// is not tested for and yields infinities or NaN.
Vector3 Matrix4x4::TransformPointProjective(Vector3 p) {
  const Vector3 affine = TransformPointAffine(p);
  const float w = m33 + ((m30 * p.x + m31 * p.y) + m32 * p.z);
  const float s = 1.0f / w;
  return Vector3{affine.x * s, affine.y * s, affine.z * s};
}

// Compares column by column with Vector4's operator, while Equals uses Vector4::Equals, so each
// follows the rule of its Vector4 counterpart.
bool Matrix4x4::OperatorEqual(Matrix4x4 a, Matrix4x4 b) {
  for (int c = 0; c < 4; ++c)
    if (!Vector4::OperatorEqual(a.ColumnAt(c), b.ColumnAt(c))) return false;
  return true;
}

bool Matrix4x4::Equals(ManagedObject* other) {
  // The class must match exactly before unboxing, since the cast below reads the payload as a
  // matrix; null and other types are simply unequal.
  if (!other || other->m_Class != ClassOf<Matrix4x4>()) return false;
  Matrix4x4& o = *UnboxedValue<Matrix4x4>(other);
  for (int c = 0; c < 4; ++c) {
    // Boxing needs an address, hence the local copy of the column.
    Vector4 column = o.ColumnAt(c);
    if (!ColumnAt(c).Equals(RuntimeApi::Box(ClassOf<Vector4>(), &column))) return false;
  }
  return true;
}

// Each column is shifted differently before the XOR, so exchanging columns normally changes the
// hash. It has to stay in step with Equals.
int32_t Matrix4x4::GetHashCode() {
  return ColumnAt(0).GetHashCode() ^ (ColumnAt(1).GetHashCode() << 2) ^ (ColumnAt(2).GetHashCode() >> 2) ^
         (ColumnAt(3).GetHashCode() >> 1);
}

ManagedString* Matrix4x4::ToString() {
  // Filled row by row to match the numbering in the format text: row 1, column 2 lands at index 6.
  float rows[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) rows[4 * r + c] = Get(r, c);
  return TextFormat::FormatFloats(
      "{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n"
      "{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
      rows, 16);
}

}  // namespace VeltoEngine

namespace {
// The quaternion's rotation (not normalised) with columns 0..2 scaled, translation in column 3.
void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale,
                                        Matrix4x4f& out) {
  out.SetTranslationRotationScale(position, rotation, scale);
}
}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Matrix4x4::INTERNAL_CALL_TRS", Matrix4x4_CUSTOM_INTERNAL_CALL_TRS);
