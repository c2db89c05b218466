#pragma once
// The cooked collision mesh read as a fuzz entry: the bytes are read as a triangle mesh and as
// a convex mesh; whatever is made is released. The kit must have been started.
#include <cstddef>
#include <cstdint>

#include "Runtime/Physics/CollisionMeshCooking.h"

inline bool FuzzCookedMeshRead(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return true;
  if (void* mesh = CreateMeshFromCookedData(false, data, uint32_t(size)))
    static_cast<physx::PxTriangleMesh*>(mesh)->release();
  if (void* mesh = CreateMeshFromCookedData(true, data, uint32_t(size)))
    static_cast<physx::PxConvexMesh*>(mesh)->release();
  return true;
}
