// Operations the threaded client records instead of forwarding: shader property sheets, bone
// poses and skinning, compute programs, constant buffers and dispatches, merged draws and
// dynamic-VBO chunks. A real render thread replays them on a null device that keeps what it
// was given, with the client's proxies replaced by the real objects.
//
// Sections: The recording doubles and the fixture; Sheets, poses and compute; Merged draws,
// geometry jobs and buffer writes; Dynamic-VBO chunks and display-list offsets.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "tests/Runtime/GfxDevice/BufferWriteJobTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

// --- The recording doubles and the fixture -------------------------------------------------------

namespace {

// The pose object behind the client's proxy. It holds nothing but the bone count that
// KeepingDevice::UpdateBonePoseBuffer writes; the matrices themselves are not kept, so a test sees
// them through the PoseUpdate entries.
class TestPoseBuffer : public BonePoseBuffer {
 public:
  uint32_t GetBoneCount() const override { return bones; }
  uint32_t bones = 0;
};

// Real handles the device hands out: distinct addresses that are never dereferenced.
alignas(8) uint8_t g_ProgramObject[8];
// Sixteen cells, so one CreateComputeConstantBuffers call may ask for at most 16 buffers. Each
// call starts again at cell 0, so the handles of two calls would be equal and could not be told
// apart.
alignas(8) uint8_t g_ConstantBufferObjects[16][8];

// A null device that keeps every call of the operations under test (render thread only; the
// test reads it after the worker has signalled completion).
class KeepingDevice : public GfxDeviceNull {
 public:
  // Reads the sheet during the call and keeps one number per call, in call order. The entry is -1
  // when the sheet lacks kFloatId, so a test should not use -1 as a real value.
  void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override {
    const float* value = sheet.FindFloatValue(kFloatId);
    copiedFloats.push_back(value ? *value : -1.0f);
  }
  // Keeps the address without taking a reference. The sheet may be freed once the stream drops its
  // own reference, so tests may compare this pointer but must not read through it.
  void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override { sharedSheets.push_back(&sheet); }

  BonePoseBuffer* CreateBonePoseBuffer() override { return NewWithLabel<TestPoseBuffer>(kMemGfxDevice); }
  // The address is logged before the object is freed. Entries in deletedPoses therefore serve for
  // comparison and must not be dereferenced.
  void DeleteBonePoseBuffer(BonePoseBuffer* buffer) override {
    deletedPoses.push_back(buffer);
    DeleteWithLabel(static_cast<TestPoseBuffer*>(buffer), kMemGfxDevice);
  }
  // The cast holds because CreateBonePoseBuffer of this device makes nothing but TestPoseBuffer
  // objects; a client proxy passed here by mistake would be the wrong type.
  void UpdateBonePoseBuffer(BonePoseBuffer* buffer, const Matrix4x4f* bones, int32_t count) override {
    static_cast<TestPoseBuffer*>(buffer)->bones = uint32_t(count);
    // Element 12 of the last matrix is its x translation, so a value there shows that the array
    // arrived up to its end. With a count of 0 there is no last bone, and 0 is stored instead of
    // reading bones[-1].
    poseUpdates.push_back({buffer, count, count > 0 ? bones[count - 1].m_Data[12] : 0.0f});
  }
  // The argument struct is copied, but the buffer and pose pointers in it stay as the worker
  // passed them, which lets a test compare them with the real objects.
  void SkinVerticesOnGpu(const GpuSkinningArgs& args) override { skins.push_back(args); }

  // Copies the code, since the caller's bytes need not outlive the call. The returned handle is
  // the same address for every program, so a test can tell a real handle from the client's cell
  // but not one program from another.
  ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint32_t size) override {
    programCode.assign(code, code + size);
    return reinterpret_cast<ComputeProgramHandle>(g_ProgramObject);
  }
  // Logs the handle before clearing the caller's holder; in the other order the log would hold
  // null.
  void DestroyComputeProgram(ComputeProgramHandle& program) override {
    destroyedPrograms.push_back(program);
    program = nullptr;
  }
  // Each call replaces the bytes and id of the one before, so a test can check the last update and
  // no earlier one.
  void SetComputeBufferData(ComputeBufferID id, const void* data, uint32_t size) override {
    bufferData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    bufferDataId = id;
  }
  // Fills the destination with the low byte of the id. A read of buffer 5 gives bytes of 5, which
  // proves that the answer came from this device and not from memory the client left untouched.
  void GetComputeBufferData(ComputeBufferID id, void* destination, uint32_t size) override {
    std::memset(destination, int(id), size);
  }
  // Fills handles[i] with the address of cell i, so the expected handles of a test's first two
  // buffers are cells 0 and 1. The sizes are appended across calls, not replaced.
  void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* handles) override {
    for (uint32_t i = 0; i < count; ++i) {
      handles[i] = reinterpret_cast<ConstantBufferHandle>(g_ConstantBufferObjects[i]);
      createdSizes.push_back(sizes[i]);
    }
  }
  void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) override {
    destroyedConstantBuffers.assign(handles, handles + count);
  }
  // Copies the handles and the data, and keeps just the last offset and bind point. Checking the
  // last entry shows that the parallel arrays arrived at full length; a count of 0 stores 0 for
  // both, as there is no entry to read.
  void BindComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t, uint32_t dataSize,
                                  const uint8_t* data, const uint32_t*, const uint32_t* offsets,
                                  const int32_t* bindPoints) override {
    boundConstantBuffers.assign(handles, handles + count);
    boundData.assign(data, data + dataSize);
    lastOffset = count ? offsets[count - 1] : 0;
    lastBindPoint = count ? bindPoints[count - 1] : 0;
  }
  void SetComputeResources(const ComputeResources& resources) override { lastResources = resources; }
  void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override {
    dispatches.push_back({program, x, y, z});
  }

  void BeginMergedDraw(const VertexInputAssignment&, uint32_t, uint32_t stride, VertexDeclaration* declaration,
                       uint32_t vertexCount, uint32_t, int32_t) override {
    mergedStride = stride;
    mergedDeclaration = declaration;
    mergedVertexCount = vertexCount;
  }
  // Keeps the x translation by value but the vertex and index arrays by address. The contents are
  // not copied, so a test can check which arrays were handed over, not what was in them at the
  // time.
  void AddMeshToMergedDraw(const Matrix4x4f& matrix, const VertexDataView& data, uint32_t, uint32_t vertexCount,
                           const uint16_t* indices, uint32_t, uint32_t) override {
    mergedMeshes.push_back({matrix.m_Data[12], data.data, vertexCount, indices});
  }
  void EndMergedDraw(int32_t) override { ++mergedEnds; }

  // The one float property looked up in copied sheets. A test must set this id for its value to
  // show up in copiedFloats.
  static constexpr int32_t kFloatId = 4711;
  struct PoseUpdate {
    BonePoseBuffer* buffer;
    int32_t count;
    float lastBoneX;
  };
  struct Dispatch {
    ComputeProgramHandle program;
    uint32_t x, y, z;
  };
  // One mesh as the device received it. Both pointers refer to memory owned by the test.
  struct MergedMesh {
    float translationX;
    const uint8_t* data;
    uint32_t vertexCount;
    const uint16_t* indices;
  };
  std::vector<float> copiedFloats;
  std::vector<const ShaderPropertySheet*> sharedSheets;
  std::vector<BonePoseBuffer*> deletedPoses;
  std::vector<PoseUpdate> poseUpdates;
  std::vector<GpuSkinningArgs> skins;
  std::vector<uint8_t> programCode;
  std::vector<ComputeProgramHandle> destroyedPrograms;
  std::vector<uint8_t> bufferData;
  ComputeBufferID bufferDataId = 0;
  std::vector<uint32_t> createdSizes;
  std::vector<ConstantBufferHandle> destroyedConstantBuffers;
  std::vector<ConstantBufferHandle> boundConstantBuffers;
  std::vector<uint8_t> boundData;
  uint32_t lastOffset = 0;
  int32_t lastBindPoint = 0;
  ComputeResources lastResources;
  std::vector<Dispatch> dispatches;
  uint32_t mergedStride = 0;
  VertexDeclaration* mergedDeclaration = nullptr;
  uint32_t mergedVertexCount = 0;
  std::vector<MergedMesh> mergedMeshes;
  int mergedEnds = 0;
};

// Matches the platform creator's signature and ignores both arguments. The fixture's cast of the
// real device to KeepingDevice is valid because this function is the registered creator.
GfxDevice* CreateKeepingDevice(RendererType, bool) { return NewWithLabel<KeepingDevice>(kMemGfxDevice); }

// Puts a threaded client over a KeepingDevice. Tests issue calls on the client, call Sync and then
// read the fields of the real device; reading them before Sync would race with the render thread.
class RecordedOperationsTest : public ::testing::Test {
 protected:
  // The creator must be registered before the client is made, because the client's real device
  // comes from it. A failed ASSERT leaves this method early and skips the test body, but TearDown
  // still runs.
  void SetUp() override {
    LogCapture quiet;
    CreateTextureIdMap();
    SetPlatformDeviceCreator(kPlatformDeviceGLES, &CreateKeepingDevice);
    client = static_cast<GfxDeviceClient*>(CreateThreadedGfxDeviceClient(kRendererOpenGLES3, kGfxCreateThreaded));
    ASSERT_NE(client, nullptr);
    SetMainGfxDevice(client);
    real = static_cast<KeepingDevice*>(client->GetRealDevice());
  }
  // Undoes SetUp in reverse. The global device pointer is cleared before the client is deleted so
  // that it never names a dead object, and the null check covers a SetUp that stopped before the
  // client existed.
  void TearDown() override {
    if (client) {
      SetMainGfxDevice(nullptr);
      DeleteWithLabel(client, kMemGfxDevice);
    }
    SetPlatformDeviceCreator(kPlatformDeviceGLES, nullptr);
    DestroyTextureIdMap();
  }
  /// Everything written so far has run on the render thread.
  void Sync() { client->WaitForGpuIdle(); }

  GfxDeviceClient* client = nullptr;
  KeepingDevice* real = nullptr;
};

// --- Sheets, poses and compute -------------------------------------------------------------------

TEST_F(RecordedOperationsTest, CommandsWithoutAReleaseMarkStillGiveTheirBytesBack) {
  // World matrices and waits release nothing themselves; more of them than the 8 MiB ring
  // holds must still pass (the worker gives back what it consumed before it sleeps).
  Matrix4x4f world = Matrix4x4f::identity;
  const int kRounds = 160;  // 160 x 1000 x 68 bytes: more than one lap of the ring
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < 1000; ++i) {
      // The matrices of a round differ in their x translation, so the final value tells which call
      // was the last to run.
      world.m_Data[12] = float(i);
      client->SetWorldMatrix(world);
    }
    // Drains the ring once per round, so at most 68,000 bytes are pending at a time. If consumed
    // bytes were not given back, the 8,388,608-byte ring would run out in round 124 (123 x 68,000
    // = 8,364,000) and the test would hang or fail there.
    client->WaitForGpuIdle();
  }
  // Guards the premise of the test: 160 x 1000 x 68 is 10,880,000 bytes. If the ring were made
  // larger than that, this check fails instead of the test passing without a full lap.
  EXPECT_GT(uint64_t(kRounds) * 1000 * 68, uint64_t(GfxDeviceClient::kMainRingSize));
  EXPECT_EQ(real->GetWorldMatrix().m_Data[12], 999.0f);
}

TEST_F(RecordedOperationsTest, PropertySheetsTravelCopiedFlatOrSharedByReference) {
  // Made on the heap because its life is governed by the reference count: the test gives up its
  // own reference with Release and does not delete the sheet.
  ShaderPropertySheet* sheet = NewWithLabel<ShaderPropertySheet>(kMemShader);
  sheet->SetFloat(KeepingDevice::kFloatId, 2.5f);
  client->SetShaderPropertiesCopied(*sheet);
  sheet->SetFloat(KeepingDevice::kFloatId, 7.0f);  // the copy was taken at the call
  client->SetShaderPropertiesCopied(*sheet);
  // Takes the reference that keeps the sheet alive in the stream, so it has to come before the
  // Release below.
  client->SetShaderPropertiesShared(*sheet);
  sheet->Release(kMemShader);  // the stream's reference keeps the sheet until the worker is done
  Sync();
  // The first entry is the proof of copying: had the sheet been read later by reference, both
  // calls would have delivered 7.0.
  EXPECT_EQ(real->copiedFloats, (std::vector<float>{2.5f, 7.0f}));
  ASSERT_EQ(real->sharedSheets.size(), 1u);
  EXPECT_EQ(real->sharedSheets[0], sheet);
}

TEST_F(RecordedOperationsTest, ARecordingThatDropsAReferencePlaysOnceOnly) {
  // Each replay would drop the one reference the recording took: the list is refused.
  ShaderPropertySheet sheet;
  // Commands issued from here to EndDisplayListRecording go into a recording. The sheet lives on
  // the stack, so the Sync below must finish before it goes out of scope.
  ASSERT_TRUE(client->BeginDisplayListRecording());
  client->SetShaderPropertiesShared(sheet);
  ThreadedDisplayList* list = nullptr;
  // False means that no list was made, and the out pointer stays null. The recorded commands are
  // not lost, though: they still run one time, as sharedSheets shows after Sync.
  EXPECT_FALSE(client->EndDisplayListRecording(list, nullptr));
  EXPECT_EQ(list, nullptr);
  Sync();
  EXPECT_EQ(real->sharedSheets, (std::vector<const ShaderPropertySheet*>{&sheet})) << "played once";
  // The recording raised the count and the single playback lowered it again, which leaves the
  // test's own reference. A second playback would have taken that one as well.
  EXPECT_EQ(sheet.GetRefCount(), 1);
}

TEST_F(RecordedOperationsTest, BonePosesAndSkinningReachTheRealObjects) {
  BonePoseBuffer* pose = client->CreateBonePoseBuffer();
  ASSERT_NE(pose, nullptr);
  std::vector<Matrix4x4f> bones(3, Matrix4x4f::identity);
  // The marker sits in the last of three bones, the one the device records. An upload cut short
  // after bone 0 or 1 would not deliver the 9.
  bones[2].m_Data[12] = 9.0f;
  client->UpdateBonePoseBuffer(pose, bones.data(), 3);
  EXPECT_EQ(pose->GetBoneCount(), 3u) << "answered on the main thread at once";
  GfxBuffer* source = client->CreateVertexBuffer();
  GfxBuffer* destination = client->CreateVertexBuffer();
  // boneInfluences is left unset on purpose of the check below: a null buffer has to reach the
  // device as null and not be looked up as a proxy.
  GpuSkinningArgs args;
  args.source.buffer = source;
  args.source.stride = 24;
  args.pose = pose;
  args.destination = destination;
  args.vertexCount = 12;
  args.bonesPerVertex = 4;
  client->SkinVerticesOnGpu(args);
  Sync();
  ASSERT_EQ(real->poseUpdates.size(), 1u);
  // Saved now because the last check needs it after the proxy is deleted, when RealPoseBuffer can
  // no longer be asked.
  BonePoseBuffer* realPose = real->poseUpdates[0].buffer;
  EXPECT_NE(realPose, pose);
  EXPECT_EQ(realPose, RealPoseBuffer(pose));
  EXPECT_EQ(real->poseUpdates[0].count, 3);
  EXPECT_EQ(real->poseUpdates[0].lastBoneX, 9.0f);
  ASSERT_EQ(real->skins.size(), 1u);
  EXPECT_EQ(real->skins[0].source.buffer, RealBuffer(source));
  EXPECT_EQ(real->skins[0].source.stride, 24u);
  EXPECT_EQ(real->skins[0].pose, realPose);
  EXPECT_EQ(real->skins[0].destination, RealBuffer(destination));
  EXPECT_EQ(real->skins[0].boneInfluences, nullptr);
  EXPECT_EQ(real->skins[0].vertexCount, 12);
  EXPECT_EQ(real->skins[0].bonesPerVertex, 4);
  // The proxies are deleted after the checks above, which still translate them with RealPoseBuffer
  // and RealBuffer.
  client->DeleteBonePoseBuffer(pose);
  client->DeleteBuffer(source);
  client->DeleteBuffer(destination);
  Sync();
  EXPECT_EQ(real->deletedPoses, (std::vector<BonePoseBuffer*>{realPose}));
}

TEST_F(RecordedOperationsTest, ComputeHandlesAreCellsTheWorkerFills) {
  // Larger than one chunk, so the code passes through the chunked form.
  std::vector<uint8_t> code(5000);
  // The bytes repeat with a period of 256 (i = 37 gives 259, stored as 3), so a chunk written to a
  // wrong place shows up unless it is off by a multiple of 256.
  for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i * 7);
  ComputeProgramHandle program = client->CreateComputeProgram(code.data(), uint32_t(code.size()));
  ASSERT_NE(program, nullptr);
  EXPECT_NE(static_cast<void*>(program), static_cast<void*>(g_ProgramObject)) << "the caller holds the cell";

  const uint32_t sizes[2] = {64, 128};
  ConstantBufferHandle buffers[2] = {};
  // Returns before the worker has made the buffers. The handles are non-null at once because they
  // name cells, and later commands pass the cells on for the worker to read the real handles from.
  client->CreateComputeConstantBuffers(2, sizes, buffers);
  ASSERT_NE(buffers[0], nullptr);
  ASSERT_NE(buffers[1], nullptr);
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint32_t offsets[2] = {0, 4};
  const int32_t bindPoints[2] = {3, 5};
  client->BindComputeConstantBuffers(2, buffers, 3, sizeof(data), data, sizes, offsets, bindPoints);

  // samplerCount is left at its default so that the check below also covers an empty list between
  // two filled ones.
  ComputeResources resources;
  resources.textureCount = 1;
  resources.textures[0].texture = TextureID(42);
  resources.textures[0].unit = 2;
  resources.outputCount = 1;
  resources.outputs[0].id = 17;
  resources.outputs[0].counter.binding = 1;
  client->SetComputeResources(resources);
  client->PrepareComputeDispatch(program);
  client->DispatchComputeProgram(program, 4, 5, 6);
  const uint8_t bufferBytes[3] = {9, 8, 7};
  client->SetComputeBufferData(ComputeBufferID(11), bufferBytes, sizeof(bufferBytes));
  uint8_t readBack[4] = {};
  // Answers into the caller's memory, so it cannot be deferred like the calls around it. Checking
  // the first and the last of the four bytes shows that the whole size was filled.
  client->GetComputeBufferData(ComputeBufferID(5), readBack, sizeof(readBack));
  EXPECT_EQ(readBack[0], 5) << "the read-back waits for the worker";
  EXPECT_EQ(readBack[3], 5);
  Sync();

  EXPECT_EQ(real->programCode, code);
  const auto realProgram = reinterpret_cast<ComputeProgramHandle>(g_ProgramObject);
  ASSERT_EQ(real->dispatches.size(), 1u);
  EXPECT_EQ(real->dispatches[0].program, realProgram);
  EXPECT_EQ(real->dispatches[0].x, 4u);
  EXPECT_EQ(real->dispatches[0].z, 6u);
  EXPECT_EQ(real->createdSizes, (std::vector<uint32_t>{64, 128}));
  // The handles the device itself gave out. Finding them in the bind call proves that the worker
  // replaced the cells by their contents.
  const std::vector<ConstantBufferHandle> realBuffers = {
      reinterpret_cast<ConstantBufferHandle>(g_ConstantBufferObjects[0]),
      reinterpret_cast<ConstantBufferHandle>(g_ConstantBufferObjects[1])};
  EXPECT_EQ(real->boundConstantBuffers, realBuffers);
  EXPECT_EQ(real->boundData, std::vector<uint8_t>(data, data + sizeof(data)));
  EXPECT_EQ(real->lastOffset, 4u);
  EXPECT_EQ(real->lastBindPoint, 5);
  EXPECT_EQ(real->lastResources.textureCount, 1u);
  EXPECT_EQ(real->lastResources.textures[0].texture.m_ID, 42);
  EXPECT_EQ(real->lastResources.textures[0].unit, 2);
  EXPECT_EQ(real->lastResources.samplerCount, 0u);
  EXPECT_EQ(real->lastResources.outputCount, 1u);
  EXPECT_EQ(real->lastResources.outputs[0].id, 17);
  EXPECT_EQ(real->lastResources.outputs[0].counter.binding, 1);
  EXPECT_EQ(real->bufferDataId, ComputeBufferID(11));
  EXPECT_EQ(real->bufferData, std::vector<uint8_t>(bufferBytes, bufferBytes + 3));

  // The holder is cleared on the main thread at the call, without a Sync, while the real program
  // is destroyed later on the render thread.
  client->DestroyComputeProgram(program);
  EXPECT_EQ(program, nullptr);
  client->DestroyComputeProgram(program);  // an empty holder does nothing
  client->DestroyComputeConstantBuffers(2, buffers);
  EXPECT_EQ(buffers[0], nullptr);
  EXPECT_EQ(buffers[1], nullptr);
  Sync();
  // Exactly one entry: the second destroy, made with a null holder, did not reach the device.
  EXPECT_EQ(real->destroyedPrograms, (std::vector<ComputeProgramHandle>{realProgram}));
  EXPECT_EQ(real->destroyedConstantBuffers, realBuffers);
}

// --- Merged draws, geometry jobs and buffer writes -----------------------------------------------

TEST_F(RecordedOperationsTest, MergedDrawsRunOnTheRenderThreadWithTheRealDeclaration) {
  // One channel of three floats, 12 bytes per vertex, which is the stride given both to the view
  // and to BeginMergedDraw.
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  VertexDeclaration* declaration = client->GetVertexDeclaration(layout);
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t indices[3] = {0, 1, 2};
  VertexDataView view;
  view.layout = layout;
  view.data = reinterpret_cast<const uint8_t*>(positions);
  view.streamStrides[0] = 12;
  view.vertexCount = 3;
  Matrix4x4f moved = Matrix4x4f::identity;
  // The totals are declared before any mesh is added: two meshes of 3 vertices and 3 indices make
  // 6 and 6.
  client->BeginMergedDraw(VertexInputAssignment(), 1, 12, declaration, 6, 6, kPrimitiveTriangles);
  for (float x : {1.0f, 2.0f}) {
    moved.m_Data[12] = x;
    // The same matrix object is changed between the two calls, so the matrix has to be copied at
    // the call; otherwise both meshes could arrive with x = 2.
    client->AddMeshToMergedDraw(moved, view, 0, 3, indices, 3, 0);
  }
  client->EndMergedDraw(0);
  Sync();
  EXPECT_EQ(real->mergedStride, 12u);
  EXPECT_EQ(real->mergedVertexCount, 6u);
  EXPECT_EQ(real->mergedDeclaration, RealDeclaration(declaration));
  EXPECT_NE(real->mergedDeclaration, nullptr);
  ASSERT_EQ(real->mergedMeshes.size(), 2u);
  EXPECT_EQ(real->mergedMeshes[0].translationX, 1.0f);
  EXPECT_EQ(real->mergedMeshes[1].translationX, 2.0f);
  // The arrays travel by address, unlike the matrix. They must stay alive and unchanged until the
  // worker has run the draw, here until Sync returns.
  EXPECT_EQ(real->mergedMeshes[1].data, view.data);
  EXPECT_EQ(real->mergedMeshes[1].indices, indices);
  EXPECT_EQ(real->mergedEnds, 1);
}

// Writes rising floats from the job's user value. A 64-byte range holds 16 of them, so a base of
// 100 gives 100 to 115 and a base of 200 gives 200 to 215.
void FillWithUserValue(void* raw) {
  GeometryJobData& data = *static_cast<GeometryJobData*>(raw);
  const float base = float(reinterpret_cast<intptr_t>(data.userData));
  for (uint32_t i = 0; i < data.vertexSize / 4; ++i) static_cast<float*>(data.vertexData)[i] = base + float(i);
}

TEST_F(RecordedOperationsTest, GeometryJobsWriteIntoTheRealBuffersOnTheRenderThreadsSchedule) {
  // Set before the queue is created, so that the queue is made under the overridden count whatever
  // the machine has; the end of the test undoes both in reverse order.
  SetProcessorCountOverride(3);
  CreateJobQueue();
  GfxBuffer* buffer = client->CreateVertexBuffer();
  // Null data gives the buffer its 128 bytes without contents. The jobs write into this storage,
  // so it must be sized before they are scheduled.
  client->UpdateBuffer(buffer, kGfxBufferUsageDynamic, 0, 2 * 64, nullptr, 0);
  GeometryJobData data[2];
  GeometryJobInstruction jobs[2];
  for (int i = 0; i < 2; ++i) {
    jobs[i].handle = client->AllocateGeometryJobHandle();
    jobs[i].data = &data[i];
    jobs[i].userData = reinterpret_cast<void*>(intptr_t(100 * (i + 1)));
    jobs[i].vertexBuffer = buffer;
    // Both jobs write to one buffer in ranges that do not overlap: bytes 0 to 63 and 64 to 127.
    // They can run at the same time without sharing a byte.
    jobs[i].vertexOffset = uint32_t(64 * i);
    jobs[i].vertexSize = 64;
  }
  client->ScheduleGeometryJobs(&FillWithUserValue, jobs, 2);
  // Ends each job through the stream. The data and jobs arrays are locals that the jobs use, so
  // they must outlive the Sync that follows.
  for (const GeometryJobInstruction& job : jobs) client->EndGeometryJob(job.handle);
  Sync();
  for (const GeometryJobInstruction& job : jobs) EXPECT_FALSE(client->IsGeometryJobHandleValid(job.handle));
  const auto* realBuffer = static_cast<const NullGfxBuffer*>(RealBuffer(buffer));
  ASSERT_NE(realBuffer, nullptr);
  ASSERT_EQ(realBuffer->storage.size(), 128u);
  float first, last;
  std::memcpy(&first, realBuffer->storage.data(), 4);
  // Byte 124 is the last float of the second range: its base of 200 plus index 15 gives the 215
  // expected below.
  std::memcpy(&last, realBuffer->storage.data() + 124, 4);
  EXPECT_EQ(first, 100.0f);
  EXPECT_EQ(last, 215.0f);
  client->DeleteBuffer(buffer);
  Sync();
  // Comes after the last Sync, when no job or pending command can still need the queue.
  DestroyJobQueue();
  SetProcessorCountOverride(0);
}

TEST_F(RecordedOperationsTest, BufferWriteJobsMapTheRealBuffersOnTheRenderThreadAndFinishThroughTheStream) {
  SetProcessorCountOverride(3);
  CreateJobQueue();
  GfxBuffer* vertices = client->CreateVertexBuffer();
  GfxBuffer* indices = client->CreateIndexBuffer();
  client->UpdateBuffer(vertices, kGfxBufferUsageDynamic, 0, 64, nullptr, 0);
  client->UpdateBuffer(indices, kGfxBufferUsageDynamic, 0, 16, nullptr, 0);
  BufferWriteJobData data;
  // Two ranges under one handle: 32 bytes of the vertex buffer from offset 16, and the first 16
  // bytes of the index buffer. The 7 is the user value from which the written words count up.
  BufferWriteJobRequest request =
      TwoRangeRequest(client->AllocateGeometryJobHandle(), data, 7, vertices, 16, 32, indices, 16);
  client->ExecuteBufferWriteJobs(&CountWordsJob, &request, 1);
  client->FinishBufferWriteJob(request.handle);
  // Checked before Sync: the handle is already retired on the main thread, although the worker may
  // not have finished the job.
  EXPECT_FALSE(client->IsGeometryJobHandleValid(request.handle));
  Sync();
  // The render thread mapped the real buffers: the job saw their storage, not the proxies.
  const auto* realVertices = static_cast<const NullGfxBuffer*>(RealBuffer(vertices));
  const auto* realIndices = static_cast<const NullGfxBuffer*>(RealBuffer(indices));
  ASSERT_NE(realVertices, nullptr);
  ASSERT_NE(realIndices, nullptr);
  // The mapped address includes the range's offset, so the job's word 0 lies at byte 16 of the
  // vertex storage.
  EXPECT_EQ(data.mapped[0], realVertices->storage.data() + 16);
  EXPECT_EQ(data.mapped[1], realIndices->storage.data());
  EXPECT_EQ(WordAt(realVertices->storage.data(), 12), 0u);  // before the range
  EXPECT_EQ(WordAt(realVertices->storage.data(), 16), 7u);
  // Byte 44 is the last word of the range, (44 - 16) / 4 = 7, so it holds 7 + 7 = 14. Together
  // with the zero before the range this fixes both where the write starts and how far it runs.
  EXPECT_EQ(WordAt(realVertices->storage.data(), 44), 14u);
  EXPECT_EQ(WordAt(realIndices->storage.data(), 12), 1010u);
  // A finished handle's slot is reused for the next write, which the worker runs again.
  request.handle = client->AllocateGeometryJobHandle();
  // A new start value makes the second run visible: byte 16 would still hold 7 if the worker had
  // not run the job again.
  request.userData = reinterpret_cast<void*>(intptr_t(20));
  client->ExecuteBufferWriteJobs(&CountWordsJob, &request, 1);
  client->FinishBufferWriteJob(request.handle);
  Sync();
  EXPECT_EQ(WordAt(realVertices->storage.data(), 16), 20u);
  client->DeleteBuffer(vertices);
  client->DeleteBuffer(indices);
  Sync();
  DestroyJobQueue();
  SetProcessorCountOverride(0);
}

// --- Dynamic-VBO chunks and display-list offsets -------------------------------------------------

// A null device whose dynamic VBO is a generic one over its own buffers, so chunks are really
// numbered by the render thread's VBO.
class DrawCountingDevice : public KeepingDevice {
 public:
  // Notes the vertex count of each range, then forwards the call so that the null device still
  // treats it as a draw.
  void DrawFromBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                       const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                       const VertexInputAssignment& assignment) override {
    for (int32_t i = 0; i < rangeCount; ++i) drawnVertexCounts.push_back(ranges[i].vertexCount);
    KeepingDevice::DrawFromBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, assignment);
  }
  std::vector<uint32_t> drawnVertexCounts;
};

GfxDevice* CreateDrawCountingDevice(RendererType, bool) { return NewWithLabel<DrawCountingDevice>(kMemGfxDevice); }

// Does its own setup instead of using the fixture, because it needs DrawCountingDevice as the real
// device. The creator is registered before the client is made and cleared after it is deleted.
TEST(ThreadedDynamicVBOChunks, EachDrawFindsTheChunkItNamesNotOnlyTheLastUpload) {
  LogCapture quiet;
  CreateTextureIdMap();
  SetPlatformDeviceCreator(kPlatformDeviceGLES, &CreateDrawCountingDevice);
  auto* client = static_cast<GfxDeviceClient*>(CreateThreadedGfxDeviceClient(kRendererOpenGLES3, kGfxCreateThreaded));
  ASSERT_NE(client, nullptr);
  auto* real = static_cast<DrawCountingDevice*>(client->GetRealDevice());
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  VertexDeclaration* declaration = client->GetVertexDeclaration(layout);
  DynamicVBO& vbo = client->GetDynamicVBO();
  // A chunk released empty sends nothing: from here on the main thread's chunk numbers and
  // the render thread's differ.
  DynamicVBOChunkHandle unused;
  ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &unused));
  // Releasing with zero vertices and indices ends the use of the chunk. It still took a number on
  // the main thread, which is what sets the two numberings apart.
  vbo.ReleaseChunk(unused, 0, 0);
  DynamicVBOChunkHandle chunks[2];
  // The counts differ so that each draw can be matched to its chunk by its vertex count alone.
  const uint32_t vertexCounts[2] = {3, 6};
  for (int c = 0; c < 2; ++c) {
    ASSERT_TRUE(vbo.GetChunk(12, vertexCounts[c], 0, kPrimitiveTriangles, &chunks[c]));
    // The pointer is for writing between GetChunk and ReleaseChunk. At 12 bytes a vertex the two
    // chunks take 36 and 72 bytes.
    std::memset(chunks[c].vbPtr, 0, vertexCounts[c] * 12);
    vbo.ReleaseChunk(chunks[c], vertexCounts[c], 0);
  }
  // Both uploaded before either is drawn: the first draw names the first chunk.
  vbo.DrawChunk(chunks[0], VertexInputAssignment(), 1, declaration, nullptr, 0);
  vbo.DrawChunk(chunks[1], VertexInputAssignment(), 1, declaration, nullptr, 0);
  client->WaitForGpuIdle();
  // Drawing from the latest upload each time would give 6 and 6, and a mix-up of the numbers would
  // change the order or lose a draw.
  EXPECT_EQ(real->drawnVertexCounts, (std::vector<uint32_t>{3, 6}));
  DeleteWithLabel(client, kMemGfxDevice);
  SetPlatformDeviceCreator(kPlatformDeviceGLES, nullptr);
  DestroyTextureIdMap();
}

}  // namespace

namespace {

// Patches cached against one sheet and resolved against others: the cached offset is read
// only while the entry there still holds the patch's property; otherwise the property is
// looked up, and a sheet without it gives the neutral value.
TEST(DisplayListPatchOffsets, CachedOffsetsAreUsedOnlyWhereTheSheetStillHoldsTheProperty) {
  const int32_t tint = 9001, other = 9002;
  ShaderPropertySheet recorded;
  recorded.SetVector(tint, Vector4f(1, 2, 3, 4));
  DisplayListPatch patch;
  patch.propertyId = tint;
  // Stores where the property sits in the recorded sheet. The offset is a hint that belongs to
  // this one layout; ResolveVectorPatch has to confirm it against whatever sheet it is given.
  CacheDisplayListPatchOffset(patch, kPatchVector, tint, &recorded);
  ASSERT_GE(patch.cachedOffset, 0);

  ShaderPropertySheet sameLayout;
  sameLayout.SetVector(tint, Vector4f(5, 6, 7, 8));
  ShaderPropertySheet moved;  // another property sits at the cached offset
  moved.SetVector(other, Vector4f(-1, -1, -1, -1));
  moved.SetVector(tint, Vector4f(9, 10, 11, 12));
  ShaderPropertySheet lacking;
  lacking.SetVector(other, Vector4f(-2, -2, -2, -2));
  ShaderPropertySheet tooShort;  // the entry index exists only as a float
  tooShort.SetFloat(tint, 3.0f);
  // One sheet to resolve the same patch against. A null sheet is a valid case and expects the
  // neutral zero vector.
  struct Case {
    const char* what;
    const ShaderPropertySheet* sheet;
    Vector4f expected;
  };
  const Case cases[] = {{"same layout", &sameLayout, Vector4f(5, 6, 7, 8)},
                        {"property moved", &moved, Vector4f(9, 10, 11, 12)},
                        {"property absent", &lacking, Vector4f(0, 0, 0, 0)},
                        {"other kind only", &tooShort, Vector4f(0, 0, 0, 0)},
                        {"no sheet", nullptr, Vector4f(0, 0, 0, 0)}};
  BuiltinShaderParamValues builtins;
  for (const Case& c : cases) {
    // Starts from 7s, a value no case expects, so a resolve that leaves the output untouched fails
    // even where zeros are wanted.
    Vector4f value(7, 7, 7, 7);
    ResolveVectorPatch(patch, &value, builtins, c.sheet);
    // Compares the 16 bytes of four floats exactly, with no tolerance, since the values are copied
    // and not computed.
    EXPECT_EQ(std::memcmp(&value, &c.expected, 16), 0) << c.what;
  }

  // A cached offset outside the sheet's values is never read.
  DisplayListPatch wild = patch;
  // Offset 1,048,576 lies far beyond a sheet with one vector. The property id in the patch is
  // still right, so the lookup by id finds the value and x is 5.
  wild.cachedOffset = 1 << 20;
  Vector4f value;
  ResolveVectorPatch(wild, &value, builtins, &sameLayout);
  EXPECT_EQ(value.x, 5.0f);

  // Built-in ids keep no cached offset.
  DisplayListPatch builtin;
  CacheDisplayListPatchOffset(builtin, kPatchVector, int32_t(0x80000005u), &recorded);
  // A negative offset means that nothing is cached, the counterpart of the check for 0 or more on
  // the sheet property above.
  EXPECT_LT(builtin.cachedOffset, 0);
}

}  // namespace
