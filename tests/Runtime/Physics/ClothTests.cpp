// The cloth behaviour over a skinned renderer: building from the renderer's mesh (welded
// particles, fixed ones from the coefficients, its failures), the per-frame constraints from
// the skinned vertices, the write-back with the skinned blend, collision spheres from sphere
// and capsule colliders, the setters' ranges, and the player loop's cloth update.
//
// Sections: The fixture; Building; Constraints, rebuilding and collision spheres; Setters, the
// stored form and hostile values; The write-back, the update and the kept inputs.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <limits>
#include <vector>

#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ClothUpdate.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Runtime/Physics/ClothTestSupport.h"
#include "tests/Runtime/Physics/Fuzz/ClothFuzzEntries.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {

using namespace physx;

constexpr float kUnlimited = std::numeric_limits<float>::max();

class ClothTest : public PhysicsTest {
 protected:
  void TearDown() override {
    PhysicsTest::TearDown();
    ClothUpdate::ReleaseClothScene();
  }
  /// An n x n grid, spacing 1, row 0 first: hanging in the x-y plane below its origin (normals
  /// towards +z), or lying in the x-z plane (normals up).
  Mesh* Grid(int n, bool lying = false) {
    Mesh* mesh = MakeClothGrid(n, lying);
    EXPECT_NE(mesh, nullptr);
    return mesh;
  }
  /// A sphere collider of `radius` on its own game object at `at`.
  static SphereCollider* Sphere(const Vector3f& at, float radius) {
    GameObject* go = MakeGameObjectWithComponents("Sphere", "Transform", nullptr);
    go->GetTransform()->SetLocalPosition(at);
    auto* s = static_cast<SphereCollider*>(AddComponentByClass(*go, kSphereColliderClassID, nullptr, nullptr));
    s->SetRadius(radius);
    return s;
  }
  /// A renderer of the mesh and a cloth on one game object (the cloth not built yet).
  Cloth* MakeCloth(Mesh* mesh, const Vector3f& position = Vector3f(0, 0, 0)) {
    GameObject* go = MakeGameObjectWithComponents("Cloth", "Transform", nullptr);
    go->GetTransform()->SetLocalPosition(position);
    renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponentByClass(*go, kSkinnedMeshRendererClassID, nullptr, nullptr));
    renderer->SetMesh(mesh->GetInstanceID());
    return static_cast<Cloth*>(AddComponentByClass(*go, kClothClassID, nullptr, nullptr));
  }
  /// Coefficients for an n x n grid: the top row fixed, the others free to `maxDistance`.
  static std::vector<ClothConstrainCoefficients> TopRowFixed(int n, float maxDistance = kUnlimited) {
    std::vector<ClothConstrainCoefficients> coefficients(size_t(n * n));
    for (int i = 0; i < n * n; ++i) coefficients[size_t(i)].maxDistance = i < n ? 0.0f : maxDistance;
    return coefficients;
  }
  /// The renderer's skinned vertices as the mesh holds them (stream 0), handed to the cloth.
  void SetUpFromMesh(Cloth& cloth, Mesh& mesh, bool withNormals = true) {
    const VertexData& data = mesh.GetVertexData();
    const StreamInfo& stream = data.GetStream(0);
    stride = int32_t(stream.stride);
    dynamic_array<uint8_t>& vertices = renderer->GetWritableSkinnedVertices();
    vertices.resize_uninitialized(size_t(stride) * mesh.GetVertexCount());
    std::memcpy(vertices.data(), data.GetDataPtr() + stream.offset, vertices.size());
    const ChannelInfo& normal = data.GetChannel(kShaderChannelNormal);
    const bool normals = withNormals && normal.dimension != 0 && normal.stream == 0;
    cloth.SetupFromSkinnedVertices(vertices.data(), normals ? vertices.data() + normal.offset : nullptr, stride);
  }
  Vector3f SkinnedPosition(size_t i) const {
    Vector3f v;
    std::memcpy(&v, renderer->GetSkinnedVertices().data() + i * size_t(stride), sizeof v);
    return v;
  }
  /// One step of the cloth scene as the cloth update runs it, without the time manager.
  static void StepClothScene(float dt) {
    PxScene* scene = ClothUpdate::GetClothScene();
    ASSERT_NE(scene, nullptr);
    struct Completion final : PxLightCpuTask {
      void run() override { done = true; }
      const char* getName() const override { return "test"; }
      std::atomic<bool> done{false};
    } completion;
    completion.mRefCount.store(1);
    completion.mTm = scene->getTaskManager();
    ASSERT_TRUE(scene->simulate(dt, &completion));
    completion.removeReference();
    while (!completion.done.load()) std::this_thread::yield();
    scene->fetchResults(true);
  }
  static std::vector<PxClothParticle> Particles(PxCloth& kit) {
    PxClothParticleData* data = kit.lockParticleData(PxDataAccessFlag::eREADABLE);
    std::vector<PxClothParticle> out(data->particles, data->particles + kit.getNbParticles());
    data->unlock();
    return out;
  }

  SkinnedMeshRenderer* renderer = nullptr;
  int32_t stride = 0;
};

// --- Building ------------------------------------------------------------------------------------

TEST_F(ClothTest, BuildingFailsWithItsMessages) {
  {
    GameObject* go = MakeGameObjectWithComponents("Bare", "Transform", nullptr);
    auto* cloth = static_cast<Cloth*>(AddComponentByClass(*go, kClothClassID, nullptr, nullptr));
    LogCapture log;
    cloth->InitializeFromSkinnedMesh();
    EXPECT_TRUE(log.Contains("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"));
    EXPECT_EQ(cloth->GetKitCloth(), nullptr);
  }
  Cloth* cloth = MakeCloth(Grid(3));
  cloth->SetCoefficients(std::vector<ClothConstrainCoefficients>(9, ClothConstrainCoefficients{0, kUnlimited}));
  LogCapture log;
  cloth->InitializeFromSkinnedMesh();
  EXPECT_TRUE(log.Contains("All cloth particles are fixed so the Cloth component is not initialized"));
  EXPECT_EQ(cloth->GetKitCloth(), nullptr);
  EXPECT_EQ(renderer->GetCloth(), cloth) << "the renderer still names its cloth";
}

TEST_F(ClothTest, ABuiltClothHasAParticlePerWeldedVertexAndItsSettings) {
  // A lying quad of two triangles with their own vertices (per-face normals): four distinct
  // places.
  const std::vector<Vector3f> corners = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0),
                                         Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
  Mesh* mesh = MakeMesh(corners, {0, 1, 2, 3, 4, 5});
  Cloth* cloth = MakeCloth(mesh);
  cloth->SetCoefficients({{0, kUnlimited}, {kUnlimited, kUnlimited}, {0, kUnlimited}, {kUnlimited, kUnlimited}});
  cloth->SetSolverFrequency(120);
  cloth->InitializeFromSkinnedMesh();
  PxCloth* kit = cloth->GetKitCloth();
  ASSERT_NE(kit, nullptr);
  EXPECT_EQ(renderer->GetCloth(), cloth);
  EXPECT_EQ(cloth->GetParticleCount(), 4u);
  EXPECT_EQ(cloth->GetSourceVertexCount(), 6u);
  EXPECT_EQ(cloth->GetVertexRemap()[2], cloth->GetVertexRemap()[3]);
  EXPECT_EQ(cloth->GetVertexRemap()[1], cloth->GetVertexRemap()[4]);
  EXPECT_TRUE(cloth->HasFixedParticles());
  EXPECT_EQ(kit->userData, cloth);
  EXPECT_FLOAT_EQ(kit->getSolverFrequency(), 120.0f);
  EXPECT_FLOAT_EQ(kit->getTetherConfig().stiffness, 1.0f) << "tethers on and fixed particles";
  EXPECT_EQ(kit->getFabric()->getNbParticles(), 4u);
  EXPECT_EQ(ClothUpdate::GetClothScene()->getNbActors(PxActorTypeSelectionFlag::eCLOTH), 1u);
  // The quad's normal, from the triangles' winding.
  EXPECT_NEAR(std::fabs(cloth->GetParticleNormals()[0].y), 1.0f, 1e-5f);

  // One frame: the free particles fall, and each duplicate receives its particle.
  SetUpFromMesh(*cloth, *mesh);
  StepClothScene(1.0f / 30);
  cloth->WriteBack();
  EXPECT_LT(SkinnedPosition(1).y, -0.001f);
  EXPECT_EQ(SkinnedPosition(1), SkinnedPosition(4));
  EXPECT_EQ(SkinnedPosition(2), SkinnedPosition(3));
  EXPECT_EQ(SkinnedPosition(0), Vector3f(0, 0, 0)) << "fixed";
  EXPECT_LT(cloth->GetBoundsCenter().y, 0.0f);

  cloth->Release();
  EXPECT_EQ(cloth->GetKitCloth(), nullptr);
  EXPECT_EQ(renderer->GetCloth(), nullptr);
  EXPECT_EQ(cloth->GetParticleCount(), 0u);
}

TEST_F(ClothTest, TheSkinnedBlendLandsBetweenTheSkinnedPositionAndTheParticle) {
  Mesh* mesh = Grid(3, true);
  Cloth* cloth = MakeCloth(mesh);
  cloth->SetCoefficients(TopRowFixed(3, 10.0f));
  cloth->SetSkinnedBlend(0.25f);
  cloth->InitializeFromSkinnedMesh();
  ASSERT_NE(cloth->GetKitCloth(), nullptr);
  SetUpFromMesh(*cloth, *mesh);
  StepClothScene(0.1f);
  const std::vector<PxClothParticle> particles = Particles(*cloth->GetKitCloth());
  cloth->WriteBack();
  for (size_t i = 3; i < 9; ++i) {
    const uint16_t p = cloth->GetVertexRemap()[i];
    const float skinned = 0, simulated = particles[p].pos.y;
    ASSERT_LT(simulated, skinned - 0.01f) << "the particle fell";
    EXPECT_NEAR(SkinnedPosition(i).y, skinned + 0.25f * (simulated - skinned), 1e-5f) << i;
  }
}

// --- Constraints, rebuilding and collision spheres -----------------------------------------------

TEST_F(ClothTest, EachFrameGivesTheKitItsMotionAndSeparationConstraints) {
  Mesh* mesh = Grid(3);
  Cloth* cloth = MakeCloth(mesh);
  std::vector<ClothConstrainCoefficients> coefficients = TopRowFixed(3, 0.5f);
  coefficients[4].collisionSphereDistance = 0.1f;
  cloth->SetCoefficients(coefficients);
  cloth->InitializeFromSkinnedMesh();
  PxCloth* kit = cloth->GetKitCloth();
  ASSERT_NE(kit, nullptr);
  const auto motion = [&] {
    std::vector<PxClothParticleMotionConstraint> out(kit->getNbMotionConstraints());
    kit->getMotionConstraints(out.data());
    return out;
  };
  SetUpFromMesh(*cloth, *mesh);
  ASSERT_EQ(kit->getNbMotionConstraints(), 9u);
  const uint16_t centre = cloth->GetVertexRemap()[4];
  EXPECT_FLOAT_EQ(motion()[centre].radius, 0.5f);
  EXPECT_FLOAT_EQ(motion()[centre].pos.y, -1.0f);
  // The separation sphere sits behind the skinned surface: f = min(e, 2 x 0.5), c = 0.1 + f.
  ASSERT_EQ(kit->getNbSeparationConstraints(), 9u);
  std::vector<PxClothParticleSeparationConstraint> separation(9);
  kit->getSeparationConstraints(separation.data());
  EXPECT_NEAR(separation[centre].pos.z, -1.1f, 1e-5f);
  EXPECT_NEAR(separation[centre].radius, 1.0f, 1e-5f);

  // Without normals the separation goes; scaling the root by 2 doubles the finite distances.
  cloth->GetGameObject().GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
  SetUpFromMesh(*cloth, *mesh, false);
  EXPECT_EQ(kit->getNbSeparationConstraints(), 0u);
  EXPECT_FLOAT_EQ(motion()[centre].radius, 1.0f);
  EXPECT_FLOAT_EQ(motion()[cloth->GetVertexRemap()[0]].radius, 0.0f);

  // Unlimited distances everywhere and the blend at 1: the kit holds no motion constraints.
  cloth->SetCoefficients(std::vector<ClothConstrainCoefficients>(9));
  SetUpFromMesh(*cloth, *mesh, false);
  EXPECT_EQ(kit->getNbMotionConstraints(), 0u);
}

TEST_F(ClothTest, ChangingTheRenderersMeshRebuildsAndDiscardsTheCoefficients) {
  Mesh* first = Grid(3);
  Cloth* cloth = MakeCloth(first);
  cloth->SetCoefficients(TopRowFixed(3));
  cloth->InitializeFromSkinnedMesh();
  ASSERT_NE(cloth->GetKitCloth(), nullptr);
  Mesh* second = Grid(4);
  renderer->SetMesh(second->GetInstanceID());
  SetUpFromMesh(*cloth, *second);
  ASSERT_NE(cloth->GetKitCloth(), nullptr);
  EXPECT_EQ(cloth->GetParticleCount(), 16u);
  ASSERT_EQ(cloth->GetCoefficients().size(), 16u);
  for (const ClothConstrainCoefficients& c : cloth->GetCoefficients()) EXPECT_EQ(c.maxDistance, kUnlimited);
  EXPECT_FALSE(cloth->HasFixedParticles());
}

TEST_F(ClothTest, SphereAndCapsuleCollidersBecomeCollisionSpheresInTheRootsFrame) {
  SphereCollider* a = Sphere(Vector3f(1, -1, 0.5f), 0.25f);
  SphereCollider* b = Sphere(Vector3f(1, -2, 0.5f), 0.5f);
  b->GetGameObject().GetTransform()->SetLocalScale(Vector3f(1, 3, 1));
  GameObject* capsuleObject = MakeGameObjectWithComponents("Capsule", "Transform", nullptr);
  capsuleObject->GetTransform()->SetLocalPosition(Vector3f(3, 0, 0));
  auto* capsule =
      static_cast<CapsuleCollider*>(AddComponentByClass(*capsuleObject, kCapsuleColliderClassID, nullptr, nullptr));
  capsule->SetRadius(0.5f);
  capsule->SetHeight(3);  // y axis: the cylinder is 2 long

  Mesh* mesh = Grid(3);
  Cloth* cloth = MakeCloth(mesh, Vector3f(0, 1, 0));
  cloth->SetCoefficients(TopRowFixed(3));
  cloth->SetSphereColliders({{a->GetInstanceID(), a->GetInstanceID()}, {a->GetInstanceID(), b->GetInstanceID()}});
  cloth->SetCapsuleColliders({capsule->GetInstanceID(), 12345});
  cloth->InitializeFromSkinnedMesh();
  PxCloth* kit = cloth->GetKitCloth();
  ASSERT_NE(kit, nullptr);
  // Two distinct spheres (a pair naming one collider twice adds no capsule), then the capsule's
  // two end spheres joined as the second capsule.
  ASSERT_EQ(kit->getNbCollisionSpheres(), 4u);
  ASSERT_EQ(kit->getNbCollisionCapsules(), 2u);
  std::vector<PxClothCollisionSphere> spheres(4);
  std::vector<uint32_t> capsules(4);
  kit->getCollisionData(spheres.data(), capsules.data());
  EXPECT_EQ(capsules, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_NEAR(spheres[0].pos.y, -2.0f, 1e-5f) << "relative to the root at y = 1";
  EXPECT_FLOAT_EQ(spheres[0].radius, 0.25f);
  EXPECT_FLOAT_EQ(spheres[1].radius, 1.5f) << "the largest scale axis";
  EXPECT_NEAR(spheres[2].pos.x, 3.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(spheres[2].pos.y - spheres[3].pos.y), 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(spheres[2].radius, 0.5f);

  // Each frame the spheres follow their colliders.
  a->GetGameObject().GetTransform()->SetLocalPosition(Vector3f(1, -3, 0.5f));
  SetUpFromMesh(*cloth, *mesh);
  kit->getCollisionData(spheres.data(), nullptr);
  EXPECT_NEAR(spheres[0].pos.y, -4.0f, 1e-5f);
}

// --- Setters, the stored form and hostile values -------------------------------------------------

TEST_F(ClothTest, TheSettersHoldTheirRangesWithTheirMessages) {
  Cloth* cloth = MakeCloth(Grid(3));
  cloth->SetCoefficients(TopRowFixed(3));
  cloth->InitializeFromSkinnedMesh();
  PxCloth* kit = cloth->GetKitCloth();
  ASSERT_NE(kit, nullptr);
  struct Case {
    const char* name;
    void (*set)(Cloth&);
    float (*stored)(const Cloth&);
    float (*applied)(const PxCloth&);
    float expected;
    const char* message;
  };
  const Case cases[] = {
      {"solver frequency 0", [](Cloth& c) { c.SetSolverFrequency(0); },
       [](const Cloth& c) { return float(c.GetSolverFrequency()); },
       [](const PxCloth& k) { return k.getSolverFrequency(); }, 1, "value must be greater than or equal to 1"},
      {"stretching 0", [](Cloth& c) { c.SetStretchingStiffness(0); },
       [](const Cloth& c) { return c.GetStretchingStiffness(); },
       [](const PxCloth& k) { return k.getStretchConfig(PxClothFabricPhaseType::eHORIZONTAL).stiffness; }, 0,
       "value must be greater than 0"},
      {"stretching 2", [](Cloth& c) { c.SetStretchingStiffness(2); },
       [](const Cloth& c) { return c.GetStretchingStiffness(); },
       [](const PxCloth& k) { return k.getStretchConfig(PxClothFabricPhaseType::eVERTICAL).stiffness; }, 1,
       "value must be smaller than or equal to 1"},
      {"bending -1", [](Cloth& c) { c.SetBendingStiffness(-1); },
       [](const Cloth& c) { return c.GetBendingStiffness(); },
       [](const PxCloth& k) { return k.getStretchConfig(PxClothFabricPhaseType::eBENDING).stiffness; }, 0,
       "value must be greater than or equal to 0"},
      {"damping 3", [](Cloth& c) { c.SetDamping(3); }, [](const Cloth& c) { return c.GetDamping(); },
       [](const PxCloth& k) { return k.getDampingCoefficient().y; }, 1, "value must be smaller than or equal to 1"},
      {"friction 0.25", [](Cloth& c) { c.SetFriction(0.25f); }, [](const Cloth& c) { return c.GetFriction(); },
       [](const PxCloth& k) { return k.getFrictionCoefficient(); }, 0.25f, nullptr},
      {"collision mass scale -1", [](Cloth& c) { c.SetCollisionMassScale(-1); },
       [](const Cloth& c) { return c.GetCollisionMassScale(); },
       [](const PxCloth& k) { return k.getCollisionMassScale(); }, 0, "value must be greater than or equal to 0"},
      {"sleep threshold -1", [](Cloth& c) { c.SetSleepThreshold(-1); },
       [](const Cloth& c) { return c.GetSleepThreshold(); },
       [](const PxCloth& k) { return k.getSleepLinearVelocity(); }, 0, "value must be greater than or equal to 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    c.set(*cloth);
    EXPECT_FLOAT_EQ(c.stored(*cloth), c.expected);
    EXPECT_FLOAT_EQ(c.applied(*kit), c.expected);
    if (c.message)
      EXPECT_TRUE(log.Contains(c.message));
    else
      EXPECT_EQ(log.Text(), "");
  }
  cloth->SetUseVirtualParticles(true);
  EXPECT_EQ(kit->getNbVirtualParticles(), 8u) << "one per triangle";
  cloth->SetUseVirtualParticles(false);
  EXPECT_EQ(kit->getNbVirtualParticles(), 0u);
  EXPECT_EQ(kit->getNbVirtualParticleWeights(), 1u);
  cloth->SetUseGravity(false);
  EXPECT_TRUE(kit->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY);
  cloth->SetUseContinuousCollision(false);
  EXPECT_FALSE(kit->getClothFlags() & PxClothFlag::eSWEPT_CONTACT);
  cloth->SetUseTethers(false);
  EXPECT_FLOAT_EQ(kit->getTetherConfig().stiffness, 0.0f);
}

TEST_F(ClothTest, TheStoredFormKeepsTheSettingsAndHoldsReadValuesToTheirRanges) {
  Cloth* cloth = MakeCloth(Grid(2));
  cloth->SetFriction(0.25f);
  cloth->SetSolverFrequency(90);
  cloth->SetSphereColliders({{7, 9}});
  cloth->SetCapsuleColliders({11});
  cloth->SetCoefficients({{0.5f, 0.25f}, {kUnlimited, kUnlimited}});
  cloth->SetDamping(0.125f);
  std::vector<uint8_t> bytes = WriteFields(*cloth);
  const TypeTree tree = TransferTest::BuildTree(*cloth);
  const auto read = [&](const std::vector<uint8_t>& stored) {
    auto* copy = static_cast<Cloth*>(CreateObjectFromClassID(kClothClassID, 0, kMemBaseObject, kCreateObjectDefault));
    copy->ResetToDefaults();
    TransferTest::SafeRead(*copy, tree, stored);
    return copy;
  };
  Cloth* copy = read(bytes);
  EXPECT_FLOAT_EQ(copy->GetFriction(), 0.25f);
  EXPECT_EQ(copy->GetSolverFrequency(), 90u);
  EXPECT_FLOAT_EQ(copy->GetDamping(), 0.125f);
  ASSERT_EQ(copy->GetCoefficients().size(), 2u);
  EXPECT_FLOAT_EQ(copy->GetCoefficients()[0].collisionSphereDistance, 0.25f);
  // A stored damping that is not a number, or out of range, is held to [0, 1].
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), 7.0f}) {
    std::vector<uint8_t> edited = bytes;
    ASSERT_TRUE(ReplaceStoredFloat(edited, 0.125f, bad));
    const float damping = read(edited)->GetDamping();
    EXPECT_TRUE(damping >= 0 && damping <= 1) << damping;
  }
}

// Centres that are not finite, stored or set, are refused like the sizes, so the collision
// spheres a cloth takes from its colliders stay finite.
TEST_F(ClothTest, SphereAndCapsuleCentresThatAreNotFiniteAreRefused) {
  GameObject* go = MakeGameObjectWithComponents("Colliders", "Transform", nullptr);
  auto* sphere = static_cast<SphereCollider*>(AddComponentByClass(*go, kSphereColliderClassID, nullptr, nullptr));
  auto* capsule = static_cast<CapsuleCollider*>(AddComponentByClass(*go, kCapsuleColliderClassID, nullptr, nullptr));
  const Vector3f centre(0.25f, 0.375f, 0.625f);
  sphere->SetCenter(centre);
  capsule->SetCenter(centre);
  const auto readBack = [&](auto& collider, float bad) {
    std::vector<uint8_t> bytes = WriteFields(collider, kTransferSkipHierarchy);
    EXPECT_TRUE(ReplaceStoredFloat(bytes, centre.y, bad));
    TransferTest::SafeRead(collider, TransferTest::BuildTree(collider, kTransferSkipHierarchy), bytes,
                           kTransferSkipHierarchy);
    return collider.GetCenter();
  };
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(readBack(*sphere, bad), centre) << bad;
    EXPECT_EQ(readBack(*capsule, bad), centre) << bad;
    // The setters refuse them too.
    sphere->SetCenter(Vector3f(0, bad, 0));
    capsule->SetCenter(Vector3f(0, 0, bad));
    EXPECT_EQ(sphere->GetCenter(), centre) << bad;
    EXPECT_EQ(capsule->GetCenter(), centre) << bad;
  }
}

// The solver's float arithmetic under far or huge collision shapes (squared distances beyond
// the float range) and under a huge solver frequency: the particles stay numbers and the step
// ends.
TEST_F(ClothTest, FarHugeCollidersAndAHugeSolverFrequencyLeaveTheParticlesFinite) {
  struct Case {
    const char* name;
    Vector3f farCentre;
    float farRadius;
    uint32_t frequency;
  };
  const Case cases[] = {
      {"a far huge sphere joined to a near one", Vector3f(57, 1.76e22f, 0.4f), 1.8e28f, 300},
      {"a far small sphere joined to a near one", Vector3f(0, 2e19f, 0), 0.5f, 300},
      {"a huge solver frequency", Vector3f(1, -1, 0.4f), 0.5f, 4000000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SphereCollider* far = Sphere(c.farCentre, c.farRadius);
    SphereCollider* near = Sphere(Vector3f(1.5f, -1.5f, 0.4f), 0.5f);
    Mesh* mesh = Grid(4);
    Cloth* cloth = MakeCloth(mesh);
    cloth->SetCoefficients(TopRowFixed(4));
    cloth->SetSphereColliders({{far->GetInstanceID(), near->GetInstanceID()}});
    cloth->SetSolverFrequency(c.frequency);
    cloth->InitializeFromSkinnedMesh();
    PxCloth* kit = cloth->GetKitCloth();
    ASSERT_NE(kit, nullptr);
    for (int frame = 0; frame < 2; ++frame) {
      SetUpFromMesh(*cloth, *mesh);
      StepClothScene(0.02f);
      cloth->WriteBack();
    }
    for (const PxClothParticle& p : Particles(*kit))
      EXPECT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.y) && std::isfinite(p.pos.z));
    DestroyObjectChecked(&cloth->GetGameObject(), false);
    DestroyObjectChecked(&far->GetGameObject(), false);
    DestroyObjectChecked(&near->GetGameObject(), false);
  }
}

// --- The write-back, the update and the kept inputs ----------------------------------------------

// The write-back takes the renderer's buffer again: one that no longer holds the vertices the
// set-up saw is left alone instead of written past its end.
TEST_F(ClothTest, TheWriteBackWritesOnlyIntoTheRenderersCurrentBuffer) {
  Mesh* mesh = Grid(3, true);
  Cloth* cloth = MakeCloth(mesh);
  cloth->SetCoefficients(TopRowFixed(3));
  cloth->InitializeFromSkinnedMesh();
  SetUpFromMesh(*cloth, *mesh);
  dynamic_array<uint8_t>& vertices = renderer->GetWritableSkinnedVertices();
  {
    // The renderer's buffer moves to a new block and the old one is freed.
    dynamic_array<uint8_t> moved(vertices.get_memory_label());
    moved.assign(vertices.begin(), vertices.end());
    vertices.swap(moved);
  }
  StepClothScene(0.1f);
  cloth->WriteBack();
  EXPECT_LT(SkinnedPosition(8).y, -0.01f) << "written into the new block";
  // A buffer too small for the vertices is left alone.
  SetUpFromMesh(*cloth, *mesh);
  vertices.resize_uninitialized(size_t(stride) * 2);
  vertices.shrink_to_fit();
  StepClothScene(0.1f);
  cloth->WriteBack();
  EXPECT_EQ(vertices.size(), size_t(stride) * 2);
  // A disabled cloth writes nothing either.
  SetUpFromMesh(*cloth, *mesh);
  cloth->SetEnabled(false);
  StepClothScene(0.1f);
  cloth->WriteBack();
  EXPECT_EQ(SkinnedPosition(8), Vector3f(2, 0, 2));
}

// The player loop's cloth hook: the renderers that carry cloth are skinned and set up, the
// scene steps with the frame's delta time, the particles come back into the renderer and its
// bounds follow; a frame that finds no cloth in the scene releases the scene.
TEST_F(ClothTest, TheClothUpdateSkinsStepsWritesBackAndUpdatesTheBounds) {
  static double s_Now = 0;
  SetTimeSinceStartupClock(+[] { return s_Now; });
  s_Now = 0;
  auto* time =
      static_cast<TimeManager*>(CreateObjectFromClassID(kTimeManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
  time->ResetToDefaults();
  SetManagerInSlot(kTimeManagerSlot, time);
  time->ResetTime(true);
  Mesh* mesh = Grid(3, true);
  Cloth* cloth = MakeCloth(mesh);
  cloth->SetCoefficients(TopRowFixed(3));
  cloth->InitializeFromSkinnedMesh();
  ASSERT_NE(cloth->GetKitCloth(), nullptr);
  ASSERT_NE(GetPlayerLoopHooks().clothUpdate, nullptr);
  stride = int32_t(mesh->GetVertexData().GetStream(0).stride);
  for (int frame = 1; frame <= 10; ++frame) {
    s_Now = frame / 30.0;
    time->Update();
    GetPlayerLoopHooks().clothUpdate();
  }
  EXPECT_EQ(cloth->GetKitCloth()->getNbSimulatedFrames(), 10u);
  EXPECT_GT(GetPhysicsManager().GetClothFrameTime(), 0.0f);
  ASSERT_FALSE(renderer->GetSkinnedVertices().empty());
  EXPECT_LT(SkinnedPosition(7).y, -0.2f) << "the free rows fell";
  EXPECT_EQ(SkinnedPosition(1), Vector3f(1, 0, 0)) << "the fixed row stays";
  EXPECT_LT(cloth->GetBoundsCenter().y, -0.2f);

  cloth->Release();
  GetPlayerLoopHooks().clothUpdate();
  EXPECT_EQ(ClothUpdate::GetClothScene(), nullptr);
  SetManagerInSlot(kTimeManagerSlot, nullptr);
  DestroyObject(time);
  SetTimeSinceStartupClock(nullptr);
}

TEST_F(ClothTest, KeptStoredClothAndColliderInputsBuildStepAndWriteBackWithoutHarm) {
  ReplayFuzzCorpus(VELTO_CLOTH_FUZZ_CORPUS, &FuzzClothRead);
}

}  // namespace
