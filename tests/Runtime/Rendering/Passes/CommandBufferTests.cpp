// Command-buffer replay on the OpenGL ES device: global values, temporaries by name, targets
// put back after replay, damaged streams (truncated commands, unknown ids), plug-in events only
// for loaded plug-ins, pass selection, the event lists and the camera's command-buffer lists.

#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/PluginInterfaces.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"
#include "tests/TestSupport/CommandBufferWriter.h"

namespace {

int s_PluginEvents = 0;
int32_t s_LastPluginEvent = -1;
void PluginRenderEvent(int32_t eventId) {
  ++s_PluginEvents;
  s_LastPluginEvent = eventId;
}
// Adds 100 rather than 1 so that a wrong call can't pass for a right one: one proper event plus
// one stray gives 101, not 2.
void StrayRenderEvent(int32_t) { s_PluginEvents += 100; }

class CommandBufferTest : public PassesGLESTest {
 protected:
  void SetUp() override {
    PassesGLESTest::SetUp();
    // Several tests count messages that are logged once only; a message already logged by an
    // earlier test would otherwise be missing here.
    ClearLogOnceSet();
  }
  // Temporaries go back to their pool and the buffers are released before the base class tears
  // down, while the device and pool they depend on are still there.
  void TearDown() override {
    for (RenderingCommandBuffer* buffer : buffers) {
      buffer->ReleaseTemporaries();
      buffer->Release();
    }
    buffers.clear();
    PassesGLESTest::TearDown();
  }
  // The fixture keeps the creation reference and drops it in TearDown. A test that also puts such
  // a buffer into an event list has to call AddRef first, since releasing the list drops a
  // reference too.
  RenderingCommandBuffer& NewBuffer(const char* name = "test buffer") {
    buffers.push_back(NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer));
    buffers.back()->SetName(name);
    return *buffers.back();
  }
  /// The colour of the bound target's lower-left pixel.
  std::vector<uint8_t> BottomLeft() {
    std::vector<uint8_t> pixel(4, 0);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 1, 1, pixel.data()));
    return pixel;
  }

  PassContext context;
  std::vector<RenderingCommandBuffer*> buffers;
};

TEST_F(CommandBufferTest, AnEmptyBufferChangesNothingAndGlobalsStayAfterReplay) {
  // Given a known value before the replay, so the later check can tell that Execute restored the
  // flag instead of leaving its own setting behind.
  context.stencilFromPass = false;
  NewBuffer().Execute(context);
  EXPECT_FALSE(context.stencilFromPass);
  EXPECT_TRUE(context.properties.IsEmpty());

  RenderingCommandBuffer& buffer = NewBuffer();
  CommandBufferWriter writer(buffer);
  const int32_t f = FastPropertyName::IdForName("_TestFloat");
  const int32_t v = FastPropertyName::IdForName("_TestVector");
  const int32_t m = FastPropertyName::IdForName("_TestMatrix");
  Matrix4x4f matrix;
  matrix.SetTranslate(Vector3f(1, 2, 3));
  writer.SetGlobalFloat(f, 0.25f);
  writer.SetGlobalVector(v, 1, 2, 3, 4);
  writer.SetGlobalMatrix(m, matrix);
  // Taken before the replay to show that a global matrix only lands in the property sheet: its
  // translation of (1, 2, 3) must not turn up in the device's world matrix.
  const Matrix4x4f world = device->GetWorldMatrix();
  buffer.Execute(context);
  EXPECT_FALSE(context.stencilFromPass) << "the flag is put back";
  ASSERT_NE(context.properties.FindFloatValue(f), nullptr);
  EXPECT_EQ(*context.properties.FindFloatValue(f), 0.25f);
  ASSERT_NE(context.properties.FindVectorValue(v), nullptr);
  EXPECT_EQ(context.properties.FindVectorValue(v)->w, 4.0f);
  ASSERT_NE(context.properties.FindMatrixValue(m), nullptr);
  EXPECT_EQ(context.properties.FindMatrixValue(m)->GetPosition().y, 2.0f);
  EXPECT_EQ(device->GetWorldMatrix().GetPosition().x, world.GetPosition().x);
}

TEST_F(CommandBufferTest, TemporariesByNameDrawAndTheBoundTargetsComeBack) {
  RenderTexture* before = BoundTarget(kRTFormatRGBA8, 0);
  // Blue in the outer target and red in the temporary tell the two apart, so a clear that hit the
  // wrong target shows up in the pixel checks below.
  device->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
  const int32_t name = FastPropertyName::IdForName("_Scratch");
  RenderingCommandBuffer& buffer = NewBuffer();
  CommandBufferWriter writer(buffer);
  writer.GetTemporaryRT(name, 16, 16);
  writer.SetRenderTarget(CommandTarget{0, 0, name});
  writer.Clear(1, 0, 0, 1, 1);
  buffer.Execute(context);

  EXPECT_EQ(RenderTexture::GetActive(0), before) << "the target bound before the replay";
  // Execute does not return the temporary: it stays in the buffer's list until ReleaseTemporaries,
  // which is why its size, texture id and pixels can still be read here.
  ASSERT_EQ(buffer.GetTempTextures().size(), 1u);
  RenderTexture* scratch = buffer.GetTempTextures()[0].texture;
  EXPECT_EQ(scratch->GetWidth(), 16);
  const ShaderTextureRecord* published = context.properties.FindTextureValue(name);
  ASSERT_NE(published, nullptr) << "a temporary is a global texture of its name";
  EXPECT_EQ(published->textureId, scratch->GetTextureId().m_ID);
  EXPECT_EQ(BottomLeft(), (std::vector<uint8_t>{0, 0, 255, 255})) << "the old target is untouched";
  RenderTexture::SetActive(scratch);
  EXPECT_EQ(BottomLeft(), (std::vector<uint8_t>{255, 0, 0, 255})) << "the temporary was cleared";

  // Read just before the release and compared as a difference, so other temporaries in use don't
  // affect the result.
  const int32_t inUse = GetTemporaryRenderTexturePool()->GetInUseCount();
  buffer.ReleaseTemporaries();
  EXPECT_EQ(GetTemporaryRenderTexturePool()->GetInUseCount(), inUse - 1);
  EXPECT_TRUE(buffer.GetTempTextures().empty());
}

TEST_F(CommandBufferTest, UnresolvedTargetsWarnOnceAndChangeNoTarget) {
  RenderTexture* before = BoundTarget(kRTFormatRGBA8, 0);
  const int32_t missing = FastPropertyName::IdForName("_NeverGot");
  // A temporary got by one buffer is not known by name to another.
  RenderingCommandBuffer& first = NewBuffer("first");
  CommandBufferWriter(first).GetTemporaryRT(missing, 8, 8);
  RenderingCommandBuffer& second = NewBuffer("second");
  CommandBufferWriter writer(second);
  writer.SetRenderTarget(CommandTarget{0, 0, missing});
  // The third field names a temporary and -1 means no name. Only the second colour target fails to
  // resolve, which shows that a single bad entry is enough to leave the bound targets alone.
  CommandTarget colors[2] = {{0, 0, -1}, {0, 0, missing}};
  writer.SetRenderTargets(2, colors, CommandTarget{});
  writer.SetRenderTarget(CommandTarget{0, 7, -1});  // a built-in slot no render loop filled
  LogCapture log;
  // Runs first so that a temporary called _NeverGot really exists, and is still held, while the
  // second buffer looks for it. The lookup must fail because names belong to the buffer that got
  // them.
  first.Execute(context);
  second.Execute(context);
  // The second replay meets the same three failures again, yet the counts below stay at one per
  // message.
  second.Execute(context);
  EXPECT_EQ(log.Count("CommandBuffer: temporary render texture _NeverGot not found while executing second "
                      "(SetRenderTarget)"),
            1u)
      << log.Text();
  EXPECT_EQ(log.Count("(SetRenderTarget color buffer)"), 1u);
  EXPECT_EQ(log.Count("CommandBuffer: built-in render texture type 7 not found while executing second"), 1u);
  EXPECT_EQ(RenderTexture::GetActive(0), before);
}

// The name is got at 8 x 8 and then at 4 x 4, and a release by name drops the earliest match, so
// the entry left over is 4 wide.
TEST_F(CommandBufferTest, ReleasingANameGotTwiceReleasesTheFirstEntryOnly) {
  const int32_t name = FastPropertyName::IdForName("_Twice");
  RenderingCommandBuffer& buffer = NewBuffer();
  CommandBufferWriter writer(buffer);
  writer.GetTemporaryRT(name, 8, 8);
  writer.GetTemporaryRT(name, 4, 4);
  writer.ReleaseTemporaryRT(name);
  writer.ReleaseTemporaryRT(FastPropertyName::IdForName("_Absent"));  // silently nothing
  LogCapture log;
  buffer.Execute(context);
  ASSERT_EQ(buffer.GetTempTextures().size(), 1u);
  EXPECT_EQ(buffer.GetTempTextures()[0].texture->GetWidth(), 4) << "the second one stays";
  EXPECT_EQ(log.Text(), "");
}

TEST_F(CommandBufferTest, DamagedStreamsStopTheirBufferButNotTheEventsOtherBuffers) {
  const int32_t a = FastPropertyName::IdForName("_A");
  const int32_t b = FastPropertyName::IdForName("_B");
  const int32_t c = FastPropertyName::IdForName("_C");
  // One kind of damage: what to append after a valid first command, and the exact message the
  // replay must log. The name becomes the buffer's name, which the message ends with.
  struct Case {
    const char* name;
    std::function<void(CommandBufferWriter&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"truncated",
       [](CommandBufferWriter& w) {
         const int32_t bytes[2] = {kRenderCommandSetGlobalVector, 7};  // 8 of its 24 bytes
         w.Raw(bytes, sizeof(bytes));
       },
       "RenderingCommandBuffer: truncated command 11 in truncated"},
      {"unknown",
       [b](CommandBufferWriter& w) {
         const int32_t id = 99;
         w.Raw(&id, sizeof(id));
         w.SetGlobalFloat(b, 1.0f);  // after the unknown command: never read
       },
       "Unknown RenderingCommandBuffer command: 99 (previous command: 10) in unknown"},
      {"short id",
       [](CommandBufferWriter& w) {
         // Two bytes are too few for a four-byte command id, so no id is ever read and the message
         // reports -1.
         const uint8_t two[2] = {1, 0};
         w.Raw(two, 2);
       },
       "RenderingCommandBuffer: truncated command -1 in short id"},
      {"huge property block",
       [](CommandBufferWriter& w) {
         // A DrawMesh whose block size reaches far beyond the stream.
         w.DrawMesh(Matrix4x4f(Matrix4x4f::kInitIdentity), 0, 0, 0, -1);
       },
       "RenderingCommandBuffer: truncated command 1 in huge property block"},
  };
  for (const Case& testCase : cases) {
    // Both resets keep the cases apart: a message logged once or a global set by one case would
    // otherwise decide the checks of the next.
    ClearLogOnceSet();
    context.properties.Clear(false);
    CommandBufferEventLists lists(3);
    RenderingCommandBuffer* damaged = NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer);
    damaged->SetName(testCase.name);
    CommandBufferWriter writer(*damaged);
    writer.SetGlobalFloat(a, 1.0f);
    testCase.damage(writer);
    if (std::string(testCase.name) == "huge property block") {
      // Patch the block size field (offset 80 of the command that starts after the float).
      const uint32_t huge = 0xFFFFFFF0u;
      // Patched after writing, because the writer stores the true size. The 12 skips the leading
      // float command: id, name and value at 4 bytes each. The size lies 16 below 2^32, so adding
      // 16 to it in 32 bits wraps to 0; a bounds check must reject it all the same.
      std::memcpy(damaged->GetCommandData().data() + 12 + 80, &huge, sizeof(huge));
    }
    RenderingCommandBuffer* healthy = NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer);
    CommandBufferWriter(*healthy).SetGlobalFloat(c, 2.0f);
    // The damaged buffer goes in front of the healthy one, so finding _C afterwards proves that
    // the event carried on past the failure.
    lists.GetList(1).push_back(damaged);
    lists.GetList(1).push_back(healthy);
    LogCapture log;
    ExecuteCommandBuffersForEvent(lists, 1, context);
    EXPECT_EQ(log.Count(testCase.message), 1u) << testCase.name << ": " << log.Text();
    EXPECT_NE(context.properties.FindFloatValue(a), nullptr) << testCase.name << ": commands before run";
    EXPECT_EQ(context.properties.FindFloatValue(b), nullptr) << testCase.name;
    EXPECT_NE(context.properties.FindFloatValue(c), nullptr) << testCase.name << ": the next buffer runs";
    // These buffers were not made through NewBuffer, so the lists hold their only references and
    // have to release them in every round.
    ReleaseCommandBuffersForAllEvents(lists);
  }
}

// A callback pointer in the stream is called only if it matches the render event of a plug-in
// registered as loaded. Of the three events issued, one matches; the other two are skipped and
// share a single log message.
TEST_F(CommandBufferTest, PluginEventsCallOnlyALoadedPluginsRenderEvent) {
  s_PluginEvents = 0;
  NativeRenderingPlugin plugin;
  plugin.renderEvent = &PluginRenderEvent;
  ASSERT_TRUE(AddLoadedNativePlugin(plugin));
  RenderingCommandBuffer& buffer = NewBuffer("plugins");
  CommandBufferWriter writer(buffer);
  // This command takes 12 bytes and the next command's id 4 more, so the callback pointer that
  // follows starts at byte 16, a multiple of 8.
  writer.SetGlobalFloat(FastPropertyName::IdForName("_Pad"), 0.0f);  // the event's payload is 8-aligned
  writer.IssuePluginEvent(reinterpret_cast<uintptr_t>(&PluginRenderEvent), 42);
  writer.IssuePluginEvent(reinterpret_cast<uintptr_t>(&StrayRenderEvent), 1);
  writer.IssuePluginEvent(0x4141414141414141ull, 2);
  LogCapture log;
  buffer.Execute(context);
  // Comes after the replay, since the callback is looked up while the buffer executes, and before
  // the checks, so that the registration doesn't reach later tests.
  ClearLoadedNativePlugins();
  EXPECT_EQ(s_PluginEvents, 1) << "neither the stray function nor the garbage pointer is called";
  EXPECT_EQ(s_LastPluginEvent, 42);
  EXPECT_EQ(log.Count("RenderingCommandBuffer: plug-in event callback is not a loaded plug-in's in plugins"), 1u)
      << log.Text();
}

TEST_F(CommandBufferTest, PassIndexMinusOneDrawsEveryPassAndAnIndexOutOfRangeNone) {
  Shader* shader =
      MakeShader("Shader \"Test/TwoPasses\" { SubShader { " + FlatPass() + " " + FlatPass() + " } }", FlatColorGlsl());
  ASSERT_TRUE(shader->IsSupported());
  Material* material = MakeMaterial(shader);
  ASSERT_EQ(material->GetPassCount(), 2);
  RenderingCommandBuffer& buffer = NewBuffer();
  const Matrix4x4f identity(Matrix4x4f::kInitIdentity);
  struct Case {
    int32_t pass;
    int32_t setPasses;
  };
  // The material has passes 0 and 1. Each buffer runs twice, so -1 gives 4 set-pass calls, index 1
  // gives 2, and index 2, one past the end, gives none and logs its message once for both runs.
  for (const Case c : {Case{-1, 2}, Case{1, 1}, Case{2, 0}}) {
    // Emptying the stream lets one buffer serve all the cases; otherwise the draws of earlier
    // cases would be replayed and counted again.
    buffer.GetCommandData().clear();
    CommandBufferWriter(buffer).DrawProcedural(identity, material->GetInstanceID(), c.pass, kPrimitiveTriangles, 3, 1);
    LogCapture log;
    const int32_t before = device->GetFrameStats().GetCounters().setPassCalls;
    buffer.Execute(context);
    buffer.Execute(context);
    EXPECT_EQ(device->GetFrameStats().GetCounters().setPassCalls - before, 2 * c.setPasses) << c.pass;
    EXPECT_EQ(log.Count("RenderingCommandBuffer: invalid pass index 2 in DrawProcedural"), c.pass == 2 ? 1u : 0u)
        << log.Text();
  }
  // A material that is gone skips the command silently.
  buffer.GetCommandData().clear();
  CommandBufferWriter(buffer).DrawProcedural(identity, 123456, -1, kPrimitiveTriangles, 3, 1);
  LogCapture log;
  buffer.Execute(context);
  EXPECT_EQ(log.Text(), "");
}

// Copying the lists must clone the buffers, not share them: the clone has its own stream and a
// reference count of 1, while a null entry stays null in its place.
TEST_F(CommandBufferTest, CopiesOwnTheirStreamAndEventListCopiesOwnTheirBuffers) {
  RenderingCommandBuffer& source = NewBuffer("original");
  CommandBufferWriter(source).SetGlobalFloat(FastPropertyName::IdForName("_Copied"), 3.0f);
  CommandBufferEventLists lists(4);
  // The list needs a reference of its own, because releasing the lists drops one per buffer. The
  // count goes from 1 to 2 here and back to 1 at the end, which leaves TearDown its reference.
  source.AddRef();
  lists.GetList(2).push_back(&source);
  lists.GetList(2).push_back(nullptr);
  CommandBufferEventLists copy(lists);
  ASSERT_EQ(copy.GetList(2).size(), 2u);
  RenderingCommandBuffer* made = copy.GetList(2)[0];
  ASSERT_NE(made, &source);
  EXPECT_EQ(copy.GetList(2)[1], nullptr);
  EXPECT_EQ(made->GetRefCount(), 1);
  EXPECT_EQ(made->GetName(), source.GetName());
  EXPECT_EQ(made->GetCommandData().size(), source.GetCommandData().size());
  made->Execute(context);
  EXPECT_NE(context.properties.FindFloatValue(FastPropertyName::IdForName("_Copied")), nullptr);
  // Drops the only reference to the clone, so its pointer must not be used from here on. The null
  // entry in both lists has to be tolerated by the release.
  ReleaseCommandBuffersForAllEvents(copy);
  ReleaseCommandBuffersForAllEvents(lists);
  EXPECT_EQ(source.GetRefCount(), 1);
}

// --- the event lists -----------------------------------------------------------------------------

TEST_F(CommandBufferTest, EventListsRunInOrderAndReleaseOneReferencePerBuffer) {
  CommandBufferEventLists lists(kCameraCommandBufferEventCount);
  ASSERT_EQ(lists.GetLength(), 23);
  ExecuteCommandBuffersForEvent(lists, 4, context);   // empty: nothing happens
  // Valid events are 0 to 22.
  ExecuteCommandBuffersForEvent(lists, 99, context);  // out of range: nothing either
  const int32_t name = FastPropertyName::IdForName("_Order");
  // All three buffers write the same global, so the value that remains reveals which one ran last.
  for (float value : {1.0f, 2.0f, 3.0f}) {
    auto* buffer = NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer);
    CommandBufferWriter(*buffer).SetGlobalFloat(name, value);
    lists.GetList(4).push_back(buffer);
  }
  ExecuteCommandBuffersForEvent(lists, 4, context);
  EXPECT_EQ(*context.properties.FindFloatValue(name), 3.0f) << "the last in list order wins";
  EXPECT_EQ(lists.GetList(4).get_memory_label(), kMemDynamicArray);

  RenderingCommandBuffer* shared = lists.GetList(4)[0];
  // The extra reference keeps this buffer alive through the release of the list, so its count can
  // still be read: 2 before, 1 after.
  shared->AddRef();
  ReleaseCommandBuffersForEvent(lists, 4);
  EXPECT_EQ(shared->GetRefCount(), 1) << "the other holder's reference stays";
  EXPECT_TRUE(lists.GetList(4).empty());
  // A capacity of zero means that the list gave up its storage as well as its elements.
  EXPECT_EQ(lists.GetList(4).capacity(), 0u);
  ReleaseCommandBuffersForEvent(lists, 4);  // twice is harmless
  shared->Release();
}

TEST_F(CommandBufferTest, EventListTemporariesGoBackToThePoolAndTheBuffersStay) {
  TempRenderTexturePool& pool = *GetTemporaryRenderTexturePool();
  CommandBufferEventLists lists(4);
  // Uses the first and the last of the four events, so a release loop that misses either end
  // leaves a temporary in use and fails the count of two.
  for (int32_t event : {0, 3}) {
    auto* buffer = NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer);
    CommandBufferWriter(*buffer).GetTemporaryRT(FastPropertyName::IdForName("_Held"), 8, 8);
    lists.GetList(event).push_back(buffer);
  }
  ExecuteCommandBuffersForEvent(lists, 0, context);
  ExecuteCommandBuffersForEvent(lists, 3, context);
  const int32_t inUse = pool.GetInUseCount();
  // Returns just the textures. The buffers stay in their lists and could be replayed, so they
  // still need the full release at the end of the test.
  ReleaseCommandBufferTempTextures(lists);
  EXPECT_EQ(pool.GetInUseCount(), inUse - 2);
  EXPECT_EQ(lists.GetList(0).size(), 1u);
  EXPECT_TRUE(lists.GetList(0)[0]->GetTempTextures().empty());
  ReleaseCommandBuffersForAllEvents(lists);
}

// --- the camera's lists --------------------------------------------------------------------------

TEST_F(CommandBufferTest, CamerasGetListsWhoseBuffersSetTheCamerasGlobals) {
  GameObject* gameObject = Make("Camera");
  auto* camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
  auto* lists = dynamic_cast<CameraCommandBuffers*>(camera->GetCommandBufferLists());
  ASSERT_NE(lists, nullptr) << "the installed factory made the camera's lists";
  EXPECT_EQ(lists->GetEventLists().GetLength(), 23);
  const int32_t name = FastPropertyName::IdForName("_FromCameraEvent");
  auto* buffer = NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer);
  CommandBufferWriter(*buffer).SetGlobalFloat(name, 5.0f);
  // Add takes over the creation reference, which is why the test doesn't release the buffer
  // itself.
  lists->Add(11, buffer);
  lists->Add(40, NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer));  // refused and released
  ShaderPropertySheet& globals = GetGlobalShaderProperties();
  // Event 10 has no buffers. Running it first shows that the buffer added for event 11 isn't
  // replayed for a neighbouring event.
  lists->Execute(10, globals, camera->GetInstanceID());
  EXPECT_EQ(globals.FindFloatValue(name), nullptr);
  lists->Execute(11, globals, camera->GetInstanceID());
  ASSERT_NE(globals.FindFloatValue(name), nullptr) << "written back into the camera's globals";
  EXPECT_EQ(*globals.FindFloatValue(name), 5.0f);
}

}  // namespace
