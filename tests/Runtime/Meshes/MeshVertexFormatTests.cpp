/*
 * Follows a vertex layout on its way to a device: channel masks become packed layouts, equal
 * layouts share a format, and a format hands out declarations for the channels requested. Channels
 * that the mesh lacks are repeated from another texture coordinate, read from default streams, or
 * left out, depending on a mask in the global GPU capabilities. The tests override that mask, so
 * the device has to be brought up before the override. Most use a manager of their own, which
 * keeps ids and cache counts independent of other tests.
 */
#include "Runtime/Meshes/MeshVertexFormat.h"

#include <gtest/gtest.h>

#include <optional>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

namespace {

// The channels a device must always be fed, for the scope of a test.
struct RequiredChannelsScope {
  // Saves the current mask before replacing it, so nested scopes unwind in reverse order. One
  // created before the device would have its mask overwritten when the device fills in the
  // capabilities.
  explicit RequiredChannelsScope(uint32_t mask) : saved(GetGpuCapabilities().defaultVertexChannelMask) {
    GetGpuCapabilities().defaultVertexChannelMask = mask;
  }
  ~RequiredChannelsScope() { GetGpuCapabilities().defaultVertexChannelMask = saved; }
  uint32_t saved;
};

constexpr uint32_t kNormalColorTangent = 0x86;

// The check for null does not end the test. An empty layout is returned instead, so the channel
// checks that follow fail in the ordinary way rather than through a null pointer.
VertexChannelLayout DeclaredLayout(VertexDeclaration* declaration) {
  EXPECT_NE(declaration, nullptr);
  return declaration ? declaration->GetLayout() : VertexChannelLayout();
}

void ExpectChannel(const ChannelInfo& c, int stream, int offset, int format, int dimension) {
  EXPECT_EQ(c.stream, stream);
  EXPECT_EQ(c.offset, offset);
  EXPECT_EQ(c.format, format);
  EXPECT_EQ(c.dimension, dimension);
}

}  // namespace

TEST(VertexLayout, ChannelsPackIntoOneStreamWithTheDefaultFormats) {
  VertexChannelLayout layout;
  // 0x0D selects position, colour and the first texture coordinate: 12 + 4 + 8 = 24 bytes, each
  // channel starting where the one before it ends.
  EXPECT_EQ(BuildVertexChannelLayout(0x0D, kDefaultVertexChannelFormats, layout), 24u);
  ExpectChannel(layout.channels[kShaderChannelVertex], 0, 0, kChannelFormatFloat, 3);
  ExpectChannel(layout.channels[kShaderChannelColor], 0, 12, kChannelFormatColor, 4);
  ExpectChannel(layout.channels[kShaderChannelTexCoord0], 0, 16, kChannelFormatFloat, 2);
  EXPECT_EQ(layout.GetChannelMask(), 0x0Du);
  EXPECT_EQ(BuildVertexChannelLayout(0xFF, kDefaultVertexChannelFormats, layout), 12u + 12 + 4 + 4 * 8 + 16);

  VertexChannelLayout untouched;
  untouched.channels[kShaderChannelNormal].dimension = 3;
  // An empty mask gives a stride of 0 and leaves the output untouched, so a caller must not expect
  // the layout to be cleared.
  EXPECT_EQ(BuildVertexChannelLayout(0, kDefaultVertexChannelFormats, untouched), 0u);
  EXPECT_EQ(untouched.channels[kShaderChannelNormal].dimension, 3);

  VertexFormatKey a, b;
  // The keys differ in this one value. Compared as signed bytes, 0xFF would be -1 and the order
  // would turn round.
  a.channels[7].dimension = 0x01;
  b.channels[7].dimension = 0xFF;
  EXPECT_TRUE(VertexFormatKeyLess()(a, b));
  EXPECT_FALSE(VertexFormatKeyLess()(b, a));
}

TEST(MeshVertexFormat, EqualLayoutsShareOneFormatAndNewOnesTakeTheNextId) {
  MeshVertexFormatManager manager;
  MeshVertexFormat* packed = manager.GetFormatForChannels(0x0D);
  EXPECT_EQ(packed->GetId(), 1u);
  EXPECT_EQ(packed->GetChannelMask(), 0x0Du);
  VertexFormatKey key = packed->GetLayout();
  EXPECT_EQ(manager.GetFormat(key), packed);
  // Moving a channel to another stream is enough to make a different layout, even though the
  // channel mask stays the same.
  key.channels[kShaderChannelColor].stream = 1;
  MeshVertexFormat* split = manager.GetFormat(key);
  EXPECT_NE(split, packed);
  EXPECT_EQ(split->GetId(), 2u);
  EXPECT_EQ(split->GetStreamCount(), 2u);
  // The empty key is a valid format too and takes the third place in the count.
  EXPECT_EQ(manager.GetFormat(VertexFormatKey())->GetChannelMask(), 0u);
  EXPECT_EQ(manager.GetFormatCount(), 3u);
  EXPECT_EQ(&GetMeshVertexFormatManager(), &GetMeshVertexFormatManager());
}

TEST(MeshVertexFormat, MissingTexCoordRepeatsTheLastOneBeforeIt) {
  NullDeviceScope device;
  RequiredChannelsScope required(kNormalColorTangent);
  MeshVertexFormatManager manager;
  MeshVertexFormat* format = manager.GetFormatForChannels(kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0);
  VertexChannelLayout declared = DeclaredLayout(format->GetVertexDeclaration(
      kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0 | kShaderChannelMaskTexCoord1));
  // The mesh has no second texture coordinate, so the declaration points it at the first: same
  // stream, same offset 12, same two floats.
  EXPECT_EQ(declared.channels[kShaderChannelTexCoord1], declared.channels[kShaderChannelTexCoord0]);
  ExpectChannel(declared.channels[kShaderChannelTexCoord0], 0, 12, kChannelFormatFloat, 2);

  MeshBuffers buffers;
  buffers.streamCount = 1;
  AddDefaultVertexStreams(*device, buffers, 10, kShaderChannelMaskVertex | kShaderChannelMaskTexCoord1,
                          format->GetChannelMask());
  EXPECT_EQ(buffers.streamCount, 1);  // texture coordinates never get a default stream
}

TEST(MeshVertexFormat, RequiredChannelsTheMeshLacksReadDefaultStreamsAfterItsOwn) {
  NullDeviceScope device;
  RequiredChannelsScope required(kNormalColorTangent);
  MeshVertexFormatManager manager;
  MeshVertexFormat* format = manager.GetFormatForChannels(kShaderChannelMaskVertex);

  // The normal alone: one stream of kind 1 behind the mesh's.
  const uint32_t withNormal = kShaderChannelMaskVertex | kShaderChannelMaskNormal;
  // The declaration and the buffer list are built by separate calls that must number the default
  // streams alike. Here both place the normal in stream 1, directly after the mesh's stream 0.
  VertexChannelLayout declared = DeclaredLayout(format->GetVertexDeclaration(withNormal));
  ExpectChannel(declared.channels[kShaderChannelNormal], 1, 0, kChannelFormatColor, 4);
  MeshBuffers buffers;
  buffers.streamCount = 1;
  AddDefaultVertexStreams(*device, buffers, 10, withNormal, format->GetChannelMask());
  ASSERT_EQ(buffers.streamCount, 2);
  EXPECT_EQ(buffers.streams[1].buffer, device->GetDefaultVertexBuffer(1, 10));
  // One element of kind 1 serves two channels of 4 bytes: the normal at offset 0 and the tangent
  // at offset 4, as the next case shows.
  EXPECT_EQ(buffers.streams[1].stride, 8u);

  // Colour and tangent: colour first needs kind 0 (stream 1), the tangent kind 1 (stream 2).
  const uint32_t colorTangent = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTangent;
  declared = DeclaredLayout(format->GetVertexDeclaration(colorTangent));
  ExpectChannel(declared.channels[kShaderChannelColor], 1, 0, kChannelFormatColor, 4);
  ExpectChannel(declared.channels[kShaderChannelTangent], 2, 4, kChannelFormatColor, 4);
  // Start again from the mesh's one stream; otherwise the default stream added above would be
  // counted too.
  buffers = MeshBuffers();
  buffers.streamCount = 1;
  AddDefaultVertexStreams(*device, buffers, 10, colorTangent, format->GetChannelMask());
  ASSERT_EQ(buffers.streamCount, 3);
  EXPECT_EQ(buffers.streams[1].buffer, device->GetDefaultVertexBuffer(0, 10));
  EXPECT_EQ(buffers.streams[2].buffer, device->GetDefaultVertexBuffer(1, 10));

  // A channel the device does not require stays out when the mesh lacks it.
  RequiredChannelsScope colourOnly(kShaderChannelMaskColor);
  // The same request was declared above under the wider mask. The answer has to change with the
  // mask, so that earlier cached declaration may not be returned.
  declared = DeclaredLayout(format->GetVertexDeclaration(withNormal));
  EXPECT_FALSE(declared.channels[kShaderChannelNormal].IsValid());
}

TEST(MeshVertexFormat, AdditionalStreamsComeAfterTheFormatsAndOverrideItsChannels) {
  NullDeviceScope device;
  RequiredChannelsScope required(kNormalColorTangent);
  MeshVertexFormatManager manager;
  MeshVertexFormat* mesh = manager.GetFormatForChannels(kShaderChannelMaskVertex | kShaderChannelMaskColor);
  MeshVertexFormat* extra = manager.GetFormatForChannels(kShaderChannelMaskColor);
  const uint32_t requested = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskNormal;
  // The mesh keeps stream 0, the extra format's stream 0 moves to 1, and the default normal goes
  // to 2. Colour is in both formats, and the extra one wins.
  VertexChannelLayout declared = DeclaredLayout(mesh->GetVertexDeclaration(requested, extra));
  ExpectChannel(declared.channels[kShaderChannelColor], 1, 0, kChannelFormatColor, 4);   // the extra stream
  ExpectChannel(declared.channels[kShaderChannelNormal], 2, 0, kChannelFormatColor, 4);  // default after it
  // Called for its effect on the cache. The same channels without the extra format must form an
  // entry of their own.
  mesh->GetVertexDeclaration(requested);
  EXPECT_EQ(mesh->GetCachedDeclarationCount(), 2u);  // with and without the extra format
}

TEST(MeshVertexFormat, RequestsAreReducedBeforeTheCacheAndRebuiltForANewDevice) {
  MeshVertexFormatManager manager;
  MeshVertexFormat* format = manager.GetFormatForChannels(kShaderChannelMaskVertex);
  // Optional, so that the device can be destroyed and made again while the manager and its format
  // live on.
  std::optional<NullDeviceScope> device;
  device.emplace();
  RequiredChannelsScope required(kShaderChannelMaskColor);  // after the device filled its own
  VertexDeclaration* first = format->GetVertexDeclaration(kShaderChannelMaskVertex);
  // The normal and tangent are neither in the mesh nor required: same entry.
  EXPECT_EQ(
      format->GetVertexDeclaration(kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTangent),
      first);
  EXPECT_EQ(format->GetCachedDeclarationCount(), 1u);

  device.reset();
  device.emplace();
  // The new device has filled in the capabilities again, so the mask is set by hand. The scope
  // above still restores the saved value at the end.
  GetGpuCapabilities().defaultVertexChannelMask = kShaderChannelMaskColor;
  // The first declaration went with its device and must not be used again. The format has to build
  // another one, and the count of 1 shows that the stale entry was not kept beside it.
  VertexDeclaration* again = format->GetVertexDeclaration(kShaderChannelMaskVertex);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(format->GetCachedDeclarationCount(), 1u);
  // Colour is required by the device but was not requested, so it is not declared.
  EXPECT_EQ(again->GetLayout().GetChannelMask(), kShaderChannelMaskVertex);
}

TEST(MeshVertexFormat, StartUpHandsTheBatcherTheDeclarationsOfTheProcessFormats) {
  NullDeviceScope device;
  RequiredChannelsScope required(kShaderChannelMaskColor);
  MergedVertexDeclarationFunc source = GetMergedVertexDeclarationFunc();
  ASSERT_NE(source, nullptr);  // installed by the runtime's start-up
  VertexChannelLayout layout;
  BuildVertexChannelLayout(kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0, kDefaultVertexChannelFormats,
                           layout);
  const uint32_t requested = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord1;
  // The process-wide manager, not a local one, because the installed function looks its formats up
  // there. The identical pointer below proves that both routes share one cached declaration.
  MeshVertexFormat* format = GetMeshVertexFormatManager().GetFormat(layout);
  VertexDeclaration* declaration = source(*device, layout, requested);
  EXPECT_EQ(declaration, format->GetVertexDeclaration(*device, requested));
  const VertexChannelLayout declared = DeclaredLayout(declaration);
  ExpectChannel(declared.channels[kShaderChannelTexCoord1], 0, 12, kChannelFormatFloat, 2);  // repeats uv0
  ExpectChannel(declared.channels[kShaderChannelColor], 1, 0, kChannelFormatColor, 4);       // default stream

  UninstallMeshVertexFormatHooks();
  EXPECT_EQ(GetMergedVertexDeclarationFunc(), nullptr);
  // The hook is global, so it is put back for the tests that run later, and it must be the same
  // function as before.
  InstallMeshVertexFormatHooks();
  EXPECT_EQ(GetMergedVertexDeclarationFunc(), source);
}
