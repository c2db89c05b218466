// The threaded client over a null device with a real render thread: the worker replays the
// stream, answers waits, fences and context hand-overs, reports unknown ids and replays
// display lists with the values of each call.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// A null device that keeps the parameter blocks of every SetShaders call.
class ShaderRecordingDevice : public GfxDeviceNull {
 public:
  // Forwards to the null device, then copies the vertex stage's block, so later checks do not
  // depend on the memory behind the pointer. A call without a vertex block adds an empty entry,
  // which keeps one entry per call.
  void SetShaders(GpuProgram* const programs[kShaderStageCount],
                  const ShaderSubProgram* const subPrograms[kShaderStageCount],
                  const uint8_t* const blocks[kShaderStageCount]) override {
    GfxDeviceNull::SetShaders(programs, subPrograms, blocks);
    const uint8_t* block = blocks ? blocks[kShaderStageVertex] : nullptr;
    boundBlocks.emplace_back(block ? std::vector<uint8_t>(block, block + blockSize) : std::vector<uint8_t>());
  }
  static constexpr size_t blockSize = 64;
  std::vector<std::vector<uint8_t>> boundBlocks;
};

GfxDevice* CreateShaderRecordingDevice(RendererType, bool) {
  return NewWithLabel<ShaderRecordingDevice>(kMemGfxDevice);
}

class TestProgram : public GpuProgram {};

// Programs of the tests keep their parameters beside them.
GpuProgramParameters* g_Parameters = nullptr;
// Installed as the parameter serializer: it lays out the values described by g_Parameters, which
// must be set before shaders are bound, and fills the patch lists. Clearing the unpatchable flag
// lets a later call of the list put in other values.
void SerializeTestParameters(const GpuProgramBinding&, const ShaderPropertySheet* sheet, const void*,
                             dynamic_array<uint8_t>& out, GpuProgramPatchLists* patches, bool* unpatchable) {
  BuiltinShaderParamValues builtins;
  // The sheet given is the global one, so a replay can patch every value it supplies.
  g_Parameters->PrepareValues(nullptr, sheet, builtins, out, patches, nullptr);
  *unpatchable = false;
}

// Looks for the exact 16 bytes of the vector at each four-byte step. The bound is written as i +
// 16 so that an empty or short block gives false instead of wrapping below zero.
bool Contains(const std::vector<uint8_t>& bytes, const Vector4f& value) {
  for (size_t i = 0; i + 16 <= bytes.size(); i += 4)
    if (std::memcmp(bytes.data() + i, &value, 16) == 0) return true;
  return false;
}

class ThreadedNullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture quiet;
    CreateTextureIdMap();
    // The creator has to be in place before the client is made, since creation builds the real
    // device. OpenGL ES is requested below, but this hook supplies the recording null device,
    // which is also what makes the cast of GetRealDevice valid.
    SetPlatformDeviceCreator(kPlatformDeviceGLES, &CreateShaderRecordingDevice);
    client = static_cast<GfxDeviceClient*>(CreateThreadedGfxDeviceClient(kRendererOpenGLES3, kGfxCreateThreaded));
    ASSERT_NE(client, nullptr);
    SetMainGfxDevice(client);
    real = static_cast<ShaderRecordingDevice*>(client->GetRealDevice());
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so client may still be null
    // here. The main device pointer is cleared before the client is deleted, and the creator is
    // reset so later tests do not get the recording device.
    if (client) {
      SetMainGfxDevice(nullptr);
      DeleteWithLabel(client, kMemGfxDevice);
    }
    SetPlatformDeviceCreator(kPlatformDeviceGLES, nullptr);
    DestroyTextureIdMap();
  }
  /// Runs `inspect` on the real device while the main thread holds the context (the worker is
  /// parked after everything written before).
  template <class F>
  void WithRealDevice(F inspect) {
    // An ASSERT that fails inside inspect returns from the lambda alone, so the context is still
    // given back and the worker can go on; the test body then continues too.
    client->TakeContextOnThisThread();
    inspect(*real);
    client->ReleaseContextFromThisThread();
  }

  GfxDeviceClient* client = nullptr;
  ShaderRecordingDevice* real = nullptr;
};

TEST_F(ThreadedNullDeviceTest, RunsOnItsOwnThreadAndHandsTheContextOver) {
  ASSERT_TRUE(client->GetWorker()->HasThread());
  EXPECT_TRUE(client->IsThreaded());
  EXPECT_TRUE(client->IsSerializing());
  client->TakeContextOnThisThread();
  // Takes are counted: two takes need two releases before the client records again.
  client->TakeContextOnThisThread();
  EXPECT_FALSE(client->IsSerializing()) << "forwarding while this thread holds the context";
  client->ReleaseContextFromThisThread();
  EXPECT_FALSE(client->IsSerializing()) << "still held once";
  client->ReleaseContextFromThisThread();
  EXPECT_TRUE(client->IsSerializing());
  // Without this wait the next check could run before the worker has the context back on its own
  // thread.
  client->WaitForGpuIdle();
  EXPECT_TRUE(client->GetWorker()->IsContextHeld());
}

TEST_F(ThreadedNullDeviceTest, DrawsReachTheRealDeviceWithRealBuffers) {
  WithRealDevice([](ShaderRecordingDevice& device) { device.SetRecordDraws(true); });
  const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t indices[3] = {0, 1, 2};
  GfxBuffer* vb = client->CreateVertexBuffer();
  GfxBuffer* ib = client->CreateIndexBuffer();
  client->UpdateBuffer(vb, kGfxBufferUsageStatic, 0, sizeof(vertices), vertices, 0);
  client->UpdateBuffer(ib, kGfxBufferUsageStatic, 0, sizeof(indices), indices, 0);
  VertexChannelLayout layout{};
  layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  VertexDeclaration* declaration = client->GetVertexDeclaration(layout);
  EXPECT_EQ(client->GetVertexDeclaration(layout), declaration);
  VertexStreamSource stream;
  stream.buffer = vb;
  stream.stride = 12;
  DrawBuffersRange range;
  range.indexCount = 3;
  range.vertexCount = 3;
  client->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
  client->DrawFromBuffers(ib, &stream, 1, &range, 1, declaration, VertexInputAssignment());
  // A partial write through a staging block, then one past the end that the worker refuses.
  float* write = static_cast<float*>(client->BeginBufferWrite(vb, 12, 12));
  ASSERT_NE(write, nullptr);
  write[0] = 5;
  write[1] = 6;
  write[2] = 7;
  client->CommitBufferWrite(vb, 12);
  client->DrawFromBuffers(ib, &stream, 1, &range, 1, declaration, VertexInputAssignment());
  {
    LogCapture log;
    // Offset 4 plus 36 bytes ends at 40, past the 36-byte buffer. The check runs on the worker, so
    // the wait has to come before the log is read.
    client->BeginBufferWrite(vb, 4, sizeof(vertices));
    client->CommitBufferWrite(vb, sizeof(vertices));
    client->WaitForGpuIdle();
    EXPECT_NE(log.Text().find("Illegal offset/size in BeginBufferWrite()"), std::string::npos) << log.Text();
  }
  client->DeleteBuffer(vb);
  client->DeleteBuffer(ib);
  WithRealDevice([](ShaderRecordingDevice& device) {
    EXPECT_EQ(device.GetClearCount(), 1u);
    ASSERT_EQ(device.GetRecordedDraws().size(), 2u);
    const NullDrawRecord& first = device.GetRecordedDraws()[0];
    EXPECT_TRUE(first.indexed);
    ASSERT_EQ(first.GetDrawnVertexCount(), 3u);
    float x;
    // The first draw still shows 1.0 although the buffer has been overwritten since, so a draw
    // record must keep the vertices as they were when drawn.
    std::memcpy(&x, first.GetDrawnVertex(1), 4);
    EXPECT_EQ(x, 1.0f);
    std::memcpy(&x, device.GetRecordedDraws()[1].GetDrawnVertex(1), 4);
    EXPECT_EQ(x, 5.0f) << "the staged write reached the real buffer";
    EXPECT_EQ(device.GetLiveBufferCount(), 0u) << "both buffers deleted on the render thread";
  });
}

TEST_F(ThreadedNullDeviceTest, AnUnknownIdIsReportedOnceAndTheWorkerGoesOn) {
  // Makes the wait the last command before the bad id, which is what the expected message names.
  client->WaitForGpuIdle();
  LogCapture log;
  // Written straight into the ring as a bare id with no data, so the worker passes over four bytes
  // and finds the Clear that follows intact.
  client->GetMainRing().WriteValue<uint32_t>(10002);  // an id no client ever writes
  client->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
  client->WaitForGpuIdle();
  const std::string expected =
      "Gfx command not handled: 10002 (Last command: " + std::to_string(kGfxCmdWaitForGpuIdle) + ")";
  size_t count = 0;
  for (const std::string& line : log.Lines())
    if (line.find("Gfx command not handled") != std::string::npos) {
      ++count;
      EXPECT_NE(line.find(expected), std::string::npos) << line;
    }
  EXPECT_EQ(count, 1u) << log.Text();
  WithRealDevice([](ShaderRecordingDevice& device) { EXPECT_EQ(device.GetClearCount(), 1u); });
}

TEST_F(ThreadedNullDeviceTest, CpuFencesWaitForTheWorkerAndRejectFutureFences) {
  EXPECT_EQ(client->GetNextCpuFence(), 1u);
  const uint32_t fence = client->InsertCpuFence();
  EXPECT_EQ(fence, 1u);
  client->WaitOnCpuFence(fence);
  EXPECT_GE(client->GetWorker()->GetExecutedFences(), fence);
  LogCapture log;
  // Fence 2 has not been inserted, so a wait for it could not end; the client reports it and
  // returns.
  client->WaitOnCpuFence(fence + 1);
  EXPECT_NE(log.Text().find("CPU fence is invalid or very old!"), std::string::npos);
}

TEST_F(ThreadedNullDeviceTest, FramesArePacedOnePresentAhead) {
  client->BeginFrame();
  client->EndFrame();
  client->PresentBackBuffer();
  client->PresentBackBuffer();  // no frame between: only the first asks for a signal
  EXPECT_EQ(client->GetPresentsIssued(), 2u);
  client->BeginFrame();  // waits once for the first present
  client->EndFrame();
  client->WaitForGpuIdle();
  // The second BeginFrame adds no present, so the number is still 2; it is read after the worker
  // is idle because the worker advances it.
  EXPECT_EQ(client->GetWorker()->GetLastPresentedFrame(), 2u);
  WithRealDevice([](ShaderRecordingDevice& device) { EXPECT_EQ(device.GetPresentCount(), 2u); });
}

TEST_F(ThreadedNullDeviceTest, EachCallOfADisplayListReplaysItsOwnSheet) {
  GpuProgramParameters parameters;
  parameters.AddValueParam("_Tint", 0, kShaderParamFloat, 4, -1, nullptr);
  // A global pointer to a local, so the serializer that reads it is uninstalled before this test
  // ends.
  g_Parameters = &parameters;
  SetGfxParameterSerializer(&SerializeTestParameters);
  TestProgram program;
  GpuProgramBinding bindings[kShaderStageCount] = {};
  bindings[kShaderStageVertex].program = &program;
  const int32_t tint = GetShaderPropertyId("_Tint");
  ShaderPropertySheet first, second, third;
  first.SetVector(tint, Vector4f(1, 2, 3, 4));
  second.SetVector(tint, Vector4f(5, 6, 7, 8));
  third.SetVector(tint, Vector4f(9, 10, 11, 12));

  ASSERT_TRUE(client->BeginDisplayListRecording());
  // The first sheet supplies the recorded value of _Tint; ending the recording with the same sheet
  // replays the list once with it, which gives block 0.
  client->SetShadersMainThread(bindings, &first, nullptr);
  client->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
  ThreadedDisplayList* list = nullptr;
  ASSERT_TRUE(client->EndDisplayListRecording(list, &first));
  ASSERT_NE(list, nullptr);
  // One vector patch marks the place in the recorded block where a call puts its own _Tint.
  ASSERT_EQ(list->GetPatches(kPatchVector).size(), 1u);
  // Both calls are written before the worker runs either.
  list->Call(&second);
  list->Call(&third);
  list->Release(kMemGfxDevice);  // pending replays keep the list alive
  client->WaitForGpuIdle();
  SetGfxParameterSerializer(nullptr);
  WithRealDevice([](ShaderRecordingDevice& device) {
    // One block comes from the replay at the end of recording, then one from each Call in order;
    // the clears add up the same way.
    ASSERT_EQ(device.boundBlocks.size(), 3u);
    EXPECT_TRUE(Contains(device.boundBlocks[0], Vector4f(1, 2, 3, 4)));
    EXPECT_TRUE(Contains(device.boundBlocks[1], Vector4f(5, 6, 7, 8)));
    EXPECT_TRUE(Contains(device.boundBlocks[2], Vector4f(9, 10, 11, 12)));
    EXPECT_EQ(device.GetClearCount(), 3u);
  });
  EXPECT_TRUE(client->IsProgramStageBound(kShaderStageVertex) == false) << "stage kind -1 binds no stage flag";
}

TEST_F(ThreadedNullDeviceTest, ARecordingWithAnUploadPlaysOnceAndIsDropped) {
  const TextureID texture = client->AllocateTextureId();
  const uint8_t texels[16] = {};
  ASSERT_TRUE(client->BeginDisplayListRecording());
  client->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
  // The upload keeps the recording from becoming a list: ending it returns false, yet its commands
  // still run once, hence the single clear.
  client->UploadTexture2D(texture, kTexDim2D, texels, 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
  // A non-null start value shows that a refused recording writes null to the pointer and does not
  // merely leave it alone.
  ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(1);
  EXPECT_FALSE(client->EndDisplayListRecording(list, nullptr));
  EXPECT_EQ(list, nullptr);
  client->DeleteTexture(texture);
  client->WaitForGpuIdle();
  WithRealDevice([](ShaderRecordingDevice& device) { EXPECT_EQ(device.GetClearCount(), 1u); });
}

TEST_F(ThreadedNullDeviceTest, DisplayListsNestedBeyondFourLevelsAreRefused) {
  // Each list clears once and calls the one before it: five levels in all.
  ThreadedDisplayList* lists[5] = {};
  LogCapture quiet;  // the fifth list's own first replay is refused too
  // Ending the list at index n replays it at once through n + 1 levels. The first four clear 1, 2,
  // 3 and 4 times and the fifth 4 times, because its deepest call is refused, so 14 clears are
  // counted before the final call.
  for (int level = 0; level < 5; ++level) {
    ASSERT_TRUE(client->BeginDisplayListRecording());
    client->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    if (level > 0) lists[level - 1]->Call(nullptr);
    ASSERT_TRUE(client->EndDisplayListRecording(lists[level], nullptr));
  }
  client->WaitForGpuIdle();
  uint32_t clearsBefore = 0;
  // The baseline leaves the final call's own clears: lists 4, 3, 2 and 1 run, and list 0, at the
  // fifth level, does not.
  WithRealDevice([&](ShaderRecordingDevice& device) { clearsBefore = device.GetClearCount(); });
  LogCapture log;
  lists[4]->Call(nullptr);
  client->WaitForGpuIdle();
  WithRealDevice([&](ShaderRecordingDevice& device) {
    EXPECT_EQ(device.GetClearCount() - clearsBefore, 4u) << "the fifth level is skipped";
  });
  EXPECT_NE(log.Text().find("Display list nested too deeply"), std::string::npos) << log.Text();
  for (ThreadedDisplayList* list : lists) list->Release(kMemGfxDevice);
  client->WaitForGpuIdle();
}

TEST(ThreadedClientNonThreaded, RecordsIntoTheListButDrawsAtOnce) {
  LogCapture quiet;
  CreateTextureIdMap();
  // Flags 0 give a client without a worker, so commands reach the real device on this thread and
  // its counts can be read without taking the context.
  GfxDeviceClient* client = static_cast<GfxDeviceClient*>(CreateThreadedGfxDeviceClient(kRendererNull, 0));
  ASSERT_NE(client, nullptr);
  SetMainGfxDevice(client);
  auto* real = static_cast<GfxDeviceNull*>(client->GetRealDevice());
  real->SetRecordDraws(true);
  EXPECT_FALSE(client->IsSerializing());
  GfxBuffer* vb = client->CreateVertexBuffer();
  const float vertices[9] = {};
  client->UpdateBuffer(vb, kGfxBufferUsageStatic, 0, sizeof(vertices), vertices, 0);
  ASSERT_TRUE(client->BeginDisplayListRecording());
  client->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
  EXPECT_EQ(real->GetClearCount(), 0u) << "the clear goes into the list";
  VertexStreamSource stream;
  stream.buffer = vb;
  stream.stride = 12;
  DrawBuffersRange range;
  range.vertexCount = 3;
  client->DrawFromBuffers(nullptr, &stream, 1, &range, 1, nullptr, VertexInputAssignment());
  EXPECT_EQ(real->GetRecordedDraws().size(), 1u) << "the draw runs at once";
  ThreadedDisplayList* list = nullptr;
  ASSERT_TRUE(client->EndDisplayListRecording(list, nullptr));
  EXPECT_EQ(real->GetClearCount(), 1u) << "played once at the end";
  // Without a worker the replay finishes inside Call, so no reference for a pending replay may
  // remain afterwards.
  const int32_t references = list->GetRefCount();
  list->Call(nullptr);
  EXPECT_EQ(real->GetClearCount(), 2u);
  EXPECT_EQ(list->GetRefCount(), references);
  list->Release(kMemGfxDevice);
  client->DeleteBuffer(vb);
  SetMainGfxDevice(nullptr);
  DeleteWithLabel(client, kMemGfxDevice);
  DestroyTextureIdMap();
}

}  // namespace
