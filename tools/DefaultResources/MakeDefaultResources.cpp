// velto_make_default_resources <shader folder> <output file>: writes the player's default
// resource file ("Library/velto default resources", remapped into the data folder) with the
// serialized-file writer: every shader of the folder's resources.txt as a shader asset (text
// plus its compressed GLSL programs) at the local id the built-in resource table gives its name;
// shaders the table does not list follow from local id 20000 on, in list order; then the default
// materials on those shaders, at their listed ids; then the light-volume meshes at theirs.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"
#include "tools/DefaultResources/LightShapeMeshes.h"
#include "tools/SerializedFileWriter/ObjectRows.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <shader folder> <output file>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  InitializeRuntime();
  RegisterShaderClasses();
  RegisterMaterialClasses();
  RegisterMeshClasses();
  InitializeObjectModel();

  std::string error;
  std::vector<default_resources::ShaderRow> list;
  std::vector<ObjectRow> rows;
  std::vector<std::pair<std::string, Shader*>> packed;
  bool ok = default_resources::ReadShaderList(folder, list, error);
  int64_t nextUnlisted = default_resources::kFirstUnlistedShaderLocalID;
  for (size_t i = 0; ok && i < list.size(); ++i) {
    int64_t localID = default_resources::BuiltinShaderLocalID(list[i].resourceName);
    if (localID == 0) localID = nextUnlisted++;
    Shader* shader = default_resources::MakeShaderAsset(folder, list[i], error);
    if (!shader) {
      ok = false;
      break;
    }
    rows.emplace_back(localID, shader);
    packed.emplace_back(list[i].resourceName, shader);
    if (!shader->IsSupported()) {
      error = list[i].resourceName + " does not build";
      ok = false;
    }
  }
  for (const default_resources::MaterialRow& row : default_resources::kDefaultMaterials) {
    if (!ok) break;
    Shader* shader = nullptr;
    for (const auto& [name, candidate] : packed)
      if (name == row.shaderResource) shader = candidate;
    Material* material = default_resources::MakeMaterialAsset(row, shader, error);
    const int64_t localID = default_resources::BuiltinResourceLocalID(kMaterialClassID, row.resourceName);
    if (!material || localID == 0) {
      if (material) DestroyObject(material), error = std::string(row.resourceName) + " is not a built-in resource";
      ok = false;
      break;
    }
    rows.emplace_back(localID, material);
  }
  for (const char* name : default_resources::kBuiltinMeshNames) {
    if (!ok) break;
    const int64_t localID = default_resources::BuiltinResourceLocalID(kMeshClassID, name);
    Mesh* mesh = localID ? default_resources::MakeBuiltinMesh(name) : nullptr;
    if (!mesh) {
      error = std::string(name) + " is not a built-in mesh";
      ok = false;
      break;
    }
    rows.emplace_back(localID, mesh);
  }
  if (ok && !WriteObjectsToFile(argv[2], rows)) error = std::string("cannot write ") + argv[2], ok = false;
  if (!ok) std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());

  for (const ObjectRow& row : rows) DestroyObject(row.second);
  Material::CleanupClass();
  Shader::CleanupModule();
  CleanupObjectModel();
  CleanupRuntime();
  return ok ? 0 : 1;
}
