/*
 * Builds the object model before each 2D physics test and takes it down after, so that no object
 * passes from one case to the next. Test classes derive from the fixture, change its settings
 * directly and add colliders and bodies through its helpers. A derived class that adds managers
 * must call the base SetUp before its own work and the base TearDown after it.
 */
#pragma once
// A fresh object model per case with a tag manager and the 2D settings in slot 16 (the
// settings' class initialisation has made the world), and helpers that add 2D components.
#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <vector>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "tests/TestSupport/ObjectTeardown.h"

class Physics2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    tags->ResetToDefaults();
    SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
    settings = static_cast<Physics2DSettings*>(
        CreateObjectFromClassID(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kPhysics2DSettingsSlot, settings);
    settings->ResetToDefaults();
  }
  // The order matters: game objects go first, while the managers are still in place. The slots are
  // then emptied before the managers themselves are destroyed with all remaining objects.
  void TearDown() override {
    DestroyRootGameObjects();
    SetManagerInSlot(kPhysics2DSettingsSlot, nullptr);
    SetManagerInSlot(kTagManagerSlot, nullptr);
    DestroyEveryObject();
    CleanupObjectModel();
  }
  // Makes a new object for the component; position and scale are set first, so the component is
  // added to a Transform already in place.
  template <class T>
  T* Add(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1)) {
    GameObject* go = MakeGameObjectWithComponents("C", "Transform", nullptr);
    go->GetTransform()->SetLocalPosition(position);
    go->GetTransform()->SetLocalScale(scale);
    return static_cast<T*>(AddComponentByClass(*go, T::kClassID, nullptr, nullptr));
  }
  template <class T>
  static T* AddTo(GameObject& go) {
    return static_cast<T*>(AddComponentByClass(go, T::kClassID, nullptr, nullptr));
  }
  /// The vertices of the collider's one polygon fixture, in the body's frame.
  static std::vector<b2Vec2> PolygonOf(const Collider2D& collider) {
    EXPECT_EQ(collider.GetFixtures().size(), 1u);
    // The check above records a failure but does not stop the test, so an empty list is returned
    // instead of reading a fixture that may not exist. The cast below is unchecked: the collider's
    // shape must be a polygon.
    if (collider.GetFixtures().size() != 1) return {};
    const auto* shape = static_cast<const b2PolygonShape*>(collider.GetFixtures()[0]->GetShape());
    return std::vector<b2Vec2>(shape->m_vertices, shape->m_vertices + shape->m_count);
  }
  // Searches in any order and with a small tolerance, because the library may reorder a polygon's
  // vertices.
  static bool HasVertex(const std::vector<b2Vec2>& vertices, float x, float y) {
    for (const b2Vec2& v : vertices)
      if (std::fabs(v.x - x) < 1e-5f && std::fabs(v.y - y) < 1e-5f) return true;
    return false;
  }

  Physics2DSettings* settings = nullptr;
};
