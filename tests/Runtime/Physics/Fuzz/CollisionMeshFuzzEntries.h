#pragma once
// The collision-mesh extraction and cooking as a fuzz entry. Byte 0: vertex count (below 40);
// byte 1: topology (0 to 5), bit 3 marks the mesh unreadable, bit 4 asks for a convex mesh;
// then three floats per vertex (short inputs leave zeros; any bits, NaN included); each later
// byte is an index taken below the vertex count plus two (so some are out of range). The mesh
// is extracted, welded and cooked; whatever is made is released. The kit must have been started.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/CollisionMeshCooking.h"

inline bool FuzzCollisionMeshExtraction(const uint8_t* data, size_t size) {
  if (size < 2) return true;
  const uint32_t vertexCount = data[0] % 40;
  const int32_t topology = int32_t(data[1] & 7) % 6;
  const bool unreadable = data[1] & 8;
  const bool convex = data[1] & 16;
  size_t at = 2;
  std::vector<Vector3f> vertices(vertexCount, Vector3f(0, 0, 0));
  for (uint32_t v = 0; v < vertexCount && at < size; ++v) {
    const size_t n = std::min<size_t>(12, size - at);
    std::memcpy(&vertices[v], data + at, n);
    at += n;
  }
  std::vector<int32_t> indices;
  for (; at < size; ++at) indices.push_back(int32_t(data[at] % (vertexCount + 2)));
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (vertexCount) mesh->SetVertices(vertices.data(), vertexCount);
  if (!indices.empty()) mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0, topology);
  if (unreadable) mesh->SetIsReadable(false);
  dynamic_array<Vector3f> welded;
  dynamic_array<uint16_t> triangles, remap;
  ExtractCollisionMeshData(*mesh, welded, triangles, remap);
  const Matrix4x4f identity(Matrix4x4f::kInitIdentity);
  if (void* made = CreateCollisionMesh(*mesh, convex, identity, 0)) {
    if (convex)
      static_cast<physx::PxConvexMesh*>(made)->release();
    else
      static_cast<physx::PxTriangleMesh*>(made)->release();
  }
  DestroyObject(mesh);
  return true;
}
