/*
 * Answers questions about one gesture from its position and swipe vector: a world point through
 * the main camera, a swipe angle in degrees, and rectangle tests. GuiRectToScreen flips top-down
 * GUI rectangles into the bottom-up pixels that positions use.
 */
#include "Game/Toolkits/Touch/Gesture.h"

#include <cmath>

namespace TouchKit {
namespace VE = VeltoEngine;

VE::Vector3 Gesture::GetWorldPoint(float z, bool worldZ) {
  VE::Camera* camera = VE::Camera::get_main();
  if (!VE::Object::ImplicitToBool(camera)) RuntimeApi::RaiseNullReferenceException("there is no main camera");
  float distance = z;
  if (worldZ) distance = z - camera->get_transform()->get_position().z;
  return camera->ScreenToWorldPoint(VE::Vector3{position.x, position.y, distance});
}

float Gesture::GetSwipeAngle() {
  const VE::Vector2 n = swipeVector.Normalized();
  const float radians = std::atan2(n.y, n.x);
  return radians * 57.29578f;
}

VE::Rect Gesture::GuiRectToScreen(VE::Rect rect) {
  const float screenHeight = float(VE::Screen::get_height());
  // The result's y is the lower edge: on a 600-high screen, y 100 and height 50 give 600 - 100 -
  // 50 = 450.
  return VE::Rect{rect.x, (screenHeight - rect.y) - rect.height, rect.width, rect.height};
}

bool Gesture::ScreenRectContains(VE::Rect rect, bool guiRect) {
  if (guiRect) rect = GuiRectToScreen(rect);
  return rect.Contains(position);
}

VE::Vector2 Gesture::GetScreenFraction() {
  const float width = float(VE::Screen::get_width());
  const float height = float(VE::Screen::get_height());
  const float xScale = 100.0f / width;
  const float yScale = 100.0f / height;
  const float x = position.x * xScale;
  const float y = position.y * yScale;
  return VE::Vector2{x / 100.0f, y / 100.0f};
}
}  // namespace TouchKit
