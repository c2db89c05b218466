// The Metal stand-in: reference counting and pools, the descriptor classes, textures with real
// bytes, libraries, and command buffers completed on the GPU thread after their delay.
//
// Sections: Objects, descriptors, textures, libraries and command buffers; The rasteriser;
// Sampling, pixel formats and resolves; The widget, GUI and comparison kernels; Fragment inputs;
// The lit, standard and sky kernels.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/StandInPrograms.h"
#include "tests/TestSupport/MetalKernelPipeline.h"

// --- Objects, descriptors, textures, libraries and command buffers -------------------------------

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

TEST(MetalStandIn, LibrariesOfferTheDeclaredFunctionsRunningTheMarkedKernel) {
  MTLDevice* device = new MTLDevice();
  MTLError* error = nullptr;
  MTLLibrary* library = device->newLibraryWithSource(
      "// kernel: flat_color\nvertex float4 xlatMtlMain(uint id [[vertex_id]]) { return float4(0); }", nullptr, &error);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(error, nullptr);
  MTLFunction* function = library->newFunctionWithName("xlatMtlMain");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->kernel(), MTLFindKernel("flat_color"));
  EXPECT_EQ(library->newFunctionWithName("missing"), nullptr);
  function->release();
  library->release();
  // Without a marker a function runs the kernel of its own name.
  library = device->newLibraryWithSource("vertex V vprog(A a) { return a; }", nullptr, &error);
  ASSERT_NE(library, nullptr);
  library->release();
  const struct {
    const char* source;
    const char* reason;
  } refused[] = {
      {"float x;", "The source declares no function."},
      {"// kernel: flat_color\nvertex float4 f() {", "The braces of the source do not balance."},
      {"vertex float4 xlatMtlMain() { return float4(0); }", "The source names no kernel registered with the stand-in."},
      {"// kernel: shiny\nvertex float4 xlatMtlMain() { return 0; }",
       "The source names no kernel registered with the stand-in."},
  };
  for (const auto& c : refused) {
    MTLAutoreleasePool pool;
    EXPECT_EQ(device->newLibraryWithSource(c.source, nullptr, &error), nullptr) << c.source;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->localizedFailureReason(), c.reason) << c.source;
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

// --- The rasteriser ------------------------------------------------------------------------------

namespace {
// An 8 x 8 RGBA target (with depth and stencil) cleared to black, and draws through the built-in
// kernels; vertices are float2 positions in clip space (attribute 0) and, for vertex_color, RGBA
// bytes (attribute 1).
class MetalRaster : public ::testing::Test {
 protected:
  struct Vertex {
    float x, y, z;
    uint8_t r, g, b, a;
  };
  void SetUp() override {
    device = new MTLDevice();
    queue = device->newCommandQueue();
    color = NewTexture(MTLPixelFormatRGBA8Unorm);
    depth = NewTexture(MTLPixelFormatDepth32Float);
    stencil = NewTexture(MTLPixelFormatStencil8);
  }
  void TearDown() override {
    for (MTLObject* o : std::vector<MTLObject*>{color, depth, stencil, queue, device}) o->release();
  }
  MTLTexture* NewTexture(MTLPixelFormat format, uint64_t w = 8, uint64_t h = 8) {
    MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
    d->width = w, d->height = h, d->pixelFormat = format;
    MTLTexture* t = device->newTextureWithDescriptor(d);
    d->release();
    return t;
  }
  // Opens a pass that clears colour to black, depth to 1 and stencil to 0.
  MTLRenderCommandEncoder* Begin(bool clear = true) {
    MTLRenderPassDescriptor* pass = MTLRenderPassDescriptor::renderPassDescriptor();
    auto* c = MTLRenderPassColorAttachmentDescriptor::newObject();
    c->setTexture(color);
    c->loadAction = clear ? MTLLoadActionClear : MTLLoadActionLoad;
    c->clearColor = {0, 0, 0, 1};
    pass->setColorAttachment(0, c);
    c->release();
    auto* d = MTLRenderPassDepthAttachmentDescriptor::newObject();
    d->setTexture(depth);
    d->loadAction = clear ? MTLLoadActionClear : MTLLoadActionLoad;
    pass->setDepthAttachment(d);
    d->release();
    auto* s = MTLRenderPassStencilAttachmentDescriptor::newObject();
    s->setTexture(stencil);
    s->loadAction = clear ? MTLLoadActionClear : MTLLoadActionLoad;
    pass->setStencilAttachment(s);
    s->release();
    return queue->commandBuffer()->renderCommandEncoderWithDescriptor(pass);
  }
  MTLRenderPipelineState* Pipeline(const char* kernel, MTLRenderPipelineColorAttachmentDescriptor* blend = nullptr) {
    auto* c = blend ? blend : MTLRenderPipelineColorAttachmentDescriptor::newObject();
    c->pixelFormat = MTLPixelFormatRGBA8Unorm;
    return MTLAutorelease(NewKernelPipeline(device, kernel, c,
                                            {{MTLVertexFormatFloat3, 0}, {MTLVertexFormatUChar4Normalized, 12}},
                                            sizeof(Vertex), MTLPixelFormatDepth32Float));
  }
  // Draws the vertices as a triangle list with the fragment colour constant given.
  void Draw(MTLRenderCommandEncoder* e, const std::vector<Vertex>& vertices, const float (&fragmentColor)[4]) {
    MTLBuffer* vb = MTLAutorelease(device->newBufferWithBytes(vertices.data(), vertices.size() * sizeof(Vertex), 0));
    MTLBuffer* fb = MTLAutorelease(device->newBufferWithBytes(fragmentColor, 16, 0));
    e->setVertexBuffer(vb, 0, 1);
    e->setFragmentBuffer(fb, 0, 0);
    e->drawPrimitives(MTLPrimitiveTypeTriangle, 0, vertices.size());
  }
  // The quad of pixels [x0, x1) x [y0, y1) (rows from the top) at depth z, as two triangles.
  static std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z = 0.5f) {
    auto cx = [](float x) { return x / 4.0f - 1.0f; };
    auto cy = [](float y) { return 1.0f - y / 4.0f; };
    return {{cx(x0), cy(y0), z, 255, 255, 255, 255}, {cx(x1), cy(y0), z, 255, 255, 255, 255},
            {cx(x1), cy(y1), z, 255, 255, 255, 255}, {cx(x0), cy(y0), z, 255, 255, 255, 255},
            {cx(x1), cy(y1), z, 255, 255, 255, 255}, {cx(x0), cy(y1), z, 255, 255, 255, 255}};
  }
  const uint8_t* Pixel(int x, int y) const { return color->levelBytes(0, 0) + (y * 8 + x) * 4; }
  int CountLit() const {
    int n = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) n += Pixel(x, y)[0] != 0;
    return n;
  }
  MTLAutoreleasePool pool;
  MTLDevice* device = nullptr;
  MTLCommandQueue* queue = nullptr;
  MTLTexture *color = nullptr, *depth = nullptr, *stencil = nullptr;
};
constexpr float kWhite[4] = {1, 1, 1, 1};
}  // namespace

TEST_F(MetalRaster, PixelCentresAndTheTopLeftRuleCoverEachPixelOnce) {
  // Additive blending shows a pixel drawn twice along the shared diagonal.
  auto* blend = MTLRenderPipelineColorAttachmentDescriptor::newObject();
  blend->blendingEnabled = true;
  blend->sourceRGBBlendFactor = blend->destinationRGBBlendFactor = MTLBlendFactorOne;
  MTLRenderCommandEncoder* e = Begin();
  e->setRenderPipelineState(Pipeline("flat_color", blend));
  const float quarter[4] = {0.25f, 0.25f, 0.25f, 1};
  Draw(e, Quad(2, 2, 6, 6), quarter);
  EXPECT_EQ(CountLit(), 16);
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) EXPECT_EQ(Pixel(x, y)[0], 64) << x << "," << y;
  // Edges through pixel centres: the left and top ones take the pixels, the right and bottom not.
  Draw(e, Quad(0.5f, 6.5f, 2.5f, 7.5f), quarter);
  EXPECT_EQ(Pixel(0, 6)[0], 64);
  EXPECT_EQ(Pixel(1, 6)[0], 64);
  EXPECT_EQ(Pixel(2, 6)[0], 0);
  EXPECT_EQ(Pixel(0, 7)[0], 0);
  EXPECT_EQ(e->rasterizedTriangleCount(), 4u);
  e->endEncoding();
}

TEST_F(MetalRaster, BlendFactorsOperationsAndWriteMask) {
  const struct {
    MTLBlendFactor source, destination;
    MTLBlendOperation operation;
    uint32_t mask;
    uint8_t red, alpha;
  } cases[] = {
      // destination 128/255 in every channel under source (1, 0, 0, 0.25)
      {MTLBlendFactorSourceAlpha, MTLBlendFactorOneMinusSourceAlpha, MTLBlendOperationAdd, 15, 160, 112},
      {MTLBlendFactorOne, MTLBlendFactorOne, MTLBlendOperationSubtract, 15, 127, 0},
      {MTLBlendFactorOne, MTLBlendFactorOne, MTLBlendOperationReverseSubtract, 15, 0, 64},
      {MTLBlendFactorZero, MTLBlendFactorOne, MTLBlendOperationMax, 15, 255, 128},
      {MTLBlendFactorDestinationColor, MTLBlendFactorZero, MTLBlendOperationAdd, 15, 128, 32},
      {MTLBlendFactorSourceAlphaSaturated, MTLBlendFactorZero, MTLBlendOperationAdd, 15, 64, 64},
      {MTLBlendFactorOne, MTLBlendFactorZero, MTLBlendOperationAdd, 1, 128, 64},  // alpha only
      // the pairs the rasteriser writes without looking the factors up, one of them masked
      {MTLBlendFactorOne, MTLBlendFactorOneMinusSourceAlpha, MTLBlendOperationAdd, 15, 255, 160},
      {MTLBlendFactorOne, MTLBlendFactorOne, MTLBlendOperationAdd, 15, 255, 192},
      {MTLBlendFactorSourceAlpha, MTLBlendFactorOne, MTLBlendOperationAdd, 15, 192, 144},
      {MTLBlendFactorSourceAlpha, MTLBlendFactorOneMinusSourceAlpha, MTLBlendOperationAdd, 8, 160, 128},
  };
  for (const auto& c : cases) {
    MTLAutoreleasePool inner;
    MTLRenderCommandEncoder* e = Begin();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    e->setRenderPipelineState(Pipeline("flat_color"));
    Draw(e, Quad(0, 0, 8, 8), grey);
    auto* blend = MTLRenderPipelineColorAttachmentDescriptor::newObject();
    blend->blendingEnabled = true;
    blend->sourceRGBBlendFactor = blend->sourceAlphaBlendFactor = c.source;
    blend->destinationRGBBlendFactor = blend->destinationAlphaBlendFactor = c.destination;
    blend->rgbBlendOperation = blend->alphaBlendOperation = c.operation;
    blend->writeMask = c.mask;
    e->setRenderPipelineState(Pipeline("flat_color", blend));
    const float red[4] = {1, 0, 0, 0.25f};
    Draw(e, Quad(0, 0, 8, 8), red);
    e->endEncoding();
    EXPECT_EQ(Pixel(3, 3)[0], c.red) << int(c.source) << " " << int(c.destination) << " op " << int(c.operation);
    EXPECT_EQ(Pixel(3, 3)[3], c.alpha) << int(c.source) << " " << int(c.destination) << " op " << int(c.operation);
  }
}

// Triangles of every slant and size, both windings, vertices on a 1/16-pixel grid and partly off
// the target: the pixels drawn are those whose centres the three edge functions take, centres on
// an edge going to its triangle when the edge is a top or a left one (the model below).
TEST_F(MetalRaster, TrianglesCoverThePixelCentresTheirEdgesTake) {
  struct Point {
    int64_t x, y;  // 1/256 pixel
  };
  auto edge = [](Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  auto covered = [&](Point a, Point b, Point c, int x, int y) {
    if (edge(a, b, c) < 0) std::swap(b, c);
    const Point p{x * 256 + 128, y * 256 + 128};
    auto inside = [&](Point from, Point to) {
      const int64_t dx = to.x - from.x, dy = to.y - from.y;
      const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
      return edge(from, to, p) >= (topLeft ? 0 : 1);
    };
    return inside(b, c) && inside(c, a) && inside(a, b);
  };
  uint32_t seed = 12345;
  auto next = [&](int from, int to) {  // a whole number in [from, to]
    seed = seed * 1664525u + 1013904223u;
    return from + int((seed >> 8) % uint32_t(to - from + 1));
  };
  int drawn = 0;
  for (int i = 0; i < 300; ++i) {
    MTLAutoreleasePool inner;
    Point p[3];
    const int reach = i % 3 == 0 ? 80 : 200;  // small ones and ones reaching off the target
    for (Point& q : p) q = {int64_t(next(-reach, 128 + reach)) * 16, int64_t(next(-reach, 128 + reach)) * 16};
    if (edge(p[0], p[1], p[2]) == 0) continue;
    std::vector<Vertex> triangle;
    for (const Point& q : p)
      triangle.push_back({float(q.x) / 1024.0f - 1.0f, 1.0f - float(q.y) / 1024.0f, 0.5f, 255, 255, 255, 255});
    MTLRenderCommandEncoder* e = Begin();
    e->setRenderPipelineState(Pipeline("flat_color"));
    Draw(e, triangle, kWhite);
    e->endEncoding();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool expected = covered(p[0], p[1], p[2], x, y);
        drawn += expected;
        ASSERT_EQ(Pixel(x, y)[0] == 255, expected) << "triangle " << i << " pixel " << x << "," << y;
      }
  }
  EXPECT_GT(drawn, 1000);  // the table reaches many pixels, not only empty boxes
}

TEST_F(MetalRaster, DepthAndStencilTestsKeepWhatTheyShould) {
  MTLRenderCommandEncoder* e = Begin();
  e->setRenderPipelineState(Pipeline("flat_color"));
  auto* d = MTLDepthStencilDescriptor::newObject();
  d->depthCompareFunction = MTLCompareFunctionLess;
  d->depthWriteEnabled = true;
  auto* s = MTLStencilDescriptor::newObject();
  s->stencilCompareFunction = MTLCompareFunctionAlways;
  s->depthStencilPassOperation = MTLStencilOperationReplace;
  d->setFrontFaceStencil(s);
  d->setBackFaceStencil(s);
  s->release();
  e->setDepthStencilState(MTLAutorelease(device->newDepthStencilStateWithDescriptor(d)));
  d->release();
  e->setStencilReferenceValue(7);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
  Draw(e, Quad(0, 0, 4, 8, 0.25f), red);    // near, left half: stencil 7
  Draw(e, Quad(0, 0, 8, 8, 0.75f), green);  // farther: only the right half passes
  EXPECT_EQ(Pixel(1, 1)[0], 255);
  EXPECT_EQ(Pixel(6, 1)[1], 255);
  EXPECT_EQ(stencil->levelBytes(0, 0)[6 * 8 + 1], 7);
  // Stencil equal 0 with depth off: only where the first draws did not write 7... every pixel
  // was replaced by 7 now, so nothing passes; equal 7 passes everywhere.
  for (uint32_t reference : {0u, 7u}) {
    auto* eq = MTLDepthStencilDescriptor::newObject();
    auto* es = MTLStencilDescriptor::newObject();
    es->stencilCompareFunction = MTLCompareFunctionEqual;
    eq->setFrontFaceStencil(es);
    eq->setBackFaceStencil(es);
    es->release();
    e->setDepthStencilState(MTLAutorelease(device->newDepthStencilStateWithDescriptor(eq)));
    eq->release();
    e->setStencilReferenceValue(reference);
    Draw(e, Quad(0, 0, 8, 8, 0.5f), blue);
    EXPECT_EQ(Pixel(1, 1)[2], reference == 7 ? 255 : 0) << reference;
  }
  e->endEncoding();
  float z;
  std::memcpy(&z, depth->levelBytes(0, 0) + 4 * (1 * 8 + 1), 4);
  EXPECT_FLOAT_EQ(z, 0.25f);
}

TEST_F(MetalRaster, CullingByWindingAndVertexColours) {
  MTLRenderCommandEncoder* e = Begin();
  e->setRenderPipelineState(Pipeline("vertex_color"));
  // The quad's triangles run clockwise on screen: culling back faces with clockwise front keeps
  // them, culling front faces drops them.
  std::vector<Vertex> quad = Quad(0, 0, 8, 8);
  for (Vertex& v : quad) v.r = 10, v.g = 200, v.b = 30;
  e->setCullMode(MTLCullModeFront);
  Draw(e, quad, kWhite);
  EXPECT_EQ(CountLit(), 0);
  e->setCullMode(MTLCullModeBack);
  Draw(e, quad, kWhite);
  EXPECT_EQ(Pixel(4, 4)[0], 10);
  EXPECT_EQ(Pixel(4, 4)[1], 200);
  EXPECT_EQ(Pixel(4, 4)[2], 30);
  e->endEncoding();
}

// --- Sampling, pixel formats and resolves --------------------------------------------------------

TEST(MetalStandIn, SamplingIsNearestOrBilinearAtTexelCentres) {
  MTLDevice* device = new MTLDevice();
  MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
  d->width = 2, d->height = 1, d->pixelFormat = MTLPixelFormatRGBA8Unorm;
  MTLTexture* texture = device->newTextureWithDescriptor(d);
  d->release();
  const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
  texture->replaceRegion({{0, 0, 0}, {2, 1, 1}}, 0, texels, 8);
  float out[4];
  MTLSampling nearest, linear, repeat;
  linear.linear = true;
  repeat.linear = true, repeat.repeatS = true;
  MTLSampleTexture(texture, nearest, 0.49f, 0.5f, out);
  EXPECT_EQ(out[0], 0.0f);
  MTLSampleTexture(texture, linear, 0.5f, 0.5f, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  MTLSampleTexture(texture, linear, 0.25f, 0.5f, out);  // the first texel's centre
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  MTLSampleTexture(texture, linear, 0.0f, 0.5f, out);  // clamped at the edge
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  MTLSampleTexture(texture, repeat, 0.0f, 0.5f, out);  // wraps onto the last texel
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  texture->release();
  device->release();
}

// Minified samples read the mipmap levels as the GL rules pick them: the level of detail is the
// log2 of the longer of the two steps in level-0 texels; at 0 and below the sample magnifies
// level 0; a nearest mip filter takes level 0 up to a half and level ceil(lod + 1/2) - 1 past it,
// a linear one mixes levels floor(lod) and the next by the fraction, both clamped at the last
// level; without a mip filter, or with one level, level 0 is minified. Levels here: 4 x 4 red,
// 2 x 2 green, 1 x 1 blue.
TEST(MetalStandIn, MinifiedSamplesReadTheMipmapLevelsTheLevelOfDetailPicks) {
  MTLDevice* device = new MTLDevice();
  MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
  d->width = 4, d->height = 4, d->pixelFormat = MTLPixelFormatRGBA8Unorm, d->mipmapLevelCount = 3;
  MTLTexture* texture = device->newTextureWithDescriptor(d);
  d->mipmapLevelCount = 1;
  MTLTexture* single = device->newTextureWithDescriptor(d);
  d->release();
  for (uint64_t level = 0; level < 3; ++level) {
    const uint64_t size = 4 >> level;
    std::vector<uint8_t> texels(size * size * 4, 0);
    for (uint64_t t = 0; t < size * size; ++t) texels[t * 4 + level] = 255, texels[t * 4 + 3] = 255;
    texture->replaceRegion({{0, 0, 0}, {size, size, 1}}, level, texels.data(), size * 4);
    if (level == 0) single->replaceRegion({{0, 0, 0}, {4, 4, 1}}, 0, texels.data(), 16);
  }
  const struct {
    MTLSamplerMipFilter mip;
    float lod;
    float rgb[3];
    bool oneLevel;
  } cases[] = {
      {MTLSamplerMipFilterNearest, -1.0f, {1, 0, 0}},        {MTLSamplerMipFilterNearest, 0.0f, {1, 0, 0}},
      {MTLSamplerMipFilterNearest, 0.5f, {1, 0, 0}},         {MTLSamplerMipFilterNearest, 0.6f, {0, 1, 0}},
      {MTLSamplerMipFilterNearest, 1.5f, {0, 1, 0}},         {MTLSamplerMipFilterNearest, 1.6f, {0, 0, 1}},
      {MTLSamplerMipFilterNearest, 5.0f, {0, 0, 1}},         {MTLSamplerMipFilterLinear, 0.5f, {0.5f, 0.5f, 0}},
      {MTLSamplerMipFilterLinear, 1.25f, {0, 0.75f, 0.25f}}, {MTLSamplerMipFilterLinear, 2.5f, {0, 0, 1}},
      {MTLSamplerMipFilterLinear, 1e30f, {0, 0, 1}},         {MTLSamplerMipFilterNotMipmapped, 2.0f, {1, 0, 0}},
      {MTLSamplerMipFilterLinear, 2.0f, {1, 0, 0}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.mip)) + " at " + std::to_string(c.lod) + (c.oneLevel ? " of one level" : ""));
    MTLSampling sampling;
    sampling.mipFilter = c.mip, sampling.lod = c.lod;
    float out[4];
    MTLSampleTexture(c.oneLevel ? single : texture, sampling, 0.3f, 0.6f, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.rgb[i], 1e-6f) << "channel " << i;
  }
  // Steps of 2 texels along x, 4 along y (the longer), 1 diagonally, a quarter texel.
  EXPECT_FLOAT_EQ(MTLLevelOfDetail(texture, 0.5f, 0, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(MTLLevelOfDetail(texture, 0.5f, 0, 0, 1), 2.0f);
  EXPECT_FLOAT_EQ(MTLLevelOfDetail(texture, 0.25f, 0.25f, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(MTLLevelOfDetail(texture, 0.0625f, 0, 0, 0.0625f), -2.0f);
  texture->release();
  single->release();
  device->release();
}

// The 8-bit formats read each byte as its share of 255 in their own channel order, write it back
// from that value, clamp what they write, and sample as they read.
TEST(MetalStandIn, TheEightBitFormatsReadEachByteAsItsShareOf255AndWriteItBack) {
  const struct {
    MTLPixelFormat format;
    int channels[4];  // the byte of red, green, blue and alpha, -1 for none
  } formats[] = {{MTLPixelFormatRGBA8Unorm, {0, 1, 2, 3}},
                 {MTLPixelFormatBGRA8Unorm_sRGB, {2, 1, 0, 3}},
                 {MTLPixelFormatR8Unorm, {0, -1, -1, -1}},
                 {MTLPixelFormatA8Unorm, {-1, -1, -1, 0}}};
  MTLDevice* device = new MTLDevice();
  for (const auto& f : formats) {
    SCOPED_TRACE(MTLPixelFormatName(f.format));
    const uint32_t bytes = MTLPixelFormatBytesPerPixel(f.format);
    for (int value = 0; value < 256; ++value) {
      uint8_t pixel[4] = {};
      for (uint32_t i = 0; i < bytes; ++i) pixel[i] = uint8_t((value + 67 * int(i)) % 256);
      float decoded[4];
      ASSERT_TRUE(MTLDecodePixel(f.format, pixel, decoded));
      for (int c = 0; c < 4; ++c) {
        volatile float share = float(f.channels[c] < 0 ? 0 : pixel[f.channels[c]]);  // divided at run time
        const float expected = f.channels[c] < 0 ? (c == 3 ? 1.0f : 0.0f) : share / 255.0f;
        ASSERT_EQ(decoded[c], expected) << "byte " << value << " channel " << c;
      }
      uint8_t written[4] = {};
      ASSERT_TRUE(MTLEncodePixel(f.format, decoded, written));
      ASSERT_EQ(std::memcmp(written, pixel, bytes), 0) << "byte " << value;
    }
    const float outside[4] = {-0.5f, 2.0f, 0.5f, 1.5f};
    uint8_t clamped[4] = {};
    ASSERT_TRUE(MTLEncodePixel(f.format, outside, clamped));
    const uint8_t expected[4] = {0, 255, 128, 255};
    for (int c = 0; c < 4; ++c) {
      if (f.channels[c] < 0) continue;
      EXPECT_EQ(clamped[f.channels[c]], expected[c]) << "channel " << c;
    }
    // A 2 x 1 texture sampled nearest at each texel and bilinearly between them.
    MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
    d->width = 2, d->height = 1, d->pixelFormat = f.format;
    MTLTexture* texture = device->newTextureWithDescriptor(d);
    d->release();
    const uint8_t texels[8] = {10, 20, 30, 40, 250, 240, 230, 220};
    uint8_t row[8];
    for (uint32_t i = 0; i < 2 * bytes; ++i) row[i] = texels[(i / bytes) * 4 + i % bytes];
    texture->replaceRegion({{0, 0, 0}, {2, 1, 1}}, 0, row, 2 * bytes);
    float first[4], second[4], between[4], sampled[4];
    MTLDecodePixel(f.format, row, first);
    MTLDecodePixel(f.format, row + bytes, second);
    MTLSampling nearest, linear;
    linear.linear = true;
    MTLSampleTexture(texture, nearest, 0.25f, 0.5f, sampled);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sampled[c], first[c]) << "channel " << c;
    MTLSampleTexture(texture, nearest, 0.75f, 0.5f, sampled);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(sampled[c], second[c]) << "channel " << c;
    MTLSampleTexture(texture, linear, 0.5f, 0.5f, between);
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(between[c], (first[c] + second[c]) / 2.0f) << "channel " << c;
    texture->release();
  }
  device->release();
}

// A row of pixels to RGBA8 (the captures and the window's frames): the same bytes as decoding
// and encoding each pixel, the 8-bit formats moved byte by byte, in place for 4-byte pixels; a
// format the stand-in cannot read writes nothing.
TEST(MetalStandIn, PixelsToRGBA8WriteWhatDecodingAndEncodingEachPixelWould) {
  constexpr size_t kCount = 7;
  for (const MTLPixelFormat format :
       {MTLPixelFormatRGBA8Unorm, MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB, MTLPixelFormatR8Unorm,
        MTLPixelFormatA8Unorm, MTLPixelFormatB5G6R5Unorm, MTLPixelFormatRGBA16Float, MTLPixelFormatR32Float}) {
    SCOPED_TRACE(MTLPixelFormatName(format));
    const uint32_t bytes = MTLPixelFormatBytesPerPixel(format);
    std::vector<uint8_t> in(kCount * bytes);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t((i * 37 + 11) % 256);
    if (format == MTLPixelFormatRGBA16Float)  // finite halves within 0 and 1 and past them
      for (size_t i = 1; i < in.size(); i += 2) in[i] = uint8_t(0x30 + i % 16);
    if (format == MTLPixelFormatR32Float)
      for (size_t i = 3; i < in.size(); i += 4) in[i] = uint8_t(0x3e + i % 2);
    std::vector<uint8_t> expected(kCount * 4), out(kCount * 4, 0xcd);
    for (size_t i = 0; i < kCount; ++i) {
      float value[4];
      ASSERT_TRUE(MTLDecodePixel(format, &in[i * bytes], value));
      ASSERT_TRUE(MTLEncodePixel(MTLPixelFormatRGBA8Unorm, value, &expected[i * 4]));
    }
    ASSERT_TRUE(MTLPixelsToRGBA8(format, in.data(), kCount, out.data()));
    EXPECT_EQ(out, expected);
    if (bytes == 4) {
      ASSERT_TRUE(MTLPixelsToRGBA8(format, in.data(), kCount, in.data()));
      EXPECT_EQ(in, expected) << "in place";
    }
  }
  uint8_t compressed[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
  EXPECT_FALSE(MTLPixelsToRGBA8(MTLPixelFormatPVRTC_RGBA_4BPP, compressed, 2, out));
  EXPECT_EQ(out[0] | out[7], 0) << "nothing written";
}

TEST_F(MetalRaster, APassEndingCopiesTheMultisampledAttachmentIntoItsResolveTexture) {
  MTLTexture* resolve = NewTexture(MTLPixelFormatRGBA8Unorm);
  MTLRenderPassDescriptor* pass = MTLRenderPassDescriptor::renderPassDescriptor();
  auto* c = MTLRenderPassColorAttachmentDescriptor::newObject();
  c->setTexture(color);
  c->setResolveTexture(resolve);
  c->loadAction = MTLLoadActionClear;
  c->storeAction = MTLStoreActionMultisampleResolve;
  c->clearColor = {0, 1, 0, 1};
  pass->setColorAttachment(0, c);
  c->release();
  MTLRenderCommandEncoder* e = queue->commandBuffer()->renderCommandEncoderWithDescriptor(pass);
  e->setRenderPipelineState(Pipeline("flat_color"));
  const float red[4] = {1, 0, 0, 1};
  Draw(e, Quad(0, 0, 4, 8), red);
  EXPECT_EQ(resolve->levelBytes(0, 0)[1], 0) << "resolved when the pass ends";
  e->endEncoding();
  EXPECT_EQ(resolve->levelBytes(0, 0)[0], 255);
  EXPECT_EQ(resolve->levelBytes(0, 0)[(8 * 8 - 1) * 4 + 1], 255);
  resolve->release();
}

// --- The widget, GUI and comparison kernels ------------------------------------------------------

namespace {
// A main texture and a mask texture of one RGBA texel each, for running kernels directly.
struct TwoTexels {
  MTLDevice* device = new MTLDevice();
  MTLTexture* textures[2] = {};
  TwoTexels(const uint8_t (&main)[4], const uint8_t (&mask)[4]) {
    MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
    d->width = 1, d->height = 1, d->pixelFormat = MTLPixelFormatRGBA8Unorm;
    for (int i = 0; i < 2; ++i) {
      textures[i] = device->newTextureWithDescriptor(d);
      textures[i]->replaceRegion({{0, 0, 0}, {1, 1, 1}}, 0, i == 0 ? main : mask, 4);
    }
    d->release();
  }
  ~TwoTexels() {
    for (MTLTexture* t : textures) t->release();
    device->release();
  }
};
}  // namespace

// The widget kernels as their shader's program reads: a vertex at (1.8, 0) of a white texel, faded
// at the clips of each variant. Clip rectangle 0 maps x by 0.5 (the place 0.9, 0.1 inside its
// edge) at sharpness 4: a fade of 0.4; rectangle 1 maps it by 0.5 at sharpness 2: 0.2 more; a
// quarter turn moves the vertex at (0, 1.8) onto (-1.8, 0) first. The mask variant takes the mask
// texel's alpha of 0.5; the soft clip maps through the texture's scale and offset. Premultiplied
// variants fade every channel, the others alpha alone. The lens flare draws as the plain widget
// (the texture times the vertex colour, through its one matrix).
TEST(MetalStandIn, WidgetKernelsFadeAtTheirClipsAsTheirProgramSays) {
  namespace programs = metal_stand_in;
  const TwoTexels texels({255, 255, 255, 255}, {0, 0, 0, 128});

  const struct {
    const char* kernel;
    float x, y;
    bool turned;
    float fade;
    bool premultiplied;
  } cases[] = {{"widget", 1.8f, 0, false, 1.0f, false},
               {"flare", 1.8f, 0, false, 1.0f, false},
               {"widget_clip1", 1.8f, 0, false, 0.4f, false},
               {"widget_clip1", 0, 1.8f, true, 0.4f, false},
               {"widget_clip2", 1.8f, 0, false, 0.08f, false},
               {"widget_premultiplied_clip2", 1.8f, 0, false, 0.08f, true},
               {"widget_texture_clip", 1.8f, 0, false, 128 / 255.0f, false},
               {"widget_premultiplied_texture_clip", 1.8f, 0, false, 128 / 255.0f, true},
               {"widget_soft_clip", 1.8f, 0, false, 0.4f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kernel) + (c.turned ? " turned" : ""));
    const MTLKernel* kernel = MTLFindKernel(c.kernel);
    ASSERT_NE(kernel, nullptr);
    ASSERT_NE(programs::FindProgram(c.kernel), nullptr);
    float vertexConstants[208 / 4] = {}, fragmentConstants[80 / 4] = {};
    for (int i = 0; i < 4; ++i) vertexConstants[i * 5] = 1.0f;  // the identity matrix
    const float st[4] = {0.5f, 0.5f, 0, 0};
    const float range[2][4] = {{0, 0, 0.5f, 0.5f}, {0, 0, 0.5f, 0.5f}};
    const float args[2][4] = {{4, 4, c.turned ? 1.0f : 0.0f, c.turned ? 0.0f : 1.0f}, {2, 2, 0, 1}};
    std::memcpy(&vertexConstants[programs::kTextureScaleOffsetOffset / 4], st, sizeof st);
    for (int i = 0; i < 2; ++i) {
      std::memcpy(&vertexConstants[programs::kWidgetClipRangeOffset / 4 + 4 * i], range[i], sizeof range[i]);
      std::memcpy(&vertexConstants[programs::kWidgetVertexClipArgsOffset / 4 + 4 * i], args[i], sizeof args[i]);
      std::memcpy(&fragmentConstants[programs::kWidgetClipArgsOffset / 4 + 4 * i], args[i], sizeof args[i]);
    }
    std::memcpy(&fragmentConstants[programs::kWidgetClipSharpnessOffset / 4], args[0], sizeof args[0]);
    MTLKernelResources vertex, fragment;
    vertex.constants = reinterpret_cast<const uint8_t*>(vertexConstants), vertex.constantBytes = sizeof vertexConstants;
    fragment.constants = reinterpret_cast<const uint8_t*>(fragmentConstants),
    fragment.constantBytes = sizeof fragmentConstants;
    fragment.textures = texels.textures;
    float attributes[kMTLKernelAttributes][4] = {{c.x, c.y, 0, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0, 0}};
    MTLKernelVertex out;
    kernel->vertex(attributes, vertex, out);
    EXPECT_FLOAT_EQ(out.position[0], c.x);
    float color[4];
    ASSERT_TRUE(kernel->fragment(out.varyings, fragment, color));
    const float rgb = c.premultiplied ? c.fade : 1.0f;
    EXPECT_NEAR(color[0], rgb, 1e-5f);
    EXPECT_NEAR(color[2], rgb, 1e-5f);
    EXPECT_NEAR(color[3], c.fade, 1e-5f);
  }
}

// The GUI's clipped drawing and the UI's alpha clip as their shaders' programs read: the GUI
// texture doubles texture x vertex colour and the text takes the text colour with the font's
// alpha, both with alpha masked by the clip texture's (0.5 here); the alpha clip discards what is
// almost transparent and keeps the rest as UI/Default draws it.
TEST(MetalStandIn, GUIClipAndUIAlphaClipKernelsMaskAndDiscardAsTheirProgramsSay) {
  namespace programs = metal_stand_in;
  const TwoTexels texels({128, 128, 128, 255}, {0, 0, 0, 128});
  const float g = 128 / 255.0f, m = 128 / 255.0f;

  const struct {
    const char* kernel;
    float vertexAlpha;
    bool drawn;
    float rgb, alpha;
  } cases[] = {{"gui_texture_clip", 1.0f, true, 2 * g * 0.5f, 2 * 1.0f * m},  // vertex colour 0.5 grey
               {"gui_text_clip", 1.0f, true, 0.25f, 0.75f * m},               // the text colour (0.25, 0.75 alpha)
               {"ui_default_alpha_clip", 1.0f, true, g * 0.5f, 1.0f},
               {"ui_default_alpha_clip", 0.0005f, false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kernel);
    const MTLKernel* kernel = MTLFindKernel(c.kernel);
    ASSERT_NE(kernel, nullptr);
    ASSERT_NE(programs::FindProgram(c.kernel), nullptr);
    float vertexConstants[192 / 4] = {}, fragmentConstants[48 / 4] = {};
    for (int matrix = 0; matrix < 3; ++matrix)
      for (int i = 0; i < 4; ++i) vertexConstants[16 * matrix + i * 5] = 1.0f;  // identity matrices
    const float white[4] = {1, 1, 1, 1}, text[4] = {0.25f, 0.25f, 0.25f, 0.75f};
    if (std::string(c.kernel) == "ui_default_alpha_clip")
      std::memcpy(&vertexConstants[programs::kVertexColorOffset / 4], white, sizeof white);  // the UI's tint
    else
      std::memcpy(fragmentConstants, text, sizeof text);  // the text pass's colour
    MTLKernelResources vertex, fragment;
    vertex.constants = reinterpret_cast<const uint8_t*>(vertexConstants), vertex.constantBytes = sizeof vertexConstants;
    fragment.constants = reinterpret_cast<const uint8_t*>(fragmentConstants),
    fragment.constantBytes = sizeof fragmentConstants;
    fragment.textures = texels.textures;
    float attributes[kMTLKernelAttributes][4] = {
        {0.25f, 0.75f, 0, 1}, {0.5f, 0.5f, 0.5f, c.vertexAlpha}, {0.5f, 0.5f, 0, 0}};
    MTLKernelVertex out;
    kernel->vertex(attributes, vertex, out);
    float color[4];
    ASSERT_EQ(kernel->fragment(out.varyings, fragment, color), c.drawn);
    if (!c.drawn) continue;
    EXPECT_NEAR(color[0], c.rgb, 1e-5f);
    EXPECT_NEAR(color[3], c.alpha, 1e-5f);
  }
}

// Comparison sampling of a depth texture (depths 0.25 and 0.75): 1 where the reference passes
// the function against the texel, the nearest texel's result or the bilinear mix of the
// neighbours'; cube sampling picks the face of the direction's major axis (faces filled with
// 40 x their index) and places the point on it as the kit's faces are laid out.
TEST(MetalStandIn, ComparisonAndCubeSamplingReadWhatTheKitWould) {
  MTLDevice* device = new MTLDevice();
  MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
  d->width = 2, d->height = 1, d->pixelFormat = MTLPixelFormatDepth32Float;
  MTLTexture* depth = device->newTextureWithDescriptor(d);
  const float depths[2] = {0.25f, 0.75f};
  depth->replaceRegion({{0, 0, 0}, {2, 1, 1}}, 0, depths, 8);
  MTLSampling nearest, linear;
  linear.linear = true;
  const struct {
    const MTLSampling* sampling;
    float u, reference;
    MTLCompareFunction function;
    float lit;
  } compares[] = {{&nearest, 0.25f, 0.5f, MTLCompareFunctionLessEqual, 0.0f},
                  {&nearest, 0.75f, 0.5f, MTLCompareFunctionLessEqual, 1.0f},
                  {&nearest, 0.25f, 0.25f, MTLCompareFunctionLessEqual, 1.0f},  // equal passes
                  {&nearest, 0.25f, 0.5f, MTLCompareFunctionGreater, 1.0f},
                  {&linear, 0.5f, 0.5f, MTLCompareFunctionLessEqual, 0.5f},  // halfway between
                  {&linear, 0.375f, 0.5f, MTLCompareFunctionLessEqual, 0.25f}};
  for (const auto& c : compares)
    EXPECT_FLOAT_EQ(MTLSampleCompare(depth, *c.sampling, c.u, 0.5f, c.reference, c.function), c.lit)
        << c.u << " against " << c.reference;
  depth->release();

  d->width = 2, d->height = 2, d->pixelFormat = MTLPixelFormatRGBA8Unorm, d->textureType = MTLTextureTypeCube;
  MTLTexture* cube = device->newTextureWithDescriptor(d);
  d->release();
  for (uint64_t face = 0; face < 6; ++face) {
    uint8_t texels[16] = {};
    for (int t = 0; t < 4; ++t)
      texels[t * 4] = uint8_t(40 * face), texels[t * 4 + 1] = uint8_t(t), texels[t * 4 + 3] = 255;
    cube->replaceRegion({{0, 0, 0}, {2, 2, 1}}, 0, face, texels, 8, 16);
  }
  const struct {
    float direction[3];
    int face, texel;                     // the texel's index (row x 2 + column) on its face
  } cubes[] = {{{1, 0.5f, 0.5f}, 0, 0},  // +x: s along -z, t along -y
               {{1, -0.5f, -0.5f}, 0, 3}, {{-1, -0.5f, 0.5f}, 1, 3},  // -x: s along +z
               {{0.5f, 1, 0.5f}, 2, 3},                               // +y: s along +x, t along +z
               {{0.5f, -1, 0.5f}, 3, 1},                              // -y: t along -z
               {{0.5f, -0.5f, 1}, 4, 3},                              // +z: s along +x, t along -y
               {{0.5f, 0.5f, -1}, 5, 0}};                             // -z: s along -x
  for (const auto& c : cubes) {
    float out[4];
    MTLSampleCube(cube, nearest, c.direction, out);
    EXPECT_EQ(int(out[0] * 255.0f + 0.5f), 40 * c.face)
        << c.direction[0] << " " << c.direction[1] << " " << c.direction[2];
    EXPECT_EQ(int(out[1] * 255.0f + 0.5f), c.texel) << c.direction[0] << " " << c.direction[1] << " " << c.direction[2];
  }
  cube->release();
  device->release();
}

// --- Fragment inputs -----------------------------------------------------------------------------

namespace {
// A vertex kernel passing its clip position on as varying 0, and fragment kernels writing their
// window position (over 8) into red and green and what they see of their quad into blue and
// alpha: the derivative of the clip x along the row and of the clip y along the column.
void ClipPositionVertex(const float (&a)[kMTLKernelAttributes][4], const MTLKernelResources&, MTLKernelVertex& out) {
  std::memset(&out, 0, sizeof out);
  out.position[0] = a[0][0], out.position[1] = a[0][1], out.position[2] = a[0][2], out.position[3] = 1.0f;
  out.varyings[0][0] = a[0][0], out.varyings[0][1] = a[0][1];
}
bool QuadFragment(const float (&v)[kMTLKernelVaryings][4], const MTLKernelResources& r, float (&color)[4]) {
  color[0] = r.position[0] / 8.0f, color[1] = r.position[1] / 8.0f;
  color[2] = r.quadRow ? ((*r.quadRow)[0][0] - v[0][0]) * r.rowStep * 2.0f : 0.0f;
  color[3] = r.quadColumn ? -((*r.quadColumn)[0][1] - v[0][1]) * r.columnStep * 2.0f : 0.0f;
  return true;
}
}  // namespace

// Each fragment sees its pixel centre, and a kernel that takes derivatives its 2 x 2 quad's other
// pixels, from either side: clip x grows by 0.25 a pixel to the right and clip y falls by 0.25 a
// row down, so both derivatives read 0.5 after doubling; a kernel that takes none sees no quad.
TEST_F(MetalRaster, FragmentsSeeTheirWindowPositionAndTheirQuad) {
  MTLRegisterKernel({"test_quad", ClipPositionVertex, QuadFragment, true});
  MTLRegisterKernel({"test_no_quad", ClipPositionVertex, QuadFragment, false});
  for (const char* kernel : {"test_quad", "test_no_quad"}) {
    SCOPED_TRACE(kernel);
    const bool quad = std::string(kernel) == "test_quad";
    MTLRenderCommandEncoder* e = Begin();
    e->setRenderPipelineState(Pipeline(kernel));
    Draw(e, Quad(1, 2, 6, 7), kWhite);
    e->endEncoding();
    for (int y = 2; y < 7; ++y)
      for (int x = 1; x < 6; ++x) {
        const uint8_t* p = Pixel(x, y);
        EXPECT_NEAR(p[0], (x + 0.5) / 8 * 255, 0.51) << x << "," << y;
        EXPECT_NEAR(p[1], (y + 0.5) / 8 * 255, 0.51) << x << "," << y;
        EXPECT_NEAR(p[2], quad ? 128 : 0, 1) << x << "," << y;
        EXPECT_NEAR(p[3], quad ? 128 : 0, 1) << x << "," << y;
      }
  }
}

// --- The lit, standard and sky kernels -----------------------------------------------------------

namespace {
// A built-in shader's kernel and its program's vertex and fragment constants, zeroed at the
// sizes of its stages; false when either is missing.
bool KernelAndConstants(const char* name, const MTLKernel*& kernel, std::vector<float>& vertex,
                        std::vector<float>& fragment) {
  kernel = MTLFindKernel(name);
  const metal_stand_in::Program* program = metal_stand_in::FindProgram(name);
  if (!kernel || !program) return false;
  vertex.assign(program->vertex.constantBytes / 4, 0.0f);
  fragment.assign(program->fragment.constantBytes / 4, 0.0f);
  return true;
}
// A texture of 2 x 1 texels of the format, holding the bytes.
MTLTexture* NewTwoTexelTexture(MTLDevice* device, MTLPixelFormat format, const void* bytes, uint64_t rowBytes) {
  MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
  d->width = 2, d->height = 1, d->pixelFormat = format;
  MTLTexture* t = device->newTextureWithDescriptor(d);
  d->release();
  t->replaceRegion({{0, 0, 0}, {2, 1, 1}}, 0, bytes, rowBytes);
  return t;
}
void Put(std::vector<float>& to, size_t offset, std::initializer_list<float> values) {
  std::copy(values.begin(), values.end(), to.begin() + long(offset / 4));
}
void PutIdentity(std::vector<float>& to, size_t offset) {
  for (size_t i = 0; i < 4; ++i) to[offset / 4 + i * 5] = 1.0f;
}
}  // namespace

// The lit and lit-particle kernels as their shaders' programs read, on a white albedo at the
// origin facing -z under identity matrices, a sun along -z of colour (1, 0.5, 0.25) and an
// ambient of 0.3 from the harmonics (0.1 constant, 0.2 towards -z): the base pass adds the sun,
// shadowed by the screen mask's texel under the fragment's window position (black on the left
// half, white on the right of 320 pixels) or by its map (depths 0.25 and 0.75 at the point's
// depth of 0.5, 1 - strength 0.3 in the shadow); the added point light falls off over the
// squared distance over the squared range x, as 1 / (1 + 25 x), faded to 0 from x = 0.64 to 1;
// the lit particle adds twice the flat ambient (0.1) and the sun through its fifth input, the
// normal.
TEST(MetalStandIn, LitKernelsLightAsTheirProgramsSay) {
  namespace programs = metal_stand_in;
  MTLDevice* device = new MTLDevice();
  const uint8_t white[8] = {255, 255, 255, 255, 255, 255, 255, 255}, mask[8] = {0, 0, 0, 255, 255, 255, 255, 255};
  const float depths[2] = {0.25f, 0.75f};
  MTLTexture* albedo = NewTwoTexelTexture(device, MTLPixelFormatRGBA8Unorm, white, 8);
  MTLTexture* screenMask = NewTwoTexelTexture(device, MTLPixelFormatRGBA8Unorm, mask, 8);
  MTLTexture* shadowMap = NewTwoTexelTexture(device, MTLPixelFormatDepth32Float, depths, 8);

  const float sun[3] = {1, 0.5f, 0.25f};
  const float shadowed = 0.3f;  // 1 - the shadow strength
  const float nearX = 0.25f, farX = 0.81f;
  const float nearFalloff = 1 / (1 + 25 * nearX), farFalloff = 1 / (1 + 25 * farX) * (1 - (farX - 0.64f) / 0.36f);
  const struct {
    const char* kernel;
    float x;            // the point's x (the shadow map's u); its y is 0.5
    float windowX;      // the fragment's window x
    float lightFactor;  // the share of the light's colour
    float ambient;
  } cases[] = {{"lit_base", 0.5f, 0, 1, 0.3f},
               {"lit_base_screen_shadows", 0.5f, 50.5f, 0, 0.3f},
               {"lit_base_screen_shadows", 0.5f, 250.5f, 1, 0.3f},
               {"lit_base_depth_shadows", 0.25f, 0, shadowed, 0.3f},
               {"lit_base_depth_shadows", 0.75f, 0, 1, 0.3f},
               {"lit_add_point", 0.5f, 0, nearFalloff, 0},
               {"lit_add_point", 0.5f, 0, farFalloff, 0},
               {"lit_add_directional", 0.5f, 0, 1, 0},
               {"particle_lit", 0.5f, 0, 1, 0.2f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kernel) + " " + std::to_string(c.lightFactor));
    const std::string name = c.kernel;
    const MTLKernel* kernel = nullptr;
    std::vector<float> vertexConstants, fragmentConstants;
    ASSERT_TRUE(KernelAndConstants(c.kernel, kernel, vertexConstants, fragmentConstants));
    const bool particle = name == "particle_lit";
    PutIdentity(vertexConstants, programs::kMvpOffset);
    if (particle) {
      PutIdentity(vertexConstants, programs::kParticleObjectToWorldOffset);
      Put(vertexConstants, programs::kTextureScaleOffsetOffset, {1, 1, 0, 0});
      Put(vertexConstants, programs::kParticleLightOffset, {0, 0, -1, 0});
      Put(vertexConstants, programs::kParticleLightOffset + 16, {sun[0], sun[1], sun[2], 1});
      Put(vertexConstants, programs::kParticleLightOffset + 32, {0.1f, 0.1f, 0.1f, 1});
      Put(fragmentConstants, 0, {0.5f, 0.5f, 0.5f, 0.5f});  // twice the tint leaves the texture
    } else {
      PutIdentity(vertexConstants, programs::kModelViewOffset);
      PutIdentity(vertexConstants, programs::kObjectToWorldOffset);
      Put(vertexConstants, programs::kLitTextureScaleOffsetOffset, {1, 1, 0, 0});
      Put(fragmentConstants, programs::kLitColorOffset, {1, 1, 1, 1});
      Put(fragmentConstants, programs::kLightColorOffset, {sun[0], sun[1], sun[2], 1});
    }
    if (name.rfind("lit_base", 0) == 0) {
      Put(fragmentConstants, programs::kLightPositionOffset, {0, 0, -1, 0});
      for (size_t channel = 0; channel < 3; ++channel)
        Put(fragmentConstants, programs::kAmbientHarmonicsOffset + 16 * channel, {0, 0, -0.2f, 0.1f});
    }
    if (name == "lit_base_screen_shadows") Put(fragmentConstants, programs::kLitScreenParamsOffset, {320, 240, 0, 0});
    if (name == "lit_base_depth_shadows") {
      Put(fragmentConstants, programs::kLitShadowDataOffset, {shadowed, 0, 0, 0});
      PutIdentity(fragmentConstants, programs::kLitWorldToShadowOffset);
    }
    if (name == "lit_add_directional") Put(fragmentConstants, programs::kLightPositionOffset, {0, 0, -1, 0});
    if (name == "lit_add_point") {
      // The lamp 2 before the point; the light matrix maps the point to (0, 0, sqrt x).
      Put(fragmentConstants, programs::kLightPositionOffset, {c.x, 0.5f, -2, 1});
      const float along = std::sqrt(c.lightFactor == nearFalloff ? nearX : farX);
      Put(fragmentConstants, programs::kLightMatrixOffset + 48, {0, 0, along, 1});
    }
    MTLKernelResources vertex, fragment;
    vertex.constants = reinterpret_cast<const uint8_t*>(vertexConstants.data());
    vertex.constantBytes = vertexConstants.size() * 4;
    fragment.constants = reinterpret_cast<const uint8_t*>(fragmentConstants.data());
    fragment.constantBytes = fragmentConstants.size() * 4;
    vertex.variant = fragment.variant = kernel->variant;  // as the rasteriser hands them on
    MTLTexture* textures[2] = {albedo, name == "lit_base_screen_shadows" ? screenMask : shadowMap};
    fragment.textures = textures;
    fragment.position[0] = c.windowX, fragment.position[1] = 10.5f;
    float attributes[kMTLKernelAttributes][4] = {};
    const float position[4] = {c.x, 0.5f, 0.5f, 1}, normal[4] = {0, 0, -1, 0}, uv[4] = {0.25f, 0.5f, 0, 0};
    const float vertexColor[4] = {1, 1, 1, 1}, frames[4] = {0.25f, 0.5f, 0, 0};
    std::memcpy(attributes[0], position, sizeof position);
    if (particle) {
      std::memcpy(attributes[1], vertexColor, sizeof vertexColor);
      std::memcpy(attributes[2], uv, sizeof uv);
      std::memcpy(attributes[3], frames, sizeof frames);
      std::memcpy(attributes[4], normal, sizeof normal);
    } else {
      std::memcpy(attributes[1], normal, sizeof normal);
      std::memcpy(attributes[2], uv, sizeof uv);
    }
    MTLKernelVertex out;
    kernel->vertex(attributes, vertex, out);
    EXPECT_FLOAT_EQ(out.position[0], c.x);
    float color[4];
    ASSERT_TRUE(kernel->fragment(out.varyings, fragment, color));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(color[i], c.ambient + c.lightFactor * sun[i], 1e-5f) << "channel " << i;
    EXPECT_FLOAT_EQ(color[3], 1.0f);
  }
  for (MTLTexture* t : {albedo, screenMask, shadowMap}) t->release();
  device->release();
}

// The lit shader's further variants as its program reads them, at the point (0.5, 0.5, 0.5)
// facing -z, 4 before the eye (identity matrices but the model-view, which moves it 4.5 away), of
// a white albedo under a light of colour (1, 0.5, 0.25) along -z (a directional light, or a lamp
// 2 before the point), 1 - shadow strength 0.3. Each case's light share is worked out from its
// numbers: the fogs' factors at depth 4 (linear 1 - 4 / 10, exp2(-0.25 x 4), exp2(-(0.25 x 4)^2))
// mixing towards blue (the added light's towards black); a fourth vertex light 2 before the point
// with attenuation 0.25 giving its colour over 1 + 4 x 0.25; the lightmap's first texel times its
// decoding's 2; the shadow maps' taps (a depth of 0.25 shadows the point's 0.5, 0.75 does not; the
// cube's +z face holds packed distances 0.251 in its top row and 0.749 in its bottom one, the lamp's
// distance 0.5 in range units); a spot's cookie texel at the light-space point over w plus a half,
// times the falloff 1 / (1 + 25 x) of its squared length x, nothing behind it; a point cookie's
// cube texel; a directional cookie's texel; the point light's caster packing 0.5 as
// 0.5 - 0.5 / 255 in the first three channels and 0.5 in the fourth.
TEST(MetalStandIn, LitVariantsLightAsTheirProgramsSay) {
  namespace programs = metal_stand_in;
  MTLDevice* device = new MTLDevice();
  // Cubes of 2 x 2 texels a face: `plusZ` on the +z face (top row then bottom row), `other` elsewhere.
  auto newCube = [&](const uint8_t(&plusZ)[16], const uint8_t(&other)[4]) {
    MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
    d->width = 2, d->height = 2, d->pixelFormat = MTLPixelFormatRGBA8Unorm, d->textureType = MTLTextureTypeCube;
    MTLTexture* t = device->newTextureWithDescriptor(d);
    d->release();
    for (uint64_t face = 0; face < 6; ++face) {
      uint8_t texels[16];
      for (int i = 0; i < 16; ++i) texels[i] = face == 4 ? plusZ[i] : other[i % 4];
      t->replaceRegion({{0, 0, 0}, {2, 2, 1}}, 0, face, texels, 8, 16);
    }
    return t;
  };
  const uint8_t white[8] = {255, 255, 255, 255, 255, 255, 255, 255}, cookieBytes[8] = {255, 255, 255, 255, 0, 0, 0, 0};
  const uint8_t lightmapBytes[8] = {51, 102, 153, 255, 0, 0, 0, 255};
  const float depths[2] = {0.25f, 0.75f};
  const uint8_t near = 64, far = 191;
  const uint8_t distances[16] = {near, 0, 0, 0, near, 0, 0, 0, far, 0, 0, 0, far, 0, 0, 0}, farAway[4] = {far, 0, 0, 0};
  const uint8_t halfCookie[16] = {0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 128, 0, 0, 0, 128},
                fullCookie[4] = {0, 0, 0, 255};
  MTLTexture* albedo = NewTwoTexelTexture(device, MTLPixelFormatRGBA8Unorm, white, 8);
  MTLTexture* cookie = NewTwoTexelTexture(device, MTLPixelFormatRGBA8Unorm, cookieBytes, 8);
  MTLTexture* lightmap = NewTwoTexelTexture(device, MTLPixelFormatRGBA8Unorm, lightmapBytes, 8);
  MTLTexture* shadowMap = NewTwoTexelTexture(device, MTLPixelFormatDepth32Float, depths, 8);
  MTLTexture* shadowCube = newCube(distances, farAway);
  MTLTexture* cubeCookie = newCube(halfCookie, fullCookie);

  const float sun[3] = {1, 0.5f, 0.25f};
  using Setup = void (*)(std::vector<float> & vertex, std::vector<float> & fragment);
  // A lamp 2 before the point, off its axis by dx and dy (the cube's texel by their signs).
  static constexpr auto lampAt = [](std::vector<float>& fragment, float dx, float dy) {
    Put(fragment, programs::kLightPositionOffset, {0.5f + dx, 0.5f + dy, -1.5f, 1});
    Put(fragment, programs::kLitLightPositionRangeOffset, {0.5f + dx, 0.5f + dy, -1.5f, 0.25f});
  };
  const float lampShare = 2 / std::sqrt(4 + 2 * 0.004f * 0.004f);  // n.l towards the lamp 0.004 off its axis
  const float spotFalloff = 1 / (1 + 25 * (0.0625f + 0.25f)), cookieFalloff = 1 / (1 + 25 * 0.25f);
  // Each case's fog values, light matrix translation (the point in light space, none with w 0),
  // what else it sets, and its colour before the share worked out below.
  static constexpr float kLinear[4] = {0, 0, -0.1f, 1}, kExp[4] = {0, 0.25f, 0, 0}, kExp2[4] = {0.25f, 0, 0, 0};
  static constexpr float kNone[4] = {};
  const struct {
    const char* kernel;
    const float (&fog)[4];
    float lightSpace[4];
    Setup setup;
    float light[3];
  } cases[] = {
      {"lit_base_fog_linear", kLinear, {}, nullptr, {0.6f, 0.3f, 1 + (0.25f - 1) * 0.6f}},
      {"lit_base_fog_exp", kExp, {}, nullptr, {0.5f, 0.25f, 0.625f}},
      {"lit_base_fog_exp2", kExp2, {}, nullptr, {0.5f, 0.25f, 0.625f}},
      {"lit_add_directional_fog_exp2", kExp2, {}, nullptr, {0.5f, 0.25f, 0.125f}},
      {"lit_base_four_lights",
       kNone,
       {},
       [](auto& v, auto&) {
         Put(v, programs::kFourLightColorsOffset + 16, {0.2f, 0.4f, 0.6f, 1});
         for (size_t axis = 0; axis < 3; ++axis)
           Put(v, programs::kFourLightPositionsOffset + 16 * axis, {0, axis == 2 ? -1.5f : 0.5f, 0, 0});
         Put(v, programs::kFourLightPositionsOffset + 48, {0, 0.25f, 0, 0});
       },
       {1.1f, 0.7f, 0.55f}},
      {"lit_base_lightmap",
       kNone,
       {},
       [](auto& v, auto& f) {
         Put(v, programs::kLitLightmapScaleOffsetOffset, {0.5f, 1, 0, 0});
         Put(f, programs::kLitLightmapDecodeOffset, {2, 0, 0, 0});
       },
       {0.4f, 0.8f, 1.2f}},
      {"lit_base_read_shadows",
       kNone,
       {},
       [](auto&, auto& f) {
         Put(f, programs::kLitWorldToShadowOffset + 48, {-0.25f, 0, 0, 1});
       },
       {0.3f, 0.15f, 0.075f}},
      {"lit_base_read_shadows_soft",
       kNone,
       {},
       [](auto&, auto& f) {
         for (size_t tap = 0; tap < 4; ++tap)
           Put(f, programs::kLitShadowOffsetsOffset + 16 * tap, {tap < 2 ? -0.25f : 0.25f, 0, 0, 0});
       },
       {0.65f, 0.325f, 0.1625f}},
      {"lit_base_depth_shadows_soft",
       kNone,
       {},
       [](auto&, auto& f) {
         for (size_t tap = 0; tap < 4; ++tap)
           Put(f, programs::kLitShadowOffsetsOffset + 16 * tap, {tap % 2 ? -0.25f : 0.25f, 0, 0, 0});
       },
       {0.65f, 0.325f, 0.1625f}},
      {"lit_add_point_cube_shadows", kNone, {}, [](auto&, auto& f) { lampAt(f, -0.004f, 0.004f); }, {1, 0.5f, 0.25f}},
      {"lit_add_point_cube_shadows",
       kNone,
       {},
       [](auto&, auto& f) { lampAt(f, -0.004f, -0.004f); },
       {0.3f, 0.15f, 0.075f}},
      {"lit_add_point_cube_shadows_soft",
       kNone,
       {},
       [](auto&, auto& f) { lampAt(f, -0.004f, -0.004f); },
       {0.65f, 0.325f, 0.1625f}},
      {"lit_add_spot", kNone, {-0.25f, 0, 0.5f, 1}, nullptr, {1, 0.5f, 0.25f}},
      {"lit_add_spot", kNone, {0.25f, 0, 0.5f, 1}, nullptr, {0, 0, 0}},
      {"lit_add_spot", kNone, {-0.25f, 0, -0.5f, 1}, nullptr, {0, 0, 0}},
      {"lit_add_spot_depth_shadows",
       kNone,
       {-0.25f, 0, 0.5f, 1},
       [](auto&, auto& f) {
         Put(f, programs::kLitWorldToShadowOffset + 48, {-0.25f, 0, 0, 1});
       },
       {0.3f, 0.15f, 0.075f}},
      {"lit_add_point_cookie", kNone, {0, 0, 0.5f, 1}, nullptr, {1, 0.5f, 0.25f}},
      {"lit_add_directional_cookie", kNone, {0.25f, 0.5f, 0, 1}, nullptr, {1, 0.5f, 0.25f}},
      {"lit_add_directional_cookie", kNone, {0.75f, 0.5f, 0, 1}, nullptr, {0, 0, 0}},
      {"lit_vertex_lights_fog_exp",
       kExp,
       {},
       [](auto&, auto& f) {
         Put(f, programs::kVertexLightAmbientOffset, {0.1f, 0.2f, 0.3f, 1});
       },
       {0.1f, 0.2f, 0.8f}},
      {"lit_shadow_caster_cube",
       kNone,
       {},
       [](auto&, auto& f) {
         Put(f, 0, {0.5f, 0.5f, -1.5f, 0.25f});
       },
       {0.5f - 0.5f / 255, 0.5f - 0.5f / 255, 0.5f - 0.5f / 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kernel);
    const std::string name = c.kernel;
    const MTLKernel* kernel = nullptr;
    std::vector<float> vertexConstants, fragmentConstants;
    ASSERT_TRUE(KernelAndConstants(c.kernel, kernel, vertexConstants, fragmentConstants));
    const programs::Program& program = *programs::FindProgram(c.kernel);
    const uint32_t variant = program.variant;
    for (size_t matrix : {programs::kMvpOffset, programs::kModelViewOffset, programs::kObjectToWorldOffset})
      PutIdentity(vertexConstants, matrix);
    Put(vertexConstants, programs::kModelViewOffset + 48, {0, 0, -4.5f, 1});
    Put(vertexConstants, programs::kLitTextureScaleOffsetOffset, {1, 1, 0, 0});
    if (variant & (programs::kLitBasePass | programs::kLitAddPass)) {
      Put(fragmentConstants, programs::kLitColorOffset, {1, 1, 1, 1});
      Put(fragmentConstants, programs::kLightColorOffset, {sun[0], sun[1], sun[2], 1});
      Put(fragmentConstants, programs::kLightPositionOffset, {0, 0, -1, 0});
      Put(fragmentConstants, programs::kLitShadowDataOffset, {0.3f, 0, 0, 0});
      Put(fragmentConstants, programs::kLitFogColorOffset, {0, 0, 1, 1});
      PutIdentity(fragmentConstants, programs::kLitWorldToShadowOffset);
      if (variant & (programs::kLitPoint | programs::kLitSpot | programs::kLitPointCookie))
        lampAt(fragmentConstants, 0, 0);
    }
    if (variant & programs::kLitVertexPass) {
      Put(fragmentConstants, programs::kLitColorOffset, {1, 1, 1, 1});
      Put(fragmentConstants, programs::kLitFogColorOffset, {0, 0, 1, 1});
    }
    if (variant & programs::kLitCasterPass) PutIdentity(vertexConstants, programs::kWorldToObjectOffset);
    if (!(variant & programs::kLitCasterPass)) {
      Put(fragmentConstants, programs::kLitFogParamsOffset, {c.fog[0], c.fog[1], c.fog[2], c.fog[3]});
      if (c.lightSpace[3] != 0)
        Put(fragmentConstants, programs::kLightMatrixOffset + 48,
            {c.lightSpace[0], c.lightSpace[1], c.lightSpace[2], c.lightSpace[3]});
    }
    if (c.setup) c.setup(vertexConstants, fragmentConstants);
    MTLKernelResources vertex, fragment;
    vertex.constants = reinterpret_cast<const uint8_t*>(vertexConstants.data());
    vertex.constantBytes = vertexConstants.size() * 4;
    fragment.constants = reinterpret_cast<const uint8_t*>(fragmentConstants.data());
    fragment.constantBytes = fragmentConstants.size() * 4;
    vertex.variant = fragment.variant = kernel->variant;
    // The textures by the names the program gives each index.
    MTLTexture* textures[programs::kMaxTextures] = {};
    for (int i = 0; i < programs::kMaxTextures && program.textures[i]; ++i) {
      const std::string texture = program.textures[i];
      const bool cube = (program.cubeTextures >> i) & 1;
      textures[i] = texture == "_MainTex"            ? albedo
                    : texture == "_ShadowMapTexture" ? (cube ? shadowCube : shadowMap)
                    : texture == "_LightTexture0"    ? (cube ? cubeCookie : cookie)
                                                     : lightmap;
    }
    fragment.textures = textures;
    float attributes[kMTLKernelAttributes][4] = {};
    const float position[4] = {0.5f, 0.5f, 0.5f, 1}, normal[4] = {0, 0, -1, 0}, uv[4] = {0.25f, 0.5f, 0, 0},
                uv1[4] = {0.5f, 0.5f, 0, 0};
    std::memcpy(attributes[0], position, sizeof position);
    std::memcpy(attributes[1], normal, sizeof normal);
    std::memcpy(attributes[2], uv, sizeof uv);
    std::memcpy(attributes[3], uv1, sizeof uv1);
    MTLKernelVertex out;
    kernel->vertex(attributes, vertex, out);
    float color[4];
    ASSERT_TRUE(kernel->fragment(out.varyings, fragment, color));
    float share = 1;
    if (name.find("cube_shadows") != std::string::npos) share = lampShare;
    if (name.rfind("lit_add_spot", 0) == 0) share = spotFalloff;
    if (name == "lit_add_point_cookie") share = cookieFalloff * 128 / 255;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(color[i], c.light[i] * share, 1e-5f) << "channel " << i;
    EXPECT_NEAR(color[3], variant & programs::kLitCasterPass ? 0.5f : 1.0f, 1e-6f);  // the albedo's, or packed 0.5
  }
  for (MTLTexture* t : {albedo, cookie, lightmap, shadowMap, shadowCube, cubeCookie}) t->release();
  device->release();
}

// The standard shader's passes at a point (1, 0.5, 0) facing -z under identity matrices, of
// albedo (0.5, 0.25, 1, 0.75) (a white texture times the colour), a light of colour (1, 0.5, 0.25)
// and a flat ambient of (0.1, 0.2, 0.3): each case gives the light's diffuse share n.l and the
// cosine n.h towards the half vector that its light and camera make, worked out from where they
// stand; the colour is (albedo (1 - metallic) n.l + mix(0.04, albedo, metallic) (n.h)^p s) times
// the light with p = 2^(10 s + 1) for the smoothness s, the base pass adding twice albedo x
// ambient; the shadow caster places the vertex by the MVP alone and writes zero.
TEST(MetalStandIn, StandardKernelsLightAsTheirProgramSays) {
  namespace programs = metal_stand_in;
  MTLDevice* device = new MTLDevice();
  MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
  d->width = 1, d->height = 1, d->pixelFormat = MTLPixelFormatRGBA8Unorm;
  MTLTexture* white = device->newTextureWithDescriptor(d);
  d->release();
  const uint8_t texel[4] = {255, 255, 255, 255};
  white->replaceRegion({{0, 0, 0}, {1, 1, 1}}, 0, texel, 4);
  const float albedo[4] = {0.5f, 0.25f, 1, 0.75f}, light[3] = {1, 0.5f, 0.25f}, ambient[3] = {0.1f, 0.2f, 0.3f};

  const double cosHalfOf45 = std::cos(std::numbers::pi / 8);  // halfway between -z and the eye at 45 degrees
  const struct {
    const char* kernel;
    float light[4];  // a direction (w 0) or a position (w 1)
    float camera[3];
    float smoothness, metallic;
    double nl, nh;
  } cases[] = {
      // Light and eye straight ahead: the whole light and the whole highlight.
      {"standard_base", {0, 0, -1, 0}, {1, 0.5f, -2}, 0.5f, 0, 1, 1},
      // The eye 45 degrees aside: the half vector 22.5 degrees off the normal.
      {"standard_base", {0, 0, -1, 0}, {3, 0.5f, -2}, 0.5f, 0, 1, cosHalfOf45},
      // Wholly metallic and smooth: no diffuse part, a highlight of the albedo's colour.
      {"standard_base", {0, 0, -1, 0}, {1, 0.5f, -2}, 1, 1, 1, 1},
      // A lamp 3 before the point: the direction to it, whatever its distance; no ambient.
      {"standard_add", {1, 0.5f, -3, 1}, {1, 0.5f, -2}, 0, 0.5f, 1, 1},
      // A lamp along (4, 0, -3) / 5: n.l 0.6, the half vector along (0.8, 0, -1.6).
      {"standard_add", {5, 0.5f, -3, 1}, {1, 0.5f, -2}, 0.2f, 0.5f, 0.6, 2 / std::sqrt(5.0)},
      // A light from behind lights nothing but the highlight, along (0.8, 0, -0.4).
      {"standard_add", {0.8f, 0, 0.6f, 0}, {1, 0.5f, -2}, 0.1f, 0.5f, 0, 1 / std::sqrt(5.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kernel) + " n.l " + std::to_string(c.nl) + " n.h " + std::to_string(c.nh));
    const MTLKernel* kernel = nullptr;
    std::vector<float> vertexConstants, fragmentConstants;
    ASSERT_TRUE(KernelAndConstants(c.kernel, kernel, vertexConstants, fragmentConstants));
    for (size_t matrix : {programs::kMvpOffset, programs::kModelViewOffset, programs::kObjectToWorldOffset})
      PutIdentity(vertexConstants, matrix);
    Put(vertexConstants, programs::kLitTextureScaleOffsetOffset, {1, 1, 0, 0});
    Put(fragmentConstants, programs::kLitColorOffset, {albedo[0], albedo[1], albedo[2], albedo[3]});
    Put(fragmentConstants, programs::kLightPositionOffset, {c.light[0], c.light[1], c.light[2], c.light[3]});
    Put(fragmentConstants, programs::kLightColorOffset, {light[0], light[1], light[2], 1});
    Put(fragmentConstants, programs::kStandardAmbientOffset, {ambient[0], ambient[1], ambient[2], 1});
    Put(fragmentConstants, programs::kStandardCameraOffset, {c.camera[0], c.camera[1], c.camera[2], 0});
    Put(fragmentConstants, programs::kStandardGlossinessOffset, {c.smoothness});
    Put(fragmentConstants, programs::kStandardMetallicOffset, {c.metallic});
    MTLKernelResources vertex, fragment;
    vertex.constants = reinterpret_cast<const uint8_t*>(vertexConstants.data());
    vertex.constantBytes = vertexConstants.size() * 4;
    fragment.constants = reinterpret_cast<const uint8_t*>(fragmentConstants.data());
    fragment.constantBytes = fragmentConstants.size() * 4;
    MTLTexture* textures[1] = {white};
    fragment.textures = textures;
    const float attributes[kMTLKernelAttributes][4] = {{1, 0.5f, 0, 1}, {0, 0, -1, 0}, {0.5f, 0.5f, 0, 0}};
    MTLKernelVertex out;
    kernel->vertex(attributes, vertex, out);
    EXPECT_FLOAT_EQ(out.position[0], 1.0f);
    float color[4];
    ASSERT_TRUE(kernel->fragment(out.varyings, fragment, color));
    const bool base = std::string(c.kernel) == "standard_base";
    const double highlight = std::pow(c.nh, std::exp2(10.0 * c.smoothness + 1)) * c.smoothness;
    for (int i = 0; i < 3; ++i) {
      const double specularColor = 0.04 + (albedo[i] - 0.04) * c.metallic;
      const double expected = (albedo[i] * (1 - c.metallic) * c.nl + specularColor * highlight) * light[i] +
                              (base ? 2.0 * albedo[i] * ambient[i] : 0.0);
      EXPECT_NEAR(color[i], expected, 1e-5) << "channel " << i;
    }
    EXPECT_FLOAT_EQ(color[3], albedo[3]);
  }

  const MTLKernel* caster = MTLFindKernel("standard_shadow_caster");
  ASSERT_NE(caster, nullptr);
  ASSERT_NE(programs::FindProgram("standard_shadow_caster"), nullptr);
  // The MVP moves x by 0.25 and halves z.
  const float mvp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0.25f, 0, 0, 1};
  MTLKernelResources vertex, fragment;
  vertex.constants = reinterpret_cast<const uint8_t*>(mvp), vertex.constantBytes = sizeof mvp;
  const float attributes[kMTLKernelAttributes][4] = {{1, 0.5f, 0.5f, 1}};
  MTLKernelVertex out;
  caster->vertex(attributes, vertex, out);
  const float placed[4] = {1.25f, 0.5f, 0.25f, 1};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out.position[i], placed[i]) << "component " << i;
  float color[4] = {1, 1, 1, 1};
  ASSERT_TRUE(caster->fragment(out.varyings, fragment, color));
  for (float channel : color) EXPECT_EQ(channel, 0.0f);
  white->release();
  device->release();
}

// The skies as their shaders' programs read: twice the tint (0.25, 0.5, 0.125) times the cube
// map's face along the vertex's direction (faces of red 40 x their index, green 200), or times
// the face texture's texel (one texel of 0.5 grey); always opaque.
TEST(MetalStandIn, SkyKernelsTintTheirCubeOrFaceAsTheirProgramsSay) {
  namespace programs = metal_stand_in;
  MTLDevice* device = new MTLDevice();
  MTLTextureDescriptor* d = MTLTextureDescriptor::newObject();
  d->width = 1, d->height = 1, d->pixelFormat = MTLPixelFormatRGBA8Unorm, d->textureType = MTLTextureTypeCube;
  MTLTexture* cube = device->newTextureWithDescriptor(d);
  for (uint64_t face = 0; face < 6; ++face) {
    const uint8_t texel[4] = {uint8_t(40 * face), 200, 0, 0};
    cube->replaceRegion({{0, 0, 0}, {1, 1, 1}}, 0, face, texel, 4, 4);
  }
  d->textureType = MTLTextureType2D;
  MTLTexture* face = device->newTextureWithDescriptor(d);
  d->release();
  const uint8_t grey[4] = {128, 128, 128, 0};
  face->replaceRegion({{0, 0, 0}, {1, 1, 1}}, 0, grey, 4);
  const float tint[4] = {0.25f, 0.5f, 0.125f, 1};
  const float g = 128 / 255.0f;

  const struct {
    const char* kernel;
    float uv[3];
    float rgb[3];
  } cases[] = {{"sky_cube", {0.2f, -1, 0.3f}, {2 * 0.25f * 120 / 255.0f, 200 / 255.0f, 0}},  // -y: face 3
               {"sky_cube", {0.2f, 0.1f, -1}, {2 * 0.25f * 200 / 255.0f, 200 / 255.0f, 0}},  // -z: face 5
               {"sky_face_front", {0.5f, 0.5f, 0}, {0.5f * g, g, 0.25f * g}},
               {"sky_face_down", {0.5f, 0.5f, 0}, {0.5f * g, g, 0.25f * g}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kernel);
    const MTLKernel* kernel = MTLFindKernel(c.kernel);
    ASSERT_NE(kernel, nullptr);
    const programs::Program* program = programs::FindProgram(c.kernel);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->cubeTextures == 1, std::string(c.kernel) == "sky_cube");
    float mvp[16] = {};
    for (int i = 0; i < 4; ++i) mvp[i * 5] = 1.0f;
    MTLKernelResources vertex, fragment;
    vertex.constants = reinterpret_cast<const uint8_t*>(mvp), vertex.constantBytes = sizeof mvp;
    fragment.constants = reinterpret_cast<const uint8_t*>(tint), fragment.constantBytes = sizeof tint;
    MTLTexture* textures[1] = {program->cubeTextures ? cube : face};
    fragment.textures = textures;
    float attributes[kMTLKernelAttributes][4] = {{0.5f, 0.25f, 0, 1}, {c.uv[0], c.uv[1], c.uv[2], 0}};
    MTLKernelVertex out;
    kernel->vertex(attributes, vertex, out);
    EXPECT_FLOAT_EQ(out.position[1], 0.25f);
    float color[4];
    ASSERT_TRUE(kernel->fragment(out.varyings, fragment, color));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(color[i], c.rgb[i], 1e-5f) << "channel " << i;
    EXPECT_EQ(color[3], 1.0f);
  }
  cube->release();
  face->release();
  device->release();
}
