// The cloth showcase: a yellow sheet 2 x 2 of 9 x 9 vertices lying level at the origin (the
// kit cloth starts at the identity pose, so a root elsewhere would make its first step a jump),
// its back row (z = 1) pinned by its constraint coefficients (no distance from its skinned
// place), the rest free. Its script gives the skinned renderer the sheet mesh and builds the
// cloth; under gravity the free part swings down about the pinned row, and the skinned renderer
// draws the simulated sheet.
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Physics/Cloth.h"
#include "tools/PlayerData/Scripts/ClothProbe.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

constexpr int kSheetVertices = 9;
constexpr float kSheetSpacing = 0.25f;

/// The level sheet about its pinned back edge: row r at z = 1 - r x spacing, column c at x =
/// -1 + c x spacing, its triangles facing up (so, hanging, they face the camera).
Mesh* SheetMesh(Scene& scene) {
  auto* mesh = scene.AddAsset<Mesh>(kMeshClassID);
  mesh->SetName(Battle::ClothProbe::kMeshName);
  std::vector<Vector3f> positions, normals;
  for (int r = 0; r < kSheetVertices; ++r)
    for (int c = 0; c < kSheetVertices; ++c) {
      positions.emplace_back(-1 + float(c) * kSheetSpacing, 0.0f, 1 - float(r) * kSheetSpacing);
      normals.emplace_back(0.0f, 1.0f, 0.0f);
    }
  std::vector<int32_t> triangles;
  for (int r = 0; r + 1 < kSheetVertices; ++r)
    for (int c = 0; c + 1 < kSheetVertices; ++c) {
      const int32_t a = r * kSheetVertices + c, b = a + 1, d = a + kSheetVertices, e = d + 1;
      triangles.insert(triangles.end(), {a, b, d, b, e, d});
    }
  mesh->SetVertices(positions.data(), uint32_t(positions.size()));
  mesh->SetNormals(normals.data(), uint32_t(normals.size()));
  mesh->SetTriangles(triangles.data(), uint32_t(triangles.size()), 0);
  return mesh;
}

}  // namespace

bool BuildCloth(Scene& scene) {
  FlatPalette palette;
  if (!AddFlatPaletteAndCamera(scene, palette)) return false;
  SheetMesh(scene);
  GameObject* sheet = scene.AddObject("Sheet", {"SkinnedMeshRenderer", "Cloth"}, Vector3f(0, 0, 0));
  auto* renderer = ComponentOf<Renderer>(*sheet, kSkinnedMeshRendererClassID);
  auto* cloth = ComponentOf<Cloth>(*sheet, kClothClassID);
  if (!renderer || !cloth) return false;
  renderer->SetMaterialCount(1);
  renderer->SetMaterialRefAt(palette.yellow->GetInstanceID(), 0);
  std::vector<ClothConstrainCoefficients> coefficients(size_t(kSheetVertices * kSheetVertices));
  for (int c = 0; c < kSheetVertices; ++c) coefficients[size_t(c)].maxDistance = 0;
  cloth->SetCoefficients(coefficients);
  return scene.AddScript(*sheet, ClassOf<Battle::ClothProbe>()) != nullptr;
}

}  // namespace showcase
