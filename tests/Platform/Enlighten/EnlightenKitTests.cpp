// The GI kit stand-in: its allocator's counts, the container readers with their masks and
// checks, the material buffers and the update manager's command order, busy state and solve.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Enlighten/EnlightenMaterials.h"
#include "Platform/Enlighten/EnlightenUpdateManager.h"
#include "Platform/Enlighten/GeoContainers.h"
#include "tests/Platform/Enlighten/MemoryGeoStream.h"
#include "tools/GIDataWriter/GIDataWriter.h"

namespace {

using namespace Enlighten;

/// Installs a counting allocator for one case.
class KitTest : public ::testing::Test {
 protected:
  // Derived fixtures call this before they read any container, so that everything the kit
  // allocates for a case is counted by this allocator.
  void SetUp() override {
    previous = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&allocator);
  }
  void TearDown() override {
    // Counted before the old allocator goes back. A case must therefore release its managers and
    // containers itself, in its body or in a derived TearDown that runs first.
    EXPECT_EQ(allocator.GetLiveCount(), 0) << "kit memory left behind";
    // The allocator is a member of the fixture and dies with it, so the kit's global pointer must
    // not be left pointing at it.
    Geo::SetMemoryAllocator(previous);
  }
  Geo::AnsiAllocator allocator;
  Geo::IGeoMemory* previous = nullptr;
};

TEST_F(KitTest, AllocatorCountsLiveBlocksByLabel) {
  void* a = Geo::GeoAlloc(10, 16, "A");
  void* b = Geo::GeoAlloc(20, 64, "A");
  // A request for zero bytes still yields a block of its own, which counts as live and has to be
  // freed like the others.
  void* c = Geo::GeoAlloc(0, 16, "C");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
  EXPECT_EQ(allocator.GetLiveCount(), 3);
  EXPECT_EQ(allocator.GetLiveCount("A"), 2);
  Geo::GeoFree(a, "A");
  // Freeing null changes no count: label A goes from 2 to 1 through the free of a alone.
  Geo::GeoFree(nullptr, "A");
  EXPECT_EQ(allocator.GetLiveCount("A"), 1);
  Geo::GeoFree(b, "A");
  Geo::GeoFree(c, "C");
  // A label whose last block is freed leaves the map altogether; an entry left at zero would fail
  // this check.
  EXPECT_TRUE(allocator.GetLiveCountsByLabel().empty());
}

TEST_F(KitTest, NoAllocatorInstalledAllocatesNothing) {
  Geo::SetMemoryAllocator(nullptr);
  EXPECT_EQ(Geo::GeoAlloc(8, 16, "x"), nullptr);
  Geo::SetMemoryAllocator(&allocator);
}

TEST_F(KitTest, SystemCoreReadWithMaskFourSkipsItsThirdBlock) {
  const gidata::SystemFixture fixture = gidata::MakeSystemFixture(3);
  std::vector<uint8_t> bytes = gidata::EncodeSystemFile(fixture, gidata::Kind::kSystemCore);
  {
    MemoryGeoStream stream(bytes);
    RadSystemCore* core = ReadRadSystemCore(stream, 4);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->header.outputWidth, 4);
    EXPECT_NE(core->blocks[0].data, nullptr);
    EXPECT_NE(core->blocks[1].data, nullptr);
    EXPECT_EQ(core->blocks[2].data, nullptr);
    EXPECT_NE(GetTexelPoints(*core), nullptr);
    ReleaseRadSystemCore(core);
  }
  // The third payload cut short still loads: it is skipped by moving the position.
  const size_t third = bytes.size() - fixture.coreSkippedBlockLength;
  {
    // third is counted back from the end of the file, so it is the offset where the last payload
    // starts, and ten bytes of that payload remain. MemoryGeoStream accepts a position past its
    // end, so the skip succeeds.
    MemoryGeoStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(third) + 10));
    RadSystemCore* core = ReadRadSystemCore(stream, 4);
    EXPECT_NE(core, nullptr);
    ReleaseRadSystemCore(core);
  }
  // A file ending inside the third block's 8-byte header fails.
  {
    // Four of the eight header bytes are left. The failed read must also free the blocks already
    // loaded, or the live count in TearDown would not be zero.
    MemoryGeoStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(third) - 4));
    EXPECT_EQ(ReadRadSystemCore(stream, 4), nullptr);
  }
  // With mask 1 too, the third block is read, and a cut payload fails.
  {
    MemoryGeoStream stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(third) + 10));
    // 5 is 4 | 1. The added bit makes the reader ask for the whole third payload, of which the
    // stream holds ten bytes.
    EXPECT_EQ(ReadRadSystemCore(stream, 5), nullptr);
  }
}

TEST_F(KitTest, ContainersRefuseWrongMagicVersionAndOversizedLengths) {
  const gidata::SystemFixture fixture = gidata::MakeSystemFixture(4);
  // Pairs a file kind with a reader that reports only whether loading worked. The lambdas capture
  // nothing, so they convert to plain function pointers. They release before testing the result,
  // so the release functions are also called with null after each refused read.
  struct Case {
    gidata::Kind kind;
    bool (*read)(MemoryGeoStream&);
  };
  const Case cases[] = {
      {gidata::Kind::kInputWorkspace,
       [](MemoryGeoStream& s) {
         InputWorkspace* o = ReadInputWorkspace(s, ~0u);
         ReleaseInputWorkspace(o);
         return o != nullptr;
       }},
      {gidata::Kind::kSystemCore,
       [](MemoryGeoStream& s) {
         RadSystemCore* o = ReadRadSystemCore(s, 4);
         ReleaseRadSystemCore(o);
         return o != nullptr;
       }},
      {gidata::Kind::kMaterialData,
       [](MemoryGeoStream& s) {
         ClusterAlbedoWorkspaceMaterialData* o = ReadClusterAlbedoWorkspaceMaterialData(s);
         ReleaseClusterAlbedoWorkspaceMaterialData(o);
         return o != nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gidata::KindExtension(c.kind));
    const std::vector<uint8_t> good = gidata::EncodeSystemFile(fixture, c.kind);
    // Each variant gets a stream of its own, because a stream keeps its position and its failed
    // state after a read.
    MemoryGeoStream whole(good);
    EXPECT_TRUE(c.read(whole));
    MemoryGeoStream version(gidata::ApplyDamage(good, c.kind, gidata::Damage::kWrongVersion));
    EXPECT_FALSE(c.read(version));
    MemoryGeoStream truncated(gidata::ApplyDamage(good, c.kind, gidata::Damage::kTruncated));
    EXPECT_FALSE(c.read(truncated));
    std::vector<uint8_t> magic = good;
    // Flipping one bit of the first byte makes the magic wrong and leaves the length and all other
    // bytes as they were.
    magic[0] ^= 1;
    MemoryGeoStream badMagic(magic);
    EXPECT_FALSE(c.read(badMagic));
  }
  // A block length far beyond the data fails before anything is allocated for it.
  std::vector<uint8_t> huge = gidata::EncodeSystemFile(fixture, gidata::Kind::kInputWorkspace);
  const int32_t length = 0x7ffffff0;
  // The length is 2147483632, still positive as an int32_t, so a check for negative lengths alone
  // would not refuse it. memcpy is used because the bytes are a plain array with no int32_t object
  // in it.
  std::memcpy(huge.data() + 8 + 16 + 4, &length, 4);
  MemoryGeoStream stream(huge);
  EXPECT_EQ(ReadInputWorkspace(stream, ~0u), nullptr);
}

TEST_F(KitTest, MaterialBuffersAverageTexelsPerPointAndTakeDynamicEmission) {
  const gidata::SystemFixture fixture = gidata::MakeSystemFixture(5);
  MemoryGeoStream ws(gidata::EncodeSystemFile(fixture, gidata::Kind::kInputWorkspace));
  MemoryGeoStream cs(gidata::EncodeSystemFile(fixture, gidata::Kind::kSystemCore));
  MemoryGeoStream ms(gidata::EncodeSystemFile(fixture, gidata::Kind::kMaterialData));
  InputWorkspace* workspace = ReadInputWorkspace(ws, ~0u);
  RadSystemCore* core = ReadRadSystemCore(cs, 4);
  ClusterAlbedoWorkspaceMaterialData* material = ReadClusterAlbedoWorkspaceMaterialData(ms);
  ASSERT_TRUE(workspace && core && material);
  EXPECT_EQ(GetNumberOfPointsInInputWorkspace(workspace), 4);
  EXPECT_EQ(GetMaterialClusterCount(material), 2);

  // The caller supplies the memory: Calc gives the size and Create sets the buffer up inside it.
  // The vector owns the storage, so it must outlive the buffer, and there is no kit release for
  // it. The material workspace and emissive buffer below follow the same pattern.
  std::vector<uint8_t> albedoMemory(CalcAlbedoBufferSize(workspace));
  AlbedoBuffer* albedo = CreateAlbedoBuffer(albedoMemory.data(), workspace);
  std::vector<uint8_t> texels(4 * 4 * 4, 0);
  // Texel i lies in column i % 4 and row i / 4, so texels 0, 1, 4 and 5 get red 255 and the rest
  // stay black.
  for (int i = 0; i < 16; ++i) texels[size_t(i) * 4] = uint8_t(i % 4 < 2 && i / 4 < 2 ? 255 : 0);
  ASSERT_TRUE(InitialiseAlbedoBufferFromTexture(core, texels.data(), 4, 4, albedo));
  EXPECT_FLOAT_EQ(albedo->Colours()[0], 1.0f);  // point 0 shows the four red texels
  // Colours() holds four floats a point, so index 4 is the red of point 1, whose texels are all
  // black.
  EXPECT_FLOAT_EQ(albedo->Colours()[4], 0.0f);
  // A 2 x 2 texture does not fit the 4 x 4 output that the core was built for, so it is refused.
  EXPECT_FALSE(InitialiseAlbedoBufferFromTexture(core, texels.data(), 2, 2, albedo));

  std::vector<uint8_t> materialMemory(CalcDynamicMaterialWorkspaceSize(material));
  DynamicMaterialWorkspace* dynamic = CreateDynamicMaterialWorkspace(materialMemory.data(), material);
  std::vector<uint8_t> emissiveMemory(CalcEmissiveBufferSize(workspace));
  EmissiveBuffer* emissive = CreateEmissiveBuffer(emissiveMemory.data(), workspace);
  const float colour[3] = {0.5f, 0.25f, 0.0f};
  // The order matters: a colour is accepted only once its material has been made dynamic, so the
  // same call fails here and succeeds two lines further on.
  EXPECT_FALSE(SetMaterialEmissiveColour(dynamic, fixture.clusterKeys[1].data(), colour));
  EXPECT_TRUE(InitialiseMaterialEmissiveAsDynamic(dynamic, fixture.clusterKeys[1].data()));
  EXPECT_TRUE(SetMaterialEmissiveColour(dynamic, fixture.clusterKeys[1].data(), colour));
  // Setting a colour only changes the material workspace; this call carries it over to the points,
  // each taking the colour of its cluster.
  ASSERT_TRUE(UpdateEmissiveBuffer(dynamic, workspace, emissive));
  EXPECT_FLOAT_EQ(emissive->Colours()[0], 0.0f);      // point 0: cluster 0
  EXPECT_FLOAT_EQ(emissive->Colours()[1 * 4], 0.5f);  // point 1: cluster 1
  ReleaseInputWorkspace(workspace);
  ReleaseRadSystemCore(core);
  ReleaseClusterAlbedoWorkspaceMaterialData(material);
}

// --- the update manager --------------------------------------------------------------------------

/// An output texture over host memory, R, G, B, A.
class BufferUpdater : public IGpuTextureUpdater {
 public:
  // Borrows the pixels: they belong to the vectors in BufferManager, so releasing the updater
  // leaves them readable.
  BufferUpdater(uint8_t* data, int32_t pitch) : m_Data(data), m_Pitch(pitch) {}
  void Release() override { delete this; }
  void* GetTextureData() override { return m_Data; }
  int32_t GetRowPitch() override { return m_Pitch; }
  int32_t GetPendingUpdateCount() override { return 0; }
  bool IsReady() override { return true; }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void PrepareUpload() override {}
  void Upload() override {}
  bool HasKind(int32_t) override { return true; }
  int32_t GetTextureFormat() override { return 4; }

 private:
  uint8_t* m_Data;
  int32_t m_Pitch;
};
class BufferTexture : public IGpuTexture {
 public:
  explicit BufferTexture(BufferUpdater* updater) : m_Updater(updater) {}
  // The texture owns its updater and must release it before deleting itself, since m_Updater
  // cannot be read afterwards. Both objects come from plain new, so they do not appear in the
  // kit's live counts.
  void Release() override {
    m_Updater->Release();
    delete this;
  }
  IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

 private:
  BufferUpdater* m_Updater;
};

/// Gives every output a 4 x 4 buffer of its own and counts commits.
class BufferSystem : public CpuSystem {
 public:
  // outputs points at the first element of the manager's array and is indexed by output number.
  // Neither pointer is owned, so the manager's members have to stay alive while the system uses
  // them.
  BufferSystem(const SystemProperties& properties, std::vector<uint8_t>* outputs, std::atomic<int>* commits)
      : CpuSystem(properties), m_Outputs(outputs), m_Commits(commits) {}
  // Uses the same label as the GeoNew in CreateSystemObject, so that the count for "BufferSystem"
  // returns to zero.
  void Release() override { Geo::GeoDelete(this, "BufferSystem"); }
  IGpuTexture* CreateOutputTexture(int32_t index, int32_t) override {
    // 64 bytes are four rows at a pitch of 16. The fill of 0xcd makes a texel that the solve never
    // wrote stand out from the expected values. The vector is sized before data() is taken,
    // because assign may move its storage.
    m_Outputs[index].assign(4 * 4 * 4, 0xcd);
    return new BufferTexture(new BufferUpdater(m_Outputs[index].data(), 16));
  }
  void CommitUpdatedOutputs() override {
    m_Commits->fetch_add(1);
    CpuSystem::CommitUpdatedOutputs();
  }

 private:
  std::vector<uint8_t>* m_Outputs;
  std::atomic<int>* m_Commits;
};

class BufferManager : public CpuUpdateManager {
 public:
  using CpuUpdateManager::CpuUpdateManager;
  // Makes CreateSystem produce a BufferSystem that writes into this manager's outputs. Cases must
  // read outputs and commits before they release the manager, which holds both.
  CpuSystem* CreateSystemObject(const SystemProperties& properties) override {
    return Geo::GeoNew<BufferSystem>("BufferSystem", properties, outputs, &commits);
  }
  std::vector<uint8_t> outputs[kOutputCount];
  std::atomic<int> commits{0};
};

class UpdateManagerTest : public KitTest {
 protected:
  // The properties only point at the workspace and core, so these have to outlive the manager that
  // a case creates. The streams are local, as they are needed only while reading.
  void SetUp() override {
    KitTest::SetUp();
    fixture = gidata::MakeSystemFixture(7);
    MemoryGeoStream ws(gidata::EncodeSystemFile(fixture, gidata::Kind::kInputWorkspace));
    MemoryGeoStream cs(gidata::EncodeSystemFile(fixture, gidata::Kind::kSystemCore));
    workspace = ReadInputWorkspace(ws, ~0u);
    core = ReadRadSystemCore(cs, 4);
    properties.id = GeoGuid{1, 2};
    properties.core = core;
    properties.workspace = workspace;
  }
  // The containers go before the base TearDown, which expects no live kit memory. By then each
  // case has released its manager.
  void TearDown() override {
    ReleaseInputWorkspace(workspace);
    ReleaseRadSystemCore(core);
    KitTest::TearDown();
  }
  gidata::SystemFixture fixture;
  InputWorkspace* workspace = nullptr;
  RadSystemCore* core = nullptr;
  SystemProperties properties;
};

TEST_F(UpdateManagerTest, CommandsRunInOrderBeforeTheQueuedSolve) {
  auto* manager = Geo::GeoNew<BufferManager>("CpuUpdateManager", UpdateManagerProperties());
  CpuSystem* system = manager->CreateSystem(properties);
  ASSERT_NE(system, nullptr);
  manager->EnqueueAddSystem(system);
  // Environment mean 0.5 grey; bounce 1, indirect 1: every lit texel is 0.5 x white albedo.
  std::vector<float> cube(8 * 8 * 6 * 4, 0.5f);
  // The cube is six 8 x 8 faces of four floats. It is stored under an id, and the command that
  // follows ties the system to it by that same id.
  manager->EnqueueSetEnvironment(GeoGuid{0, 8}, 8, cube.data());
  manager->EnqueueCommand(
      Geo::GeoNew<SetParameterCommand<BaseSystem, GeoGuid>>("Command", properties.id, GeoGuid{0, 8}));
  UpdateManagerWorkerProperties worker;
  // Replaces the default bounce of 0.9, so that the expected texel is exactly half.
  worker.m_BounceScale = 1.0f;
  worker.m_MaxQueuedUpdates = 2;
  manager->SetWorkerProperties(worker);
  manager->FlushAndCommit();
  // The solve runs on the worker, so the outputs may be read only after this wait.
  manager->WaitForWorker();
  EXPECT_EQ(manager->GetCompletedUpdateCount(), 1u);
  EXPECT_EQ(system->GetSolveCount(), 1u);
  ASSERT_EQ(manager->outputs[0].size(), 64u);
  // 0.5 x 255 is 127.5, which is stored as 128.
  EXPECT_EQ(manager->outputs[0][0], 128);
  EXPECT_EQ(manager->outputs[0][3], 255);
  // Output 1: no light, so the normal (0, 1, 0) as 0.5 + 0.5 d.
  EXPECT_EQ(manager->outputs[1][0], 128);
  EXPECT_EQ(manager->outputs[1][1], 255);
  EXPECT_TRUE(system->IsOutputUpdated(0));
  // The next flush commits the finished outputs on this thread.
  manager->FlushAndCommit();
  // The first flush found nothing finished to commit, so the count is one. Whatever the second
  // flush has solved would wait for a third.
  EXPECT_EQ(manager->commits.load(), 1);
  manager->Release();
}

TEST_F(UpdateManagerTest, LightsAddFalloffScaledLambertTerms) {
  auto* manager = Geo::GeoNew<BufferManager>("CpuUpdateManager", UpdateManagerProperties());
  CpuSystem* system = manager->CreateSystem(properties);
  manager->EnqueueAddSystem(system);
  InputLight light;
  light.id = GeoGuid{9, 9};
  light.type = kPointLight;
  light.colour[0] = 1.0f;
  light.position[1] = 1.0f;  // one unit above point 0 at the origin
  light.range = 2.0f;
  // The table has 16 steps over the range, and 1 / 2 x 16 is 8, the first entry set to zero. An
  // index one too low would read 0.25 and light the texel.
  for (int i = 0; i < 16; ++i) light.falloff[i] = i < 8 ? 0.25f : 0.0f;
  manager->EnqueueCommand(Geo::GeoNew<UpdateLightCommandGeneric>("Command", light));
  manager->FlushAndCommit();
  manager->WaitForWorker();
  // Point 0: distance 1 of range 2 -> falloff step 8 -> 0; point 0 is lit by nothing.
  EXPECT_EQ(manager->outputs[0][0], 0);
  light.falloff[8] = 0.5f;
  // Sent again under the same id. The later removal by that id brings the texel back to 0, which
  // shows that no second copy of the light stayed behind.
  manager->EnqueueCommand(Geo::GeoNew<UpdateLightCommandGeneric>("Command", light));
  manager->FlushAndCommit();
  manager->WaitForWorker();
  EXPECT_EQ(manager->outputs[0][0], 128);  // 1 x 0.5 x n.l 1
  EXPECT_EQ(manager->outputs[0][1], 0);
  // The main light direction points up at the light.
  EXPECT_EQ(manager->outputs[1][1], 255);
  // Removal is a queued command as well, so the texel changes only after another flush has been
  // solved.
  manager->EnqueueRemoveLight(light.id);
  manager->FlushAndCommit();
  manager->WaitForWorker();
  EXPECT_EQ(manager->outputs[0][0], 0);
  manager->Release();
}

/// A thread group whose Execute runs the records in turn on the calling thread, holding the
/// solve until released so that the busy state can be watched.
class GateGroup : public IThreadGroup {
 public:
  void Release() override { delete this; }
  void Start() override {}
  void Stop() override {}
  int32_t GetThreadCount() override { return 2; }
  void Execute(TaskRecord* records) override {
    // Spins until the test opens the gate. A case that never opens it would hang in WaitForWorker.
    while (!open.load()) {
    }
    // The first record is run to its end before the second starts, so this only works while no
    // step waits for the other record. The count of two matches GetThreadCount.
    for (int i = 0; i < 2; ++i)
      while (RunTaskStep(records[i].taskData, records[i].argument)) {
      }
  }
  // Atomic because the test thread sets it while the worker is spinning on it.
  std::atomic<bool> open{false};
};

// Busy means that unfinished updates have reached the limit: 1 of 1 is busy, 1 of 2 is not, 2 of 2
// is busy again, and 0 of 2 is not. The closed gate keeps the first update unfinished; without it
// the worker could complete it between a flush and the check.
TEST_F(UpdateManagerTest, BusyWhileQueuedAndRunningUpdatesReachTheLimit) {
  UpdateManagerProperties props;
  auto* group = new GateGroup;
  props.m_ThreadGroup = group;
  auto* manager = Geo::GeoNew<BufferManager>("CpuUpdateManager", props);
  manager->EnqueueAddSystem(manager->CreateSystem(properties));
  EXPECT_FALSE(manager->IsBusy());
  manager->FlushAndCommit();
  EXPECT_TRUE(manager->IsBusy());  // limit 1 until the properties say otherwise
  UpdateManagerWorkerProperties worker;
  worker.m_MaxQueuedUpdates = 2;
  // The new limit counts at once for IsBusy, with no flush in between.
  manager->SetWorkerProperties(worker);
  EXPECT_FALSE(manager->IsBusy());
  manager->FlushAndCommit();
  EXPECT_TRUE(manager->IsBusy());
  group->open.store(true);
  manager->WaitForWorker();
  EXPECT_FALSE(manager->IsBusy());
  EXPECT_EQ(manager->GetCompletedUpdateCount(), 2u);
  manager->Release();
}

TEST_F(UpdateManagerTest, RemovedSystemsAreReleasedAndStopWorkerRestartsOnDemand) {
  auto* manager = Geo::GeoNew<BufferManager>("CpuUpdateManager", UpdateManagerProperties());
  manager->EnqueueAddSystem(manager->CreateSystem(properties));
  EXPECT_EQ(allocator.GetLiveCount("BufferSystem"), 1);
  manager->StopWorker();
  // Queued while the worker is stopped. The wait that follows has to start it again and run the
  // command, or the system would stay alive and the count would remain 1.
  manager->EnqueueRemoveSystem(properties.id);
  manager->WaitForWorker();
  EXPECT_EQ(allocator.GetLiveCount("BufferSystem"), 0);
  EXPECT_TRUE(manager->GetHostSystems().empty());
  SystemProperties missing = properties;
  // Without a core no system can be made, so CreateSystem returns null, and the teardown count
  // shows that nothing was left allocated.
  missing.core = nullptr;
  EXPECT_EQ(manager->CreateSystem(missing), nullptr);
  manager->Release();
}

TEST_F(UpdateManagerTest, ProbeSetsTakeTheEnvironmentMeanAsConstantTerms) {
  const gidata::ProbeSetFixture probes = gidata::MakeProbeSetFixture(1, 3);
  MemoryGeoStream ps(gidata::EncodeProbeSetFile(probes, gidata::Kind::kProbeSetCore));
  RadProbeSetCore* probeCore = ReadRadProbeSetCore(ps, ~0u);
  ASSERT_NE(probeCore, nullptr);
  EXPECT_EQ(probeCore->header.probeCount, 3);
  auto* manager = Geo::GeoNew<BufferManager>("CpuUpdateManager", UpdateManagerProperties());
  ProbeSetProperties probeProperties;
  probeProperties.id = GeoGuid{5, 5};
  probeProperties.core = probeCore;
  manager->EnqueueAddProbeSet(manager->CreateProbeSet(probeProperties));
  std::vector<float> cube(8 * 8 * 6 * 4, 0.0f);
  // Only blue is set, in all 384 texels, so a mix-up of channels would show in the results.
  for (size_t t = 0; t < cube.size() / 4; ++t) cube[t * 4 + 2] = 0.75f;
  manager->EnqueueSetEnvironment(GeoGuid{0, 8}, 8, cube.data());
  // Twelve floats a probe, four for each colour. The worker writes straight into this vector, so
  // it must live until the wait is over; -1 marks floats that were never written.
  std::vector<float> output(3 * 12, -1.0f);
  manager->EnqueueCommand(
      Geo::GeoNew<SetParameterCommand<BaseProbeSet, GeoGuid>>("Command", probeProperties.id, GeoGuid{0, 8}));
  manager->EnqueueCommand(Geo::GeoNew<SetParameterCommand<BaseProbeSet, ProbeSetOutput>>(
      "Command", probeProperties.id, ProbeSetOutput{output.data(), 3}));
  manager->FlushAndCommit();
  manager->WaitForWorker();
  for (int p = 0; p < 3; ++p) {
    EXPECT_FLOAT_EQ(output[size_t(p) * 12 + 0], 0.0f);
    // Blue starts at 2 x 4 = 8 with its constant term, which equals the mean of 0.75. The term
    // after it is directional and is zero because the environment is the same on all sides.
    EXPECT_FLOAT_EQ(output[size_t(p) * 12 + 8], 0.75f);
    EXPECT_FLOAT_EQ(output[size_t(p) * 12 + 9], 0.0f);
  }
  manager->Release();
  // Released after the manager, whose probe set was created from a pointer to this core.
  ReleaseRadProbeSetCore(probeCore);
}

TEST_F(UpdateManagerTest, LitDebugPointsAreAlbedoTimesLight) {
  auto* manager = Geo::GeoNew<BufferManager>("CpuUpdateManager", UpdateManagerProperties());
  manager->EnqueueAddSystem(manager->CreateSystem(properties));
  std::vector<float> cube(8 * 8 * 6 * 4, 1.0f);
  manager->EnqueueSetEnvironment(GeoGuid{0, 8}, 8, cube.data());
  manager->EnqueueCommand(
      Geo::GeoNew<SetParameterCommand<BaseSystem, GeoGuid>>("Command", properties.id, GeoGuid{0, 8}));
  std::vector<float> lit(4 * 3, -1.0f);
  std::atomic<bool> done{false};
  // Queued behind the environment commands, so the copy sees their light. The worker fills lit and
  // then reports through done, so both locals must outlive the wait. No flush is needed, as
  // waiting also runs queued commands.
  manager->EnqueueCommand(Geo::GeoNew<WorkerFunctionParameterCommand<CopyInputLightingBufferInfo>>(
      "Command", CopyInputLightingBufferInfo{properties.id, lit.data(), 4, &done}));
  manager->WaitForWorker();
  EXPECT_TRUE(done.load());
  float colour[3];
  ASSERT_TRUE(GetInputWorkspaceLitDebugPoint(lit.data(), 4, 2, colour));
  EXPECT_FLOAT_EQ(colour[0], 0.9f);  // white albedo x environment 1 x default bounce 0.9
  // Valid points are 0 to 3, so index 4 is refused and not read from beyond the array.
  EXPECT_FALSE(GetInputWorkspaceLitDebugPoint(lit.data(), 4, 4, colour));
  manager->Release();
}

}  // namespace
