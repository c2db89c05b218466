// The Metal stand-in's software rasteriser drawing a screen of widgets: textured, vertex-coloured,
// alpha-blended quads of a button's size (140 x 44 pixels, a 64 x 32 RGBA texture stretched
// bilinearly over each) into a cleared 640 x 480 RGBA8 target, through the widget kernel, against
// Mesa's software OpenGL ES drawing the same quads with the same texture, blend and target through
// EGL (llvmpipe on one thread unless LP_NUM_THREADS says otherwise), each frame finished.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/Metal/Metal.h"
#include "tests/TestSupport/MetalKernelPipeline.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTextureWidth = 64, kTextureHeight = 32;
constexpr int kColumns = 4, kRows = 12;
constexpr int kQuads = kColumns * kRows;
constexpr float kQuadWidth = 140.0f, kQuadHeight = 44.0f;

// Uploaded byte for byte to both renderers, which spell out its layout by hand: position at offset
// 0, colour at 8, texture coordinates at 12, 20 bytes in all. Reordering or resizing a field means
// changing the attribute offsets in both StandIn and GLES::Open.
struct Vertex {
  float x, y;  // clip space
  uint8_t r, g, b, a;
  float u, v;
};

// The frame's quads: a grid over the target, every other row shifted, rows overlapping by a few
// pixels, each with its own tint; positions off the pixel grid as a layout leaves them.
std::vector<Vertex> Quads() {
  std::vector<Vertex> vertices;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      // Columns step 154 pixels for a width of 140, leaving a 14 pixel gap; rows step 38.75 for a
      // height of 44, overlapping by 5.25. The last quad of a shifted row ends at 12.25 + 462 + 10
      // + 140 = 624.25 and the bottom row at 6.5 + 426.25 + 44 = 476.75, so the whole grid stays
      // inside 640 x 480.
      const float x0 = 12.25f + float(column) * 154.0f + float(row % 2) * 10.0f, y0 = 6.5f + float(row) * 38.75f;
      const float x1 = x0 + kQuadWidth, y1 = y0 + kQuadHeight;
      // The casts do not wrap for this grid: red falls to 219 in column 3, while green reaches 248
      // and alpha 244 in row 11.
      const uint8_t tint[4] = {uint8_t(255 - 12 * column), uint8_t(160 + 8 * row), 220, uint8_t(200 + 4 * row)};
      // Maps pixels with y pointing down to clip space with y pointing up. The first corner,
      // (12.25, 6.5), becomes about (-0.962, 0.973).
      auto corner = [&](float x, float y, float u, float v) {
        return Vertex{
            x / (kWidth / 2.0f) - 1.0f, 1.0f - y / (kHeight / 2.0f), tint[0], tint[1], tint[2], tint[3], u, v};
      };
      const Vertex a = corner(x0, y0, 0, 0), b = corner(x1, y0, 1, 0), c = corner(x1, y1, 1, 1),
                   d = corner(x0, y1, 0, 1);
      // Two triangles sharing the diagonal from a to c. No index buffer is used, so each quad
      // takes six vertices and the frame 288.
      for (const Vertex& v : {a, b, c, a, c, d}) vertices.push_back(v);
    }
  return vertices;
}

// A widget's skin: a colour ramp with an alpha falling towards the edges.
std::vector<uint8_t> Skin() {
  std::vector<uint8_t> texels;
  for (int y = 0; y < kTextureHeight; ++y)
    for (int x = 0; x < kTextureWidth; ++x) {
      // Distance in texels to the nearest border. Alpha grows by 48 per texel from 64 at the
      // border (64, 112, 160, 208) and is capped at 255 from distance 4 inwards.
      const int edge = std::min(std::min(x, kTextureWidth - 1 - x), std::min(y, kTextureHeight - 1 - y));
      // With x up to 63 and y up to 31 the ramps end at 252, 248 and 129, so none of them wraps.
      texels.push_back(uint8_t(x * 4)), texels.push_back(uint8_t(y * 8)), texels.push_back(uint8_t(255 - x * 2));
      texels.push_back(uint8_t(std::min(255, 64 + edge * 48)));
    }
  return texels;
}

// --- The stand-in --------------------------------------------------------------------------------

struct StandIn {
  MTLDevice* device = new MTLDevice();
  MTLCommandQueue* queue = device->newCommandQueue();
  MTLTexture* target = nullptr;
  MTLTexture* skin = nullptr;
  MTLSamplerState* sampler = nullptr;
  MTLBuffer* vertices = nullptr;
  MTLRenderPipelineState* pipeline = nullptr;

  StandIn() {
    MTLTextureDescriptor* t = MTLTextureDescriptor::newObject();
    t->width = kWidth, t->height = kHeight, t->pixelFormat = MTLPixelFormatRGBA8Unorm;
    target = device->newTextureWithDescriptor(t);
    // The descriptor is reused with a new size only, so the skin gets the same RGBA8 format as the
    // target.
    t->width = kTextureWidth, t->height = kTextureHeight;
    skin = device->newTextureWithDescriptor(t);
    t->release();
    const std::vector<uint8_t> texels = Skin();
    // The last argument is the length of a source row: 64 texels of 4 bytes, 256 bytes, tightly
    // packed as Skin writes them.
    skin->replaceRegion({{0, 0, 0}, {kTextureWidth, kTextureHeight, 1}}, 0, texels.data(), kTextureWidth * 4);
    MTLSamplerDescriptor* s = MTLSamplerDescriptor::newObject();
    s->minFilter = s->magFilter = MTLSamplerMinMagFilterLinear;
    sampler = device->newSamplerStateWithDescriptor(s);
    s->release();
    const std::vector<Vertex> quads = Quads();
    vertices = device->newBufferWithBytes(quads.data(), quads.size() * sizeof(Vertex), 0);

    auto* c = MTLRenderPipelineColorAttachmentDescriptor::newObject();
    c->pixelFormat = MTLPixelFormatRGBA8Unorm;
    c->blendingEnabled = true;
    // The alpha channel uses the same factors as the colour, matching glBlendFunc on the other
    // side, which sets both together.
    c->sourceRGBBlendFactor = c->sourceAlphaBlendFactor = MTLBlendFactorSourceAlpha;
    c->destinationRGBBlendFactor = c->destinationAlphaBlendFactor = MTLBlendFactorOneMinusSourceAlpha;
    // The three attributes follow Vertex: offsets 0, 8 and 12, with the colour bytes normalised
    // from 0..255 to 0..1.
    pipeline = NewKernelPipeline(
        device, "widget", c,
        {{MTLVertexFormatFloat2, 0}, {MTLVertexFormatUChar4Normalized, 8}, {MTLVertexFormatFloat2, 12}},
        sizeof(Vertex));
  }
  ~StandIn() {
    // The device goes last, after the objects created from it.
    for (MTLObject* o : std::initializer_list<MTLObject*>{pipeline, vertices, sampler, skin, target, queue, device})
      MTLRelease(o);
  }

  void DrawFrame() {
    // Drained on return, so autoreleased objects made for one frame do not pile up over the
    // iterations.
    MTLAutoreleasePool pool;
    MTLRenderPassDescriptor* pass = MTLRenderPassDescriptor::renderPassDescriptor();
    auto* c = MTLRenderPassColorAttachmentDescriptor::newObject();
    c->setTexture(target);
    c->loadAction = MTLLoadActionClear;
    // Same clear colour as glClearColor in GLES::Open, so both sides blend over the same
    // background.
    c->clearColor = {0.1, 0.2, 0.3, 1.0};
    pass->setColorAttachment(0, c);
    c->release();
    MTLRenderCommandEncoder* e = queue->commandBuffer()->renderCommandEncoderWithDescriptor(pass);
    e->setRenderPipelineState(pipeline);
    e->setVertexBuffer(vertices, 0, 1);
    e->setFragmentTexture(skin, 0);
    e->setFragmentSamplerState(sampler, 0);
    e->drawPrimitives(MTLPrimitiveTypeTriangle, 0, 6 * kQuads);
    e->endEncoding();
  }
};

// --- The peer: Mesa's OpenGL ES ------------------------------------------------------------------

// clang-format off
#define VELTO_GL_FUNCTIONS(X)                                                                                   \
  X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) X(glBindFramebuffer)            \
  X(glBindTexture) X(glBlendFunc) X(glBufferData) X(glCheckFramebufferStatus) X(glClear) X(glClearColor)       \
  X(glCompileShader) X(glCreateProgram) X(glCreateShader) X(glDeleteBuffers) X(glDeleteFramebuffers)           \
  X(glDeleteProgram) X(glDeleteShader) X(glDeleteTextures) X(glDisable) X(glDrawArrays) X(glEnable)            \
  X(glEnableVertexAttribArray) X(glFinish) X(glFramebufferTexture2D) X(glGenBuffers) X(glGenFramebuffers)      \
  X(glGenTextures) X(glGetProgramiv) X(glGetShaderiv) X(glGetString) X(glGetUniformLocation) X(glLinkProgram) \
  X(glShaderSource) X(glTexImage2D) X(glTexParameteri) X(glUniform1i) X(glUseProgram) X(glVertexAttribPointer) \
  X(glViewport)
// clang-format on

struct GLES {
// Declares one function pointer per listed name, typed from the GL header. decltype does not
// evaluate its operand, so this creates no link-time reference to the function. The member hides
// the global of the same name, so calls inside this struct go through the loaded pointer.
#define VELTO_GL_MEMBER(name) decltype(&::name) name = nullptr;
  VELTO_GL_FUNCTIONS(VELTO_GL_MEMBER)
#undef VELTO_GL_MEMBER
  EGLGraphicsContext* context = nullptr;
  GLuint program = 0, target = 0, framebuffer = 0, skin = 0, vertices = 0;

  // Sets up everything DrawFrame relies on and leaves it bound in the context. The order matters:
  // the context must be current before any GL call, and the functions must be loaded before
  // Program uses them. False means the renderer can't be used; Close may still be called.
  bool Open() {
    if (!EGLOpenDisplay()) return false;
    context = EGLGraphicsContext::Create(EGLClientAPI::kOpenGLES, 2, 0);
    if (!context || !context->MakeCurrent()) return false;
// Runs with the context already current; a single unresolved name makes Open fail.
#define VELTO_GL_LOAD(name)                                                 \
  name = reinterpret_cast<decltype(&::name)>(EGLGetCoreProcAddress(#name)); \
  if (!name) return false;
    VELTO_GL_FUNCTIONS(VELTO_GL_LOAD)
#undef VELTO_GL_LOAD
    program = Program(
        "attribute vec2 position; attribute vec4 color; attribute vec2 uv; varying vec4 c; varying vec2 t;\n"
        "void main() { gl_Position = vec4(position, 0.0, 1.0); c = color; t = uv; }\n",
        "precision mediump float; uniform sampler2D skin; varying vec4 c; varying vec2 t;\n"
        "void main() { gl_FragColor = texture2D(skin, t) * c; }\n");
    if (!program) return false;
    // Leaves the new texture bound. The linear minification filter is needed because the default
    // one expects mipmaps and only level 0 exists; clamping is needed because OpenGL ES 2 does not
    // allow repeat on sizes that are not powers of two, such as the 640 x 480 target.
    auto texture = [&](int width, int height, const void* texels) {
      GLuint name = 0;
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, filter, GL_LINEAR);
      for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) glTexParameteri(GL_TEXTURE_2D, wrap, GL_CLAMP_TO_EDGE);
      return name;
    };
    // Null texels allocate storage without filling it; each frame's clear gives the target its
    // contents.
    target = texture(kWidth, kHeight, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    const std::vector<uint8_t> texels = Skin();
    skin = texture(kTextureWidth, kTextureHeight, texels.data());
    const std::vector<Vertex> quads = Quads();
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(Vertex)), quads.data(), GL_STATIC_DRAW);
    // With a buffer bound to GL_ARRAY_BUFFER the last argument is a byte offset into it, not an
    // address, so null means offset 0.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    glUseProgram(program);
    // glUniform1i acts on the program in use, so it has to follow glUseProgram. The value 0 is the
    // texture unit, the one the skin is bound to below.
    glUniform1i(glGetUniformLocation(program, "skin"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, skin);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    return true;
  }
  // Returns the linked program, or 0 if either shader fails to compile or the link fails.
  GLuint Program(const char* vertexSource, const char* fragmentSource) {
    auto shader = [&](GLenum type, const char* source) {
      const GLuint name = glCreateShader(type);
      glShaderSource(name, 1, &source, nullptr);
      glCompileShader(name);
      GLint compiled = 0;
      glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
      return compiled ? name : 0;
    };
    const GLuint vertex = shader(GL_VERTEX_SHADER, vertexSource), fragment = shader(GL_FRAGMENT_SHADER, fragmentSource);
    if (!vertex || !fragment) return 0;
    const GLuint name = glCreateProgram();
    glAttachShader(name, vertex);
    glAttachShader(name, fragment);
    // Attribute locations take effect at link time, so they are bound before glLinkProgram; 0, 1
    // and 2 match the glVertexAttribPointer calls in Open.
    glBindAttribLocation(name, 0, "position");
    glBindAttribLocation(name, 1, "color");
    glBindAttribLocation(name, 2, "uv");
    glLinkProgram(name);
    // An attached shader is only marked for deletion here and goes away with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    return linked ? name : 0;
  }
  void Close() {
    if (!context) return;
    // Still null if the context could not be made current, as nothing was loaded then. Names left
    // at 0 are ignored by the delete calls, and the GL objects go before the context that owns
    // them.
    if (glDeleteProgram) {
      glDeleteProgram(program);
      glDeleteBuffers(1, &vertices);
      glDeleteFramebuffers(1, &framebuffer);
      const GLuint textures[2] = {target, skin};
      glDeleteTextures(2, textures);
    }
    EGLGraphicsContext::Destroy(context);
    EGLCloseDisplay();
  }

  void DrawFrame() {
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 6 * kQuads);
    // Blocks until the frame is rendered; without it the loop could time little more than queueing
    // the commands.
    glFinish();
  }
};
GLES* g_GLES = nullptr;

void MetalRasterizerDrawWidgets(benchmark::State& state) {
  MTLAutoreleasePool pool;
  // Built before the loop, so creating the pipeline, textures and buffers is not timed.
  StandIn standIn;
  for (auto _ : state) standIn.DrawFrame();
  state.SetItemsProcessed(state.iterations() * kQuads);
}
void GLESDrawWidgets(benchmark::State& state) {
  if (!g_GLES) {
    state.SkipWithError("no EGL display or OpenGL ES context on this machine");
    return;
  }
  for (auto _ : state) g_GLES->DrawFrame();
  state.SetItemsProcessed(state.iterations() * kQuads);
  // Puts the driver's renderer string beside the result, showing which implementation was
  // measured.
  state.SetLabel(reinterpret_cast<const char*>(g_GLES->glGetString(GL_RENDERER)));
}
BENCHMARK(MetalRasterizerDrawWidgets)->Unit(benchmark::kMillisecond);
BENCHMARK(GLESDrawWidgets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // llvmpipe rasterises on the calling thread, as the stand-in does.
  setenv("LP_NUM_THREADS", "0", 0);
  GLES gles;
  if (gles.Open())
    g_GLES = &gles;
  else
    std::fprintf(stderr, "no EGL display or OpenGL ES context on this machine: the peer is skipped\n");
  benchmark::RunSpecifiedBenchmarks();
  // Runs after the benchmarks, which use this object through g_GLES.
  gles.Close();
  benchmark::Shutdown();
  return 0;
}
