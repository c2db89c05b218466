#include "tools/DefaultResources/LightShapeMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace default_resources {
namespace {

using Triangle = std::array<Vector3f, 3>;

std::vector<Triangle> Icosahedron() {
  const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
  const Vector3f v[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                          {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  static constexpr int kFaces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                        {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                        {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                        {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  std::vector<Triangle> out;
  for (const auto& f : kFaces) out.push_back({Normalize(v[f[0]]), Normalize(v[f[1]]), Normalize(v[f[2]])});
  return out;
}

// Each face split into four, the new corners pushed out onto the unit sphere.
std::vector<Triangle> Subdivide(const std::vector<Triangle>& in) {
  std::vector<Triangle> out;
  for (const Triangle& t : in) {
    const Vector3f a = Normalize(t[0] + t[1]), b = Normalize(t[1] + t[2]), c = Normalize(t[2] + t[0]);
    out.push_back({t[0], a, c});
    out.push_back({t[1], b, a});
    out.push_back({t[2], c, b});
    out.push_back({a, b, c});
  }
  return out;
}

// Scales the shape so that its nearest face plane touches the unit sphere: the shape encloses it.
void EncloseUnitSphere(std::vector<Triangle>& triangles) {
  float nearest = 1.0f;
  for (const Triangle& t : triangles) {
    const Vector3f n = Normalize(Cross(t[1] - t[0], t[2] - t[0]));
    nearest = std::min(nearest, std::fabs(Dot(n, t[0])));
  }
  for (Triangle& t : triangles)
    for (Vector3f& p : t) p = p * (1.0f / nearest);
}

std::vector<Triangle> Pyramid() {
  const Vector3f apex(0, 0, 0), a(-1, -1, 1), b(1, -1, 1), c(1, 1, 1), d(-1, 1, 1);
  return {{apex, b, a}, {apex, c, b}, {apex, d, c}, {apex, a, d}, {a, b, c}, {a, c, d}};
}

std::vector<Triangle> Cube() {
  std::vector<Triangle> out;
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-0.5f, 0.5f}) {
      Vector3f corners[4];
      const float uv[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
      for (int i = 0; i < 4; ++i) {
        float p[3];
        p[axis] = side;
        p[(axis + 1) % 3] = uv[i][0];
        p[(axis + 2) % 3] = uv[i][1];
        corners[i] = Vector3f(p[0], p[1], p[2]);
      }
      // Outward winding on either side.
      if (side > 0) {
        out.push_back({corners[0], corners[1], corners[2]});
        out.push_back({corners[0], corners[2], corners[3]});
      } else {
        out.push_back({corners[0], corners[2], corners[1]});
        out.push_back({corners[0], corners[3], corners[2]});
      }
    }
  }
  return out;
}

// Front faces wind counter-clockwise seen from outside, as the device culls them: flip any
// triangle facing inward.
void FaceOutward(std::vector<Triangle>& triangles, const Vector3f& inside) {
  for (Triangle& t : triangles) {
    const Vector3f n = Cross(t[1] - t[0], t[2] - t[0]);
    const Vector3f center = (t[0] + t[1] + t[2]) * (1.0f / 3.0f);
    if (Dot(n, center - inside) < 0) std::swap(t[1], t[2]);
  }
}

Mesh* BuildMesh(const std::string& name, const std::vector<Triangle>& triangles) {
  std::vector<Vector3f> positions, normals;
  std::vector<int32_t> indices;
  for (const Triangle& t : triangles) {
    const Vector3f n = Normalize(Cross(t[1] - t[0], t[2] - t[0]));
    for (const Vector3f& p : t) {
      indices.push_back(int32_t(positions.size()));
      positions.push_back(p);
      normals.push_back(n);
    }
  }
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!mesh) return nullptr;
  mesh->SetName(name.c_str());
  mesh->SetVertices(positions.data(), uint32_t(positions.size()));
  mesh->SetNormals(normals.data(), uint32_t(normals.size()));
  mesh->SetSubMeshCount(1, false);
  mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0);
  mesh->RecalculateBounds();
  return mesh;
}

}  // namespace

Mesh* MakeBuiltinMesh(const std::string& name) {
  std::vector<Triangle> triangles;
  Vector3f inside(0, 0, 0);
  if (name == "icosahedron.fbx") {
    triangles = Icosahedron();
    EncloseUnitSphere(triangles);
  } else if (name == "icosphere.fbx") {
    triangles = Subdivide(Icosahedron());
    EncloseUnitSphere(triangles);
  } else if (name == "pyramid.fbx") {
    triangles = Pyramid();
    inside = Vector3f(0, 0, 0.75f);
  } else if (name == "Cube.fbx") {
    triangles = Cube();
  } else {
    return nullptr;
  }
  FaceOutward(triangles, inside);
  return BuildMesh(name, triangles);
}

}  // namespace default_resources
