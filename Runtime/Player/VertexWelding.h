#pragma once
// Merges vertices that share a position (and, with skinning data, the same bone influences) and
// rewrites a 16-bit index buffer to use the merged vertices, so that collision meshes are closed.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/VectorKernels.h"  // BoneInfluence: four weights, then four bone indices

static_assert(sizeof(BoneInfluence) == 32, "a bone influence is stored as 32 bytes");

/// True when at least one vertex merged (positions, influences and indices then changed); false
/// when every vertex was unique (the remap is then the identity) and also, with an error logged,
/// for more than 65536 vertices or influences that do not match the positions in count, which the
/// 16-bit indices cannot address.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& influences,
                  dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
