// The 2D physics showcase: two boxes (one dropped onto the other) and a third, smaller one fall
// onto a static edge along the floor's top; a kinematic box stays where it is put. Seen by an
// orthographic camera, 40 pixels per unit at 320 x 240, every mesh flat-coloured (unlit).
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildPhysics2D(Scene& scene) {
  FlatPalette colour;
  if (!AddFlatPaletteAndCamera(scene, colour)) return false;

  // The drawn floor and, along its top (y = 0.25), a static edge.
  AddFloorAndStackedBoxes(scene, colour, {}, {"Rigidbody2D", "BoxCollider2D"});
  GameObject* edge = scene.AddObject("Floor Edge", {"EdgeCollider2D"}, Vector3f(0, 0.25f, 0));
  const Vector2f points[2] = {Vector2f(-4, 0), Vector2f(4, 0)};
  ComponentOf<EdgeCollider2D>(*edge, kEdgeCollider2DClassID)->SetPoints(points, 2);
  scene.AddDrawn("Small Box", scene.Cube(), colour.green, Vector3f(0, 4, 0), Vector3f(0.6f, 0.6f, 1),
                 {"Rigidbody2D", "BoxCollider2D"});
  GameObject* still = scene.AddDrawn("Kinematic Box", scene.Cube(), colour.yellow, Vector3f(2.5f, 2.5f, 0),
                                     Vector3f(1, 1, 1), {"Rigidbody2D", "BoxCollider2D"});
  ComponentOf<Rigidbody2D>(*still, kRigidbody2DClassID)->SetIsKinematic(true);
  return true;
}

}  // namespace showcase
