// Sections: Sources; Building; Reflection; Applying.

#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

namespace {

// Shared size for the stack buffers that receive attribute, uniform and block names. The GL name
// queries write at most this many bytes including the terminator, so a longer name arrives cut
// short and no longer matches by full text.
constexpr size_t kNameBufferSize = 1024;
// Larger uniform arrays are reported and then reflected as their first 99 elements.
constexpr int kMaxReflectedArraySize = 99;

// Ties one vertex input to its two possible GLSL names, the attribute location it is bound to and
// the mesh channel that feeds it.
struct AttributeRow {
  int input;
  // Input 3 has no location, so from input 4 on the location is the input minus one: texture
  // coordinate 0 is input 4 at location 3. The tangent binding in LinkWithAttributes uses the same
  // offset.
  int location;  // -1: none
  const char* legacyName;
  const char* generatedName;
  int channel;  // kShaderChannelNone: no channel
};

// Rows stay in ascending order of location, because LinkWithAttributes stops at the first declared
// row beyond the device limit and expects the rows after it to lie higher still. Rows without a
// channel get a location but add nothing to the input assignment.
const AttributeRow kAttributeTable[12] = {
    {0, 0, "_glesVertex", "in_POSITION0", kShaderChannelVertex},
    {1, 1, "_glesColor", "in_COLOR0", kShaderChannelColor},
    {2, 2, "_glesNormal", "in_NORMAL0", kShaderChannelNormal},
    {3, -1, "_gles_unused__", "_gles_unused__", kShaderChannelNone},
    {4, 3, "_glesMultiTexCoord0", "in_TEXCOORD0", kShaderChannelTexCoord0},
    {5, 4, "_glesMultiTexCoord1", "in_TEXCOORD1", kShaderChannelTexCoord1},
    {6, 5, "_glesMultiTexCoord2", "in_TEXCOORD2", kShaderChannelTexCoord2},
    {7, 6, "_glesMultiTexCoord3", "in_TEXCOORD3", kShaderChannelTexCoord3},
    {8, 7, "_glesMultiTexCoord4", "in_TEXCOORD4", kShaderChannelNone},
    {9, 8, "_glesMultiTexCoord5", "in_TEXCOORD5", kShaderChannelNone},
    {10, 9, "_glesMultiTexCoord6", "in_TEXCOORD6", kShaderChannelNone},
    {11, 10, "_glesMultiTexCoord7", "in_TEXCOORD7", kShaderChannelNone},
};

// Left is the name in the GLSL text, right the name the engine looks up. EngineUniformName
// compares whole names, so a row whose name is the beginning of another cannot catch the longer
// one, and the row order does not matter.
const char* const kUniformRenames[22][2] = {
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
    {"_glesLightSource[0].diffuse", "velto_LightColor0"},
    {"_glesLightSource[1].diffuse", "velto_LightColor1"},
    {"_glesLightSource[2].diffuse", "velto_LightColor2"},
    {"_glesLightSource[3].diffuse", "velto_LightColor3"},
    {"_glesLightSource[0].position", "velto_LightPosition0"},
    {"_glesLightSource[1].position", "velto_LightPosition1"},
    {"_glesLightSource[2].position", "velto_LightPosition2"},
    {"_glesLightSource[3].position", "velto_LightPosition3"},
    {"_glesLightSource[0].spotDirection", "velto_SpotDirection0"},
    {"_glesLightSource[1].spotDirection", "velto_SpotDirection1"},
    {"_glesLightSource[2].spotDirection", "velto_SpotDirection2"},
    {"_glesLightSource[3].spotDirection", "velto_SpotDirection3"},
    {"_glesLightSource[0].atten", "velto_LightAtten0"},
    {"_glesLightSource[1].atten", "velto_LightAtten1"},
    {"_glesLightSource[2].atten", "velto_LightAtten2"},
    {"_glesLightSource[3].atten", "velto_LightAtten3"},
    {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
};

// Tries the rename table first, then strips the prefix: hlslcc_zcmpShadowMap becomes ShadowMap. A
// name that matches neither comes back unchanged.
std::string EngineUniformName(const std::string& name) {
  for (const auto& row : kUniformRenames)
    if (name == row[0]) return row[1];
  const std::string_view prefix = "hlslcc_zcmp";
  if (StartsWith(name, prefix)) return name.substr(prefix.size());
  return name;
}

std::string Trim(std::string_view text) { return TrimCharacters(text, " \n\t"); }

// The leading white space and preprocessor lines of a text, and where the rest starts.
size_t HeadLength(const std::string& text) {
  // GLSL wants the version line ahead of everything else and extension lines ahead of ordinary
  // code, so added text has to go behind them. For "#version 300 es" and a newline followed by
  // code, the result is 16, the index of the first code character.
  size_t pos = 0;
  for (;;) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
      ++pos;
    // A comment ends the head just as code does, since the test looks for nothing but a leading
    // hash sign.
    if (pos >= text.size() || text[pos] != '#') return pos;
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos) return text.size();
    pos = end + 1;
  }
}

// The insertion must bring its own trailing newline, or it would run into the first line of the
// remaining text.
std::string InsertAfterHead(const std::string& text, const char* insertion) {
  const size_t head = HeadLength(text);
  return text.substr(0, head) + insertion + text.substr(head);
}

// Returns -1 for input types without a matching primitive, such as the adjacency types. Build
// rejects the program on that value.
int TopologyOfGeometryInput(GLint type) {
  switch (type) {
    case GL_POINTS: return kPrimitivePoints;
    case GL_LINES: return kPrimitiveLines;
    case GL_LINE_STRIP: return kPrimitiveLineStrip;
    case GL_TRIANGLES: return kPrimitiveTriangles;
    case GL_TRIANGLE_STRIP: return kPrimitiveTriangleStrip;
    default: return -1;
  }
}

// The names of the program's active vertex inputs.
std::vector<std::string> ActiveAttributes(ApiGLES& api, GLuint program) {
  // The list exists only after a link, because the linker decides which inputs are active.
  // Declared inputs that no code uses are absent.
  std::vector<std::string> names;
  GLint count = 0;
  api.gl.glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
  char name[kNameBufferSize];
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    api.gl.glGetActiveAttrib(program, GLuint(i), GLsizei(sizeof(name)), &length, &size, &type, name);
    // The reported length is clamped to the buffer, leaving room for the terminator, so that an
    // odd value from the driver cannot make the string read past the array.
    names.emplace_back(name, size_t(std::clamp<GLsizei>(length, 0, GLsizei(sizeof(name) - 1))));
  }
  return names;
}

}  // namespace

// --- Sources -------------------------------------------------------------------------------------

GlslStageSources SplitGlslStages(std::string_view source) {
  // Each call of take cuts one stage's section out of the remaining text and passes the rest on to
  // the next call. What is left after all five is the common text, which is put in front of the
  // stages, so it must be read last.
  CoreString rest;
  CoreString remaining(source.data(), source.size());
  auto take = [&](const char* keyword) {
    CoreString section = ExtractDefinedSection(keyword, std::string_view(remaining.c_str(), remaining.size()), &rest);
    remaining = rest;
    return std::string(section.c_str(), section.size());
  };
  const std::string vertex = take("VERTEX");
  const std::string fragment = take("FRAGMENT");
  const std::string geometry = take("GEOMETRY");
  const std::string domain = take("DOMAIN");
  const std::string hull = take("HULL");
  const std::string common(remaining.c_str(), remaining.size());
  // A section of at most two characters, such as a lone line break, counts as absent and gets no
  // common text. Otherwise a program without a geometry or tessellation stage would have its
  // common text compiled as one. Vertex and fragment take the common text unconditionally.
  auto optional = [&](const std::string& section) { return section.size() > 2 ? common + section : section; };
  GlslStageSources out;
  out.vertex = Trim(common + vertex);
  out.fragment = Trim(common + fragment);
  out.geometry = Trim(optional(geometry));
  out.hull = Trim(optional(hull));
  out.domain = Trim(optional(domain));
  return out;
}

// The define is added for one exact combination, an Adreno GPU at the ES3 level. In other cases
// the text passes through untouched.
std::string ApplyAdrenoRule(const ApiGLES& api, const std::string& text) {
  if (!api.GLES().isAdreno || api.Caps().glesLevel != kGLESLevelES3) return text;
  return InsertAfterHead(text, "#define VELTO_ADRENO_ES3 1\n");
}

// Fragment shaders in GLSL ES have no default precision for float, so a text that states none
// would not compile. Desktop GL needs no such line and gets its text back as it came. The last
// argument is set when Build retries after a failed compile.
std::string ApplyPrecisionRule(const ApiGLES& api, const std::string& text, bool powerVRWorkaround) {
  if (!IsGLESLevelGLES(api.GetLevel())) return text;
  std::string result = text;
  // This is a plain text search, so either statement anywhere in the shader, even in a comment,
  // suppresses the inserted default.
  if (result.find("precision highp float") == std::string::npos &&
      result.find("precision mediump float") == std::string::npos)
    result = InsertAfterHead(
        result, api.GLES().hasHighPrecisionFragment ? "precision highp float;\n" : "precision mediump float;\n");
  // The define goes in after the head as well, and the head ends before the precision line just
  // added, so the define lands ahead of that line.
  result = ApplyAdrenoRule(api, result);
  if (powerVRWorkaround && (result.find("textureCubeLodEXT") != std::string::npos ||
                            result.find("textureCubeGradEXT") != std::string::npos)) {
    PrintLog("textureCubeLodEXT or textureCubeGradEXT usage detected.\n");
    PrintLog("GL_EXT_shader_texture_lod extension is buggy on PowerVR drivers.\n");
    PrintLog(
        "replacing textureCubeLodEXT->textureCubeLod and textureCubeGradEXT->textureCubeGradARB as a "
        "workaround.\n");
    // Both replacements keep the length of the text, so pos stays valid while the loop edits:
    // textureCubeLodEXT becomes textureCubeLod plus three spaces, and textureCubeGradEXT becomes
    // textureCubeGradARB. Searching on from pos + 1 moves past the name just handled.
    for (size_t pos = result.find("textureCube"); pos != std::string::npos; pos = result.find("textureCube", pos + 1)) {
      const size_t after = pos + std::strlen("textureCube");
      if (result.compare(after, 6, "LodEXT") == 0)
        result.replace(after + 3, 3, "   ");
      else if (result.compare(after, 7, "GradEXT") == 0)
        result.replace(after + 4, 3, "ARB");
    }
  }
  return result;
}

// --- Building ------------------------------------------------------------------------------------

GlslGpuProgramGLES::GlslGpuProgramGLES(const char* source, size_t sourceSize, CreateGpuProgramOutput& output,
                                       const char* shaderName)
    : m_Name(shaderName), m_Parameters(output.parameters) {
  m_StageKind = kGpuProgramStageAll;
  // Without a source nothing is built and the failure flag is not raised here.
  if (!source || sourceSize == 0) return;
  // The flag is raised before building, so every early return in Build leaves the program marked
  // as failed. Build clears it as its last step.
  m_Failed = true;
  if (!Build(source, sourceSize, output))
    PrintLog("Note: Creation of internal variant of shader '%s' failed.\n", m_Name ? m_Name : "<unknown>");
}

GlslGpuProgramGLES::~GlslGpuProgramGLES() {
  // Without a current API there is nothing to issue the deletes through, so the GL names are
  // simply dropped. Shaders of a failed Build are released here too, since Build leaves their
  // names in m_Shaders.
  if (ApiGLES* api = GetCurrentApiGLES()) {
    for (GLuint& shader : m_Shaders) api->DeleteShader(shader);
    api->DeleteProgram(m_Program);
  }
}

// Expects the shaders to be attached already. Because a relink may move uniforms and resets their
// values, this has to be finished before anything is reflected or set on the program. The chosen
// channels go to the caller's assignment, or to a scratch one when the caller passed none.
bool GlslGpuProgramGLES::LinkWithAttributes(ApiGLES& api, VertexInputAssignment* inputs) {
  // The program is linked once to learn the inputs it really declares (a name in a comment
  // or an unused declaration binds nothing), then the found ones get their fixed locations
  // and the program is linked again.
  api.LinkProgram(m_Program);
  GLint linked = 0;
  api.gl.glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
  if (linked != 1) return api.CheckProgramLinked(m_Program);
  const std::vector<std::string> active = ActiveAttributes(api, m_Program);
  auto declared = [&](const char* name) { return std::find(active.begin(), active.end(), name) != active.end(); };
  // The table's highest location is 10, so 11 is all it can use. On a device with 8 attributes the
  // first refused row is texture coordinate 5, at location 8.
  const int maxAttributes = std::min(api.Caps().maxVertexAttributes, 11);
  VertexInputAssignment scratch;
  VertexInputAssignment& assignment = inputs ? *inputs : scratch;
  bool bound = false;
  for (const AttributeRow& row : kAttributeTable) {
    bool tooMany = false;
    // Both spellings of a row lead to the same location and channel, so a shader may use either.
    for (const char* name : {row.legacyName, row.generatedName}) {
      if (row.location < 0 || !declared(name)) continue;
      if (row.location >= maxAttributes) {
        ErrorString("Shader uses too many vertex attributes for this platform");
        tooMany = true;
        break;
      }
      api.gl.glBindAttribLocation(m_Program, GLuint(row.location), name);
      bound = true;
      if (row.channel != kShaderChannelNone) assignment.Assign(row.input, row.channel);
    }
    if (tooMany) break;
  }
  // The tessellation position takes over the role of the ordinary vertex position, at location 0.
  // The first spelling found wins.
  for (const char* name : {"in_INTERNALTESSPOS0", "_glesInternalTessPos"}) {
    if (!declared(name)) continue;
    assignment.Assign(kVertexInputPosition, kShaderChannelVertex);
    api.gl.glBindAttribLocation(m_Program, 0, name);
    bound = true;
    break;
  }
  for (const char* name : {"in_TANGENT0", "_glesTANGENT"}) {
    if (!declared(name)) continue;
    // Tangents have no fixed place and take the first input from 6 upwards that has no channel
    // yet, so the table loop must have run before. If texture coordinate 2 holds input 6 and input
    // 7 is free, the tangent becomes input 7 at location 6.
    int input = 6;
    while (input <= 26 && assignment.GetChannel(input) != kShaderChannelNone) ++input;
    if (input > 26) break;
    assignment.Assign(input, kShaderChannelTangent);
    api.gl.glBindAttribLocation(m_Program, GLuint(input - 1), name);
    bound = true;
    break;
  }
  // Attribute bindings take effect at the next link, hence the second one. With nothing bound, the
  // first link already stands.
  if (bound) api.LinkProgram(m_Program);
  return api.CheckProgramLinked(m_Program);
}

// Runs split, compile, link, reflect and cache setup in that order, each step relying on the one
// before. A false result means no usable program. True can still come with m_Failed set, when the
// program uses too many textures.
bool GlslGpuProgramGLES::Build(const char* source, size_t sourceSize, CreateGpuProgramOutput& output) {
  ApiGLES* apiPointer = GetCurrentApiGLES();
  if (!apiPointer) return false;
  ApiGLES& api = *apiPointer;
  const GpuCapabilities& caps = api.Caps();
  const GpuCapabilitiesGLES& gles = api.GLES();
  const GlslStageSources stages = SplitGlslStages(std::string_view(source, sourceSize));

  bool failed = false;
  if (!stages.vertex.empty()) {
    // Judged by the text alone, before compiling: any mention of these sampling names in the
    // vertex stage counts as use.
    if (!gles.hasVertexTextures &&
        (stages.vertex.find("texture2D") != std::string::npos || stages.vertex.find("tex2D") != std::string::npos)) {
      ErrorString("GLES20: vprog textures are used, but not supported.\n");
      failed = true;
    } else {
      m_Shaders[kGlslSlotVertex] = api.CompileShader(kGLStageVertex, ApplyAdrenoRule(api, stages.vertex).c_str());
    }
  }
  if (!stages.fragment.empty())
    m_Shaders[kGlslSlotFragment] =
        api.CompileShader(kGLStageFragment, ApplyPrecisionRule(api, stages.fragment, false).c_str());
  // On a device without geometry shaders the stage is left out rather than treated as an error,
  // and the program is linked from the other stages.
  if (!stages.geometry.empty() && caps.hasGeometryShaders)
    m_Shaders[kGlslSlotGeometry] = api.CompileShader(kGLStageGeometry, stages.geometry.c_str());
  if (!stages.hull.empty()) m_Shaders[kGlslSlotHull] = api.CompileShader(kGLStageTessControl, stages.hull.c_str());
  if (!stages.domain.empty())
    m_Shaders[kGlslSlotDomain] = api.CompileShader(kGLStageTessEvaluation, stages.domain.c_str());

  // The check runs after all stages have been handed to the compiler and does not stop at the
  // first bad one, so each broken stage is checked in the same pass.
  for (int slot = kGlslSlotVertex; slot < kGlslSlotCount; ++slot) {
    if (m_Shaders[slot] == 0) continue;
    if (api.CheckShaderCompiled(m_Shaders[slot])) continue;
    // The rewritten text is a second attempt, made when the untouched fragment shader did not
    // compile on an affected driver. If it compiles, the stage no longer counts as failed.
    if (slot == kGlslSlotFragment && gles.powerVRTextureLodWorkaround) {
      m_Shaders[slot] = api.CompileShader(kGLStageFragment, ApplyPrecisionRule(api, stages.fragment, true).c_str());
      if (api.CheckShaderCompiled(m_Shaders[slot])) continue;
    }
    failed = true;
  }
  if (failed || m_Shaders[kGlslSlotVertex] == 0) return false;

  m_Program = api.CreateProgram(m_Shaders[kGlslSlotVertex], m_Shaders[kGlslSlotHull], m_Shaders[kGlslSlotDomain],
                                m_Shaders[kGlslSlotGeometry], m_Shaders[kGlslSlotFragment]);
  if (m_Program == 0) return false;
  if (!LinkWithAttributes(api, output.inputAssignment)) {
    m_Program = 0;
    return false;
  }

  m_StagePresent[kGlslSlotVertex] = m_StagePresent[kGlslSlotFragment] = 1;
  // Geometry goes by the shader object, because the stage may have been skipped above for lack of
  // support. Hull and domain are compiled whenever they have text, so their text decides.
  m_StagePresent[kGlslSlotGeometry] = m_Shaders[kGlslSlotGeometry] != 0;
  m_StagePresent[kGlslSlotHull] = !stages.hull.empty();
  m_StagePresent[kGlslSlotDomain] = !stages.domain.empty();
  // The patch size used for drawing is taken from the output vertex count that the hull stage
  // declares.
  if (m_StagePresent[kGlslSlotHull])
    api.gl.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_PatchVertexCount);
  if (m_StagePresent[kGlslSlotGeometry]) {
    GLint type = 0;
    api.gl.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &type);
    m_InputTopology = TopologyOfGeometryInput(type);
    if (m_InputTopology < 0) {
      ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
      api.DeleteProgram(m_Program);
      m_Program = 0;
      return false;
    }
  }

  // Reflection assigns texture units with glUniform1i, which writes to the program in use, so this
  // one must be current first.
  api.UseProgram(m_Program, HasTessellation());
  if (HasTessellation() && caps.hasTessellationShaders && m_PatchVertexCount > 0)
    api.SetPatchVertices(m_PatchVertexCount);
  // Reflection also sets sampler units and block bindings in the program and supplies the size of
  // the cache, so it runs even when the caller wants no parameters.
  GpuProgramParameters scratch;
  GpuProgramParameters& parameters = output.parameters ? *output.parameters : scratch;
  ReflectGlslProgram(api, m_Program, parameters);
  if (GfxDevice* device = GetRenderThreadGfxDevice())
    for (const GpuConstantBuffer& buffer : parameters.GetConstantBuffers())
      device->RegisterConstantBuffer(buffer.nameId, buffer.byteSize);
  parameters.MakeReady();

  // One cache entry per location up to the highest single vector's.
  int highest = -1;
  for (const GpuValueParameter& p : parameters.GetValueParams())
    if (!p.isMatrix && p.arraySize <= 1) highest = std::max(highest, p.index);
  // Each location gets 16 bytes, room for a four-component vector. With 5 as the highest location
  // that makes 96 bytes; with no single vectors highest stays -1 and the cache is empty.
  m_UniformCache.resize_uninitialized(size_t(highest + 1) * 16);
  if (!m_UniformCache.empty()) std::memset(m_UniformCache.data(), 0xFF, m_UniformCache.size());

  // The true result keeps the constructor from reporting a failed creation, while m_Failed stays
  // set and marks the program as unsupported.
  if (parameters.GetTextureParams().size() > size_t(std::min(caps.maxTextureUnits, 32))) {
    PrintLog("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
             m_Name ? m_Name : "<unknown>");
    return true;
  }
  m_Failed = false;
  return true;
}

// --- Reflection ----------------------------------------------------------------------------------

void ReflectGlslProgram(ApiGLES& api, GLuint program, GpuProgramParameters& parameters, GlslKernelReflection* kernel) {
  const GpuCapabilities& caps = api.Caps();
  const GpuCapabilitiesGLES& gles = api.GLES();
  char name[kNameBufferSize];

  if (gles.hasUniformBuffers && api.gl.glGetActiveUniformBlockName) {
    GLint blocks = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
      GLsizei length = 0;
      api.gl.glGetActiveUniformBlockName(program, GLuint(i), GLsizei(sizeof(name)), &length, name);
      GLint size = 0;
      api.gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
      // Each block is bound to the slot equal to its own index. Apply counts on this when it
      // passes the position in the buffer list as the bind index.
      api.gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
      parameters.AddConstantBuffer(GetShaderPropertyId(name), size);
    }
  }

  // Holds the binding point of each active counter buffer, at that buffer's index. A counter
  // uniform reports the index, not the binding, so every buffer needs an entry here, even one
  // whose binding stays -1.
  std::vector<GLint> counterBindings;
  if (caps.hasComputeShaders && api.gl.glGetProgramInterfaceiv) {
    GLint count = 0;
    api.gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
      const GLenum property = GL_BUFFER_BINDING;
      GLint binding = -1;
      api.gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &property, 1, nullptr, &binding);
      counterBindings.push_back(binding);
    }
  }
  // Counters wait in this list until the storage blocks are known, because a counter belongs to
  // the buffer of the same name.
  struct Counter {
    std::string name;
    int binding, offset;
  };
  std::vector<Counter> counters;

  GLint uniforms = 0;
  api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  int textureUnit = 0;
  for (GLint u = 0; u < uniforms; ++u) {
    GLsizei length = 0;
    GLint arraySize = 0;
    GLenum type = 0;
    api.gl.glGetActiveUniform(program, GLuint(u), GLsizei(sizeof(name)), &length, &arraySize, &type, name);
    std::string glslName(name, size_t(std::clamp<GLsizei>(length, 0, GLsizei(sizeof(name) - 1))));
    if (StartsWith(glslName, "gl_")) continue;
    GLint location = api.gl.glGetUniformLocation(program, glslName.c_str());
    GLint block = -1;
    // Members of a uniform block have no location. For them location is reused for the byte offset
    // inside the block, and block tells which block it is; for plain uniforms block stays -1.
    if (location == -1 && gles.hasUniformBuffers) {
      const GLuint index = GLuint(u);
      api.gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
      api.gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
    }
    if (arraySize > kMaxReflectedArraySize) {
      ErrorString("GLSL: array sizes larger than 99 not supported");
      arraySize = kMaxReflectedArraySize;
    }
    const std::string engineName = EngineUniformName(glslName);

    // The switch sets one of these groups, and the branches below choose the kind of parameter by
    // which one is set. A kind of -1 means the uniform is not a scalar or vector.
    int kind = -1, components = 0, matrixRows = 0, dimension = 0;
    bool image = false, counter = false;
    switch (type) {
      case GL_FLOAT:
      case GL_FLOAT_VEC2:
      case GL_FLOAT_VEC3:
      case GL_FLOAT_VEC4:
        // The comparisons add up to the component count: for GL_FLOAT_VEC3 it is 1 + 0 + 2 + 0 =
        // 3. The int, bool and unsigned cases work alike.
        kind = kShaderParamFloat,
        components = 1 + int(type == GL_FLOAT_VEC2) + 2 * int(type == GL_FLOAT_VEC3) + 3 * int(type == GL_FLOAT_VEC4);
        break;
      case GL_INT:
      case GL_INT_VEC2:
      case GL_INT_VEC3:
      case GL_INT_VEC4:
        kind = kShaderParamInt,
        components = 1 + int(type == GL_INT_VEC2) + 2 * int(type == GL_INT_VEC3) + 3 * int(type == GL_INT_VEC4);
        break;
      case GL_BOOL:
      case GL_BOOL_VEC2:
      case GL_BOOL_VEC3:
      case GL_BOOL_VEC4:
        kind = kShaderParamBool,
        components = 1 + int(type == GL_BOOL_VEC2) + 2 * int(type == GL_BOOL_VEC3) + 3 * int(type == GL_BOOL_VEC4);
        break;
      case GL_UNSIGNED_INT:
      case GL_UNSIGNED_INT_VEC2:
      case GL_UNSIGNED_INT_VEC3:
      case GL_UNSIGNED_INT_VEC4:
        kind = kShaderParamUInt, components = 1 + int(type == GL_UNSIGNED_INT_VEC2) +
                                              2 * int(type == GL_UNSIGNED_INT_VEC3) +
                                              3 * int(type == GL_UNSIGNED_INT_VEC4);
        break;
      case GL_FLOAT_MAT3: matrixRows = 3; break;
      case GL_FLOAT_MAT4: matrixRows = 4; break;
      case GL_SAMPLER_2D:
      case GL_SAMPLER_2D_SHADOW:
      case GL_INT_SAMPLER_2D: dimension = kTexDim2D; break;
      case GL_SAMPLER_3D:
      case GL_INT_SAMPLER_3D: dimension = kTexDim3D; break;
      case GL_SAMPLER_CUBE:
      case GL_SAMPLER_CUBE_SHADOW:
      case GL_INT_SAMPLER_CUBE: dimension = kTexDimCube; break;
      case GL_IMAGE_2D:
      case GL_IMAGE_3D:
      case GL_IMAGE_CUBE:
      case GL_IMAGE_2D_ARRAY:
      case GL_INT_IMAGE_2D:
      case GL_INT_IMAGE_3D:
      case GL_UNSIGNED_INT_IMAGE_2D:
      case GL_UNSIGNED_INT_IMAGE_3D: image = true; break;
      // Without compute support the flag stays false and the uniform falls through all branches
      // unrecorded.
      case GL_UNSIGNED_INT_ATOMIC_COUNTER: counter = caps.hasComputeShaders; break;
      default: continue;  // matrices of other shapes, array and buffer samplers, ...
    }

    bool endsInZero = false;
    const bool isArray = IsArrayElementName(glslName.c_str(), glslName.size(), arraySize, &endsInZero);
    // Drivers report an array by its first element, so _Weights[0] loses its last three characters
    // and becomes _Weights.
    const std::string baseName = endsInZero ? glslName.substr(0, glslName.size() - 3) : glslName;
    const GLint baseLocation = api.gl.glGetUniformLocation(program, baseName.c_str());
    auto elementLocation = [&](int element) {
      if (baseLocation == -1) return location + element * 16;
      // Outside a block the driver is asked for each element by name, such as _Weights[2].
      return GLint(api.gl.glGetUniformLocation(program, FormatString("%s[%d]", baseName.c_str(), element).c_str()));
    };
    if (kernel && (kind >= 0 || matrixRows > 0)) {
      GlslKernelReflection::Uniform declared;
      declared.uniform.nameId = GetShaderPropertyId(isArray ? baseName.c_str() : engineName.c_str());
      declared.uniform.kind = kind >= 0 ? kind : kShaderParamFloat;
      declared.uniform.location = isArray && baseLocation != -1 ? baseLocation : location;
      declared.uniform.arraySize = std::max<GLint>(arraySize, 1);
      declared.uniform.rows = matrixRows > 0 ? matrixRows : 1;
      // A vec3 is recorded as 1 row by 3 columns, a 4x4 matrix as 4 by 4.
      declared.uniform.columns = matrixRows > 0 ? matrixRows : components;
      declared.block = block;
      kernel->uniforms.push_back(declared);
    }
    if (kind >= 0) {
      if (isArray) {
        // An array gets an entry under its own name with zero components, then one per element.
        // For _Weights with 3 elements these are _Weights, _Weights0, _Weights1 and _Weights2.
        // Apply sends no value for an entry with zero components.
        parameters.AddValueParam(baseName.c_str(), baseLocation != -1 ? baseLocation : location, kind, 0, block,
                                 nullptr);
        for (int e = 0; e < arraySize; ++e)
          parameters.AddValueParam(FormatString("%s%d", baseName.c_str(), e).c_str(), elementLocation(e), kind,
                                   components, block, nullptr);
      } else {
        parameters.AddValueParam(engineName.c_str(), location, kind, components, block, nullptr);
      }
    } else if (matrixRows > 0) {
      if (isArray) {
        for (int e = 0; e < arraySize; ++e)
          parameters.AddMatrixParam(elementLocation(e), kShaderParamFloat,
                                    FormatString("%s%d", baseName.c_str(), e).c_str(), matrixRows, matrixRows, block,
                                    nullptr);
      } else {
        parameters.AddMatrixParam(location, kShaderParamFloat, engineName.c_str(), matrixRows, matrixRows, block,
                                  nullptr);
      }
    } else if (dimension > 0) {
      // Units are handed out in the order the samplers are reported. The program keeps the value,
      // so it is set once here and not on every use.
      api.gl.glUniform1i(location, textureUnit);
      parameters.AddTextureParam(engineName.c_str(), textureUnit, textureUnit, dimension, nullptr);
      ++textureUnit;
    } else if (image) {
      GLint unit = 0;
      // The unit of an image is the one the shader chose, so it is read back instead of assigned.
      api.gl.glGetUniformiv(program, location, &unit);
      parameters.AddBufferParam(engineName.c_str(), unit, -1, 0, nullptr);
      if (kernel) kernel->images.push_back({GetShaderPropertyId(engineName.c_str()), unit, {}});
    } else if (counter) {
      const std::string_view suffix = "_counter";
      // The counter of buffer _Items is named _Items_counter; cutting off the suffix gives the
      // name to look for among the storage blocks. A name that is nothing but the suffix is
      // ignored.
      if (glslName.size() > suffix.size() && EndsWith(glslName, suffix)) {
        const GLenum properties[2] = {GL_ATOMIC_COUNTER_BUFFER_INDEX, GL_OFFSET};
        GLint values[2] = {-1, 0};
        api.gl.glGetProgramResourceiv(program, GL_UNIFORM, GLuint(u), 2, properties, 2, nullptr, values);
        const GLint buffer = values[0], offset = values[1];
        const int binding =
            buffer >= 0 && size_t(buffer) < counterBindings.size() ? counterBindings[size_t(buffer)] : -1;
        counters.push_back({glslName.substr(0, glslName.size() - suffix.size()), binding, offset});
      }
    }
  }

  if (caps.hasComputeShaders && api.gl.glGetProgramInterfaceiv) {
    GLint count = 0;
    api.gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
      GLsizei length = 0;
      api.gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), GLsizei(sizeof(name)), &length,
                                      name);
      const GLenum property = GL_BUFFER_BINDING;
      GLint binding = 0;
      api.gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
      int counterBinding = -1, counterOffset = 0;
      for (auto it = counters.begin(); it != counters.end(); ++it)
        if (it->name == name) {
          counterBinding = it->binding;
          counterOffset = it->offset;
          // Erasing marks the counter as claimed, so that the final loop does not add it again. It
          // also invalidates the iterator, so the search must end here.
          counters.erase(it);
          break;
        }
      parameters.AddBufferParam(name, binding, counterBinding, counterOffset, nullptr);
      if (kernel) {
        ComputeBufferCounter counter;
        if (counterBinding >= 0) counter = {counterBinding, counterOffset};
        kernel->storage.push_back({GetShaderPropertyId(name), binding, counter});
      }
    }
  }
  // Counters that no storage block claimed are still listed, with -1 in place of a buffer binding.
  for (const Counter& c : counters) parameters.AddBufferParam(c.name.c_str(), -1, c.binding, c.offset, nullptr);
}

// --- Applying ------------------------------------------------------------------------------------

namespace {

void ApplyMatrix(ApiGLES& api, const GpuValueParameter& p, const float* value) {
  if (p.rowCount == 3) {
    // The prepared value has four floats per column. A 3x3 uniform takes nine tightly packed ones,
    // so the elements at 3, 7 and 11 and the whole last column are left out.
    const float m3[9] = {value[0], value[1], value[2], value[4], value[5], value[6], value[8], value[9], value[10]};
    api.gl.glUniformMatrix3fv(p.index, 1, GL_FALSE, m3);
  } else {
    api.gl.glUniformMatrix4fv(p.index, 1, GL_FALSE, value);
  }
}

// Sends a vector unless the cache shows the same bytes were sent last. Uniform values belong to
// the program, so an entry stays valid while other programs are in use, provided these uniforms
// are set through here. A null cacheEntry means the value is sent every time.
void ApplyVector(ApiGLES& api, const GpuValueParameter& p, const float* value, uint8_t* cacheEntry) {
  const int components = std::clamp<int>(p.columnCount, 1, 4);
  if (cacheEntry) {
    if (std::memcmp(cacheEntry, value, size_t(components) * 4) == 0) return;
    std::memcpy(cacheEntry, value, size_t(components) * 4);
  }
  if (p.type == kShaderParamFloat || p.type == kShaderParamHalf) {
    switch (components) {
      case 1: api.gl.glUniform1fv(p.index, 1, value); break;
      case 2: api.gl.glUniform2fv(p.index, 1, value); break;
      case 3: api.gl.glUniform3fv(p.index, 1, value); break;
      default: api.gl.glUniform4fv(p.index, 1, value); break;
    }
    return;
  }
  // Prepared blocks hold int, bool and unsigned values already truncated to integers.
  GLint ints[4];
  // Copies all 16 bytes whatever the component count, so value must point to at least four floats.
  std::memcpy(ints, value, sizeof(ints));
  switch (components) {
    case 1: api.gl.glUniform1iv(p.index, 1, ints); break;
    case 2: api.gl.glUniform2iv(p.index, 1, ints); break;
    case 3: api.gl.glUniform3iv(p.index, 1, ints); break;
    default: api.gl.glUniform4iv(p.index, 1, ints); break;
  }
}

// Reads one value list of a prepared block, matching records to the parameters in order;
// `apply(parameter, value, wide)` takes each record.
template <class Apply>
const uint8_t* ReadValueList(const uint8_t* block, const dynamic_array<GpuValueParameter>& params, Apply&& apply) {
  // The position in params moves forward and never back, so records have to come in parameter
  // order. Parameters without a record are passed over.
  size_t next = 0;
  for (;;) {
    int32_t index;
    // A record is a 4-byte index followed by 16 bytes, or by 64 for matrices and arrays, so 20 or
    // 68 bytes in all. An index of -1 ends the list. Copying with memcpy avoids any demand on the
    // alignment of the block.
    std::memcpy(&index, block, 4);
    block += 4;
    if (index == -1) return block;
    while (next < params.size() && params[next].index != index) ++next;
    if (next >= params.size()) return block;  // a block of other parameters: stop reading it
    const GpuValueParameter& p = params[next++];
    const bool wide = p.isMatrix || p.arraySize > 1;
    float value[16];
    std::memcpy(value, block, wide ? 64 : 16);
    block += wide ? 64 : 16;
    apply(p, value, wide);
  }
}

}  // namespace

// Consumes the prepared block front to back: the plain uniforms, one value list per constant
// buffer, then the texture bindings. The result points behind the part that was read. With a null
// block the program is still put in use and nothing else happens.
const uint8_t* GlslGpuProgramGLES::Apply(DeviceStateGLES& state, const GpuProgramParameters& parameters,
                                         const uint8_t* block, ConstantBufferSetGLES* constants) {
  ApiGLES& api = *state.api;
  if (m_Program != 0 && m_Program != kGLNameDeleted)
    UseDeviceProgram(state, m_Program, HasTessellation(), m_PatchVertexCount);
  if (!block) return block;
  block = ReadValueList(block, parameters.GetValueParams(), [&](const GpuValueParameter& p, const float* v, bool wide) {
    if (p.isMatrix) {
      ApplyMatrix(api, p, v);
    } else if (!wide && p.columnCount > 0) {  // an array's own entry has no value of its own
      const size_t at = size_t(p.index) * 16;
      // Locations outside the cache get a null entry, so their values are sent without comparison.
      ApplyVector(api, p, v, p.index >= 0 && at + 16 <= m_UniformCache.size() ? m_UniformCache.data() + at : nullptr);
    }
  });
  const dynamic_array<GpuConstantBuffer>& buffers = parameters.GetConstantBuffers();
  for (size_t i = 0; i < buffers.size(); ++i) {
    const GpuConstantBuffer& buffer = buffers[i];
    // Blocks are bound at their own index (reflection set the block bindings so).
    const int entry = constants ? constants->SetConstantBufferBindIndex(buffer.nameId, int(i), buffer.byteSize) : -1;
    block = ReadValueList(block, buffer.values, [&](const GpuValueParameter& p, const float* v, bool wide) {
      // Even when there is no buffer to write to, the records must be read through, or the next
      // list would start at the wrong place.
      if (entry < 0) return;
      // In a block each matrix column fills 16 bytes, so a 3x3 matrix is written as 48 bytes with
      // its padding, unlike the packed form used for plain uniforms. A three-component vector is
      // 12 bytes.
      const uint32_t size = p.isMatrix ? uint32_t(p.rowCount) * 16
                            : wide     ? 64
                                       : uint32_t(std::max<int>(p.columnCount, 1)) * 4;
      constants->UpdateConstantBuffer(entry, uint32_t(p.index), v, size);
    });
  }
  if (GfxDevice* device = GetRenderThreadGfxDevice()) return ApplyTextureBindings(block, *device, 0);
  // Without a device the bindings are skipped, not applied, so that the returned pointer still
  // lands behind them. A count of 3 skips 4 bytes plus three bindings; a negative count is treated
  // as zero.
  int32_t count;
  std::memcpy(&count, block, 4);
  return block + 4 + size_t(std::max(count, 0)) * sizeof(GfxTextureBinding);
}

GpuProgram* CreateGlslGpuProgram(int32_t programType, const char* source, size_t sourceSize,
                                 CreateGpuProgramOutput& output) {
  // The test takes the program types as one continuous range, so a new GLSL type has to lie
  // between these two to be accepted.
  if (programType < kGpuProgramGLES31AEP || programType > kGpuProgramGLCore43) return nullptr;
  // An object comes back even when its build failed, so a non-null result does not mean the
  // program can be used.
  return NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source, sourceSize, output);
}
