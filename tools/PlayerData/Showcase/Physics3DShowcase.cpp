// The 3D physics showcase: two boxes (one dropped onto the other) and a sphere fall onto a static
// floor, the sphere through a trigger zone; a compound body of two box colliders on one rigid body
// falls beside them, and a character controller stands on the floor. Seen by an orthographic
// camera, 40 pixels per unit at 320 x 240, every mesh flat-coloured (unlit).
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/SphereCollider.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {

bool BuildPhysics3D(Scene& scene) {
  FlatPalette colour;
  if (!AddFlatPaletteAndCamera(scene, colour)) return false;

  // The boxes and the ball come to rest on the floor's top at y = 0.25.
  AddFloorAndStackedBoxes(scene, colour, {"BoxCollider"}, {"Rigidbody", "BoxCollider"});
  scene.AddDrawn("Ball", scene.Sphere(), colour.green, Vector3f(-0.8f, 4, 0), Vector3f(1, 1, 1),
                 {"Rigidbody", "SphereCollider"});
  GameObject* trigger =
      scene.AddObject("Trigger Zone", {"BoxCollider"}, Vector3f(-0.8f, 2, 0), Vector3f(1.5f, 0.3f, 1));
  ComponentOf<BoxCollider>(*trigger, kBoxColliderClassID)->SetIsTrigger(true);

  // One body, two shapes: the children's colliders join the parent's rigid body.
  GameObject* compound = scene.AddObject("Compound Body", {"Rigidbody"}, Vector3f(1.2f, 3, 0));
  for (const float x : {-0.4f, 0.4f})
    scene.AddDrawnChild(*compound, x < 0 ? "Left Block" : "Right Block", scene.Cube(), colour.blue, Vector3f(x, 0, 0),
                        Vector3f(0.6f, 0.6f, 0.6f), {"BoxCollider"});

  // A character controller's capsule (radius 0.4, height 2) just above the floor, drawn as a
  // block of its size.
  GameObject* character = scene.AddObject("Character", {"CharacterController"}, Vector3f(3, 1.3f, 0));
  auto* controller = ComponentOf<CharacterController>(*character, kCharacterControllerClassID);
  controller->SetRadius(0.4f);
  controller->SetHeight(2);
  scene.AddDrawnChild(*character, "Character Body", scene.Cube(), colour.yellow, Vector3f(0, 0, 0),
                      Vector3f(0.8f, 2, 0.8f));
  return true;
}

}  // namespace showcase
