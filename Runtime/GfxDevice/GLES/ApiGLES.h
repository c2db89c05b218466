#pragma once
// The one object through which the OpenGL ES device calls GL: the entry-point table, the
// translation tables, the debug output, and the caches that skip redundant state calls.
// A process-wide pointer names the ApiGLES in use; the texture, buffer and framebuffer code
// reaches GL through it. Used by one thread at a time: the one that owns the device.

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/GfxDevice/GLES/FrameRepeatGLES.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESTranslation.h"

struct GpuCapabilities;
struct GpuCapabilitiesGLES;
class ContextStatesGLES;

/// A GL name that was deleted.
constexpr GLuint kGLNameDeleted = 0xFFFFFFFFu;

constexpr int kGLESMaxTextureUnits = 32;
constexpr int kGLESMaxVertexAttributes = 11;
constexpr int kGLESMaxUniformBufferBindings = 64;
constexpr int kGLESMaxTransformFeedbackBindings = 4;
constexpr int kGLESMaxShaderStorageBindings = 24;
constexpr int kGLESMaxAtomicCounterBindings = 8;

/// Finds GL functions by name: `core` for names every context of the API has, `extension`
/// only for names whose extension the context advertises.
struct GLProcResolver {
  void* (*core)(const char* name, void* user) = nullptr;
  void* (*extension)(const char* name, void* user) = nullptr;
  void* user = nullptr;
};
/// The resolver over the platform's functions (GLESPlatformServices.h).
GLProcResolver GetPlatformGLProcResolver();

/// What the debug callback gets as its user parameter: the owner and the GL call in progress.
struct GLESDebugCallSite {
  const class ApiGLES* owner = nullptr;
  const char* function = nullptr;
  const char* file = nullptr;
  long line = 0;
};

/// The framebuffer's bit depths, as QueryFramebufferBits reads them.
struct GLESFramebufferBits {
  GLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
  GLint samples = 0, sampleBuffers = 0, coverageSamples = 0, coverageBuffers = 0;
};

class ApiGLES {
 public:
  ApiGLES();
  ~ApiGLES();
  ApiGLES(const ApiGLES&) = delete;
  ApiGLES& operator=(const ApiGLES&) = delete;

  // --- Initialisation ----------------------------------------------------------------------------

  /// Makes this the current object and runs, in order: the entry-point loading, the
  /// capability setup (which may lower a desktop level), the translation tables, the
  /// bind-buffer wrapper when asked, the render-texture format tests and the debug output
  /// when enabled. Fills the process's capability records unless others were given with
  /// SetCapabilityRecords.
  void Init(int& level);
  /// Where Init looks entry points up (the platform's resolver by default).
  void SetProcResolver(const GLProcResolver& resolver) { m_Resolver = resolver; }
  /// The records the capability setup fills and every setter reads.
  void SetCapabilityRecords(GpuCapabilities* caps, GpuCapabilitiesGLES* gles);
  GpuCapabilities& Caps() const { return *m_Caps; }
  GpuCapabilitiesGLES& GLES() const { return *m_GLES; }
  int GetLevel() const { return m_Level; }
  void SetLevel(int level) { m_Level = level; }

  /// Fills the entry-point table for the level: core names first, then the remaining slots
  /// from suffixed names, each only while its extension is advertised.
  void LoadGLEntryPoints(int level);
  /// Installs the table's glBindBuffer wrapper that rebinds the array buffer after every
  /// element-array bind.
  void InstallBindBufferWrapper();
  /// Puts the frame repeat check in front of the table (FrameRepeatGLES.h); the device does,
  /// once the table is complete.
  void InstallFrameRepeat() { m_FrameRepeat.Install(gl); }
  FrameRepeatGLES& FrameRepeat() { return m_FrameRepeat; }

  // --- Queries -----------------------------------------------------------------------------------

  /// Whole-name test against the context's extensions; false for every name with the
  /// "no-extensions" switch.
  bool HasGLExtension(const char* name) const;
  /// ES 2.0: the driver's extension string; other levels: every name, each after a blank.
  CoreString GetGLExtensionsString() const;
  /// GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS for index 0 to 3 ("" when none).
  const char* GetGLString(int index) const;
  GLint GetInteger(GLenum name) const;

  // --- Debug output and labels -------------------------------------------------------------------

  void InstallDebugOutput();
  static void GL_APIENTRY DebugOutputCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                              const GLchar* message, const void* userParam);
  void InsertDebugMarker(const char* text);
  /// Length 0 means a terminated text.
  void SetObjectLabel(GLESObjectKind kind, GLuint name, GLsizei length, const char* text);
  void GetObjectLabel(GLESObjectKind kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text);
  GLESDebugCallSite& GetCallSite() { return *m_CallSite; }

  // --- Translation -------------------------------------------------------------------------------

  const GLESTranslation& Translation() const { return *m_Translation; }
  GLESTranslation& Translation() { return *m_Translation; }
  GLenum GetTextureTarget(int dimension) const;
  GLenum GetFramebufferTarget(int which) const { return m_Translation->framebufferTarget[which]; }
  GLenum GetBufferTarget(GLESBufferTarget target) const { return m_Translation->bufferTarget[target]; }
  const GLESFormatEntry& GetFormat(int entry) const { return m_Translation->formats[entry]; }
  /// The target a data operation binds a buffer of `asked` target to (Mali binds each
  /// buffer to its own target; elsewhere data goes through the generic target).
  GLESBufferTarget ResolveDataTarget(GLESBufferTarget asked) const;

  // --- Cached state setters ----------------------------------------------------------------------

  bool IsCachingEnabled() const { return m_CachingEnabled; }
  void Enable(GLESCapability capability);
  void Disable(GLESCapability capability);
  void SetCapability(GLESCapability capability, bool enabled) { enabled ? Enable(capability) : Disable(capability); }
  bool IsCapabilityEnabled(GLESCapability capability) const { return (m_EnabledCaps >> capability) & 1; }

  /// which 0 draw, 1 read. Binding GL_FRAMEBUFFER (no separate targets) sets both.
  void BindFramebuffer(int which, GLuint name);
  GLuint GetBoundFramebuffer(int which) const { return m_Framebuffers[which]; }

  void BindBuffer(GLESBufferTarget target, GLuint name);
  GLuint GetBoundBuffer(GLESBufferTarget target) const { return m_Buffers[target]; }
  void UnbindBuffer(GLESBufferTarget target);
  /// Also marks the vertex state dirty (the element-array binding is vertex-array state).
  void BindElementArrayBuffer(GLuint name);
  void BindDrawIndirectBuffer(GLuint name);
  void BindUniformBufferBase(int index, GLuint name);
  void BindTransformFeedbackBufferBase(int index, GLuint name);
  void BindShaderStorageBufferBase(int index, GLuint name);
  void BindAtomicCounterBufferBase(int index, GLuint name);
  GLuint GetUniformBufferBase(int index) const { return m_UniformBases[index]; }
  /// True once after any element-array bind; the vertex setup then re-checks its bindings.
  bool ConsumeVertexStateDirty() {
    bool dirty = m_VertexStateDirty;
    m_VertexStateDirty = false;
    return dirty;
  }

  void ActiveTexture(int unit);
  int GetActiveTextureUnit() const { return m_ActiveUnit; }
  /// Binds on the active unit.
  void BindTexture(GLuint name, int dimension);
  void BindTextureOnUnit(int unit, GLuint name, int dimension);
  GLuint GetBoundTexture(int unit) const { return m_TextureUnits[unit].texture; }
  int GetBoundTextureDimension(int unit) const { return m_TextureUnits[unit].dimension; }
  void BindSampler(int unit, GLuint sampler);

  void UseProgram(GLuint program, bool hasTessellation = false);
  GLuint GetCurrentProgram() const { return m_Program; }
  /// After the current program was deleted behind the cache.
  void ForgetCurrentProgram() {
    m_Program = 0;
    m_ProgramHasTessellation = false;
  }

  void BindVertexArray(GLuint name);
  GLuint GetBoundVertexArray() const { return m_VertexArray; }

  /// Enables the array and, when the attribute changed, binds the buffer to GL_ARRAY_BUFFER
  /// and sets the pointer (kind 0 float, 1 normalised, 2 integer).
  void SetVertexAttribute(int index, GLuint buffer, int kind, int componentCount, int componentType, GLsizei stride,
                          uintptr_t offset);
  void DisableVertexAttribute(int index);
  uint32_t GetEnabledVertexAttributes() const { return m_VertexAttribMask; }

  void SetPatchVertices(int count);
  /// Skipped when the same object and reference were applied last.
  void SetStencilState(const DeviceStencilStateGLES* state, int reference);
  /// After the stencil state was changed behind the cache.
  void ForgetStencilState() {
    m_StencilState = nullptr;
    m_StencilReference = -1;
  }
  /// 0 off, 1 front, 2 back; other values change nothing.
  void SetCullMode(int mode);
  void SetWireframe(bool on);

  // --- Uncached operations -----------------------------------------------------------------------

  GLuint GenFramebuffer();
  /// Rebinds `replacement` (0 when equal to the name) where the name is bound, deletes it and
  /// sets it to kGLNameDeleted; 0 and kGLNameDeleted are ignored.
  void DeleteFramebuffer(GLuint& name, GLuint replacement);
  void SetDrawBuffers(int count, const GLenum* buffers);
  void DrawArrays(int topology, int first, int count, int instances);
  void DrawElements(int topology, uintptr_t firstIndexByte, int count, int baseVertex, int instances);
  void DrawArraysIndirect(int topology, uintptr_t bufferOffset);
  void DrawWithTransformFeedback(int topology, int vertexCount);
  void ClearTarget(GLbitfield mask, const float color[4], float depth, int stencil);
  /// 0 glFlush, 1 glFinish.
  void SubmitCommands(int kind);
  GLESFramebufferBits QueryFramebufferBits();
  /// Unbinds the name from every cached binding that holds it, deletes it and sets it to
  /// kGLNameDeleted; 0 and kGLNameDeleted are ignored.
  void DeleteBuffer(GLuint& name);
  GLuint GenVertexArray();
  /// The name becomes 0.
  void DeleteVertexArray(GLuint& name);
  bool IsVertexArray(GLuint name);
  /// Makes the caches true again: sets every cached state to a known value with caching off,
  /// binds the context's default framebuffer and vertex array, then switches caching on.
  void ResetState(ContextStatesGLES* states);
  /// The draw mode of a topology: GL_PATCHES while a tessellation program is current.
  GLenum GetDrawMode(int topology) const;

  // --- Raw buffer operations (bound through the data-target rule) --------------------------------

  GLuint CreateGLBuffer(GLESBufferTarget target, GLsizeiptr size, const void* data, GLenum usageHint);
  void BufferData(GLESBufferTarget target, GLuint buffer, GLsizeiptr size, const void* data, GLenum usageHint);
  void BufferSubData(GLESBufferTarget target, GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
  void* MapBufferRange(GLESBufferTarget target, GLuint buffer, GLintptr offset, GLsizeiptr length, GLbitfield access);
  void UnmapBuffer(GLESBufferTarget target, GLuint buffer);
  void FlushMappedBufferRange(GLESBufferTarget target, GLuint buffer, GLintptr offset, GLsizeiptr length);
  void CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset,
                         GLsizeiptr size);
  /// Zeroes the buffer (or a range): clear-buffer when the context has it, else a mapped
  /// write; without either the contents stay.
  void ClearBuffer(GLESBufferTarget target, GLuint buffer, GLsizeiptr size);
  void ClearBufferRange(GLESBufferTarget target, GLuint buffer, GLintptr offset, GLsizeiptr size);

  // --- Shaders and programs (ApiGLESShaders.cpp) -------------------------------------------------
  // Names are in/out where a failure deletes them: a deleted name becomes kGLNameDeleted.

  /// glCreateShader of the stage's type, the one source text, glCompileShader.
  GLuint CompileShader(GLESShaderStage stage, const char* source);
  /// Prints the driver's log and the source when compiling failed, then deletes the shader.
  bool CheckShaderCompiled(GLuint& shader);
  void DeleteShader(GLuint& shader);
  /// Creates a program and attaches every non-zero shader, in stage order.
  GLuint CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry, GLuint fragment);
  GLuint CreateComputeProgram(GLuint compute);
  void LinkProgram(GLuint program);
  /// Logs the link error when linking failed, then deletes the program.
  bool CheckProgramLinked(GLuint& program);
  /// Leaves the program first when it is current.
  void DeleteProgram(GLuint& program);

  // --- The GL context this object works for ------------------------------------------------------

  void* GetContext() const { return m_Context; }
  ThreadId GetThread() const { return m_Thread; }
  /// Records the platform context current now and the calling thread.
  void RecordCurrentContext();

  /// The entry points. Null slots are functions the driver lacks; callers test the
  /// capability flags before using optional ones.
  GLESEntryPoints gl;

  /// The array buffer the bind-buffer wrapper rebinds (for the wrapper only).
  GLuint m_WrapperArrayBuffer = 0;
  decltype(&::glBindBuffer) m_WrappedBindBuffer = nullptr;

 private:
  struct TextureUnit {
    GLuint texture;
    int32_t dimension;
    GLuint sampler;
  };
  struct VertexAttribute {
    GLuint buffer;
    GLsizei stride;
    uintptr_t offset;
    uint32_t format;
  };

  void* ResolveCore(const char* name) const;
  void* ResolveExtension(const char* name) const;
  /// Bindings past the cache's size are made without caching; negative ones are ignored.
  void BindBufferBase(GLenum target, GLuint* cache, int cacheSize, int index, GLuint name);

  // Translation and debug records (owned)
  GLESTranslation* m_Translation = nullptr;
  FrameRepeatGLES m_FrameRepeat;
  GLESDebugCallSite* m_CallSite = nullptr;

  // Caches
  uint64_t m_EnabledCaps = 0;
  GLuint m_Framebuffers[2] = {0, 0};
  GLuint m_Buffers[kGLBufferTargetCount] = {};
  GLuint m_UniformBases[kGLESMaxUniformBufferBindings] = {};
  GLuint m_TransformFeedbackBases[kGLESMaxTransformFeedbackBindings] = {};
  GLuint m_ShaderStorageBases[kGLESMaxShaderStorageBindings] = {};
  GLuint m_AtomicCounterBases[kGLESMaxAtomicCounterBindings] = {};
  TextureUnit m_TextureUnits[kGLESMaxTextureUnits];
  int m_ActiveUnit = -1;
  GLuint m_Program = 0;
  bool m_ProgramHasTessellation = false;
  GLuint m_VertexArray = 0;
  uint32_t m_VertexAttribMask = 0;
  uint32_t m_VertexAttribKnown = 0;  // attributes whose enabled state the cache knows
  VertexAttribute m_VertexAttributes[kGLESMaxVertexAttributes];
  const DeviceStencilStateGLES* m_StencilState = nullptr;
  int m_StencilReference = -1;
  int m_CullMode = -1;
  int m_Wireframe = -1;
  int m_PatchVertices = -1;
  bool m_VertexStateDirty = false;

  // Context
  void* m_Context = nullptr;
  ThreadId m_Thread{};
  bool m_CachingEnabled = false;

  GpuCapabilities* m_Caps = nullptr;
  GpuCapabilitiesGLES* m_GLES = nullptr;
  int m_Level = 0;
  GLProcResolver m_Resolver;
};

/// The ApiGLES in use (set by ApiGLES::Init), or null.
ApiGLES* GetCurrentApiGLES();
void SetCurrentApiGLES(ApiGLES* api);
