// Drawing particles: the batch preparation's chunk layout for quad and mesh renderers, the
// renderers' draws, the mesh cache, mesh particle ranges and vertices, the sort, and the
// appearance modules as the render arrays take them.
//
// Sections: The fixture; Chunks and draws of quad and mesh renderers; Mesh ranges, bounds and
// vertices; Sorting; Sheets and the appearance modules; The kept fuzz corpus.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRenderValues.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/Runtime/Particles/Fuzz/ParticleRendererFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {

/// n live particles on the z axis in front of the origin, size 1, white, half-way through life.
void FillParticles(ParticleStorage& particles, size_t n) {
  // Resize comes first because the loop writes by index and tests the optional arrays against n.
  // Depths run from -1 to -100 and then repeat, so a test can tell which particle a vertex came
  // from by its z, as long as it takes the index modulo 100.
  particles.Resize(n);
  for (size_t i = 0; i < n; ++i) {
    particles.position[i] = Vector3f(0, 0, -1.0f - float(i % 100));
    particles.velocity[i] = Vector3f(0, 0, 0);
    particles.animatedVelocity[i] = Vector3f(0, 0, 0);
    // The rotation axes and the rotation axis array are optional. A size of n shows that the array
    // is in use; one that is not enabled has another size and must not be indexed.
    for (auto& axis : particles.rotation)
      if (axis.size() == n) axis[i] = 0.0f;
    if (particles.axisOfRotation.size() == n) particles.axisOfRotation[i] = Vector3f(0, 1, 0);
    particles.size[i] = 1.0f;
    particles.color[i] = ColorRGBA32(255, 255, 255, 255);
    particles.randomSeed[i] = uint32_t(i * 7919u);
    // Lifetime is elapsed life in percent, counting up: the curve tests read 75 as three quarters
    // through, and youngest first puts the smallest value in front.
    particles.lifetime[i] = 50.0f;
    particles.invStartLifetime[i] = 1.0f;
  }
}

Mesh* NewMesh() {
  return static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

/// A mesh of `vertices` vertices (positions along x, normals +z) and a triangle list of `indices`
/// indices cycling over the vertices; texture-coordinate channels of the given dimensions (0: none).
Mesh* MakeParticleMesh(uint32_t vertices, uint32_t indices, int uv0 = 0, int uv1 = 0) {
  Mesh* mesh = NewMesh();
  std::vector<Vector3f> positions(vertices), normals(vertices, Vector3f(0, 0, 1));
  for (uint32_t v = 0; v < vertices; ++v) positions[v] = Vector3f(float(v), 0, 0);
  mesh->SetVertices(positions.data(), vertices);
  mesh->SetNormals(normals.data(), vertices);
  // Three floats per vertex is the widest channel the callers ask for, so the same buffer serves
  // both channels. A dimension of four would need a larger one.
  std::vector<float> uvs(size_t(vertices) * 3, 0.5f);
  if (uv0) mesh->SetUVs(0, uvs.data(), uv0, vertices);
  if (uv1) mesh->SetUVs(1, uvs.data(), uv1, vertices);
  std::vector<int32_t> list(indices);
  // The modulo keeps every index inside the mesh whatever the list's length: 12 indices over 10
  // vertices end in 8, 9, 0, 1. A mesh with indices therefore needs at least one vertex.
  for (uint32_t i = 0; i < indices; ++i) list[i] = int32_t(i % vertices);
  mesh->SetTriangles(list.data(), indices, 0);
  return mesh;
}

class ParticleRenderTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    // The override is set before the job queue is created and cleared after it is destroyed, so
    // the processor count stays at 5 for the queue's whole life and does not depend on the
    // machine.
    SetProcessorCountOverride(5);
    CreateJobQueue();
    device = new NullDeviceScope();
    GameObject* go = MakeGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
    camera = static_cast<Camera*>(go->QueryComponentExactClass(kCameraClassID));
  }
  void TearDown() override {
    // The base class tears down first, while the device and the job queue still exist; then the
    // two go in the reverse order of their creation.
    ParticleTest::TearDown();
    delete device;
    DestroyJobQueue();
    SetProcessorCountOverride(0);
  }
  /// A system with its renderer (the one a new system gets) in `mode` and n particles.
  ParticleSystemRenderer* MakeRenderer(size_t n, uint16_t mode = kParticleRenderBillboard) {
    ParticleSystem* system = MakeSystem();
    auto* renderer = static_cast<ParticleSystemRenderer*>(
        system->GetGameObjectPtr()->QueryComponentExactClass(kParticleSystemRendererClassID));
    EXPECT_NE(renderer, nullptr);
    renderer->GetWritableSettings().renderMode = mode;
    // The axis array has to be enabled before the fill. FillParticles resizes it along with the
    // rest and sets it to +y; enabled afterwards, it would miss those values.
    if (mode == kParticleRenderMesh) system->GetParticles().EnableAxisOfRotation();
    FillParticles(system->GetParticles(), n);
    return renderer;
  }
  void Prepare(std::initializer_list<ParticleSystemRenderer*> renderers) {
    // The list order is kept, and the tests rely on it: the byte offsets they expect follow from
    // which renderer comes first.
    std::vector<BaseRenderer*> nodes(renderers.begin(), renderers.end());
    ParticleSystem::PrepareRenderersForCamera(nodes.data(), nodes.size(), *camera);
  }
  /// RenderMultiple of the renderers as the batcher hands them over.
  void DrawTogether(std::initializer_list<ParticleSystemRenderer*> renderers) {
    std::vector<PendingDraw> draws;
    // Each renderer gets one draw with an identity matrix, so recorded positions can be compared
    // with particle positions directly.
    for (ParticleSystemRenderer* r : renderers) draws.push_back(PendingDraw{Matrix4x4f::identity, r, -1, 0, 0});
    DrawBatchFrame frame;
    frame.draws = draws.data();
    // The frame points into the local vector, so the vector must outlive the RenderMultiple call
    // below. That call goes to the first renderer on behalf of the whole list, which means the
    // list must not be empty.
    frame.count = int32_t(draws.size());
    DrawBatchPass pass;
    pass.channels.Assign(kVertexInputPosition, kShaderChannelVertex);
    (*renderers.begin())->RenderMultiple(frame, pass);
  }
  const DynamicVBOChunkInfo& ChunkOf(const ParticleSystemRenderer& renderer) {
    // A renderer that got no chunk yields null here. The expectation reports it, and the empty
    // static record lets the test carry on to its other checks instead of dereferencing null. It
    // is static because the function returns a reference.
    const DynamicVBOChunkInfo* info = (*device)->GetDynamicVBO().FindChunkInfo(renderer.GetFrameData().chunk);
    EXPECT_NE(info, nullptr);
    static const DynamicVBOChunkInfo none;
    return info ? *info : none;
  }
  NullDeviceScope* device = nullptr;
  Camera* camera = nullptr;
};

}  // namespace

// --- Chunks and draws of quad and mesh renderers -------------------------------------------------

TEST_F(ParticleRenderTest, QuadRenderersShareOneChunkInListOrderAndAreNotRebuiltForTheSameView) {
  ParticleSystemRenderer* a = MakeRenderer(100);
  ParticleSystemRenderer* b = MakeRenderer(50);
  Prepare({a, b});
  EXPECT_EQ(a->GetFrameData().vertexByteOffset, 0u);
  // The second renderer starts right behind the first: 100 particles x 4 corners x 52 bytes =
  // 20800.
  EXPECT_EQ(b->GetFrameData().vertexByteOffset, 20800u);
  EXPECT_EQ(a->GetFrameData().chunk.chunkNumber, b->GetFrameData().chunk.chunkNumber);
  const DynamicVBOChunkInfo& chunk = ChunkOf(*a);
  EXPECT_EQ(chunk.stride, 52u);
  EXPECT_EQ(chunk.vertexCapacity, 600u);  // 400 + 200 vertices
  EXPECT_EQ(chunk.indexCapacity, 600u);   // the index-only entry: 6 x the larger count
  EXPECT_EQ(a->GetFrameData().particleCount, 100u);

  // The same camera again: both are skipped and keep their chunk.
  const int32_t number = a->GetFrameData().chunk.chunkNumber;
  // Nothing changed between the two calls, so a rebuild would show up as a new chunk number.
  Prepare({a, b});
  EXPECT_EQ(a->GetFrameData().chunk.chunkNumber, number);
  EXPECT_EQ(b->GetFrameData().chunk.chunkNumber, number);
}

// A quad takes 4 vertices, so 16384 particles use 65536 vertices, exactly what a 16-bit index can
// address. Larger renderers have to be split into runs, each drawn with the same index pattern
// from a new first vertex.
TEST_F(ParticleRenderTest, RenderMultipleDrawsEveryQuadRendererInRunsOf16384FromOneChunk) {
  ParticleSystemRenderer* big = MakeRenderer(20000);
  ParticleSystemRenderer* huge = MakeRenderer(40000);  // three runs: more than two per node
  ParticleSystemRenderer* small = MakeRenderer(10);
  Prepare({big, huge, small});
  // The shared index list stops growing at one full run: 16384 x 6 = 98304, although the largest
  // renderer here has 40000 particles.
  EXPECT_EQ(ChunkOf(*big).indexCapacity, 98304u);
  (*device)->ClearRecordedDraws();
  DrawTogether({big, huge, small});
  // One chunk draw: the device issues its sub-draws one by one.
  const auto& draws = (*device)->GetRecordedDraws();
  // One expected draw: the particle its vertices start at, counted within its own renderer, and
  // its number of indices.
  struct Run {
    uint32_t firstParticle, indexCount;
  };
  // The last run of each renderer holds the remainder: 20000 - 16384 = 3616 particles x 6 = 21696
  // indices, and 40000 - 32768 = 7232 x 6 = 43392. The runs start again from particle 0 for each
  // renderer.
  const Run runs[] = {{0, 98304}, {16384, 21696}, {0, 98304}, {16384, 98304}, {32768, 43392}, {0, 60}};
  ASSERT_EQ(draws.size(), std::size(runs));
  for (size_t i = 0; i < std::size(runs); ++i) {
    ASSERT_EQ(draws[i].ranges.size(), 1u) << i;
    EXPECT_EQ(draws[i].ranges[0].indexCount, runs[i].indexCount) << i;
    // Offset 8 is the z of the position. Run starts 0, 16384 and 32768 give depths -1, -85 and
    // -69, so a run drawn from the wrong first vertex would show a different depth.
    EXPECT_EQ(draws[i].stride, 52u) << i;
    // The run's first vertex is its first particle's top-left corner (particles step along z).
    EXPECT_EQ(ReadFloat(draws[i].GetDrawnVertex(0), 8), -1.0f - float(runs[i].firstParticle % 100)) << i;
  }
}

TEST_F(ParticleRenderTest, MeshRenderersStartAtAMultipleOfTheirStrideInAChunkOfTheCommonStride) {
  // Normals, texture coordinates 0 and 1 of two floats: 44 bytes; a three-float channel 0: 48.
  ParticleSystemRenderer* first = MakeRenderer(1, kParticleRenderMesh);
  ParticleSystemRenderer* second = MakeRenderer(3, kParticleRenderMesh);
  Mesh* narrow = MakeParticleMesh(10, 12, 2, 2);
  Mesh* wide = MakeParticleMesh(4, 6, 3, 2);
  first->GetMeshReference(0) = PPtr<Mesh>(narrow->GetInstanceID());
  second->GetMeshReference(0) = PPtr<Mesh>(wide->GetInstanceID());
  // Assigning a reference does not fill the cache that preparing and drawing read, so the cache is
  // updated after the references are set and before Prepare.
  first->UpdateCachedMeshes();
  second->UpdateCachedMeshes();
  Prepare({first, second});
  // Position and normal take 12 bytes each and the colour 4, which makes 28. Two channels of two
  // floats add 16 for 44; a three-float channel in place of a two-float one gives 48.
  EXPECT_EQ(first->GetFrameData().mesh.stride, 44u);
  EXPECT_EQ(second->GetFrameData().mesh.stride, 48u);
  EXPECT_EQ(first->GetFrameData().vertexByteOffset, 0u);
  // A draw addresses its vertices by whole strides, so the start must be a multiple of the
  // renderer's own stride. One particle of 10 vertices ends at byte 440; the next multiple of 48
  // is 480, which is vertex 10 for the second renderer.
  EXPECT_EQ(second->GetFrameData().vertexByteOffset, 480u);  // 440 rounded up to 48
  // The first renderer's 12 indices of 2 bytes each come before it.
  EXPECT_EQ(second->GetFrameData().indexByteOffset, 24u);
  // 528 is the least common multiple of 44 and 48, so a chunk that starts on the common stride
  // starts on a whole vertex for both renderers.
  EXPECT_EQ(ChunkOf(*first).stride, 528u);

  (*device)->ClearRecordedDraws();
  DrawTogether({first, second});
  const auto& draws = (*device)->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].ranges[0].indexCount, 12u);
  // Three particles x 6 mesh indices, in a single range.
  EXPECT_EQ(draws[1].ranges[0].indexCount, 18u);
}

TEST_F(ParticleRenderTest, AMeshRendererWithoutAFirstMeshGetsNoJobAndDrawsNothing) {
  ParticleSystemRenderer* r = MakeRenderer(5, kParticleRenderMesh);
  Mesh* mesh = MakeParticleMesh(3, 3);
  r->GetMeshReference(1) = PPtr<Mesh>(mesh->GetInstanceID());
  r->UpdateCachedMeshes();
  EXPECT_EQ(r->GetCachedMesh(0), mesh);  // packed to the front
  // The cache is not updated after this, so the null that follows shows that the renderer does not
  // hand out a pointer to a destroyed mesh.
  DestroyObjectChecked(mesh, true);
  EXPECT_EQ(r->GetCachedMesh(0), nullptr);
  Prepare({r});
  // With no mesh there is nothing to size a chunk by, so the frame data keeps the chunk number -1.
  // DrawTogether must then cope with a renderer that was never given any vertices.
  EXPECT_EQ(r->GetFrameData().mesh.meshCount, 0u);
  EXPECT_EQ(r->GetFrameData().chunk.chunkNumber, -1);
  (*device)->ClearRecordedDraws();
  DrawTogether({r});
  EXPECT_TRUE((*device)->GetRecordedDraws().empty());
}

TEST_F(ParticleRenderTest, TheMeshCacheKeepsOneSubmeshMeshesPackedAndStripsAsLists) {
  ParticleSystemRenderer* r = MakeRenderer(0, kParticleRenderMesh);
  Mesh* single = MakeParticleMesh(4, 6);
  Mesh* two = MakeParticleMesh(4, 6);
  // The second submesh disqualifies this mesh. Its slot is not left empty: the strip from slot 3
  // moves up to index 1.
  two->SetSubMeshCount(2, false);
  Mesh* strip = NewMesh();
  const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 2}};
  strip->SetVertices(positions, 5);
  // A strip of n indices holds n - 2 triangles, and none collapses here because all five indices
  // differ. As a list that is 3 x 3 = 9 indices.
  const int32_t stripIndices[] = {0, 1, 2, 3, 4};
  strip->SetTriangles(stripIndices, 5, 0, kMeshTriangleStrip);
  r->GetMeshReference(1) = PPtr<Mesh>(single->GetInstanceID());
  r->GetMeshReference(2) = PPtr<Mesh>(two->GetInstanceID());
  r->GetMeshReference(3) = PPtr<Mesh>(strip->GetInstanceID());
  r->UpdateCachedMeshes();
  EXPECT_EQ(r->GetCachedMesh(0), single);
  EXPECT_EQ(r->GetCachedMesh(1), strip);
  EXPECT_EQ(r->GetCachedMesh(2), nullptr);
  EXPECT_EQ(r->GetCachedMesh(3), nullptr);
  ASSERT_NE(r->GetCachedIndices(1), nullptr);
  EXPECT_EQ(r->GetCachedIndices(1)->indices.size(), 9u);  // three triangles of the strip
  EXPECT_GT(r->GetMaxMeshExtent(), 0.0f);
}

TEST_F(ParticleRenderTest, AMeshJobKeepsTheTriangleListsItReadsWhenTheCacheIsRebuilt) {
  ParticleSystemRenderer* r = MakeRenderer(4, kParticleRenderMesh);
  Mesh* mesh = MakeParticleMesh(3, 6);
  r->GetMeshReference(0) = PPtr<Mesh>(mesh->GetInstanceID());
  r->UpdateCachedMeshes();
  Mesh* meshes[kMaxParticleMeshes] = {r->GetCachedMesh(0), nullptr, nullptr, nullptr};
  // The cached indices are const to callers, while the setup takes a writable pointer because it
  // keeps a reference of its own. The slots not named here are null, matching the mesh array.
  ParticleMeshIndices* indices[kMaxParticleMeshes] = {const_cast<ParticleMeshIndices*>(r->GetCachedIndices(0))};
  ParticleMeshRenderData data;
  SetupMeshRenderData(data, meshes, indices, r->GetParticleSystem()->GetParticles());
  r->UpdateCachedMeshes();  // drops the renderer's array; the record still holds the old one
  // Destroying the game object takes the renderer with it, so from here on the record holds the
  // last reference to the old list. Without it, the reads below would touch freed memory.
  DestroyObjectChecked(r->GetGameObjectPtr(), true);
  ASSERT_EQ(data.meshes[0].indices->indices.size(), 6u);
  // Index 5 of a list cycling over 3 vertices is 5 % 3 = 2, so the contents survived and not just
  // the size.
  EXPECT_EQ(data.meshes[0].indices->indices[5], 2u);
  // Each SetupMeshRenderData needs this counterpart, which gives up the record's references to the
  // index lists.
  ReleaseMeshRenderData(data);
}

// --- Mesh ranges, bounds and vertices ------------------------------------------------------------

TEST_F(ParticleRenderTest, MeshRangesKeepTheirVerticesBelow32768AndAtMostEight) {
  struct Case {
    uint32_t vertices, indices, particles;
    std::vector<int32_t> ends;  // first particle after each range
    bool warned;
  };
  // With 24 vertices, 1365 particles make 32760 and one more would pass 32768. With 5000, six
  // particles make 30000, so eight ranges cover 48 of the 60. A 40000-vertex mesh never fits: the
  // first range closes empty, then each range takes a single particle, and seven of the ten are
  // covered.
  const Case cases[] = {
      {24, 36, 2000, {1365, 2000}, false},
      {5000, 6, 60, {6, 12, 18, 24, 30, 36, 42, 48}, true},
      {40000, 3, 10, {0, 1, 2, 3, 4, 5, 6, 7}, true},
  };
  for (const Case& c : cases) {
    ParticleSystemRenderer* r = MakeRenderer(c.particles, kParticleRenderMesh);
    Mesh* mesh = MakeParticleMesh(c.vertices, c.indices);
    r->GetMeshReference(0) = PPtr<Mesh>(mesh->GetInstanceID());
    r->UpdateCachedMeshes();
    ParticleStorage& particles = r->GetParticleSystem()->GetParticles();
    Mesh* meshes[kMaxParticleMeshes] = {mesh};
    ParticleMeshIndices* indices[kMaxParticleMeshes] = {const_cast<ParticleMeshIndices*>(r->GetCachedIndices(0))};
    ParticleMeshRenderData data;
    LogCapture log;
    SetupMeshRenderData(data, meshes, indices, particles);
    // The comparison works both ways: the warning must appear when particles are left out, and
    // must be absent when all of them fit in the ranges.
    EXPECT_EQ(log.Text().find("Mesh particle system has too many vertices - some particles will be ignored") !=
                  std::string::npos,
              c.warned)
        << c.vertices;
    ASSERT_EQ(data.rangeCount, c.ends.size()) << c.vertices;
    for (size_t k = 0; k < c.ends.size(); ++k) {
      EXPECT_EQ(data.rangeEnds[k][0], c.ends[k]) << c.vertices << " range " << k;
      // The second number of a range end is the running vertex total, not the count within the
      // range.
      EXPECT_EQ(data.rangeEnds[k][1], int32_t(c.vertices) * c.ends[k]) << c.vertices << " range " << k;
    }
    if (c.vertices == 24) {
      // The second range starts at vertex 32760 and counts its indices from there.
      std::vector<uint8_t> vertices(size_t(MeshRenderVertexTotal(data)) * data.stride);
      std::vector<uint16_t> written(MeshRenderIndexTotal(data));
      ParticleRenderView view;
      ParticleRenderArrays arrays;
      WriteMeshParticleGeometry(view, r->GetSettings(), data, particles, arrays, vertices.data(), written.data());
      EXPECT_EQ(data.rangeEnds[0][1], 32760);
      // Particle 1365 opens the second range, so its first index is 0 again. Its index 25 is 25 %
      // 24 = 1, also without a base. The particle before it still counts from the start of the
      // first range: 1364 x 24 + 1 = 32737.
      EXPECT_EQ(written[1365 * 36], 0u);
      EXPECT_EQ(written[1365 * 36 + 25], 1u);
      EXPECT_EQ(written[1364 * 36 + 1], 1364u * 24 + 1);
    }
    ReleaseMeshRenderData(data);
  }
}

// The margin is 0.71 x the mesh extent where there is a mesh, plus the largest absolute pivot
// component. For the pivot (0.5, -2, 1) that is 0.71 + 2 = 2.71; for mesh and pivot together it is
// 1.42 + 1 = 2.42, so the extent does not scale the pivot.
TEST_F(ParticleRenderTest, MeasuredBoundsTakeTheRenderersTailsMeshExtentAndPivot) {
  // One particle of size 1 at the origin moving along +z; start size 1 gives a margin of 0.71.
  struct Case {
    const char* what;
    uint16_t mode;
    Vector3f velocity, animatedVelocity, pivot;
    bool withMesh;
    float minZ, maxZ, margin;
  };
  // The stretched case uses the sum of both velocities: 1.5 + 0.5 = 2 gives a tail of -3, and the
  // margin takes it to -3.71. At speed 0.001 the same formula would still give a tail of about 2,
  // because the length term divides by the speed, so slow particles must be left without one.
  // Billboards ignore velocity.
  const Case cases[] = {
      {"billboard", kParticleRenderBillboard, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}, false, -0.71f, 0.71f, 0.71f},
      // tail = -(2) * (0.5 + 2 * 1 / 2) along z
      {"stretched", kParticleRenderStretch, {0, 0, 1.5f}, {0, 0, 0.5f}, {0, 0, 0}, false, -3.71f, 0.71f, 0.71f},
      {"stretched, too slow",
       kParticleRenderStretch,
       {0, 0, 0.001f},
       {0, 0, 0},
       {0, 0, 0},
       false,
       -0.71f,
       0.71f,
       0.71f},
      // the mesh spans x 0..4: extent length 2
      {"mesh", kParticleRenderMesh, {0, 0, 2}, {0, 0, 0}, {0, 0, 0}, true, -1.42f, 1.42f, 1.42f},
      {"pivot", kParticleRenderBillboard, {0, 0, 2}, {0, 0, 0}, {0.5f, -2, 1}, false, -2.71f, 2.71f, 2.71f},
      {"mesh and pivot", kParticleRenderMesh, {0, 0, 2}, {0, 0, 0}, {0, 0, -1}, true, -2.42f, 2.42f, 2.42f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleSystemRenderer* r = MakeRenderer(1, c.mode);
    ParticleRenderSettings& settings = r->GetWritableSettings();
    settings.velocityScale = 0.5f;
    settings.lengthScale = 2.0f;
    settings.pivot = c.pivot;
    Mesh* mesh = c.withMesh ? MakeParticleMesh(5, 3) : nullptr;
    if (mesh) {
      r->GetMeshReference(0) = PPtr<Mesh>(mesh->GetInstanceID());
      r->UpdateCachedMeshes();
      // The extent is the length of the half-size vector: x spans 4 and the other axes nothing, so
      // (2, 0, 0) has length 2.
      EXPECT_FLOAT_EQ(r->GetMaxMeshExtent(), 2.0f);
    }
    ParticleSystem* system =
        static_cast<ParticleSystem*>(r->GetGameObjectPtr()->QueryComponentExactClass(kParticleSystemClassID));
    system->GetState().proceduralSupported = false;  // measured, not estimated from the settings
    ParticleStorage& p = system->GetParticles();
    p.position[0] = Vector3f(0, 0, 0);
    p.velocity[0] = c.velocity;
    p.animatedVelocity[0] = c.animatedVelocity;
    p.size[0] = 1.0f;
    // The capture has to follow the changes to settings and mesh above and come before
    // UpdateBounds, which measures with the captured terms.
    system->CaptureRendererBoundsTerms();
    system->UpdateBounds(p);
    EXPECT_NEAR(system->GetState().boundsMin.z, c.minZ, 1e-5f);
    EXPECT_NEAR(system->GetState().boundsMax.z, c.maxZ, 1e-5f);
    // No case moves along x or y, so these two sides show the bare margin, without a tail.
    EXPECT_NEAR(system->GetState().boundsMin.x, -c.margin, 1e-5f);
    EXPECT_NEAR(system->GetState().boundsMax.y, c.margin, 1e-5f);
    if (mesh) DestroyObjectChecked(mesh, true);
  }
}

TEST_F(ParticleRenderTest, MeshParticleVerticesAreScaledRotatedTintedAndPivoted) {
  ParticleSystemRenderer* r = MakeRenderer(1, kParticleRenderMesh);
  Mesh* mesh = MakeParticleMesh(2, 3);
  const ColorRGBA32 colors[] = {{128, 255, 0, 255}, {255, 255, 255, 255}};
  mesh->SetColors32(colors, 2);
  r->GetMeshReference(0) = PPtr<Mesh>(mesh->GetInstanceID());
  r->GetWritableSettings().pivot = Vector3f(1, 0, 0);
  r->UpdateCachedMeshes();
  ParticleStorage& particles = r->GetParticleSystem()->GetParticles();
  particles.position[0] = Vector3f(10, 0, 0);
  particles.size[0] = 2.0f;
  particles.color[0] = ColorRGBA32(255, 255, 255, 128);
  // The tests hand the mesh and index arrays to the setup themselves and write into plain vectors,
  // so the geometry can be checked without a device or a job.
  Mesh* meshes[kMaxParticleMeshes] = {mesh};
  ParticleMeshIndices* indices[kMaxParticleMeshes] = {const_cast<ParticleMeshIndices*>(r->GetCachedIndices(0))};
  ParticleMeshRenderData data;
  SetupMeshRenderData(data, meshes, indices, particles);
  std::vector<uint8_t> vertices(size_t(MeshRenderVertexTotal(data)) * data.stride);
  std::vector<uint16_t> written(MeshRenderIndexTotal(data));
  ParticleRenderView view;
  ParticleRenderArrays arrays;
  WriteMeshParticleGeometry(view, r->GetSettings(), data, particles, arrays, vertices.data(), written.data());
  // Vertex 1 at x 1: shifted by pivot 1 x size 2, scaled by 2, moved to x 10.
  const uint8_t* v1 = vertices.data() + data.stride;
  // The vertex at 1 moves by 2 to 3, doubles to 6 and lands at 16. The pivot is shifted in before
  // the scaling, so it is scaled along with the mesh.
  EXPECT_FLOAT_EQ(ReadFloat(v1, 0), 10.0f + 2.0f * (1.0f + 2.0f));
  ColorRGBA32 tint;
  // This reads vertex 0, whose mesh colour is not white. The product of both colours keeps 128 in
  // red from the mesh and brings 128 into alpha from the particle.
  std::memcpy(&tint, vertices.data() + data.layout.channels[kShaderChannelColor].offset, 4);
  EXPECT_EQ(tint.r, 128);
  EXPECT_EQ(tint.g, 255);
  EXPECT_EQ(tint.b, 0);
  EXPECT_EQ(tint.a, 128);
  ReleaseMeshRenderData(data);
}

TEST(ParticleMeshChoice, APendingParticleKeepsItsMeshAndEveryMeshIsChosen) {
  int seen[4] = {};
  for (uint32_t seed = 0; seed < 400; ++seed) {
    const int k = ChooseParticleMesh(seed, 4);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 4);
    // The choice depends on nothing but the seed and the count. A particle split off into a later
    // range or frame must get the same mesh again, or vertex counts and written vertices would
    // disagree.
    EXPECT_EQ(ChooseParticleMesh(seed, 4), k);
    ++seen[k];
  }
  // An even spread would give each mesh 100 of the 400 seeds. Half of that leaves room for the
  // hash's unevenness and still catches a mesh that is hardly chosen.
  for (int count : seen) EXPECT_GT(count, 50);
  EXPECT_EQ(ChooseParticleMesh(123, 1), 0);
}

TEST_F(ParticleRenderTest, ADestroyedSystemsStorageAndModulesGoWithTheLastJobReference) {
  ParticleSystemRenderer* r = MakeRenderer(3);
  ParticleSystem* system = r->GetParticleSystem();
  ParticleStorage* particles = &system->GetParticles();
  // The modules are copied out while the system still exists, since they cannot be asked for once
  // it is destroyed.
  const ParticleRenderModules modules = system->GetRenderModules();
  particles->AddReference();  // a job's
  DestroyObjectChecked(system->GetGameObjectPtr(), true);
  // Reading the count is valid because of the reference taken above. The system has given up its
  // own, and the one left is the job's.
  EXPECT_EQ(particles->referenceCount.load(), 1);
  ReleaseParticleRenderShare(particles, modules);  // frees (leak checks see the rest)
}

// Sorting ---------------------------------------------------------------------------------------

// --- Sorting -------------------------------------------------------------------------------------

namespace {
/// The camera-space depth of each particle's position (an identity camera looks down -z).
std::vector<float> SortedDepths(std::vector<float> depths, uint16_t mode, std::vector<float> ages = {}) {
  // The result is the depths in storage order after the sort, or the ages if any were given, since
  // the age cases put all particles at one depth. The ages must then be as many as the depths.
  ParticleStorage particles;
  FillParticles(particles, depths.size());
  for (size_t i = 0; i < depths.size(); ++i) {
    particles.position[i] = Vector3f(float(i), 0, depths[i]);
    particles.lifetime[i] = ages.empty() ? 0.0f : ages[i];
  }
  ParticleRenderView view;
  // The view has to be completed before the sort, which takes its camera terms from it.
  CompleteParticleRenderView(view, ParticleRenderSettings(), particles);
  SortParticles(view, particles, mode);
  std::vector<float> out;
  for (size_t i = 0; i < particles.Count(); ++i)
    out.push_back(ages.empty() ? particles.position[i].z : particles.lifetime[i]);
  return out;
}
}  // namespace

TEST(ParticleSortTests, ModesOrderTheStorageItself) {
  struct Case {
    uint16_t mode;
    std::vector<float> depths, ages, expected;
  };
  const float nan = std::nanf("");
  // Distance order is back to front, the farthest first, as blending needs: -30, -10, -2. The sort
  // by age ignores depth. One particle and none at all must pass through unharmed.
  const Case cases[] = {
      {kParticleSortNone, {-10, -2, -30}, {}, {-10, -2, -30}},
      {kParticleSortDistance, {-10, -2, -30}, {}, {-30, -10, -2}},
      {kParticleSortDistance, {3, -5, 0, -1}, {}, {-5, -1, 3, 0}},  // at or behind the plane last
      {kParticleSortYoungestFirst, {-1, -1, -1}, {10, 90, 50}, {10, 50, 90}},
      {kParticleSortOldestFirst, {-1, -1, -1}, {10, 90, 50}, {90, 50, 10}},
      {kParticleSortDistance, {-4}, {}, {-4}},
      {kParticleSortDistance, {}, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<float> got = SortedDepths(c.depths, c.mode, c.ages);
    if (c.mode == kParticleSortDistance && c.depths.size() == 4) {
      // The two at or behind the plane share a key: their order is free.
      ASSERT_EQ(got.size(), 4u);
      EXPECT_EQ(got[0], -5.0f);
      EXPECT_EQ(got[1], -1.0f);
      EXPECT_TRUE((got[2] == 3.0f && got[3] == 0.0f) || (got[2] == 0.0f && got[3] == 3.0f));
      continue;
    }
    EXPECT_EQ(got, c.expected) << "mode " << c.mode;
  }
  // A NaN depth sorts as on the camera plane.
  const std::vector<float> withNan = SortedDepths({nan, -3}, kParticleSortDistance);
  EXPECT_EQ(withNan[0], -3.0f);
  EXPECT_TRUE(std::isnan(withNan[1]));
}

TEST(ParticleSortTests, EveryArrayMovesWithItsParticle) {
  ParticleStorage particles;
  FillParticles(particles, 300);  // past the stack entries
  for (size_t i = 0; i < 300; ++i) {
    // 37 and 300 share no factor, so (i * 37) % 300 takes each value from 0 to 299 exactly once.
    // Depth and seed come from the same value k, as -(k + 1) and k, which ties the two arrays
    // together.
    particles.position[i] = Vector3f(0, 0, -float((i * 37) % 300) - 1.0f);
    particles.randomSeed[i] = uint32_t((i * 37) % 300);
  }
  ParticleRenderView view;
  CompleteParticleRenderView(view, ParticleRenderSettings(), particles);
  SortParticles(view, particles, kParticleSortDistance);
  for (size_t i = 0; i < 300; ++i) {
    // The farthest, k = 299 at depth -300, comes first. A seed that does not match its depth would
    // mean that one array was permuted without the other.
    EXPECT_EQ(particles.position[i].z, -float(300 - i)) << i;
    EXPECT_EQ(particles.randomSeed[i], uint32_t(299 - i)) << i;
  }
}

// Appearance modules -----------------------------------------------------------------------------

// --- Sheets and the appearance modules -----------------------------------------------------------

namespace {
AnimationCurve LinearCurve(float from, float to) {
  AnimationCurve curve;
  // Both keys carry the slope of the line between them, so the cubic between the keys is a
  // straight line and the expected values can be worked out by proportion. Times run from 0 to 1.
  const float slope = to - from;
  const Keyframe keys[] = {Keyframe(0, from, slope, slope), Keyframe(1, to, slope, slope)};
  curve.Assign(keys, keys + 2);
  return curve;
}
MinMaxCurve CurveFrom(float from, float to) {
  MinMaxCurve curve;
  curve.minMaxState = kMMCurve;
  curve.maxCurve = LinearCurve(from, to);
  // The polynomials are built from the curve, so this must come after maxCurve is assigned.
  curve.RebuildPolynomials();
  return curve;
}
/// One particle at `age` percent moving at `speed`.
struct Single {
  Single(float age, float speed = 0.0f) {
    FillParticles(particles, 1);
    particles.lifetime[0] = age;
    particles.velocity[0] = Vector3f(speed, 0, 0);
  }
  ParticleStorage particles;
};
}  // namespace

TEST(ParticleSheetTests, FramePositionsOfWholeSheetAndSingleRow) {
  struct Case {
    int32_t tilesX, tilesY, type, row;
    float cycles, age, expected;
  };
  // The whole sheet takes the fraction of cycles x age: 2 x 0.3 = 0.6, and 2 x 0.6 = 1.2 wraps to
  // 0.2. A single row gives (row + fraction) / rows: (1 + 0.3) / 2 = 0.65.
  const Case cases[] = {
      {4, 2, UVModule::kWholeSheet, 0, 2, 30, 0.6f},
      {4, 2, UVModule::kWholeSheet, 0, 2, 60, 0.2f},
      {4, 2, UVModule::kSingleRow, 1, 1, 30, 0.65f},
      {5, 5, UVModule::kSingleRow, 1, 1, 0, 0.2f},  // row 1 starts at 1 / 5
  };
  for (const Case& c : cases) {
    UVModule uv;
    uv.enabled = true;
    uv.tilesX = c.tilesX;
    uv.tilesY = c.tilesY;
    uv.animationType = c.type;
    uv.rowIndex = c.row;
    uv.randomRow = false;
    uv.cycles = c.cycles;
    uv.frameOverTime = CurveFrom(0, 1);
    Single p(c.age);
    // No valid position is negative, so an update that writes nothing cannot pass.
    float frame = -1.0f;
    uv.Update(p.particles, &frame, 0, 1);
    EXPECT_NEAR(frame, c.expected, 1e-5f) << c.tilesX << "x" << c.tilesY << " at " << c.age;
  }
  // Every age of a 5 x 5 sheet's row 1 shows a tile of row 1.
  UVModule uv;
  uv.enabled = true;
  uv.tilesX = uv.tilesY = 5;
  uv.animationType = UVModule::kSingleRow;
  uv.rowIndex = 1;
  uv.randomRow = false;
  uv.frameOverTime = CurveFrom(0, 1);
  for (float age = 0; age < 100; age += 3) {
    Single p(age);
    float frame = 0;
    uv.Update(p.particles, &frame, 0, 1);
    // Frame x 25 is the tile number and dividing by 5 columns gives its row. Age 0 is the tightest
    // spot: 0.2 x 25 must not round below 5, or the particle would flash a tile of row 0.
    EXPECT_EQ(uint32_t(frame * 25.0f) / 5, 1u) << age;
  }
  // A random row keeps every tile of a particle in one row.
  uv.randomRow = true;
  for (uint32_t seed = 0; seed < 20; ++seed) {
    int row = -1;
    for (float age = 0; age < 100; age += 10) {
      Single p(age);
      // The row is drawn from the particle's seed. It has to be set here because FillParticles
      // gives the first particle seed 0.
      p.particles.randomSeed[0] = seed * 977u;
      float frame = 0;
      uv.Update(p.particles, &frame, 0, 1);
      const int r = int(uint32_t(frame * 25.0f) / 5);
      // The first age fixes the row that the later ages of the same seed are compared with.
      if (row < 0) row = r;
      EXPECT_EQ(r, row) << seed;
    }
  }
}

TEST(ParticleAppearanceTests, ColourAndSizeModulesActOnTheRenderArraysOnly) {
  ParticleRenderModules modules;
  ColorModule color;
  color.enabled = true;
  color.gradient.maxColor = ColorRGBA32(255, 0, 0, 128);
  SizeModule size;
  size.enabled = true;
  size.curve = CurveFrom(1, 0);
  SizeBySpeedModule bySpeed;
  bySpeed.enabled = true;
  bySpeed.curve = CurveFrom(0, 1);
  bySpeed.range = Vector2f(2, 4);
  // The record holds plain pointers, so the modules on the stack must outlive each use of it.
  modules.color = &color;
  modules.size = &size;
  modules.sizeBySpeed = &bySpeed;

  struct Case {
    float age, speed, expectedSize;
  };
  // The sizes multiply: age 75 gives 0.25 and speed 3 lies half-way through 2 to 4, so 0.25 x 0.5
  // = 0.125. Speeds outside the range clamp to its ends: 1 gives factor 0 and 10 gives factor 1.
  for (const Case& c : {Case{75, 3, 0.125f}, Case{75, 1, 0.0f}, Case{0, 10, 1.0f}, Case{50, 4, 0.5f}}) {
    Single p(c.age, c.speed);
    ColorRGBA32 rendered;
    float sized;
    UpdateParticleRenderValues(modules, p.particles, &rendered, &sized, nullptr);
    EXPECT_NEAR(sized, c.expectedSize, 1e-5f) << c.age << " " << c.speed;
    // The stored size and colour stay as they were. If the results were written back, the modules
    // would apply again each time the particles are rendered.
    EXPECT_EQ(p.particles.size[0], 1.0f);
    EXPECT_EQ(rendered.r, 255);
    EXPECT_EQ(rendered.g, 0);
    EXPECT_EQ(rendered.b, 0);
    EXPECT_EQ(rendered.a, 128);
    EXPECT_EQ(p.particles.color[0].g, 255);
  }
  // Without the sheet module, frame positions present read 0.
  Single p(40);
  ColorRGBA32 rendered;
  // The 7 must be overwritten with 0: an array that is passed in gets a value even when no module
  // produces one.
  float sized, frame = 7.0f;
  UpdateParticleRenderValues(ParticleRenderModules(), p.particles, &rendered, &sized, &frame);
  EXPECT_EQ(frame, 0.0f);
  EXPECT_EQ(sized, 1.0f);
}

TEST(ParticleAppearanceTests, ColourBySpeedMapsItsRangeOntoTheGradient) {
  ColorBySpeedModule module;
  module.enabled = true;
  module.gradient.minMaxState = 1;  // one gradient from black to white
  Gradient& g = module.gradient.maxGradient;
  g.m_NumColorKeys = 2;
  g.m_NumAlphaKeys = 2;
  g.m_Keys[0] = ColorRGBA32(0, 0, 0, 255);
  g.m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
  g.m_ColorTimes[0] = g.m_AlphaTimes[0] = 0;
  // Gradient key times are 16-bit fractions of the whole, so 0 and 65535 are its two ends.
  g.m_ColorTimes[1] = g.m_AlphaTimes[1] = 65535;
  module.range = Vector2f(2, 4);
  struct Case {
    float speed;
    int lo, hi;
  };
  // Speed 3 is the middle of the range and should give about 127.5; the bounds allow for rounding
  // in the fixed-point blend. Speeds 1 and 9 clamp to black and white.
  for (const Case& c : {Case{1, 0, 0}, Case{2, 0, 0}, Case{3, 126, 129}, Case{4, 254, 255}, Case{9, 254, 255}}) {
    Single p(0, c.speed);
    // Multiplying white by the gradient's grey gives that grey, so the bounds can be stated for
    // the gradient alone.
    ColorRGBA32 rendered(255, 255, 255, 255);
    module.Update(p.particles, &rendered, 0, 1);
    EXPECT_GE(rendered.r, c.lo) << c.speed;
    EXPECT_LE(rendered.r, c.hi) << c.speed;
  }
}

// Fuzz corpus -------------------------------------------------------------------------------------

// --- The kept fuzz corpus ------------------------------------------------------------------------

TEST_F(ParticleRenderTest, KeptRendererFuzzCorpusReadsPreparesAndDrawsWithoutHarm) {
  ReplayFuzzCorpus(VELTO_PARTICLE_RENDERER_FUZZ_CORPUS, &FuzzParticleRendererRead);
}

// Writes the corpus's seeds: a renderer of each mode and sort, stored plain (read plainly, swapped and by its tree),
// with a few particle counts. Run on purpose only (--gtest_also_run_disabled_tests).
TEST_F(ParticleRenderTest, DISABLED_WriteRendererFuzzSeeds) {
  Mesh* mesh = MakeParticleMesh(8, 12, 2);
  int written = 0;
  for (uint16_t mode = 0; mode <= kParticleRenderMesh; ++mode) {
    for (int kind = 0; kind < 3; ++kind) {
      // No particles are needed, because it is the renderer that gets stored, not the system.
      ParticleSystemRenderer* r = MakeRenderer(0, mode);
      ParticleRenderSettings& s = r->GetWritableSettings();
      // The sum spreads the sort modes over the seeds: render mode 0 takes sorts 0 to 2, render
      // mode 1 takes 1 to 3, and the modulo wraps the later ones.
      s.sortMode = uint16_t((mode + kind) % 4);
      s.minParticleSize = 0.01f * float(kind);
      s.pivot = Vector3f(0.1f * float(kind), 0, 0);
      s.renderAlignment = kind;
      r->GetMeshReference(0) = PPtr<Mesh>(mesh->GetInstanceID());
      std::vector<uint8_t> bytes = TransferTest::WriteNative(*r, kTransferSkipHierarchy);
      // Two bytes go in front of the stored renderer: the kind, and a number that differs for each
      // seed, from 5 for the first to 5 + 40 + 4 = 49 for the last.
      bytes.insert(bytes.begin(), {uint8_t(kind), uint8_t(5 + 20 * kind + mode)});
      // The name depends on mode and kind alone, so running this again replaces the earlier seeds
      // instead of adding to them.
      std::ofstream out(std::filesystem::path(VELTO_PARTICLE_RENDERER_FUZZ_CORPUS) /
                            ("seed-mode" + std::to_string(mode) + "-kind" + std::to_string(kind)),
                        std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      ++written;
    }
  }
  // Five render modes x three kinds. A new mode before or after the mesh mode changes what the
  // loop covers and this number with it.
  EXPECT_EQ(written, 15);
}
