#pragma once
// The mesh reader under untrusted bytes: the first input byte picks the transfer kind (plain,
// byte-swapped, safe read through the mesh's own type tree, swapped safe read), the rest is the
// mesh's stream. The read mesh is then prepared, bounded, triangulated and written back.

#include <cstddef>
#include <cstdint>
#include <string>

void RunMeshReadFuzzInput(const uint8_t* data, size_t size);
/// Writes the kept seeds (written meshes of every compression level, in every kind) to a folder.
void WriteMeshReadFuzzSeeds(const std::string& folder);
