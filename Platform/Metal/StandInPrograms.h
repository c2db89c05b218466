#pragma once
// The Metal programs of the built-in shaders as the stand-in runs them: for each kernel, the
// layout of the constants its stages read, the textures its fragment stage samples and the mesh
// channels its vertex inputs take. The shader build writes each program's constant buffer,
// texture bindings and vertex inputs from this table, and the kernels read their constants at
// the same offsets, so the two cannot drift apart.
//
// Sections: constant layouts and inputs; the programs of the lighting paths; the lit shader's
// variants; the other built-in shaders; checks and the look-up.

#include <cstdint>
#include <cstring>
#include <string_view>

// --- constant layouts and inputs -----------------------------------------------------------------

namespace metal_stand_in {

enum ConstantKind : uint8_t { kConstantFloat, kConstantFloat4, kConstantMatrix };

struct Constant {
  const char* name;
  uint16_t offset;
  ConstantKind kind;
};

/// Mesh channels by their engine numbers.
enum Channel : int8_t {
  kChannelVertex = 0,
  kChannelNormal = 1,
  kChannelColor = 2,
  kChannelTexCoord0 = 3,
  kChannelTexCoord1 = 4,
  kChannelTexCoord2 = 5,
  kChannelTangent = 7
};

constexpr int kMaxConstants = 36;
constexpr int kMaxTextures = 3;
constexpr int kMaxInputs = 5;

struct Stage {
  uint16_t constantBytes = 0;
  Constant constants[kMaxConstants] = {};
};

struct Program {
  const char* kernel;
  Stage vertex;
  Stage fragment;
  /// The fragment stage's textures, by texture index (null ends the list).
  const char* textures[kMaxTextures] = {};
  /// The channel feeding each vertex input in order (-1 ends a list shorter than kMaxInputs).
  int8_t inputs[kMaxInputs] = {-1, -1, -1, -1, -1};
  /// The textures that are cube maps, a bit per texture index.
  uint8_t cubeTextures = 0;
  /// The kernel's variant flags (the lit shader's `LitVariant`), handed to its functions.
  uint32_t variant = 0;
};

// Offsets shared by the kernels.
constexpr uint16_t kMvpOffset = 0;
constexpr uint16_t kVertexColorOffset = 64;  // the tint multiplied into the vertex colour
constexpr uint16_t kTextureScaleOffsetOffset = 64;
constexpr uint16_t kUITextureSampleAddOffset = 0, kUIClipRectOffset = 16, kUIUseClipRectOffset = 32;
// The widgets': the vertex stage's texture scale and offset, then the four clip ranges and the
// four clip arguments; the fragment stage's four clip arguments, then the soft clip's sharpness.
constexpr uint16_t kWidgetClipRangeOffset = 80, kWidgetVertexClipArgsOffset = 144;
constexpr uint16_t kWidgetClipArgsOffset = 0, kWidgetClipSharpnessOffset = 64;
// The GUI's clipped drawing: the model-view matrix and the clip texture's matrix after the MVP.
constexpr uint16_t kModelViewOffset = 64, kGUIClipTextureMatrixOffset = 128;
// The lit shader's vertex stage: the MVP, the model-view and object-to-world matrices, the
// texture's scale and offset; the shadow caster's world-to-object matrix and light bias after them,
// or the base pass's lightmap scale and offset and its four vertex lights' colours, positions
// (their x, y and z, four to a vector) and attenuations.
// Lit particles: the object-to-world matrix after the texture's scale and offset, the main light's
// direction (or position) and colour and the flat ambient after it.
constexpr uint16_t kParticleObjectToWorldOffset = 80, kParticleLightOffset = 144;
constexpr uint16_t kObjectToWorldOffset = 128, kLitTextureScaleOffsetOffset = 192;
constexpr uint16_t kWorldToObjectOffset = 208, kLightShadowBiasOffset = 272;
constexpr uint16_t kLitLightmapScaleOffsetOffset = 208, kFourLightColorsOffset = 224, kFourLightPositionsOffset = 288;
// The forward passes' fragment stage, one layout for every variant: the colour, the light's
// position (or direction) and colour, the ambient harmonics, the shadow values, the screen size,
// the world-to-shadow and light matrices, the fog, the soft shadows' four offsets, the point
// light's place and inverse range, the lightmap's decoding.
constexpr uint16_t kLitColorOffset = 0, kLightPositionOffset = 16, kLightColorOffset = 32;
constexpr uint16_t kAmbientHarmonicsOffset = 48, kLitShadowDataOffset = 160, kLitScreenParamsOffset = 176;
constexpr uint16_t kLitWorldToShadowOffset = 192, kLightMatrixOffset = 256;
constexpr uint16_t kLitFogParamsOffset = 320, kLitFogColorOffset = 336, kLitShadowOffsetsOffset = 352,
                   kLitLightPositionRangeOffset = 416, kLitLightmapDecodeOffset = 432;
// The standard shader's passes: the colour and light as the lit ones, then the flat ambient, the
// camera's position, the smoothness and the metallic share.
constexpr uint16_t kStandardAmbientOffset = 48, kStandardCameraOffset = 64, kStandardGlossinessOffset = 80,
                   kStandardMetallicOffset = 84;
// The vertex pass's eight lights: colours, positions, spot directions and attenuations, eight of
// each after the lit vertex stage's own; its fragment stage's ambient after the colour.
constexpr uint16_t kVertexLightsOffset = 208, kVertexLightAmbientOffset = 16;
// The meta pass: the lightmap scales and offsets and the control after the MVP; the fragment's
// control, output boost and limit after the colour.
constexpr uint16_t kMetaVertexControlOffset = 240, kMetaFragmentControlOffset = 16, kMetaBoostOffset = 32,
                   kMetaMaxOffset = 36;
// The screen-space shadow collector: the projection values, camera-to-world matrix, the four
// cascades' world-to-shadow matrices, their split distances and spheres, the fade, the shadow data.
constexpr uint16_t kProjectionParamsOffset = 0, kCameraToWorldOffset = 16, kCascadeShadowOffset = 80;
constexpr uint16_t kSplitsNearOffset = 336, kSplitsFarOffset = 352, kSplitSpheresOffset = 368,
                   kSplitSqRadiiOffset = 432;
constexpr uint16_t kShadowFadeOffset = 448, kCollectShadowDataOffset = 464;

// The deferred and light pre-pass lights' vertex stage (quads and light volumes): the MVP, the
// object-to-world and world-to-camera matrices and the quad flag. Their fragment stages: the
// camera-to-world matrix, the projection and screen values, the camera's position (the pre-pass
// and the reflections), then the light's position, direction and colour (the lights) or the
// probe's decode values and box (the reflections), and the light buffer's blend.
constexpr uint16_t kDeferredObjectToWorldOffset = 64, kDeferredWorldToCameraOffset = 128, kLightAsQuadOffset = 192;
constexpr uint16_t kDeferredCameraToWorldOffset = 0, kDeferredProjectionParamsOffset = 64,
                   kDeferredScreenParamsOffset = 80;
constexpr uint16_t kPrePassCameraPositionOffset = 96, kPrePassLightOffset = 112;
constexpr uint16_t kDeferredLightOffset = 96, kDeferredSrcBlendOffset = 144;
constexpr uint16_t kReflectionCameraPositionOffset = 96, kReflectionProbeOffset = 112;
// The final and composite passes: the screen values, then the blend.
constexpr uint16_t kCompositeScreenParamsOffset = 0, kCompositeSrcBlendOffset = 16;
// The depth-normals pass: the MVP, the model-view and its inverse transpose, the projection values.
constexpr uint16_t kDepthNormalsInverseTransposeOffset = 128, kDepthNormalsProjectionParamsOffset = 192;

inline constexpr Stage kUIDefaultVertex = {
    80, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}, {"_Color", kVertexColorOffset, kConstantFloat4}}};
inline constexpr Stage kUIDefaultFragment = {48,
                                             {{"_TextureSampleAdd", kUITextureSampleAddOffset, kConstantFloat4},
                                              {"_ClipRect", kUIClipRectOffset, kConstantFloat4},
                                              {"_UseClipRect", kUIUseClipRectOffset, kConstantFloat}}};
inline constexpr Stage kWidgetVertex = {208,
                                        {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
                                         {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4},
                                         {"_ClipRange0", kWidgetClipRangeOffset, kConstantFloat4},
                                         {"_ClipRange1", kWidgetClipRangeOffset + 16, kConstantFloat4},
                                         {"_ClipRange2", kWidgetClipRangeOffset + 32, kConstantFloat4},
                                         {"_ClipRange3", kWidgetClipRangeOffset + 48, kConstantFloat4},
                                         {"_ClipArgs0", kWidgetVertexClipArgsOffset, kConstantFloat4},
                                         {"_ClipArgs1", kWidgetVertexClipArgsOffset + 16, kConstantFloat4},
                                         {"_ClipArgs2", kWidgetVertexClipArgsOffset + 32, kConstantFloat4},
                                         {"_ClipArgs3", kWidgetVertexClipArgsOffset + 48, kConstantFloat4}}};
inline constexpr Stage kWidgetFragment = {80,
                                          {{"_ClipArgs0", kWidgetClipArgsOffset, kConstantFloat4},
                                           {"_ClipArgs1", kWidgetClipArgsOffset + 16, kConstantFloat4},
                                           {"_ClipArgs2", kWidgetClipArgsOffset + 32, kConstantFloat4},
                                           {"_ClipArgs3", kWidgetClipArgsOffset + 48, kConstantFloat4},
                                           {"_ClipSharpness", kWidgetClipSharpnessOffset, kConstantFloat4}}};
inline constexpr Stage kGUIClipVertex = {192,
                                         {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
                                          {"glstate_matrix_modelview0", kModelViewOffset, kConstantMatrix},
                                          {"_GUIClipTextureMatrix", kGUIClipTextureMatrixOffset, kConstantMatrix}}};

// The skies: the MVP alone, and the tint.
inline constexpr Stage kMvpStage = {64, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}}};
inline constexpr Stage kTintStage = {16, {{"_Tint", 0, kConstantFloat4}}};

inline constexpr Stage kLitVertex = {208,
                                     {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
                                      {"glstate_matrix_modelview0", kModelViewOffset, kConstantMatrix},
                                      {"_Object2World", kObjectToWorldOffset, kConstantMatrix},
                                      {"_MainTex_ST", kLitTextureScaleOffsetOffset, kConstantFloat4}}};
inline constexpr Stage kLitCasterVertex = {288,
                                           {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
                                            {"glstate_matrix_modelview0", kModelViewOffset, kConstantMatrix},
                                            {"_Object2World", kObjectToWorldOffset, kConstantMatrix},
                                            {"_MainTex_ST", kLitTextureScaleOffsetOffset, kConstantFloat4},
                                            {"_World2Object", kWorldToObjectOffset, kConstantMatrix},
                                            {"velto_LightShadowBias", kLightShadowBiasOffset, kConstantFloat4}}};
inline constexpr Stage kLitBaseVertex = {352,
                                         {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
                                          {"glstate_matrix_modelview0", kModelViewOffset, kConstantMatrix},
                                          {"_Object2World", kObjectToWorldOffset, kConstantMatrix},
                                          {"_MainTex_ST", kLitTextureScaleOffsetOffset, kConstantFloat4},
                                          {"velto_LightmapST", kLitLightmapScaleOffsetOffset, kConstantFloat4},
                                          {"velto_LightColor0", kFourLightColorsOffset, kConstantFloat4},
                                          {"velto_LightColor1", kFourLightColorsOffset + 16, kConstantFloat4},
                                          {"velto_LightColor2", kFourLightColorsOffset + 32, kConstantFloat4},
                                          {"velto_LightColor3", kFourLightColorsOffset + 48, kConstantFloat4},
                                          {"velto_4LightPosX0", kFourLightPositionsOffset, kConstantFloat4},
                                          {"velto_4LightPosY0", kFourLightPositionsOffset + 16, kConstantFloat4},
                                          {"velto_4LightPosZ0", kFourLightPositionsOffset + 32, kConstantFloat4},
                                          {"velto_4LightAtten0", kFourLightPositionsOffset + 48, kConstantFloat4}}};
#define VELTO_LIT_LIGHT_CONSTANTS                                                                                  \
  {"_Color", kLitColorOffset, kConstantFloat4}, {"_WorldSpaceLightPos0", kLightPositionOffset, kConstantFloat4}, { \
    "_LightColor0", kLightColorOffset, kConstantFloat4                                                             \
  }
#define VELTO_LIT_HARMONICS_CONSTANTS                                  \
  {"velto_SHAr", kAmbientHarmonicsOffset, kConstantFloat4},            \
      {"velto_SHAg", kAmbientHarmonicsOffset + 16, kConstantFloat4},   \
      {"velto_SHAb", kAmbientHarmonicsOffset + 32, kConstantFloat4},   \
      {"velto_SHBr", kAmbientHarmonicsOffset + 48, kConstantFloat4},   \
      {"velto_SHBg", kAmbientHarmonicsOffset + 64, kConstantFloat4},   \
      {"velto_SHBb", kAmbientHarmonicsOffset + 80, kConstantFloat4}, { \
    "velto_SHC", kAmbientHarmonicsOffset + 96, kConstantFloat4         \
  }
inline constexpr Stage kLitForwardFragment = {448,
                                              {VELTO_LIT_LIGHT_CONSTANTS,
                                               VELTO_LIT_HARMONICS_CONSTANTS,
                                               {"_LightShadowData", kLitShadowDataOffset, kConstantFloat4},
                                               {"_ScreenParams", kLitScreenParamsOffset, kConstantFloat4},
                                               {"_World2Shadow", kLitWorldToShadowOffset, kConstantMatrix},
                                               {"_LightMatrix0", kLightMatrixOffset, kConstantMatrix},
                                               {"velto_FogParams", kLitFogParamsOffset, kConstantFloat4},
                                               {"velto_FogColor", kLitFogColorOffset, kConstantFloat4},
                                               {"_ShadowOffsets0", kLitShadowOffsetsOffset, kConstantFloat4},
                                               {"_ShadowOffsets1", kLitShadowOffsetsOffset + 16, kConstantFloat4},
                                               {"_ShadowOffsets2", kLitShadowOffsetsOffset + 32, kConstantFloat4},
                                               {"_ShadowOffsets3", kLitShadowOffsetsOffset + 48, kConstantFloat4},
                                               {"_LightPositionRange", kLitLightPositionRangeOffset, kConstantFloat4},
                                               {"velto_Lightmap_HDR", kLitLightmapDecodeOffset, kConstantFloat4}}};
inline constexpr Stage kStandardFragment = {96,
                                            {VELTO_LIT_LIGHT_CONSTANTS,
                                             {"glstate_lightmodel_ambient", kStandardAmbientOffset, kConstantFloat4},
                                             {"_WorldSpaceCameraPos", kStandardCameraOffset, kConstantFloat4},
                                             {"_Glossiness", kStandardGlossinessOffset, kConstantFloat},
                                             {"_Metallic", kStandardMetallicOffset, kConstantFloat}}};
#undef VELTO_LIT_LIGHT_CONSTANTS
#undef VELTO_LIT_HARMONICS_CONSTANTS
#define VELTO_VERTEX_LIGHT(i)                                                            \
  {"velto_LightColor" #i, kVertexLightsOffset + 16 * i, kConstantFloat4},                \
      {"velto_LightPosition" #i, kVertexLightsOffset + 128 + 16 * i, kConstantFloat4},   \
      {"velto_SpotDirection" #i, kVertexLightsOffset + 256 + 16 * i, kConstantFloat4}, { \
    "velto_LightAtten" #i, kVertexLightsOffset + 384 + 16 * i, kConstantFloat4           \
  }
inline constexpr Stage kLitVertexLightsVertex = {720,
                                                 {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
                                                  {"glstate_matrix_modelview0", kModelViewOffset, kConstantMatrix},
                                                  {"_Object2World", kObjectToWorldOffset, kConstantMatrix},
                                                  {"_MainTex_ST", kLitTextureScaleOffsetOffset, kConstantFloat4},
                                                  VELTO_VERTEX_LIGHT(0),
                                                  VELTO_VERTEX_LIGHT(1),
                                                  VELTO_VERTEX_LIGHT(2),
                                                  VELTO_VERTEX_LIGHT(3),
                                                  VELTO_VERTEX_LIGHT(4),
                                                  VELTO_VERTEX_LIGHT(5),
                                                  VELTO_VERTEX_LIGHT(6),
                                                  VELTO_VERTEX_LIGHT(7)}};
#undef VELTO_VERTEX_LIGHT
inline constexpr Stage kLitVertexPassFragment = {
    352,
    {{"_Color", kLitColorOffset, kConstantFloat4},
     {"glstate_lightmodel_ambient", kVertexLightAmbientOffset, kConstantFloat4},
     {"velto_FogParams", kLitFogParamsOffset, kConstantFloat4},
     {"velto_FogColor", kLitFogColorOffset, kConstantFloat4}}};
inline constexpr Stage kLitMetaVertex = {
    256,
    {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
     {"glstate_matrix_modelview0", kModelViewOffset, kConstantMatrix},
     {"_Object2World", kObjectToWorldOffset, kConstantMatrix},
     {"_MainTex_ST", kLitTextureScaleOffsetOffset, kConstantFloat4},
     {"velto_LightmapST", kLitLightmapScaleOffsetOffset, kConstantFloat4},
     {"velto_DynamicLightmapST", kLitTextureScaleOffsetOffset + 32, kConstantFloat4},
     {"velto_MetaVertexControl", kMetaVertexControlOffset, kConstantFloat4}}};
inline constexpr Stage kCollectShadowsFragment = {
    480,
    {{"_ProjectionParams", kProjectionParamsOffset, kConstantFloat4},
     {"_CameraToWorld", kCameraToWorldOffset, kConstantMatrix},
     {"_World2Shadow", kCascadeShadowOffset, kConstantMatrix},
     {"_World2Shadow1", kCascadeShadowOffset + 64, kConstantMatrix},
     {"_World2Shadow2", kCascadeShadowOffset + 128, kConstantMatrix},
     {"_World2Shadow3", kCascadeShadowOffset + 192, kConstantMatrix},
     {"_LightSplitsNear", kSplitsNearOffset, kConstantFloat4},
     {"_LightSplitsFar", kSplitsFarOffset, kConstantFloat4},
     {"velto_ShadowSplitSpheres0", kSplitSpheresOffset, kConstantFloat4},
     {"velto_ShadowSplitSpheres1", kSplitSpheresOffset + 16, kConstantFloat4},
     {"velto_ShadowSplitSpheres2", kSplitSpheresOffset + 32, kConstantFloat4},
     {"velto_ShadowSplitSpheres3", kSplitSpheresOffset + 48, kConstantFloat4},
     {"velto_ShadowSplitSqRadii", kSplitSqRadiiOffset, kConstantFloat4},
     {"velto_ShadowFadeCenterAndType", kShadowFadeOffset, kConstantFloat4},
     {"_LightShadowData", kCollectShadowDataOffset, kConstantFloat4}}};

inline constexpr Stage kDeferredLightVertex = {208,
                                               {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
                                                {"_Object2World", kDeferredObjectToWorldOffset, kConstantMatrix},
                                                {"_WorldToCamera", kDeferredWorldToCameraOffset, kConstantMatrix},
                                                {"_LightAsQuad", kLightAsQuadOffset, kConstantFloat}}};
#define VELTO_DEFERRED_VIEW_CONSTANTS                                            \
  {"_CameraToWorld", kDeferredCameraToWorldOffset, kConstantMatrix},             \
      {"_ProjectionParams", kDeferredProjectionParamsOffset, kConstantFloat4}, { \
    "_ScreenParams", kDeferredScreenParamsOffset, kConstantFloat4                \
  }
inline constexpr Stage kPrePassLightingFragment = {
    160,
    {VELTO_DEFERRED_VIEW_CONSTANTS,
     {"_WorldSpaceCameraPos", kPrePassCameraPositionOffset, kConstantFloat4},
     {"_LightPos", kPrePassLightOffset, kConstantFloat4},
     {"_LightDir", kPrePassLightOffset + 16, kConstantFloat4},
     {"_LightColor", kPrePassLightOffset + 32, kConstantFloat4}}};
inline constexpr Stage kDeferredShadingLightFragment = {160,
                                                        {VELTO_DEFERRED_VIEW_CONSTANTS,
                                                         {"_LightPos", kDeferredLightOffset, kConstantFloat4},
                                                         {"_LightDir", kDeferredLightOffset + 16, kConstantFloat4},
                                                         {"_LightColor", kDeferredLightOffset + 32, kConstantFloat4},
                                                         {"_SrcBlend", kDeferredSrcBlendOffset, kConstantFloat}}};
inline constexpr Stage kDeferredReflectionFragment = {
    160,
    {VELTO_DEFERRED_VIEW_CONSTANTS,
     {"_WorldSpaceCameraPos", kReflectionCameraPositionOffset, kConstantFloat4},
     {"velto_SpecCube0_HDR", kReflectionProbeOffset, kConstantFloat4},
     {"velto_SpecCube0_BoxMin", kReflectionProbeOffset + 16, kConstantFloat4},
     {"velto_SpecCube0_BoxMax", kReflectionProbeOffset + 32, kConstantFloat4}}};
#undef VELTO_DEFERRED_VIEW_CONSTANTS
inline constexpr Stage kCompositeFragment = {32,
                                             {{"_ScreenParams", kCompositeScreenParamsOffset, kConstantFloat4},
                                              {"_SrcBlend", kCompositeSrcBlendOffset, kConstantFloat}}};

// --- the programs of the lighting paths ----------------------------------------------------------

/// A deferred light's program: every light kind and buffer reads the same constants and textures.
constexpr Program DeferredLightProgram(const char* kernel, const Stage& fragment, const char* texture0,
                                       const char* texture1, const char* texture2 = nullptr, bool cube = false) {
  return {kernel,
          kDeferredLightVertex,
          fragment,
          {texture0, texture1, texture2},
          {kChannelVertex, kChannelNormal, -1, -1, -1},
          cube};
}
/// The light pre-pass's lights over the normals and the depth; deferred shading's over the G-buffer.
constexpr Program PrePassLightProgram(const char* kernel) {
  return DeferredLightProgram(kernel, kPrePassLightingFragment, "_CameraNormalsTexture", "_CameraDepthTexture");
}
constexpr Program DeferredShadingLightProgram(const char* kernel) {
  return DeferredLightProgram(kernel, kDeferredShadingLightFragment, "_CameraGBufferTexture0", "_CameraGBufferTexture1",
                              "_CameraGBufferTexture2");
}

// --- the lit shader's variants -------------------------------------------------------------------

/// A lit program: the lit vertex stage, one of the passes' fragment stages and its textures.
constexpr Program LitProgram(const char* kernel, const Stage& fragment, const char* secondTexture = nullptr) {
  return {kernel,
          kLitVertex,
          fragment,
          {"_MainTex", secondTexture},
          {kChannelVertex, kChannelNormal, kChannelTexCoord0, -1, -1}};
}

// The lit shader's variants, as flags its kernels read: the pass, the added light's kind, how
// its light is shadowed, the base pass's four vertex lights or lightmap, and the fog.
enum LitVariant : uint32_t {
  kLitBasePass = 1u << 0,
  kLitAddPass = 1u << 1,
  kLitVertexPass = 1u << 2,
  kLitCasterPass = 1u << 3,
  kLitPoint = 1u << 4,
  kLitSpot = 1u << 5,
  kLitDirectional = 1u << 6,
  kLitPointCookie = 1u << 7,
  kLitDirectionalCookie = 1u << 8,
  kLitScreenShadows = 1u << 9,
  kLitDepthShadows = 1u << 10,
  kLitNativeShadows = 1u << 11,
  kLitSoftShadows = 1u << 12,
  kLitCubeShadows = 1u << 13,
  kLitFourVertexLights = 1u << 14,
  kLitLightmap = 1u << 15,
  kLitFogLinear = 1u << 16,
  kLitFogExp = 1u << 17,
  kLitFogExp2 = 1u << 18,
};
constexpr uint32_t kLitShadows = kLitScreenShadows | kLitDepthShadows | kLitCubeShadows;
constexpr uint32_t kLitFog = kLitFogLinear | kLitFogExp | kLitFogExp2;

/// The variant a lit kernel's name spells: "lit_" and its pass ("base", "add_" and the light,
/// "vertex_lights", "shadow_caster"), then "_four_lights" or "_lightmap", the shadows
/// ("_screen_shadows", "_depth_shadows" compared in hardware, "_read_shadows" compared after
/// reading, "_cube_shadows", or "_cube" for the caster), "_soft", and the fog ("_fog_linear",
/// "_fog_exp", "_fog_exp2").
constexpr uint32_t LitVariantOf(std::string_view kernel) {
  struct Word {
    std::string_view text;
    uint32_t flags;
  };
  constexpr Word kPasses[] = {{"lit_base", kLitBasePass},
                              {"lit_add_point_cookie", kLitAddPass | kLitPointCookie},
                              {"lit_add_directional_cookie", kLitAddPass | kLitDirectionalCookie},
                              {"lit_add_point", kLitAddPass | kLitPoint},
                              {"lit_add_spot", kLitAddPass | kLitSpot},
                              {"lit_add_directional", kLitAddPass | kLitDirectional},
                              {"lit_vertex_lights", kLitVertexPass},
                              {"lit_shadow_caster", kLitCasterPass}};
  constexpr Word kParts[] = {{"_four_lights", kLitFourVertexLights},
                             {"_lightmap", kLitLightmap},
                             {"_screen_shadows", kLitScreenShadows},
                             {"_depth_shadows", kLitDepthShadows | kLitNativeShadows},
                             {"_read_shadows", kLitDepthShadows},
                             {"_cube_shadows", kLitCubeShadows},
                             {"_cube", kLitCubeShadows},
                             {"_soft", kLitSoftShadows},
                             {"_fog_linear", kLitFogLinear},
                             {"_fog_exp2", kLitFogExp2},
                             {"_fog_exp", kLitFogExp}};
  uint32_t flags = 0;
  for (const Word& pass : kPasses)
    if (kernel.substr(0, pass.text.size()) == pass.text) {
      flags = pass.flags;
      kernel.remove_prefix(pass.text.size());
      break;
    }
  // The parts in their order, each at most once; anything else spells no variant.
  for (const Word& part : kParts)
    if (flags != 0 && kernel.substr(0, part.text.size()) == part.text) {
      flags |= part.flags;
      kernel.remove_prefix(part.text.size());
    }
  return kernel.empty() ? flags : 0;
}

/// A lit variant's program: its pass's stages, and its textures: the albedo, then the shadow map
/// (or screen mask) when shadowed, then the cookie or the lightmap; the lightmap's uv set as a
/// further input.
constexpr Program LitVariantProgram(const char* kernel) {
  const uint32_t variant = LitVariantOf(kernel);
  Program p = {kernel,
               kLitVertex,
               kLitForwardFragment,
               {"_MainTex"},
               {kChannelVertex, kChannelNormal, kChannelTexCoord0, -1, -1}};
  p.variant = variant;
  int slot = 1;
  if (variant & kLitShadows) {
    if (variant & kLitCubeShadows) p.cubeTextures |= uint8_t(1u << slot);
    p.textures[slot++] = "_ShadowMapTexture";
  }
  if (variant & (kLitSpot | kLitPointCookie | kLitDirectionalCookie)) {
    if (variant & kLitPointCookie) p.cubeTextures |= uint8_t(1u << slot);
    p.textures[slot++] = "_LightTexture0";
  }
  if (variant & kLitBasePass) p.vertex = kLitBaseVertex;
  if (variant & kLitLightmap) {
    p.textures[slot++] = "velto_Lightmap";
    p.inputs[3] = kChannelTexCoord1;
  }
  if (variant & kLitVertexPass) p.vertex = kLitVertexLightsVertex, p.fragment = kLitVertexPassFragment;
  if (variant & kLitCasterPass) {
    p = {kernel, kLitCasterVertex, {}, {}, {kChannelVertex, kChannelNormal, kChannelTexCoord0, -1, -1}};
    if (variant & kLitCubeShadows) p.fragment = {16, {{"_LightPositionRange", 0, kConstantFloat4}}};
    p.variant = variant;
  }
  return p;
}

// --- the other built-in shaders ------------------------------------------------------------------

/// A screen-space shadow collector's program: every variant reads the same constants and textures.
constexpr Program CollectShadowsProgram(const char* kernel) {
  return {kernel,
          {64, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}}},
          kCollectShadowsFragment,
          {"_CameraDepthTexture", "_ShadowMapTexture"},
          {kChannelVertex, kChannelNormal, kChannelTexCoord0, -1, -1}};
}

/// A six-faced sky's program: each face draws its own texture.
constexpr Program SkyFaceProgram(const char* kernel, const char* texture) {
  return {kernel, kMvpStage, kTintStage, {texture}, {kChannelVertex, kChannelTexCoord0, -1, -1, -1}};
}

/// A widget program: every variant reads the same constants and both textures.
constexpr Program WidgetProgram(const char* kernel) {
  return {kernel,
          kWidgetVertex,
          kWidgetFragment,
          {"_MainTex", "_ClipTex"},
          {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}};
}

inline constexpr Program kPrograms[] = {
    // Sprites/Default: texture x vertex colour x tint, premultiplied by alpha.
    {"sprite",
     {80, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}, {"_Color", kVertexColorOffset, kConstantFloat4}}},
     {},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // The same with the alpha read from a second texture, mixed in by _EnableExternalAlpha.
    {"sprite_external_alpha",
     {80, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}, {"_Color", kVertexColorOffset, kConstantFloat4}}},
     {16, {{"_EnableExternalAlpha", 0, kConstantFloat}}},
     {"_MainTex", "_AlphaTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // Unlit/Color: one colour.
    {"unlit_color",
     {64, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}}},
     {16, {{"_Color", 0, kConstantFloat4}}},
     {},
     {kChannelVertex, -1, -1, -1}},
    // Unlit/Transparent: the texture under its scale and offset.
    {"unlit_texture",
     {80,
      {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
       {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4}}},
     {},
     {"_MainTex"},
     {kChannelVertex, kChannelTexCoord0, -1, -1}},
    // Hidden/BlitCopy: the texture as it is.
    {"blit_copy",
     {64, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}}},
     {},
     {"_MainTex"},
     {kChannelVertex, kChannelTexCoord0, -1, -1}},
    // Hidden/Internal-Clear: the vertex colour.
    {"vertex_color_only",
     {64, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}}},
     {},
     {},
     {kChannelVertex, kChannelColor, -1, -1}},
    // The GUI texture: twice the texture times the vertex colour.
    {"gui_texture",
     {64, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}}},
     {},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // Font/Text: the vertex colour x tint, its alpha times the glyph's coverage.
    {"font_text",
     {80, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}, {"_Color", kVertexColorOffset, kConstantFloat4}}},
     {},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // UI/Default: (texture + sample add) x vertex colour x tint, cut at the clip rectangle.
    {"ui_default",
     kUIDefaultVertex,
     kUIDefaultFragment,
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // The same, discarding almost transparent pixels (a stencil mask's shape).
    {"ui_default_alpha_clip",
     kUIDefaultVertex,
     kUIDefaultFragment,
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // The GUI's clipped drawing: twice texture x vertex colour (text: the text colour with the
    // font's alpha), its alpha masked by the clip texture at the vertex's place.
    {"gui_texture_clip",
     kGUIClipVertex,
     {},
     {"_MainTex", "_GUIClipTexture"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    {"gui_text_clip",
     kGUIClipVertex,
     {16, {{"_Color", 0, kConstantFloat4}}},
     {"_MainTex", "_GUIClipTexture"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // Widgets: texture x vertex colour, faded at up to four nested clip rectangles, by a mask
    // texture or by one soft rectangle; the premultiplied ones fade every channel.
    WidgetProgram("widget"),
    WidgetProgram("widget_clip1"),
    WidgetProgram("widget_clip2"),
    WidgetProgram("widget_clip3"),
    WidgetProgram("widget_clip4"),
    WidgetProgram("widget_texture_clip"),
    WidgetProgram("widget_soft_clip"),
    WidgetProgram("widget_premultiplied"),
    WidgetProgram("widget_premultiplied_clip1"),
    WidgetProgram("widget_premultiplied_clip2"),
    WidgetProgram("widget_premultiplied_clip3"),
    WidgetProgram("widget_premultiplied_clip4"),
    WidgetProgram("widget_premultiplied_texture_clip"),
    // Hidden/Internal-Flare: the flare texture times the vertex colour, through the projection alone.
    {"flare",
     {64, {{"glstate_matrix_projection", kMvpOffset, kConstantMatrix}}},
     {},
     {"_FlareTexture"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // Hidden/InternalErrorShader: magenta.
    {"error_magenta",
     {64, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}}},
     {},
     {},
     {kChannelVertex, -1, -1, -1}},
    // Particles: twice vertex colour x tint x the texture, blended between the particle's two
    // frames (uv0, and the tangent's xy with its z as the blend).
    {"particle",
     {80,
      {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
       {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4}}},
     {16, {{"_TintColor", 0, kConstantFloat4}}},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, kChannelTangent, -1}},
    // The multiply variant: white, towards colour x texture by their alpha.
    {"particle_multiply",
     {80,
      {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
       {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4}}},
     {16, {{"_TintColor", 0, kConstantFloat4}}},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, kChannelTangent, -1}},
    // Mesh particles: one frame, no tangent.
    {"particle_mesh",
     {80,
      {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
       {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4}}},
     {16, {{"_TintColor", 0, kConstantFloat4}}},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // Lit particles: the same times the main light and ambient through the quad's normal, per vertex.
    {"particle_lit",
     {192,
      {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
       {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4},
       {"_Object2World", kParticleObjectToWorldOffset, kConstantMatrix},
       {"_WorldSpaceLightPos0", kParticleLightOffset, kConstantFloat4},
       {"_LightColor0", kParticleLightOffset + 16, kConstantFloat4},
       {"glstate_lightmodel_ambient", kParticleLightOffset + 32, kConstantFloat4}}},
     {16, {{"_TintColor", 0, kConstantFloat4}}},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, kChannelTangent, kChannelNormal}},
    // Lit: albedo (texture x colour) times the light, in every variant of its passes
    // (LitVariantOf): the base pass's ambient harmonics and main directional light (unshadowed,
    // through the screen-space mask at the fragment's window position or its shadow map), four
    // vertex lights or the lightmap; the added light of each kind, shadowed and faded by its cookie;
    // the vertex pass's eight view-space lights per vertex over twice the flat ambient; the fogs;
    // the shadow caster's depth (pulled in along the normal and pushed back by the light's bias),
    // or its distance to a point light packed into the four channels.
    LitVariantProgram("lit_base"),
    LitVariantProgram("lit_base_screen_shadows"),
    LitVariantProgram("lit_base_depth_shadows"),
    LitVariantProgram("lit_base_read_shadows"),
    LitVariantProgram("lit_base_depth_shadows_soft"),
    LitVariantProgram("lit_base_read_shadows_soft"),
    LitVariantProgram("lit_base_fog_linear"),
    LitVariantProgram("lit_base_screen_shadows_fog_linear"),
    LitVariantProgram("lit_base_depth_shadows_fog_linear"),
    LitVariantProgram("lit_base_read_shadows_fog_linear"),
    LitVariantProgram("lit_base_depth_shadows_soft_fog_linear"),
    LitVariantProgram("lit_base_read_shadows_soft_fog_linear"),
    LitVariantProgram("lit_base_fog_exp"),
    LitVariantProgram("lit_base_screen_shadows_fog_exp"),
    LitVariantProgram("lit_base_depth_shadows_fog_exp"),
    LitVariantProgram("lit_base_read_shadows_fog_exp"),
    LitVariantProgram("lit_base_depth_shadows_soft_fog_exp"),
    LitVariantProgram("lit_base_read_shadows_soft_fog_exp"),
    LitVariantProgram("lit_base_fog_exp2"),
    LitVariantProgram("lit_base_screen_shadows_fog_exp2"),
    LitVariantProgram("lit_base_depth_shadows_fog_exp2"),
    LitVariantProgram("lit_base_read_shadows_fog_exp2"),
    LitVariantProgram("lit_base_depth_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_base_read_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_base_four_lights"),
    LitVariantProgram("lit_base_four_lights_screen_shadows"),
    LitVariantProgram("lit_base_four_lights_depth_shadows"),
    LitVariantProgram("lit_base_four_lights_read_shadows"),
    LitVariantProgram("lit_base_four_lights_depth_shadows_soft"),
    LitVariantProgram("lit_base_four_lights_read_shadows_soft"),
    LitVariantProgram("lit_base_four_lights_fog_linear"),
    LitVariantProgram("lit_base_four_lights_screen_shadows_fog_linear"),
    LitVariantProgram("lit_base_four_lights_depth_shadows_fog_linear"),
    LitVariantProgram("lit_base_four_lights_read_shadows_fog_linear"),
    LitVariantProgram("lit_base_four_lights_depth_shadows_soft_fog_linear"),
    LitVariantProgram("lit_base_four_lights_read_shadows_soft_fog_linear"),
    LitVariantProgram("lit_base_four_lights_fog_exp"),
    LitVariantProgram("lit_base_four_lights_screen_shadows_fog_exp"),
    LitVariantProgram("lit_base_four_lights_depth_shadows_fog_exp"),
    LitVariantProgram("lit_base_four_lights_read_shadows_fog_exp"),
    LitVariantProgram("lit_base_four_lights_depth_shadows_soft_fog_exp"),
    LitVariantProgram("lit_base_four_lights_read_shadows_soft_fog_exp"),
    LitVariantProgram("lit_base_four_lights_fog_exp2"),
    LitVariantProgram("lit_base_four_lights_screen_shadows_fog_exp2"),
    LitVariantProgram("lit_base_four_lights_depth_shadows_fog_exp2"),
    LitVariantProgram("lit_base_four_lights_read_shadows_fog_exp2"),
    LitVariantProgram("lit_base_four_lights_depth_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_base_four_lights_read_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_base_lightmap"),
    LitVariantProgram("lit_base_lightmap_fog_linear"),
    LitVariantProgram("lit_base_lightmap_fog_exp"),
    LitVariantProgram("lit_base_lightmap_fog_exp2"),
    LitVariantProgram("lit_add_point"),
    LitVariantProgram("lit_add_point_cube_shadows"),
    LitVariantProgram("lit_add_point_cube_shadows_soft"),
    LitVariantProgram("lit_add_point_fog_linear"),
    LitVariantProgram("lit_add_point_cube_shadows_fog_linear"),
    LitVariantProgram("lit_add_point_cube_shadows_soft_fog_linear"),
    LitVariantProgram("lit_add_point_fog_exp"),
    LitVariantProgram("lit_add_point_cube_shadows_fog_exp"),
    LitVariantProgram("lit_add_point_cube_shadows_soft_fog_exp"),
    LitVariantProgram("lit_add_point_fog_exp2"),
    LitVariantProgram("lit_add_point_cube_shadows_fog_exp2"),
    LitVariantProgram("lit_add_point_cube_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_add_spot"),
    LitVariantProgram("lit_add_spot_depth_shadows"),
    LitVariantProgram("lit_add_spot_read_shadows"),
    LitVariantProgram("lit_add_spot_depth_shadows_soft"),
    LitVariantProgram("lit_add_spot_read_shadows_soft"),
    LitVariantProgram("lit_add_spot_fog_linear"),
    LitVariantProgram("lit_add_spot_depth_shadows_fog_linear"),
    LitVariantProgram("lit_add_spot_read_shadows_fog_linear"),
    LitVariantProgram("lit_add_spot_depth_shadows_soft_fog_linear"),
    LitVariantProgram("lit_add_spot_read_shadows_soft_fog_linear"),
    LitVariantProgram("lit_add_spot_fog_exp"),
    LitVariantProgram("lit_add_spot_depth_shadows_fog_exp"),
    LitVariantProgram("lit_add_spot_read_shadows_fog_exp"),
    LitVariantProgram("lit_add_spot_depth_shadows_soft_fog_exp"),
    LitVariantProgram("lit_add_spot_read_shadows_soft_fog_exp"),
    LitVariantProgram("lit_add_spot_fog_exp2"),
    LitVariantProgram("lit_add_spot_depth_shadows_fog_exp2"),
    LitVariantProgram("lit_add_spot_read_shadows_fog_exp2"),
    LitVariantProgram("lit_add_spot_depth_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_add_spot_read_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_add_directional"),
    LitVariantProgram("lit_add_directional_screen_shadows"),
    LitVariantProgram("lit_add_directional_depth_shadows"),
    LitVariantProgram("lit_add_directional_read_shadows"),
    LitVariantProgram("lit_add_directional_depth_shadows_soft"),
    LitVariantProgram("lit_add_directional_read_shadows_soft"),
    LitVariantProgram("lit_add_directional_fog_linear"),
    LitVariantProgram("lit_add_directional_screen_shadows_fog_linear"),
    LitVariantProgram("lit_add_directional_depth_shadows_fog_linear"),
    LitVariantProgram("lit_add_directional_read_shadows_fog_linear"),
    LitVariantProgram("lit_add_directional_depth_shadows_soft_fog_linear"),
    LitVariantProgram("lit_add_directional_read_shadows_soft_fog_linear"),
    LitVariantProgram("lit_add_directional_fog_exp"),
    LitVariantProgram("lit_add_directional_screen_shadows_fog_exp"),
    LitVariantProgram("lit_add_directional_depth_shadows_fog_exp"),
    LitVariantProgram("lit_add_directional_read_shadows_fog_exp"),
    LitVariantProgram("lit_add_directional_depth_shadows_soft_fog_exp"),
    LitVariantProgram("lit_add_directional_read_shadows_soft_fog_exp"),
    LitVariantProgram("lit_add_directional_fog_exp2"),
    LitVariantProgram("lit_add_directional_screen_shadows_fog_exp2"),
    LitVariantProgram("lit_add_directional_depth_shadows_fog_exp2"),
    LitVariantProgram("lit_add_directional_read_shadows_fog_exp2"),
    LitVariantProgram("lit_add_directional_depth_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_add_directional_read_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_add_point_cookie"),
    LitVariantProgram("lit_add_point_cookie_cube_shadows"),
    LitVariantProgram("lit_add_point_cookie_cube_shadows_soft"),
    LitVariantProgram("lit_add_point_cookie_fog_linear"),
    LitVariantProgram("lit_add_point_cookie_cube_shadows_fog_linear"),
    LitVariantProgram("lit_add_point_cookie_cube_shadows_soft_fog_linear"),
    LitVariantProgram("lit_add_point_cookie_fog_exp"),
    LitVariantProgram("lit_add_point_cookie_cube_shadows_fog_exp"),
    LitVariantProgram("lit_add_point_cookie_cube_shadows_soft_fog_exp"),
    LitVariantProgram("lit_add_point_cookie_fog_exp2"),
    LitVariantProgram("lit_add_point_cookie_cube_shadows_fog_exp2"),
    LitVariantProgram("lit_add_point_cookie_cube_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_add_directional_cookie"),
    LitVariantProgram("lit_add_directional_cookie_screen_shadows"),
    LitVariantProgram("lit_add_directional_cookie_depth_shadows"),
    LitVariantProgram("lit_add_directional_cookie_read_shadows"),
    LitVariantProgram("lit_add_directional_cookie_depth_shadows_soft"),
    LitVariantProgram("lit_add_directional_cookie_read_shadows_soft"),
    LitVariantProgram("lit_add_directional_cookie_fog_linear"),
    LitVariantProgram("lit_add_directional_cookie_screen_shadows_fog_linear"),
    LitVariantProgram("lit_add_directional_cookie_depth_shadows_fog_linear"),
    LitVariantProgram("lit_add_directional_cookie_read_shadows_fog_linear"),
    LitVariantProgram("lit_add_directional_cookie_depth_shadows_soft_fog_linear"),
    LitVariantProgram("lit_add_directional_cookie_read_shadows_soft_fog_linear"),
    LitVariantProgram("lit_add_directional_cookie_fog_exp"),
    LitVariantProgram("lit_add_directional_cookie_screen_shadows_fog_exp"),
    LitVariantProgram("lit_add_directional_cookie_depth_shadows_fog_exp"),
    LitVariantProgram("lit_add_directional_cookie_read_shadows_fog_exp"),
    LitVariantProgram("lit_add_directional_cookie_depth_shadows_soft_fog_exp"),
    LitVariantProgram("lit_add_directional_cookie_read_shadows_soft_fog_exp"),
    LitVariantProgram("lit_add_directional_cookie_fog_exp2"),
    LitVariantProgram("lit_add_directional_cookie_screen_shadows_fog_exp2"),
    LitVariantProgram("lit_add_directional_cookie_depth_shadows_fog_exp2"),
    LitVariantProgram("lit_add_directional_cookie_read_shadows_fog_exp2"),
    LitVariantProgram("lit_add_directional_cookie_depth_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_add_directional_cookie_read_shadows_soft_fog_exp2"),
    LitVariantProgram("lit_vertex_lights"),
    LitVariantProgram("lit_vertex_lights_fog_linear"),
    LitVariantProgram("lit_vertex_lights_fog_exp"),
    LitVariantProgram("lit_vertex_lights_fog_exp2"),
    LitVariantProgram("lit_shadow_caster"),
    LitVariantProgram("lit_shadow_caster_cube"),
    // The meta pass: the albedo, boosted and limited, in the lightmap's space.
    {"lit_meta",
     kLitMetaVertex,
     {48,
      {{"_Color", kLitColorOffset, kConstantFloat4},
       {"velto_MetaFragmentControl", kMetaFragmentControlOffset, kConstantFloat4},
       {"velto_OneOverOutputBoost", kMetaBoostOffset, kConstantFloat},
       {"velto_MaxOutputValue", kMetaMaxOffset, kConstantFloat}}},
     {"_MainTex"},
     {kChannelVertex, kChannelNormal, kChannelTexCoord0, kChannelTexCoord1, kChannelTexCoord2}},
    // Standard: the lit vertex stage; the light's diffuse share and a highlight sharpened by the
    // smoothness, split by the metallic share, over twice the flat ambient in the base pass; the
    // shadow caster's depth alone (its meta pass is the lit shader's).
    LitProgram("standard_base", kStandardFragment),
    LitProgram("standard_add", kStandardFragment),
    {"standard_shadow_caster", kMvpStage, {}, {}, {kChannelVertex, -1, -1, -1, -1}},
    // The skies: twice the tint times the cube map along the vertex's direction, or times the
    // face's texture.
    {"sky_cube", kMvpStage, kTintStage, {"_Tex"}, {kChannelVertex, kChannelTexCoord0, -1, -1, -1}, 1},
    SkyFaceProgram("sky_face_front", "_FrontTex"),
    SkyFaceProgram("sky_face_back", "_BackTex"),
    SkyFaceProgram("sky_face_right", "_RightTex"),
    SkyFaceProgram("sky_face_left", "_LeftTex"),
    SkyFaceProgram("sky_face_up", "_UpTex"),
    SkyFaceProgram("sky_face_down", "_DownTex"),
    // The screen-space shadow collector: the world point from the camera's depth along the
    // corner's ray, compared in its cascade's map (in hardware, or with the depth read from it),
    // once or over 5 x 5 texels against the receiver's plane.
    CollectShadowsProgram("collect_shadows_native"),
    CollectShadowsProgram("collect_shadows_native_pcf"),
    CollectShadowsProgram("collect_shadows"),
    CollectShadowsProgram("collect_shadows_pcf"),
    // The same with the cascade from the split spheres (the shadow projection's stable fit).
    CollectShadowsProgram("collect_shadows_native_spheres"),
    CollectShadowsProgram("collect_shadows_native_spheres_pcf"),
    CollectShadowsProgram("collect_shadows_spheres"),
    // The light pre-pass's lights: the normals and depth read at the fragment, the light's
    // diffuse colour and specular intensity multiplied into the buffer as exp2(-light) (LDR) or
    // added (HDR), for a directional, point or spot light.
    PrePassLightProgram("prepass_light_directional"),
    PrePassLightProgram("prepass_light_point"),
    PrePassLightProgram("prepass_light_spot"),
    PrePassLightProgram("prepass_light_directional_hdr"),
    PrePassLightProgram("prepass_light_point_hdr"),
    PrePassLightProgram("prepass_light_spot_hdr"),
    // Deferred shading's lights over the G-buffer: albedo times the light's diffuse colour, added
    // or multiplied in as _SrcBlend says; its final pass turns the LDR light buffer into colour.
    DeferredShadingLightProgram("deferred_light_directional"),
    DeferredShadingLightProgram("deferred_light_point"),
    DeferredShadingLightProgram("deferred_light_spot"),
    {"deferred_final",
     kMvpStage,
     {16, {{"_ScreenParams", 0, kConstantFloat4}}},
     {"_LightBuffer"},
     {kChannelVertex, -1, -1, -1, -1}},
    // Deferred reflections: the probe's cube along the view ray reflected off the stored normal,
    // weighted by the specular intensity, its alpha whether the point is in the probe's box; then
    // the reflections buffer added or multiplied into the light buffer.
    DeferredLightProgram("deferred_reflect", kDeferredReflectionFragment, "velto_SpecCube0", "_CameraGBufferTexture1",
                         "_CameraGBufferTexture2", true),
    DeferredLightProgram("deferred_reflect_composite", kCompositeFragment, "_CameraReflectionsTexture", nullptr),
    // The depth-normals texture from the G-buffer (the world normal into view space, the depth's
    // two bytes), or drawn from each object (its view normal and linear depth).
    {"combine_depth_normals",
     kMvpStage,
     {64, {{"velto_MatrixV", 0, kConstantMatrix}}},
     {"_CameraGBufferTexture1", "_CameraGBufferTexture2"},
     {kChannelVertex, kChannelTexCoord0, -1, -1, -1}},
    {"depth_normals",
     {208,
      {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix},
       {"glstate_matrix_modelview0", kModelViewOffset, kConstantMatrix},
       {"glstate_matrix_invtrans_modelview0", kDepthNormalsInverseTransposeOffset, kConstantMatrix},
       {"_ProjectionParams", kDepthNormalsProjectionParamsOffset, kConstantFloat4}}},
     {},
     {},
     {kChannelVertex, kChannelNormal, -1, -1, -1}},
};

// --- checks and the look-up ----------------------------------------------------------------------

/// The vertex channel feeds input 0 alone: a list shorter than kMaxInputs that leaves out its -1
/// would read the zeros after it, the vertex channel, as further inputs.
constexpr bool InputListsAreWellFormed() {
  for (const Program& p : kPrograms)
    for (int i = 1; i < kMaxInputs && p.inputs[i] >= 0; ++i)
      if (p.inputs[i] == kChannelVertex) return false;
  return true;
}
static_assert(InputListsAreWellFormed());

/// Every lit kernel but the meta pass's spells a variant (LitVariantOf).
constexpr bool LitVariantsAreSpelled() {
  for (const Program& p : kPrograms)
    if (std::string_view(p.kernel).substr(0, 4) == "lit_" && std::string_view(p.kernel) != "lit_meta" && !p.variant)
      return false;
  return true;
}
static_assert(LitVariantsAreSpelled());

/// The program of a kernel, or null.
constexpr const Program* FindProgram(std::string_view kernel) {
  for (const Program& p : kPrograms)
    if (kernel == p.kernel) return &p;
  return nullptr;
}

}  // namespace metal_stand_in
