#pragma once
// Shared helpers of the OpenGL ES tests:
// - GLESContextTest: a fixture with a real Mesa context (ES 3.2 or desktop 4.5 core) current,
//   skipped only when this machine cannot open an EGL display;
// - ContextReport: what the context reports (strings, extensions, integers) overridden on
//   top of the real context, for vendor families and missing extensions;
// - RecordingGL: a GL double that records every call, for what Mesa lacks and for counting
//   the calls the state caches skip.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "tests/TestSupport/LogCapture.h"

// -- What the context reports ---------------------------------------------------------------

struct ContextReport {
  std::optional<std::string> vendor, renderer, version;
  /// Replaces the extension list when set; `add` and `remove` then apply on top.
  std::optional<std::vector<std::string>> extensions;
  std::vector<std::string> add;
  std::set<std::string> remove;
  std::map<GLenum, GLint> integers;
  /// Extension names the device asked the platform for.
  std::vector<std::string> askedExtensionNames;

  static ContextReport*& Current() {
    static ContextReport* current = nullptr;
    return current;
  }

  /// The resolver over the EGL layer with the three query functions replaced.
  GLProcResolver Resolver() {
    Current() = this;
    GLProcResolver resolver;
    resolver.core = &Core;
    resolver.extension = &Extension;
    return resolver;
  }

 private:
  using GetStringFn = const GLubyte* (*)(GLenum);
  using GetStringiFn = const GLubyte* (*)(GLenum, GLuint);
  using GetIntegervFn = void (*)(GLenum, GLint*);

  static GetStringFn& RealGetString() {
    static GetStringFn f = nullptr;
    return f;
  }
  static GetStringiFn& RealGetStringi() {
    static GetStringiFn f = nullptr;
    return f;
  }
  static GetIntegervFn& RealGetIntegerv() {
    static GetIntegervFn f = nullptr;
    return f;
  }

  const std::vector<std::string>& Effective() {
    if (!m_Built) {
      m_Built = true;
      if (extensions) {
        m_Effective = *extensions;
      } else {
        GLint count = 0;
        RealGetIntegerv()(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
          m_Effective.push_back(reinterpret_cast<const char*>(RealGetStringi()(GL_EXTENSIONS, GLuint(i))));
      }
      std::vector<std::string> kept;
      for (const std::string& e : m_Effective)
        if (!remove.count(e)) kept.push_back(e);
      for (const std::string& e : add) kept.push_back(e);
      m_Effective = kept;
      m_Joined.clear();
      for (size_t i = 0; i < m_Effective.size(); ++i) m_Joined += (i ? " " : "") + m_Effective[i];
    }
    return m_Effective;
  }

  static const GLubyte* GL_APIENTRY GetString(GLenum name) {
    ContextReport& r = *Current();
    const std::optional<std::string>* text = name == GL_VENDOR     ? &r.vendor
                                             : name == GL_RENDERER ? &r.renderer
                                             : name == GL_VERSION  ? &r.version
                                                                   : nullptr;
    if (text && *text) return reinterpret_cast<const GLubyte*>((*text)->c_str());
    if (name == GL_EXTENSIONS) {
      r.Effective();
      return reinterpret_cast<const GLubyte*>(r.m_Joined.c_str());
    }
    return RealGetString()(name);
  }
  static const GLubyte* GL_APIENTRY GetStringi(GLenum name, GLuint index) {
    ContextReport& r = *Current();
    if (name != GL_EXTENSIONS) return RealGetStringi()(name, index);
    const auto& list = r.Effective();
    return index < list.size() ? reinterpret_cast<const GLubyte*>(list[index].c_str()) : nullptr;
  }
  static void GL_APIENTRY GetIntegerv(GLenum name, GLint* value) {
    ContextReport& r = *Current();
    auto it = r.integers.find(name);
    if (it != r.integers.end()) {
      *value = it->second;
    } else if (name == GL_NUM_EXTENSIONS) {
      *value = GLint(r.Effective().size());
    } else {
      RealGetIntegerv()(name, value);
    }
  }
  static void* Core(const char* name, void*) {
    void* real = EGLGetCoreProcAddress(name);
    if (std::strcmp(name, "glGetString") == 0) {
      RealGetString() = reinterpret_cast<GetStringFn>(real);
      return reinterpret_cast<void*>(&GetString);
    }
    if (std::strcmp(name, "glGetStringi") == 0) {
      RealGetStringi() = reinterpret_cast<GetStringiFn>(real);
      return reinterpret_cast<void*>(&GetStringi);
    }
    if (std::strcmp(name, "glGetIntegerv") == 0) {
      RealGetIntegerv() = reinterpret_cast<GetIntegervFn>(real);
      return reinterpret_cast<void*>(&GetIntegerv);
    }
    return real;
  }
  static void* Extension(const char* name, void*) {
    Current()->askedExtensionNames.push_back(name);
    return EGLGetExtensionProcAddress(name);
  }

  bool m_Built = false;
  std::vector<std::string> m_Effective;
  std::string m_Joined;
};

// -- The recording GL double ----------------------------------------------------------------

struct GLCall {
  std::string name;
  std::vector<int64_t> args;  // integers and enums as they are, pointers as addresses
  std::vector<double> real;   // every argument as a floating-point value (0 for pointers)
  int64_t Arg(size_t i) const { return i < args.size() ? args[i] : 0; }
};

class RecordingGL {
 public:
  using Handler = std::function<int64_t(const GLCall&)>;

  RecordingGL() {
    Current() = this;
    strings[GL_VENDOR] = "Recording";
    strings[GL_RENDERER] = "Recording GL";
    strings[GL_VERSION] = "OpenGL ES 3.2 Recording";
    integers[GL_MAJOR_VERSION] = 3;
    integers[GL_MINOR_VERSION] = 2;
    integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 32;
    integers[GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS] = 16;
    integers[GL_MAX_TEXTURE_SIZE] = 8192;
    integers[GL_MAX_CUBE_MAP_TEXTURE_SIZE] = 8192;
    integers[GL_MAX_RENDERBUFFER_SIZE] = 8192;
    integers[GL_MAX_SAMPLES] = 4;
    integers[GL_MAX_COLOR_ATTACHMENTS] = 8;
    integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 72;
    integers[GL_MAX_UNIFORM_BLOCK_SIZE] = 65536;
    integers[GL_MAX_TRANSFORM_FEEDBACK_BUFFERS] = 4;
    integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 32;
    integers[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 8;
    integers[GL_MAX_VERTEX_UNIFORM_COMPONENTS] = 1024;
    integers[GL_MAX_VERTEX_UNIFORM_VECTORS] = 256;
    framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
  }
  ~RecordingGL() {
    if (Current() == this) Current() = nullptr;
  }
  RecordingGL(const RecordingGL&) = delete;
  RecordingGL& operator=(const RecordingGL&) = delete;

  static RecordingGL*& Current() {
    static RecordingGL* current = nullptr;
    return current;
  }

  /// The resolver that answers the double's functions.
  GLProcResolver Resolver() {
    GLProcResolver resolver;
    resolver.core = &ResolveCore;
    resolver.extension = &ResolveExtension;
    resolver.user = this;
    return resolver;
  }

  // What the double answers.
  std::map<GLenum, std::string> strings;
  std::vector<std::string> extensions;
  std::map<GLenum, GLint> integers;
  GLenum framebufferStatus;
  std::map<std::pair<GLenum, GLenum>, GLint> attachmentParameters;  // (attachment, pname)
  std::map<GLenum, GLint> internalFormatAnswers;                     // pname -> value
  std::map<GLenum, GLint> texParameterAnswers;                       // pname -> value
  std::map<std::string, Handler> handlers;                           // overrides by name
  /// Names the core resolver leaves unresolved (a driver without them).
  std::set<std::string> missing;

  // What was called.
  std::vector<GLCall> calls;

  void Clear() { calls.clear(); }
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (const GLCall& c : calls) n += c.name == name;
    return n;
  }
  std::vector<GLCall> Calls(const std::string& name) const {
    std::vector<GLCall> found;
    for (const GLCall& c : calls)
      if (c.name == name) found.push_back(c);
    return found;
  }
  const GLCall* Last(const std::string& name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }

  int64_t Dispatch(const GLCall& call) {
    calls.push_back(call);
    auto custom = handlers.find(call.name);
    if (custom != handlers.end()) return custom->second(call);
    return Default(call);
  }

 private:
  template <class T>
  T* Ptr(const GLCall& c, size_t i) {
    return reinterpret_cast<T*>(static_cast<intptr_t>(c.Arg(i)));
  }
  void GenNames(const GLCall& c) {
    GLuint* out = Ptr<GLuint>(c, 1);
    for (int64_t i = 0; i < c.Arg(0); ++i) out[i] = m_NextName++;
  }
  int64_t Default(const GLCall& c) {
    const std::string& n = c.name;
    if (n == "glGenTextures" || n == "glGenBuffers" || n == "glGenFramebuffers" || n == "glGenRenderbuffers" ||
        n == "glGenSamplers" || n == "glGenVertexArrays" || n == "glGenQueries") {
      GenNames(c);
      return 0;
    }
    if (n == "glGetIntegerv") {
      GLenum name = GLenum(c.Arg(0));
      GLint value = 0;
      if (name == GL_NUM_EXTENSIONS) {
        value = GLint(extensions.size());
      } else if (integers.count(name)) {
        value = integers[name];
      }
      *Ptr<GLint>(c, 1) = value;
      return 0;
    }
    if (n == "glGetString") {
      GLenum name = GLenum(c.Arg(0));
      if (name == GL_EXTENSIONS) {
        m_Joined.clear();
        for (size_t i = 0; i < extensions.size(); ++i) m_Joined += (i ? " " : "") + extensions[i];
        return reinterpret_cast<intptr_t>(m_Joined.c_str());
      }
      auto it = strings.find(name);
      return it == strings.end() ? 0 : reinterpret_cast<intptr_t>(it->second.c_str());
    }
    if (n == "glGetStringi") {
      size_t index = size_t(c.Arg(1));
      return index < extensions.size() ? reinterpret_cast<intptr_t>(extensions[index].c_str()) : 0;
    }
    if (n == "glCheckFramebufferStatus") return framebufferStatus;
    if (n == "glGetFramebufferAttachmentParameteriv") {
      auto it = attachmentParameters.find({GLenum(c.Arg(1)), GLenum(c.Arg(2))});
      *Ptr<GLint>(c, 3) = it == attachmentParameters.end() ? 0 : it->second;
      return 0;
    }
    if (n == "glGetInternalformativ") {
      auto it = internalFormatAnswers.find(GLenum(c.Arg(2)));
      if (it != internalFormatAnswers.end()) *Ptr<GLint>(c, 4) = it->second;
      return 0;
    }
    if (n == "glGetTexParameteriv") {
      auto it = texParameterAnswers.find(GLenum(c.Arg(1)));
      *Ptr<GLint>(c, 2) = it == texParameterAnswers.end() ? 0 : it->second;
      return 0;
    }
    if (n == "glGetShaderPrecisionFormat") {
      GLint* range = Ptr<GLint>(c, 2);
      range[0] = range[1] = 127;
      *Ptr<GLint>(c, 3) = 23;
      return 0;
    }
    if (n == "glIsVertexArray") return GL_TRUE;
    if (n == "glFenceSync") return int64_t(++m_NextSync);
    if (n == "glClientWaitSync") return GL_ALREADY_SIGNALED;
    if (n == "glMapBufferRange" || n == "glMapBuffer") return reinterpret_cast<intptr_t>(m_MapScratch);
    if (n == "glUnmapBuffer") return GL_TRUE;
    if (n == "glCreateShader" || n == "glCreateProgram") return m_NextName++;
    return 0;
  }

  static void* ResolveCore(const char* name, void* user);
  static void* ResolveExtension(const char* name, void* user);

  GLuint m_NextName = 100;
  uint64_t m_NextSync = 0x1000;
  std::string m_Joined;
  alignas(16) uint8_t m_MapScratch[1 << 16] = {};
};

namespace gldouble {

template <class T>
int64_t ToInteger(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
  } else {
    return static_cast<int64_t>(value);
  }
}
template <class T>
double ToReal(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return 0.0;
  } else {
    return static_cast<double>(value);
  }
}
template <class R>
R FromInteger(int64_t value) {
  if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R>(static_cast<intptr_t>(value));
  } else {
    return static_cast<R>(value);
  }
}

template <const char* Name, class F>
struct Recorder;
template <const char* Name, class R, class... A>
struct Recorder<Name, R (*)(A...)> {
  static R GL_APIENTRY Call(A... args) {
    GLCall call{Name, {ToInteger(args)...}, {ToReal(args)...}};
    int64_t result = RecordingGL::Current()->Dispatch(call);
    if constexpr (!std::is_void_v<R>) return FromInteger<R>(result);
  }
};

#define VELTO_GLDOUBLE_NAME(name) inline constexpr char kName_##name[] = #name;
VELTO_GLES_ALL_SLOTS(VELTO_GLDOUBLE_NAME)

// Suffixed names the double answers, each recorded under its own name, with the slot it fills.
#define VELTO_GLDOUBLE_EXTENSIONS(X)                                                                            \
  X(glRenderbufferStorageMultisampleEXT, glRenderbufferStorageMultisample)                                    \
  X(glRenderbufferStorageMultisampleIMG, glRenderbufferStorageMultisample)                                    \
  X(glFramebufferTexture2DMultisampleEXT, glFramebufferTexture2DMultisample)                                  \
  X(glFramebufferTexture2DMultisampleIMG, glFramebufferTexture2DMultisample)                                  \
  X(glTexPageCommitmentARB, glTexPageCommitment)                                                              \
  X(glTexPageCommitmentEXT, glTexPageCommitment)                                                              \
  X(glDiscardFramebufferEXT, glInvalidateFramebuffer)                                                         \
  X(glResolveMultisampleFramebufferAPPLE, glResolveMultisampleFramebufferAPPLE)                               \
  X(glLabelObjectEXT, glLabelObjectEXT)                                                                       \
  X(glGetObjectLabelEXT, glGetObjectLabelEXT)                                                                 \
  X(glObjectLabelKHR, glObjectLabel)                                                                          \
  X(glGetObjectLabelKHR, glGetObjectLabel)                                                                    \
  X(glDebugMessageControlKHR, glDebugMessageControl)                                                          \
  X(glDebugMessageCallbackKHR, glDebugMessageCallback)                                                        \
  X(glDebugMessageInsertKHR, glDebugMessageInsert)

#define VELTO_GLDOUBLE_EXTENSION_NAME(name, slot) inline constexpr char kName_##name##_ext[] = #name;
VELTO_GLDOUBLE_EXTENSIONS(VELTO_GLDOUBLE_EXTENSION_NAME)

inline void* Lookup(const char* name, bool extension) {
  static const std::map<std::string, void*> core = {
#define VELTO_GLDOUBLE_CORE_ENTRY(name) \
  {#name, reinterpret_cast<void*>(&Recorder<kName_##name, decltype(&::name)>::Call)},
      VELTO_GLES_ALL_SLOTS(VELTO_GLDOUBLE_CORE_ENTRY)
#undef VELTO_GLDOUBLE_CORE_ENTRY
  };
  static const std::map<std::string, void*> suffixed = {
#define VELTO_GLDOUBLE_EXTENSION_ENTRY(name, slot) \
  {#name, reinterpret_cast<void*>(&Recorder<kName_##name##_ext, decltype(&::slot)>::Call)},
      VELTO_GLDOUBLE_EXTENSIONS(VELTO_GLDOUBLE_EXTENSION_ENTRY)
#undef VELTO_GLDOUBLE_EXTENSION_ENTRY
  };
  const auto& table = extension ? suffixed : core;
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace gldouble

inline void* RecordingGL::ResolveCore(const char* name, void* user) {
  auto* self = static_cast<RecordingGL*>(user);
  if (self->missing.count(name)) return nullptr;
  return gldouble::Lookup(name, false);
}

inline void* RecordingGL::ResolveExtension(const char* name, void* user) {
  auto* self = static_cast<RecordingGL*>(user);
  if (self->missing.count(name)) return nullptr;
  return gldouble::Lookup(name, true);
}

// -- Fixtures ---------------------------------------------------------------------------------

/// An ApiGLES over the recording double with caller-chosen capabilities: the entry points
/// are loaded, the translation tables built and the state reset, without the capability
/// setup (which the test sets instead).
struct RecordedApi {
  RecordingGL gl;
  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;

  RecordedApi() {
    api.SetCapabilityRecords(&caps, &gles);
    api.SetProcResolver(gl.Resolver());
    caps.maxTextureUnits = caps.maxTextureBindings = caps.maxTextureImageUnits = 8;
    caps.maxVertexAttributes = 11;
    caps.hasTwoSidedStencil = caps.hasStencil = true;
    caps.hasInstancing = true;
    caps.maxSamples = 4;
    caps.hasMultisample = true;
    caps.maxMRTs = 8;
    gles.hasMultisampleResolve = true;
    gles.hasBlitFramebuffer = true;
    gles.hasCopyBuffer = true;
    gles.genericBufferTarget = kGLBufferCopyWrite;
    gles.hasTextureStorage = true;
    gles.hasInvalidateFramebuffer = true;
    gles.hasDrawBuffers = true;
    gles.framebufferTargetForAttach = GL_FRAMEBUFFER;
  }
  /// Loads the entry points for the level and builds the tables from the current records.
  void Load(int level = kGLESLevelES31AEP) {
    caps.glesLevel = level;
    api.SetLevel(level);
    api.LoadGLEntryPoints(level);
    InitTranslationTables(api.Translation(), caps, gles, level);
  }
  /// Load, then the full state reset, then forgets the reset's calls.
  void LoadAndReset(int level = kGLESLevelES31AEP) {
    Load(level);
    api.ResetState(nullptr);
    gl.Clear();
  }
};

/// A real context for the test; skipped when the machine cannot open an EGL display.
class GLESContextTest : public ::testing::Test {
 protected:
  virtual EGLClientAPI ContextAPI() const { return EGLClientAPI::kOpenGLES; }

  void SetUp() override {
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    RegisterEGLPlatformForGLES();
    const bool desktop = ContextAPI() == EGLClientAPI::kOpenGLDesktop;
    m_Context = EGLGraphicsContext::Create(ContextAPI(), desktop ? 3 : 3, desktop ? 2 : 0);
    ASSERT_NE(m_Context, nullptr) << quiet.Text();
    ASSERT_TRUE(m_Context->MakeCurrent());
    CreateTextureIdMap();
  }
  void TearDown() override {
    DestroyTextureIdMap();
    EGLGraphicsContext::Destroy(m_Context);
    m_Context = nullptr;
  }

  /// A fresh ApiGLES initialised at the level over local capability records, its console
  /// lines captured into `lines` when given.
  void InitApi(ApiGLES& api, int& level, GpuCapabilities& caps, GpuCapabilitiesGLES& gles,
               ContextReport* report = nullptr, std::string* lines = nullptr) {
    LogCapture capture;
    api.SetCapabilityRecords(&caps, &gles);
    if (report) api.SetProcResolver(report->Resolver());
    api.Init(level);
    if (lines) *lines = capture.Text();
  }

  /// The default level of the fixture's context: ES 3.1 with the extension pack, or 4.5.
  int DefaultLevel() const {
    return ContextAPI() == EGLClientAPI::kOpenGLDesktop ? kGLESLevelGL45 : kGLESLevelES31AEP;
  }

  EGLGraphicsContext* m_Context = nullptr;
};

class GLDesktopContextTest : public GLESContextTest {
 protected:
  EGLClientAPI ContextAPI() const override { return EGLClientAPI::kOpenGLDesktop; }
};

/// A context test with an initialised ApiGLES, the services and the context states.
class GLESDeviceTest : public GLESContextTest {
 protected:
  void SetUp() override {
    GLESContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int level = DefaultLevel();
    InitApi(api, level, caps, gles);
    SetCurrentApiGLES(&api);
  }
  void TearDown() override {
    if (GetCurrentApiGLES() == &api) SetCurrentApiGLES(nullptr);
    GLESContextTest::TearDown();
  }

  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
};

/// Reads back an RGBA8 region of the bound read framebuffer.
inline std::vector<uint8_t> ReadRGBA8(ApiGLES& api, int x, int y, int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xCD);
  api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

/// Whether every pixel of an RGBA8 read-back equals the colour.
inline bool AllPixelsAre(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    if (pixels[i] != r || pixels[i + 1] != g || pixels[i + 2] != b || pixels[i + 3] != a) return false;
  return !pixels.empty();
}

/// A context with the API at the fixture's level, the context states and device state current,
/// and a 64x64 RGBA8 render target bound for drawing with a matching viewport.
class GLESTargetTest : public GLESContextTest {
 protected:
  virtual int Level() const { return DefaultLevel(); }

  void SetUp() override {
    GLESContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int level = Level();
    InitApi(api, level, caps, gles);
    SetCurrentApiGLES(&api);
    services = new GLESDeviceServices(api);
    states = new ContextStatesGLES(api, *services);
    states->Activate(EngineGetCurrentGLContext());
    state = new DeviceStateGLES(api);
    InitDeviceState(*state, states, *services);
    target = CreateTexture(api, kTexDim2D, 3, 1, 64, 64, 1);
    framebuffer = api.GenFramebuffer();
    api.BindFramebuffer(0, framebuffer);
    api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    api.gl.glViewport(0, 0, 64, 64);
  }
  /// Derived fixtures release their GL objects first, then call this.
  void TearDown() override {
    if (state) {
      api.BindFramebuffer(0, 0);
      api.DeleteFramebuffer(framebuffer, 0);
      DeleteTexture(api, target);
      DeleteDefaultSamplers(*state);
      delete state;
      delete states;
      delete services;
      state = nullptr;
    }
    if (GetCurrentApiGLES() == &api) SetCurrentApiGLES(nullptr);
    GLESContextTest::TearDown();
  }
  bool Ready() const { return state != nullptr; }
  void ClearTarget(float r, float g, float b, float a) {
    const float color[4] = {r, g, b, a};
    api.ClearTarget(GL_COLOR_BUFFER_BIT, color, 1.0f, 0);
  }
  std::vector<uint8_t> ReadTarget() {
    api.BindFramebuffer(1, framebuffer);
    std::vector<uint8_t> pixels = ReadRGBA8(api, 0, 0, 64, 64);
    api.BindFramebuffer(1, 0);
    return pixels;
  }

  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
  GLESDeviceServices* services = nullptr;
  ContextStatesGLES* states = nullptr;
  DeviceStateGLES* state = nullptr;
  GLuint target = 0;
  GLuint framebuffer = 0;
};

/// The OpenGL ES device made by its factory over the EGL platform on a 64x64 screen; skipped
/// when the machine cannot open an EGL display.
class GfxDeviceGLESFixture : public ::testing::Test {
 protected:
  virtual int32_t Renderer() const { return kRendererOpenGLES3; }

  void SetUp() override {
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    RegisterEGLPlatformForGLES();
    EGLSetMainScreenSize(64, 64);
    CreateTextureIdMap();
    device = CreateGfxDeviceGLES(Renderer());
    ASSERT_NE(device, nullptr) << quiet.Text();
    startLog = quiet.Text();
  }
  /// Derived fixtures release what they made on the device first, then call this.
  void TearDown() override {
    if (device) {
      DeleteWithLabel(device, kMemGfxDevice);
      device = nullptr;
      EGLShutdownMainDisplay();
    }
    DestroyTextureIdMap();
  }

  GfxDeviceGLES* device = nullptr;
  std::string startLog;  // what the device printed at start-up
};
