/*
 * Stands in for a GL driver. Lookup hands out generated functions, and each one packs its name and
 * arguments into a GLCall and passes it to the Dispatch of the RecordingGL that Current() points
 * at. Dispatch records the call, then takes the answer from a handler set for that name or else
 * from Default, and the generated function casts that integer back to the GL return type. A
 * RecordingGL must therefore be alive whenever a resolved function is called.
 */
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

#include <type_traits>

RecordingGL::RecordingGL() {
  // GL functions carry no user argument, so the generated ones find their double through this
  // static pointer. The double constructed last receives the calls, even those made through
  // pointers resolved from an earlier one.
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

// Argument 0 is the count and argument 1 the output array. All object kinds draw from one counter,
// so a first request for three textures gives 100, 101, 102 and a buffer after that gets 103.
void RecordingGL::GenNames(const GLCall& c) {
  GLuint* out = Ptr<GLuint>(c, 1);
  for (int64_t i = 0; i < c.Arg(0); ++i) out[i] = m_NextName++;
}

int64_t RecordingGL::Default(const GLCall& c) {
  const std::string& n = c.name;
  if (n == "glGenTextures" || n == "glGenBuffers" || n == "glGenFramebuffers" || n == "glGenRenderbuffers" ||
      n == "glGenSamplers" || n == "glGenVertexArrays" || n == "glGenQueries") {
    GenNames(c);
    return 0;
  }
  if (n == "glGetIntegerv") {
    GLenum name = GLenum(c.Arg(0));
    // A name that was not set reads as 0, so the caller's variable is written in every case.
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
      // The joined list lives in a member so that the returned pointer outlives this call. The
      // next GL_EXTENSIONS query rebuilds it.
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
    // Without a set answer the caller's buffer keeps its value, unlike the neighbouring queries,
    // which write 0.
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
  // The counter is raised before use, so the first fence is 0x1001 and not a null sync. The value
  // is only a token and points at nothing.
  if (n == "glFenceSync") return int64_t(++m_NextSync);
  if (n == "glClientWaitSync") return GL_ALREADY_SIGNALED;
  // Every mapping gets the same 65536-byte scratch block, whatever the buffer, offset or length,
  // so two open mappings overlap.
  if (n == "glMapBufferRange" || n == "glMapBuffer") return reinterpret_cast<intptr_t>(m_MapScratch);
  if (n == "glUnmapBuffer") return GL_TRUE;
  if (n == "glCreateShader" || n == "glCreateProgram") return m_NextName++;
  // Unlisted calls return 0, which for glGetError means GL_NO_ERROR, and leave their output
  // pointers untouched.
  return 0;
}

namespace gldouble {

// A fractional value is truncated here: 0.5 is recorded as 0 in args, and ToReal keeps the 0.5 in
// real.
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

// Left undefined so that only function pointer types compile. Having the name as a template
// argument gives functions of equal signature separate instances.
template <const char* Name, class F>
struct Recorder;
template <const char* Name, class R, class... A>
struct Recorder<Name, R (*)(A...)> {
  static R GL_APIENTRY Call(A... args) {
    // Both lists expand the same arguments, so args[i] and real[i] describe the same parameter.
    GLCall call{Name, {ToInteger(args)...}, {ToReal(args)...}};
    int64_t result = RecordingGL::Current()->Dispatch(call);
    if constexpr (!std::is_void_v<R>) return FromInteger<R>(result);
  }
};

// A string literal cannot be a template argument, so each name gets a constant array with linkage.
#define VELTO_GLDOUBLE_NAME(name) inline constexpr char kName_##name[] = #name;
VELTO_GLES_ALL_SLOTS(VELTO_GLDOUBLE_NAME)

// Suffixed names the double answers, each recorded under its own name, with the slot it fills.
#define VELTO_GLDOUBLE_EXTENSIONS(X)                                            \
  X(glRenderbufferStorageMultisampleEXT, glRenderbufferStorageMultisample)      \
  X(glRenderbufferStorageMultisampleIMG, glRenderbufferStorageMultisample)      \
  X(glFramebufferTexture2DMultisampleEXT, glFramebufferTexture2DMultisample)    \
  X(glFramebufferTexture2DMultisampleIMG, glFramebufferTexture2DMultisample)    \
  X(glTexPageCommitmentARB, glTexPageCommitment)                                \
  X(glTexPageCommitmentEXT, glTexPageCommitment)                                \
  X(glDiscardFramebufferEXT, glInvalidateFramebuffer)                           \
  X(glResolveMultisampleFramebufferAPPLE, glResolveMultisampleFramebufferAPPLE) \
  X(glLabelObjectEXT, glLabelObjectEXT)                                         \
  X(glGetObjectLabelEXT, glGetObjectLabelEXT)                                   \
  X(glObjectLabelKHR, glObjectLabel)                                            \
  X(glGetObjectLabelKHR, glGetObjectLabel)                                      \
  X(glDebugMessageControlKHR, glDebugMessageControl)                            \
  X(glDebugMessageCallbackKHR, glDebugMessageCallback)                          \
  X(glDebugMessageInsertKHR, glDebugMessageInsert)

#define VELTO_GLDOUBLE_EXTENSION_NAME(name, slot) inline constexpr char kName_##name##_ext[] = #name;
VELTO_GLDOUBLE_EXTENSIONS(VELTO_GLDOUBLE_EXTENSION_NAME)

void* Lookup(const char* name, bool extension) {
  // Built once, on the first lookup. decltype takes the signature from the GL declaration without
  // using the function itself.
  static const std::map<std::string, void*> core = {
#define VELTO_GLDOUBLE_CORE_ENTRY(name) \
  {#name, reinterpret_cast<void*>(&Recorder<kName_##name, decltype(&::name)>::Call)},
      VELTO_GLES_ALL_SLOTS(VELTO_GLDOUBLE_CORE_ENTRY)
#undef VELTO_GLDOUBLE_CORE_ENTRY
  };
  // These entries borrow the signature of their slot but record the suffixed name, so a test can
  // tell glObjectLabelKHR from glObjectLabel.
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

void* RecordingGL::ResolveCore(const char* name, void* user) {
  auto* self = static_cast<RecordingGL*>(user);
  // Checked when the name is resolved, so adding to missing later does not affect pointers already
  // loaded.
  if (self->missing.count(name)) return nullptr;
  return gldouble::Lookup(name, false);
}

void* RecordingGL::ResolveExtension(const char* name, void* user) {
  auto* self = static_cast<RecordingGL*>(user);
  // The full name is matched: hiding glObjectLabel still leaves glObjectLabelKHR available.
  if (self->missing.count(name)) return nullptr;
  return gldouble::Lookup(name, true);
}
