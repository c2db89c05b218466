#pragma once
// The argument of the built-in root-motion message ("OnAnimatorMoveBuiltin", kind 100006): the
// animator's position change and new rotation for the step, how much of gravity the motion
// keeps, and whether a receiver has already applied it.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

struct RootMotionData {
  Vector3f deltaPosition = Vector3f(0, 0, 0);
  Quaternionf rotation = Quaternionf::identity();
  float gravityWeight = 0.0f;
  bool handled = false;
};
