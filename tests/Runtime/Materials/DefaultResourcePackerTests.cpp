// The packer of the default resource file: its list, the GLSL entries it makes per keyword set,
// and the shader assets it builds from the shipped text and programs.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Metal/StandInPrograms.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderValues/GpuProgramBlob.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"

namespace {

// Reads one GLSL entry's source back out of a blob. A missing or unreadable entry gives a marker
// string instead of a failure, so callers can compare against it. It expects program type 4, so it
// is not for the Metal entries, which have types 23 and 24.
std::string EntryCode(const std::vector<uint8_t>& blob, uint32_t index, ShaderKeywordSet* keywords = nullptr) {
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  if (!GetGpuProgramBlobEntry(blob.data(), blob.size(), index, begin, end)) return "<none>";
  GpuProgramDescription* description = ParseGpuProgramBlob(begin, end);
  if (!description) return "<unreadable>";
  // Code and keywords are copied out before the description is destroyed, since they belong to it.
  std::string code(reinterpret_cast<const char*>(description->code.data()), description->code.size());
  if (keywords) *keywords = description->keywords;
  EXPECT_EQ(description->programType, 4);
  DestroyGpuProgramDescription(description);
  return code;
}

// The shipped shader's row in the list and the programs the packer builds for it.
bool ShippedShader(const char* resourceName, default_resources::ShaderRow& row,
                   default_resources::ShaderPrograms& programs) {
  // False means that the list could not be read or has no such row; both outputs are then left
  // untouched. The list is local, so the row found is copied out before it goes away.
  std::vector<default_resources::ShaderRow> rows;
  std::string error;
  if (!default_resources::ReadShaderList(VELTO_BUILTIN_SHADERS_DIR, rows, error)) return false;
  const auto found = std::find_if(
      rows.begin(), rows.end(), [&](const default_resources::ShaderRow& r) { return r.resourceName == resourceName; });
  if (found == rows.end()) return false;
  // A file that does not open reads as an empty string, so a wrong program file name shows up
  // later, as missing entries or text, and not as a false return.
  auto read = [](const std::string& name) {
    std::ifstream in(std::string(VELTO_BUILTIN_SHADERS_DIR) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  row = *found;
  programs = default_resources::BuildShaderPrograms(row, read(row.resourceName), read(row.programFile));
  return true;
}

}  // namespace

TEST(DefaultResourcePacker, EveryListedShaderIsABuiltInResourceAndBuildsFromItsEntries) {
  std::vector<default_resources::ShaderRow> rows;
  std::string error;
  ASSERT_TRUE(default_resources::ReadShaderList(VELTO_BUILTIN_SHADERS_DIR, rows, error)) << error;
  std::vector<std::string> names;
  for (const default_resources::ShaderRow& row : rows) {
    names.push_back(row.resourceName);
    // The test owns each asset and destroys it at the end of the round; the names are collected
    // along the way for the lookups after the loop.
    Shader* shader = default_resources::MakeShaderAsset(VELTO_BUILTIN_SHADERS_DIR, row, error);
    ASSERT_NE(shader, nullptr) << error;
    EXPECT_TRUE(shader->IsSupported()) << row.resourceName;
    EXPECT_STRNE(shader->GetName(), "") << "the declared name";
    EXPECT_GT(shader->GetDecompressedBlobSize(), 0u) << "the programs travel with the asset";
    DestroyObject(shader);
  }
  // These shaders must be in the list and also have an id in the built-in table. Either one alone
  // is not enough.
  for (const char* required : {"Internal-ErrorShader.shader", "Internal-Clear.shader", "Internal-GUITexture.shader",
                               "Internal-BlitCopy.shader", "Sprites-Default.shader"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), required), names.end()) << required;
    EXPECT_NE(default_resources::BuiltinShaderLocalID(required), 0) << required;
  }
  // An id of 0 is the lookup's answer for a name outside the table. These two are packed all the
  // same, so 0 must not be taken to mean that the shader is absent.
  for (const char* project : {"Unlit-Transparent.shader", "Standard.shader"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), project), names.end()) << project;
    EXPECT_EQ(default_resources::BuiltinShaderLocalID(project), 0) << "stored after the listed ones";
  }
  Shader::CleanupModule();
}

TEST(DefaultResourcePacker, KeywordEntriesDefineTheirKeywordsRightAfterTheVersionLine) {
  const std::string glsl = "#version 300 es\n#ifdef VERTEX\nvoid main() {}\n#endif\n";
  // The two lists run in parallel: entry i takes keyword list i and define list i. Entry 0 has
  // neither, entry 1 has two keywords, and entry 2 has a define only.
  const std::vector<uint8_t> blob = default_resources::BuildProgramBlob(
      glsl, {{}, {"ETC1_EXTERNAL_ALPHA", "FOG_ON"}, {}}, {{}, {}, {"SHADOW_CASTER"}});
  ShaderKeywordSet plain, variant;
  EXPECT_EQ(EntryCode(blob, 0, &plain), glsl);
  EXPECT_EQ(plain, ShaderKeywordSet());
  // GLSL requires the version directive to come before everything but comments and white space, so
  // the defines cannot simply be put in front of the source. They keep the order of the list.
  EXPECT_EQ(
      EntryCode(blob, 1, &variant),
      "#version 300 es\n#define ETC1_EXTERNAL_ALPHA 1\n#define FOG_ON 1\n#ifdef VERTEX\nvoid main() {}\n#endif\n");
  EXPECT_TRUE(variant.IsEnabled(ShaderKeywords::GetOrCreate("ETC1_EXTERNAL_ALPHA")));
  EXPECT_TRUE(variant.IsEnabled(ShaderKeywords::GetOrCreate("FOG_ON")));
  ShaderKeywordSet defineOnly;
  // A define changes the source just as a keyword does, but leaves the entry's keyword set empty,
  // so it plays no part in choosing a variant at run time.
  EXPECT_EQ(EntryCode(blob, 2, &defineOnly),
            "#version 300 es\n#define SHADOW_CASTER 1\n#ifdef VERTEX\nvoid main() {}\n#endif\n");
  EXPECT_EQ(defineOnly, ShaderKeywordSet()) << "a define alone makes no variant keyword";
  // Three entries were made, so index 3 is the first past the end and must be refused.
  EXPECT_EQ(EntryCode(blob, 3), "<none>");
}

// Draws feed exactly the channels a pass binds: the vertex inputs a program declares become its
// bindings, whole words only.
TEST(DefaultResourcePacker, ProgramsBindTheChannelsOfTheVertexInputsTheyDeclare) {
  // The commented-out name begins with _glesNormal, which a plain substring search would take for
  // the normal input. The mask check on the normal below catches that.
  const std::string glsl =
      "#version 300 es\n#ifdef VERTEX\nin highp vec4 _glesVertex;\nin lowp vec4 _glesColor;\n"
      "in highp vec4 _glesMultiTexCoord0;\n// _glesNormalized names no input\nvoid main() {}\n#endif\n";
  const std::vector<uint8_t> blob = default_resources::BuildProgramBlob(glsl, {{}}, {{}});
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  ASSERT_TRUE(GetGpuProgramBlobEntry(blob.data(), blob.size(), 0, begin, end));
  GpuProgramDescription* description = ParseGpuProgramBlob(begin, end);
  ASSERT_NE(description, nullptr);
  const ChannelBindings& bindings = description->bindings;
  // The mask is compared as a whole, so an extra channel fails the test just as a missing one
  // does.
  EXPECT_EQ(bindings.sourceMask,
            (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0));
  EXPECT_EQ(bindings.targets[kVertexInputPosition], kShaderChannelVertex);
  EXPECT_EQ(bindings.targets[kVertexInputColor], kShaderChannelColor);
  EXPECT_EQ(bindings.targets[kVertexInputTexCoord0], kShaderChannelTexCoord0);
  EXPECT_EQ(bindings.targetMask & (1u << kVertexInputNormal), 0u);
  DestroyGpuProgramDescription(description);
}

// Beside each GLSL entry the stand-in has a kernel for, a Metal vertex and fragment entry naming
// the kernel, with its constant buffer, textures and generic vertex inputs; the text gains a
// "metal" sub-program after each GLSL one, keywords kept, in the vertex or fragment block.
TEST(DefaultResourcePacker, ShadersWithAStandInKernelCarryMetalProgramsBesideTheirGLSLOnes) {
  // A row built by hand rather than read from the list, so the entry numbers below depend on
  // nothing but these two entries.
  default_resources::ShaderRow row;
  row.resourceName = "Sprites-Default.shader";
  row.programFile = "Sprites-Default.glsl";
  row.entryKeywords = {{}, {"ETC1_EXTERNAL_ALPHA"}};
  row.entryDefines = {{}, {}};
  // The vertex block is spread over several lines and the fragment block sits on one, so both
  // layouts go through the text rewriting. The fragment block refers to entry 0 only, which shows
  // that sub-programs are added per GLSL sub-program found in the text and not per entry in the
  // row.
  const std::string text =
      "Pass {\n  Program \"vp\" {\n    SubProgram \"gles3 glcore \" {\n      GpuProgramIndex 0\n    }\n"
      "    SubProgram \"gles3 glcore \" {\n      Keywords { \"ETC1_EXTERNAL_ALPHA\" }\n      GpuProgramIndex 1\n    "
      "}\n  }\n"
      "  Program \"fp\" { SubProgram \"gles3 glcore \" { GpuProgramIndex 0 } }\n}\n";
  const default_resources::ShaderPrograms programs =
      default_resources::BuildShaderPrograms(row, text, "#version 300 es\nin highp vec4 _glesVertex;\n");
  // Metal entries are numbered after all the GLSL ones, two for each GLSL entry: with 2 GLSL
  // entries, entry i has its vertex program at 2 + 2i and its fragment program at 3 + 2i. So the
  // vertex block's 0 and 1 gain 2 and 4, and the fragment block's 0 gains 3.
  EXPECT_EQ(
      programs.text,
      "Pass {\n  Program \"vp\" {\n    SubProgram \"gles3 glcore \" {\n      GpuProgramIndex 0\n    }\n"
      "    SubProgram \"metal\" {\n      GpuProgramIndex 2\n    }\n"
      "    SubProgram \"gles3 glcore \" {\n      Keywords { \"ETC1_EXTERNAL_ALPHA\" }\n      GpuProgramIndex 1\n    }\n"
      "    SubProgram \"metal\" {\n      Keywords { \"ETC1_EXTERNAL_ALPHA\" }\n      GpuProgramIndex 4\n    }\n  }\n"
      "  Program \"fp\" { SubProgram \"gles3 glcore \" { GpuProgramIndex 0 } SubProgram \"metal\" { GpuProgramIndex 3} "
      "}\n}\n");
  const std::vector<uint8_t>& blob = programs.blob;
  // What one Metal entry should hold. Type 23 is the vertex stage and type 24 the fragment stage.
  struct Expected {
    uint32_t index;
    int32_t type;
    const char* kernel;
    size_t constantBuffers, textures;
  };
  // Only the external alpha variant's fragment program needs a constant buffer, and it reads two
  // textures where the plain one reads one. Entry 5 is checked here although the text above never
  // refers to it.
  for (const Expected& e :
       {Expected{2, 23, "sprite", 1, 0}, Expected{3, 24, "sprite", 0, 1},
        Expected{4, 23, "sprite_external_alpha", 1, 0}, Expected{5, 24, "sprite_external_alpha", 1, 2}}) {
    // Names the entry in every failure message, as the same checks run for four of them.
    SCOPED_TRACE(e.index);
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    ASSERT_TRUE(GetGpuProgramBlobEntry(blob.data(), blob.size(), e.index, begin, end));
    GpuProgramDescription* d = ParseGpuProgramBlob(begin, end);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->programType, e.type);
    const std::string code(reinterpret_cast<const char*>(d->code.data()), d->code.size());
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix. The first line of the code is what carries the kernel's name.
    EXPECT_EQ(code.rfind(std::string("// kernel: ") + e.kernel + "\n", 0), 0u) << code;
    EXPECT_NE(code.find("xlatMtlMain"), std::string::npos);
    EXPECT_EQ(d->constantBuffers.size(), e.constantBuffers);
    EXPECT_EQ(d->textures.size(), e.textures);
    // The layout checks apply to the vertex entries alone; the plain fragment entry has no
    // constant buffer to index.
    if (e.type == 23) {
      // The model-view-projection matrix at 0 and the tint at 64; position, colour and uv as
      // generic inputs 0 to 2.
      ASSERT_EQ(d->constantBuffers[0].matrices.size(), 1u);
      EXPECT_EQ(d->constantBuffers[0].matrices[0].index, 0);
      ASSERT_EQ(d->constantBuffers[0].values.size(), 1u);
      // A 4 x 4 matrix of floats takes 16 x 4 = 64 bytes, so the tint follows it directly.
      EXPECT_EQ(d->constantBuffers[0].values[0].index, 64);
      EXPECT_EQ(d->bindings.targets[kVertexInputGeneric0], kShaderChannelVertex);
      EXPECT_EQ(d->bindings.targets[kVertexInputGeneric0 + 1], kShaderChannelColor);
      EXPECT_EQ(d->bindings.targets[kVertexInputGeneric0 + 2], kShaderChannelTexCoord0);
    }
    DestroyGpuProgramDescription(d);
  }
  // The first line, "#version 300 es" and its line break, is 16 characters long, so the define
  // must start at offset 16.
  EXPECT_EQ(EntryCode(blob, 1).find("#define ETC1_EXTERNAL_ALPHA 1"), 16u) << "the GLSL entries come first";

  // A program without a kernel keeps its text and GLSL entries only.
  row.programFile = "Lit.glsl";
  // The row keeps its two entries and their keywords; with this program file neither of them gets
  // a kernel.
  const default_resources::ShaderPrograms lit = default_resources::BuildShaderPrograms(row, text, "#version 300 es\n");
  EXPECT_EQ(lit.text, text);
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  // Index 2 is where the first Metal entry would be after the two GLSL ones.
  EXPECT_FALSE(GetGpuProgramBlobEntry(lit.blob.data(), lit.blob.size(), 2, begin, end));
}

// The shipped standard shader runs on the stand-in in every pass: its base, added-light and
// shadow-caster entries by their own kernels, its meta pass by the lit shader's (the same
// program), each pass's vertex and fragment block gaining a "metal" sub-program.
TEST(DefaultResourcePacker, EveryPassOfTheStandardShaderHasAStandInKernel) {
  default_resources::ShaderRow row;
  default_resources::ShaderPrograms programs;
  ASSERT_TRUE(ShippedShader("Standard.shader", row, programs));
  // Listed in the order of the row's entries, since the index below pairs kernel i with entry i.
  // Reordering the entries in the list means reordering these too.
  const char* const kernels[] = {"standard_base", "standard_add", "standard_shadow_caster", "lit_meta"};
  // The number of kernels also stands for the number of GLSL entries in the index arithmetic
  // below, so the two must agree before the loop runs.
  ASSERT_EQ(row.entryKeywords.size(), std::size(kernels));
  for (size_t i = 0; i < std::size(kernels); ++i) {
    for (uint32_t stage = 0; stage < 2; ++stage) {
      SCOPED_TRACE(std::string(kernels[i]) + (stage ? " fragment" : " vertex"));
      const uint8_t* begin = nullptr;
      const uint8_t* end = nullptr;
      // The Metal pair of entry i starts at 4 + 2i. For the shadow caster, i = 2, the vertex
      // program is entry 8 and the fragment program entry 9.
      ASSERT_TRUE(GetGpuProgramBlobEntry(programs.blob.data(), programs.blob.size(),
                                         uint32_t(std::size(kernels) + 2 * i) + stage, begin, end));
      GpuProgramDescription* d = ParseGpuProgramBlob(begin, end);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->programType, stage ? 24 : 23);
      const std::string code(reinterpret_cast<const char*>(d->code.data()), d->code.size());
      EXPECT_EQ(code.rfind(std::string("// kernel: ") + kernels[i] + "\n", 0), 0u) << code;
      DestroyGpuProgramDescription(d);
    }
  }
  // The quotes are part of the search: without them FORWARD would also match inside FORWARD_DELTA.
  for (const char* pass : {"\"FORWARD\"", "\"FORWARD_DELTA\"", "\"ShadowCaster\"", "\"META\""}) {
    SCOPED_TRACE(pass);
    const size_t at = programs.text.find(pass);
    ASSERT_NE(at, std::string::npos);
    // A pass's body is taken to run from its name to the next pass, or to the end of the text for
    // the last one. Otherwise a neighbour's sub-programs could satisfy the checks.
    const size_t next = programs.text.find("Pass {", at);
    const std::string body = programs.text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    // The first and the last Metal sub-program of the pass. If there were just one, both searches
    // would find the same place, and it could not lie both before and after the start of the
    // fragment block, so one of the two checks below would fail.
    const size_t vertex = body.find("SubProgram \"metal\""), fragment = body.rfind("SubProgram \"metal\"");
    ASSERT_NE(vertex, std::string::npos);
    EXPECT_LT(vertex, body.find("Program \"fp\""));
    EXPECT_GT(fragment, body.find("Program \"fp\""));
  }
}

// Every entry of the shipped lit shader runs on the stand-in: its Metal programs name a kernel
// whose variant holds the flag of each of the entry's keywords and defines and no other (the
// directional light's only in the added pass, the base pass's light being directional always),
// and every GLSL sub-program gains its "metal" one.
TEST(DefaultResourcePacker, EveryEntryOfTheLitShaderHasTheKernelOfItsKeywords) {
  namespace programs = metal_stand_in;
  default_resources::ShaderRow row;
  default_resources::ShaderPrograms packed;
  ASSERT_TRUE(ShippedShader("Lit.shader", row, packed));
  // Maps each word the list may use to the kernel flag it stands for. META_PASS is listed with no
  // flag so that it counts as known while adding nothing to the expected variant.
  const struct {
    const char* word;
    uint32_t flags;
  } kWords[] = {{"BASE_PASS", programs::kLitBasePass},
                {"ADD_PASS", programs::kLitAddPass},
                {"VERTEX_PASS", programs::kLitVertexPass},
                {"SHADOW_CASTER", programs::kLitCasterPass},
                {"META_PASS", 0},
                {"POINT", programs::kLitPoint},
                {"SPOT", programs::kLitSpot},
                {"DIRECTIONAL", programs::kLitDirectional},
                {"POINT_COOKIE", programs::kLitPointCookie},
                {"DIRECTIONAL_COOKIE", programs::kLitDirectionalCookie},
                {"SHADOWS_SCREEN", programs::kLitScreenShadows},
                {"SHADOWS_DEPTH", programs::kLitDepthShadows},
                {"SHADOWS_NATIVE", programs::kLitNativeShadows},
                {"SHADOWS_SOFT", programs::kLitSoftShadows},
                {"SHADOWS_CUBE", programs::kLitCubeShadows},
                {"VERTEXLIGHT_ON", programs::kLitFourVertexLights},
                {"LIGHTMAP_ON", programs::kLitLightmap},
                {"FOG_LINEAR", programs::kLitFogLinear},
                {"FOG_EXP", programs::kLitFogExp},
                {"FOG_EXP2", programs::kLitFogExp2}};
  const size_t count = row.entryKeywords.size();
  for (size_t i = 0; i < count; ++i) {
    uint32_t expected = 0;
    std::string words;
    // Keywords and defines are treated alike here: both change the program's source, so both must
    // be reflected in the kernel.
    for (const std::vector<std::string>* list : {&row.entryKeywords[i], &row.entryDefines[i]})
      for (const std::string& word : *list) {
        words += word + " ";
        const auto known =
            std::find_if(std::begin(kWords), std::end(kWords), [&](const auto& w) { return word == w.word; });
        // A word missing from the table stops the test, so a new keyword in the shader list has to
        // be given its flag above before this can pass.
        ASSERT_NE(known, std::end(kWords)) << word;
        expected |= known->flags;
      }
    SCOPED_TRACE(words);
    // An entry with BASE_PASS and DIRECTIONAL therefore expects the base pass flag alone, while
    // one with ADD_PASS and DIRECTIONAL keeps both flags.
    if (!(expected & programs::kLitAddPass)) expected &= ~uint32_t(programs::kLitDirectional);
    for (uint32_t stage = 0; stage < 2; ++stage) {
      const uint8_t* begin = nullptr;
      const uint8_t* end = nullptr;
      // The same numbering as for the other shaders: the GLSL entries fill 0 to count - 1, then
      // come vertex and fragment pairs. Both stages of an entry must name a kernel of the same
      // variant.
      ASSERT_TRUE(
          GetGpuProgramBlobEntry(packed.blob.data(), packed.blob.size(), uint32_t(count + 2 * i) + stage, begin, end));
      GpuProgramDescription* d = ParseGpuProgramBlob(begin, end);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->programType, stage ? 24 : 23);
      const std::string code(reinterpret_cast<const char*>(d->code.data()), d->code.size());
      // The code is already copied, so the description can go before the assertions that may leave
      // the test early.
      DestroyGpuProgramDescription(d);
      ASSERT_EQ(code.rfind("// kernel: ", 0), 0u) << code;
      // The prefix "// kernel: " is 11 characters long; the name is what follows it up to the line
      // break.
      const std::string kernel = code.substr(11, code.find('\n') - 11);
      const programs::Program* program = programs::FindProgram(kernel);
      ASSERT_NE(program, nullptr) << kernel;
      // Compared for equality, so a kernel with a flag too many fails as well as one that lacks a
      // flag.
      EXPECT_EQ(program->variant, expected) << kernel;
      // No flags at all is what the meta pass gives, so an entry that ends up here under another
      // kernel's name is an error.
      if (!expected) {
        EXPECT_EQ(kernel, "lit_meta");
      }
    }
  }
  // Counts the sub-programs of each kind in the rewritten text. The GLSL search stops after gles3
  // and leaves the quote open, because the platform string may name further platforms after it.
  size_t glsl = 0, metal = 0;
  for (size_t at = packed.text.find("SubProgram \"gles3"); at != std::string::npos;
       at = packed.text.find("SubProgram \"gles3", at + 1))
    ++glsl;
  for (size_t at = packed.text.find("SubProgram \"metal\""); at != std::string::npos;
       at = packed.text.find("SubProgram \"metal\"", at + 1))
    ++metal;
  // Without this, a text in which neither kind was found would pass as 0 = 0.
  EXPECT_GT(glsl, 0u);
  EXPECT_EQ(metal, glsl);
}

TEST(DefaultResourcePacker, ListLinesWithoutThreeCellsAreRefusedWithTheirNumber) {
  // mkdtemp writes the unique name over the X characters in place, so this has to be a writable
  // array and not a pointer to a literal.
  char folder[] = "/tmp/velto_packer_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const struct {
    const char* text;
    bool ok;
    const char* error;
    size_t rows;
  } cases[] = {
      {"# comment\n\nA.shader | A.glsl | - ; K1 define:D K2\n", true, "", 1},
      {"A.shader | A.glsl\n", false, "resources.txt line 1: expected 'name | program | keywords'", 0},
      {"A.shader | A.glsl | -\nB.shader | | -\n", false, "resources.txt line 2: expected 'name | program | keywords'",
       0},
  };
  for (const auto& c : cases) {
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before it is read below. Opening it again empties it, so each case replaces the one before.
    std::ofstream(std::string(folder) + "/resources.txt") << c.text;
    std::vector<default_resources::ShaderRow> rows;
    std::string error;
    EXPECT_EQ(default_resources::ReadShaderList(folder, rows, error), c.ok) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    if (c.ok) {
      ASSERT_EQ(rows.size(), c.rows);
      ASSERT_EQ(rows[0].entryKeywords.size(), 2u);
      EXPECT_TRUE(rows[0].entryKeywords[0].empty());
      // The keywords stay in order with the define taken out from between them, and the define
      // goes to the parallel list at the same index.
      EXPECT_EQ(rows[0].entryKeywords[1], (std::vector<std::string>{"K1", "K2"}));
      EXPECT_EQ(rows[0].entryDefines[1], (std::vector<std::string>{"D"}));
    }
  }
  std::vector<default_resources::ShaderRow> rows;
  std::string error;
  // The folder goes first, so the same path now stands for a list that cannot be read.
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(default_resources::ReadShaderList(folder, rows, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(DefaultResourcePacker, DefaultMaterialsAreBuiltInResourcesOnTheirPackedShaders) {
  std::vector<default_resources::ShaderRow> rows;
  std::string error;
  ASSERT_TRUE(default_resources::ReadShaderList(VELTO_BUILTIN_SHADERS_DIR, rows, error)) << error;
  for (const default_resources::MaterialRow& row : default_resources::kDefaultMaterials) {
    // Class id 21 goes with the materials and 48 with the shaders; the lookups take both the class
    // and the name.
    EXPECT_NE(default_resources::DefaultResourceLocalID(21, row.resourceName), 0) << row.resourceName;
    // A material names its shader by resource name, and that shader must be in the packed list for
    // the material to be made.
    const auto shaderRow = std::find_if(rows.begin(), rows.end(), [&](const default_resources::ShaderRow& r) {
      return r.resourceName == row.shaderResource;
    });
    ASSERT_NE(shaderRow, rows.end()) << row.shaderResource << " is packed";
    Shader* shader = default_resources::MakeShaderAsset(VELTO_BUILTIN_SHADERS_DIR, *shaderRow, error);
    ASSERT_NE(shader, nullptr) << error;
    Material* material = default_resources::MakeMaterialAsset(row, shader, error);
    ASSERT_NE(material, nullptr) << error;
    EXPECT_EQ(material->GetShader(), shader);
    // The asset's name is the resource name without its last four characters, the ".mat" ending:
    // Sprites-Default.mat becomes Sprites-Default.
    EXPECT_STREQ(material->GetName(),
                 std::string(row.resourceName).substr(0, std::strlen(row.resourceName) - 4).c_str());
    // The material refers to the shader, so it is destroyed first.
    DestroyObject(material);
    DestroyObject(shader);
  }
  EXPECT_EQ(default_resources::BuiltinResourceLocalID(21, "Sprites-Default.mat"), 10754);
  EXPECT_EQ(default_resources::BuiltinResourceLocalID(48, "Sprites-Default.mat"), 0) << "the class is part of the key";
  // The particle texture and material sit outside the built-in table at fixed ids.
  EXPECT_EQ(default_resources::BuiltinResourceLocalID(21, "Default-Particle.mat"), 0);
  // DefaultResourceLocalID also knows the particle resources that BuiltinResourceLocalID answers
  // with 0. The class still has to match: the .psd name has an id under class 28 and none under
  // 21.
  EXPECT_EQ(default_resources::DefaultResourceLocalID(21, "Default-Particle.mat"), 10301);
  EXPECT_EQ(default_resources::DefaultResourceLocalID(28, "Default-Particle.psd"), 10300);
  EXPECT_EQ(default_resources::DefaultResourceLocalID(21, "Default-Particle.psd"), 0);
  // For a name that is in the built-in table, both lookups give the same id.
  EXPECT_EQ(default_resources::DefaultResourceLocalID(21, "Sprites-Default.mat"), 10754);
  // A null shader is refused with a null result and a message naming both the material and the
  // shader it needs, so the packer can report what is missing from the list.
  EXPECT_EQ(default_resources::MakeMaterialAsset(default_resources::kDefaultMaterials[0], nullptr, error), nullptr);
  EXPECT_EQ(error, "Sprites-Default.mat needs Sprites-Default.shader, which is not packed");
  // Runs after the loop has destroyed all its materials and shaders, with the material class
  // cleaned up before the shader module.
  Material::CleanupClass();
  Shader::CleanupModule();
}
