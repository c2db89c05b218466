#pragma once
// The built-in meshes the deferred light passes draw light volumes with, made from their
// geometry here and written into the default resource file by the packer: "icosahedron.fbx"
// (20 faces) and "icosphere.fbx" (80 faces, the icosahedron split once) around a unit sphere,
// "pyramid.fbx" (a spot cone's bounding pyramid: apex at the origin, base of half-size 1 at
// z = 1) and "Cube.fbx" (the unit cube around the origin). Positions and flat normals; one
// triangle sub-mesh each. The volume shapes enclose their unit shapes so that a light's range
// is never cut by the faceting.

#include <string>

class Mesh;

namespace default_resources {

/// The mesh resource names this file makes, in packing order.
inline constexpr const char* kBuiltinMeshNames[] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", "Cube.fbx"};

/// A new mesh asset of that name (null for a name it does not make).
Mesh* MakeBuiltinMesh(const std::string& name);

}  // namespace default_resources
