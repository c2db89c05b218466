// Parsing and building 50 shaders (the default sprite shader's text under 50 names, with its
// GLSL written out in the sub-programs) against Mesa compiling and linking the same GLSL, in
// one run on Mesa's headless context. The build runs for a device that creates no programs,
// so the ratio is the front end's own cost beside the driver's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/ShaderBuilder.h"
#include "Runtime/Materials/ShaderErrors.h"

namespace {

// Both benchmarks cover this many shaders in each iteration, so a reported time is for 50 shaders
// or 50 programs, not for one.
constexpr int kShaderCount = 50;

// A file that cannot be opened gives an empty string, which Open turns into a failure. Binary mode
// keeps the bytes as they are on disk.
std::string ReadShipped(const char* file) {
  std::ifstream in(std::string(VELTO_BUILTIN_SHADERS_DIR) + "/" + file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The state shared by both benchmarks. Open has to succeed before they run, as the Mesa benchmark
// reads the device without a check.
struct Inputs {
  std::string glslBody;  // the program without its version line
  std::vector<std::string> shaders;
  GfxDeviceGLES* device = nullptr;

  bool Open() {
    std::string glsl = ReadShipped("Sprites-Default.glsl");
    size_t firstLine = glsl.find('\n');
    if (glsl.empty() || firstLine == std::string::npos) return false;
    // The version line is cut because the Mesa benchmark puts its own in front, followed by a
    // define; GLSL wants the version directive ahead of both.
    glslBody = glsl.substr(firstLine + 1);
    std::string quoted;
    // The GLSL goes inside a double-quoted string of the shader text, where a double quote would
    // end it early, so each becomes a single quote. This copy keeps its version line.
    for (char c : glsl) quoted += c == '"' ? '\'' : c;
    for (int i = 0; i < kShaderCount; ++i) {
      shaders.push_back(
          "Shader \"Bench/Sprite" + std::to_string(i) +
          "\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} _Color (\"c\", Color) = (1,1,1,1) } "
          "SubShader { Tags { \"Queue\" = \"Transparent\" } Cull Off ZWrite Off Blend One OneMinusSrcAlpha "
          "Pass { Program \"vp\" { SubProgram \"gles3 \" { Vector 0 [_Color] \"" +
          quoted + "\" } } Program \"fp\" { SubProgram \"gles3 \" { SetTexture 0 [_MainTex] 2D 0 \"" + quoted +
          "\" } } } } }");
    }
    // The display, platform, screen size and texture id map are all set up before the device is
    // created. Without a display the device stays null and Close does nothing.
    if (!EGLOpenDisplay()) return false;
    RegisterEGLPlatformForGLES();
    EGLSetMainScreenSize(64, 64);
    CreateTextureIdMap();
    device = CreateGfxDeviceGLES(kRendererOpenGLES3);
    return device != nullptr;
  }
  void Close() {
    if (!device) return;
    // The device goes first, while the display and the texture id map still exist.
    DeleteWithLabel(device, kMemGfxDevice);
    EGLShutdownMainDisplay();
    DestroyTextureIdMap();
  }
};

Inputs& TheInputs() {
  static Inputs inputs;
  return inputs;
}

void BM_ParseAndBuild50Shaders(benchmark::State& state) {
  const Inputs& inputs = TheInputs();
  for (auto _ : state) {
    for (const std::string& text : inputs.shaders) {
      ShaderErrors errors;
      Glintform::LoadedShader* shader =
          CreateShaderFromSource(text.data(), text.size(), nullptr, false, nullptr, errors, kRendererNull, nullptr);
      benchmark::DoNotOptimize(shader);
      // Destruction is inside the timed loop, so the figure covers parsing, building and freeing.
      delete shader;
    }
  }
}

// The driver's compile and link of the two stages of each shader.
void BM_MesaCompileAndLink50Programs(benchmark::State& state) {
  Inputs& inputs = TheInputs();
  const GLESEntryPoints& gl = inputs.device->GetApi().gl;
  // With null lengths, glShaderSource joins the three null-terminated strings in order: version,
  // the define that picks the stage, then the body. The body pointer stays valid because the
  // inputs are not changed during the run.
  const char* vertex[] = {"#version 300 es\n", "#define VERTEX\n", inputs.glslBody.c_str()};
  const char* fragment[] = {"#version 300 es\n", "#define FRAGMENT\n", inputs.glslBody.c_str()};
  for (auto _ : state) {
    for (int i = 0; i < kShaderCount; ++i) {
      GLuint vs = gl.glCreateShader(GL_VERTEX_SHADER);
      GLuint fs = gl.glCreateShader(GL_FRAGMENT_SHADER);
      gl.glShaderSource(vs, 3, vertex, nullptr);
      gl.glShaderSource(fs, 3, fragment, nullptr);
      gl.glCompileShader(vs);
      gl.glCompileShader(fs);
      GLuint program = gl.glCreateProgram();
      gl.glAttachShader(program, vs);
      gl.glAttachShader(program, fs);
      gl.glLinkProgram(program);
      GLint linked = 0;
      // Asking for the link status makes a driver that defers its work finish the link, so the
      // cost falls inside the loop.
      gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
      benchmark::DoNotOptimize(linked);
      // Deleting the program first detaches the shaders, so the two deletes after it can free them
      // at once.
      gl.glDeleteProgram(program);
      gl.glDeleteShader(vs);
      gl.glDeleteShader(fs);
    }
  }
}

BENCHMARK(BM_ParseAndBuild50Shaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaCompileAndLink50Programs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  benchmark::Initialize(&argc, argv);
  // This must come before the benchmarks run. A machine without a display or device exits with 0,
  // so it does not count as a failed run.
  if (!TheInputs().Open()) {
    std::fprintf(stderr, "no EGL display or OpenGL ES device on this machine\n");
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  TheInputs().Close();
  benchmark::Shutdown();
  return 0;
}
