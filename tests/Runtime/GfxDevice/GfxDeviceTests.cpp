/*
 * Drives the device interface through a recording null device and checks the results that callers
 * can observe. The tests cover built-in shader values and projections, surfaces and render
 * targets, shared state objects, buffer lists, textures, waiting on uploads and jobs, and the
 * answers of optional operations. The last tests need no device and check the plain record
 * helpers. Each device test owns a NullDeviceScope that installs the main device and the texture
 * id map and removes both at its end, so surfaces and buffers are released before the test body
 * finishes. Process-wide hooks, such as the upload step, are put back by hand.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

TEST(GfxDevice, LodFadeQuantisesToSixteenthsBelowOne) {
  NullDeviceScope device;
  const struct {
    // The second component is the value cut down to a sixteenth and held at 15/16 or less. 0.1 x
    // 16 = 1.6 becomes 1/16 = 0.0625, and 1.0 would be 16/16 but stays at 0.9375. Sixteenths are
    // exact in a float, so plain equality works.
    float value, quantised;
  } cases[] = {{0.5f, 0.5f}, {0.99f, 0.9375f}, {1.0f, 0.9375f}, {0.1f, 0.0625f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    device->SetLodFadeValue(c.value);
    const Vector4f& fade = device->GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
    EXPECT_EQ(fade, Vector4f(c.value, c.quantised, 0.0f, 0.0f)) << c.value;
  }
}

TEST(GfxDevice, ProjectionFlipYTogglesProjectionParamsAndTheProjectionRow) {
  NullDeviceScope device;
  BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
  Matrix4x4f projection;
  projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
  // Element 13 is the last column of row 1. A value other than zero there shows that the flip
  // negates the whole row and not just the scale in element 5.
  projection.m_Data[13] = 0.25f;
  builtins.SetMatrixParam(kShaderMatProj, projection);

  device->SetProjectionFlipY(false);  // unchanged value: nothing happens
  // The parameter still holds 0 and not 1, because it is written only when the flip really
  // changes. It becomes -1 or 1 from the first change on.
  EXPECT_EQ(builtins.GetVectorParam(kShaderVecProjectionParams).x, 0.0f);
  device->SetProjectionFlipY(true);
  EXPECT_EQ(builtins.GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
  EXPECT_EQ(builtins.GetMatrixParam(kShaderMatProj).m_Data[5], -projection.m_Data[5]);
  EXPECT_EQ(builtins.GetMatrixParam(kShaderMatProj).m_Data[13], -0.25f);
  device->SetProjectionFlipY(false);
  EXPECT_EQ(builtins.GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
  // Negating twice gives back the same bits, so the tolerance can be zero.
  EXPECT_TRUE(CompareMatrices(builtins.GetMatrixParam(kShaderMatProj), projection, 0.0f));
}

TEST(GfxDevice, AdjustProjectionMapsClipDepthToZeroToOne) {
  NullDeviceScope device;
  Matrix4x4f m = Matrix4x4f::identity;
  device->AdjustProjectionForDevice(m, 0, false);
  // The new depth row is half the sum of rows 2 and 3: (0, 0, 1, 0) and (0, 0, 0, 1) give (0, 0,
  // 0.5, 0.5). Depth -1 then maps to 0, and depth 1 stays 1.
  EXPECT_EQ(m.GetRow(2), Vector4f(0.0f, 0.0f, 0.5f, 0.5f));
  EXPECT_EQ(m.GetRow(1), Vector4f(0.0f, 1.0f, 0.0f, 0.0f));

  Matrix4x4f flipped = Matrix4x4f::identity;
  flipped.m_Data[13] = 2.0f;
  device->AdjustProjectionForDevice(flipped, 0, true);
  EXPECT_EQ(flipped.GetRow(1), Vector4f(0.0f, -1.0f, 0.0f, -2.0f));

  Matrix4x4f kept = Matrix4x4f::identity;
  // With 1 as the second argument the matrix is left alone, even though a flip is asked for.
  device->AdjustProjectionForDevice(kept, 1, true);
  EXPECT_TRUE(CompareMatrices(kept, Matrix4x4f::identity, 0.0f));
}

TEST(GfxDevice, FlipRectVerticallyConvertsBetweenOrigins) {
  // The new y is height - y - rect height, so 200 - 0 - 50 = 150. In the third case this gives 200
  // - 180 - 50 = -30, so y becomes 0 and the rect loses 30 of its 50 rows. The last case ends at
  // 210, past the height, and is not cut on that side.
  const struct {
    RectInt in;
    int height;
    RectInt out;
  } cases[] = {
      {{0, 0, 100, 50}, 200, {0, 150, 100, 50}},
      {{10, 150, 20, 50}, 200, {10, 0, 20, 50}},
      {{0, 180, 10, 50}, 200, {0, 0, 10, 20}},  // clipped at the bottom
      {{0, -10, 10, 20}, 200, {0, 190, 10, 20}},
  };
  for (const auto& c : cases) EXPECT_EQ(GfxDevice::FlipRectVertically(c.in, c.height), c.out) << c.in.y;
}

TEST(GfxDevice, DefaultVertexBuffersHoldTheirRecordsForAPowerOfTwoOfVertices) {
  NullDeviceScope device;
  auto* white = static_cast<NullGfxBuffer*>(device->GetDefaultVertexBuffer(0, 0));
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->storage.size(), 8u);
  // Five vertices round up to eight, which at 8 bytes a record makes 64 bytes. The buffer grows in
  // place, so pointers handed out earlier remain valid.
  EXPECT_EQ(device->GetDefaultVertexBuffer(0, 5), white);
  ASSERT_EQ(white->storage.size(), 64u);
  const uint8_t kWhite[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::memcmp(white->storage.data() + 8 * i, kWhite, 8), 0);
  uint32_t updates = white->updateCount;
  device->GetDefaultVertexBuffer(0, 8);  // fits: no refill
  EXPECT_EQ(white->updateCount, updates);

  auto* normals = static_cast<NullGfxBuffer*>(device->GetDefaultVertexBuffer(1, 3));
  ASSERT_EQ(normals->storage.size(), 32u);
  const uint8_t kNormalTangent[8] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
  // Three vertices round up to four, and offset 24 is the fourth record. The spare records are
  // therefore filled too, which lets a later request for four vertices go without a refill.
  EXPECT_EQ(std::memcmp(normals->storage.data() + 24, kNormalTangent, 8), 0);
  EXPECT_EQ(device->GetDefaultVertexBuffer(2, 1), nullptr);
}

TEST(GfxDevice, ColorSurfaceCarriesItsArgumentsAndFormatReachesOnlyTheObject) {
  NullDeviceScope device;
  RenderSurfaceHandle surface =
      device->CreateColorSurface(TextureID(42), 256, 128, 4, 3, kTexDim3D, 7, kSurfaceHasMipMaps);
  ASSERT_TRUE(surface.IsValid());
  const RenderSurfaceBase& s = *surface.object;
  EXPECT_EQ(s.textureID.m_ID, 42);
  EXPECT_EQ(s.width, 256);
  EXPECT_EQ(s.height, 128);
  EXPECT_EQ(s.samples, 4);
  EXPECT_EQ(s.volumeDepth, 3);
  EXPECT_EQ(s.dim, kTexDim3D);
  EXPECT_EQ(s.flags, uint32_t(kSurfaceHasMipMaps));
  EXPECT_EQ(s.colorSurface, 1);
  EXPECT_EQ(s.backBuffer, 0);
  // The format is read from the four bytes directly after the base record, so this holds only
  // while the null device keeps the format first in its own part of the surface.
  int32_t format;
  std::memcpy(&format, reinterpret_cast<const uint8_t*>(surface.object) + sizeof(RenderSurfaceBase), 4);
  EXPECT_EQ(format, 7);
  device->DestroySurface(surface);
  // Destroying a surface also empties the caller's handle, so the handle cannot be used again by
  // mistake.
  EXPECT_FALSE(surface.IsValid());
}

TEST(GfxDevice, SurfaceWithoutStorageIsStillAnswered) {
  NullDeviceScope device;
  RenderSurfaceHandle depth = device->CreateDepthSurface(TextureID(5), 64, 64, 1, kTexDim2D, 2, kSurfaceNoStorage);
  ASSERT_TRUE(depth.IsValid());
  EXPECT_EQ(depth.object->volumeDepth, 1);
  EXPECT_EQ(depth.object->colorSurface, 0);
  EXPECT_TRUE(depth.object->flags & kSurfaceNoStorage);
  // A failed creation (too large for the device) is marked the same way.
  RenderSurfaceHandle huge = device->CreateColorSurface(TextureID(6), 8192, 16, 1, 1, kTexDim2D, 0, 0);
  // 8192 is beyond the 4096 that IsRenderTargetSizeSupported accepts on this device. A caller has
  // to look at the flag, since a valid handle alone does not mean that there is storage.
  EXPECT_TRUE(huge.object->flags & kSurfaceNoStorage);
  device->DestroySurface(depth);
  device->DestroySurface(huge);
}

TEST(GfxDevice, ScreenSurfacesSurviveDestroyAndAreMarkedWhenSet) {
  NullDeviceScope device;
  RenderSurfaceHandle screen(device->GetScreenColorSurface());
  device->DestroySurface(screen);
  // Destroying a screen surface does nothing, not even to the handle, because the device itself
  // owns these two surfaces.
  EXPECT_EQ(screen.object, device->GetScreenColorSurface());
  EXPECT_EQ(screen.object->width, kNullDeviceScreenWidth);

  RenderSurfaceHandle color = device->CreateColorSurface(TextureID(9), 320, 200, 1, 1, kTexDim2D, 0, 0);
  RenderSurfaceHandle depth = device->CreateDepthSurface(TextureID(0), 320, 200, 1, kTexDim2D, 1, 0);
  device->SetScreenSurfaces(color.object, depth.object);
  EXPECT_EQ(device->GetScreenColorSurface()->width, 320);
  EXPECT_EQ(device->GetScreenColorSurface()->backBuffer, 1);
  EXPECT_EQ(device->GetScreenDepthSurface()->backBuffer, 1);
  // The device copies the given records into its own screen surfaces, so the width is 320 while
  // the address differs. The caller keeps ownership of the originals and destroys them below.
  EXPECT_NE(device->GetScreenColorSurface(), color.object);
  device->DestroySurface(color);
  device->DestroySurface(depth);
}

TEST(GfxDevice, RenderTargetSetupFillsInScreenSurfacesAndClampsTheMipLevel) {
  NullDeviceScope device;
  RenderSurfaceHandle color = device->CreateColorSurface(TextureID(3), 16, 16, 1, 1, kTexDim2D, 0, kSurfaceHasMipMaps);
  RenderTargetSetup setup;
  // Zeroing the setup leaves its surface pointers null, which BindRenderTargets takes as a request
  // for the screen surfaces. It also gives the fields not set below a known value for the
  // comparison of setups.
  std::memset(&setup, 0, sizeof(setup));
  setup.colorCount = 1;
  setup.cubemapFace = -1;
  setup.color[0] = color.object;
  setup.mipLevel = 7;
  // The test counts from here, so binds made while the device was set up do not matter.
  int32_t changes = device->GetFrameStats().GetCounters().renderTargetChanges;
  device->BindRenderTargets(setup);
  EXPECT_EQ(device->GetBoundColorSurface(0), color.object);
  EXPECT_EQ(device->GetBoundDepthSurface(), device->GetScreenDepthSurface());
  // A 16 x 16 surface has the levels 16, 8, 4, 2 and 1, numbered 0 to 4, so the requested level 7
  // is lowered to 4.
  EXPECT_EQ(device->GetBoundMipLevel(), 4);
  // The target width is that of the surface's top level, although the bound level 4 is only one
  // pixel wide.
  EXPECT_EQ(device->GetCurrentTargetWidth(), 16);
  EXPECT_EQ(device->GetFrameStats().GetCounters().renderTargetChanges, changes + 1);

  device->BindRenderTargets(setup);  // equal setup: no change
  EXPECT_EQ(device->GetFrameStats().GetCounters().renderTargetChanges, changes + 1);
  setup.flags = kRTSetupForceBind;
  device->BindRenderTargets(setup);
  // The force flag makes the device bind again even when the surfaces are the ones already bound,
  // and the bind is counted like any other change.
  EXPECT_EQ(device->GetFrameStats().GetCounters().renderTargetChanges, changes + 2);

  std::memset(&setup, 0, sizeof(setup));
  setup.colorCount = 1;
  setup.mipLevel = 3;
  device->BindRenderTargets(setup);
  EXPECT_EQ(device->GetBoundColorSurface(0), device->GetScreenColorSurface());
  // The screen surface is bound at level 0 whatever level the setup names.
  EXPECT_EQ(device->GetBoundMipLevel(), 0);
  // The screen was bound just before, so the surface is no longer a current target when it goes.
  device->DestroySurface(color);
}

TEST(GfxDevice, EqualStateDescriptionsShareOneObject) {
  NullDeviceScope device;
  GfxBlendState blend;
  const DeviceBlendState* a = device->CreateBlendState(blend);
  // Descriptions are matched by their contents, so a separate default description yields the same
  // object. Callers can therefore compare state pointers in place of whole descriptions.
  EXPECT_EQ(device->CreateBlendState(GfxBlendState()), a);
  blend.renderTargetWriteMask = 7;
  EXPECT_NE(device->CreateBlendState(blend), a);
  EXPECT_EQ(device->CreateBlendState(blend)->sourceState.renderTargetWriteMask, 7);

  GfxDepthState depth;
  uint16_t packed;
  std::memcpy(&packed, &depth, 2);
  // The two one-byte fields are read as one little-endian number: the first byte is 1 and the
  // second is 2. This ties the test to the order and size of the fields.
  EXPECT_EQ(packed, 0x0201);  // a new pass: write on, compare less
  EXPECT_EQ(device->CreateDepthState(depth), device->CreateDepthState(GfxDepthState()));
  GfxRasterState raster;
  raster.depthBias = 1;
  EXPECT_NE(device->CreateRasterState(raster), device->CreateRasterState(GfxRasterState()));
}

TEST(GfxDevice, BuffersSitInTheLiveListOfTheirIndex) {
  NullDeviceScope device;
  GfxBuffer* a = device->CreateVertexBuffer();
  GfxBuffer* b = device->CreateIndexBuffer();
  GfxBuffer* c = device->CreateVertexBuffer();
  // Walks one list from its head, so the comparisons below check the order of the buffers as well
  // as their membership.
  auto listOf = [&](int list) {
    std::vector<GfxBuffer*> out;
    for (GfxBuffer* x = device->GetFirstBuffer(list); x; x = GfxDevice::GetNextBuffer(x)) out.push_back(x);
    return out;
  };
  // New buffers of either kind start in list 1 and are added at its end.
  EXPECT_EQ(listOf(1), (std::vector<GfxBuffer*>{a, b, c}));
  // Moving a buffer takes two steps: set its new index, then register it. Registering takes it out
  // of the old list and appends it to the new one, which is why b comes before a in list 0.
  b->SetListIndex(0);
  device->RegisterBuffer(b);
  a->SetListIndex(0);  // the head of its list moves
  device->RegisterBuffer(a);
  EXPECT_EQ(listOf(1), (std::vector<GfxBuffer*>{c}));
  EXPECT_EQ(listOf(0), (std::vector<GfxBuffer*>{b, a}));
  // Deleting a buffer unlinks it first. Otherwise the walk would follow a pointer into freed
  // memory.
  device->DeleteBuffer(a);
  EXPECT_EQ(listOf(0), (std::vector<GfxBuffer*>{b}));
  device->DeleteBuffer(b);
  device->DeleteBuffer(c);
  EXPECT_EQ(device->GetFirstBuffer(0), nullptr);
  EXPECT_EQ(device->GetFirstBuffer(1), nullptr);
}

TEST(GfxDevice, ForgetCachedStateClearsWindingAndForcedCull) {
  NullDeviceScope device;
  device->SetInvertedWinding(true);
  device->SetForcedCullMode(kCullFront);
  EXPECT_TRUE(device->GetUserInvertedWinding());
  // The reset is reached by way of a plugin event. After the callback the inverted winding and the
  // forced cull mode are gone, so code that relies on them has to set them again.
  device->RunPluginEvent([](int32_t) {}, 3);
  EXPECT_FALSE(device->GetUserInvertedWinding());
  EXPECT_EQ(device->GetForcedCullMode(), kCullUnknown);
}

TEST(GfxDevice, ThreadableDeviceRefusesMainThreadShaderBinding) {
  NullDeviceScope device;
  LogCapture capture;
  GpuProgramBinding bindings[kShaderStageCount];
  device->SetShadersMainThread(bindings, nullptr, nullptr);
  EXPECT_TRUE(capture.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

TEST(GfxDevice, ExternalTexturesLiveInTheTextureIdMap) {
  NullDeviceScope device;
  // Only the address of this variable matters: the map hands back the pointer it was given and the
  // test never reads through it.
  int native = 0;
  device->AdoptExternalTexture(TextureID(77), &native, 0);
  EXPECT_EQ(TextureIdMapQuery(TextureID(77)), &native);
  device->ForgetExternalTexture(TextureID(77));
  EXPECT_EQ(TextureIdMapQuery(TextureID(77)), nullptr);

  device->UploadTexture2D(TextureID(80), kTexDim2D, nullptr, 0, 32, 16, 4, 1, 0, 0, 0);
  EXPECT_NE(TextureIdMapQuery(TextureID(80)), nullptr);
  // An uploaded texture is found through the same map as an adopted one, so the native pointer and
  // the map entry must agree, and deleting the texture must remove the entry.
  EXPECT_EQ(device->GetNativeTexturePointer(TextureID(80)), TextureIdMapQuery(TextureID(80)));
  device->DeleteTexture(TextureID(80));
  EXPECT_EQ(TextureIdMapQuery(TextureID(80)), nullptr);
}

namespace {
int g_UploadSteps = 0;
volatile int32_t g_UploadState = 1;
// Stands in for the upload manager. It reports work done on each call and moves the shared state
// from 1 to 2 on the third, so the wait must take exactly three steps.
bool UploadStep(int32_t timeSliceMs, int32_t) {
  EXPECT_EQ(timeSliceMs, 2);
  if (++g_UploadSteps == 3) g_UploadState = 2;
  return true;
}
bool IdleStep(int32_t, int32_t) { return false; }
}  // namespace

TEST(GfxDevice, WaitForAsyncUploadStepsUntilTheRequestMovesOn) {
  NullDeviceScope device;
  device->WaitForAsyncUpload(TextureID(1), &g_UploadState, 1, 1024);  // nothing pending: returns
  EXPECT_EQ(g_UploadSteps, 0);
  // The step function is process-wide, so the installed one is kept and put back at the end.
  AsyncUploadStepFunc installed = GetAsyncUploadStep();
  SetAsyncUploadStep(&UploadStep);
  // The wait goes on while the state equals the 1 passed in. Two steps leave it at 1 and the third
  // makes it 2, which ends the loop.
  device->WaitForAsyncUpload(TextureID(1), &g_UploadState, 1, 1024);
  EXPECT_EQ(g_UploadSteps, 3);
  // A manager with nothing pending can never move the request on: the wait ends.
  g_UploadState = 1;
  SetAsyncUploadStep(&IdleStep);
  // The state stays at 1 here, so only the step's false result can end the wait. Without that
  // check the test would hang.
  device->WaitForAsyncUpload(TextureID(1), &g_UploadState, 1, 1024);
  SetAsyncUploadStep(installed);
}

TEST(GfxDevice, ExecuteAfterJobFenceWaitsThenCalls) {
  NullDeviceScope device;
  // These counters are static because a lambda that becomes a plain function pointer cannot
  // capture locals.
  static int ran = 0;
  static int called = 0;
  JobBatchEntry job{[](void*) { ++ran; }, nullptr};
  JobCompletionToken fence;
  SubmitJobBatch(fence, &job, 1);
  device->ExecuteAfterJobFence([](void*) { called = ran; }, nullptr, fence);
  // The callback copies the job's count, so 1 proves that the job had finished first. A callback
  // that ran too early would have copied 0.
  EXPECT_EQ(called, 1);
  // The wait also uses up the fence, leaving the token empty.
  EXPECT_TRUE(fence.IsEmpty());
}

TEST(GfxDevice, OptionalOperationsAnswerTheirBaseValues) {
  NullDeviceScope device;
  EXPECT_EQ(device->GetApiLevel(), 0);
  EXPECT_EQ(device->GetDefaultTargetFormat(), 0);
  EXPECT_EQ(device->GetDefaultHdrTargetFormat(), 2);
  EXPECT_TRUE(device->GetReadyFlag());
  EXPECT_TRUE(device->TryRecoverDevice());
  EXPECT_EQ(device->InsertCpuFence(), 0u);
  EXPECT_EQ(device->CreateComputeProgram(nullptr, 0), nullptr);
  EXPECT_FALSE(device->HasUnorderedTargets());
  EXPECT_EQ(device->GetDeviceIdentifier(), 0u);
  EXPECT_EQ(device->CreateBonePoseBuffer(), nullptr);
  SparseTextureInfo tile = device->CreateSparseTexture(TextureID(1), 64, 64, 4, 1, 0);
  // Without sparse textures the tile is 1 x 1 and not 0 x 0, so dividing a size by the tile size
  // remains defined.
  EXPECT_EQ(tile.tileWidth, 1);
  EXPECT_EQ(tile.tileHeight, 1);
  EXPECT_TRUE(device->IsRenderTargetSizeSupported(4096, 4096, 0, 0));
  EXPECT_FALSE(device->IsRenderTargetSizeSupported(4097, 16, 0, 0));
}

TEST(GfxDeviceRecords, VertexChannelNamesAreMatchedWithoutCase) {
  const struct {
    const char* name;
    // A texture coordinate set n is channel 3 + n, with no digit meaning set 0, and set 3 is the
    // last: channel 7 belongs to the tangent. The whole name has to match, so a trailing extra
    // letter gives -1.
    int channel;
  } cases[] = {{"VERTEX", 0},    {"normal", 1},  {"Color", 2},      {"texcoord", 3}, {"TEXCOORD1", 4},
               {"texCoord3", 6}, {"tangent", 7}, {"TEXCOORD4", -1}, {"", -1},        {"VERTEXX", -1}};
  for (const auto& c : cases) EXPECT_EQ(GetVertexChannelByName(c.name), c.channel) << c.name;
}

TEST(GfxDeviceRecords, InputAssignmentSetsInputAndChannelBits) {
  VertexInputAssignment a;
  EXPECT_EQ(a.inputMask, 0u);
  EXPECT_EQ(a.channelMask, 0u);
  EXPECT_EQ(a.GetChannel(5), kShaderChannelNone);
  a.Assign(kVertexInputTexCoord0 + 1, kShaderChannelTexCoord1);
  // With a negative input only the channel is recorded. The mask of inputs therefore has a single
  // bit while the mask of channels has two.
  a.Assign(-1, kShaderChannelTangent);
  EXPECT_EQ(a.inputMask, 1u << 5);
  EXPECT_EQ(a.channelMask, (1u << kShaderChannelTexCoord1) | (1u << kShaderChannelTangent));
  EXPECT_EQ(a.GetChannel(5), kShaderChannelTexCoord1);
}

TEST(GfxDeviceRecords, PrimitiveCountsFollowTheTopology) {
  const struct {
    int32_t topology;
    // Leftover elements are dropped: 9 elements make 2 whole quads, counted as 4 triangles, and 4
    // separate lines. A strip of n gives n - 2 triangles or n - 1 lines, and the short strips
    // check that the unsigned subtraction does not wrap below zero.
    uint32_t elements, primitives;
  } cases[] = {{kPrimitiveTriangles, 9, 3},     {kPrimitiveTriangleStrip, 9, 7}, {kPrimitiveQuads, 9, 4},
               {kPrimitiveLines, 9, 4},         {kPrimitiveLineStrip, 9, 8},     {kPrimitivePoints, 9, 9},
               {kPrimitiveTriangleStrip, 1, 0}, {kPrimitiveLineStrip, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(GetPrimitiveCount(c.topology, c.elements), c.primitives) << c.topology;
}
