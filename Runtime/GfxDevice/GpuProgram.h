#pragma once
// GPU programs: which compiled program types the current device can use, creation of the
// device's program object for a type, splitting combined GLSL text into its stages, and
// each program's parameter description with the per-draw block of parameter data prepared
// from it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class GpuProgramParameters;
class ShaderPropertySheet;
struct CreateGpuProgramOutput;

/// Compiled program types as stored in shaders.
enum GpuProgramType : int32_t {
  kGpuProgramNone = 0,
  kGpuProgramUnusable = 1,
  kGpuProgramGLES31AEP = 2,
  kGpuProgramGLES31 = 3,
  kGpuProgramGLES3 = 4,
  kGpuProgramGLES = 5,
  kGpuProgramGLCore32 = 6,
  kGpuProgramGLCore41 = 7,
  kGpuProgramGLCore43 = 8,
  kGpuProgramOtherFirst = 9,
  kGpuProgramOtherLast = 22,
  kGpuProgramMetalVS = 23,
  kGpuProgramMetalFS = 24,
};

/// Stage kinds of programs.
enum GpuProgramStageKind : int32_t {
  kGpuProgramStageUnknown = -1,
  kGpuProgramStageVertex = 1,
  kGpuProgramStageFragment = 2,
  kGpuProgramStageAll = 6,  // one GLSL program holding all stages
};

/// Base of the devices' program objects. Programs are allocated with NewWithLabel under
/// GfxDevice and destroyed through GfxDevice::DestroyGpuProgram.
class GpuProgram {
 public:
  GpuProgram() = default;
  virtual ~GpuProgram();
  GpuProgram(const GpuProgram&) = delete;
  GpuProgram& operator=(const GpuProgram&) = delete;

  /// Consumes the program's part of a prepared parameter block and answers the position
  /// after it. The base consumes nothing.
  virtual const uint8_t* PrepareForDraw(const GpuProgramParameters& parameters, const uint8_t* prepared);
  /// False once compilation failed.
  virtual bool IsSupported() const { return !m_Failed; }

  int32_t GetStageKind() const { return m_StageKind; }
  bool HasFailed() const { return m_Failed; }
  int32_t GetProgramClass() const { return m_ProgramClass; }

 protected:
  int32_t m_StageKind = kGpuProgramStageUnknown;
  bool m_Failed = false;
  bool m_SecondFlag = false;
  int32_t m_ProgramClass = 0;
};

/// 0 when sub-programs of this type can be used on the current device, 1 when they are
/// skipped. Renderer type 4 answers 0 for every type; types above 24 answer 0 and fail in
/// creation.
int IsGpuProgramTypeSkipped(int32_t programType);

/// The program for a type, or null: unusable types silently, unrecognised types with the
/// type error.
GpuProgram* CreateGpuProgramOfType(int32_t programType, const char* source, size_t sourceSize,
                                   CreateGpuProgramOutput& output);

/// The program objects of the devices that the build has: GLSL programs (types 2 to 8) and
/// Metal programs (types 23 and 24).
using GpuProgramFactory = GpuProgram* (*)(int32_t programType, const char* source, size_t sourceSize,
                                          CreateGpuProgramOutput& output);
enum GpuProgramFactoryKind : int32_t { kGpuProgramFactoryGLSL = 0, kGpuProgramFactoryMetal = 1 };
void SetGpuProgramFactory(GpuProgramFactoryKind kind, GpuProgramFactory factory);

/// The text of every "#ifdef <keyword>" section of `source` (from just after the keyword to
/// its own closing "#endif"), one after another; `rest` (when given) receives everything
/// outside the sections.
CoreString ExtractDefinedSection(std::string_view keyword, std::string_view source, CoreString* rest);

/// True when the name ends in "[0]" (names of 4 characters or more) or the array size is
/// above 1; `endsInZeroIndex` receives the first test alone.
bool IsArrayElementName(const char* name, size_t length, int32_t arraySize, bool* endsInZeroIndex);

// --- Parameters ----------------------------------------------------------------------------------

/// Component types of value parameters.
enum ShaderParamType : int32_t {
  kShaderParamFloat = 0,
  kShaderParamInt = 1,
  kShaderParamHalf = 2,
  kShaderParamShort = 3,
  kShaderParamUInt = 4,
  kShaderParamBool = 5,
};

struct GpuValueParameter {
  int32_t nameId = -1;
  int32_t index = 0;  // uniform location or byte offset in the constant buffer
  int32_t arraySize = 1;
  int32_t type = kShaderParamFloat;
  uint8_t rowCount = 1;
  uint8_t columnCount = 1;
  uint8_t isMatrix = 0;
  uint8_t reserved = 0;
};
static_assert(sizeof(GpuValueParameter) == 20);

/// Whether a parameter's prepared record carries 64 bytes (16 floats) rather than 16.
inline bool IsWidePreparedValue(const GpuValueParameter& p) { return p.isMatrix || p.arraySize > 1; }

struct GpuTextureParameter {
  int32_t nameId = -1;
  int32_t index = 0;  // texture unit
  int32_t samplerIndex = 0;
  int32_t dimension = kTexDim2D;
};

struct GpuBufferParameter {
  int32_t nameId = -1;
  int32_t index = 0;
  int32_t value0 = 0;
  int32_t value1 = 0;
};

struct GpuConstantBuffer {
  int32_t nameId = -1;
  int32_t byteSize = 0;
  dynamic_array<GpuValueParameter> values = dynamic_array<GpuValueParameter>(kMemGfxDevice);
};

/// Where each value of a prepared block came from, when it did not come from the material's
/// own sheet: source 1 global sheet, 2 built-in values, -1 default.
struct GpuProgramPatch {
  int32_t source = -1;
  int32_t nameId = -1;
  uint32_t byteOffset = 0;
  uint32_t reserved = 0;
};
struct GpuProgramTexturePatch {
  GpuProgramPatch patch;
  int32_t textureUnit = 0;
  int32_t samplerIndex = 0;
};
struct GpuProgramPatchLists {
  dynamic_array<GpuProgramPatch> floats = dynamic_array<GpuProgramPatch>(kMemGfxDevice);
  dynamic_array<GpuProgramPatch> vectors = dynamic_array<GpuProgramPatch>(kMemGfxDevice);
  dynamic_array<GpuProgramPatch> matrices = dynamic_array<GpuProgramPatch>(kMemGfxDevice);
  dynamic_array<GpuProgramTexturePatch> textures = dynamic_array<GpuProgramTexturePatch>(kMemGfxDevice);
  dynamic_array<GpuProgramPatch> buffers = dynamic_array<GpuProgramPatch>(kMemGfxDevice);
};

/// The sorted list of ordinary property names a shader uses (-1 included when seen).
using UsedPropertyNames = dynamic_array<int32_t>;

class GpuProgramParameters {
 public:
  enum State : int32_t { kStateNew = 0, kStateChanged = 1, kStateReady = 2 };
  static constexpr uint32_t kOwnList = 0xFFFF;

  GpuProgramParameters();

  /// A value; a name ending in "[0]" is the array's first element and counts as its name.
  void AddValueParam(const char* name, int32_t index, int32_t type, int32_t columnCount, int32_t constantBuffer,
                     UsedPropertyNames* usedNames, int32_t arraySize = 1);
  /// A matrix; the per-object matrix names go to the per-object table.
  void AddMatrixParam(int32_t index, int32_t type, const char* name, int32_t rowCount, int32_t columnCount,
                      int32_t constantBuffer, UsedPropertyNames* usedNames, int32_t arraySize = 1);
  void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dimension,
                       UsedPropertyNames* usedNames);
  /// On OpenGL ES and desktop OpenGL the buffer list is indexed by binding (holes hold name
  /// id -1); elsewhere buffers are appended.
  void AddBufferParam(const char* name, int32_t index, int32_t value0, int32_t value1, UsedPropertyNames* usedNames);
  /// Returns the constant buffer's index.
  int32_t AddConstantBuffer(int32_t nameId, int32_t byteSize);

  /// Rebuilds the name index when something changed.
  void MakeReady();

  /// Writes a prepared block: the values looked up in the material sheet, then the global
  /// sheet, then the built-in values, then defaults. With patch lists, every value from
  /// another source than the material sheet is recorded. `usesOtherSources` (optional) tells
  /// whether any value came from elsewhere than the material sheet.
  void PrepareValues(const ShaderPropertySheet* materialSheet, const ShaderPropertySheet* globalSheet,
                     const BuiltinShaderParamValues& builtins, dynamic_array<uint8_t>& out,
                     GpuProgramPatchLists* patches, bool* usesOtherSources);
  /// The same with the built-in values of the render-thread device (defaults without one).
  void PrepareValues(const ShaderPropertySheet* materialSheet, const ShaderPropertySheet* globalSheet,
                     dynamic_array<uint8_t>& out, GpuProgramPatchLists* patches, bool* usesOtherSources);
  /// The same layout, holding only what `sheet` has (textures of a matching dimension).
  void PrepareValuesFromSheet(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& out);

  const dynamic_array<GpuValueParameter>& GetValueParams() const { return m_Values; }
  const dynamic_array<uint64_t>& GetNameIndex() const { return m_NameIndex; }
  const dynamic_array<GpuTextureParameter>& GetTextureParams() const { return m_Textures; }
  const dynamic_array<GpuBufferParameter>& GetBufferParams() const { return m_Buffers; }
  const dynamic_array<GpuConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
  const ObjectMatrixParam* GetObjectMatrixParams() const { return m_ObjectMatrices; }
  State GetState() const { return m_State; }

 private:
  void Changed() { m_State = kStateChanged; }
  static void NoteUsedName(UsedPropertyNames* usedNames, int32_t nameId);

  dynamic_array<GpuValueParameter> m_Values;
  dynamic_array<uint64_t> m_NameIndex;
  dynamic_array<GpuTextureParameter> m_Textures;
  dynamic_array<GpuBufferParameter> m_Buffers;
  dynamic_array<GpuConstantBuffer> m_ConstantBuffers;
  ObjectMatrixParam m_ObjectMatrices[kBuiltinObjectMatrixCount];
  State m_State = kStateNew;
};

/// Binds the texture bindings that start at `block` (a 32-bit count, then 12-byte bindings)
/// and answers the position after them.
const uint8_t* ApplyTextureBindings(const uint8_t* block, GfxDevice& device, int32_t stage);
