// The Metal stand-in: reference counting and pools, the descriptor classes, textures with real
// bytes, libraries, and command buffers completed on the GPU thread after their delay.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/Metal/Metal.h"

namespace {
// Counts its destruction, to see when the last reference went.
int g_Destroyed = 0;
class Probe final : public MTLObject {
 public:
  ~Probe() override { ++g_Destroyed; }
  const char* kindName() const override { return "Probe"; }
};
}  // namespace

TEST(MetalStandIn, ReferencesAndAutoreleasePools) {
  g_Destroyed = 0;
  auto* probe = new Probe();
  probe->retain();
  EXPECT_EQ(probe->retainCount(), 2);
  {
    MTLAutoreleasePool outer;
    {
      MTLAutoreleasePool inner;
      probe->autorelease();
      EXPECT_EQ(inner.count(), 1u);
      EXPECT_EQ(outer.count(), 0u) << "the innermost pool takes it";
    }
    EXPECT_EQ(probe->retainCount(), 1);
    probe->autorelease();
  }
  EXPECT_EQ(g_Destroyed, 1);
  MTLRelease<Probe>(nullptr);  // nil is fine
}

TEST(MetalStandIn, TheBundleKnowsTheFourteenDescriptorClasses) {
  size_t count = 0;
  const char* const* names = MTLBundle::classNames(&count);
  ASSERT_EQ(count, 14u);
  EXPECT_STREQ(names[0], "MTLDepthStencilDescriptor");
  EXPECT_STREQ(names[13], "MTLTextureDescriptor");
  for (size_t i = 0; i < count; ++i) {
    const MTLClass* cls = MTLGetBundle().classNamed(names[i]);
    ASSERT_NE(cls, nullptr) << names[i];
    MTLObject* object = cls->alloc();
    EXPECT_STREQ(object->kindName(), names[i]);
    object->release();
  }
  EXPECT_EQ(MTLGetBundle().classNamed("MTLDevice"), nullptr);
  EXPECT_EQ(MTLGetBundle().classNamed("MTLSamplerDescriptor")->allocAs<MTLTextureDescriptor>(), nullptr)
      << "a class answers only its own type";
}

TEST(MetalStandIn, TexturesKeepTheirBytesPerLevelAndRegion) {
  MTLDevice* device = new MTLDevice();
  MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
  d->width = 4, d->height = 4, d->mipmapLevelCount = 3, d->pixelFormat = MTLPixelFormatRGBA8Unorm;
  MTLTexture* texture = device->newTextureWithDescriptor(d);
  d->release();
  const uint32_t red = 0xFF0000FFu, blue = 0xFFFF0000u;
  std::vector<uint32_t> level2(1, blue);
  texture->replaceRegion({{0, 0, 0}, {1, 1, 1}}, 2, level2.data(), 4);
  texture->replaceRegion({{1, 2, 0}, {2, 1, 1}}, 0, std::vector<uint32_t>(2, red).data(), 8);
  std::vector<uint32_t> row(4, 0);
  texture->getBytes(row.data(), 16, {{0, 2, 0}, {4, 1, 1}}, 0);
  EXPECT_EQ(row, (std::vector<uint32_t>{0, red, red, 0}));
  uint32_t smallest = 0;
  texture->getBytes(&smallest, 4, {{0, 0, 0}, {8, 8, 1}}, 2);  // clipped to the 1x1 level
  EXPECT_EQ(smallest, blue);
  texture->release();
  device->release();
}

TEST(MetalStandIn, LibrariesOfferTheDeclaredFunctions) {
  MTLDevice* device = new MTLDevice();
  MTLError* error = nullptr;
  MTLLibrary* library = device->newLibraryWithSource(
      "vertex float4 xlatMtlMain(uint id [[vertex_id]]) { return float4(0); }", nullptr, &error);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(error, nullptr);
  MTLFunction* function = library->newFunctionWithName("xlatMtlMain");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(library->newFunctionWithName("missing"), nullptr);
  function->release();
  library->release();
  {
    MTLAutoreleasePool pool;
    EXPECT_EQ(device->newLibraryWithSource("float x;", nullptr, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(), "The source declares no function.");
  }
  device->release();
}

TEST(MetalStandIn, CommandBuffersCompleteInOrderOnTheGpuThreadAfterTheirDelay) {
  MTLDeviceSettings settings;
  settings.gpuDelayMicroseconds = 3000;
  MTLDevice* device = new MTLDevice(settings);
  MTLCommandQueue* queue = device->newCommandQueue();
  std::atomic<int> completed{0};
  std::vector<int> order;
  std::thread::id handlerThread;
  MTLCommandBuffer* last = nullptr;
  {
    MTLAutoreleasePool pool;
    for (int i = 0; i < 3; ++i) {
      MTLCommandBuffer* buffer = queue->commandBuffer();
      buffer->addCompletedHandler([&, i](MTLCommandBuffer*) {
        order.push_back(i);  // handlers run one at a time on the GPU thread
        handlerThread = std::this_thread::get_id();
        completed.fetch_add(1);
      });
      buffer->commit();
      EXPECT_EQ(buffer->status(), MTLCommandBufferStatusCommitted);
      last = MTLRetain(buffer);
      if (i < 2) MTLRelease(last);
    }
  }
  last->waitUntilCompleted();
  EXPECT_EQ(last->status(), MTLCommandBufferStatusCompleted);
  MTLWaitForGpuIdle();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_NE(handlerThread, std::this_thread::get_id());
  last->release();
  queue->release();
  device->release();
}

TEST(MetalStandIn, AClearLoadActionFillsTheAttachmentAndTheLogNamesObjects) {
  MTLAutoreleasePool pool;
  MTLDevice* device = new MTLDevice();
  MTLCommandQueue* queue = device->newCommandQueue();
  MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
  d->width = 2, d->height = 2, d->pixelFormat = MTLPixelFormatBGRA8Unorm;
  MTLTexture* texture = device->newTextureWithDescriptor(d);
  d->release();
  MTLRenderPassDescriptor* pass = MTLRenderPassDescriptor::renderPassDescriptor();
  MTLRenderPassColorAttachmentDescriptor* color = MTLRenderPassColorAttachmentDescriptor::newObject();
  color->setTexture(texture);
  color->loadAction = MTLLoadActionClear;
  color->clearColor = {1.0, 0.5, 0.0, 1.0};
  pass->setColorAttachment(0, color);
  color->release();
  MetalRecording::ResetObjectNumbers();
  MetalRecording::Take();
  MetalRecording::SetEnabled(true);
  MTLCommandBuffer* buffer = queue->commandBuffer();
  MTLRenderCommandEncoder* encoder = buffer->renderCommandEncoderWithDescriptor(pass);
  encoder->setCullMode(MTLCullModeBack);
  encoder->endEncoding();
  MetalRecording::SetEnabled(false);
  const auto lines = MetalRecording::Take();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "CommandQueue1 commandBuffer -> CommandBuffer1");
  EXPECT_EQ(lines[3], "RenderEncoder1 setCullMode: back");
  const uint8_t* pixel = texture->levelBytes(0, 0);
  EXPECT_EQ(pixel[0], 0);    // blue
  EXPECT_EQ(pixel[1], 128);  // green
  EXPECT_EQ(pixel[2], 255);  // red
  texture->release();
  queue->release();
  device->release();
}
