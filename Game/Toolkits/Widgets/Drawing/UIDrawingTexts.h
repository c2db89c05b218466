#pragma once
// The drawing classes' fixed texts: shader names and the variant naming scheme the draw calls
// and the shaders agree on, shader property names, object names and log messages.

namespace Tarq::Texts {

// The default widget shader: texture times vertex colour.
inline constexpr char kDefaultWidgetShader[] = "Tarq/Unlit/Transparent Colored";
// The texture widget's shader, found by name when it has neither material nor shader.
inline constexpr char kTextureWidgetShader[] = "Tarq/Unlit/Texture";
// Present in the name of every shader that expects premultiplied colours.
inline constexpr char kPremultipliedMarker[] = "Premultiplied";
// Variants: prefix + base + separator + clip count (1 to 4), prefix + base + texture-clip
// suffix, and the older base + soft-clip suffix for one clipping panel.
inline constexpr char kHiddenShaderPrefix[] = "Hidden/";
inline constexpr char kClipCountSeparator[] = " ";
inline constexpr char kSoftClipSuffix[] = " (SoftClip)";
inline constexpr char kTextureClipSuffix[] = " (TextureClip)";
// An older fragment of shader names and the fragment that replaced it.
inline constexpr char kLegacyShaderFragment[] = " (AlphaClip)";
inline constexpr char kCurrentShaderFragment[] = " (SoftClip)";
// In the device version text of the device family whose panels shift by half a pixel.
inline constexpr char kHalfPixelDeviceMarker[] = "Direct3D 9";
// Names of the draw calls' materials and meshes.
inline constexpr char kMaterialNamePrefix[] = "[Tarq] ";
inline constexpr char kDefaultMeshName[] = "[Tarq] Mesh";
// Shader properties of the clipping variants, one range and one argument vector per level.
inline constexpr const char* kClipRangeProperties[4] = {"_ClipRange0", "_ClipRange1", "_ClipRange2", "_ClipRange3"};
inline constexpr const char* kClipArgsProperties[4] = {"_ClipArgs0", "_ClipArgs1", "_ClipArgs2", "_ClipArgs3"};
inline constexpr char kClipTextureProperty[] = "_ClipTex";
inline constexpr char kClipSharpnessProperty[] = "_ClipSharpness";
// Logged by a draw call's geometry upload, followed by the vertex count.
inline constexpr char kBadGeometryMessage[] = "UIDrawCall: the vertex, texture-coordinate and colour counts do not form whole quads; vertices: ";
inline constexpr char kTooManyVerticesMessage[] = "UIDrawCall: too many vertices on one draw call (at most 64999); vertices: ";
// Logged when a widget material's shader has no clipping variant: base name, first text, clip
// count, second text.
inline constexpr char kNoClipVariantFirst[] = " shader has no variant for ";
inline constexpr char kNoClipVariantSecond[] = " clipping panels; the widgets are drawn without clipping";
// Warned when a clipping panel is rotated about x or y relative to the draw call's panel.
inline constexpr char kClipRotationWarning[] = "Panels clipping each other may only be rotated about z relative to each other";
// Warned when a widget sits on another layer than its panel.
inline constexpr char kWidgetLayerWarning[] = "The widget is on another layer than its panel; it was moved to the panel's layer";
// The not-implemented texts of the widget base's material, texture and shader setters.
inline constexpr char kNoMaterialSetter[] = " does not take a material";
inline constexpr char kNoMainTextureSetter[] = " does not take a main texture";
inline constexpr char kNoShaderSetter[] = " does not take a shader";
// EnvelopContent's two misconfigurations.
inline constexpr char kEnvelopOwnRoot[] = "EnvelopContent: the content root cannot be the object itself";
inline constexpr char kEnvelopInsideContent[] = "EnvelopContent: the object cannot lie inside the content it envelops";

}  // namespace Tarq::Texts
