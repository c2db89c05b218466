#pragma once
// What the cloth's tests and its fuzz entry share: the grid mesh a cloth is built from.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/SphereCollider.h"

/// An n x n grid, spacing 1, row 0 first: hanging in the x-y plane below its origin (normals
/// towards +z), or lying in the x-z plane (normals up). Null when its triangles are refused.
inline Mesh* MakeClothGrid(int n, bool lying = false) {
  std::vector<Vector3f> vertices, normals;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      vertices.push_back(lying ? Vector3f(float(c), 0.0f, float(r)) : Vector3f(float(c), -float(r), 0.0f));
      normals.push_back(lying ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1));
    }
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
  mesh->SetNormals(normals.data(), uint32_t(normals.size()));
  std::vector<int32_t> indices;
  for (int r = 0; r + 1 < n; ++r)
    for (int c = 0; c + 1 < n; ++c) {
      const int32_t a = r * n + c, b = a + 1, d = a + n, e = d + 1;
      indices.insert(indices.end(), {a, d, b, b, d, e});
    }
  if (!mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0)) {
    DestroyObject(mesh);
    return nullptr;
  }
  return mesh;
}
