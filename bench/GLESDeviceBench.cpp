// The OpenGL ES device's draw-call overhead against the same GL calls made directly, in one
// run on Mesa's headless context: the same small indexed mesh, program and target each time.
// Both sides include the driver's own work, so the difference is the device's cost; on a
// noisy machine compare instruction counts (valgrind --tool=callgrind) instead of time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace {

// Twelve bytes: the position at offset 0 and the colour at offset 8. The 8 is written out again in
// the vertex layout and in the direct GL call, so a change of fields has to be made in all three
// places.
struct Vertex {
  float x, y;
  uint8_t r, g, b, a;
};

struct Scene {
  GfxDeviceGLES* device = nullptr;
  GlslGpuProgramGLES* program = nullptr;
  GpuProgramParameters parameters;
  VertexInputAssignment inputs;
  // Holds the parameter values that SetShaders is given a pointer to. The pointer is taken after
  // PrepareValues, which may resize the array.
  dynamic_array<uint8_t> block = dynamic_array<uint8_t>(kMemTempAlloc);
  GfxBuffer* vertices = nullptr;
  GfxBuffer* indices = nullptr;
  VertexDeclaration* declaration = nullptr;

  // Returns false when there is no display or no device, and main then skips the benchmarks. On
  // success a frame is left open, and Close ends it.
  bool Open() {
    if (!EGLOpenDisplay()) return false;
    RegisterEGLPlatformForGLES();
    EGLSetMainScreenSize(64, 64);
    CreateTextureIdMap();
    device = CreateGfxDeviceGLES(kRendererOpenGLES3);
    if (!device) return false;
    // One text serves both stages, which are told apart by the VERTEX and FRAGMENT defines. The
    // factor 0.1 shrinks the quad to a tenth of the viewport each way, so little of the time goes
    // into filling pixels.
    const std::string source =
        "#version 300 es\n#ifdef VERTEX\nin vec2 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 c;\n"
        "void main() { gl_Position = vec4(in_POSITION0 * 0.1, 0.0, 1.0); c = in_COLOR0; }\n#endif\n"
        "#ifdef FRAGMENT\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n#endif\n";
    CreateGpuProgramOutput output;
    // The output points at the scene's own members, so what the program's creation reports about
    // parameters and inputs is kept for PrepareValues and for the draws.
    output.parameters = &parameters;
    output.inputAssignment = &inputs;
    program = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output);
    ShaderPropertySheet sheet;
    parameters.PrepareValues(&sheet, nullptr, device->GetBuiltinParamValues(), block, nullptr, nullptr);
    // The empty braces null the other stages. The one program object goes into the vertex slot,
    // since its source holds the fragment part too.
    GpuProgram* stages[kShaderStageCount] = {};
    const uint8_t* blocks[kShaderStageCount] = {};
    stages[kShaderStageVertex] = program;
    blocks[kShaderStageVertex] = block.data();
    device->SetShaders(stages, nullptr, blocks);
    const Vertex quad[4] = {
        {-1, -1, 255, 0, 0, 255}, {1, -1, 255, 0, 0, 255}, {1, 1, 255, 0, 0, 255}, {-1, 1, 255, 0, 0, 255}};
    // Two triangles sharing the edge from corner 0 to corner 2. The 16-bit type must match
    // GL_UNSIGNED_SHORT in the direct draw, and the count of 6 is repeated in both benchmarks.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    vertices = device->CreateVertexBuffer();
    indices = device->CreateIndexBuffer();
    device->UpdateBuffer(vertices, kGfxBufferUsageStatic, 0, sizeof(quad), quad, 0);
    device->UpdateBuffer(indices, kGfxBufferUsageStatic, 0, sizeof(triangles), triangles, 0);
    VertexChannelLayout layout{};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 2};
    layout.channels[kShaderChannelColor] = {0, 8, kChannelFormatColor, 4};
    declaration = device->GetVertexDeclaration(layout);
    device->BeginFrame();
    return true;
  }
  // Undoes Open: the frame ends first, the buffers and the program go while the device still
  // exists, then the device, and the display after it. Without a device there is nothing to draw
  // with or delete, so it returns at once.
  void Close() {
    if (!device) return;
    device->EndFrame();
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
    DeleteWithLabel(program, kMemGfxDevice);
    DeleteWithLabel(device, kMemGfxDevice);
    EGLShutdownMainDisplay();
    DestroyTextureIdMap();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_DeviceDrawFromBuffers(benchmark::State& state) {
  Scene& scene = TheScene();
  VertexStreamSource stream;
  stream.buffer = scene.vertices;
  stream.stride = sizeof(Vertex);
  DrawBuffersRange range;
  range.indexCount = 6;
  range.vertexCount = 4;
  for (auto _ : state)
    scene.device->DrawFromBuffers(scene.indices, &stream, 1, &range, 1, scene.declaration, scene.inputs);
  // Outside the timed loop, so that queued draws do not run on into the next benchmark.
  scene.device->WaitForGpuIdle();
}

// The calls a hand-written GL renderer makes for the same draw: buffers, attributes, draw.
void BM_DirectGLDraw(benchmark::State& state) {
  Scene& scene = TheScene();
  ApiGLES& api = scene.device->GetApi();
  const GLESEntryPoints& gl = api.gl;
  // Uses the GL names behind the device's own buffers and program, so both benchmarks draw exactly
  // the same data.
  const GLuint vertexName = static_cast<DrawBufferGLES*>(scene.vertices)->GetGLName();
  const GLuint indexName = static_cast<DrawBufferGLES*>(scene.indices)->GetGLName();
  const GLuint program = scene.program->GetGLProgram();
  for (auto _ : state) {
    // The whole state is set again for each draw, with no check whether it is already in place.
    gl.glUseProgram(program);
    gl.glBindBuffer(GL_ARRAY_BUFFER, vertexName);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    gl.glEnableVertexAttribArray(1);
    // GL_TRUE scales the bytes to 0 to 1, so 255 becomes 1.0. With a buffer bound, the last
    // argument is a byte offset, here that of the colour.
    gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(8));
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexName);
    gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  }
  gl.glFinish();
  api.ResetState(nullptr);  // the device's caches no longer match GL
  scene.device->ForgetCachedState();
}

BENCHMARK(BM_DeviceDrawFromBuffers);
BENCHMARK(BM_DirectGLDraw);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A machine without a usable display or device gets a message and exit code 0, so the missing
  // hardware does not count as a failed run.
  if (!TheScene().Open()) {
    std::fprintf(stderr, "no EGL display or OpenGL ES device on this machine\n");
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  TheScene().Close();
  benchmark::Shutdown();
  return 0;
}
