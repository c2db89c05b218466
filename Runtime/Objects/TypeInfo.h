#pragma once
// What serialization needs of the class registry: per class id, the registered name and the
// native instance size.

#include <cstddef>
#include <cstdint>

struct TypeInfo {
  int32_t classID = 0;
  const char* className = "";
  size_t size = 0;
};

/// Registers (or replaces) a class; the name is kept by pointer.
void RegisterTypeInfo(const TypeInfo& info);
const TypeInfo* FindTypeInfo(int32_t classID);
