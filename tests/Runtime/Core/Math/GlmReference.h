#pragma once
// glm as the independent reference for the math tests: conversions and a tolerant comparison.
// glm stores matrices column-major like Matrix4x4f, so the sixteen floats map one to one.

#define GLM_ENABLE_EXPERIMENTAL
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"

inline glm::mat4 ToGlm(const Matrix4x4f& m) { return glm::make_mat4(m.m_Data); }
inline glm::mat3 ToGlm(const Matrix3x3f& m) { return glm::make_mat3(m.m_Data); }
inline glm::quat ToGlm(const Quaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); }  // glm takes w first

inline Matrix4x4f FromGlm(const glm::mat4& m) { return Matrix4x4f(glm::value_ptr(m)); }

// Every element within tolerance * max(1, |expected|): absolute near zero, relative for large
// entries such as the depth terms of a projection.
inline ::testing::AssertionResult ElementsNear(const float* actual, const float* expected, int count, float tolerance) {
  for (int i = 0; i < count; ++i) {
    const float bound = tolerance * std::fmax(1.0f, std::fabs(expected[i]));
    if (!(std::fabs(actual[i] - expected[i]) <= bound))
      return ::testing::AssertionFailure() << "element " << i << ": " << actual[i] << " vs expected " << expected[i]
                                           << " (tolerance " << bound << ")";
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatricesNear(const Matrix4x4f& actual, const glm::mat4& expected, float tolerance) {
  return ElementsNear(actual.m_Data, glm::value_ptr(expected), 16, tolerance);
}
inline ::testing::AssertionResult MatricesNear(const Matrix3x3f& actual, const glm::mat3& expected, float tolerance) {
  return ElementsNear(actual.m_Data, glm::value_ptr(expected), 9, tolerance);
}

// Same rotation: q and -q are equal.
inline ::testing::AssertionResult SameRotation(const Quaternionf& actual, const Quaternionf& expected,
                                               float tolerance) {
  const float sign = Dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
  const Quaternionf e = expected * sign;
  return ElementsNear(actual.GetPtr(), e.GetPtr(), 4, tolerance);
}
