#pragma once
// The fixed names of the values the engine itself supplies to GPU programs, in four families
// (per-object matrices, vectors, matrices, textures; table in BuiltinShaderNames.txt), and the
// property ids of the last three: the family in the top two bits (01 vectors, 10 matrices,
// 11 textures) and the index in the low 30. The per-object matrices have no id; programs name
// them and the device computes them per draw.

#include <cstdint>

constexpr int kBuiltinObjectMatrixCount = 6;
constexpr int kBuiltinMatrixCount = 17;
constexpr int kBuiltinVectorCount = 118;
constexpr int kBuiltinTextureCount = 24;

constexpr int32_t kBuiltinIdGroupMask = int32_t(0xC0000000u);
constexpr int32_t kBuiltinIdVector = 0x40000000;
constexpr int32_t kBuiltinIdMatrix = int32_t(0x80000000u);
constexpr int32_t kBuiltinIdTexture = int32_t(0xC0000000u);
constexpr int32_t kBuiltinIdIndexMask = 0x3FFFFFFF;

constexpr int32_t MakeBuiltinVectorId(int index) { return kBuiltinIdVector | index; }
constexpr int32_t MakeBuiltinMatrixId(int index) { return kBuiltinIdMatrix | index; }
constexpr int32_t MakeBuiltinTextureId(int index) { return kBuiltinIdTexture | index; }
constexpr bool IsBuiltinPropertyId(int32_t id) { return id != -1 && (id & kBuiltinIdGroupMask) != 0; }
constexpr bool IsBuiltinVectorId(int32_t id) { return id != -1 && (id & kBuiltinIdGroupMask) == kBuiltinIdVector; }
constexpr bool IsBuiltinMatrixId(int32_t id) { return id != -1 && (id & kBuiltinIdGroupMask) == kBuiltinIdMatrix; }
constexpr bool IsBuiltinTextureId(int32_t id) { return id != -1 && (id & kBuiltinIdGroupMask) == kBuiltinIdTexture; }
constexpr int GetBuiltinIndex(int32_t id) { return id & kBuiltinIdIndexMask; }

// Canonical names by index ("" outside the family).
const char* GetBuiltinObjectMatrixName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinTextureName(int index);

// Exact, case-sensitive lookups over each family's names and aliases; an alias gives the
// index of the name it stands for.
bool FindBuiltinObjectMatrix(const char* name, int& index);
bool FindBuiltinVector(const char* name, int& index);
bool FindBuiltinMatrix(const char* name, int& index);
bool FindBuiltinTexture(const char* name, int& index);

/// Builds the sorted lookup tables once; later calls do nothing. Lookups build them on
/// first use as well.
void InitBuiltinNameTables();
void ReleaseBuiltinNameTables();

/// The same tables under the names the shader code uses.
struct BuiltinShaderParamNames {
  static void Create() { InitBuiltinNameTables(); }
  static void Destroy() { ReleaseBuiltinNameTables(); }
  static bool FindVector(const char* name, int& index) { return FindBuiltinVector(name, index); }
  static bool FindMatrix(const char* name, int& index) { return FindBuiltinMatrix(name, index); }
  static bool FindTexture(const char* name, int& index) { return FindBuiltinTexture(name, index); }
  static const char* GetVectorName(int index) { return GetBuiltinVectorName(index); }
  static const char* GetMatrixName(int index) { return GetBuiltinMatrixName(index); }
  static const char* GetTextureName(int index) { return GetBuiltinTextureName(index); }
};
