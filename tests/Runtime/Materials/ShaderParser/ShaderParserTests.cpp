/*
 * Parses small shader texts and checks the resulting tree of subshaders, passes, states,
 * properties and programs, together with the errors recorded on the way. ShaderTextParse runs one
 * parse and keeps both results; InPass wraps commands in the least text that makes a full shader.
 * A syntax error leaves no tree at all, while many other problems are only recorded and the tree
 * is still returned, so the tests check the two separately.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Runtime/Materials/ShaderErrors.h"
#include "Runtime/Materials/ShaderParser/ShaderParseResults.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "tests/Runtime/Materials/MaterialsTestSupport.h"
#include <set>

namespace {

// Lets unique_ptr free the tree through the parser's own destroy function instead of delete.
struct ParsedShaderDeleter {
  void operator()(ParsedShader* s) const { DestroyParsedShader(s); }
};
using ParsedPtr = std::unique_ptr<ParsedShader, ParsedShaderDeleter>;

struct ShaderTextParse {
  // Must stay declared before shader: members are initialised in this order, and the parse that
  // initialises shader already writes into errors.
  ShaderErrors errors;
  ParsedPtr shader;
  // Renderer kind 4 is the default because it filters out no SubProgram by platform name, so tests
  // see every block they write.
  explicit ShaderTextParse(const std::string& text, int32_t rendererKind = 4)
      : shader(ParseShaderSource(text.data(), text.size(), rendererKind, errors)) {}
  // Valid only after a successful parse, and only for an ordinary pass: the cast is unchecked, so
  // for a UsePass or GrabPass look at GetKind() first. An index out of range throws through at().
  const Glintform::ParserPass& Pass(size_t sub = 0, size_t pass = 0) const {
    return static_cast<const Glintform::ParserPass&>(*shader->subShaders.at(sub)->passes.at(pass));
  }
  const ParsedState& State() const { return Pass().state; }
};

std::string InPass(const std::string& commands) { return "Shader \"T\" { SubShader { Pass { " + commands + " } } }"; }

}  // namespace

TEST(ShaderParser, StructureErrorsAreSyntaxErrorsAtTheirLine) {
  struct Case {
    const char* text;
    int32_t line;
  } cases[] = {
      {"Shader \"T\" {\n SubShader { }\n}", 2},
      {"Shader \"T\" { SubShader { Pass { } } } extra", 1},
      {"Shader \"T\" {\nSubShader {\nPass { }\nTags { \"Queue\" = \"Geometry\" }\n}\n}", 5},
      {"Shader \"T\" { SubShader { Pass { ColorMask RG1 } } }", 1},
  };
  for (const Case& c : cases) {
    ShaderTextParse p(c.text);
    EXPECT_EQ(p.shader, nullptr) << c.text;
    ASSERT_FALSE(p.errors.GetEntries().empty()) << c.text;
    EXPECT_EQ(p.errors.First(), "Parse error: syntax error") << c.text;
    EXPECT_EQ(p.errors.GetEntries().begin()->line, c.line) << c.text;
  }
}

TEST(ShaderParser, UnclosedCommentIsTheFirstError) {
  // The braces are left open as well, which would be a syntax error of its own; the comment error
  // must come before it.
  ShaderTextParse p("Shader \"T\" { SubShader { Pass { } } /* open\n");
  EXPECT_EQ(p.shader, nullptr);
  EXPECT_EQ(p.errors.First(), "Parse error: Block comment not closed (EOF in comment)");
}

TEST(ShaderParser, DeepNestingExhaustsTheStack) {
  std::string text = "Shader \"T\" { ";
  // Each open Category stays on the parser's stack. None is closed, but the stack reaches its
  // limit before the end of the text could give a syntax error, and the result is a recorded
  // error, not a crash.
  for (int i = 0; i < 4000; ++i) text += "Category { ";
  ShaderTextParse p(text);
  EXPECT_EQ(p.shader, nullptr);
  EXPECT_EQ(p.errors.First(), "Parse error: memory exhausted");
}

TEST(ShaderParser, ByteOrderMarkIsSkipped) {
  // The three bytes are the UTF-8 byte order mark. The last escape ends at the S because S is no
  // hex digit; a text starting with a letter from A to F would be taken into it.
  ShaderTextParse p("\xEF\xBB\xBFShader \"Bom\" { SubShader { Pass { } } }");
  ASSERT_NE(p.shader, nullptr);
  EXPECT_EQ(p.shader->name, "Bom");
}

TEST(ShaderParser, RenderStateCommands) {
  int32_t cullId = Id("_CullMode");
  struct Case {
    const char* commands;
    // A pointer to member, so that one loop can check a different state field for each command.
    const ParsedValue ParsedState::*field;
    float value;
    // An id of -1 marks a literal value; a bracketed name gives the property's id and leaves the
    // value at 0. "Cull [_CullMode]" and "Cull Off" thus share the value 0 and differ only in the
    // id. Other rows show that Off means 0 for ZTest and ColorMask too, that a single BlendOp also
    // sets the alpha operation, and that the second Offset number, sign included, is the units.
    int32_t id;
  } cases[] = {
      {"Cull [_CullMode]", &ParsedState::cull, 0, cullId},
      {"Cull Off", &ParsedState::cull, 0, -1},
      {"Cull Front", &ParsedState::cull, 1, -1},
      {"ZTest On", &ParsedState::depthTest, 4, -1},
      {"ZTest Off", &ParsedState::depthTest, 0, -1},
      {"ZTest Greater", &ParsedState::depthTest, 5, -1},
      {"ZWrite Off", &ParsedState::depthWrite, 0, -1},
      {"ColorMask RGBA", &ParsedState::colorMask, 15, -1},
      {"ColorMask 0", &ParsedState::colorMask, 0, -1},
      {"ColorMask Off", &ParsedState::colorMask, 0, -1},
      {"BlendOp RevSub", &ParsedState::blendOperationAlpha, 2, -1},
      {"Offset -1, -2", &ParsedState::offsetUnits, -2, -1},
  };
  for (const Case& c : cases) {
    ShaderTextParse p(InPass(c.commands));
    ASSERT_NE(p.shader, nullptr) << c.commands << ": " << p.errors.First();
    const ParsedValue& v = p.State().*c.field;
    EXPECT_EQ(v.value, c.value) << c.commands;
    EXPECT_EQ(v.id, c.id) << c.commands;
  }
}

TEST(ShaderParser, BlendForms) {
  // With only two factors the alpha pair takes the colour pair's values, 5 and 10.
  ShaderTextParse two(InPass("Blend SrcAlpha OneMinusSrcAlpha"));
  const ParsedState& s = two.State();
  EXPECT_EQ(s.blendSource.value, 5);
  EXPECT_EQ(s.blendDestination.value, 10);
  EXPECT_EQ(s.blendSourceAlpha.value, 5);
  EXPECT_EQ(s.blendDestinationAlpha.value, 10);
  // Factors after the comma set alpha on its own, and a literal can be mixed with a property.
  ShaderTextParse four(InPass("Blend One One, Zero [_Dst]"));
  EXPECT_EQ(four.State().blendSourceAlpha.value, 0);
  EXPECT_EQ(four.State().blendDestinationAlpha.id, Id("_Dst"));
  // The later command wins, and Off is stored as the factors 1 and 0, the same numbers as One and
  // Zero, not as a separate switch.
  ShaderTextParse off(InPass("Blend SrcAlpha One Blend Off"));
  EXPECT_EQ(off.State().blendSource.value, 1);
  EXPECT_EQ(off.State().blendDestination.value, 0);
}

TEST(ShaderParser, ColorsStencilAndAlphaTest) {
  ShaderTextParse p(
      InPass("Color (1, 0.5, 0) AlphaTest Greater 0.5 "
             "Stencil { Ref [_Ref] Comp Equal PassFront Replace ReadMask 7 }"));
  ASSERT_NE(p.shader, nullptr) << p.errors.First();
  const ParsedState& s = p.State();
  EXPECT_EQ(s.color.x.value, 1);
  EXPECT_EQ(s.color.y.value, 0.5f);
  EXPECT_EQ(s.color.w.value, 1);
  EXPECT_EQ(s.alphaTestFunction, 5);
  EXPECT_EQ(s.alphaTestReference.value, 0.5f);
  EXPECT_EQ(s.stencilReference.id, Id("_Ref"));
  EXPECT_EQ(s.stencilCompare[0].value, 3);
  EXPECT_EQ(s.stencilPass[1].value, 2);
  EXPECT_EQ(s.stencilReadMask.value, 7);
}

TEST(ShaderParser, EnclosingTagsAreNeverReplaced) {
  ShaderTextParse p(
      "Shader \"T\" { SubShader { Tags { \"Queue\" = \"Geometry\" } "
      "Pass { Tags { \"Queue\" = \"Transparent\" LightMode = ForwardBase } } } }");
  ASSERT_NE(p.shader, nullptr) << p.errors.First();
  const ShaderTagIds& tags = p.State().tags;
  // The subshader's Geometry stands although the pass asks for Transparent; LightMode is new at
  // this level, so it is added. Tag names and values ignore case, which is why "QUEUE" and
  // "forwardbase" find their ids, and values may be written without quotes.
  EXPECT_EQ(tags.at(GetShaderTagID("QUEUE")), GetShaderTagID("Geometry"));
  EXPECT_EQ(tags.at(kTagLightMode), GetShaderTagID("forwardbase"));
  EXPECT_EQ(p.shader->subShaders[0]->tags.at(kTagQueue), GetShaderTagID("geometry"));
}

TEST(ShaderParser, PropertiesAndAttributes) {
  ShaderTextParse p(
      "Shader \"T\" { Properties {\n"
      " [HDR] [hideininspector] [MyDrawer] _Tint (\"Tint\", Float) = (1, 1, 1, 1)\n"
      " _Color (\"Color\", Color) = (1, 0.5, 0)\n"
      " _Gloss (\"Gloss\", Range (0.5, 2)) = 1\n"
      " _Amount (\"Amount\", Float) = 3\n"
      " [sRGB] _MainTex (\"Tex\", 2D) = \"white\" { TexGen SphereMap }\n"
      "} SubShader { Pass { } } Fallback \"Diffuse\", 300 }");
  ASSERT_NE(p.shader, nullptr) << p.errors.First();
  const auto& props = p.shader->properties;
  ASSERT_EQ(props.size(), 5u);
  EXPECT_EQ(props[0].type, kParsedPropertyVector);
  EXPECT_EQ(props[0].flags, kPropertyHDR | kPropertyHideInInspector);
  ASSERT_EQ(props[0].attributes.size(), 1u);
  EXPECT_EQ(props[0].attributes[0], "MyDrawer");
  EXPECT_EQ(props[1].type, kParsedPropertyColor);
  // The colour default gives three numbers; the fourth is filled with 1.
  EXPECT_EQ(props[1].value[3], 1.0f);
  EXPECT_EQ(props[2].type, kParsedPropertyRange);
  // A range keeps its default first, then its two limits: 1, 0.5 and 2 for "Range (0.5, 2)) = 1".
  EXPECT_EQ(props[2].value[0], 1.0f);
  EXPECT_EQ(props[2].value[1], 0.5f);
  EXPECT_EQ(props[2].value[2], 2.0f);
  EXPECT_EQ(props[3].type, kParsedPropertyFloat);
  EXPECT_EQ(props[3].value[0], 3.0f);
  EXPECT_EQ(props[4].type, kParsedPropertyTexture);
  EXPECT_EQ(props[4].flags, kPropertyGamma);
  EXPECT_EQ(props[4].defaultTexture, "white");
  EXPECT_EQ(props[4].textureDimension, 2);
  // The number after the fallback name is accepted but is not part of the name.
  EXPECT_EQ(p.shader->fallback, "Diffuse");
  EXPECT_FALSE(p.shader->fallbackOff);
  // The TexGen block costs one message and nothing else; the texture property is still complete.
  ASSERT_EQ(p.errors.GetEntries().size(), 1u);
  EXPECT_EQ(p.errors.First(), "Fixed function TexGen used; it doesn't do anything now");
}

TEST(ShaderParser, FallbackOffDependencyAndEditor) {
  ShaderTextParse p("Shader \"T\" { SubShader { Pass { } } Fallback Off Dependency \"A\" = \"B\" CustomEditor \"E\" }");
  ASSERT_NE(p.shader, nullptr) << p.errors.First();
  // Off is kept as a flag beside an empty name, so it can be told apart from a shader that names
  // no fallback.
  EXPECT_TRUE(p.shader->fallbackOff);
  EXPECT_TRUE(p.shader->fallback.empty());
  ASSERT_EQ(p.shader->dependencies.size(), 1u);
  EXPECT_EQ(p.shader->dependencies[0].second, "B");
  EXPECT_EQ(p.shader->customEditor, "E");
}

TEST(ShaderParser, PassKindsAndCategoryState) {
  ShaderTextParse p(
      "Shader \"T\" { Category { ZWrite Off SubShader { Name \"first\" Pass { } "
      "UsePass \"Other/BASE\" GrabPass { Name \"g\" \"_Grab\" Tags { \"A\" = \"B\" } } } } }");
  ASSERT_NE(p.shader, nullptr) << p.errors.First();
  const auto& passes = p.shader->subShaders[0]->passes;
  ASSERT_EQ(passes.size(), 3u);
  // The name is written in the subshader and ZWrite in the Category, yet both reach the pass. Pass
  // names are put in upper case, as with the grab pass's "G" below, while the UsePass target and
  // the grab texture keep their spelling.
  EXPECT_EQ(p.Pass().state.name, "FIRST");
  EXPECT_EQ(p.Pass().state.depthWrite.value, 0);
  // The kind is asserted before the cast, as the cast itself checks nothing.
  ASSERT_EQ(passes[1]->GetKind(), Glintform::kParserPassUse);
  EXPECT_EQ(static_cast<const Glintform::ParserUsePass*>(passes[1])->name, "Other/BASE");
  ASSERT_EQ(passes[2]->GetKind(), Glintform::kParserPassGrab);
  auto* grab = static_cast<const Glintform::ParserGrabPass*>(passes[2]);
  EXPECT_EQ(grab->name, "G");
  EXPECT_EQ(grab->textureName, "_Grab");
  EXPECT_EQ(grab->tags.size(), 1u);
}

TEST(ShaderParser, ProgramSlotsAndTheirErrors) {
  ShaderTextParse bad(InPass("Program \"xp\" { SubProgram { } }"));
  ASSERT_NE(bad.shader, nullptr);
  EXPECT_EQ(bad.errors.First(), "Shader program had errors");
  // An unknown program type is recorded as an error and fills no slot, but the pass itself
  // survives.
  for (auto* slot : bad.Pass().programs) EXPECT_EQ(slot, nullptr);

  ShaderTextParse twice(
      InPass("Program \"vp\" { SubProgram { \"a\" } } Program \"vp\" { SubProgram { \"b\" } SubProgram { } }"));
  ASSERT_NE(twice.shader, nullptr);
  EXPECT_EQ(twice.errors.First(), "Shader program of type 'vp' already exists");
  ASSERT_NE(twice.Pass().programs[1], nullptr);
  // The first vp block has one SubProgram and the second has two, the empty one included. A count
  // of 2 means that the later block took the slot: keeping the first would give 1 and joining them
  // 3.
  EXPECT_EQ(twice.Pass().programs[1]->size(), 2u);
}

TEST(ShaderParser, SubProgramItems) {
  ShaderTextParse p(
      InPass("Program \"vp\" { SubProgram \"gles3 \" { "
             "Keywords { \"FOG_ON\" \"LIGHT_ON\" } Bind \"vertex\" Vertex GpuProgramIndex 3 "
             "Vector 0 [_A] ConstBuffer \"CB0\" 100 Vector 16 [_B] 3 Matrix 32 [_M] "
             "ConstBuffer \"CB1\" 16 ScalarInt 0 [_C] BindCB \"CB0\" 2 SetBuffer 1 [_Buf] "
             "SetTexture 0 [_MainTex] 2D 1 SetTexture [_Other] Cube \"code\" } }"));
  ASSERT_NE(p.shader, nullptr) << p.errors.First();
  ASSERT_NE(p.Pass().programs[1], nullptr);
  ASSERT_EQ(p.Pass().programs[1]->size(), 1u);
  const GpuProgramDescription& d = *p.Pass().programs[1]->at(0);
  EXPECT_EQ(d.gpuProgramIndex, 3);
  EXPECT_EQ(std::string(d.code.begin(), d.code.end()), "code");
  EXPECT_TRUE(d.keywords.IsEnabled(ShaderKeywords::GetOrCreate("FOG_ON")));
  EXPECT_TRUE(d.keywords.IsEnabled(ShaderKeywords::GetOrCreate("LIGHT_ON")));
  EXPECT_EQ(d.bindings.targetMask, 1u);
  // Position decides where a value goes: _A comes before any ConstBuffer and lands in the
  // program's own list. _B and _M follow "CB0" and belong to it; _C follows "CB1".
  ASSERT_EQ(d.values.size(), 1u);
  ASSERT_EQ(d.constantBuffers.size(), 2u);
  EXPECT_EQ(d.constantBuffers[0].size, 100);
  ASSERT_EQ(d.constantBuffers[0].values.size(), 1u);
  // The number after the name is the array size, here 3 for _B.
  EXPECT_EQ(d.constantBuffers[0].values[0].count, 3);
  EXPECT_EQ(d.constantBuffers[0].matrices.size(), 1u);
  EXPECT_EQ(d.constantBuffers[1].values.size(), 1u);
  EXPECT_EQ(d.constantBufferBindings.size(), 1u);
  EXPECT_EQ(d.buffers.size(), 1u);
  ASSERT_EQ(d.textures.size(), 2u);
  // The last number of the first SetTexture is the sampler. The second gives no index and gets 1,
  // its place in the list; its Cube is stored as dimension 4.
  EXPECT_EQ(d.textures[0].samplerIndex, 1);
  EXPECT_EQ(d.textures[1].index, 1);
  EXPECT_EQ(d.textures[1].dimension, 4);
}

TEST(ShaderParser, PlatformFilter) {
  GpuCapabilities& caps = GetGpuCapabilities();
  // The capabilities are global, so they are saved here and put back before the first check. A
  // failing check then cannot leave the changed names to other tests.
  CoreString saved = caps.shaderPlatformNames[0];
  int32_t savedCount = caps.shaderPlatformNameCount;
  // The trailing space is part of the platform name, just as in the SubProgram lines.
  caps.shaderPlatformNames[0] = "gles3 ";
  caps.shaderPlatformNameCount = 1;
  const std::string text =
      InPass("Program \"vp\" { SubProgram \"d3d9 \" { } SubProgram \"gles3 \" { } SubProgram { } }");
  ShaderTextParse gles(text, 11);
  ShaderTextParse d3d9(text, 1);
  caps.shaderPlatformNames[0] = saved;
  caps.shaderPlatformNameCount = savedCount;
  // Each parse keeps two of the three blocks: the one for its own platform and the one without a
  // name, which is tied to none.
  EXPECT_EQ(gles.Pass().programs[1]->size(), 2u);
  EXPECT_EQ(d3d9.Pass().programs[1]->size(), 2u);
  EXPECT_TRUE(SkipSubProgramForRenderer(1, "gles "));
  EXPECT_FALSE(SkipSubProgramForRenderer(4, "anything"));
}

TEST(ShaderParser, ChannelBindingValidation) {
  ShaderTextParse refused(InPass("BindChannels { Bind \"normal\", color }"));
  ASSERT_NE(refused.shader, nullptr);
  // The refused pair is reported by its numbers, normal as source 1 and color as target 1. The
  // binding is left out, so the mask stays 0, but the shader is still returned.
  EXPECT_EQ(refused.errors.First(), "Invalid channel binding (1 to 1)");
  EXPECT_EQ(refused.State().channelBindings.targetMask, 0u);
  ShaderTextParse accepted(InPass("BindChannels { Bind \"tangent\", texcoord2 }"));
  EXPECT_TRUE(accepted.errors.GetEntries().empty());
  // texcoord2 is target 6, two after texcoord0, which the scanner gives as 4; the value stored
  // there is the source, 7 for tangent.
  EXPECT_EQ(accepted.State().channelBindings.targets[6], 7);
}

TEST(ShaderParser, TextureStageCombinersAndMatrices) {
  ShaderTextParse p(
      InPass("SetTexture [_A] { combine texture * primary double } "
             "SetTexture [_B] { combine previous lerp(texture) constant, texture "
             "Matrix [velto_LightmapMatrix] } SetTexture [_C] { Matrix [_Other] combine texture +- previous }"));
  ASSERT_NE(p.shader, nullptr) << p.errors.First();
  const auto& stages = p.Pass().textureStages;
  ASSERT_EQ(stages.size(), 3u);
  EXPECT_EQ(stages[0].colorCombiner, 0x02010103u);
  EXPECT_EQ(stages[1].colorCombiner, 0x01008102u);
  // The part after the comma is the alpha combiner; the colour combiner before it is stored on its
  // own.
  EXPECT_EQ(stages[1].alphaCombiner, 0x01010000u | 0x00040004u);
  // This matrix name only sets a flag. Another name, such as _Other in the third stage, is
  // reported and has no effect.
  EXPECT_TRUE(stages[1].usesLightmapMatrix);
  EXPECT_EQ(stages[2].texture, Id("_C"));
  // Collected in a set, so the order of the messages does not matter. The exact comparison also
  // shows that the first two stages gave none.
  std::set<std::string> warnings;
  for (const auto& e : p.errors.GetEntries()) warnings.insert(e.message);
  EXPECT_EQ(warnings, (std::set<std::string>{"Fixed function texture matrix '_Other' used; they don't do anything now",
                                             "Support for SetTexture combiner +- has been removed"}));
}
