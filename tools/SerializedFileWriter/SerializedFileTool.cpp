// velto_serialized_file info <path>: opens a serialized file with the engine's reader and
// prints its header facts, types, objects and externals; exit status 1 when it does not open.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/SerializedFile.h"

int main(int argc, char** argv) {
  if (argc != 3 || strcmp(argv[1], "info") != 0) {
    fprintf(stderr, "usage: %s info <serialized file>\n", argv[0]);
    return 2;
  }
  SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
  int32_t result = file->Open(argv[2], nullptr, kSerializedFileBlockSize, 0);
  if (result != kSerializedFileOpenSuccess) {
    fprintf(stderr, "%s: cannot be opened (%d): %s\n", argv[2], result, file->GetFailureReason());
    file->Release();
    return 1;
  }
  printf("format %d, %s, platform %d, engine \"%s\", type trees %s\n", file->GetFormatVersion(),
         file->IsSwapped() ? "big-endian" : "little-endian", file->GetTargetPlatform(),
         file->GetEngineVersion().c_str(), file->HasTypeTrees() ? "yes" : "no");
  for (const ObjectTableEntry& row : file->GetObjects())
    printf("  path id %" PRId64 ": class %d, type %d, bytes %u at %u, script type %d\n", row.pathID, row.classID,
           row.typeID, row.byteSize, row.byteStart, row.scriptTypeIndex);
  for (int32_t i = 1; i <= int32_t(file->GetExternalCount()); ++i)
    printf("  external %d: \"%s\"\n", i, file->GetExternal(i)->path.c_str());
  file->Release();
  return 0;
}
