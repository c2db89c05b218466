#include "tools/DefaultResources/DefaultResourcePacker.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Runtime/Files/Compression.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "tools/GpuProgramBlobWriter/GpuProgramBlobWriter.h"

namespace default_resources {
namespace {

constexpr int32_t kShaderClassID = 48;
constexpr int32_t kGlslProgramType = 4;
// A word of the keyword column that is only defined in the entry's text, not a variant keyword.
constexpr const char* kDefinePrefix = "define:";

struct ListedResource {
  int64_t localID;
  const char* name;
  int32_t classID;
};
constexpr ListedResource kListed[] = {
#define VELTO_BUILTIN_RESOURCE(localID, name, classID) {localID, name, classID},
#include "Runtime/Files/BuiltinResourceList.inc"
#undef VELTO_BUILTIN_RESOURCE
};

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> cells;
  std::stringstream in(text);
  for (std::string cell; std::getline(in, cell, separator);) cells.push_back(Trimmed(cell));
  if (!text.empty() && text.back() == separator) cells.emplace_back();
  return cells;
}

bool ReadFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

/// The program text with the names defined right after its first line (the version line).
std::string WithDefines(const std::string& glsl, const std::vector<std::string>& keywords,
                        const std::vector<std::string>& names) {
  if (keywords.empty() && names.empty()) return glsl;
  const size_t lineEnd = glsl.find('\n');
  std::string defines;
  for (const std::string& keyword : keywords) defines += "#define " + keyword + " 1\n";
  for (const std::string& name : names) defines += "#define " + name + " 1\n";
  if (lineEnd == std::string::npos) return glsl + "\n" + defines;
  return glsl.substr(0, lineEnd + 1) + defines + glsl.substr(lineEnd + 1);
}

}  // namespace

bool ReadShaderList(const std::string& folder, std::vector<ShaderRow>& rows, std::string& error) {
  std::ifstream in(folder + "/resources.txt");
  if (!in) {
    error = "cannot read " + folder + "/resources.txt";
    return false;
  }
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::vector<std::string> cells = Split(trimmed, '|');
    if (cells.size() != 3 || cells[0].empty() || cells[1].empty() || cells[2].empty()) {
      error = "resources.txt line " + std::to_string(lineNumber) + ": expected 'name | program | keywords'";
      return false;
    }
    ShaderRow row;
    row.resourceName = cells[0];
    row.programFile = cells[1];
    for (const std::string& entry : Split(cells[2], ';')) {
      std::vector<std::string> keywords, defines;
      std::stringstream words(entry);
      for (std::string word; words >> word;) {
        if (word.rfind(kDefinePrefix, 0) == 0) {
          defines.push_back(word.substr(std::strlen(kDefinePrefix)));
        } else if (word != "-") {
          keywords.push_back(word);
        }
      }
      row.entryKeywords.push_back(keywords);
      row.entryDefines.push_back(defines);
    }
    rows.push_back(row);
  }
  return true;
}

// The vertex inputs a program declares, as the channel bindings a compiled program carries (mesh
// channel feeding vertex input): draws bind exactly these channels of a mesh or sprite.
struct AttributeBinding {
  const char* name;
  int32_t channel;
  int32_t input;
};
constexpr AttributeBinding kAttributeBindings[] = {
    {"_glesVertex", kShaderChannelVertex, kVertexInputPosition},
    {"_glesColor", kShaderChannelColor, kVertexInputColor},
    {"_glesNormal", kShaderChannelNormal, kVertexInputNormal},
    {"_glesMultiTexCoord0", kShaderChannelTexCoord0, kVertexInputTexCoord0},
    {"_glesMultiTexCoord1", kShaderChannelTexCoord1, kVertexInputTexCoord0 + 1},
    {"_glesMultiTexCoord2", kShaderChannelTexCoord2, kVertexInputTexCoord0 + 2},
    {"_glesMultiTexCoord3", kShaderChannelTexCoord3, kVertexInputTexCoord0 + 3},
};

bool DeclaresWord(const std::string& text, const char* word) {
  const size_t length = std::strlen(word);
  const auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool startsWord = at == 0 || !isNameChar(text[at - 1]);
    const bool endsWord = at + length == text.size() || !isNameChar(text[at + length]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

std::vector<gpu_program_blob::Binding> AttributeBindingsOf(const std::string& glsl) {
  std::vector<gpu_program_blob::Binding> bindings;
  for (const AttributeBinding& row : kAttributeBindings)
    if (DeclaresWord(glsl, row.name)) bindings.push_back({row.channel, row.input});
  return bindings;
}

std::vector<uint8_t> BuildProgramBlob(const std::string& glsl, const std::vector<std::vector<std::string>>& entries,
                                      const std::vector<std::vector<std::string>>& defines) {
  std::vector<std::vector<uint8_t>> written;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::vector<std::string>& keywords = entries[i];
    gpu_program_blob::Entry entry;
    entry.programType = kGlslProgramType;
    entry.keywords = keywords;
    entry.code = WithDefines(glsl, keywords, i < defines.size() ? defines[i] : std::vector<std::string>());
    entry.bindings = AttributeBindingsOf(glsl);
    entry.groups.push_back({});  // the device reflects the program's parameters itself
    written.push_back(gpu_program_blob::WriteEntry(entry));
  }
  return gpu_program_blob::WriteContainer(written);
}

Shader* MakeShaderAsset(const std::string& folder, const ShaderRow& row, std::string& error) {
  std::string text, glsl;
  if (!ReadFile(folder + "/" + row.resourceName, text) || !ReadFile(folder + "/" + row.programFile, glsl)) {
    error = "cannot read " + row.resourceName + " or " + row.programFile;
    return nullptr;
  }
  const std::vector<uint8_t> raw = BuildProgramBlob(glsl, row.entryKeywords, row.entryDefines);
  Lz4Compressor lz4;
  std::vector<uint8_t> packed(lz4.GetMaxCompressedSize(raw.size()));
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
  shader->SetCompressedProgramBlob(packed.data(), size_t(packedSize), uint32_t(raw.size()));
  shader->SetScriptText(text.data(), text.size());
  return shader;
}

int64_t BuiltinShaderLocalID(const std::string& resourceName) { return BuiltinResourceLocalID(kShaderClassID, resourceName); }

int64_t BuiltinResourceLocalID(int32_t classID, const std::string& resourceName) {
  for (const ListedResource& listed : kListed)
    if (listed.classID == classID && resourceName == listed.name) return listed.localID;
  return 0;
}

int64_t DefaultResourceLocalID(int32_t classID, const std::string& resourceName) {
  if (const int64_t listed = BuiltinResourceLocalID(classID, resourceName)) return listed;
  for (const UnlistedResource& unlisted : kUnlistedResources)
    if (unlisted.classID == classID && resourceName == unlisted.name) return unlisted.localID;
  return 0;
}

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
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  material->SetName(name.c_str());
  return material;
}

}  // namespace default_resources
