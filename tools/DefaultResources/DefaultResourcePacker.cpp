// Sections: The shader list; GLSL entries and their attribute bindings; Metal programs; Shader and
// material assets and their ids.

#include "tools/DefaultResources/DefaultResourcePacker.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Platform/Metal/StandInPrograms.h"
#include "Runtime/Files/Compression.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "tools/GpuProgramBlobWriter/GpuProgramBlobWriter.h"

namespace default_resources {

// --- The shader list -----------------------------------------------------------------------------

namespace {

// Used both to create the shader object and to look up its id, so the two agree on the class.
constexpr int32_t kShaderClassID = 48;
constexpr int32_t kGlslProgramType = 4;
// A word of the keyword column that is only defined in the entry's text, not a variant keyword.
constexpr const char* kDefinePrefix = "define:";

// One row of the built-in resource list. The id belongs to the pair of class and name, and
// BuiltinResourceLocalID compares both.
struct ListedResource {
  int64_t localID;
  const char* name;
  int32_t classID;
};
// The included list is a series of macro calls, and the macro defined here turns each one into a
// table row. It is undefined afterwards so that the same list can be expanded differently
// elsewhere.
constexpr ListedResource kListed[] = {
#define VELTO_BUILTIN_RESOURCE(localID, name, classID) {localID, name, classID},
#include "Runtime/Files/BuiltinResourceList.inc"
#undef VELTO_BUILTIN_RESOURCE
};

// Strips spaces, tabs and carriage returns at both ends, so a file with Windows line endings reads
// the same as one without. Inner blanks stay: " a b \r" gives "a b". Text made only of such
// characters gives an empty string.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Cuts the text at each separator and trims the cells. Empty cells in the middle are kept, so
// "a;;b" gives "a", "" and "b". An empty text gives no cells at all.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> cells;
  std::stringstream in(text);
  for (std::string cell; std::getline(in, cell, separator);) cells.push_back(Trimmed(cell));
  // getline reports no cell after a final separator, so it is added here: "a;b;" gives three
  // cells, the last one empty. Without this a line that ends in '|' would be counted one cell
  // short.
  if (!text.empty() && text.back() == separator) cells.emplace_back();
  return cells;
}

// Returns false only when the file cannot be opened. An empty file is a success with empty
// contents, and the previous contents are replaced.
bool ReadFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

/// The program text with the names defined right after its first line (the version line).
std::string WithDefines(const std::string& glsl, const std::vector<std::string>& keywords,
                        const std::vector<std::string>& names) {
  // GLSL wants the version directive ahead of everything but comments and blanks, so the defines
  // go in after line one. "#version 300 es\nvoid main..." with keyword A and name B becomes
  // "#version 300 es\n#define A 1\n#define B 1\nvoid main...". With nothing to define the text is
  // returned unchanged.
  if (keywords.empty() && names.empty()) return glsl;
  const size_t lineEnd = glsl.find('\n');
  std::string defines;
  for (const std::string& keyword : keywords) defines += "#define " + keyword + " 1\n";
  for (const std::string& name : names) defines += "#define " + name + " 1\n";
  // A text of a single line without a line break needs one added first, or the first define would
  // be glued to that line.
  if (lineEnd == std::string::npos) return glsl + "\n" + defines;
  return glsl.substr(0, lineEnd + 1) + defines + glsl.substr(lineEnd + 1);
}

}  // namespace

// Rows are appended in file order and the vector is not cleared. On an error the rows read before
// the bad line stay in it, so callers should use the rows only when the result is true. The order
// matters beyond this function, because PackedShaderLocalID numbers shaders by it.
bool ReadShaderList(const std::string& folder, std::vector<ShaderRow>& rows, std::string& error) {
  std::ifstream in(folder + "/resources.txt");
  if (!in) {
    error = "cannot read " + folder + "/resources.txt";
    return false;
  }
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before blank and comment lines are skipped, so that the number in an error message
    // is the one an editor shows.
    ++lineNumber;
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::vector<std::string> cells = Split(trimmed, '|');
    // All three cells must have content. An entry without any words is therefore written as "-",
    // which the word loop below drops, since an empty third cell would be refused.
    if (cells.size() != 3 || cells[0].empty() || cells[1].empty() || cells[2].empty()) {
      error = "resources.txt line " + std::to_string(lineNumber) + ": expected 'name | program | keywords'";
      return false;
    }
    ShaderRow row;
    row.resourceName = cells[0];
    row.programFile = cells[1];
    // Each part between semicolons is one program entry, and its position becomes the entry's
    // index in the program blob. "- ; A define:B" gives two entries: the first has no words, the
    // second has keyword A and define B. A semicolon at the end adds one more entry without words.
    for (const std::string& entry : Split(cells[2], ';')) {
      std::vector<std::string> keywords, defines;
      std::stringstream words(entry);
      for (std::string word; words >> word;) {
        // Searching backwards from position 0 can only match at the start, so this is a test for
        // the prefix.
        if (word.rfind(kDefinePrefix, 0) == 0) {
          defines.push_back(word.substr(std::strlen(kDefinePrefix)));
        } else if (word != "-") {
          keywords.push_back(word);
        }
      }
      // Both lists grow together even when one of them is empty, which keeps entryKeywords[i] and
      // entryDefines[i] describing the same entry.
      row.entryKeywords.push_back(keywords);
      row.entryDefines.push_back(defines);
    }
    rows.push_back(row);
  }
  return true;
}

// --- GLSL entries and their attribute bindings ---------------------------------------------------

// The vertex inputs a program declares, as the channel bindings a compiled program carries (mesh
// channel feeding vertex input): draws bind exactly these channels of a mesh or sprite.
struct AttributeBinding {
  // The name is the identifier looked for in the GLSL text. The channel is the mesh data that
  // feeds it, and the input is the vertex input slot it feeds.
  const char* name;
  int32_t channel;
  int32_t input;
};
// Bindings are emitted in the order of these rows, whatever order a program declares its inputs
// in. The texture coordinate sets take consecutive input slots starting at kVertexInputTexCoord0.
constexpr AttributeBinding kAttributeBindings[] = {
    {"_glesVertex", kShaderChannelVertex, kVertexInputPosition},
    {"_glesColor", kShaderChannelColor, kVertexInputColor},
    {"_glesNormal", kShaderChannelNormal, kVertexInputNormal},
    {"_glesMultiTexCoord0", kShaderChannelTexCoord0, kVertexInputTexCoord0},
    {"_glesMultiTexCoord1", kShaderChannelTexCoord1, kVertexInputTexCoord0 + 1},
    {"_glesMultiTexCoord2", kShaderChannelTexCoord2, kVertexInputTexCoord0 + 2},
    {"_glesMultiTexCoord3", kShaderChannelTexCoord3, kVertexInputTexCoord0 + 3},
};

// Looks for the word as a whole identifier, so "_glesColor" is not found inside "_glesColor2" or
// "my_glesColor". It works on plain text: a whole-word mention counts wherever it stands, without
// parsing the declaration around it.
bool DeclaresWord(const std::string& text, const char* word) {
  const size_t length = std::strlen(word);
  const auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  // After a hit that is only part of a longer name the search resumes one character further on, so
  // a later whole-word use is still found.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool startsWord = at == 0 || !isNameChar(text[at - 1]);
    const bool endsWord = at + length == text.size() || !isNameChar(text[at + length]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

// A program that mentions "_glesMultiTexCoord0" and then "_glesVertex" gets the vertex binding
// first and the texture coordinate binding second, following the table. A program that names none
// of the inputs gets an empty list.
std::vector<gpu_program_blob::Binding> AttributeBindingsOf(const std::string& glsl) {
  std::vector<gpu_program_blob::Binding> bindings;
  for (const AttributeBinding& row : kAttributeBindings)
    if (DeclaresWord(glsl, row.name)) bindings.push_back({row.channel, row.input});
  return bindings;
}

namespace {
// Writes one serialized entry for each keyword list, in the same order, so that result i belongs
// to entries[i]. The same GLSL source is repeated in each entry and differs only in the defines
// put into it.
std::vector<std::vector<uint8_t>> GlslEntries(const std::string& glsl,
                                              const std::vector<std::vector<std::string>>& entries,
                                              const std::vector<std::vector<std::string>>& defines) {
  std::vector<std::vector<uint8_t>> written;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::vector<std::string>& keywords = entries[i];
    gpu_program_blob::Entry entry;
    entry.programType = kGlslProgramType;
    // Only the variant keywords are recorded on the entry. Words from the define column reach the
    // program text below and nothing else, so they do not take part in naming the variant.
    entry.keywords = keywords;
    // The list of defines may be shorter than the list of entries, and entries past its end are
    // written without extra defines.
    entry.code = WithDefines(glsl, keywords, i < defines.size() ? defines[i] : std::vector<std::string>());
    // The bindings are taken from the source before the defines are added, and conditional blocks
    // are not evaluated. All entries of one source therefore carry the same bindings, even if a
    // variant leaves some input unused.
    entry.bindings = AttributeBindingsOf(glsl);
    entry.groups.push_back({});  // the device reflects the program's parameters itself
    written.push_back(gpu_program_blob::WriteEntry(entry));
  }
  return written;
}

// --- Metal programs ------------------------------------------------------------------------------
//
// Beside each GLSL entry that has one, the shader carries a Metal vertex and fragment program:
// source naming the stand-in kernel that runs it, with the constant buffer, textures and vertex
// inputs of the kernel's table row (Platform/Metal/StandInPrograms.h).

/// The stand-in kernel of a GLSL program entry, by program file and the entry's keywords and
/// defines (in their order, separated by spaces); entries without a row get no Metal program.
struct MetalKernelRow {
  // The entry field has to equal the joined words exactly, including their order. An empty string
  // stands for the entry without keywords or defines.
  const char* programFile;
  const char* entry;
  const char* kernel;
};
constexpr MetalKernelRow kMetalKernels[] = {
    {"Sprites-Default.glsl", "", "sprite"},
    {"Sprites-Default.glsl", "ETC1_EXTERNAL_ALPHA", "sprite_external_alpha"},
    {"Unlit-Color.glsl", "", "unlit_color"},
    {"Unlit-Transparent.glsl", "", "unlit_texture"},
    {"Internal-BlitCopy.glsl", "", "blit_copy"},
    {"Internal-Clear.glsl", "", "vertex_color_only"},
    {"Internal-GUITexture.glsl", "", "gui_texture"},
    {"Font.glsl", "", "font_text"},
    {"UI-Default.glsl", "", "ui_default"},
    {"UI-Default.glsl", "VELTO_UI_ALPHACLIP", "ui_default_alpha_clip"},
    {"Internal-GUITextureClip.glsl", "", "gui_texture_clip"},
    {"Internal-GUITextureClip.glsl", "TEXT_PASS", "gui_text_clip"},
    {"TarqWidget.glsl", "", "widget"},
    {"TarqWidget.glsl", "CLIP_1", "widget_clip1"},
    {"TarqWidget.glsl", "CLIP_2", "widget_clip2"},
    {"TarqWidget.glsl", "CLIP_3", "widget_clip3"},
    {"TarqWidget.glsl", "CLIP_4", "widget_clip4"},
    {"TarqWidget.glsl", "TEXTURE_CLIP", "widget_texture_clip"},
    {"TarqWidget.glsl", "LEGACY_SOFT_CLIP", "widget_soft_clip"},
    {"TarqWidget.glsl", "PREMULTIPLIED", "widget_premultiplied"},
    {"TarqWidget.glsl", "PREMULTIPLIED CLIP_1", "widget_premultiplied_clip1"},
    {"TarqWidget.glsl", "PREMULTIPLIED CLIP_2", "widget_premultiplied_clip2"},
    {"TarqWidget.glsl", "PREMULTIPLIED CLIP_3", "widget_premultiplied_clip3"},
    {"TarqWidget.glsl", "PREMULTIPLIED CLIP_4", "widget_premultiplied_clip4"},
    {"TarqWidget.glsl", "PREMULTIPLIED TEXTURE_CLIP", "widget_premultiplied_texture_clip"},
    {"Internal-ErrorShader.glsl", "", "error_magenta"},
    {"InternalFlare.glsl", "", "flare"},
    {"Particles.glsl", "", "particle"},
    {"Particles.glsl", "MULTIPLY", "particle_multiply"},
    {"Particles.glsl", "MESH", "particle_mesh"},
    {"Particles.glsl", "LIT", "particle_lit"},
    {"Lit.glsl", "DIRECTIONAL BASE_PASS", "lit_base"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_SCREEN BASE_PASS", "lit_base_screen_shadows"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_DEPTH SHADOWS_NATIVE BASE_PASS", "lit_base_depth_shadows"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_DEPTH BASE_PASS", "lit_base_read_shadows"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT BASE_PASS", "lit_base_depth_shadows_soft"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_DEPTH SHADOWS_SOFT BASE_PASS", "lit_base_read_shadows_soft"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR BASE_PASS", "lit_base_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_SCREEN BASE_PASS", "lit_base_screen_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE BASE_PASS", "lit_base_depth_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_DEPTH BASE_PASS", "lit_base_read_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT BASE_PASS",
     "lit_base_depth_shadows_soft_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_DEPTH SHADOWS_SOFT BASE_PASS",
     "lit_base_read_shadows_soft_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP BASE_PASS", "lit_base_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_SCREEN BASE_PASS", "lit_base_screen_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE BASE_PASS", "lit_base_depth_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_DEPTH BASE_PASS", "lit_base_read_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT BASE_PASS",
     "lit_base_depth_shadows_soft_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_DEPTH SHADOWS_SOFT BASE_PASS", "lit_base_read_shadows_soft_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 BASE_PASS", "lit_base_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_SCREEN BASE_PASS", "lit_base_screen_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE BASE_PASS", "lit_base_depth_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_DEPTH BASE_PASS", "lit_base_read_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT BASE_PASS",
     "lit_base_depth_shadows_soft_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_DEPTH SHADOWS_SOFT BASE_PASS", "lit_base_read_shadows_soft_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON BASE_PASS", "lit_base_four_lights"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON SHADOWS_SCREEN BASE_PASS", "lit_base_four_lights_screen_shadows"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON SHADOWS_DEPTH SHADOWS_NATIVE BASE_PASS",
     "lit_base_four_lights_depth_shadows"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON SHADOWS_DEPTH BASE_PASS", "lit_base_four_lights_read_shadows"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT BASE_PASS",
     "lit_base_four_lights_depth_shadows_soft"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON SHADOWS_DEPTH SHADOWS_SOFT BASE_PASS",
     "lit_base_four_lights_read_shadows_soft"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_LINEAR BASE_PASS", "lit_base_four_lights_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_LINEAR SHADOWS_SCREEN BASE_PASS",
     "lit_base_four_lights_screen_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE BASE_PASS",
     "lit_base_four_lights_depth_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_LINEAR SHADOWS_DEPTH BASE_PASS",
     "lit_base_four_lights_read_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT BASE_PASS",
     "lit_base_four_lights_depth_shadows_soft_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_LINEAR SHADOWS_DEPTH SHADOWS_SOFT BASE_PASS",
     "lit_base_four_lights_read_shadows_soft_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP BASE_PASS", "lit_base_four_lights_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP SHADOWS_SCREEN BASE_PASS",
     "lit_base_four_lights_screen_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE BASE_PASS",
     "lit_base_four_lights_depth_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP SHADOWS_DEPTH BASE_PASS",
     "lit_base_four_lights_read_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT BASE_PASS",
     "lit_base_four_lights_depth_shadows_soft_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP SHADOWS_DEPTH SHADOWS_SOFT BASE_PASS",
     "lit_base_four_lights_read_shadows_soft_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP2 BASE_PASS", "lit_base_four_lights_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP2 SHADOWS_SCREEN BASE_PASS",
     "lit_base_four_lights_screen_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE BASE_PASS",
     "lit_base_four_lights_depth_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP2 SHADOWS_DEPTH BASE_PASS",
     "lit_base_four_lights_read_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT BASE_PASS",
     "lit_base_four_lights_depth_shadows_soft_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL VERTEXLIGHT_ON FOG_EXP2 SHADOWS_DEPTH SHADOWS_SOFT BASE_PASS",
     "lit_base_four_lights_read_shadows_soft_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL LIGHTMAP_ON BASE_PASS", "lit_base_lightmap"},
    {"Lit.glsl", "DIRECTIONAL LIGHTMAP_ON FOG_LINEAR BASE_PASS", "lit_base_lightmap_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL LIGHTMAP_ON FOG_EXP BASE_PASS", "lit_base_lightmap_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL LIGHTMAP_ON FOG_EXP2 BASE_PASS", "lit_base_lightmap_fog_exp2"},
    {"Lit.glsl", "POINT ADD_PASS", "lit_add_point"},
    {"Lit.glsl", "POINT SHADOWS_CUBE ADD_PASS", "lit_add_point_cube_shadows"},
    {"Lit.glsl", "POINT SHADOWS_CUBE SHADOWS_SOFT ADD_PASS", "lit_add_point_cube_shadows_soft"},
    {"Lit.glsl", "POINT FOG_LINEAR ADD_PASS", "lit_add_point_fog_linear"},
    {"Lit.glsl", "POINT FOG_LINEAR SHADOWS_CUBE ADD_PASS", "lit_add_point_cube_shadows_fog_linear"},
    {"Lit.glsl", "POINT FOG_LINEAR SHADOWS_CUBE SHADOWS_SOFT ADD_PASS", "lit_add_point_cube_shadows_soft_fog_linear"},
    {"Lit.glsl", "POINT FOG_EXP ADD_PASS", "lit_add_point_fog_exp"},
    {"Lit.glsl", "POINT FOG_EXP SHADOWS_CUBE ADD_PASS", "lit_add_point_cube_shadows_fog_exp"},
    {"Lit.glsl", "POINT FOG_EXP SHADOWS_CUBE SHADOWS_SOFT ADD_PASS", "lit_add_point_cube_shadows_soft_fog_exp"},
    {"Lit.glsl", "POINT FOG_EXP2 ADD_PASS", "lit_add_point_fog_exp2"},
    {"Lit.glsl", "POINT FOG_EXP2 SHADOWS_CUBE ADD_PASS", "lit_add_point_cube_shadows_fog_exp2"},
    {"Lit.glsl", "POINT FOG_EXP2 SHADOWS_CUBE SHADOWS_SOFT ADD_PASS", "lit_add_point_cube_shadows_soft_fog_exp2"},
    {"Lit.glsl", "SPOT ADD_PASS", "lit_add_spot"},
    {"Lit.glsl", "SPOT SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS", "lit_add_spot_depth_shadows"},
    {"Lit.glsl", "SPOT SHADOWS_DEPTH ADD_PASS", "lit_add_spot_read_shadows"},
    {"Lit.glsl", "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS", "lit_add_spot_depth_shadows_soft"},
    {"Lit.glsl", "SPOT SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS", "lit_add_spot_read_shadows_soft"},
    {"Lit.glsl", "SPOT FOG_LINEAR ADD_PASS", "lit_add_spot_fog_linear"},
    {"Lit.glsl", "SPOT FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS", "lit_add_spot_depth_shadows_fog_linear"},
    {"Lit.glsl", "SPOT FOG_LINEAR SHADOWS_DEPTH ADD_PASS", "lit_add_spot_read_shadows_fog_linear"},
    {"Lit.glsl", "SPOT FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_spot_depth_shadows_soft_fog_linear"},
    {"Lit.glsl", "SPOT FOG_LINEAR SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS", "lit_add_spot_read_shadows_soft_fog_linear"},
    {"Lit.glsl", "SPOT FOG_EXP ADD_PASS", "lit_add_spot_fog_exp"},
    {"Lit.glsl", "SPOT FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS", "lit_add_spot_depth_shadows_fog_exp"},
    {"Lit.glsl", "SPOT FOG_EXP SHADOWS_DEPTH ADD_PASS", "lit_add_spot_read_shadows_fog_exp"},
    {"Lit.glsl", "SPOT FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_spot_depth_shadows_soft_fog_exp"},
    {"Lit.glsl", "SPOT FOG_EXP SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS", "lit_add_spot_read_shadows_soft_fog_exp"},
    {"Lit.glsl", "SPOT FOG_EXP2 ADD_PASS", "lit_add_spot_fog_exp2"},
    {"Lit.glsl", "SPOT FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS", "lit_add_spot_depth_shadows_fog_exp2"},
    {"Lit.glsl", "SPOT FOG_EXP2 SHADOWS_DEPTH ADD_PASS", "lit_add_spot_read_shadows_fog_exp2"},
    {"Lit.glsl", "SPOT FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_spot_depth_shadows_soft_fog_exp2"},
    {"Lit.glsl", "SPOT FOG_EXP2 SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS", "lit_add_spot_read_shadows_soft_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL ADD_PASS", "lit_add_directional"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_SCREEN ADD_PASS", "lit_add_directional_screen_shadows"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS", "lit_add_directional_depth_shadows"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_DEPTH ADD_PASS", "lit_add_directional_read_shadows"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_depth_shadows_soft"},
    {"Lit.glsl", "DIRECTIONAL SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS", "lit_add_directional_read_shadows_soft"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR ADD_PASS", "lit_add_directional_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_SCREEN ADD_PASS", "lit_add_directional_screen_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS",
     "lit_add_directional_depth_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_DEPTH ADD_PASS", "lit_add_directional_read_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_depth_shadows_soft_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_LINEAR SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_read_shadows_soft_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP ADD_PASS", "lit_add_directional_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_SCREEN ADD_PASS", "lit_add_directional_screen_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS",
     "lit_add_directional_depth_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_DEPTH ADD_PASS", "lit_add_directional_read_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_depth_shadows_soft_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_read_shadows_soft_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 ADD_PASS", "lit_add_directional_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_SCREEN ADD_PASS", "lit_add_directional_screen_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS",
     "lit_add_directional_depth_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_DEPTH ADD_PASS", "lit_add_directional_read_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_depth_shadows_soft_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL FOG_EXP2 SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_read_shadows_soft_fog_exp2"},
    {"Lit.glsl", "POINT_COOKIE ADD_PASS", "lit_add_point_cookie"},
    {"Lit.glsl", "POINT_COOKIE SHADOWS_CUBE ADD_PASS", "lit_add_point_cookie_cube_shadows"},
    {"Lit.glsl", "POINT_COOKIE SHADOWS_CUBE SHADOWS_SOFT ADD_PASS", "lit_add_point_cookie_cube_shadows_soft"},
    {"Lit.glsl", "POINT_COOKIE FOG_LINEAR ADD_PASS", "lit_add_point_cookie_fog_linear"},
    {"Lit.glsl", "POINT_COOKIE FOG_LINEAR SHADOWS_CUBE ADD_PASS", "lit_add_point_cookie_cube_shadows_fog_linear"},
    {"Lit.glsl", "POINT_COOKIE FOG_LINEAR SHADOWS_CUBE SHADOWS_SOFT ADD_PASS",
     "lit_add_point_cookie_cube_shadows_soft_fog_linear"},
    {"Lit.glsl", "POINT_COOKIE FOG_EXP ADD_PASS", "lit_add_point_cookie_fog_exp"},
    {"Lit.glsl", "POINT_COOKIE FOG_EXP SHADOWS_CUBE ADD_PASS", "lit_add_point_cookie_cube_shadows_fog_exp"},
    {"Lit.glsl", "POINT_COOKIE FOG_EXP SHADOWS_CUBE SHADOWS_SOFT ADD_PASS",
     "lit_add_point_cookie_cube_shadows_soft_fog_exp"},
    {"Lit.glsl", "POINT_COOKIE FOG_EXP2 ADD_PASS", "lit_add_point_cookie_fog_exp2"},
    {"Lit.glsl", "POINT_COOKIE FOG_EXP2 SHADOWS_CUBE ADD_PASS", "lit_add_point_cookie_cube_shadows_fog_exp2"},
    {"Lit.glsl", "POINT_COOKIE FOG_EXP2 SHADOWS_CUBE SHADOWS_SOFT ADD_PASS",
     "lit_add_point_cookie_cube_shadows_soft_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE ADD_PASS", "lit_add_directional_cookie"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE SHADOWS_SCREEN ADD_PASS", "lit_add_directional_cookie_screen_shadows"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS",
     "lit_add_directional_cookie_depth_shadows"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE SHADOWS_DEPTH ADD_PASS", "lit_add_directional_cookie_read_shadows"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_cookie_depth_shadows_soft"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_cookie_read_shadows_soft"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_LINEAR ADD_PASS", "lit_add_directional_cookie_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_LINEAR SHADOWS_SCREEN ADD_PASS",
     "lit_add_directional_cookie_screen_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS",
     "lit_add_directional_cookie_depth_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_LINEAR SHADOWS_DEPTH ADD_PASS",
     "lit_add_directional_cookie_read_shadows_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_LINEAR SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_cookie_depth_shadows_soft_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_LINEAR SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_cookie_read_shadows_soft_fog_linear"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP ADD_PASS", "lit_add_directional_cookie_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP SHADOWS_SCREEN ADD_PASS",
     "lit_add_directional_cookie_screen_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS",
     "lit_add_directional_cookie_depth_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP SHADOWS_DEPTH ADD_PASS",
     "lit_add_directional_cookie_read_shadows_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_cookie_depth_shadows_soft_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_cookie_read_shadows_soft_fog_exp"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP2 ADD_PASS", "lit_add_directional_cookie_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP2 SHADOWS_SCREEN ADD_PASS",
     "lit_add_directional_cookie_screen_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE ADD_PASS",
     "lit_add_directional_cookie_depth_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP2 SHADOWS_DEPTH ADD_PASS",
     "lit_add_directional_cookie_read_shadows_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP2 SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_cookie_depth_shadows_soft_fog_exp2"},
    {"Lit.glsl", "DIRECTIONAL_COOKIE FOG_EXP2 SHADOWS_DEPTH SHADOWS_SOFT ADD_PASS",
     "lit_add_directional_cookie_read_shadows_soft_fog_exp2"},
    {"Lit.glsl", "VERTEX_PASS", "lit_vertex_lights"},
    {"Lit.glsl", "FOG_LINEAR VERTEX_PASS", "lit_vertex_lights_fog_linear"},
    {"Lit.glsl", "FOG_EXP VERTEX_PASS", "lit_vertex_lights_fog_exp"},
    {"Lit.glsl", "FOG_EXP2 VERTEX_PASS", "lit_vertex_lights_fog_exp2"},
    {"Lit.glsl", "SHADOW_CASTER", "lit_shadow_caster"},
    {"Lit.glsl", "SHADOWS_CUBE SHADOW_CASTER", "lit_shadow_caster_cube"},
    {"Lit.glsl", "META_PASS", "lit_meta"},
    {"Standard.glsl", "", "standard_base"},
    {"Standard.glsl", "FORWARD_ADD", "standard_add"},
    {"Standard.glsl", "SHADOW_CASTER", "standard_shadow_caster"},
    {"Standard.glsl", "META_PASS", "lit_meta"},
    {"Skybox-CubeSphere.glsl", "", "sky_cube"},
    {"Skybox-SixFaces.glsl", "FACE_0", "sky_face_front"},
    {"Skybox-SixFaces.glsl", "FACE_1", "sky_face_back"},
    {"Skybox-SixFaces.glsl", "FACE_2", "sky_face_right"},
    {"Skybox-SixFaces.glsl", "FACE_3", "sky_face_left"},
    {"Skybox-SixFaces.glsl", "FACE_4", "sky_face_up"},
    {"Skybox-SixFaces.glsl", "FACE_5", "sky_face_down"},
    {"Internal-PrePassCollectShadows.glsl", "SHADOWS_NATIVE", "collect_shadows_native"},
    {"Internal-PrePassCollectShadows.glsl", "SHADOWS_NATIVE PCF", "collect_shadows_native_pcf"},
    {"Internal-PrePassCollectShadows.glsl", "", "collect_shadows"},
    {"Internal-PrePassCollectShadows.glsl", "PCF", "collect_shadows_pcf"},
    {"Internal-PrePassCollectShadows.glsl", "SHADOWS_NATIVE SHADOWS_SPLIT_SPHERES", "collect_shadows_native_spheres"},
    {"Internal-PrePassCollectShadows.glsl", "SHADOWS_NATIVE SHADOWS_SPLIT_SPHERES PCF",
     "collect_shadows_native_spheres_pcf"},
    {"Internal-PrePassCollectShadows.glsl", "SHADOWS_SPLIT_SPHERES", "collect_shadows_spheres"},
    {"Internal-PrePassLighting.glsl", "DIRECTIONAL", "prepass_light_directional"},
    {"Internal-PrePassLighting.glsl", "POINT", "prepass_light_point"},
    {"Internal-PrePassLighting.glsl", "SPOT", "prepass_light_spot"},
    {"Internal-PrePassLighting.glsl", "DIRECTIONAL HDR_PASS", "prepass_light_directional_hdr"},
    {"Internal-PrePassLighting.glsl", "POINT HDR_PASS", "prepass_light_point_hdr"},
    {"Internal-PrePassLighting.glsl", "SPOT HDR_PASS", "prepass_light_spot_hdr"},
    {"Internal-DeferredShading.glsl", "DIRECTIONAL LIGHT_PASS", "deferred_light_directional"},
    {"Internal-DeferredShading.glsl", "POINT LIGHT_PASS", "deferred_light_point"},
    {"Internal-DeferredShading.glsl", "SPOT LIGHT_PASS", "deferred_light_spot"},
    {"Internal-DeferredShading.glsl", "FINAL_PASS", "deferred_final"},
    {"Internal-DeferredReflections.glsl", "REFLECT_PASS", "deferred_reflect"},
    {"Internal-DeferredReflections.glsl", "COMPOSITE_PASS", "deferred_reflect_composite"},
    {"Internal-CombineDepthNormals.glsl", "", "combine_depth_normals"},
    {"CameraDepthNormalTexture.glsl", "", "depth_normals"},
};

// Joins the keywords and then the defines with single spaces and looks the result up. Keywords
// {"DIRECTIONAL"} with defines {"BASE_PASS"} give "DIRECTIONAL BASE_PASS", which selects
// "lit_base" when the file is Lit.glsl. The first matching row wins, and null tells the caller to
// leave the entry with GLSL only.
const metal_stand_in::Program* MetalProgramOf(const std::string& programFile, const std::vector<std::string>& keywords,
                                              const std::vector<std::string>& defines) {
  std::string entry;
  // The loop goes over pointers so that the two lists are walked in turn without being copied.
  // Keywords must come first, as the table's entries are spelled that way.
  for (const std::vector<std::string>* words : {&keywords, &defines})
    for (const std::string& word : *words) entry += (entry.empty() ? "" : " ") + word;
  for (const MetalKernelRow& row : kMetalKernels)
    if (programFile == row.programFile && entry == row.entry) return metal_stand_in::FindProgram(row.kernel);
  return nullptr;
}

// Describes a stage's constants as one named parameter group, which keeps the buffer's total size
// and the offset of each constant inside it.
gpu_program_blob::Group ConstantBufferOf(const char* name, const metal_stand_in::Stage& stage) {
  gpu_program_blob::Group group;
  group.name = name;
  group.size = stage.constantBytes;
  for (const metal_stand_in::Constant& c : stage.constants) {
    // The constants sit in a fixed array, and the first one without a name marks the end of those
    // in use.
    if (!c.name) break;
    gpu_program_blob::Parameter p;
    p.name = c.name;
    p.index = c.offset;
    p.matrix = c.kind == metal_stand_in::kConstantMatrix;
    // The shape follows from the kind: a matrix has 4 rows of 4 components, a float has 1 row of
    // 1, and any other kind is treated as a vector with 1 row of 4.
    p.rowCount = p.matrix ? 4 : 1;
    p.componentCount = c.kind == metal_stand_in::kConstantFloat ? 1 : 4;
    group.parameters.push_back(p);
  }
  return group;
}

// Serializes one half of a Metal program pair. The vertex half carries vertex input bindings, the
// fragment half carries textures, and both carry the constant buffer of their own stage.
std::vector<uint8_t> MetalEntry(const metal_stand_in::Program& program, bool vertex,
                                const std::vector<std::string>& keywords) {
  gpu_program_blob::Entry entry;
  entry.programType = vertex ? kGpuProgramMetalVS : kGpuProgramMetalFS;
  entry.keywords = keywords;
  // The first line names the kernel, and that is the part that differs between programs. The
  // function bodies are fixed and compute nothing: they return an empty vertex output or a zero
  // colour. The vertex signature refers to VGlobals, the same name that the constant buffer group
  // gets below.
  entry.code =
      std::string("// kernel: ") + program.kernel + "\n" +
      (vertex ? "vertex VOut xlatMtlMain(VIn in [[stage_in]], constant VGlobals& g [[buffer(0)]]) { return VOut(); }\n"
              : "fragment float4 xlatMtlMain(VOut in [[stage_in]]) { return float4(0); }\n");
  entry.groups.push_back({});  // nothing outside the constant buffer
  const metal_stand_in::Stage& stage = vertex ? program.vertex : program.fragment;
  // A stage without constants gets no buffer group, so its entry holds only the empty group added
  // above. The empty group has to stay first, with the constant buffer behind it.
  if (stage.constantBytes > 0) entry.groups.push_back(ConstantBufferOf(vertex ? "VGlobals" : "FGlobals", stage));
  if (vertex) {
    // A negative channel ends the list early, and the bound is tested before the element is read.
    // Inputs take consecutive generic slots in list order: channels {0, 3, -1} bind channel 0 to
    // kVertexInputGeneric0 and channel 3 to kVertexInputGeneric0 + 1.
    for (int i = 0; i < metal_stand_in::kMaxInputs && program.inputs[i] >= 0; ++i)
      entry.bindings.push_back({program.inputs[i], kVertexInputGeneric0 + i});
  } else {
    // The texture list ends at the first null name or at the array's limit, and a texture's
    // position in it is also its index in the entry. Bit i of cubeTextures marks texture i as a
    // cube map: with the value 2, texture 1 is a cube and texture 0 is 2D.
    for (int i = 0; i < metal_stand_in::kMaxTextures && program.textures[i]; ++i)
      entry.resources.push_back(
          {program.textures[i], 0, i,
           gpu_program_blob::TextureExtra((program.cubeTextures >> i) & 1 ? kTexDimCube : kTexDim2D, i)});
  }
  return gpu_program_blob::WriteEntry(entry);
}

/// The end of the brace block that opens at or after `from` (one past its closing brace), or npos.
size_t BlockEnd(const std::string& text, size_t from) {
  // If there is no opening brace, the start position is npos, the loop does not run and npos is
  // returned. Otherwise counting begins on an opening brace, so the depth first returns to 0 at
  // its partner: in "x { a { } } y" that is the second closing brace. Braces inside quoted text
  // are counted like any others.
  size_t at = text.find('{', from);
  for (int depth = 0; at < text.size(); ++at) {
    if (text[at] == '{') ++depth;
    if (text[at] == '}' && --depth == 0) return at + 1;
  }
  return std::string::npos;
}

/// The shader text with a "metal" sub-program after each GLSL one whose entry has Metal programs,
/// pointing at the vertex or fragment program as its Program block says.
std::string WithMetalSubPrograms(const std::string& text, const std::vector<int32_t>& vertexIndex,
                                 const std::vector<int32_t>& fragmentIndex) {
  // The header must match to the letter, including the blank before the closing quote. A
  // sub-program written with another platform list is copied through without a Metal partner.
  static const std::string kGlsl = "SubProgram \"gles3 glcore \"";
  static const std::string kIndex = "GpuProgramIndex";
  std::string out;
  // Marks how much of the source is already in the output. Blocks that are skipped below do not
  // move it, so their text is carried along with the next piece that is copied.
  size_t copied = 0;
  for (size_t at = text.find(kGlsl); at != std::string::npos; at = text.find(kGlsl, at + 1)) {
    const size_t end = BlockEnd(text, at);
    // A block that never closes ends the rewriting. The remaining text is still copied unchanged
    // by the return statement.
    if (end == std::string::npos) break;
    const std::string block = text.substr(at, end - at);
    const size_t index = block.find(kIndex);
    if (index == std::string::npos) continue;
    // The number after the keyword is the GLSL entry's position in the blob. atoi skips the blanks
    // before it and stops at the first character that is not a digit, so "GpuProgramIndex 3 }"
    // gives 3.
    const int32_t entry = std::atoi(block.c_str() + index + kIndex.size());
    // The sub-program itself does not say which stage it belongs to, so the closest Program header
    // before it decides. In a pass with "vp" followed by "fp", a block after the "fp" header has
    // that one nearer and is a fragment program. With no header before it, the block is treated as
    // a vertex program.
    const size_t vertexProgram = text.rfind("Program \"vp\"", at), fragmentProgram = text.rfind("Program \"fp\"", at);
    const bool fragment =
        fragmentProgram != std::string::npos && (vertexProgram == std::string::npos || fragmentProgram > vertexProgram);
    const std::vector<int32_t>& indices = fragment ? fragmentIndex : vertexIndex;
    // An index outside the blob's GLSL entries, or an entry marked -1 because no kernel runs it,
    // leaves the block alone.
    if (entry < 0 || size_t(entry) >= indices.size() || indices[size_t(entry)] < 0) continue;
    // Finds what stands before the block on its own line. If that is only blanks, the Metal block
    // goes on a new line with the same indentation; if other code precedes it, the Metal block
    // follows on the same line after a space.
    size_t lineStart = text.rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    const std::string before = text.substr(lineStart, at - lineStart);
    const std::string indent = before.substr(0, before.find_first_not_of(" \t"));
    // Everything between the header and the index is taken over, so the Metal sub-program keeps
    // the keywords of its GLSL partner and differs only in platform and index. With indices[1] =
    // 4, a block that holds keyword A and "GpuProgramIndex 1" yields a "metal" block with keyword
    // A and "GpuProgramIndex 4".
    std::string metal = "SubProgram \"metal\"" + block.substr(kGlsl.size(), index - kGlsl.size()) + kIndex + " " +
                        std::to_string(indices[size_t(entry)]);
    // Skips the old number together with the blanks around it, but not a line break, so the layout
    // after the number is kept. The block ends in a closing brace, so there is always a character
    // to stop at.
    const size_t numberEnd = block.find_first_not_of(" 0123456789", index + kIndex.size());
    metal += block.substr(numberEnd);
    // Copies the source up to the end of the GLSL block and then adds the new one. Offsets such as
    // at and end refer to the unchanged input, so the text inserted here does not shift the
    // search.
    out += text.substr(copied, end - copied) + (indent.size() == before.size() ? "\n" + indent : " ") + metal;
    copied = end;
  }
  return out + text.substr(copied);
}
}  // namespace

// Packs the GLSL entries alone into a container, without Metal programs. The indices of the
// entries are the same as in BuildShaderPrograms, which also puts the GLSL entries first.
std::vector<uint8_t> BuildProgramBlob(const std::string& glsl, const std::vector<std::vector<std::string>>& entries,
                                      const std::vector<std::vector<std::string>>& defines) {
  return gpu_program_blob::WriteContainer(GlslEntries(glsl, entries, defines));
}

// --- Shader and material assets and their ids ----------------------------------------------------

ShaderPrograms BuildShaderPrograms(const ShaderRow& row, const std::string& text, const std::string& glsl) {
  // The GLSL entries go in first because the shader text already refers to them by position. Metal
  // programs are appended behind them, so the existing indices stay valid.
  std::vector<std::vector<uint8_t>> entries = GlslEntries(glsl, row.entryKeywords, row.entryDefines);
  const size_t glslCount = entries.size();
  // For each GLSL entry these hold the blob positions of its two Metal programs, or -1 for none.
  // With two GLSL entries of which only the second has a kernel, the vertex list becomes {-1, 2},
  // the fragment list {-1, 3}, and the blob holds four entries.
  std::vector<int32_t> vertexIndex(glslCount, -1), fragmentIndex(glslCount, -1);
  for (size_t i = 0; i < glslCount; ++i) {
    static const std::vector<std::string> kNone;
    // Uses the same rule as GlslEntries: a missing list of defines counts as an empty one. The
    // shared empty vector gives the reference something to bind to that outlives the loop pass.
    const std::vector<std::string>& defines = i < row.entryDefines.size() ? row.entryDefines[i] : kNone;
    const metal_stand_in::Program* program = MetalProgramOf(row.programFile, row.entryKeywords[i], defines);
    if (!program) continue;
    // The size is read before the push, so it is the index that the new entry is about to get.
    // Swapping the two lines would make the shader text point one entry too far.
    vertexIndex[i] = int32_t(entries.size());
    entries.push_back(MetalEntry(*program, true, row.entryKeywords[i]));
    fragmentIndex[i] = int32_t(entries.size());
    entries.push_back(MetalEntry(*program, false, row.entryKeywords[i]));
  }
  ShaderPrograms out;
  out.blob = gpu_program_blob::WriteContainer(entries);
  // When no entry has a kernel, the text is passed on unchanged rather than searched.
  out.text = entries.size() > glslCount ? WithMetalSubPrograms(text, vertexIndex, fragmentIndex) : text;
  return out;
}

// Reads the shader text and its GLSL source, builds and compresses the program blob, and stores
// both in a new shader object. Returns null with a reason on failure. The object is created after
// the steps that read and compress, so a failure in those has no object to destroy.
Shader* MakeShaderAsset(const std::string& folder, const ShaderRow& row, std::string& error) {
  std::string text, glsl;
  if (!ReadFile(folder + "/" + row.resourceName, text) || !ReadFile(folder + "/" + row.programFile, glsl)) {
    error = "cannot read " + row.resourceName + " or " + row.programFile;
    return nullptr;
  }
  const ShaderPrograms programs = BuildShaderPrograms(row, text, glsl);
  const std::vector<uint8_t>& raw = programs.blob;
  Lz4Compressor lz4;
  std::vector<uint8_t> packed(lz4.GetMaxCompressedSize(raw.size()));
  // Goes in as the room available and comes out as the number of bytes written. The buffer itself
  // keeps its worst-case length, so the size passed on below has to be this one and not
  // packed.size().
  uint64_t packedSize = packed.size();
  if (!lz4.Compress(raw.data(), raw.size(), packed.data(), &packedSize, 0)) {
    error = "cannot compress the programs of " + row.resourceName;
    return nullptr;
  }
  auto* shader = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!shader) {
    error = "the shader class is not registered";
    return nullptr;
  }
  shader->SetName(row.resourceName.c_str());
  // The uncompressed size travels with the data, because a raw LZ4 block does not record how large
  // its output is.
  shader->SetCompressedProgramBlob(packed.data(), size_t(packedSize), uint32_t(raw.size()));
  // The text stored is the one returned by BuildShaderPrograms, not the text read from the file.
  // Its indices, including those of the added Metal sub-programs, belong to the blob set just
  // above, so the two must come from the same call.
  shader->SetScriptText(programs.text.data(), programs.text.size());
  return shader;
}

// Returns 0 for a shader that the built-in list does not name. PackedShaderLocalID relies on this
// to tell which shaders need a number of their own.
int64_t BuiltinShaderLocalID(const std::string& resourceName) {
  return BuiltinResourceLocalID(kShaderClassID, resourceName);
}

// Both class and name must match, so a material and a shader with the same name keep separate ids.
// 0 means that nothing was found, so it cannot serve as the id of a listed resource.
int64_t BuiltinResourceLocalID(int32_t classID, const std::string& resourceName) {
  for (const ListedResource& listed : kListed)
    if (listed.classID == classID && resourceName == listed.name) return listed.localID;
  return 0;
}

// Asks the built-in list first and the table of unlisted resources second, so a resource named in
// both gets its built-in id. Returns 0 when neither has it.
int64_t DefaultResourceLocalID(int32_t classID, const std::string& resourceName) {
  // The condition both stores the id and tests it against 0, so only a found id returns early.
  if (const int64_t listed = BuiltinResourceLocalID(classID, resourceName)) return listed;
  for (const UnlistedResource& unlisted : kUnlistedResources)
    if (unlisted.classID == classID && resourceName == unlisted.name) return unlisted.localID;
  return 0;
}

// Creates a material on the given shader and names it after the resource. A null shader is
// reported as an error with both names, which lets a caller pass on the result of a shader lookup
// that found nothing.
Material* MakeMaterialAsset(const MaterialRow& row, Shader* shader, std::string& error) {
  if (!shader) {
    error = std::string(row.resourceName) + " needs " + row.shaderResource + ", which is not packed";
    return nullptr;
  }
  Material* material = Material::CreateFromShader(shader, 0);
  if (!material) {
    error = "the material class is not registered";
    return nullptr;
  }
  std::string name = row.resourceName;
  // Cuts at the last dot only, so "a.b.mat" is named "a.b". A name without a dot is used whole.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  material->SetName(name.c_str());
  return material;
}

// Works out the id of a packed shader by walking the list in file order. Listed shaders have their
// built-in id, and the others are numbered from kFirstUnlistedShaderLocalID upwards. For rows A
// (listed), B, C (listed) and D, B gets the first number and D the next. Adding, removing or
// moving an unlisted row therefore changes the ids of the unlisted rows behind it.
int64_t PackedShaderLocalID(const std::string& folder, const std::string& resourceName, std::string& error) {
  std::vector<ShaderRow> rows;
  // Returns 0 with the reason that ReadShaderList has already put into error.
  if (!ReadShaderList(folder, rows, error)) return 0;
  int64_t next = kFirstUnlistedShaderLocalID;
  for (const ShaderRow& row : rows) {
    const int64_t builtin = BuiltinShaderLocalID(row.resourceName);
    // The match is tested before the counter moves, so next is still the number that belongs to
    // this row. If a name occurs twice, its first row decides.
    if (row.resourceName == resourceName) return builtin != 0 ? builtin : next;
    // Listed shaders use up no number, so the ids of the unlisted ones stay consecutive.
    if (builtin == 0) ++next;
  }
  // Reached only when the list was read but has no row of this name. Since 0 is also returned when
  // the list cannot be read, the error text is what tells the two cases apart.
  error = "the default resources do not pack " + resourceName;
  return 0;
}

}  // namespace default_resources
