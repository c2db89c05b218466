#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/Threads/Mutex.h"

namespace {

const char* const kObjectMatrixNames[] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0",           "_Object2World",
    "_World2Object",      "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};

const char* const kMatrixNames[] = {
    "velto_MatrixV",
    "glstate_matrix_projection",
    "velto_MatrixVP",
    "_WorldToCamera",
    "_CameraToWorld",
    "_World2Shadow",
    "_World2Shadow1",
    "_World2Shadow2",
    "_World2Shadow3",
    "velto_LightmapMatrix",
    "_Projector",
    "_ProjectorDistance",
    "_ProjectorClip",
    "_GUIClipTextureMatrix",
    "_LightMatrix0",
    "velto_CameraProjection",
    "velto_CameraInvProjection",
};

const char* const kVectorNames[] = {
    "velto_LightColor0",
    "velto_LightColor1",
    "velto_LightColor2",
    "velto_LightColor3",
    "velto_LightColor4",
    "velto_LightColor5",
    "velto_LightColor6",
    "velto_LightColor7",
    "velto_LightPosition0",
    "velto_LightPosition1",
    "velto_LightPosition2",
    "velto_LightPosition3",
    "velto_LightPosition4",
    "velto_LightPosition5",
    "velto_LightPosition6",
    "velto_LightPosition7",
    "velto_SpotDirection0",
    "velto_SpotDirection1",
    "velto_SpotDirection2",
    "velto_SpotDirection3",
    "velto_SpotDirection4",
    "velto_SpotDirection5",
    "velto_SpotDirection6",
    "velto_SpotDirection7",
    "velto_LightAtten0",
    "velto_LightAtten1",
    "velto_LightAtten2",
    "velto_LightAtten3",
    "velto_LightAtten4",
    "velto_LightAtten5",
    "velto_LightAtten6",
    "velto_LightAtten7",
    "velto_VertexLightParams",
    "glstate_lightmodel_ambient",
    "_WorldSpaceLightPos0",
    "_LightColor0",
    "_WorldSpaceCameraPos",
    "velto_WorldTransformParams",
    "_ProjectionParams",
    "_ScreenParams",
    "_ZBufferParams",
    "velto_OrthoParams",
    "_LightPositionRange",
    "velto_Ambient",
    "velto_LightmapFade",
    "_ShadowOffsets0",
    "_ShadowOffsets1",
    "_ShadowOffsets2",
    "_ShadowOffsets3",
    "_LightShadowData",
    "velto_LightShadowBias",
    "_LightSplitsNear",
    "_LightSplitsFar",
    "velto_ShadowSplitSpheres0",
    "velto_ShadowSplitSpheres1",
    "velto_ShadowSplitSpheres2",
    "velto_ShadowSplitSpheres3",
    "velto_ShadowSplitSqRadii",
    "velto_ShadowCascadeScales",
    "velto_ShadowFadeCenterAndType",
    "velto_LODFade",
    "velto_LightmapST",
    "velto_DynamicLightmapST",
    "velto_SHAr",
    "velto_SHAg",
    "velto_SHAb",
    "velto_SHBr",
    "velto_SHBg",
    "velto_SHBb",
    "velto_SHC",
    "_Time",
    "_SinTime",
    "_CosTime",
    "_PiTime",
    "velto_DeltaTime",
    "velto_4LightPosX0",
    "velto_4LightPosY0",
    "velto_4LightPosZ0",
    "velto_4LightAtten0",
    "velto_FogStart",
    "velto_FogEnd",
    "velto_FogDensity",
    "velto_FogColor",
    "velto_FogParams",
    "velto_ColorSpaceGrey",
    "velto_ColorSpaceDouble",
    "velto_ColorSpaceLuminance",
    "velto_NPOTScale",
    "velto_CameraWorldClipPlanes0",
    "velto_CameraWorldClipPlanes1",
    "velto_CameraWorldClipPlanes2",
    "velto_CameraWorldClipPlanes3",
    "velto_CameraWorldClipPlanes4",
    "velto_CameraWorldClipPlanes5",
    "velto_AmbientSky",
    "velto_AmbientEquator",
    "velto_AmbientGround",
    "velto_ColorSpaceDielectricSpec",
    "_PlanarReflection0",
    "_PlanarReflection1",
    "_PlanarReflection2",
    "_PlanarReflectionTangent0",
    "_PlanarReflectionTangent1",
    "_PlanarReflectionTangent2",
    "_PlanarReflectionBiTangent0",
    "_PlanarReflectionBiTangent1",
    "_PlanarReflectionBiTangent2",
    "velto_SpecCube0_HDR",
    "velto_SpecCube0_BoxMax",
    "velto_SpecCube0_BoxMin",
    "velto_SpecCube0_ProbePosition",
    "velto_SpecCube1_HDR",
    "velto_SpecCube1_BoxMax",
    "velto_SpecCube1_BoxMin",
    "velto_SpecCube1_ProbePosition",
    "velto_BillboardNormal",
    "velto_BillboardTangent",
    "velto_BillboardCameraParams",
};

const char* const kTextureNames[] = {
    "white",
    "black",
    "red",
    "gray",
    "grey",
    "grayscaleRamp",
    "greyscaleRamp",
    "bump",
    "blackCube",
    "lightmap",
    "velto_Lightmap",
    "velto_LightmapInd",
    "velto_DynamicLightmap",
    "velto_DynamicDirectionality",
    "velto_DynamicNormal",
    "_DitherMaskLOD",
    "_DitherMaskLOD2D",
    "velto_RandomRotation16",
    "velto_NHxRoughness",
    "velto_SpecCube0",
    "velto_SpecCube1",
    "_PlanarReflectionTex0",
    "_PlanarReflectionTex1",
    "_PlanarReflectionTex2",
};

static_assert(sizeof(kObjectMatrixNames) / sizeof(kObjectMatrixNames[0]) == kBuiltinObjectMatrixCount);
static_assert(sizeof(kMatrixNames) / sizeof(kMatrixNames[0]) == kBuiltinMatrixCount);
static_assert(sizeof(kVectorNames) / sizeof(kVectorNames[0]) == kBuiltinVectorCount);
static_assert(sizeof(kTextureNames) / sizeof(kTextureNames[0]) == kBuiltinTextureCount);

struct NameAlias {
  const char* name;
  int index;
};

const NameAlias kVectorAliases[] = {
    {"glstate_light0_diffuse", 0},        {"glstate_light1_diffuse", 1},
    {"glstate_light2_diffuse", 2},        {"glstate_light3_diffuse", 3},
    {"glstate_light0_position", 8},       {"glstate_light1_position", 9},
    {"glstate_light2_position", 10},      {"glstate_light3_position", 11},
    {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17},
    {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19},
    {"glstate_light0_attenuation", 24},   {"glstate_light1_attenuation", 25},
    {"glstate_light2_attenuation", 26},   {"glstate_light3_attenuation", 27},
};

const NameAlias kMatrixAliases[] = {
    {"velto_World2Shadow", 5},  {"velto_World2Shadow0", 5}, {"velto_World2Shadow1", 6},
    {"velto_World2Shadow2", 7}, {"velto_World2Shadow3", 8},
};

constexpr size_t kVectorAliasCount = sizeof(kVectorAliases) / sizeof(kVectorAliases[0]);
constexpr size_t kMatrixAliasCount = sizeof(kMatrixAliases) / sizeof(kMatrixAliases[0]);

// One sorted lookup array per group: the group's names, then its aliases.
struct NameTable {
  NameAlias entries[kBuiltinVectorCount + kVectorAliasCount];
  size_t count = 0;

  void Build(const char* const* names, int nameCount, const NameAlias* aliases, size_t aliasCount) {
    count = 0;
    for (int i = 0; i < nameCount; ++i) entries[count++] = {names[i], i};
    for (size_t i = 0; i < aliasCount; ++i) entries[count++] = aliases[i];
    std::sort(entries, entries + count,
              [](const NameAlias& a, const NameAlias& b) { return std::strcmp(a.name, b.name) < 0; });
  }

  bool Find(const char* name, int& index) const {
    const NameAlias* end = entries + count;
    const NameAlias* it = std::lower_bound(entries, end, name, [](const NameAlias& entry, const char* key) {
      return std::strcmp(entry.name, key) < 0;
    });
    if (it == end || std::strcmp(it->name, name) != 0) return false;
    index = it->index;
    return true;
  }
};

NameTable s_ObjectMatrixTable;
NameTable s_MatrixTable;
NameTable s_VectorTable;
NameTable s_TextureTable;
std::atomic<bool> s_TablesReady{false};

Mutex& TableMutex() {
  static Mutex mutex;
  return mutex;
}

void EnsureTables() {
  if (!s_TablesReady.load(std::memory_order_acquire)) InitBuiltinNameTables();
}

}  // namespace

const char* GetBuiltinObjectMatrixName(int index) {
  return index >= 0 && index < kBuiltinObjectMatrixCount ? kObjectMatrixNames[index] : "";
}
const char* GetBuiltinMatrixName(int index) {
  return index >= 0 && index < kBuiltinMatrixCount ? kMatrixNames[index] : "";
}
const char* GetBuiltinVectorName(int index) {
  return index >= 0 && index < kBuiltinVectorCount ? kVectorNames[index] : "";
}
const char* GetBuiltinTextureName(int index) {
  return index >= 0 && index < kBuiltinTextureCount ? kTextureNames[index] : "";
}

void InitBuiltinNameTables() {
  MutexLock lock(TableMutex());
  if (s_TablesReady.load(std::memory_order_relaxed)) return;
  s_ObjectMatrixTable.Build(kObjectMatrixNames, kBuiltinObjectMatrixCount, nullptr, 0);
  s_MatrixTable.Build(kMatrixNames, kBuiltinMatrixCount, kMatrixAliases, kMatrixAliasCount);
  s_VectorTable.Build(kVectorNames, kBuiltinVectorCount, kVectorAliases, kVectorAliasCount);
  s_TextureTable.Build(kTextureNames, kBuiltinTextureCount, nullptr, 0);
  s_TablesReady.store(true, std::memory_order_release);
}

void ReleaseBuiltinNameTables() {
  MutexLock lock(TableMutex());
  s_ObjectMatrixTable.count = s_MatrixTable.count = s_VectorTable.count = s_TextureTable.count = 0;
  s_TablesReady.store(false, std::memory_order_release);
}

bool FindBuiltinObjectMatrix(const char* name, int& index) {
  EnsureTables();
  return name && s_ObjectMatrixTable.Find(name, index);
}
bool FindBuiltinVector(const char* name, int& index) {
  EnsureTables();
  return name && s_VectorTable.Find(name, index);
}
bool FindBuiltinMatrix(const char* name, int& index) {
  EnsureTables();
  return name && s_MatrixTable.Find(name, index);
}
bool FindBuiltinTexture(const char* name, int& index) {
  EnsureTables();
  return name && s_TextureTable.Find(name, index);
}

BuiltinShaderParamValues::BuiltinShaderParamValues() {
  for (Vector4f& v : m_Vectors) v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 8; ++i) m_Vectors[kShaderVecLightPosition0 + i].x = 1.0f;
  for (Matrix4x4f& m : m_Matrices) m.SetZero();
}

const BuiltinTextureRecord* BuiltinShaderParamValues::FindTexture(int32_t propertyId,
                                                                  int32_t wantedDimension) const {
  if (!IsBuiltinTextureId(propertyId)) return nullptr;
  int index = GetBuiltinIndex(propertyId);
  if (index >= kBuiltinTextureCount) return nullptr;
  const BuiltinTextureRecord& record = m_Textures[index];
  if (!record.texture.IsValid()) return nullptr;
  if (wantedDimension != kTexDimAny && record.dimension != wantedDimension) return nullptr;
  return &record;
}
