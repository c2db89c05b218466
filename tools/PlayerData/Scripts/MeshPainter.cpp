#include "tools/PlayerData/Scripts/MeshPainter.h"

#include <string>

#include "Managed/Engine/Debug.h"
#include "Managed/Engine/SceneManager.h"
#include "Managed/Engine/Transform.h"

namespace Battle {
namespace VE = VeltoEngine;

void MeshPainter::Start() {
  auto* texture = VE::Resources::LoadGeneric<VE::Texture2D>(MakeManagedString(kTexturePath));
  VE::Shader* shader = VE::Shader::Find(MakeManagedString(kShaderName));
  if (!VE::Object::ImplicitToBool(texture) || !VE::Object::ImplicitToBool(shader)) {
    VE::Debug::LogError(MakeManagedString("MeshPainter: the texture or the shader is missing"));
    return;
  }
  // A fan around the centre: the square's four triangles, the right one left out.
  const VE::Vector3 positions[5] = {
      {0, 0, 0}, {-0.75f, -0.75f, 0}, {-0.75f, 0.75f, 0}, {0.75f, 0.75f, 0}, {0.75f, -0.75f, 0}};
  const VE::Vector2 uvs[5] = {{0.5f, 0.5f}, {0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const int32_t triangles[9] = {0, 1, 2, 0, 2, 3, 0, 4, 1};
  auto* vertices = ManagedArrayOf<VE::Vector3>::New(5);
  auto* uv = ManagedArrayOf<VE::Vector2>::New(5);
  for (size_t i = 0; i < 5; ++i) {
    (*vertices)[i] = positions[i];
    (*uv)[i] = uvs[i];
  }
  auto* indices = ManagedArrayOf<int32_t>::New(9);
  for (size_t i = 0; i < 9; ++i) (*indices)[i] = triangles[i];
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  mesh->set_vertices(vertices);
  mesh->set_uv(uv);
  mesh->SetTriangles(indices, 0);

  auto* material = RuntimeApi::New<VE::Material>(shader);
  material->SetMainTexture(texture);

  auto* painted = RuntimeApi::New<VE::GameObject>(MakeManagedString("Painted Mesh"));
  painted->AddComponentGeneric<VE::MeshFilter>()->set_mesh(mesh);
  painted->AddComponentGeneric<VE::MeshRenderer>()->set_material(material);

  // The camera looks at the fan from the upper right of its centre.
  VE::Camera* camera = get_gameObject()->GetComponentGeneric<VE::Camera>();
  camera->get_transform()->set_position(VE::Vector3{0.25f, 0.25f, -10.0f});
  camera->set_orthographicSize(1.0f);
  VE::Debug::Log(MakeManagedString("MeshPainter: painted the mesh"));

  // The scene the player loaded first: by its index among the loaded scenes, with its name and
  // its place in the build's list.
  VE::SceneManagement::Scene scene = VE::SceneManagement::SceneManager::GetSceneAt(0);
  ManagedString* name = scene.GetName();
  const std::string line = "MeshPainter: loaded scene 0 is " +
                           (name ? RuntimeApi::StringToUTF8(name) : std::string("<none>")) + ", build index " +
                           std::to_string(scene.GetBuildIndex()) + " of " +
                           std::to_string(VE::SceneManagement::SceneManager::get_sceneCountInBuildSettings());
  VE::Debug::Log(MakeManagedString(line.c_str()));
}

}  // namespace Battle
