// Shader and program creation of ApiGLES, with the driver's logs printed in one fixed layout.

#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"

namespace {

// GL uses 0 for "no object", and kGLNameDeleted is what the delete methods below write back into
// the caller's variable. Rejecting both makes a repeated check, link or delete of the same
// variable harmless.
bool IsLiveName(GLuint name) { return name != 0 && name != kGLNameDeleted; }

}  // namespace

// Does not ask for the compile status; CheckShaderCompiled reads it later. A bad stage, a null
// source, an unloaded entry point or a failed glCreateShader gives 0, which the other methods
// skip.
GLuint ApiGLES::CompileShader(GLESShaderStage stage, const char* source) {
  if (stage < 0 || stage >= kGLStageCount || !source || !gl.glCreateShader) return 0;
  const GLuint shader = gl.glCreateShader(GLESTables::kShaderStage[stage]);
  if (shader == 0) return 0;
  // The null length array makes GL read the source up to its terminating zero.
  gl.glShaderSource(shader, 1, &source, nullptr);
  gl.glCompileShader(shader);
  return shader;
}

// On failure the shader is deleted and the caller's variable becomes kGLNameDeleted, so a repeated
// call returns false without printing again.
bool ApiGLES::CheckShaderCompiled(GLuint& shader) {
  if (!IsLiveName(shader)) return false;
  GLint status = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == 1) return true;

  GLint logLength = 0;
  gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
  if (logLength <= 0) {
    ErrorString("GLSL compilation failed, no infolog provided");
  } else {
    // GL counts the terminating zero in this length, so the string has room for everything the
    // driver writes.
    std::string log(size_t(logLength), '\0');
    gl.glGetShaderInfoLog(shader, logLength, nullptr, log.data());
    GLint sourceLength = 0;
    gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
    if (sourceLength > 0) {
      std::string source(size_t(sourceLength), '\0');
      gl.glGetShaderSource(shader, sourceLength, nullptr, source.data());
      GLint type = 0;
      gl.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
      const uint32_t stage = ShaderStageFromGLType(static_cast<uint32_t>(type));
      PrintLog("-------- Shader compilation failed\n");
      PrintLinesToConsole(log.c_str());
      PrintLinesToConsole(source.c_str());
      PrintLog("-------- failed compiling:\n");
      PrintLinesToConsole(stage < kGLStageCount ? GLESTables::kShaderStageName[stage] : "");
    }
  }
  DeleteShader(shader);
  return false;
}

void ApiGLES::DeleteShader(GLuint& shader) {
  if (!IsLiveName(shader)) return;
  gl.glDeleteShader(shader);
  shader = kGLNameDeleted;
}

// Leaves the program unlinked: LinkProgram and then CheckProgramLinked have to follow. Stages
// passed as 0 or kGLNameDeleted are not attached.
GLuint ApiGLES::CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry,
                              GLuint fragment) {
  if (!gl.glCreateProgram) return 0;
  const GLuint program = gl.glCreateProgram();
  if (program == 0) return 0;
  // The hint takes effect at the next link, so it must be set before LinkProgram.
  if (m_GLES->programBinaryRetrievable && gl.glProgramParameteri)
    gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  for (GLuint shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
    if (IsLiveName(shader)) gl.glAttachShader(program, shader);
  return program;
}

// Unlike CreateProgram this links at once, but the result is still read through
// CheckProgramLinked.
GLuint ApiGLES::CreateComputeProgram(GLuint compute) {
  if (!gl.glCreateProgram) return 0;
  const GLuint program = gl.glCreateProgram();
  if (program == 0) return 0;
  if (IsLiveName(compute)) gl.glAttachShader(program, compute);
  LinkProgram(program);
  return program;
}

void ApiGLES::LinkProgram(GLuint program) {
  if (IsLiveName(program)) gl.glLinkProgram(program);
}

bool ApiGLES::CheckProgramLinked(GLuint& program) {
  if (!IsLiveName(program)) return false;
  GLint status = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == 1) return true;
  GLint logLength = 0;
  gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
  if (logLength > 0) {
    std::string log(size_t(logLength), '\0');
    gl.glGetProgramInfoLog(program, logLength, nullptr, log.data());
    ErrorString(FormatString("-------- GLSL link error: %s\n\n", log.c_str()));
  } else {
    ErrorString("-------- GLSL link failed, no info log provided.");
  }
  DeleteProgram(program);
  return false;
}

void ApiGLES::DeleteProgram(GLuint& program) {
  if (!IsLiveName(program)) return;
  // GL keeps a program alive while it is current, so it is unbound before the delete. UseProgram
  // compares against m_Program, which must not keep matching a name the driver can hand out again.
  if (m_Program == program) {
    gl.glUseProgram(0);
    ForgetCurrentProgram();
  }
  gl.glDeleteProgram(program);
  program = kGLNameDeleted;
}
