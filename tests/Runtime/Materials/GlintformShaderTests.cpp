/*
 * Builds shaders from inline text with no graphics device and checks what the parser, the builder
 * and the state evaluation make of them. Most cases construct a BuiltShader, then inspect its
 * subshaders and passes, its error list or the captured log. Cases with UsePass or Fallback first
 * install a lookup over a shared name map, and have to register a shader there before building
 * another that refers to it. The LOD limit and the GPU capabilities are global, so the cases that
 * change them also restore them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Materials/GlintformProgram.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/ShaderBuilder.h"
#include "Runtime/Materials/ShaderErrors.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "tests/Runtime/Materials/MaterialsTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace Glintform;

namespace {

// A pass needs both programs to survive the build here; kVertexOnly exists to provoke the removal
// of a pass.
const char* const kPrograms = "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } }";
const char* const kVertexOnly = "Program \"vp\" { SubProgram { \"v\" } }";

std::string PassWith(const std::string& body, bool programs = true) {
  return "Pass { " + body + " " + (programs ? kPrograms : "") + " }";
}

/// Shaders by name for UsePass and Fallback lookups within one case.
std::map<std::string, LoadedShader*>& Library() {
  // The map does not own its shaders: each belongs to a BuiltShader in the running case. Being
  // static, it outlives the case and must be emptied before another one looks names up.
  static std::map<std::string, LoadedShader*> shaders;
  return shaders;
}
// Reports a hit through found as well as through the result; the dependency list and the flag play
// no part in this lookup.
LoadedShader* FindInLibrary(const char* name, ShaderDependencyList*, bool, bool& found) {
  auto it = Library().find(name);
  found = it != Library().end();
  return found ? it->second : nullptr;
}

// Owns the result of one build together with its errors. A refused shader leaves the pointer null,
// so cases test it before use, and deleting null is harmless. Copying is disabled because two
// owners would delete the same shader.
struct BuiltShader {
  ShaderErrors errors;
  LoadedShader* shader = nullptr;
  explicit BuiltShader(const std::string& text) {
    shader = CreateShaderFromSource(text.data(), text.size(), nullptr, false, nullptr, errors, kRendererNull, nullptr);
  }
  ~BuiltShader() { delete shader; }
  BuiltShader(const BuiltShader&) = delete;
  BuiltShader& operator=(const BuiltShader&) = delete;
};

/// Installs the library lookup for one case and empties it after.
struct LibraryScope {
  LibraryScope() { SetShaderFindFunction(&FindInLibrary); }
  ~LibraryScope() {
    SetShaderFindFunction(nullptr);
    Library().clear();
  }
};

// GetOrCreate yields the same keyword for a name each time, so sets built by separate calls can be
// compared with one another.
ShaderKeywordSet Keywords(std::initializer_list<const char*> names) {
  ShaderKeywordSet set;
  for (const char* n : names) set.Enable(ShaderKeywords::GetOrCreate(n));
  return set;
}

}  // namespace

TEST(ShaderTags, RegistryIdsAndTexts) {
  // Lookup ignores case: "lightmode" finds the built-in tag, and the upper-case spelling further
  // down finds the ID just created rather than adding another.
  EXPECT_EQ(GetShaderTagID("lightmode"), kTagLightMode);
  EXPECT_EQ(GetShaderTagID("True"), kTagTrue);
  EXPECT_STREQ(GetShaderTagText(0x7FFFFF), "<unknown tag>");
  int32_t fresh = GetShaderTagID("SomeNewTagForTheRegistryTest");
  EXPECT_EQ(GetShaderTagID("SOMENEWTAGFORTHEREGISTRYTEST"), fresh);
}

TEST(ShaderTags, RenderQueueNames) {
  struct Case {
    const char* text;
    bool ok;
    int32_t queue;
  } cases[] = {{"Geometry+1", true, 2001}, {"transparent", true, 3000}, {"AlphaTest-50", true, 2400},
               {"Overlay 5", true, 4005},  {"Background", true, 1000},  {"2500", false, -7},
               {"Geometryx", false, -7}};
  // A queue is a known name plus an optional offset: "Geometry+1" is 2000 + 1, "AlphaTest-50" is
  // 2450 - 50, and "Overlay 5" adds 5 to 4000 without a sign. A bare number or trailing letters
  // are refused.
  for (const Case& c : cases) {
    // Starting from -7, a value no queue name yields, shows that a failed parse leaves the output
    // untouched.
    int32_t queue = -7;
    EXPECT_EQ(ParseRenderQueue(c.text, queue), c.ok) << c.text;
    EXPECT_EQ(queue, c.queue) << c.text;
  }
}

TEST(GlintformShader, UndefinedQueueIsLoggedAndTheDefaultKept) {
  LogCapture log;
  // A bare number is not a queue name, so the build still succeeds but stays at 2000, the Geometry
  // queue, both for the shader and for its subshader.
  BuiltShader s("Shader \"Q\" { SubShader { Tags { \"Queue\" = \"2500\" } " + PassWith("") + " } }");
  ASSERT_NE(s.shader, nullptr) << s.errors.First();
  EXPECT_EQ(s.shader->renderQueue, 2000);
  EXPECT_EQ(s.shader->GetSubShaderQueue(0), 2000);
  EXPECT_NE(log.Text().find("Undefined Queue: '2500'"), std::string::npos);

  BuiltShader alpha("Shader \"Q\" { SubShader { Tags { \"Queue\" = \"AlphaTest-50\" } " + PassWith("") + " } }");
  EXPECT_EQ(alpha.shader->renderQueue, 2400);
}

TEST(GlintformProgram, BestVariantScoresMatchesAgainstExtras) {
  ShaderKeywordSet none;
  ShaderKeywordSet a = Keywords({"VARIANT_A"});
  ShaderKeywordSet ab = Keywords({"VARIANT_A", "VARIANT_B"});
  ShaderKeywordSet abc = Keywords({"VARIANT_A", "VARIANT_B", "VARIANT_C"});
  // Against the wanted {A, B}, the candidate {A} has one match and no extras, while {A, B, C} has
  // two matches but one extra, and {A} wins.
  EXPECT_EQ(Program::FindBestVariant(ab, {none, a, abc}, nullptr), 1);
  EXPECT_EQ(Program::FindBestVariant(none, {a, none}, nullptr), 1);
  // On a tie the earlier candidate is kept.
  EXPECT_EQ(Program::FindBestVariant(a, {a, a}, nullptr), 0);
  std::vector<ShaderKeywordSet> excluded{a};
  // With {A} excluded, the empty set at index 0 still beats {A, B, C}, so one extra keyword is
  // enough to cancel two matches. An empty candidate list gives -1.
  EXPECT_EQ(Program::FindBestVariant(ab, {none, a, abc}, &excluded), 0);
  EXPECT_EQ(Program::FindBestVariant(a, {}, nullptr), -1);
}

TEST(GlintformProgram, ConstantBuffersRoundToSixteenBytes) {
  std::string text =
      "Shader \"CB\" { SubShader { Pass { Program \"vp\" { SubProgram { ConstBuffer \"A\" 100 "
      "Vector 0 [_One] ConstBuffer \"B\" 16 Vector 0 [_Two] \"v\" } } "
      "Program \"fp\" { SubProgram { \"f\" } } } } }";
  BuiltShader s(text);
  ASSERT_NE(s.shader, nullptr) << s.errors.First();
  Program* vp = s.shader->subShaders[0]->passes[0]->state.programs[1];
  ASSERT_NE(vp, nullptr);
  ASSERT_EQ(vp->GetSubPrograms().size(), 1u);
  const auto& buffers = vp->GetSubPrograms()[0]->parameters.GetConstantBuffers();
  ASSERT_EQ(buffers.size(), 2u);
  // Sizes round up to the next multiple of 16: 100 becomes 112 (7 * 16), while 16 is already a
  // multiple and stays.
  EXPECT_EQ(buffers[0].byteSize, 112);
  EXPECT_EQ(buffers[1].byteSize, 16);
  // Values declared after a buffer belong to it and are used properties of the pass.
  const auto& used = s.shader->subShaders[0]->passes[0]->usedProperties;
  EXPECT_NE(std::find(used.begin(), used.end(), static_cast<uint32_t>(Id("_Two"))), used.end());
  // A sub-program without Bind lines binds vertex to vertex.
  EXPECT_EQ(vp->GetSubPrograms()[0]->channels.targetMask, 1u);
}

TEST(GlintformShader, UnsupportedForwardAddRemovesItsGroupButKeepsTheShadowCaster) {
  LogCapture log;
  // The ForwardAdd pass has only a vertex program. Its removal takes the valid ForwardBase pass
  // along, as both belong to the forward group, and the shadow caster moves from index 2 to index
  // 0.
  BuiltShader s("Shader \"F\" { SubShader { " + PassWith("Tags { \"LightMode\" = \"ForwardBase\" }") +
                " Pass { Tags { \"LightMode\" = \"ForwardAdd\" } " + kVertexOnly + " } " +
                PassWith("Tags { \"LightMode\" = \"ShadowCaster\" }") + " } }");
  ASSERT_NE(s.shader, nullptr) << s.errors.First();
  const SubShader& sub = *s.shader->subShaders[0];
  ASSERT_EQ(sub.passes.size(), 1u);
  EXPECT_EQ(sub.passes[0]->lightMode, kLightModeShadowCaster);
  EXPECT_EQ(sub.shadowCasterPass, 0);
  EXPECT_NE(log.Text().find("Unsupported: 'F' - Pass '' has no fragment shader"), std::string::npos);
}

TEST(GlintformShader, SubShadersWithoutUsablePassesAreRefused) {
  LogCapture log;
  // A vertex-lit pass without a fragment program drops the whole subshader silently.
  BuiltShader vertex("Shader \"V\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } " +
                     std::string(kVertexOnly) + " } } }");
  EXPECT_EQ(vertex.shader, nullptr);
  EXPECT_EQ(vertex.errors.First(), "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
  EXPECT_EQ(log.Text().find("All passes removed"), std::string::npos);

  // This refusal leaves the error list empty and shows up only in the log, so a null shader does
  // not imply that an error entry exists.
  BuiltShader forward("Shader \"W\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardAdd\" } " +
                      std::string(kVertexOnly) + " } } Fallback Off }");
  EXPECT_EQ(forward.shader, nullptr);
  EXPECT_TRUE(forward.errors.GetEntries().empty());
  EXPECT_NE(log.Text().find("Unsupported: 'W' - All passes removed"), std::string::npos);

  // Deferred passes go on a device without deferred shading.
  BuiltShader deferred("Shader \"D\" { SubShader { " + PassWith("Tags { \"LightMode\" = \"Deferred\" }") + " } }");
  EXPECT_EQ(deferred.shader, nullptr);
}

TEST(GlintformShader, RenderPathSubShaders) {
  BuiltShader s("Shader \"P\" { SubShader { " + PassWith("Tags { \"LightMode\" = \"ForwardBase\" }") +
                " } SubShader { " + PassWith("Tags { \"LightMode\" = \"Vertex\" }") + " } SubShader { " +
                PassWith("Tags { \"LightMode\" = \"Always\" } ") + " } }");
  ASSERT_NE(s.shader, nullptr) << s.errors.First();
  // Slot 2 takes the forward subshader and slot 0 the vertex-lit one.
  EXPECT_EQ(s.shader->renderPathSubShaders[2], 0);
  EXPECT_EQ(s.shader->renderPathSubShaders[0], 1);
  EXPECT_EQ(s.shader->activeSubShader, 0);
  // 5 is binary 101, so bits 0 and 2 are set, the same indices as the two slots above. The
  // "Always" subshader could serve both, yet the earlier subshaders keep them.
  EXPECT_EQ(s.shader->subShaders[2]->groups, 5u);
  EXPECT_FALSE(s.shader->subShaders[2]->lightingPasses);
}

TEST(GlintformShader, LodAboveTheLimitLeavesSubShaderZeroActive) {
  // The limit is read while the shader is built, so it must be set before the constructor runs. It
  // is lifted again before the ASSERT, which could otherwise return early and leave 100 in force
  // for later tests.
  SetGlobalMaximumLOD(100);
  BuiltShader s("Shader \"L\" { SubShader { LOD 200 " + PassWith("Tags { \"LightMode\" = \"ForwardBase\" }") + " } }");
  SetGlobalMaximumLOD(INT32_MAX);
  ASSERT_NE(s.shader, nullptr);
  // LOD 200 exceeds the limit of 100, so no render path gets a subshader, yet the build succeeds
  // and the active index is 0 rather than -1.
  EXPECT_EQ(s.shader->activeSubShader, 0);
  for (int32_t slot : s.shader->renderPathSubShaders) EXPECT_EQ(slot, -1);
}

TEST(GlintformShader, UsePassBorrowsByExactUpperCaseName) {
  LibraryScope scope;
  BuiltShader other("Shader \"Other\" { SubShader { " + PassWith("Name \"Base\"") + " } }");
  ASSERT_NE(other.shader, nullptr);
  Library()["Other"] = other.shader;

  BuiltShader borrows("Shader \"B\" { SubShader { UsePass \"Other/BASE\" } }");
  ASSERT_NE(borrows.shader, nullptr) << borrows.errors.First();
  // The pass is shared by pointer, not rebuilt. Since other is declared first, it is destroyed
  // after the shader that points into it.
  EXPECT_EQ(borrows.shader->subShaders[0]->passes[0], other.shader->subShaders[0]->passes[0]);

  // Pass names are held in upper case, so even the spelling used in the declaration, "Base", does
  // not match.
  BuiltShader wrongCase("Shader \"C\" { SubShader { UsePass \"Other/Base\" } }");
  EXPECT_EQ(wrongCase.shader, nullptr);

  BuiltShader noSlash("Shader \"S\" { SubShader { UsePass \"/BASE\" } }");
  EXPECT_EQ(noSlash.shader, nullptr);
  // Other errors may be recorded beside this one, so the loop looks for it among all entries. It
  // carries line -1 instead of a position in the text.
  bool separation = false;
  for (const auto& e : noSlash.errors.GetEntries()) {
    separation |= e.message == "UsePass: unable to separate shader/passname part in '/BASE'" && e.line == -1;
  }
  EXPECT_TRUE(separation);

  // A shader name part of 256 characters or more is not found.
  std::string longName(300, 'x');
  // The 300-character name is registered, so the lookup would succeed if it were reached; the
  // refusal comes from the length alone.
  Library()[longName] = other.shader;
  BuiltShader tooLong("Shader \"T\" { SubShader { UsePass \"" + longName + "/BASE\" } }");
  EXPECT_EQ(tooLong.shader, nullptr);
}

TEST(GlintformShader, FallbacksChainAndNeverNameTheShaderItself) {
  LibraryScope scope;
  LogCapture log;
  BuiltShader last("Shader \"Last\" { SubShader { " + PassWith("Name \"L\"") + " } }");
  // Fallbacks are resolved during the build, so each shader is registered before the next one
  // names it.
  Library()["Last"] = last.shader;
  BuiltShader middle("Shader \"Middle\" { SubShader { " + PassWith("Name \"M\"") + " } Fallback \"Last\" }");
  Library()["Middle"] = middle.shader;
  BuiltShader first("Shader \"First\" { SubShader { " + PassWith("Name \"F\"") + " } Fallback \"Middle\" }");
  ASSERT_NE(first.shader, nullptr);
  // One subshader is First's own, one is Middle's, and the third is Last's, which arrives through
  // Middle. Own subshaders come first, then the fallbacks in chain order.
  ASSERT_EQ(first.shader->subShaders.size(), 3u);
  EXPECT_EQ(first.shader->subShaders[2]->passes[0]->name, "L");

  // Self is not in the library, so the reference is recognised by comparing names. The fallback is
  // dropped with an error, but the shader itself is still built.
  BuiltShader self("Shader \"Self\" { SubShader { " + PassWith("") + " } Fallback \"Self\" }");
  ASSERT_NE(self.shader, nullptr);
  EXPECT_TRUE(self.shader->fallbackName.empty());
  EXPECT_EQ(self.errors.First(), "can't fallback to the same shader name 'Self'");

  BuiltShader missing("Shader \"M2\" { SubShader { " + PassWith("") + " } Fallback \"Nowhere\" }");
  EXPECT_NE(log.Text().find("Shader 'M2': fallback shader 'Nowhere' not found"), std::string::npos);
}

TEST(GlintformShader, PassStateConversion) {
  // Three passes cover separate conversions: a shadow caster with an offset and a declared
  // property, a pass with fixed-function lighting, and one reading properties that the Properties
  // block does not declare.
  BuiltShader s("Shader \"S\" { Properties { _Cull (\"c\", Float) = 2 } SubShader { " +
                PassWith("Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 1 Cull [_Cull]") + " " +
                PassWith("Lighting On Offset 1, 2 Stencil { Ref [_Ref] }") + " " +
                PassWith("Stencil { Ref [_Ref] } ZTest [_Undeclared]") + " } }");
  ASSERT_NE(s.shader, nullptr) << s.errors.First();
  const auto& passes = s.shader->subShaders[0]->passes;
  // The shadow caster asked for Offset 1, 1 and ends up with 0, 0, while the next pass keeps its
  // units of 2.
  EXPECT_EQ(passes[0]->state.offsetFactor.value, 0.0f);
  EXPECT_EQ(passes[0]->state.offsetUnits.value, 0.0f);
  EXPECT_FALSE(passes[0]->state.readsUndeclared);
  EXPECT_EQ(passes[1]->state.offsetUnits.value, 2.0f);
  // This pass sets no LightMode tag; Lighting On gives it the Vertex one.
  EXPECT_EQ(passes[1]->tags.at(kTagLightMode), kTagVertex);
  EXPECT_EQ(passes[1]->usedProperties.size(), 1u);
  EXPECT_TRUE(passes[2]->state.readsUndeclared);
  EXPECT_NE(std::find(s.shader->statePropertyIds.begin(), s.shader->statePropertyIds.end(), Id("_Cull")),
            s.shader->statePropertyIds.end());
}

TEST(GlintformShader, StateEvaluationClampsAndChoosesStencilFaces) {
  PassState st;
  st.blend[0] = {12, -1};
  st.blend[6] = {-3, -1};
  st.blend[4] = {31, -1};
  st.stencilReadMask = {511, -1};
  st.stencilWriteMask = {256, -1};
  st.stencil[0][0] = {3, -1};  // both faces: Equal
  st.cull = {0, -1};
  GfxBlendState b;
  GfxDepthState d;
  GfxRasterState r;
  GfxStencilState s;
  st.EvaluateStates(nullptr, nullptr, b, d, r, s);
  // Blend values are held to their range: 12 becomes 10 and -3 becomes 0.
  EXPECT_EQ(b.srcBlend, 10);
  EXPECT_EQ(b.blendOp, 0);
  EXPECT_EQ(b.renderTargetWriteMask, 15);
  EXPECT_EQ(s.readMask, 255);
  // Stencil masks keep their low eight bits instead of being clamped: 511 & 255 is 255, but 256 &
  // 255 is 0, where a clamp would have given 255.
  EXPECT_EQ(s.writeMask, 0);
  EXPECT_EQ(s.stencilFuncFront, 3);
  EXPECT_EQ(s.stencilFuncBack, 3);
  EXPECT_EQ(s.stencilEnable, 1);
  st.cull = {2, -1};  // back faces take the unset back group
  st.EvaluateStates(nullptr, nullptr, b, d, r, s);
  EXPECT_EQ(s.stencilFuncFront, 3);
  // 8 is the comparison of a stencil group that was never set; with cull 0 the back face had taken
  // 3 from the first group.
  EXPECT_EQ(s.stencilFuncBack, 8);
  EXPECT_EQ(st.ComputeStateHash(nullptr, nullptr), 0u);
}

TEST(GlintformShader, AdvancedBlendNeedsTheSameAlphaOperation) {
  GpuCapabilities& caps = GetGpuCapabilities();
  bool saved = caps.hasBlendAdvanced, savedSeparate = caps.hasSeparateAlphaBlend;
  // The capabilities are one shared object, so both flags are saved and put back at the end. The
  // checks in between are EXPECTs, which do not return early and skip the restore.
  caps.hasBlendAdvanced = caps.hasSeparateAlphaBlend = true;
  PassState st;
  // Entry 6 is the colour operation and entry 7 the alpha operation. The pair 21 and 0 is refused,
  // the pair 21 and 21 accepted.
  st.blend[6] = {21, -1};
  st.blend[7] = {0, -1};
  st.PrepareDeviceStates(0, nullptr, nullptr);
  EXPECT_FALSE(st.IsSupported());
  // Clears the states prepared for the first pair, so that the second call works from the new
  // alpha operation.
  st.cache.clear();
  st.blend[7] = {21, -1};
  st.PrepareDeviceStates(0, nullptr, nullptr);
  EXPECT_TRUE(st.IsSupported());
  caps.hasBlendAdvanced = saved;
  caps.hasSeparateAlphaBlend = savedSeparate;
}
