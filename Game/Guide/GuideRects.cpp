/*
 * Measures widgets as axis-aligned boxes in the space of a given transform, one at a time or
 * joined over everything visible under an object.
 */
#include "Game/Guide/GuideRects.h"

#include <cmath>

#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"

namespace Game::guide_rects {
namespace VE = VeltoEngine;

bool Shown(VE::Component* component) {
  return VE::Present(component) && component->get_gameObject()->get_activeInHierarchy();
}

GuideRect RectIn(Tarq::UIWidget* widget, VE::Transform* space) {
  ManagedArrayOf<VE::Vector3>* corners = widget->GetWorldCorners();
  // Starts inside out so that the first corner replaces every bound; corners from (0, 0) to (20,
  // 10) end as 0, 0, 20, 10.
  GuideRect box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (int32_t i = 0; i < corners->Length(); ++i) {
    const VE::Vector3 p = space->InverseTransformPoint((*corners)[size_t(i)]);
    box.Add({p.x, p.y, p.x, p.y});
  }
  return box;
}

bool UnionOf(VE::GameObject* object, VE::Transform* space, GuideRect& out) {
  if (!VE::Present(object) || !object->get_activeInHierarchy()) return false;
  ManagedArrayOf<Tarq::UIWidget*>* widgets = object->GetComponentsInChildrenGeneric<Tarq::UIWidget>(false);
  bool any = false;
  for (int32_t i = 0; widgets && i < widgets->Length(); ++i) {
    Tarq::UIWidget* widget = (*widgets)[size_t(i)];
    // An empty widget would still stretch the union to its position.
    if (!Shown(widget) || widget->GetWidth() <= 0 || widget->GetHeight() <= 0) continue;
    const GuideRect box = RectIn(widget, space);
    if (any) {
      out.Add(box);
    } else {
      out = box;
      any = true;
    }
  }
  // On false, out was never written, so callers must test the result before using it.
  return any;
}

}  // namespace Game::guide_rects
