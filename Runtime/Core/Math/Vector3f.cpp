/*
 * Normalises by dividing through the largest component before squaring, so the squares stay at or
 * below one, and derives the inverse length from the two factors the main routine returns.
 */
#include "Runtime/Core/Math/Vector3f.h"

namespace {
constexpr float kRobustZero = 1e-5f;

float CutSmall(float value) { return std::fabs(value) <= kRobustZero ? 0.0f : value; }
}  // namespace

Vector3f NormalizeRobust(const Vector3f& v, float& outScale, float& outLargest) {
  const Vector3f c(CutSmall(v.x), CutSmall(v.y), CutSmall(v.z));
  const float ax = std::fabs(c.x), ay = std::fabs(c.y), az = std::fabs(c.z);

  // Index of the largest component, and the two others in cyclic order.
  int picked;
  if (ay <= ax && az <= ax)
    picked = 0;
  else if (az <= ay)
    picked = 1;
  else
    picked = 2;

  const float largest = std::fabs(c[picked]);
  // Ties go to the lower index, so an all-zero vector can only arrive here with picked 0.
  if (picked == 0 && largest <= 0.0f) {
    outScale = 0.0f;
    outLargest = 1.0f;
    return Vector3f(0.0f, 1.0f, 0.0f);
  }

  const int i1 = (picked + 1) % 3, i2 = (picked + 2) % 3;
  // For (3, 0, -4) largest is 4, the ratios are 0 and 0.75 and s is 0.8, giving (0.6, 0, -0.8); s
  // / largest is 0.2, the inverse of length 5.
  const float a = c[i1] / largest, b = c[i2] / largest;
  const float s = 1.0f / std::sqrt(a * a + b * b + 1.0f);

  Vector3f result;
  result[picked] = c[picked] < 0.0f ? -s : s;
  result[i1] = a * s;
  result[i2] = b * s;
  outScale = s;
  outLargest = largest;
  return result;
}

Vector3f NormalizeRobustInvLength(const Vector3f& v, float& outInvLength) {
  float scale, largest;
  const Vector3f result = NormalizeRobust(v, scale, largest);
  outInvLength = scale / largest;
  return result;
}
