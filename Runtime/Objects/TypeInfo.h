#pragma once
// The class registry's record per class id: name, instance size, base class, factory and
// flags. Records are registered at start-up (first registration of an id wins) and are
// read-only afterwards, from any thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Objects/Object.h"

/// Allocates an instance under the label and runs its constructors; null for abstract classes.
using ObjectFactory = Object* (*)(MemoryLabel label, ObjectCreationMode mode);

struct TypeInfo {
  int32_t classID = 0;
  /// Used as the type name of the "Base" type-tree node and in messages; kept by pointer.
  const char* className = "";
  size_t size = 0;
  /// Null for Object and for classes whose base was not registered.
  const TypeInfo* base = nullptr;
  /// Null for Object and for classes not built; abstract classes have one that returns null.
  ObjectFactory factory = nullptr;
  bool isAbstract = false;
  /// The last argument of RegisterTypeInfo; stored, not consulted.
  bool reservedFlag = false;
  /// Set by MarkClassNotLoadable; stored, not consulted.
  bool notLoadable = false;
};

/// Registers a record as given (its base is looked up from the base pointer only). The first
/// registration of a class id wins; the name is kept by pointer.
void RegisterTypeInfo(const TypeInfo& info);
/// Registers class id with the base class's record (null when the base id is not registered).
/// Returns the record; an already registered id returns its record unchanged. Class ids outside
/// 0..2047 are refused (logged, null).
const TypeInfo* RegisterTypeInfo(int32_t classID, int32_t baseClassID, const char* name, int32_t size,
                                 ObjectFactory factory, bool isAbstract, bool reservedFlag);
/// The class's record or null.
const TypeInfo* FindTypeInfo(int32_t classID);
