// libFuzzer entry for the mesh reader, plain and compressed. With VELTO_MESH_FUZZ_SEEDS set to a
// folder, the kept seeds are written there first.
#include <cstdlib>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "tests/Runtime/Meshes/Fuzz/MeshReadFuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  RegisterSafeReadConversions();
  if (const char* seeds = std::getenv("VELTO_MESH_FUZZ_SEEDS")) WriteMeshReadFuzzSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunMeshReadFuzzInput(data, size);
  return 0;
}
