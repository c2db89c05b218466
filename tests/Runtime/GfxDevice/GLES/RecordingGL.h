#pragma once
// The recording GL double: a GL that records every call and answers with set values, for
// what Mesa lacks and for counting the calls the state caches skip; and RecordedApi, an
// ApiGLES over it.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

struct GLCall {
  std::string name;
  std::vector<int64_t> args;  // integers and enums as they are, pointers as addresses
  std::vector<double> real;   // every argument as a floating-point value (0 for pointers)
  int64_t Arg(size_t i) const { return i < args.size() ? args[i] : 0; }
};

class RecordingGL {
 public:
  using Handler = std::function<int64_t(const GLCall&)>;

  RecordingGL();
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
  std::map<GLenum, GLint> internalFormatAnswers;                    // pname -> value
  std::map<GLenum, GLint> texParameterAnswers;                      // pname -> value
  std::map<std::string, Handler> handlers;                          // overrides by name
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
  void GenNames(const GLCall& c);
  int64_t Default(const GLCall& c);

  static void* ResolveCore(const char* name, void* user);
  static void* ResolveExtension(const char* name, void* user);

  GLuint m_NextName = 100;
  uint64_t m_NextSync = 0x1000;
  std::string m_Joined;
  alignas(16) uint8_t m_MapScratch[1 << 16] = {};
};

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
