#pragma once
// The two global tables that safe reading consults: converters for fields stored under
// another type, keyed by (stored type name, expected type name), and renamed fields, keyed by
// (class type name, current field name) with the set of earlier names. Both keep the callers'
// text pointers (the texts are constants). Both compare texts byte-wise.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class SafeReadTransfer;

/// Reads the stored value at the transfer's current field and stores it converted.
using SafeReadConverter = bool (*)(void* destination, SafeReadTransfer& transfer);

/// Stores the function for the pair, replacing an earlier one.
void RegisterSafeReadConverter(const char* storedType, const char* expectedType, SafeReadConverter converter);
SafeReadConverter FindSafeReadConverter(const char* storedType, const char* expectedType);
void ClearSafeReadConverters();
/// The standard conversions: "float" to "double", "double" to "float", "int" to "float", and
/// between the integer types and "bool" (75 in all; a stored "SInt64" has none).
void RegisterSafeReadConversions();
size_t GetSafeReadConverterCount();

/// Earlier names of one field.
struct RenamedFieldSet {
  dynamic_array<const char*> names = dynamic_array<const char*>(kMemSerialization);
  bool Contains(const char* name) const;
};
class RenamedFieldRegistry;

void RegisterRenamedSerializedField(const char* classTypeName, const char* oldName, const char* newName);
const RenamedFieldSet* LookupRenamedField(const RenamedFieldRegistry* registry, const char* classTypeName,
                                          const char* fieldName);
/// Null before the start-up callbacks that create it and after their clean-up.
RenamedFieldRegistry* GetRenamedFieldRegistry();
