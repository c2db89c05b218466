#pragma once
// The Metal programs of the built-in shaders as the stand-in runs them: for each kernel, the
// layout of the constants its stages read, the textures its fragment stage samples and the mesh
// channels its vertex inputs take. The shader build writes each program's constant buffer,
// texture bindings and vertex inputs from this table, and the kernels read their constants at
// the same offsets, so the two cannot drift apart.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace metal_stand_in {

enum ConstantKind : uint8_t { kConstantFloat, kConstantFloat4, kConstantMatrix };

struct Constant {
  const char* name;
  uint16_t offset;
  ConstantKind kind;
};

/// Mesh channels by their engine numbers.
enum Channel : int8_t { kChannelVertex = 0, kChannelNormal = 1, kChannelColor = 2, kChannelTexCoord0 = 3, kChannelTangent = 7 };

constexpr int kMaxConstants = 10;
constexpr int kMaxTextures = 2;
constexpr int kMaxInputs = 4;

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
  /// The channel feeding each vertex input in order (-1 ends the list).
  int8_t inputs[kMaxInputs] = {-1, -1, -1, -1};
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

/// A widget program: every variant reads the same constants and both textures.
constexpr Program WidgetProgram(const char* kernel) {
  return {kernel, kWidgetVertex, kWidgetFragment, {"_MainTex", "_ClipTex"}, {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}};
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
     {80, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}, {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4}}},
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
    {"ui_default", kUIDefaultVertex, kUIDefaultFragment, {"_MainTex"}, {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // The same, discarding almost transparent pixels (a stencil mask's shape).
    {"ui_default_alpha_clip", kUIDefaultVertex, kUIDefaultFragment, {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    // The GUI's clipped drawing: twice texture x vertex colour (text: the text colour with the
    // font's alpha), its alpha masked by the clip texture at the vertex's place.
    {"gui_texture_clip", kGUIClipVertex, {}, {"_MainTex", "_GUIClipTexture"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
    {"gui_text_clip", kGUIClipVertex, {16, {{"_Color", 0, kConstantFloat4}}}, {"_MainTex", "_GUIClipTexture"},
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
    // Hidden/InternalErrorShader: magenta.
    {"error_magenta", {64, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}}}, {}, {}, {kChannelVertex, -1, -1, -1}},
    // Particles: twice vertex colour x tint x the texture, blended between the particle's two
    // frames (uv0, and the tangent's xy with its z as the blend).
    {"particle",
     {80, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}, {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4}}},
     {16, {{"_TintColor", 0, kConstantFloat4}}},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, kChannelTangent}},
    // The multiply variant: white, towards colour x texture by their alpha.
    {"particle_multiply",
     {80, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}, {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4}}},
     {16, {{"_TintColor", 0, kConstantFloat4}}},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, kChannelTangent}},
    // Mesh particles: one frame, no tangent.
    {"particle_mesh",
     {80, {{"glstate_matrix_mvp", kMvpOffset, kConstantMatrix}, {"_MainTex_ST", kTextureScaleOffsetOffset, kConstantFloat4}}},
     {16, {{"_TintColor", 0, kConstantFloat4}}},
     {"_MainTex"},
     {kChannelVertex, kChannelColor, kChannelTexCoord0, -1}},
};

/// The program of a kernel, or null.
constexpr const Program* FindProgram(std::string_view kernel) {
  for (const Program& p : kPrograms)
    if (kernel == p.kernel) return &p;
  return nullptr;
}

}  // namespace metal_stand_in
