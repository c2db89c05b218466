/*
 * Brackets each physics case between building and tearing down an object model, and gives it
 * builders for colliders and helpers for stored bytes. The classes must already be registered when
 * setup runs, since objects are created by class ID. A case reaches the scene through the shared
 * `manager`, places boxes directly, or makes a mesh first and then hangs it on a collider. What a
 * case leaves behind is destroyed in teardown, game objects before managers and meshes.
 */
#pragma once
// A fresh object model per case with a tag manager and the physics manager in slot 9 (the
// physics class initialisation has started the kit and made the main scene).
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

/// The object's fields in the device's byte order (the physics classes instantiate their
/// transfers for the engine's transfers only, not the test-only swapped writer).
template <class T>
std::vector<uint8_t> WriteFields(T& value, TransferOptions options = 0) {
  return TransferTest::WriteNative(value, options);
}

/// Overwrites the first stored float equal to `marker` with `value`; false when there is none.
inline bool ReplaceStoredFloat(std::vector<uint8_t>& bytes, float marker, float value) {
  // The search moves one byte at a time and compares bit patterns, so it needs no alignment but
  // can also match bytes that belong to other fields. The marker should therefore be a value that
  // occurs nowhere else. A buffer shorter than a float gives false.
  for (size_t i = 0; i + sizeof marker <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], &marker, sizeof marker) == 0) {
      // The size stays the same, so the offsets in a type tree remain valid. The value is copied
      // as bits, NaN included.
      std::memcpy(&bytes[i], &value, sizeof value);
      return true;
    }
  return false;
}

// Each case gets its own manager, so settings that ResetToDefaults leaves alone, such as the
// contact offset, do not leak into the next case.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    tags->ResetToDefaults();
    SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
    manager = static_cast<PhysicsManager*>(
        CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(manager, nullptr);
    SetManagerInSlot(kPhysicsManagerSlot, manager);
    manager->ResetToDefaults();
  }
  void TearDown() override {
    // IDs are gathered instead of pointers because destroying a root takes its children along. A
    // child visited later then resolves to null, and one visited earlier is skipped because it has
    // a parent.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindObjectIDsOfClass(kGameObjectClassID, ids, false);
    for (int32_t id : ids)
      if (auto* gameObject = static_cast<GameObject*>(InstanceIDToObjectIfLive(id)))
        if (!gameObject->GetTransform() || !gameObject->GetTransform()->GetParent())
          DestroyObjectChecked(gameObject, false);
    // The game objects go while the physics manager is still in its slot; the slots are emptied
    // before the sweep below destroys objects, so they do not keep dangling pointers.
    SetManagerInSlot(kPhysicsManagerSlot, nullptr);
    SetManagerInSlot(kTagManagerSlot, nullptr);
    // This list holds raw pointers, so it may be taken only once the hierarchies are gone.
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfClass(0, objects, false);
    for (Object* object : objects) DestroyObject(object);
    CleanupObjectModel();
  }

  // Layer and position are set before the collider is added, so it starts out with both. There is
  // no rigid body, so the shape belongs to a static actor. The game object owns the returned
  // collider.
  BoxCollider* Box(const char* name, const Vector3f& position, const Vector3f& size = Vector3f(1, 1, 1),
                   uint32_t layer = 0) {
    GameObject* go = MakeGameObjectWithComponents(name, "Transform", nullptr);
    go->SetLayer(layer);
    go->GetTransform()->SetLocalPosition(position);
    auto* box = static_cast<BoxCollider*>(AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr));
    box->SetSize(size);
    return box;
  }
  // The mesh belongs to no game object; a case that does not destroy it leaves it to the teardown
  // sweep.
  Mesh* MakeMesh(const std::vector<Vector3f>& vertices, std::initializer_list<int32_t> indices,
                 int32_t topology = kMeshTriangles) {
    auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
    std::vector<int32_t> list(indices);
    EXPECT_TRUE(mesh->SetTriangles(list.data(), uint32_t(list.size()), 0, topology));
    return mesh;
  }
  MeshCollider* MeshOn(const char* name, Mesh* mesh, const Vector3f& position) {
    GameObject* go = MakeGameObjectWithComponents(name, "Transform", nullptr);
    go->GetTransform()->SetLocalPosition(position);
    auto* collider = static_cast<MeshCollider*>(AddComponentByClass(*go, kMeshColliderClassID, nullptr, nullptr));
    // The collider is given the mesh by instance ID, so the mesh has to stay alive while the
    // collider uses it.
    collider->SetSharedMesh(mesh->GetInstanceID());
    return collider;
  }
  static Ray RayFrom(const Vector3f& origin, const Vector3f& direction) { return Ray(origin, direction); }

  // Set anew by SetUp and not owned through this pointer.
  PhysicsManager* manager = nullptr;
};
