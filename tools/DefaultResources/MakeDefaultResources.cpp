// velto_make_default_resources <shader folder> <skin source> <output file>: writes the player's default
// resource file ("Library/velto default resources", remapped into the data folder) with the
// serialized-file writer: every shader of the folder's resources.txt as a shader asset (text
// plus its compressed GLSL programs) at the local id the built-in resource table gives its name;
// shaders the table does not list follow from local id 20000 on, in list order; then the default
// particle texture ("Default-Particle.psd", a soft white disc, outside the table at local id
// 10300); then the default materials on those shaders at their listed ids (the particle material,
// on that texture, outside the table at 10301); then the light-volume meshes at theirs; then
// the built-in textures made from formulas ("Soft.psd", the spot lights' default cookie: a soft
// radial falloff); then the default font ("Arial.ttf": the font, its texture and its material);
// then the default GUI skin from its text source: its nine-slice textures, the "GUISkin" script
// and the skin ("GameSkin/GameSkin.guiskin"), a script behaviour whose style fields are stored
// through the script serialization (so the managed runtime runs and the GUI module exists).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/GameScript.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TextureClasses.h"
#include "tools/DefaultResources/DefaultFont.h"
#include "tools/DefaultResources/DefaultSkin.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"
#include "Runtime/Text/Font.h"
#include "tools/DefaultResources/LightShapeMeshes.h"
#include "tools/SerializedFileWriter/ObjectRows.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {

/// A 64 x 64 clamped texture named `name` whose texels `writeTexel(texel, distanceSquared)` fills
/// from the squared distance of the texel centre to the texture centre (1 at the inscribed circle).
template <typename WriteTexel>
Texture2D* MakeRadialTexture(const char* name, int32_t format, size_t bytesPerTexel, std::string& error,
                             WriteTexel writeTexel) {
  constexpr int32_t kSize = 64;
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (texture) texture->ResetToDefaults();
  if (!texture || !texture->InitTexture(kSize, kSize, format, 0, 1, -1, 0)) {
    error = std::string(name) + " cannot be made";
    if (texture) DestroyObject(texture);
    return nullptr;
  }
  texture->SetName(name);
  texture->GetSettings().wrapMode = 1;
  uint8_t* pixels = texture->GetSharedData()->pixels.data();
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const float dx = (float(x) + 0.5f) / (kSize * 0.5f) - 1.0f;
      const float dy = (float(y) + 0.5f) / (kSize * 0.5f) - 1.0f;
      writeTexel(pixels + (size_t(y) * kSize + size_t(x)) * bytesPerTexel, dx * dx + dy * dy);
    }
  }
  return texture;
}

/// "Soft.psd": 64 x 64 alpha, 1 at the centre falling smoothly to 0 at the inscribed circle.
Texture2D* MakeSoftCookie(std::string& error) {
  return MakeRadialTexture("Soft.psd", kTexFormatAlpha8, 1, error, [](uint8_t* texel, float distanceSquared) {
    const float t = std::clamp(1.0f - distanceSquared, 0.0f, 1.0f);
    texel[0] = uint8_t(t * t * 255.0f + 0.5f);
  });
}

/// "Default-Particle.psd": 64 x 64 white whose alpha falls smoothly from 1 at the centre to 0 at
/// the inscribed circle, the texture of the default particle material.
Texture2D* MakeDefaultParticleTexture(std::string& error) {
  return MakeRadialTexture("Default-Particle.psd", kTexFormatRGBA32, 4, error,
                           [](uint8_t* texel, float distanceSquared) {
                             const float t = std::clamp(1.0f - std::sqrt(distanceSquared), 0.0f, 1.0f);
                             texel[0] = texel[1] = texel[2] = 255;
                             texel[3] = uint8_t(t * t * (3.0f - 2.0f * t) * 255.0f + 0.5f);
                           });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <shader folder> <skin source> <output file>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const char* output = argv[3];
  InitializeRuntime();
  const char* runtimeArguments[] = {argv[0]};
  InitializeScriptingRuntime("", "", 1, runtimeArguments);
  RegisterScriptingClasses();
  RegisterShaderClasses();
  RegisterMaterialClasses();
  RegisterTextureClasses();
  RegisterMeshClasses();
  RegisterFontClasses();
  InitializeObjectModel();
  CreateIMGUIModule();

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
  Texture2D* particleTexture = nullptr;
  if (ok) {
    const int64_t particleID = default_resources::DefaultResourceLocalID(kTexture2DClassID, "Default-Particle.psd");
    particleTexture = particleID != 0 ? MakeDefaultParticleTexture(error) : nullptr;
    if (particleTexture)
      rows.emplace_back(particleID, particleTexture);
    else
      ok = false;
  }
  for (const default_resources::MaterialRow& row : default_resources::kDefaultMaterials) {
    if (!ok) break;
    Shader* shader = nullptr;
    for (const auto& [name, candidate] : packed)
      if (name == row.shaderResource) shader = candidate;
    Material* material = default_resources::MakeMaterialAsset(row, shader, error);
    const int64_t localID = default_resources::DefaultResourceLocalID(kMaterialClassID, row.resourceName);
    if (!material || localID == 0) {
      if (material) DestroyObject(material), error = std::string(row.resourceName) + " has no place in the file";
      ok = false;
      break;
    }
    if (row.mainTexture && particleTexture && particleTexture->GetName() == std::string(row.mainTexture))
      material->SetTexture(FastPropertyName::IdForName("_MainTex"), particleTexture->GetInstanceID());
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
  if (ok) {
    const int64_t softID = default_resources::BuiltinResourceLocalID(kTexture2DClassID, "Soft.psd");
    Texture2D* soft = softID != 0 ? MakeSoftCookie(error) : nullptr;
    if (soft)
      rows.emplace_back(softID, soft);
    else
      ok = false;
  }
  if (ok) {
    Shader* fontShader = nullptr;
    for (const auto& [name, candidate] : packed)
      if (name == "Font.shader") fontShader = candidate;
    default_resources::DefaultFontAssets font;
    ok = default_resources::MakeDefaultFont(fontShader, font, error);
    if (ok) {
      rows.emplace_back(default_resources::BuiltinResourceLocalID(kMaterialClassID, "Arial.ttf"), font.material);
      rows.emplace_back(default_resources::BuiltinResourceLocalID(TextRenderingPrivate::Font::kClassID, "Arial.ttf"),
                        font.font);
      rows.emplace_back(default_resources::BuiltinResourceLocalID(kTexture2DClassID, "Arial.ttf"), font.texture);
    }
  }
  default_resources::DefaultSkinAssets skin;
  if (ok) {
    ok = default_resources::MakeDefaultSkin(argv[2], skin, error);
    for (Texture2D* texture : skin.source.textures) {
      const int64_t localID = default_resources::BuiltinResourceLocalID(kTexture2DClassID, texture->GetName());
      if (localID == 0 && ok) error = std::string(texture->GetName()) + " is not a built-in texture", ok = false;
      if (ok) rows.emplace_back(localID, texture);
    }
  }
  int64_t skinID = 0, skinScriptID = 0;
  if (ok) {
    skinScriptID = default_resources::BuiltinResourceLocalID(kGameScriptClassID, "GUISkin");
    skinID = default_resources::BuiltinResourceLocalID(kGameBehaviourClassID, "GameSkin/GameSkin.guiskin");
    // The script before the skin that names it.
    rows.emplace_back(skinScriptID, skin.script);
    rows.emplace_back(skinID, skin.skin);
  }
  if (ok) {
    SerializedFileWriter writer;
    ObjectPlaces places;
    for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
    for (const auto& [pathID, object] : rows)
      AddObjectRow(writer, pathID, *object, places, pathID == skinID ? writer.AddScriptType(0, skinScriptID) : -1);
    if (!writer.WriteToFile(output)) error = std::string("cannot write ") + output, ok = false;
  }
  if (!ok) std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());

  // The skin's rows are its own to destroy.
  for (const ObjectRow& row : rows)
    if (row.second != skin.skin && row.second != skin.script &&
        std::find(skin.source.textures.begin(), skin.source.textures.end(), row.second) == skin.source.textures.end())
      DestroyObject(row.second);
  default_resources::DestroyDefaultSkin(skin);
  DestroyIMGUIModule();
  Material::CleanupClass();
  Shader::CleanupModule();
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  CleanupRuntime();
  return ok ? 0 : 1;
}
