#pragma once
// The pivot shift the grid and the table end their layout with.
#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "Managed/Engine/Transform.h"

namespace Tarq {

/// Moves every child of `parent` by (-dx, -dy): a child that springs has its target moved, the
/// others their local position.
inline void ShiftChildrenBy(VeltoEngine::Transform* parent, float dx, float dy) {
  const int32_t count = parent->get_childCount();
  for (int32_t i = 0; i < count; ++i) {
    VeltoEngine::Transform* t = parent->GetChild(i);
    SpringPosition* spring = t->get_gameObject()->GetComponentGeneric<SpringPosition>();
    if (VeltoEngine::Present(spring)) {
      spring->targetPosition.x -= dx;
      spring->targetPosition.y -= dy;
    } else {
      VeltoEngine::Vector3 pos = t->get_localPosition();
      pos.x -= dx;
      pos.y -= dy;
      t->set_localPosition(pos);
    }
  }
}

}  // namespace Tarq
