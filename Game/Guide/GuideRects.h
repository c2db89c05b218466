#pragma once
// Rectangles of widgets in a chosen space, which the hint's layout keeps clear of one another and
// the guided battles' steps point at (a spot's shape, the edge an arrow's tip ends on).
#include <algorithm>

namespace VeltoEngine {
struct Component;
struct GameObject;
struct Transform;
}  // namespace VeltoEngine
namespace Tarq {
struct UIWidget;
}

namespace Game {

struct GuideRect {
  float x0, y0, x1, y1;
  bool Overlaps(const GuideRect& o, float gap) const {
    return x0 < o.x1 + gap && o.x0 < x1 + gap && y0 < o.y1 + gap && o.y0 < y1 + gap;
  }
  bool Inside(const GuideRect& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
  GuideRect Moved(float dx, float dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  void Add(const GuideRect& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
  }
};

namespace guide_rects {
/// The component is there and its object active in the scene.
bool Shown(VeltoEngine::Component* component);
/// The widget's rectangle in the local space of `space`.
GuideRect RectIn(Tarq::UIWidget* widget, VeltoEngine::Transform* space);
/// The union of the shown widgets of an object and its children; false when it shows none.
bool UnionOf(VeltoEngine::GameObject* object, VeltoEngine::Transform* space, GuideRect& out);
}  // namespace guide_rects

}  // namespace Game
