#pragma once
// Values the engine itself supplies to GPU programs under fixed names (camera and object
// matrices, lights, fog, time, ambient, default textures), and the block in every device
// that holds their current values. The names and their property ids are the shader values'
// tables (Runtime/ShaderValues/BuiltinShaderNames.h).

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderValues/BuiltinShaderNames.h"

enum BuiltinObjectMatrix : int32_t {
  kShaderMatObjectMVP = 0,
  kShaderMatObjectMV = 1,
  kShaderMatObject2World = 2,
  kShaderMatWorld2Object = 3,
  kShaderMatObjectMVTranspose = 4,
  kShaderMatObjectMVInverseTranspose = 5,
};

enum BuiltinMatrix : int32_t {
  kShaderMatView = 0,
  kShaderMatProj = 1,
  kShaderMatViewProj = 2,
  kShaderMatWorldToCamera = 3,
  kShaderMatCameraToWorld = 4,
  kShaderMatWorld2Shadow = 5,
  kShaderMatLightmapMatrix = 9,
  kShaderMatProjector = 10,
  kShaderMatCameraProjection = 15,
  kShaderMatCameraInvProjection = 16,
};

enum BuiltinVector : int32_t {
  kShaderVecLightColor0 = 0,
  kShaderVecLightPosition0 = 8,
  kShaderVecSpotDirection0 = 16,
  kShaderVecLightAtten0 = 24,
  kShaderVecWorldSpaceCameraPos = 36,
  kShaderVecWorldTransformParams = 37,
  kShaderVecProjectionParams = 38,
  kShaderVecScreenParams = 39,
  kShaderVecZBufferParams = 40,
  kShaderVecLODFade = 60,
  kShaderVecCameraWorldClipPlanes0 = 88,
  kShaderVecTime = 70,
  kShaderVecSinTime = 71,
  kShaderVecCosTime = 72,
  kShaderVecPiTime = 73,
  kShaderVecDeltaTime = 74,
  kShaderVecColorSpaceGrey = 84,
  kShaderVecColorSpaceDouble = 85,
  kShaderVecColorSpaceLuminance = 86,
  kShaderVecColorSpaceDielectricSpec = 97,
};

/// The key of a constant buffer: its name id in the low 32 bits and its byte size in the
/// high 32, so neither a 64 KiB size nor a large name id is cut short. 0 stands for none
/// (a real block has a size).
constexpr uint64_t MakeConstantBufferKey(int32_t nameId, int32_t size) {
  return (uint64_t(static_cast<uint32_t>(size)) << 32) | static_cast<uint32_t>(nameId);
}

/// Where a program reads one per-object matrix: uniform index or constant-buffer offset
/// (-1: the program does not use it), its shape, and the key of its constant buffer
/// (MakeConstantBufferKey; 0 when none).
struct ObjectMatrixParam {
  int32_t index = -1;
  uint16_t rowCount = 0;
  uint16_t columnCount = 0;
  uint64_t constantBuffer = 0;
};
static_assert(sizeof(ObjectMatrixParam) == 16);

/// A built-in texture record.
struct BuiltinTextureRecord {
  TextureID texture;
  int32_t dimension = 0;
  int32_t samplerSetting = 5;
  int32_t reserved = -1;
};

/// The device's block of current built-in values.
class BuiltinShaderParamValues {
 public:
  /// Everything zero, except the x of the eight light positions (1.0); texture records
  /// (0, 0, 5, -1).
  BuiltinShaderParamValues();

  const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
  Vector4f& GetWritableVectorParam(int index) { return m_Vectors[index]; }
  void SetVectorParam(int index, const Vector4f& v) { m_Vectors[index] = v; }

  const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
  Matrix4x4f& GetWritableMatrixParam(int index) { return m_Matrices[index]; }
  void SetMatrixParam(int index, const Matrix4x4f& m) { m_Matrices[index] = m; }

  const BuiltinTextureRecord& GetTextureParam(int index) const { return m_Textures[index]; }
  void SetTextureParam(int index, TextureID texture, int32_t dimension) {
    m_Textures[index].texture = texture;
    m_Textures[index].dimension = dimension;
  }
  /// The built-in texture for a property id of the texture group, when it is set and its
  /// dimension matches (kTexDimAny accepts any); null otherwise.
  const BuiltinTextureRecord* FindTexture(int32_t propertyId, int32_t wantedDimension) const;

 private:
  Vector4f m_Vectors[kBuiltinVectorCount];
  Matrix4x4f m_Matrices[kBuiltinMatrixCount];
  BuiltinTextureRecord m_Textures[kBuiltinTextureCount];
};
