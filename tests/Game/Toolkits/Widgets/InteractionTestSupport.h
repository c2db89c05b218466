#pragma once
// The fixture of the button and toggle tests: the drawing fixture with physics for colliders,
// the event camera's pointer, hovered object and scheme set by the case and restored after it,
// and helpers for a button object with a box collider and a sprite target.
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Managed/Engine/Physics.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"

namespace widget_toolkit_tests {

class InteractionTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    m_LastKey = Tarq::UICamera::GetLastInputKey();
    ResetPointerState();
  }
  void TearDown() override {
    ResetPointerState();
    Tarq::UICamera::SetLastInputKey(m_LastKey);
    DrawingTest::TearDown();
  }
  static void ResetPointerState() {
    Tarq::UICamera::currentPointer = nullptr;
    Tarq::UICamera::currentPointerId = -100;
    Tarq::UICamera::hovered = nullptr;
  }
  /// An object at the origin with a box collider of 100 x 100.
  static VeltoEngine::GameObject* NewColliderObject(const char* name) {
    auto* object = RuntimeApi::New<VeltoEngine::GameObject>(S(name));
    object->AddComponentGeneric<VeltoEngine::BoxCollider>()->set_size(VeltoEngine::Vector3{100.0f, 100.0f, 1.0f});
    return object;
  }
  /// A sprite widget child of `parent` showing `spriteName`, white.
  static Tarq::UISprite* NewSpriteChild(VeltoEngine::GameObject* parent, const char* spriteName) {
    auto* object = RuntimeApi::New<VeltoEngine::GameObject>(S("Background"));
    object->get_transform()->SetParent(parent->get_transform(), false);
    auto* sprite = object->AddComponentGeneric<Tarq::UISprite>();
    sprite->SetSpriteName(S(spriteName));
    return sprite;
  }
  /// Makes the event camera's current pointer the mouse button `id` (-1 left, -2 right, -3
  /// middle) or a touch, over `over`, having pressed `pressed`.
  static Tarq::UICamera::MouseOrTouch* PointAt(VeltoEngine::GameObject* over,
                                               VeltoEngine::GameObject* pressed = nullptr, int32_t id = -1) {
    auto* pointer = RuntimeApi::New<Tarq::UICamera::MouseOrTouch>();
    pointer->currentObject = over;
    pointer->pressedObject = pressed;
    Tarq::UICamera::currentPointer = pointer;
    Tarq::UICamera::currentPointerId = id;
    return pointer;
  }
  int32_t m_LastKey = 0;
};

}  // namespace widget_toolkit_tests
