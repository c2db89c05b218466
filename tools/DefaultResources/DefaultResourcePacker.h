#pragma once
// Packs the project's shaders into shader assets for the player's default resource file: each
// listed shader's text plus its GLSL program as type-4 blob entries (one per keyword set, the
// keywords defined after the version line), LZ4-compressed as the asset stores them. The list is
// tools/PlayerData/Shaders/resources.txt.

#include <cstdint>
#include <string>
#include <vector>

class Material;
class Shader;

namespace default_resources {

struct ShaderRow {
  std::string resourceName;  // the shader text file, also the resource's name
  std::string programFile;
  std::vector<std::vector<std::string>> entryKeywords;  // one keyword list per blob entry
  std::vector<std::vector<std::string>> entryDefines;   // names only defined, per blob entry
};

/// Reads the list in the folder; false with a reason ("resources.txt line N: ...").
bool ReadShaderList(const std::string& folder, std::vector<ShaderRow>& rows, std::string& error);

/// The uncompressed blob container of the program text, one GLSL entry per keyword list (each
/// keyword defined, and the entry's variant keywords), with the entry's defines (same index) too.
std::vector<uint8_t> BuildProgramBlob(const std::string& glsl, const std::vector<std::vector<std::string>>& entries,
                                      const std::vector<std::vector<std::string>>& defines = {});

/// A shader's programs: the blob (the GLSL entries, then a Metal vertex and fragment entry for
/// each GLSL entry the stand-in has a kernel for) and the shader text with a "metal" sub-program
/// beside each such GLSL one.
struct ShaderPrograms {
  std::vector<uint8_t> blob;
  std::string text;
};
ShaderPrograms BuildShaderPrograms(const ShaderRow& row, const std::string& text, const std::string& glsl);

/// A new shader asset (run-time object) with the row's text and compressed programs, parsed;
/// null with a reason when a file cannot be read or the programs cannot be compressed.
Shader* MakeShaderAsset(const std::string& folder, const ShaderRow& row, std::string& error);

/// The local id of a shader resource in the default resource file; 0 when it is not listed.
int64_t BuiltinShaderLocalID(const std::string& resourceName);
/// The local id of a built-in resource of the class in the default resource file; 0 when it is
/// not listed.
int64_t BuiltinResourceLocalID(int32_t classID, const std::string& resourceName);

/// A resource the default resource file carries outside the built-in table, at a fixed local id
/// that scenes' references name: the default particle texture and material.
struct UnlistedResource {
  int64_t localID;
  const char* name;
  int32_t classID;
};
inline constexpr UnlistedResource kUnlistedResources[] = {{10300, "Default-Particle.psd", 28},
                                                          {10301, "Default-Particle.mat", 21}};
/// The local id of a resource of the class in the default resource file: the built-in table's,
/// else an unlisted resource's fixed id; 0 when it is neither.
int64_t DefaultResourceLocalID(int32_t classID, const std::string& resourceName);

/// A material the default resource file carries, drawing with one of the packed shaders and,
/// when named, one of the file's textures as its "_MainTex".
struct MaterialRow {
  const char* resourceName;
  const char* shaderResource;
  const char* mainTexture = nullptr;
};
inline constexpr MaterialRow kDefaultMaterials[] = {
    {"Sprites-Default.mat", "Sprites-Default.shader"},
    {"Default-Particle.mat", "Particles-AlphaBlended.shader", "Default-Particle.psd"}};

/// A new material asset on the shader, named after the resource without its extension; null with
/// a reason when there is no shader.
Material* MakeMaterialAsset(const MaterialRow& row, Shader* shader, std::string& error);

/// Where the packer stores shaders the built-in table does not list (found by name through a
/// build's shader lookup): from this id on, in list order.
inline constexpr int64_t kFirstUnlistedShaderLocalID = 20000;

/// The local id the default resource file stores a packed shader of the folder's list at: the
/// built-in table's, else its place among the unlisted shaders (as the packer numbers them); 0
/// with a reason when it is not packed or the list cannot be read.
int64_t PackedShaderLocalID(const std::string& folder, const std::string& resourceName, std::string& error);

}  // namespace default_resources
