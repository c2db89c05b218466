/*
 * Makes an object with a 2D or 3D collider act as a navigation button. Start picks the camera
 * once, Update passes each press of the first mouse button to PressAt, and a hit on the object's
 * own collider leads to Navigate. Without a camera, presses do nothing.
 */
#include "Game/Screens/ColliderNavigationButton.h"

#include "Game/Flow/ScreenStack.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Managed/Engine/Transform.h"

namespace Game {
namespace VE = VeltoEngine;

void ColliderNavigationButton::Start() {
  // Walks outwards from the parent, so the camera found under the nearest ancestor wins.
  for (VE::Transform* ancestor = get_transform()->get_parent(); VE::Present(ancestor);
       ancestor = ancestor->get_parent()) {
    VE::Camera* camera = ancestor->get_gameObject()->GetComponentInChildrenGeneric<VE::Camera>();
    if (VE::Present(camera)) {
      pickCamera = camera;
      return;
    }
  }
  // None among the ancestors (a screen under the game root, whose camera lies elsewhere): the
  // camera that draws the object's layer, the interface's own before the main one.
  pickCamera = Tarq::TarqTools::FindCameraRenderingLayer(get_gameObject()->get_layer());
}

void ColliderNavigationButton::Update() {
  if (VE::Input::GetMouseButtonDown(0)) PressAt(VE::Input::get_mousePosition());
}

void ColliderNavigationButton::PressAt(VE::Vector3 screenPoint) {
  if (!VE::Present(pickCamera)) return;
  VE::Collider* own3d = get_gameObject()->GetComponentGeneric<VE::Collider>();
  if (VE::Present(own3d)) {
    ManagedArrayOf<VE::RaycastHit>* hits = VE::Physics::RaycastAllRayDefault(pickCamera->ScreenPointToRay(screenPoint));
    // Looks through all the hits, not just the first, so a collider in front does not block the
    // press.
    for (size_t i = 0; hits && i < hits->GetLength(); ++i) {
      if (hits->Data()[i].get_collider() == own3d) {
        Navigate();
        break;
      }
    }
  }
  VE::Collider2D* own2d = get_gameObject()->GetComponentGeneric<VE::Collider2D>();
  if (VE::Present(own2d)) {
    const VE::Vector3 world = pickCamera->ScreenToWorldPoint(screenPoint);
    // The zero direction makes this a test of the single point under the pointer, not of a line.
    ManagedArrayOf<VE::RaycastHit2D>* hits =
        VE::Physics2D::RaycastAll(VE::Vector2{world.x, world.y}, VE::Vector2{0.0f, 0.0f});
    for (size_t i = 0; hits && i < hits->GetLength(); ++i) {
      if (hits->Data()[i].get_collider() == own2d) {
        Navigate();
        break;
      }
    }
  }
}

void ColliderNavigationButton::Navigate() {
  if (useSharedStack) {
    ScreenStack::NavigateShared(int32_t(mode), path);
    return;
  }
  // Without the shared stack, the request goes to the stack found among the object's parents; if
  // there is none, nothing happens.
  ScreenStack* nearest = get_gameObject()->GetComponentInParentGeneric<ScreenStack>();
  if (VE::Present(nearest)) nearest->Navigate(int32_t(mode), path);
}

}  // namespace Game
