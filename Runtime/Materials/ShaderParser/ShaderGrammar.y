%{
// Grammar of the shader description language (LALR(1), no error recovery): shaders,
// properties, categories, subshaders, passes with their state commands, texture stages and
// programs. Actions build the parse results on the process-wide parse context.
//
// Sections: shaders, categories and subshaders; properties; tags and bindings; pass state commands;
// texture stages; programs; values.
#include <cstring>
#include <string>

#include "Runtime/Materials/ShaderParser/ShaderParserState.h"
#include "Runtime/Materials/ShaderErrors.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"

#include "Runtime/Materials/ShaderParser/ShaderGrammarActions.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

int ShaderGrammar_lex();
void ShaderGrammar_error(const char* message);
%}

%code requires {
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Materials/ShaderParser/ShaderParseResults.h"
struct GrammarValue {
  float value;
  int32_t id;
};
struct GrammarColor {
  GrammarValue v[4];
  int32_t id;
  const char* name;
};
}

%define api.prefix {ShaderGrammar_}
%define parse.error simple

%union {
  int32_t integer;
  float number;
  char* text;
  uint32_t combiner;
  GrammarValue value;
  GrammarColor color;
  std::vector<ParsedProperty>* properties;
  ParsedProperty* property;
  uint32_t flags;
  ShaderTagIds* tags;
  ParsedChannelBindings* bindings;
  std::vector<ParsedTextureStage>* stages;
  ParsedTextureStage* stage;
  GpuProgramDescriptionList* programList;
  Glintform::ParserBasePass* pass;
  std::vector<Glintform::ParserBasePass*>* passes;
  Glintform::ParserGrabPass* grab;
  std::vector<std::string>* strings;
}

%token SHADER PROPERTIES SUBSHADER CATEGORY FALLBACK DEPENDENCY CUSTOMEDITOR TAGS LOD NAME PASS
%token USEPASS GRABPASS PROGRAM SUBPROGRAM GPUPROGRAMID RANGE BIND BINDCHANNELS COLOR FOG STENCIL
%token MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS LIGHTING SEPARATESPECULAR COLORMATERIAL
%token OFFSET ZWRITE ZTEST ALPHATEST ALPHATOMASK COLORMASK CULL BLEND BLENDOP ON OFF
%token SETTEXTURE MATRIX MATRIXHALF KEYWORDS CONSTBUFFER BINDCB SETBUFFER GPUPROGRAMINDEX VECTOR
%token VECTORINT SCALARINT VECTORBOOL SCALARBOOL VECTORHALF SCALARHALF VECTORSHORT SCALARSHORT FLOAT
%token CONSTANTCOLOR COMBINE ONE QUAD DOUBLE LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN
%token MODE DENSITY REF READMASK WRITEMASK COMP COMPFRONT COMPBACK STENCIL_PASS FAIL ZFAIL
%token PASSFRONT FAILFRONT ZFAILFRONT PASSBACK FAILBACK ZFAILBACK
%token <integer> CULL_MODE BLEND_FACTOR BLEND_OP_VALUE TEXTURE_DIMENSION COMBINER_SOURCE TEXGEN_MODE
%token <integer> FOG_MODE STENCIL_OP COMPARE_FUNC VERTEX_TARGET COLOR_MATERIAL_MODE COLOR_MASK
%token <text> IDENTIFIER STRING BRACKETED_NAME
%token <number> NUMBER

%type <value> value blendFactor blendOp colorMask compareValue stencilOpValue cullValue onOff
%type <integer> boolean combinerSource combinerScale
%type <color> colorValue
%type <combiner> combiner combinerExpr
%type <properties> propertyList propertiesBlock
%type <property> property
%type <flags> attributes
%type <tags> tagList
%type <bindings> bindingList
%type <stages> textureStages
%type <stage> textureStage textureStageCommands
%type <programList> programBlock
%type <pass> pass
%type <passes> passList
%type <grab> grabPassBody
%type <strings> keywordList

%destructor { delete $$; } <properties> <property> <tags> <bindings> <stages> <stage> <strings>
%destructor { DestroyGpuProgramDescriptionList($$); } <programList>
%destructor { delete $$; } <pass> <grab>
%destructor { for (auto* p : *$$) delete p; delete $$; } <passes>

%%

// --- shaders, categories and subshaders ----------------------------------------------------------

shader
  : SHADER STRING { ShaderSetName($2); } '{' optionalProperties shaderItems '}'
  ;

optionalProperties
  : %empty
  | propertiesBlock { GetShaderParseContext().shader->properties = std::move(*$1); delete $1; }
  ;

shaderItems
  : %empty
  | shaderItems category
  | shaderItems subShader
  | shaderItems fallback
  | shaderItems CUSTOMEDITOR STRING { GetShaderParseContext().shader->customEditor = $3; }
  ;

category
  : CATEGORY '{' { PushParsedState(); } stateCommands shaderItems '}' { PopParsedState(); }
  ;

subShader
  : SUBSHADER '{' { PushParsedState(); } passList '}' {
      ParsedSubShader* sub = new ParsedSubShader;
      sub->passes = std::move(*$4);
      delete $4;
      sub->tags = CurrentParsedState().tags;
      sub->lod = CurrentParsedState().lod;
      GetShaderParseContext().shader->subShaders.push_back(sub);
      PopParsedState();
    }
  ;

passList
  : stateCommands pass { $$ = new std::vector<Glintform::ParserBasePass*>; $$->push_back($2); }
  | passList stateCommands pass { $$ = $1; $$->push_back($3); }
  ;

pass
  : PASS '{' { PushParsedState(); ClearProgramSlots(); } stateCommands textureStages '}' {
      $$ = FinishPass($5);
      PopParsedState();
    }
  | GRABPASS '{' grabPassBody '}' { $$ = $3; }
  | USEPASS STRING {
      auto* use = new Glintform::ParserUsePass;
      use->name = $2;
      $$ = use;
    }
  ;

grabPassBody
  : %empty { $$ = new Glintform::ParserGrabPass; }
  | grabPassBody TAGS '{' tagList '}' { $$ = $1; $$->tags.insert($4->begin(), $4->end()); delete $4; }
  | grabPassBody NAME STRING { $$ = $1; $$->name = UpperCase($3); }
  | grabPassBody STRING { $$ = $1; $$->textureName = $2; }
  ;

fallback
  : FALLBACK STRING { GetShaderParseContext().shader->fallback = $2; }
  | FALLBACK STRING ',' NUMBER { GetShaderParseContext().shader->fallback = $2; }
  | FALLBACK OFF { GetShaderParseContext().shader->fallbackOff = true; }
  | DEPENDENCY STRING '=' STRING { GetShaderParseContext().shader->dependencies.emplace_back($2, $4); }
  ;

// --- properties ----------------------------------------------------------------------------------

propertiesBlock
  : PROPERTIES '{' propertyList '}' { $$ = $3; }
  ;

propertyList
  : %empty { $$ = new std::vector<ParsedProperty>; }
  | propertyList property { $$ = $1; $$->push_back(std::move(*$2)); delete $2; }
  ;

property
  : attributes IDENTIFIER '(' STRING ',' COLOR ')' '=' vectorLiteral {
      $$ = MakeProperty($1, $2, $4, kParsedPropertyColor);
    }
  | attributes IDENTIFIER '(' STRING ',' FLOAT ')' '=' vectorLiteral {
      $$ = MakeProperty($1, $2, $4, kParsedPropertyVector);
    }
  | attributes IDENTIFIER '(' STRING ',' VECTOR ')' '=' vectorLiteral {
      $$ = MakeProperty($1, $2, $4, kParsedPropertyVector);
    }
  | attributes IDENTIFIER '(' STRING ',' FLOAT ')' '=' NUMBER {
      $$ = MakeProperty($1, $2, $4, kParsedPropertyFloat);
      $$->value[0] = $9;
    }
  | attributes IDENTIFIER '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER {
      $$ = MakeProperty($1, $2, $4, kParsedPropertyRange);
      $$->value[0] = $14;
      $$->value[1] = $8;
      $$->value[2] = $10;
    }
  | attributes IDENTIFIER '(' STRING ',' TEXTURE_DIMENSION ')' '=' STRING optionalTextureOptions {
      $$ = MakeProperty($1, $2, $4, kParsedPropertyTexture);
      $$->defaultTexture = $9;
      $$->textureDimension = $6;
    }
  ;

attributes
  : %empty { $$ = 0; BeginPropertyAttributes(); }
  | attributes BRACKETED_NAME { $$ = $1 | PropertyAttribute($2); }
  ;

optionalTextureOptions
  : %empty
  | '{' textureOptions '}'
  ;

textureOptions
  : %empty
  | textureOptions TEXTURE_DIMENSION
  | textureOptions TEXGEN TEXGEN_MODE { AddParseWarning("Fixed function TexGen used; it doesn't do anything now"); }
  | textureOptions MATRIX BRACKETED_NAME { WarnTextureMatrix($3); }
  | textureOptions LIGHTMAPMODE
  ;

vectorLiteral
  : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { SetPendingVector($2, $4, $6, $8); }
  | '(' NUMBER ',' NUMBER ',' NUMBER ')' { SetPendingVector($2, $4, $6, 1.0f); }
  ;

// --- tags and bindings ---------------------------------------------------------------------------

tagList
  : %empty { $$ = new ShaderTagIds; }
  | tagList IDENTIFIER '=' IDENTIFIER { $$ = $1; (*$$)[GetShaderTagID($2)] = GetShaderTagID($4); }
  | tagList STRING '=' STRING { $$ = $1; (*$$)[GetShaderTagID($2)] = GetShaderTagID($4); }
  ;

bindingList
  : BIND STRING ',' VERTEX_TARGET {
      $$ = new ParsedChannelBindings;
      $$->Bind(ChannelFromName($2), $4, true, GetShaderParseContext().errors);
    }
  | bindingList BIND STRING ',' VERTEX_TARGET {
      $$ = $1;
      $$->Bind(ChannelFromName($3), $5, true, GetShaderParseContext().errors);
    }
  ;

// --- pass state commands -------------------------------------------------------------------------

stateCommands
  : %empty
  | stateCommands stateCommand
  ;

stateCommand
  : LOD NUMBER { CurrentParsedState().lod = static_cast<int32_t>($2); }
  | NAME STRING { CurrentParsedState().name = UpperCase($2); }
  | TAGS '{' tagList '}' { CurrentParsedState().tags.insert($3->begin(), $3->end()); delete $3; }
  | BINDCHANNELS '{' bindingList '}' { CurrentParsedState().channelBindings.Merge(*$3); delete $3; }
  | MATERIAL '{' { PushParsedState(); } materialCommands '}' { PopBlockState(kBlockMaterial); }
  | FOG '{' { PushParsedState(); } fogCommands '}' { PopBlockState(kBlockFog); }
  | STENCIL '{' { PushParsedState(); } stencilCommands '}' { PopBlockState(kBlockStencil); }
  | COLOR colorValue { CurrentParsedState().color = ToParsedColor($2); }
  | LIGHTING boolean { CurrentParsedState().lighting = $2 != 0; }
  | SEPARATESPECULAR boolean { CurrentParsedState().separateSpecular = $2 != 0; }
  | COLORMATERIAL COLOR_MATERIAL_MODE { CurrentParsedState().colorMaterial = $2; }
  | ALPHATOMASK onOff { CurrentParsedState().alphaToMask = ToParsedValue($2); }
  | ZWRITE onOff { CurrentParsedState().depthWrite = ToParsedValue($2); }
  | ZTEST compareValue { CurrentParsedState().depthTest = ToParsedValue($2); }
  | ZTEST ON { CurrentParsedState().depthTest = ParsedValue(4); }
  | ZTEST OFF { CurrentParsedState().depthTest = ParsedValue(0); }
  | COLORMASK colorMask { CurrentParsedState().colorMask = ToParsedValue($2); }
  | CULL cullValue { CurrentParsedState().cull = ToParsedValue($2); }
  | CULL OFF { CurrentParsedState().cull = ParsedValue(0); }
  | ALPHATEST compareValue value {
      CurrentParsedState().alphaTestFunction = $2.id == -1 ? static_cast<int32_t>($2.value) : 0;
      CurrentParsedState().alphaTestReference = ToParsedValue($3);
    }
  | ALPHATEST ON value {
      CurrentParsedState().alphaTestFunction = 4;
      CurrentParsedState().alphaTestReference = ToParsedValue($3);
    }
  | ALPHATEST OFF { CurrentParsedState().alphaTestFunction = 0; }
  | BLEND blendFactor blendFactor ',' blendFactor blendFactor { SetBlend($2, $3, $5, $6); }
  | BLEND blendFactor blendFactor { SetBlend($2, $3, $2, $3); }
  | BLEND OFF { SetBlend({1, -1}, {0, -1}, {1, -1}, {0, -1}); }
  | BLENDOP blendOp ',' blendOp {
      CurrentParsedState().blendOperation = ToParsedValue($2);
      CurrentParsedState().blendOperationAlpha = ToParsedValue($4);
    }
  | BLENDOP blendOp {
      CurrentParsedState().blendOperation = ToParsedValue($2);
      CurrentParsedState().blendOperationAlpha = ToParsedValue($2);
    }
  | OFFSET value ',' value {
      CurrentParsedState().offsetFactor = ToParsedValue($2);
      CurrentParsedState().offsetUnits = ToParsedValue($4);
    }
  | GPUPROGRAMID NUMBER { CurrentParsedState().gpuProgramId = static_cast<int32_t>($2); }
  | PROGRAM STRING '{' programBlock '}' { StoreProgram($2, $4); }
  ;

materialCommands
  : %empty
  | materialCommands AMBIENT colorValue { CurrentParsedState().materialAmbient = ToParsedColor($3); }
  | materialCommands DIFFUSE colorValue { CurrentParsedState().materialDiffuse = ToParsedColor($3); }
  | materialCommands SPECULAR colorValue { CurrentParsedState().materialSpecular = ToParsedColor($3); }
  | materialCommands EMISSION colorValue { CurrentParsedState().materialEmission = ToParsedColor($3); }
  | materialCommands SHININESS value { CurrentParsedState().shininess = ToParsedValue($3); }
  ;

fogCommands
  : %empty
  | fogCommands COLOR colorValue { CurrentParsedState().fogColor = ToParsedColor($3); }
  | fogCommands MODE FOG_MODE { CurrentParsedState().fogMode = $3; }
  | fogCommands DENSITY value { CurrentParsedState().fogDensity = ToParsedValue($3); }
  | fogCommands RANGE value ',' value {
      CurrentParsedState().fogStart = ToParsedValue($3);
      CurrentParsedState().fogEnd = ToParsedValue($5);
    }
  ;

stencilCommands
  : %empty
  | stencilCommands REF value { CurrentParsedState().stencilReference = ToParsedValue($3); }
  | stencilCommands READMASK value { CurrentParsedState().stencilReadMask = ToParsedValue($3); }
  | stencilCommands WRITEMASK value { CurrentParsedState().stencilWriteMask = ToParsedValue($3); }
  | stencilCommands COMP compareValue { CurrentParsedState().stencilCompare[0] = ToParsedValue($3); }
  | stencilCommands COMPFRONT compareValue { CurrentParsedState().stencilCompare[1] = ToParsedValue($3); }
  | stencilCommands COMPBACK compareValue { CurrentParsedState().stencilCompare[2] = ToParsedValue($3); }
  | stencilCommands STENCIL_PASS stencilOpValue { CurrentParsedState().stencilPass[0] = ToParsedValue($3); }
  | stencilCommands FAIL stencilOpValue { CurrentParsedState().stencilFail[0] = ToParsedValue($3); }
  | stencilCommands ZFAIL stencilOpValue { CurrentParsedState().stencilDepthFail[0] = ToParsedValue($3); }
  | stencilCommands PASSFRONT stencilOpValue { CurrentParsedState().stencilPass[1] = ToParsedValue($3); }
  | stencilCommands FAILFRONT stencilOpValue { CurrentParsedState().stencilFail[1] = ToParsedValue($3); }
  | stencilCommands ZFAILFRONT stencilOpValue { CurrentParsedState().stencilDepthFail[1] = ToParsedValue($3); }
  | stencilCommands PASSBACK stencilOpValue { CurrentParsedState().stencilPass[2] = ToParsedValue($3); }
  | stencilCommands FAILBACK stencilOpValue { CurrentParsedState().stencilFail[2] = ToParsedValue($3); }
  | stencilCommands ZFAILBACK stencilOpValue { CurrentParsedState().stencilDepthFail[2] = ToParsedValue($3); }
  ;

// --- texture stages ------------------------------------------------------------------------------

textureStages
  : %empty { $$ = new std::vector<ParsedTextureStage>; }
  | textureStages textureStage { $$ = $1; $$->push_back(*$2); delete $2; }
  ;

textureStage
  : SETTEXTURE BRACKETED_NAME { $$ = new ParsedTextureStage; $$->texture = PropertyId($2); }
  | SETTEXTURE BRACKETED_NAME '{' textureStageCommands '}' { $$ = $4; $$->texture = PropertyId($2); }
  ;

textureStageCommands
  : %empty { $$ = new ParsedTextureStage; }
  | textureStageCommands CONSTANTCOLOR colorValue {
      $$ = $1;
      $$->constantColor = ToParsedColor($3);
      $$->hasConstantColor = true;
    }
  | textureStageCommands COMBINE combiner { $$ = $1; $$->colorCombiner = $$->alphaCombiner = $3; }
  | textureStageCommands COMBINE combiner ',' combiner {
      $$ = $1;
      $$->colorCombiner = $3;
      $$->alphaCombiner = $5 | 0x00040004u;
    }
  | textureStageCommands MATRIX BRACKETED_NAME {
      $$ = $1;
      if (std::strcmp($3, "velto_LightmapMatrix") == 0) $$->usesLightmapMatrix = true;
      else WarnTextureMatrix($3);
    }
  ;

combiner
  : combinerExpr combinerScale { $$ = $1 | (static_cast<uint32_t>($2) << 24); }
  ;

combinerScale
  : %empty { $$ = 1; }
  | DOUBLE { $$ = 2; }
  | QUAD { $$ = 4; }
  ;

combinerSource
  : COMBINER_SOURCE { $$ = $1; }
  | ONE '-' COMBINER_SOURCE { $$ = $3 + 8; }
  ;

combinerExpr
  : combinerSource { $$ = Combiner($1, 0, 0); }
  | combinerSource '+' combinerSource { $$ = Combiner($1, 2, $3); }
  | combinerSource '-' combinerSource { $$ = Combiner($1, 4, $3); }
  | combinerSource '+' '-' combinerSource {
      $$ = Combiner($1, 2, $4);
      AddParseWarning("Support for SetTexture combiner +- has been removed");
    }
  | combinerSource DOT3 combinerSource {
      $$ = Combiner($1, 2, $3);
      AddParseWarning("Support for SetTexture combiner dot3 has been removed");
    }
  | combinerSource DOT3RGBA combinerSource {
      $$ = Combiner($1, 2, $3);
      AddParseWarning("Support for SetTexture combiner dot3rgba has been removed");
    }
  | combinerSource LERP '(' combinerSource ')' combinerSource { $$ = Combiner($1, 0x80 + $4, $6); }
  | combinerSource '*' combinerSource { $$ = Combiner($1, 1, $3); }
  | combinerSource '*' combinerSource '+' combinerSource { $$ = Combiner($1, 0xA0 + $3, $5); }
  | combinerSource '*' combinerSource '+' '-' combinerSource {
      $$ = Combiner($1, 0xA0 + $3, $6);
      AddParseWarning("Support for SetTexture combiner *+- has been removed");
    }
  | combinerSource '*' combinerSource '-' combinerSource {
      $$ = Combiner($1, 0xA0 + $3, $5);
      AddParseWarning("Support for SetTexture combiner *- has been removed");
    }
  ;

// --- programs ------------------------------------------------------------------------------------

programBlock
  : %empty { $$ = new GpuProgramDescriptionList; }
  | programBlock SUBPROGRAM STRING '{' { BeginSubProgram($3); } subProgramItems '}' {
      $$ = $1;
      EndSubProgram($$);
    }
  | programBlock SUBPROGRAM '{' { BeginSubProgram(nullptr); } subProgramItems '}' {
      $$ = $1;
      EndSubProgram($$);
    }
  ;

subProgramItems
  : %empty { MakeSubProgramDescription(); }
  | subProgramItems subProgramItem
  ;

subProgramItem
  : STRING { SubProgramSource($1); }
  | GPUPROGRAMINDEX NUMBER { if (auto* d = SubProgram()) d->gpuProgramIndex = static_cast<int32_t>(static_cast<uint32_t>($2)); }
  | BIND STRING VERTEX_TARGET { if (auto* d = SubProgram()) BindUnchecked(d->bindings, ChannelFromName($2), $3); }
  | FLOAT NUMBER BRACKETED_NAME { if (auto* d = SubProgram()) d->AddValueParam($3, 0, Int($2), 1); }
  | VECTOR NUMBER BRACKETED_NAME { if (auto* d = SubProgram()) d->AddValueParam($3, 0, Int($2), 4); }
  | VECTOR NUMBER BRACKETED_NAME NUMBER { if (auto* d = SubProgram()) d->AddValueParam($3, 0, Int($2), Int($4)); }
  | SCALARINT NUMBER BRACKETED_NAME { if (auto* d = SubProgram()) d->AddValueParam($3, 1, Int($2), 1); }
  | SCALARBOOL NUMBER BRACKETED_NAME { if (auto* d = SubProgram()) d->AddValueParam($3, 2, Int($2), 1); }
  | SCALARHALF NUMBER BRACKETED_NAME { if (auto* d = SubProgram()) d->AddValueParam($3, 3, Int($2), 1); }
  | SCALARSHORT NUMBER BRACKETED_NAME { if (auto* d = SubProgram()) d->AddValueParam($3, 4, Int($2), 1); }
  | VECTORINT NUMBER BRACKETED_NAME NUMBER { if (auto* d = SubProgram()) d->AddValueParam($3, 1, Int($2), Int($4)); }
  | VECTORBOOL NUMBER BRACKETED_NAME NUMBER { if (auto* d = SubProgram()) d->AddValueParam($3, 2, Int($2), Int($4)); }
  | VECTORHALF NUMBER BRACKETED_NAME NUMBER { if (auto* d = SubProgram()) d->AddValueParam($3, 3, Int($2), Int($4)); }
  | VECTORSHORT NUMBER BRACKETED_NAME NUMBER { if (auto* d = SubProgram()) d->AddValueParam($3, 4, Int($2), Int($4)); }
  | MATRIX NUMBER BRACKETED_NAME { if (auto* d = SubProgram()) d->AddMatrixParam($3, 0, Int($2), 4); }
  | MATRIX NUMBER BRACKETED_NAME NUMBER { if (auto* d = SubProgram()) d->AddMatrixParam($3, 0, Int($2), Int($4)); }
  | MATRIXHALF NUMBER BRACKETED_NAME { if (auto* d = SubProgram()) d->AddMatrixParam($3, 3, Int($2), 4); }
  | MATRIXHALF NUMBER BRACKETED_NAME NUMBER { if (auto* d = SubProgram()) d->AddMatrixParam($3, 3, Int($2), Int($4)); }
  | SETTEXTURE NUMBER BRACKETED_NAME TEXTURE_DIMENSION NUMBER {
      if (auto* d = SubProgram()) d->AddTextureParam($3, Int($2), Int($5), $4);
    }
  | SETTEXTURE NUMBER BRACKETED_NAME TEXTURE_DIMENSION {
      if (auto* d = SubProgram()) d->AddTextureParam($3, Int($2), Int($2), $4);
    }
  | SETTEXTURE BRACKETED_NAME TEXTURE_DIMENSION {
      if (auto* d = SubProgram()) {
        int32_t n = static_cast<int32_t>(d->textures.size());
        d->AddTextureParam($2, n, n, $3);
      }
    }
  | KEYWORDS '{' keywordList '}' {
      if (auto* d = SubProgram()) {
        d->keywords.Reset();
        for (const std::string& k : *$3) d->keywords.Enable(ShaderKeywords::GetOrCreate(k.c_str()));
      }
      delete $3;
    }
  | CONSTBUFFER STRING NUMBER { if (auto* d = SubProgram()) d->AddConstantBuffer($2, Int($3)); }
  | BINDCB STRING NUMBER { if (auto* d = SubProgram()) d->AddConstantBufferBinding($2, Int($3)); }
  | SETBUFFER NUMBER BRACKETED_NAME { if (auto* d = SubProgram()) d->AddBufferParam($3, Int($2)); }
  ;

keywordList
  : %empty { $$ = new std::vector<std::string>; }
  | keywordList STRING { $$ = $1; $$->push_back($2); }
  ;

// --- values --------------------------------------------------------------------------------------

value
  : NUMBER { $$ = {$1, -1}; }
  | BRACKETED_NAME { $$ = {0, PropertyId($1)}; }
  ;
blendFactor
  : BLEND_FACTOR { $$ = {static_cast<float>($1), -1}; }
  | BRACKETED_NAME { $$ = {0, PropertyId($1)}; }
  ;
blendOp
  : BLEND_OP_VALUE { $$ = {static_cast<float>($1), -1}; }
  | BRACKETED_NAME { $$ = {0, PropertyId($1)}; }
  ;
colorMask
  : COLOR_MASK { $$ = {static_cast<float>($1), -1}; }
  | OFF { $$ = {0, -1}; }
  | BRACKETED_NAME { $$ = {0, PropertyId($1)}; }
  ;
compareValue
  : COMPARE_FUNC { $$ = {static_cast<float>($1), -1}; }
  | BRACKETED_NAME { $$ = {0, PropertyId($1)}; }
  ;
stencilOpValue
  : STENCIL_OP { $$ = {static_cast<float>($1), -1}; }
  | BRACKETED_NAME { $$ = {0, PropertyId($1)}; }
  ;
cullValue
  : CULL_MODE { $$ = {static_cast<float>($1), -1}; }
  | BRACKETED_NAME { $$ = {0, PropertyId($1)}; }
  ;
onOff
  : ON { $$ = {1, -1}; }
  | OFF { $$ = {0, -1}; }
  | BRACKETED_NAME { $$ = {0, PropertyId($1)}; }
  ;
boolean
  : ON { $$ = 1; }
  | OFF { $$ = 0; }
  ;
colorValue
  : '(' value ',' value ',' value ',' value ')' { $$ = {{$2, $4, $6, $8}, -1, nullptr}; }
  | '(' value ',' value ',' value ')' { $$ = {{$2, $4, $6, {1, -1}}, -1, nullptr}; }
  | BRACKETED_NAME { $$ = {{{0, -1}, {0, -1}, {0, -1}, {0, -1}}, PropertyId($1), $1}; }
  ;

%%

void ShaderGrammar_error(const char* message) { ReportParseError(message); }
