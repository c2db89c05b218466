#pragma once
// Notification user information handed to managed code: platform dictionaries become
// managed Hashtables, arrays and data ArrayLists, strings, dates and numbers their managed
// values, and back. Unsupported values, and nesting deeper than kMaxConversionDepth, raise
// VeltoEngine.VeltoException "Invalid key/value type."; number types without a managed
// counterpart are left out.

class PlatformValue;
struct ManagedObject;

/// Containers nested deeper than this are refused (a hostile payload cannot exhaust the stack).
constexpr int kMaxConversionDepth = 10;

/// A new Hashtable of the dictionary's entries (empty for null).
ManagedObject* NSDictionaryToManagedDictionary(const PlatformValue* dictionary);
/// The platform dictionary of a managed Hashtable (empty for null): string keys only (another
/// key raises); strings, Hashtables, ArrayLists, bools, numbers and dates convert, other values
/// are left out with their keys.
PlatformValue ManagedDictionaryToNSDictionary(ManagedObject* dictionary);
/// The managed value, or null for a value that is left out.
ManagedObject* NSObjectToManagedObject(const PlatformValue& value);
