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
  const char* const kUnlit = "Unlit-Color.shader";
  Material* floorColour = scene.ColorMaterial(kUnlit, ColorRGBAf(0.4f, 0.4f, 0.4f, 1));
  Material* red = scene.ColorMaterial(kUnlit, ColorRGBAf(0.8f, 0.2f, 0.2f, 1));
  Material* orange = scene.ColorMaterial(kUnlit, ColorRGBAf(1.0f, 0.6f, 0.2f, 1));
  Material* green = scene.ColorMaterial(kUnlit, ColorRGBAf(0.2f, 0.8f, 0.2f, 1));
  Material* blue = scene.ColorMaterial(kUnlit, ColorRGBAf(0.2f, 0.4f, 1.0f, 1));
  Material* yellow = scene.ColorMaterial(kUnlit, ColorRGBAf(1.0f, 0.8f, 0.2f, 1));
  if (!floorColour || !red || !orange || !green || !blue || !yellow) return false;
  scene.AddOrthographicCamera(0, 2, 3, ColorRGBAf(0, 0, 0.2f, 1));

  // The floor's top is at y = 0.25; the boxes and the sphere come to rest on it.
  scene.AddDrawn("Floor", scene.Cube(), floorColour, Vector3f(0, 0, 0), Vector3f(8, 0.5f, 3), {"BoxCollider"});
  scene.AddDrawn("Box", scene.Cube(), red, Vector3f(-2.5f, 3.5f, 0), Vector3f(1, 1, 1), {"Rigidbody", "BoxCollider"});
  scene.AddDrawn("Box On Top", scene.Cube(), orange, Vector3f(-2.5f, 5.5f, 0), Vector3f(1, 1, 1),
                 {"Rigidbody", "BoxCollider"});
  scene.AddDrawn("Ball", scene.Sphere(), green, Vector3f(-0.8f, 4, 0), Vector3f(1, 1, 1),
                 {"Rigidbody", "SphereCollider"});
  GameObject* trigger = scene.AddObject("Trigger Zone", {"BoxCollider"}, Vector3f(-0.8f, 2, 0), Vector3f(1.5f, 0.3f, 1));
  ComponentOf<BoxCollider>(*trigger, kBoxColliderClassID)->SetIsTrigger(true);

  // One body, two shapes: the children's colliders join the parent's rigid body.
  GameObject* compound = scene.AddObject("Compound Body", {"Rigidbody"}, Vector3f(1.2f, 3, 0));
  scene.AddDrawnChild(*compound, "Left Block", scene.Cube(), blue, Vector3f(-0.4f, 0, 0), Vector3f(0.6f, 0.6f, 0.6f),
                      {"BoxCollider"});
  scene.AddDrawnChild(*compound, "Right Block", scene.Cube(), blue, Vector3f(0.4f, 0, 0), Vector3f(0.6f, 0.6f, 0.6f),
                      {"BoxCollider"});

  // A character controller's capsule (radius 0.4, height 2) just above the floor, drawn as a
  // block of its size.
  GameObject* character = scene.AddObject("Character", {"CharacterController"}, Vector3f(3, 1.3f, 0));
  auto* controller = ComponentOf<CharacterController>(*character, kCharacterControllerClassID);
  controller->SetRadius(0.4f);
  controller->SetHeight(2);
  scene.AddDrawnChild(*character, "Character Body", scene.Cube(), yellow, Vector3f(0, 0, 0), Vector3f(0.8f, 2, 0.8f));
  return true;
}

}  // namespace showcase
