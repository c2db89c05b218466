#pragma once
// The vertex record of laid-out text, shared with the canvas and the managed UI.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

struct UIVertex {
  Vector3f position{0.0f, 0.0f, 0.0f};
  Vector3f normal{0.0f, 0.0f, -1.0f};
  ColorRGBA32 color{255, 255, 255, 255};
  Vector2f uv0{0.0f, 0.0f};
  Vector2f uv1{0.0f, 0.0f};
  Vector4f tangent{1.0f, 0.0f, 0.0f, -1.0f};
};
static_assert(sizeof(UIVertex) == 60, "UIVertex is a plain 60-byte record");
