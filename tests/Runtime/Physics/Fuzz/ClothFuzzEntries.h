#pragma once
// The cloth's stored fields and those of the sphere and capsule colliders it collides with, as
// one fuzz entry: the first byte picks which of the three reads the rest (its value modulo 3:
// the cloth, a sphere collider, the capsule collider). A 4 x 4 skinned grid carries the cloth;
// two sphere colliders and a capsule collider stand beside it. The read object is repaired and
// loaded, the cloth is built, handed the grid's skinned vertices, stepped twice and written back;
// the cloth's stored numbers must come out in range and its particles finite. The stored
// collider ids of a fuzzed cloth name the entry's own objects (an id picks one of them by its
// value modulo their count, 0 among them), so that references reach live colliders, objects of
// other classes and nothing. Needs the object model, the physics classes with the cloth, its
// renderer and its colliders registered, and a physics manager in its slot.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ClothUpdate.h"
#include "Runtime/Physics/SphereCollider.h"
#include "tests/Runtime/Physics/ClothTestSupport.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace ClothFuzz {

template <class T>
T* AddTo(GameObject& go, int32_t classID) {
  return static_cast<T*>(AddComponentByClass(go, classID, nullptr, nullptr));
}

template <class T>
void Read(T& object, const uint8_t* data, size_t size) {
  const TypeTree tree = TransferTest::BuildTree(object, kTransferSkipHierarchy);
  TransferTest::SafeRead(object, tree, std::vector<uint8_t>(data, data + size), kTransferSkipHierarchy);
  object.CheckConsistency();
}

/// One step of the cloth scene of `dt`, waited for, and every cloth's write-back.
inline void Step(float dt) {
  physx::PxScene* scene = ClothUpdate::GetClothScene();
  if (!scene) return;
  if (scene->simulate(dt)) scene->fetchResults(true);
}

inline bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// Whether the stored numbers the solver works with are of everyday sizes (unlimited
/// coefficients count as such, and so do numbers that are not finite, which must have been
/// refused): huge ones may overflow the float arithmetic by design, so the collision spheres
/// and particles are required finite only for these.
inline bool Moderate(const Cloth& cloth, const SphereCollider& a, const SphereCollider& b, const CapsuleCollider& c) {
  constexpr float kLimit = 1e4f, kUnlimited = 3.4028235e38f;
  const auto small = [](float v) { return !(std::fabs(v) > kLimit) || std::isinf(v); };
  const auto smallVector = [&](const Vector3f& v) { return small(v.x) && small(v.y) && small(v.z); };
  bool moderate = small(cloth.GetInertiaScale()) && small(cloth.GetSkinnedBlend()) && small(a.GetRadius()) &&
                  small(b.GetRadius()) && small(c.GetRadius()) && small(c.GetHeight()) && smallVector(a.GetCenter()) &&
                  smallVector(b.GetCenter()) && smallVector(c.GetCenter());
  for (const ClothConstrainCoefficients& k : cloth.GetCoefficients())
    moderate = moderate && (small(k.maxDistance) || k.maxDistance == kUnlimited) &&
               (small(k.collisionSphereDistance) || k.collisionSphereDistance == kUnlimited);
  return moderate;
}

}  // namespace ClothFuzz

inline bool FuzzClothRead(const uint8_t* data, size_t size) {
  using namespace ClothFuzz;
  if (size == 0) return true;
  const int target = data[0] % 3;
  ++data;
  --size;
  Mesh* mesh = MakeClothGrid(4);
  if (!mesh) return true;
  GameObject* clothObject = MakeGameObjectWithComponents("Cloth", "Transform", nullptr);
  auto* renderer = AddTo<SkinnedMeshRenderer>(*clothObject, kSkinnedMeshRendererClassID);
  auto* cloth = AddTo<Cloth>(*clothObject, kClothClassID);
  GameObject* colliderObjects[3] = {};
  Collider* colliders[3] = {};
  for (int i = 0; i < 3; ++i) {
    colliderObjects[i] = MakeGameObjectWithComponents("Collider", "Transform", nullptr);
    colliderObjects[i]->GetTransform()->SetLocalPosition(Vector3f(1.5f * float(i), -1.5f, 0.4f));
    colliders[i] = i < 2 ? static_cast<Collider*>(AddTo<SphereCollider>(*colliderObjects[i], kSphereColliderClassID))
                         : static_cast<Collider*>(AddTo<CapsuleCollider>(*colliderObjects[i], kCapsuleColliderClassID));
  }
  bool built = renderer && cloth && colliders[0] && colliders[1] && colliders[2];
  if (built) {
    renderer->SetMesh(mesh->GetInstanceID());
    std::vector<ClothConstrainCoefficients> coefficients(16);
    for (int i = 0; i < 4; ++i) coefficients[size_t(i)].maxDistance = 0;
    cloth->SetCoefficients(coefficients);
    cloth->SetSphereColliders({{colliders[0]->GetInstanceID(), colliders[1]->GetInstanceID()}});
    cloth->SetCapsuleColliders({colliders[2]->GetInstanceID()});
    if (target == 0) {
      Read(*cloth, data, size);
      const int32_t ids[] = {0,
                             colliders[0]->GetInstanceID(),
                             colliders[1]->GetInstanceID(),
                             colliders[2]->GetInstanceID(),
                             renderer->GetInstanceID(),
                             cloth->GetInstanceID()};
      const auto mapped = [&](int32_t id) { return ids[uint32_t(id) % (sizeof ids / sizeof ids[0])]; };
      std::vector<ClothSphereColliderPair> pairs;
      for (const ClothSphereColliderPair& pair : cloth->GetSphereColliders())
        pairs.push_back({mapped(pair.first), mapped(pair.second)});
      std::vector<int32_t> capsules;
      for (int32_t id : cloth->GetCapsuleColliders()) capsules.push_back(mapped(id));
      cloth->SetSphereColliders(pairs);
      cloth->SetCapsuleColliders(capsules);
    } else {
      Collider& read = *colliders[target == 1 ? 0 : 2];
      if (target == 1)
        Read(static_cast<SphereCollider&>(read), data, size);
      else
        Read(static_cast<CapsuleCollider&>(read), data, size);
      read.OnLoadComplete(0);
    }
    cloth->OnLoadComplete(0);
    cloth->InitializeFromSkinnedMesh();
    // The renderer's skinned vertices as the mesh holds them (stream 0).
    const VertexData& vertexData = mesh->GetVertexData();
    const StreamInfo& stream = vertexData.GetStream(0);
    const ChannelInfo& normal = vertexData.GetChannel(kShaderChannelNormal);
    dynamic_array<uint8_t>& vertices = renderer->GetWritableSkinnedVertices();
    vertices.resize_uninitialized(size_t(stream.stride) * mesh->GetVertexCount());
    std::memcpy(vertices.data(), vertexData.GetDataPtr() + stream.offset, vertices.size());
    for (int frame = 0; frame < 2; ++frame) {
      const uint8_t* base = renderer->GetSkinnedVertices().data();
      cloth->SetupFromSkinnedVertices(base, normal.stream == 0 ? base + normal.offset : nullptr,
                                      int32_t(stream.stride));
      Step(0.02f);
      cloth->WriteBack();
    }
    const auto unit = [](float v) { return v >= 0 && v <= 1; };
    bool sound = unit(cloth->GetBendingStiffness()) && unit(cloth->GetStretchingStiffness()) &&
                 unit(cloth->GetDamping()) && unit(cloth->GetFriction()) && cloth->GetCollisionMassScale() >= 0 &&
                 std::isfinite(cloth->GetCollisionMassScale()) && cloth->GetSolverFrequency() >= 1 &&
                 cloth->GetSleepThreshold() >= 0 && std::isfinite(cloth->GetSleepThreshold());
    if (Moderate(*cloth, static_cast<SphereCollider&>(*colliders[0]), static_cast<SphereCollider&>(*colliders[1]),
                 static_cast<CapsuleCollider&>(*colliders[2]))) {
      for (const ClothCollisionSphere& sphere : cloth->GetCollisionSpheres())
        sound = sound && Finite(sphere.centre) && std::isfinite(sphere.radius) && sphere.radius >= 0;
      if (cloth->GetKitCloth())
        for (const Vector3f& p : cloth->GetParticlePositions()) sound = sound && Finite(p);
    }
    if (!sound) std::abort();
  }
  DestroyObjectChecked(clothObject, false);
  for (GameObject* go : colliderObjects)
    if (go) DestroyObjectChecked(go, false);
  DestroyObject(mesh);
  ClothUpdate::ReleaseClothScene();
  return true;
}
