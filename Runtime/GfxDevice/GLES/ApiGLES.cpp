/*
 * Builds the GL function table for the current context and answers extension, debug-output and
 * buffer-target questions on top of it. Init drives the path: the object becomes current, the
 * table is filled from core names and then suffixed ones, the capability setup settles the level,
 * and the translation tables, bind wrapper and debug output follow from those results. The order
 * matters, because extension tests already call through the table being filled and later steps
 * read capability flags. A GL bind carries no object, so the wrapper finds its ApiGLES through the
 * process-wide pointer, while the debug callback receives a call-site record as its user
 * parameter.
 */
#include "Runtime/GfxDevice/GLES/ApiGLES.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {

// Not owned and not synchronised. Init sets it, and the destructor clears it only while it still
// names the dying object.
ApiGLES* s_CurrentApi = nullptr;

// A platform without this lookup yields null, which leaves the table slot empty instead of failing
// the load.
void* PlatformCore(const char* name, void*) {
  const GLESPlatformInterface& platform = GetGLESPlatformInterface();
  return platform.getCoreProcAddress ? platform.getCoreProcAddress(name) : nullptr;
}

void* PlatformExtension(const char* name, void*) {
  const GLESPlatformInterface& platform = GetGLESPlatformInterface();
  return platform.getExtensionProcAddress ? platform.getExtensionProcAddress(name) : nullptr;
}

// Forwards every bind; after an element-array bind it rebinds the array buffer it last saw.
void GL_APIENTRY WrappedBindBuffer(GLenum target, GLuint buffer) {
  // The replaced table entry has the plain glBindBuffer signature, so the object can only come
  // from the current pointer. Without a current object or a saved driver function the call does
  // nothing.
  ApiGLES* api = GetCurrentApiGLES();
  if (!api || !api->m_WrappedBindBuffer) return;
  api->m_WrappedBindBuffer(target, buffer);
  if (target == GL_ARRAY_BUFFER) {
    // Remembered so that the next element-array bind can restore it. With array buffer 5 bound,
    // binding element buffer 9 sends 9 to the element target and then 5 to the array target again.
    api->m_WrapperArrayBuffer = buffer;
  } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
    api->m_WrappedBindBuffer(GL_ARRAY_BUFFER, api->m_WrapperArrayBuffer);
  }
}

// The three text helpers answer an empty string for unknown values, so their results can go
// straight into a %s.
const char* DebugSourceText(GLenum source) {
  switch (source) {
    case GL_DEBUG_SOURCE_API: return "OpenGL";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "Windows";
    case GL_DEBUG_SOURCE_SHADER_COMPILER: return "Shader Compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY: return "Third Party";
    case GL_DEBUG_SOURCE_APPLICATION: return "Application";
    case GL_DEBUG_SOURCE_OTHER: return "Other";
    default: return "";
  }
}

const char* DebugTypeText(GLenum type) {
  switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behavior";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behavior";
    case GL_DEBUG_TYPE_PORTABILITY: return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
    case GL_DEBUG_TYPE_OTHER: return "message";
    case GL_DEBUG_TYPE_MARKER: return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP: return "push group";
    case GL_DEBUG_TYPE_POP_GROUP: return "pop group";
    default: return "";
  }
}

const char* DebugSeverityText(GLenum severity) {
  switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH: return "high";
    case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
    case GL_DEBUG_SEVERITY_LOW: return "low";
    case GL_DEBUG_SEVERITY_NOTIFICATION: return "notification";
    default: return "";
  }
}

// A name appears in a blank-separated list as a whole word.
bool ListHasWord(const char* list, const char* name) {
  size_t length = std::strlen(name);
  // An empty name would match everywhere and advance by 0, so the loop below would never end.
  if (length == 0) return false;
  // Each hit is checked at both ends because one extension name may be the start of another.
  // Looking for GL_EXT_texture in "GL_EXT_texture_storage GL_EXT_texture", the hit at 0 is
  // followed by '_' and rejected; the search resumes at 14 and accepts the hit at 23, which ends
  // the string.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    // The test for the list start comes first, so p[-1] is never read before the first character.
    bool startsWord = p == list || p[-1] == ' ';
    bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace

GLProcResolver GetPlatformGLProcResolver() {
  GLProcResolver resolver;
  resolver.core = &PlatformCore;
  resolver.extension = &PlatformExtension;
  return resolver;
}

ApiGLES* GetCurrentApiGLES() { return s_CurrentApi; }
void SetCurrentApiGLES(ApiGLES* api) { s_CurrentApi = api; }

ApiGLES::ApiGLES() : m_Resolver(GetPlatformGLProcResolver()) {
  m_Translation = NewWithLabel<GLESTranslation>(kMemGfxDevice);
  // Zeroed because the tables are only filled in Init; a lookup before that reads 0 rather than
  // leftover memory.
  std::memset(m_Translation, 0, sizeof(GLESTranslation));
  m_CallSite = NewWithLabel<GLESDebugCallSite>(kMemGfxDevice);
  m_CallSite->owner = this;
  // Neither array has initialisers in the class, so they must be set here. Dimension -1 lies
  // outside the range GetTextureTarget accepts, so it stands for no texture dimension.
  for (TextureUnit& unit : m_TextureUnits) unit = {0, -1, 0};
  for (VertexAttribute& attribute : m_VertexAttributes) attribute = {0, 0, 0, 0};
  m_Caps = &GetGpuCapabilities();
  m_GLES = &GetGpuCapabilitiesGLES();
  RecordCurrentContext();
}

ApiGLES::~ApiGLES() {
  // Another ApiGLES may have become current since; its pointer must survive this destructor.
  if (s_CurrentApi == this) s_CurrentApi = nullptr;
  DeleteWithLabel(m_Translation, kMemGfxDevice);
  DeleteWithLabel(m_CallSite, kMemGfxDevice);
}

// Null selects the process-wide record. The records are not owned and must outlive this object;
// set them before Init, which writes into them.
void ApiGLES::SetCapabilityRecords(GpuCapabilities* caps, GpuCapabilitiesGLES* gles) {
  m_Caps = caps ? caps : &GetGpuCapabilities();
  m_GLES = gles ? gles : &GetGpuCapabilitiesGLES();
}

void ApiGLES::RecordCurrentContext() {
  m_Context = EngineGetCurrentGLContext();
  m_Thread = CurrentThreadId();
}

// `level` goes in as the requested level and comes out as the one the capability setup settled on.
void ApiGLES::Init(int& level) {
  SetCurrentApiGLES(this);
  // Repeated although the constructor did it, since the context or thread may have changed between
  // construction and Init.
  RecordCurrentContext();
  m_Caps->glesLevel = level;
  m_Level = level;
  // Must precede the capability setup, which is handed this object and needs a table to call
  // through.
  LoadGLEntryPoints(level);
  InitGLESCapabilities(*this, *m_Caps, *m_GLES, level);
  // The setup may have changed `level`. HasGLExtension picks its query by m_Level, so the member
  // has to follow before anything else runs.
  m_Level = level;
  InitTranslationTables(*m_Translation, *m_Caps, *m_GLES, level);
  // Reloading the table discards the wrapper, so it is installed after loading and only once the
  // capability flag is known.
  if (m_GLES->wrapBindBuffer) InstallBindBufferWrapper();
  InitRenderTextureFormatSupport(*this, *m_Caps, *m_GLES);
  if (m_GLES->hasDebugOutput) InstallDebugOutput();
}

void* ApiGLES::ResolveCore(const char* name) const {
  return m_Resolver.core ? m_Resolver.core(name, m_Resolver.user) : nullptr;
}

void* ApiGLES::ResolveExtension(const char* name) const {
  return m_Resolver.extension ? m_Resolver.extension(name, m_Resolver.user) : nullptr;
}

void ApiGLES::LoadGLEntryPoints(int level) {
  // Set before any extension test below, because HasGLExtension chooses between the single string
  // and the indexed query by it.
  m_Level = level;
  m_FrameRepeat.Detach();
  // Every slot starts null again. The fills below skip occupied slots, so without this a second
  // load would keep functions of the previous context.
  gl = GLESEntryPoints();
// The macro turns each listed name into both the slot and the lookup string. This pass also
// supplies glGetString, glGetStringi and glGetIntegerv, which the extension tests below depend on.
#define VELTO_GLES_LOAD_CORE(name) gl.name = reinterpret_cast<decltype(gl.name)>(ResolveCore(#name));
  VELTO_GLES_CORE_ENTRY_POINTS(VELTO_GLES_LOAD_CORE)
#undef VELTO_GLES_LOAD_CORE

  // The remaining slots, from suffixed names. A suffixed name is only asked for while its
  // extension is advertised: the platform lookup may answer stubs for anything else.
  auto has = [this](const char* extension) { return HasGLExtension(extension); };
  // The first non-null result wins, so the order of calls is the order of preference:
  // glPatchParameteri is taken from the core name, then OES, then EXT. A failed lookup leaves the
  // slot open for the next candidate.
  auto fill = [this](auto& slot, const char* name, bool available) {
    if (!slot && available) slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(ResolveExtension(name));
  };
  // For unsuffixed names tried outside the core list; no extension test guards them.
  auto fillCore = [this](auto& slot, const char* name) {
    if (!slot) slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(ResolveCore(name));
  };
  const bool gles = IsGLESLevelGLES(level);
  const bool desktop = IsGLESLevelDesktop(level);

  fill(gl.glPatchParameteri, "glPatchParameteriOES", has("GL_OES_tessellation_shader"));
  fill(gl.glPatchParameteri, "glPatchParameteriEXT", has("GL_EXT_tessellation_shader"));
  fill(gl.glPatchParameterfv, "glPatchParameterfvOES", has("GL_OES_tessellation_shader"));
  fill(gl.glPatchParameterfv, "glPatchParameterfvEXT", has("GL_EXT_tessellation_shader"));
  if (desktop) fillCore(gl.glBufferStorage, "glBufferStorage");
  fill(gl.glBufferStorage, "glBufferStorageEXT", has("GL_EXT_buffer_storage"));

  // Unlike the fills, this replaces a function already found under the core name. If the lookup
  // returns null the core function stays, and the IMG, APPLE and NV names below only serve a slot
  // that is still empty.
  if (has("GL_EXT_multisampled_render_to_texture") || has("GL_EXT_framebuffer_multisample")) {
    if (void* p = ResolveExtension("glRenderbufferStorageMultisampleEXT"))
      gl.glRenderbufferStorageMultisample = reinterpret_cast<decltype(gl.glRenderbufferStorageMultisample)>(p);
  }
  fill(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG",
       has("GL_IMG_multisampled_render_to_texture"));
  fill(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE",
       has("GL_APPLE_framebuffer_multisample"));
  fill(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV", has("GL_NV_framebuffer_multisample"));
  fill(gl.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT",
       has("GL_EXT_multisampled_render_to_texture"));
  fill(gl.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG",
       has("GL_IMG_multisampled_render_to_texture"));
  fill(gl.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE",
       has("GL_APPLE_framebuffer_multisample"));

  // KHR_debug functions carry the KHR suffix on OpenGL ES but are unsuffixed on desktop GL, hence
  // the two separate blocks.
  if (gles) {
    const bool khr = has("GL_KHR_debug");
    fill(gl.glDebugMessageControl, "glDebugMessageControlKHR", khr);
    fill(gl.glDebugMessageCallback, "glDebugMessageCallbackKHR", khr);
    fill(gl.glDebugMessageInsert, "glDebugMessageInsertKHR", khr);
    fill(gl.glObjectLabel, "glObjectLabelKHR", khr);
    fill(gl.glGetObjectLabel, "glGetObjectLabelKHR", khr);
    fill(gl.glPushDebugGroup, "glPushDebugGroupKHR", khr);
    fill(gl.glPopDebugGroup, "glPopDebugGroupKHR", khr);
  }
  if (desktop) {
    fillCore(gl.glDebugMessageControl, "glDebugMessageControl");
    fillCore(gl.glDebugMessageCallback, "glDebugMessageCallback");
    fillCore(gl.glDebugMessageInsert, "glDebugMessageInsert");
    fillCore(gl.glObjectLabel, "glObjectLabel");
    fillCore(gl.glGetObjectLabel, "glGetObjectLabel");
    fillCore(gl.glPushDebugGroup, "glPushDebugGroup");
    fillCore(gl.glPopDebugGroup, "glPopDebugGroup");
  }
  // Last choice for the debug functions. ARB_debug_output has only these three, so labels and
  // groups gain nothing from it.
  const bool arbDebug = has("GL_ARB_debug_output");
  fill(gl.glDebugMessageControl, "glDebugMessageControlARB", arbDebug);
  fill(gl.glDebugMessageCallback, "glDebugMessageCallbackARB", arbDebug);
  fill(gl.glDebugMessageInsert, "glDebugMessageInsertARB", arbDebug);

  fill(gl.glPushGroupMarkerEXT, "glPushGroupMarkerEXT", has("GL_EXT_debug_marker"));
  fill(gl.glPopGroupMarkerEXT, "glPopGroupMarkerEXT", has("GL_EXT_debug_marker"));
  fill(gl.glLabelObjectEXT, "glLabelObjectEXT", has("GL_EXT_debug_label"));
  fill(gl.glGetObjectLabelEXT, "glGetObjectLabelEXT", has("GL_EXT_debug_label"));

  // The timer extension brings the general query functions too, so either extension opens those,
  // while timestamps and 64-bit results need the timer one.
  const bool timer = has("GL_EXT_disjoint_timer_query");
  const bool occlusion = timer || has("GL_EXT_occlusion_query_boolean");
  fill(gl.glGenQueries, "glGenQueriesEXT", occlusion);
  fill(gl.glDeleteQueries, "glDeleteQueriesEXT", occlusion);
  fill(gl.glBeginQuery, "glBeginQueryEXT", occlusion);
  fill(gl.glEndQuery, "glEndQueryEXT", occlusion);
  fill(gl.glQueryCounter, "glQueryCounterEXT", timer);
  fill(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT", timer);
  fill(gl.glGetQueryObjectuiv, "glGetQueryObjectuivEXT", occlusion);
  fill(gl.glQueryCounter, "glQueryCounterNV", has("GL_NV_timer_query"));
  fill(gl.glGetQueryObjectui64v, "glGetQueryObjectui64vNV", has("GL_NV_timer_query"));

  const bool texture3D = has("GL_OES_texture_3D");
  fill(gl.glTexImage3D, "glTexImage3DOES", texture3D);
  fill(gl.glTexSubImage3D, "glTexSubImage3DOES", texture3D);
  const bool vao = has("GL_OES_vertex_array_object");
  fill(gl.glBindVertexArray, "glBindVertexArrayOES", vao);
  fill(gl.glDeleteVertexArrays, "glDeleteVertexArraysOES", vao);
  fill(gl.glGenVertexArrays, "glGenVertexArraysOES", vao);
  fill(gl.glGenQueries, "glGenQueriesEXT", timer);
  // The advertised EXT extension settles the choice: the NV name is not tried even if the EXT
  // lookup fails.
  if (has("GL_EXT_draw_buffers")) {
    fill(gl.glDrawBuffers, "glDrawBuffersEXT", true);
  } else {
    fill(gl.glDrawBuffers, "glDrawBuffersNV", has("GL_NV_draw_buffers"));
  }
  fill(gl.glReadBuffer, "glReadBufferNV", has("GL_NV_read_buffer"));
  fill(gl.glBlitFramebuffer, "glBlitFramebufferNV", has("GL_NV_framebuffer_blit"));
  // glDiscardFramebufferEXT takes the same target, count and attachment list as
  // glInvalidateFramebuffer, which is why it can fill that slot.
  fill(gl.glInvalidateFramebuffer, "glDiscardFramebufferEXT", has("GL_EXT_discard_framebuffer"));
  // A mapped range also needs an unmap function. The OES one is preferred when its extension is
  // advertised, otherwise the EXT one is used.
  if (has("GL_EXT_map_buffer_range")) {
    fill(gl.glMapBufferRange, "glMapBufferRangeEXT", true);
    fill(gl.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", true);
    fill(gl.glUnmapBuffer, "glUnmapBufferOES", has("GL_OES_mapbuffer"));
    fill(gl.glUnmapBuffer, "glUnmapBufferEXT", true);
  }
  if (has("GL_OES_mapbuffer")) {
    fill(gl.glMapBuffer, "glMapBufferOES", true);
    fill(gl.glUnmapBuffer, "glUnmapBufferOES", true);
  }
  const bool programBinary = has("GL_OES_get_program_binary");
  fill(gl.glGetProgramBinary, "glGetProgramBinaryOES", programBinary);
  fill(gl.glProgramBinary, "glProgramBinaryOES", programBinary);
  // One branch only, so that both base-vertex functions come from the same extension.
  if (has("GL_OES_draw_elements_base_vertex")) {
    fill(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES", true);
    fill(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES", true);
  } else if (has("GL_EXT_draw_elements_base_vertex")) {
    fill(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT", true);
    fill(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT", true);
  }
  if (has("GL_ARB_sparse_texture")) {
    fill(gl.glTexPageCommitment, "glTexPageCommitmentARB", true);
  } else {
    fill(gl.glTexPageCommitment, "glTexPageCommitmentEXT", has("GL_EXT_sparse_texture"));
  }
  const bool textureStorage = has("GL_EXT_texture_storage");
  fill(gl.glTexStorage2D, "glTexStorage2DEXT", textureStorage);
  fill(gl.glTexStorage3D, "glTexStorage3DEXT", textureStorage);
  if (has("GL_KHR_blend_equation_advanced")) {
    fill(gl.glBlendBarrier, "glBlendBarrierKHR", true);
  } else {
    fill(gl.glBlendBarrier, "glBlendBarrierNV", has("GL_NV_blend_equation_advanced"));
  }
}

void ApiGLES::InstallBindBufferWrapper() {
  // A second install would save the wrapper as the driver function, and every bind would then call
  // itself without end.
  if (!gl.glBindBuffer || gl.glBindBuffer == &WrappedBindBuffer) return;
  m_WrappedBindBuffer = gl.glBindBuffer;
  m_WrapperArrayBuffer = 0;
  gl.glBindBuffer = &WrappedBindBuffer;
}

bool ApiGLES::HasGLExtension(const char* name) const {
  // With the switch set, every suffixed fill in LoadGLEntryPoints is skipped too, leaving only
  // what core names supplied.
  if (!name || HasCommandLineArgument("no-extensions")) return false;
  // ES 2.0 has no indexed query, and desktop core profiles dropped the single string, so the level
  // decides which one is asked.
  if (m_Level == kGLESLevelES2) {
    const char* list = gl.glGetString ? reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS)) : nullptr;
    return list && ListHasWord(list, name);
  }
  if (!gl.glGetStringi) return false;
  // GetInteger gives 0 when it has no function to call, and the loop then finds nothing.
  GLint count = GetInteger(GL_NUM_EXTENSIONS);
  for (GLint i = 0; i < count; ++i) {
    const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (extension && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

CoreString ApiGLES::GetGLExtensionsString() const {
  CoreString result;
  if (m_Level == kGLESLevelES2) {
    // Index 3 is GL_EXTENSIONS.
    result = GetGLString(3);
    return result;
  }
  if (!gl.glGetStringi) return result;
  GLint count = GetInteger(GL_NUM_EXTENSIONS);
  for (GLint i = 0; i < count; ++i) {
    const char* extension = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    // The blank comes before each name, so two extensions A and B give " A B" with a leading
    // blank.
    result += " ";
    if (extension) result += extension;
  }
  return result;
}

const char* ApiGLES::GetGLString(int index) const {
  if (!gl.glGetString || index < 0 || index > 3) return "";
  // The four enums are consecutive, from GL_VENDOR at 0x1F00 to GL_EXTENSIONS at 0x1F03, so the
  // index can simply be added; the range check above keeps it within them.
  const char* text = reinterpret_cast<const char*>(gl.glGetString(static_cast<GLenum>(GL_VENDOR + index)));
  return text ? text : "";
}

// Only for names with a single value: glGetIntegerv writes as many integers as the name has, and
// there is room for one. The result is 0 if the function is missing or the query fails.
GLint ApiGLES::GetInteger(GLenum name) const {
  GLint value = 0;
  if (gl.glGetIntegerv) gl.glGetIntegerv(name, &value);
  return value;
}

void ApiGLES::InstallDebugOutput() {
  if (!gl.glDebugMessageCallback || !gl.glDebugMessageControl) return;
  const bool khr = m_GLES->hasKhrDebug;
  // The general debug switch belongs to KHR_debug; ARB_debug_output only has the synchronous one.
  if (khr) Enable(kGLCapDebugOutput);
  // Synchronous messages arrive inside the GL call that caused them, on the same thread, so the
  // call-site record still describes that call.
  Enable(kGLCapDebugOutputSynchronous);
  *m_CallSite = GLESDebugCallSite();
  // The reset cleared the owner, which the callback needs for its Tegra test.
  m_CallSite->owner = this;
  gl.glDebugMessageCallback(&ApiGLES::DebugOutputCallback, m_CallSite);
  // Later rules override earlier ones, so everything is switched on first and the noisy groups are
  // muted afterwards.
  gl.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_FALSE);
  if (khr) {
    const GLenum types[3] = {GL_DEBUG_TYPE_OTHER, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_TYPE_POP_GROUP};
    for (GLenum type : types)
      gl.glDebugMessageControl(GL_DONT_CARE, type, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
  }
}

void GL_APIENTRY ApiGLES::DebugOutputCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
                                              const GLchar* message, const void* userParam) {
  const GLESDebugCallSite* site = static_cast<const GLESDebugCallSite*>(userParam);
  // Null texts become empty strings, since both strcmp and %s need a real string.
  const char* function = site && site->function ? site->function : "";
  const char* file = site && site->file ? site->file : "";
  long line = site ? site->line : 0;
  // Drops this one message id on Tegra while the recorded call is glClear; the same id from
  // another call is still logged.
  if (id == 131222 && site && site->owner && site->owner->GLES().isTegra && std::strcmp(function, "glClear") == 0)
    return;
  PrintLog("OPENGL DEBUG: %s: %s(%s) %d: %s (%s:%ld, %s)\n", DebugSourceText(source), DebugTypeText(type),
           DebugSeverityText(severity), static_cast<int>(id), message ? message : "", file, line, function);
}

void ApiGLES::InsertDebugMarker(const char* text) {
  if (!m_GLES->hasDebugOutput || !gl.glDebugMessageInsert || !text) return;
  // Both severities are ones InstallDebugOutput mutes for GL_DEBUG_TYPE_OTHER, so markers do not
  // come back through the callback into the log.
  GLenum severity = m_GLES->hasKhrDebug ? GL_DEBUG_SEVERITY_NOTIFICATION : GL_DEBUG_SEVERITY_LOW;
  gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, severity, -1, text);
}

void ApiGLES::SetObjectLabel(GLESObjectKind kind, GLuint name, GLsizei length, const char* text) {
  if (!m_GLES->hasDebugLabel || !text || kind < 0 || kind >= kGLObjectKindCount) return;
  // Filled by InitTranslationTables, so labels depend on Init having run.
  GLenum glKind = m_Translation->objectLabelKind[kind];
  if (m_GLES->hasKhrDebug) {
    // KHR_debug marks a terminated text by a negative length, EXT_debug_label by 0. A length of 0
    // therefore becomes -1 here and is passed unchanged below; a length of 5 stays 5 in both.
    if (gl.glObjectLabel) gl.glObjectLabel(glKind, name, length == 0 ? -1 : length, text);
  } else if (gl.glLabelObjectEXT) {
    gl.glLabelObjectEXT(glKind, name, length, text);
  }
}

void ApiGLES::GetObjectLabel(GLESObjectKind kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text) {
  // The outputs are emptied first, so every early return leaves the caller with a zero length and
  // an empty text.
  if (length) *length = 0;
  if (text && bufferSize > 0) text[0] = '\0';
  if (!m_GLES->hasDebugLabel || kind < 0 || kind >= kGLObjectKindCount) return;
  GLenum glKind = m_Translation->objectLabelKind[kind];
  if (m_GLES->hasKhrDebug) {
    if (gl.glGetObjectLabel) gl.glGetObjectLabel(glKind, name, bufferSize, length, text);
  } else if (gl.glGetObjectLabelEXT) {
    gl.glGetObjectLabelEXT(glKind, name, bufferSize, length, text);
  }
}

GLenum ApiGLES::GetTextureTarget(int dimension) const {
  // The check keeps the index inside the table; kTexDimCube is the last dimension accepted.
  if (dimension < 0 || dimension > kTexDimCube) return kGLInvalidEnum;
  return m_Translation->textureTarget[dimension];
}

GLESBufferTarget ApiGLES::ResolveDataTarget(GLESBufferTarget asked) const {
  if (m_GLES->bindBuffersToOwnTarget) return asked;
  // The element-array binding is part of the bound vertex array, so uploading through the
  // copy-write target leaves that vertex array's index buffer alone. Without copy buffers the
  // element target itself is used.
  if (asked == kGLBufferElementArray) return m_GLES->hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferElementArray;
  // Any other kind of buffer shares the one target chosen in the capability record, whatever was
  // asked.
  return static_cast<GLESBufferTarget>(m_GLES->genericBufferTarget);
}
