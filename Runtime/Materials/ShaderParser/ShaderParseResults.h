#pragma once
// What the shader description language parser produces for one shader text: its name,
// material property declarations, subshaders with their passes (normal, borrowed and
// screen-grab), the render state of every pass with the values inherited from enclosing
// blocks, and the per-platform sub-programs of each program slot. The runtime shader is
// built from these records and they are destroyed afterwards.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/ShaderValues/GpuProgramDescription.h"

class ShaderErrors;

/// A literal (value, -1) or a reference to a shader property (0, property id).
struct ParsedValue {
  float value = 0.0f;
  int32_t id = -1;
  ParsedValue() = default;
  ParsedValue(float v, int32_t i = -1) : value(v), id(i) {}
};

/// Four components, or the whole vector taken from one property (`id`, named `name`).
struct ParsedColor {
  std::string name;
  ParsedValue x, y, z, w;
  int32_t id = -1;
  ParsedColor() = default;
  ParsedColor(float a, float b, float c, float d) : x(a), y(b), z(c), w(d) {}
};

/// Tag maps: key tag id -> value tag id.
using ShaderTagIds = std::map<int32_t, int32_t>;

/// Channel bindings with the validation the binding lists of the language apply.
struct ParsedChannelBindings : ChannelBindings {
  /// With `validate`, a binding ValidateChannelBinding refuses changes nothing and gives false.
  bool Bind(int32_t source, int32_t target, bool validate, ShaderErrors* errors);
  void Merge(const ChannelBindings& other);
};
bool ValidateChannelBinding(int32_t source, int32_t target, ShaderErrors* errors);

/// The render state each nesting level of the grammar works on.
struct ParsedState {
  std::string name;
  ParsedValue depthTest{4};
  ParsedValue depthWrite{1};
  int32_t alphaTestFunction = 0;
  ParsedValue alphaTestReference;
  ParsedValue shininess;
  ParsedValue cull{2};
  ParsedValue offsetFactor, offsetUnits;
  bool lighting = false;
  ParsedValue alphaToMask;
  ParsedValue blendSource{1}, blendDestination{0}, blendSourceAlpha{1}, blendDestinationAlpha{0};
  ParsedValue blendOperation{0}, blendOperationAlpha{0};
  ParsedValue colorMask{15};
  ParsedColor color{0, 0, 0, 1.1f};
  ParsedColor materialDiffuse{0, 0, 0, 1}, materialAmbient{0, 0, 0, 1}, materialSpecular{0, 0, 0, 1},
      materialEmission{0, 0, 0, 1};
  bool separateSpecular = false;
  // Stencil: index 0 both faces, 1 front faces, 2 back faces.
  ParsedValue stencilPass[3], stencilFail[3], stencilDepthFail[3];
  ParsedValue stencilCompare[3] = {ParsedValue(8), ParsedValue(8), ParsedValue(8)};
  ParsedValue stencilReadMask{255}, stencilWriteMask{255}, stencilReference{0};
  ParsedValue fogStart, fogEnd, fogDensity;
  ParsedColor fogColor{0, 0, 0, 0};
  int32_t fogMode = -1;
  int32_t gpuProgramId = -1;
  int32_t colorMaterial = 0;
  ParsedChannelBindings channelBindings;
  ShaderTagIds tags;
  int32_t lod = 0;
};

struct ParsedTextureStage {
  int32_t texture = -1;
  uint32_t colorCombiner = 0x01010000u;
  uint32_t alphaCombiner = 0x01050004u;
  ParsedColor constantColor{0, 0, 0, 0};
  bool hasConstantColor = false;
  bool usesLightmapMatrix = false;
};

enum ParsedPropertyType : int32_t {
  kParsedPropertyColor = 0,
  kParsedPropertyVector = 1,
  kParsedPropertyFloat = 2,
  kParsedPropertyRange = 3,
  kParsedPropertyTexture = 4,
};
enum ParsedPropertyFlags : uint32_t {
  kPropertyHideInInspector = 1,
  kPropertyPerRendererData = 2,
  kPropertyNoScaleOffset = 4,
  kPropertyNormal = 8,
  kPropertyHDR = 16,
  kPropertyGamma = 32,
};

struct ParsedProperty {
  std::string name;
  std::string description;
  std::vector<std::string> attributes;
  int32_t type = kParsedPropertyFloat;
  uint32_t flags = 0;
  float value[4] = {0, 0, 0, 0};
  std::string defaultTexture;
  int32_t textureDimension = 5;
};

constexpr int kShaderProgramSlotCount = 6;
using GpuProgramDescriptionList = std::vector<GpuProgramDescription*>;

namespace Glintform {

enum ParserPassKind : int32_t { kParserPassNormal = 0, kParserPassUse = 1, kParserPassGrab = 2 };

class ParserBasePass {
 public:
  explicit ParserBasePass(int32_t kind) : m_Kind(kind) {}
  ParserBasePass(const ParserBasePass&) = delete;
  ParserBasePass& operator=(const ParserBasePass&) = delete;
  virtual ~ParserBasePass() = default;
  int32_t GetKind() const { return m_Kind; }

 private:
  int32_t m_Kind;
};

/// A normal pass: the state in force at its closing brace and its programs (slots 1-5 hold
/// the "vp", "fp", "gp", "hp" and "dp" programs; slot 0 stays empty).
class ParserPass : public ParserBasePass {
 public:
  ParserPass() : ParserBasePass(kParserPassNormal) {}
  ~ParserPass() override;
  ParsedState state;  // name, values, channel bindings, tags and lod
  std::vector<ParsedTextureStage> textureStages;
  GpuProgramDescriptionList* programs[kShaderProgramSlotCount] = {};
};

class ParserUsePass : public ParserBasePass {
 public:
  ParserUsePass() : ParserBasePass(kParserPassUse) {}
  std::string name;  // shader name, '/', pass name
};

class ParserGrabPass : public ParserBasePass {
 public:
  ParserGrabPass() : ParserBasePass(kParserPassGrab) {}
  std::string name;
  std::string textureName;
  ShaderTagIds tags;
};

}  // namespace Glintform

struct ParsedSubShader {
  ParsedSubShader() = default;
  ParsedSubShader(const ParsedSubShader&) = delete;
  ParsedSubShader& operator=(const ParsedSubShader&) = delete;
  ~ParsedSubShader();
  std::vector<Glintform::ParserBasePass*> passes;
  ShaderTagIds tags;
  int32_t lod = 0;
};

struct ParsedShader {
  ParsedShader() = default;
  ParsedShader(const ParsedShader&) = delete;
  ParsedShader& operator=(const ParsedShader&) = delete;
  ~ParsedShader();
  std::vector<ParsedProperty> properties;
  std::vector<ParsedSubShader*> subShaders;
  std::string name;
  std::string customEditor;
  std::string fallback;
  std::vector<std::pair<std::string, std::string>> dependencies;
  bool fallbackOff = false;
};

void DestroyGpuProgramDescriptionList(GpuProgramDescriptionList* list);

/// Parses one shader text. Null when the text does not parse (the reason is in `errors`);
/// a result may still come back with errors in the list. `rendererKind` decides which
/// platform sub-programs are kept. One parse at a time per process: callers serialize.
ParsedShader* ParseShaderSource(const char* text, size_t length, int32_t rendererKind, ShaderErrors& errors);
void DestroyParsedShader(ParsedShader* shader);

/// Whether a sub-program headed by `platform` is ignored on a device of `rendererKind`.
bool SkipSubProgramForRenderer(int32_t rendererKind, const char* platform);

/// The name of the shader most recently parsed; messages about fallbacks quote it.
const std::string& GetCurrentShaderName();
/// Puts back a name saved around a nested parse.
void RestoreCurrentShaderName(const std::string& name);
