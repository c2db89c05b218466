// Where shapes place particles and where they send them, the mesh surfaces' triangle table, and
// whole systems of each kind that give the same particles however many workers run them.
#include <cmath>
#include <memory>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

namespace {

// Degrees per radian (180 / pi): acos gives radians, while the cone test states its limits in
// degrees.
constexpr float kDegrees = 57.29577951f;

// n particles started at the origin along +z and placed by the shape.
void Place(ShapeModule& shape, ParticleStorage& particles, size_t n) {
  // Every particle gets its start values again, so a storage used for a second placement keeps
  // nothing of the first. The white start colour matters to the tint test, which expects the
  // material's red to come out unchanged.
  particles.Resize(n);
  for (size_t i = 0; i < n; ++i) {
    particles.position[i] = Vector3f(0, 0, 0);
    particles.velocity[i] = Vector3f(0, 0, 1);
    particles.color[i] = kOpaqueWhite32;
  }
  ParticleSystemRuntimeState state;
  // With the identity matrix the results stay in the shape's own frame, so tests can compare them
  // with plain coordinates. Mesh shapes need ResolveMesh and AcquireMeshData before this call, and
  // ReleaseMeshData once the placing is done.
  shape.PlaceNewParticles(state, particles, Matrix4x4f(Matrix4x4f::kInitIdentity), 0, true);
}

// Each three indices form one triangle, all in submesh 0. The mesh is a registered object that the
// caller need not delete: the fixture's TearDown destroys whatever a case leaves behind.
Mesh* MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<int32_t>& indices) {
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
  // Every normal is +z whatever way the triangle faces, one for each vertex.
  std::vector<Vector3f> normals(vertices.size(), Vector3f(0, 0, 1));
  mesh->SetNormals(normals.data(), uint32_t(normals.size()));
  mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0);
  return mesh;
}

TEST_F(ParticleTest, DefaultConeStartsInTheUnitDiscWithinItsAngle) {
  ShapeModule shape;
  ParticleStorage p;
  Place(shape, p, 500);
  for (size_t i = 0; i < p.Count(); ++i) {
    EXPECT_EQ(p.position[i].z, 0.0f);
    EXPECT_LE(Magnitude(p.position[i]), 1.0f + 1e-5f);
    // The z component is the cosine of the angle to +z only while the velocity has length 1.
    // Rounding can push it just past 1, where acos gives NaN and the comparison below would fail,
    // hence the clamp.
    const float angle = std::acos(std::clamp(p.velocity[i].z, -1.0f, 1.0f)) * kDegrees;
    EXPECT_LE(angle, 25.0f + 1e-3f);
    // Near the centre the direction is nearly straight.
    if (Magnitude(p.position[i]) < 0.05f) {
      // A lean that grows evenly from 0 at the centre to 25 degrees at radius 1 is about 1.25
      // degrees at 0.05, so 2 leaves some room.
      EXPECT_LT(angle, 2.0f);
    }
  }
}

// Each row sets only type, radius and arc; everything else keeps its constructed value, such as
// the box whose x must stay within 0.5 of the centre. An arc of 90 keeps the disc to the quarter
// with x and y positive, an arc of 0 shrinks it to the +x axis, and a line of radius 2 runs from x
// = -2 to 2.
TEST_F(ParticleTest, ShapeTableCases) {
  struct Case {
    int32_t type;
    float radius, arc;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*check)(const Vector3f& position, const Vector3f& direction);
  };
  const Case cases[] = {
      {kShapeBoxVolume, 1, 360,
       [](const Vector3f& p, const Vector3f& d) { return d == Vector3f(0, 0, 1) && std::fabs(p.x) <= 0.5f; }},
      {kShapeCircleArea, 1, 90,
       [](const Vector3f& p, const Vector3f&) { return p.x >= -1e-6f && p.y >= -1e-6f && p.z == 0.0f; }},
      {kShapeCircleArea, 1, 0, [](const Vector3f& p, const Vector3f&) { return p.x > 0.0f && p.y == 0.0f; }},
      {kShapeLineSegment, 2, 360,
       [](const Vector3f& p, const Vector3f& d) { return std::fabs(p.x) <= 2.0f && d == Vector3f(0, 1, 0); }},
      {kShapeSphereSurface, 3, 360,
       [](const Vector3f& p, const Vector3f&) { return std::fabs(Magnitude(p) - 3.0f) < 1e-4f; }},
      {kShapeHemisphereVolume, 1, 360,
       [](const Vector3f& p, const Vector3f&) { return p.z >= 0.0f && Magnitude(p) <= 1.0f + 1e-5f; }},
      {kShapeCircleRim, 2, 360,
       [](const Vector3f& p, const Vector3f&) { return std::fabs(Magnitude(p) - 2.0f) < 1e-4f; }},
  };
  for (const Case& c : cases) {
    // A new shape for each row, so no setting carries over from the row before.
    ShapeModule shape;
    shape.type = c.type;
    shape.radius = c.radius;
    shape.arc = c.arc;
    ParticleStorage p;
    Place(shape, p, 300);
    // The assertion ends the whole test at the first bad particle, so one broken shape does not
    // print 300 failures.
    for (size_t i = 0; i < p.Count(); ++i)
      ASSERT_TRUE(c.check(p.position[i], p.velocity[i])) << "type " << c.type << " particle " << i;
  }
}

TEST_F(ParticleTest, MeshTrianglesAreChosenByAreaAndEdgesSkipTheFirstEdge) {
  // One large and one tiny triangle.
  Mesh* mesh =
      MakeMesh({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {20, 20, 0}, {20.01f, 20, 0}, {20, 20.01f, 0}}, {0, 1, 2, 3, 4, 5});
  ShapeModule shape;
  shape.type = kShapeMeshSurface;
  shape.m_Mesh.SetInstanceID(mesh->GetInstanceID());
  shape.placementMode = ShapeModule::kTrianglePlacement;
  // Fills the triangle table that the placement picks from; it has to run after the mesh and
  // placement mode are set.
  shape.ResolveMesh();
  ASSERT_EQ(shape.triangles.size(), 2u);
  EXPECT_GT(shape.triangles[0].area, shape.triangles[1].area);
  shape.AcquireMeshData(Matrix4x4f(Matrix4x4f::kInitIdentity));
  ParticleStorage p;
  Place(shape, p, 400);
  size_t onLarge = 0;
  // The tiny triangle lies wholly at x and y of 20 or more, so this bound tells the two triangles
  // apart.
  for (const Vector3f& position : p.position) onLarge += position.x <= 10.0f && position.y <= 10.0f;
  // The areas are 50 and 0.00005, so the tiny triangle's share is about one in a million, or
  // 0.0004 of 400 particles. One stray is allowed; a choice that ignored area would put about 200
  // there.
  EXPECT_GE(onLarge, 399u);

  shape.placementMode = ShapeModule::kEdgePlacement;
  Place(shape, p, 400);
  for (const Vector3f& q : p.position) {
    // The edge equations below hold for the large triangle only, so a particle on the tiny one is
    // passed over.
    if (q.x > 10.0f) continue;
    // On the edge from corner 0 to 2 (x = 0) or from 1 to 2 (x + y = 10), never y = 0 alone.
    const bool onEdge = std::fabs(q.x) < 1e-4f || std::fabs(q.x + q.y - 10.0f) < 1e-3f;
    // A point inside the first edge, say (5, 0), fails both conditions: x is not 0 and x + y is 5,
    // not 10.
    EXPECT_TRUE(onEdge) << q.x << "," << q.y;
  }
  shape.ReleaseMeshData();
}

TEST_F(ParticleTest, EditedOrDestroyedMeshIsRebuiltBeforeTheNextUpdate) {
  Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  ParticleSystem* system = MakeSystem();
  system->GetShapeModule().type = kShapeMeshSurface;
  system->GetShapeModule().m_Mesh.SetInstanceID(mesh->GetInstanceID());
  Load(*system);
  ASSERT_EQ(system->GetShapeModule().triangles.size(), 1u);
  DestroyObjectChecked(mesh, false);
  // The destroy itself marks the module stale, before any frame has run. The table is rebuilt
  // later, in the frame below, and comes out empty.
  EXPECT_TRUE(system->GetShapeModule().IsMeshStale());
  system->GetEmissionModule().rate.scalar = 1000.0f;
  Frame(0.02f);
  EXPECT_TRUE(system->GetShapeModule().triangles.empty());
  // Losing the mesh does not stop emission: a rate of 1000 over 0.02 seconds is about 20
  // particles.
  EXPECT_GT(system->GetParticleCount(), 0u);
}

// The cone, box and mesh systems over 60 frames, dumped.
std::vector<uint32_t> RunShapes(ParticleTest& /*fixture*/, int workers, Mesh* mesh) {
  std::unique_ptr<JobQueue> queue(new JobQueue(workers, -1, 0, "Particle Test", "Particle Worker"));
  SetParticleJobQueue(queue.get());
  // Both runs must start from the same automatic seed state, or their dumps could differ for
  // reasons other than the worker count.
  ResetAutoRandomSeed();
  std::vector<ParticleSystem*> systems;
  const int32_t types[] = {kShapeConeBase, kShapeBoxVolume, kShapeMeshSurface};
  for (int i = 0; i < 9; ++i) {
    GameObject* go = MakeGameObjectWithComponents("PS", "Transform", nullptr);
    auto* system = static_cast<ParticleSystem*>(AddComponentByClass(*go, kParticleSystemClassID, nullptr, nullptr));
    system->GetMainSettings().randomSeed = uint32_t(100 + i);
    // Parity and the index modulo 3 are independent, so each of the three shapes runs both with
    // and without moving with its transform.
    system->GetMainSettings().moveWithTransform = (i % 2) == 0;
    go->GetTransform()->SetLocalPosition(Vector3f(float(i), 0, 0));
    // 300 a second with a life of 0.5 seconds holds about 150 particles in each system. The 60
    // frames cover one second, so particles also die and are replaced during the run.
    system->GetEmissionModule().rate.scalar = 300.0f;
    system->GetInitialModule().startLifetime.scalar = 0.5f;
    system->GetInitialModule().gravityModifier = 0.0f;
    system->GetShapeModule().type = types[i % 3];
    // The same index picks shape and placement mode, so the mesh systems always use mode 2.
    system->GetShapeModule().placementMode = i % 3;
    system->GetShapeModule().m_Mesh.SetInstanceID(mesh->GetInstanceID());
    system->OnLoadComplete(1);
    systems.push_back(system);
  }
  for (int frame = 0; frame < 60; ++frame) {
    g_ParticleTestDeltaTime = 1.0f / 60.0f;
    // The hooks are called directly because Frame is a protected member of the fixture and this is
    // a free function. They read the delta time through the clock that SetUp installed.
    ParticlesBeginUpdateHook();
    ParticlesEndUpdateHook();
  }
  std::vector<uint32_t> dump;
  // Floats are dumped as their raw bits, so the comparison is exact: even a last-bit difference,
  // or 0 against -0, counts as a mismatch.
  auto add = [&dump](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    dump.push_back(bits);
  };
  for (ParticleSystem* system : systems) {
    const ParticleStorage& p = system->GetParticles();
    dump.push_back(uint32_t(p.Count()));
    for (size_t i = 0; i < p.Count(); ++i) {
      add(p.position[i].x), add(p.position[i].y), add(p.position[i].z);
      add(p.velocity[i].x), add(p.velocity[i].y), add(p.velocity[i].z);
      add(p.lifetime[i]);
      dump.push_back(p.randomSeed[i]);
    }
    // The first run's systems must be gone before the second starts, or they would be updated
    // along with the new ones.
    DestroyObjectChecked(&system->GetGameObject(), false);
  }
  // The particle code lets go of the queue before it shuts down and is freed on return, so no
  // later update can use a dead queue.
  SetParticleJobQueue(nullptr);
  queue->Shutdown(JobQueue::kShutdownWhenIdle);
  return dump;
}

TEST_F(ParticleTest, SeededConeBoxAndMeshSystemsMatchWithOneAndFourWorkers) {
  Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {0, 1, 2, 1, 3, 2});
  const std::vector<uint32_t> one = RunShapes(*this, 1, mesh);
  const std::vector<uint32_t> four = RunShapes(*this, 4, mesh);
  // Guards against a match of empty runs: nine systems without particles would dump just nine zero
  // counts. Each particle adds eight words, so about 150 in each system gives over 10,000.
  ASSERT_GT(one.size(), 9u * 100u);
  EXPECT_EQ(one, four);
}

}  // namespace

namespace {

TEST_F(ParticleTest, MeshRendererSurfaceEmitsFromTheRenderersMeshInItsFrame) {
  Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  GameObject* drawn = MakeGameObjectWithComponents("Drawn", "Transform", "MeshFilter", "MeshRenderer", nullptr);
  drawn->GetTransform()->SetLocalPosition(Vector3f(5, 0, 0));
  static_cast<MeshFilter*>(drawn->QueryComponentExactClass(kMeshFilterClassID))->SetSharedMesh(mesh);
  Component* renderer = drawn->QueryComponentExactClass(kMeshRendererClassID);
  ASSERT_NE(renderer, nullptr);

  ParticleSystem* system = MakeSystem();
  // Keeps the particles in world space, so the positions checked below include the renderer's
  // offset of 5.
  system->GetMainSettings().moveWithTransform = false;
  system->GetEmissionModule().rate.scalar = 1000.0f;
  ShapeModule& shape = system->GetShapeModule();
  shape.type = kShapeMeshRendererSurface;
  shape.placementMode = ShapeModule::kTrianglePlacement;
  // The reference is to the renderer component, not the mesh; the mesh is reached through the
  // MeshFilter on the same object.
  shape.m_MeshRenderer.SetInstanceID(renderer->GetInstanceID());
  Load(*system);
  ASSERT_EQ(shape.triangles.size(), 1u);
  Frame(0.02f);
  ASSERT_GT(system->GetParticleCount(), 0u);
  // World space: the particles start on the triangle moved to the renderer's place.
  for (const Vector3f& p : system->GetParticles().position) {
    EXPECT_GE(p.x, 5.0f - 1e-4f);
    // The long side x + y = 1 becomes x + y = 6 after the shift by 5 along x.
    EXPECT_LE(p.x + p.y, 6.0f + 0.05f);
  }
  // A renderer that is gone leaves nothing to sample.
  DestroyObjectChecked(drawn, false);
  Frame(0.02f);
  // The reference still points at the system's own module, so this reads what the last frame left
  // there.
  EXPECT_EQ(shape.mesh, nullptr);
}

}  // namespace

namespace {

TEST_F(ParticleTest, RendererSurfaceTintsParticlesWithItsMaterialColour) {
  Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  GameObject* drawn = MakeGameObjectWithComponents("Drawn", "Transform", "MeshFilter", "MeshRenderer", nullptr);
  static_cast<MeshFilter*>(drawn->QueryComponentExactClass(kMeshFilterClassID))->SetSharedMesh(mesh);
  auto* renderer = static_cast<MeshRenderer*>(drawn->QueryComponentExactClass(kMeshRendererClassID));
  auto* material =
      static_cast<Material*>(CreateObjectFromClassID(kMaterialClassID, 0, kMemBaseObject, kCreateObjectDefault));
  material->SetColor(FastPropertyName::IdForName("_Color"), Vector4f(1, 0, 0, 1));
  renderer->SetMaterialCount(1);
  renderer->SetMaterialRefAt(material->GetInstanceID(), 0);
  ShapeModule shape;
  shape.type = kShapeMeshRendererSurface;
  shape.placementMode = ShapeModule::kTrianglePlacement;
  shape.m_MeshRenderer.SetInstanceID(renderer->GetInstanceID());
  // The shape belongs to no system, so the test resolves it by hand. The material must already be
  // on the renderer, because the colour is stored in the triangle table here.
  shape.ResolveMesh();
  ASSERT_EQ(shape.triangles.size(), 1u);
  EXPECT_EQ(shape.triangles[0].color, ColorRGBA32(255, 0, 0, 255));
  shape.AcquireMeshData(Matrix4x4f(Matrix4x4f::kInitIdentity));
  ParticleStorage p;
  Place(shape, p, 4);
  EXPECT_EQ(p.color[0], ColorRGBA32(255, 0, 0, 255));
  shape.ReleaseMeshData();
}

}  // namespace

namespace {

// The borrowed vertices are the mesh's shared data, not a copy: an edit while they are held gives
// the mesh data of its own, and the held vertices stay as they were until they are given back.
TEST_F(ParticleTest, BorrowedMeshDataOutlivesAnEditWhileHeld) {
  Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  ParticleSystem* system = MakeSystem();  // its module is told of the edit
  ShapeModule& shape = system->GetShapeModule();
  shape.type = kShapeMeshSurface;
  shape.m_Mesh.SetInstanceID(mesh->GetInstanceID());
  Load(*system);
  shape.AcquireMeshData(Matrix4x4f(Matrix4x4f::kInitIdentity));
  // Equal pointers show that the data is borrowed and not copied.
  ASSERT_EQ(shape.meshData, mesh->GetSharedMeshData());
  const Vector3f moved[] = {{0, 0, 7}, {1, 0, 7}, {0, 1, 7}};
  mesh->SetVertices(moved, 3);
  EXPECT_NE(shape.meshData, mesh->GetSharedMeshData());
  ParticleStorage p;
  Place(shape, p, 16);
  // The held vertices still have z = 0, although the mesh itself now has z = 7.
  for (const Vector3f& position : p.position) EXPECT_EQ(position.z, 0.0f);
  shape.ReleaseMeshData();
  EXPECT_EQ(shape.meshData, nullptr);
  // Only a new acquire picks up the edit; the placement after it gives z = 7.
  shape.AcquireMeshData(Matrix4x4f(Matrix4x4f::kInitIdentity));
  Place(shape, p, 16);
  for (const Vector3f& position : p.position) EXPECT_EQ(position.z, 7.0f);
  shape.ReleaseMeshData();
}

// A skinned surface emits from the posed vertices: one bone moved by (0, 0, 5) carries every
// vertex with it; without bones the rest pose is used.
TEST_F(ParticleTest, SkinnedSurfaceEmitsFromTheSkinnedVertices) {
  Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  std::vector<BoneInfluence> skin(3);
  // Full weight on the first influence means no blending: each vertex follows a single bone.
  for (BoneInfluence& influence : skin) influence.weight[0] = 1.0f;
  mesh->SetSkin(skin.data(), 3);
  // With an identity bind pose the bone's own transform is the whole movement, so a vertex at z =
  // 0 ends at z = 5.
  const Matrix4x4f bindPose(Matrix4x4f::kInitIdentity);
  mesh->SetBindPose(&bindPose, 1);
  GameObject* drawn = MakeGameObjectWithComponents("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
  auto* renderer = static_cast<SkinnedMeshRenderer*>(drawn->QueryComponentExactClass(kSkinnedMeshRendererClassID));
  ASSERT_NE(renderer, nullptr);
  renderer->SetMesh(mesh->GetInstanceID());
  renderer->SetQuality(4);
  GameObject* boneObject = MakeGameObjectWithComponents("Bone", "Transform", nullptr);
  boneObject->GetTransform()->SetLocalPosition(Vector3f(0, 0, 5));

  struct Case {
    bool withBone;
    float z;
  };
  for (const Case& c : {Case{false, 0.0f}, Case{true, 5.0f}}) {
    // Both cases share one renderer, so its bone list is emptied first and filled only for the
    // posed case.
    renderer->GetBones().clear();
    if (c.withBone) renderer->GetBones().push_back(PPtr<Transform>(boneObject->GetTransform()->GetInstanceID()));
    ShapeModule shape;
    shape.type = kShapeSkinnedMeshRendererSurface;
    shape.placementMode = ShapeModule::kTrianglePlacement;
    shape.m_SkinnedMeshRenderer.SetInstanceID(renderer->GetInstanceID());
    shape.ResolveMesh();
    ASSERT_EQ(shape.triangles.size(), 1u);
    shape.AcquireMeshData(Matrix4x4f(Matrix4x4f::kInitIdentity));
    // Skinned vertices exist only when there is a bone; without one the placement reads the mesh's
    // rest vertices.
    EXPECT_EQ(shape.skinData != nullptr, c.withBone);
    ParticleStorage p;
    Place(shape, p, 16);
    for (const Vector3f& position : p.position) {
      EXPECT_NEAR(position.z, c.z, 1e-5f) << c.withBone;
      // The bone moves along z only, so the triangle's outline in x and y is the same in both
      // cases.
      EXPECT_LE(position.x + position.y, 1.0f + 1e-5f);
    }
    shape.ReleaseMeshData();
    EXPECT_EQ(shape.skinData, nullptr);
  }
}

}  // namespace
