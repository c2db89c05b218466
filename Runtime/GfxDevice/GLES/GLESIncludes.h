/*
 * Gathers the GL types, constants and function signatures that the device's code compiles against,
 * and turns two lists of function names into a table of typed pointers. Each name in the lists
 * needs a visible prototype, because GLESEntryPoints takes the type of its slot from the
 * declaration; that is why functions the ES headers lack are declared by hand. Nothing here loads
 * a function: the slots start null and have to be filled while a context is available. Constants
 * are defined only when the included headers have not defined them already.
 */
#pragma once
// The GL headers of the OpenGL ES device: OpenGL ES 3.2 with the registered extensions, plus
// the desktop-only names the same code uses on desktop core contexts. The prototypes are
// declarations only: every call goes through the entry-point table of ApiGLES, and the
// device links no GL library.

#include <GLES3/gl32.h>
// gl32.h first: the extension header relies on its types.
#include <GLES2/gl2ext.h>

#include <cstdint>

// Desktop and extension names missing from the ES headers.
#ifndef GL_COLOR_LOGIC_OP
#define GL_COLOR_LOGIC_OP 0x0BF2
#endif
#ifndef GL_DEPTH_CLAMP
// Like the other enable switches in this first group, down to GL_PROGRAM_POINT_SIZE, this token is
// needed by the kCapability table, which lists desktop and ES capabilities side by side. Defining
// it does not mean that a context accepts it.
#define GL_DEPTH_CLAMP 0x864F
#endif
#ifndef GL_FRAMEBUFFER_SRGB
// ES knows this switch only through an extension, which uses the same value under a suffixed name.
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif
#ifndef GL_LINE_SMOOTH
#define GL_LINE_SMOOTH 0x0B20
#endif
#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif
#ifndef GL_POLYGON_OFFSET_LINE
// ES offsets filled polygons only; the line and point variants belong to desktop polygon modes.
#define GL_POLYGON_OFFSET_LINE 0x2A02
#endif
#ifndef GL_POLYGON_OFFSET_POINT
#define GL_POLYGON_OFFSET_POINT 0x2A01
#endif
#ifndef GL_POLYGON_SMOOTH
#define GL_POLYGON_SMOOTH 0x0B41
#endif
#ifndef GL_PRIMITIVE_RESTART
// Desktop restart with an index chosen by the application. ES has only
// GL_PRIMITIVE_RESTART_FIXED_INDEX, where the largest value of the index type restarts the
// primitive, and kCapability holds both.
#define GL_PRIMITIVE_RESTART 0x8F9D
#endif
#ifndef GL_SAMPLE_ALPHA_TO_ONE
#define GL_SAMPLE_ALPHA_TO_ONE 0x809F
#endif
#ifndef GL_TEXTURE_CUBE_MAP_SEAMLESS
// ES 3 filters across cube faces without a switch, so the token matters on desktop contexts alone.
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#endif
#ifndef GL_PROGRAM_POINT_SIZE
// Desktop GL ignores gl_PointSize in the vertex shader unless this is enabled, while ES reads it
// at all times.
#define GL_PROGRAM_POINT_SIZE 0x8642
#endif
#ifndef GL_PARAMETER_BUFFER_ARB
// This token and GL_QUERY_BUFFER fill places in the buffer target table that InitTranslationTables
// builds, so they must exist even where the context has no such buffer.
#define GL_PARAMETER_BUFFER_ARB 0x80EE
#endif
#ifndef GL_QUERY_BUFFER
#define GL_QUERY_BUFFER 0x9192
#endif
#ifndef GL_R16
// Internal format of format entry 14, which keeps 16-bit alpha data in the red channel.
#define GL_R16 0x822A
#endif
#ifndef GL_ALPHA8
// Sized alpha formats are recognised by GLESFormatFromGLInternal, which maps this one to entry 13
// and GL_ALPHA16 to entry 14.
#define GL_ALPHA8 0x803C
#endif
#ifndef GL_ALPHA16
#define GL_ALPHA16 0x803E
#endif
#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif
#ifndef GL_BACK_LEFT
#define GL_BACK_LEFT 0x0402
#endif
#ifndef GL_BACK_RIGHT
#define GL_BACK_RIGHT 0x0403
#endif
#ifndef GL_STEREO
#define GL_STEREO 0x0C33
#endif
#ifndef GL_LINE
// GL_LINE and GL_FILL are modes for glPolygonMode, which core ES does not have.
#define GL_LINE 0x1B01
#endif
#ifndef GL_FILL
#define GL_FILL 0x1B02
#endif
#ifndef GL_VIRTUAL_PAGE_SIZE_X_ARB
// The sparse texture tokens go with glTexPageCommitment below: pages are committed in multiples of
// the virtual page size, which is queried per internal format.
#define GL_VIRTUAL_PAGE_SIZE_X_ARB 0x9195
#endif
#ifndef GL_VIRTUAL_PAGE_SIZE_Y_ARB
#define GL_VIRTUAL_PAGE_SIZE_Y_ARB 0x9196
#endif
#ifndef GL_TEXTURE_SPARSE_ARB
#define GL_TEXTURE_SPARSE_ARB 0x91A6
#endif
#ifndef GL_NUM_SPARSE_LEVELS_ARB
#define GL_NUM_SPARSE_LEVELS_ARB 0x91AA
#endif
#ifndef GL_SCALED_RESOLVE_NICEST_EXT
#define GL_SCALED_RESOLVE_NICEST_EXT 0x90BB
#endif
#ifndef GL_DEPTH_COMPONENT16_NONLINEAR_NV
// Replaces GL_DEPTH_COMPONENT16 in the format table when the device reports the non-linear depth
// extension.
#define GL_DEPTH_COMPONENT16_NONLINEAR_NV 0x8E2C
#endif
#ifndef GL_COVERAGE_COMPONENT4_NV
#define GL_COVERAGE_COMPONENT4_NV 0x8ED1
#endif
#ifndef GL_COVERAGE_SAMPLES_NV
#define GL_COVERAGE_SAMPLES_NV 0x8ED4
#endif
#ifndef GL_COVERAGE_BUFFERS_NV
#define GL_COVERAGE_BUFFERS_NV 0x8ED3
#endif
#ifndef GL_MAX_TRANSFORM_FEEDBACK_BUFFERS
#define GL_MAX_TRANSFORM_FEEDBACK_BUFFERS 0x8E70
#endif
#ifndef GL_COVERAGE_BUFFER_BIT_NV
// A bit for the mask of glClear, not an enum like the coverage names above, so it can be combined
// with the colour, depth and stencil bits.
#define GL_COVERAGE_BUFFER_BIT_NV 0x8000
#endif

// Prototypes (for the table's slot types) of functions the ES headers declare only as
// pointer types, or not at all.
extern "C" {
// Timer queries. The 64-bit result call matters because a nanosecond count overflows 32 bits after
// about 4.3 seconds.
GL_APICALL void GL_APIENTRY glQueryCounter(GLuint id, GLenum target);
GL_APICALL void GL_APIENTRY glGetQueryObjectui64v(GLuint id, GLenum pname, GLuint64* params);
GL_APICALL void GL_APIENTRY glDrawBuffer(GLenum buf);
GL_APICALL void GL_APIENTRY glPolygonMode(GLenum face, GLenum mode);
// Desktop variant with a double argument. ES has glClearDepthf with a float, and the two have
// separate slots because their signatures differ.
GL_APICALL void GL_APIENTRY glClearDepth(double depth);
GL_APICALL void GL_APIENTRY glClearBufferData(GLenum target, GLenum internalformat, GLenum format, GLenum type,
                                              const void* data);
GL_APICALL void GL_APIENTRY glClearBufferSubData(GLenum target, GLenum internalformat, GLintptr offset, GLsizeiptr size,
                                                 GLenum format, GLenum type, const void* data);
GL_APICALL void GL_APIENTRY glPatchParameterfv(GLenum pname, const GLfloat* values);
// Creates immutable storage: the size is fixed from then on, and the flags decide whether the
// buffer may be mapped or updated later.
GL_APICALL void GL_APIENTRY glBufferStorage(GLenum target, GLsizeiptr size, const void* data, GLbitfield flags);
// Attaches a single-sampled texture while rendering with several samples, so the driver resolves
// into the texture without an explicit blit.
GL_APICALL void GL_APIENTRY glFramebufferTexture2DMultisample(GLenum target, GLenum attachment, GLenum textarget,
                                                              GLuint texture, GLint level, GLsizei samples);
GL_APICALL void GL_APIENTRY glResolveMultisampleFramebufferAPPLE(void);
GL_APICALL void GL_APIENTRY glPushGroupMarkerEXT(GLsizei length, const GLchar* marker);
GL_APICALL void GL_APIENTRY glPopGroupMarkerEXT(void);
// The EXT label functions take other type tokens than glObjectLabel for some objects, which is why
// InitTranslationTables picks the object kinds by extension.
GL_APICALL void GL_APIENTRY glLabelObjectEXT(GLenum type, GLuint object, GLsizei length, const GLchar* label);
GL_APICALL void GL_APIENTRY glGetObjectLabelEXT(GLenum type, GLuint object, GLsizei bufSize, GLsizei* length,
                                                GLchar* label);
// Maps the whole buffer with one access enum, unlike glMapBufferRange, which takes an offset, a
// length and flag bits.
GL_APICALL void* GL_APIENTRY glMapBuffer(GLenum target, GLenum access);
// Commits or releases the memory behind a region of one mip level of a sparse texture, depending
// on the last argument.
GL_APICALL void GL_APIENTRY glTexPageCommitment(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                                GLsizei width, GLsizei height, GLsizei depth, GLboolean commit);
}

// The entry-point table, as lists of slot names.
//
// Core names, resolved unconditionally, in this order.
// clang-format off
#define VELTO_GLES_CORE_ENTRY_POINTS(X)                                                                            \
  X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) X(glBindFramebuffer)                \
  X(glBindRenderbuffer) X(glBindTexture) X(glBlendEquation) X(glBlendEquationSeparate) X(glBlendFuncSeparate)       \
  X(glBufferData) X(glBufferSubData) X(glCheckFramebufferStatus) X(glClear) X(glClearColor) X(glClearDepthf)       \
  X(glClearStencil) X(glColorMask) X(glCompileShader) X(glCompressedTexImage2D) X(glCompressedTexSubImage2D)       \
  X(glCopyTexImage2D) X(glCopyTexSubImage2D) X(glCreateProgram) X(glCreateShader) X(glCullFace)                    \
  X(glDeleteBuffers) X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteShader)         \
  X(glDeleteTextures) X(glDepthFunc) X(glDepthMask) X(glDisable) X(glDisableVertexAttribArray) X(glDrawArrays)     \
  X(glDrawElements) X(glIsEnabled) X(glEnable) X(glEnableVertexAttribArray) X(glFinish) X(glFlush)                 \
  X(glFramebufferRenderbuffer) X(glFramebufferTexture2D) X(glFrontFace) X(glGenBuffers) X(glGenerateMipmap)        \
  X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenTextures) X(glGetActiveAttrib) X(glGetActiveUniform)           \
  X(glGetAttribLocation) X(glGetError) X(glGetFramebufferAttachmentParameteriv) X(glGetIntegerv) X(glGetProgramiv) \
  X(glGetProgramInfoLog) X(glValidateProgram) X(glGetShaderiv) X(glGetShaderSource) X(glGetShaderInfoLog)          \
  X(glGetShaderPrecisionFormat) X(glGetString) X(glGetTexParameteriv) X(glGetUniformiv) X(glGetUniformLocation)    \
  X(glGetVertexAttribfv) X(glGetVertexAttribiv) X(glGetVertexAttribPointerv) X(glLinkProgram) X(glPixelStorei)     \
  X(glPolygonOffset) X(glReadPixels) X(glRenderbufferStorage) X(glScissor) X(glShaderSource) X(glStencilFunc)      \
  X(glStencilFuncSeparate) X(glStencilMask) X(glStencilOp) X(glStencilOpSeparate) X(glTexImage2D)                  \
  X(glTexParameterf) X(glTexParameteri) X(glTexParameteriv) X(glTexSubImage2D) X(glUniform1fv) X(glUniform1i)      \
  X(glUniform1iv) X(glUniform2fv) X(glUniform2iv) X(glUniform3fv) X(glUniform3iv) X(glUniform4fv) X(glUniform4iv)  \
  X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glUseProgram) X(glVertexAttrib4f) X(glVertexAttribPointer)         \
  X(glViewport) X(glGenQueries) X(glDeleteQueries) X(glBeginQuery) X(glEndQuery) X(glGetQueryObjectuiv)            \
  X(glBindVertexArray) X(glIsVertexArray) X(glDeleteVertexArrays) X(glGenVertexArrays)                             \
  X(glBeginTransformFeedback) X(glEndTransformFeedback) X(glTransformFeedbackVaryings)                             \
  X(glBindTransformFeedback) X(glDeleteTransformFeedbacks) X(glGenTransformFeedbacks) X(glTexImage3D)              \
  X(glTexSubImage3D) X(glTexStorage2D) X(glTexStorage3D) X(glBlitFramebuffer) X(glRenderbufferStorageMultisample)  \
  X(glGetStringi) X(glGetIntegeri_v) X(glMapBufferRange) X(glUnmapBuffer) X(glFlushMappedBufferRange)              \
  X(glInvalidateFramebuffer) X(glDrawArraysInstanced) X(glDrawElementsInstanced) X(glCopyBufferSubData)            \
  X(glDrawBuffers) X(glReadBuffer) X(glBindBufferBase) X(glGetActiveUniformsiv) X(glGetUniformBlockIndex)          \
  X(glGetActiveUniformBlockiv) X(glGetActiveUniformBlockName) X(glUniformBlockBinding) X(glVertexAttribIPointer)   \
  X(glGetProgramBinary) X(glProgramBinary) X(glProgramParameteri) X(glGenSamplers) X(glDeleteSamplers)             \
  X(glBindSampler) X(glSamplerParameteri) X(glGetInternalformativ) X(glFenceSync) X(glClientWaitSync)              \
  X(glDeleteSync) X(glProgramUniform1fv) X(glProgramUniform1iv) X(glProgramUniform2fv) X(glProgramUniform2iv)      \
  X(glProgramUniform3fv) X(glProgramUniform3iv) X(glProgramUniform4fv) X(glProgramUniform4iv)                      \
  X(glProgramUniformMatrix2fv) X(glProgramUniformMatrix3fv) X(glProgramUniformMatrix4fv)                           \
  X(glProgramUniformMatrix2x3fv) X(glProgramUniformMatrix3x2fv) X(glProgramUniformMatrix2x4fv)                     \
  X(glProgramUniformMatrix4x2fv) X(glProgramUniformMatrix3x4fv) X(glProgramUniformMatrix4x3fv)                     \
  X(glProgramUniform1uiv) X(glProgramUniform2uiv) X(glProgramUniform3uiv) X(glProgramUniform4uiv)                  \
  X(glBindImageTexture) X(glDispatchCompute) X(glGetProgramInterfaceiv) X(glGetProgramResourceName)                \
  X(glGetProgramResourceiv) X(glDrawArraysIndirect) X(glMemoryBarrier) X(glTexStorage2DMultisample)                \
  X(glPatchParameteri) X(glPatchParameterfv) X(glQueryCounter) X(glGetQueryObjectui64v) X(glDrawBuffer)            \
  X(glPolygonMode) X(glClearDepth) X(glDrawElementsBaseVertex) X(glDrawElementsInstancedBaseVertex)                \
  X(glClearBufferData) X(glClearBufferSubData)

// Slots filled only from the names of extensions (or of core versions that not every
// context has).
#define VELTO_GLES_EXTRA_SLOTS(X)                                                                                  \
  X(glBufferStorage) X(glFramebufferTexture2DMultisample) X(glResolveMultisampleFramebufferAPPLE)                  \
  X(glDebugMessageControl) X(glDebugMessageCallback) X(glDebugMessageInsert) X(glObjectLabel) X(glGetObjectLabel)  \
  X(glPushDebugGroup) X(glPopDebugGroup) X(glPushGroupMarkerEXT) X(glPopGroupMarkerEXT) X(glLabelObjectEXT)        \
  X(glGetObjectLabelEXT) X(glMapBuffer) X(glTexPageCommitment) X(glBlendBarrier)
// clang-format on

#define VELTO_GLES_ALL_SLOTS(X) VELTO_GLES_CORE_ENTRY_POINTS(X) VELTO_GLES_EXTRA_SLOTS(X)

/// One pointer per GL function, null when the driver does not provide it.
struct GLESEntryPoints {
// X(glClear), for example, becomes a member glClear of type pointer to the global glClear,
// starting as null. The :: is required because the member has the same name as the function.
// decltype does not evaluate its operand, so no reference to a GL library arises.
#define VELTO_GLES_DECLARE_SLOT(name) decltype(&::name) name = nullptr;
  // Expands the core list and then the extra list. A name standing in both would declare the same
  // member twice and fail to compile.
  VELTO_GLES_ALL_SLOTS(VELTO_GLES_DECLARE_SLOT)
#undef VELTO_GLES_DECLARE_SLOT
};
