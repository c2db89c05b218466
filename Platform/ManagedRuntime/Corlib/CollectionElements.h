#pragma once
// What the base library's collections (described in Collections.managed) do with their
// elements: equality, hashing, boxing and the default order, for any element type, and the
// entry tables of a dictionary. Included by the header generated from Collections.managed.
//
// Reference-type arguments share one instantiation (over GenericArg placeholders) for
// classes made by reflection; shared code asks its own class for element classes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Platform/ManagedRuntime/Corlib/CollectionInterfaces.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/System.h"

namespace System::Collections::Generic {

namespace detail {
template <class T>
bool ElementEquals(T a, T b) {
  if constexpr (kIsManagedReference<T>) {
    return ObjectStaticEquals(a, b);
  } else if constexpr (std::is_floating_point_v<T>) {
    return a == b || (std::isnan(a) && std::isnan(b));
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>) {
    return a == b;
  } else {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  }
}

template <class T>
int32_t ElementHash(T value) {
  if constexpr (kIsManagedReference<T>) {
    if (!value) return 0;
    if (value->m_Class == ClassOf<ManagedString>())
      return RuntimeApi::StringHash(reinterpret_cast<ManagedString*>(value));
    return ObjectGetHashCode(value);
  } else if constexpr (std::is_same_v<T, float>) {
    return RuntimeApi::FloatHash(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return RuntimeApi::DoubleHash(value);
  } else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
    return static_cast<int32_t>(value);
  } else {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < sizeof(T); ++i) h = (h ^ p[i]) * 16777619u;
    return static_cast<int32_t>(h);
  }
}

/// The boxed form of an element (references as they are).
template <class T>
ManagedObject* BoxElement(const ManagedClass* elementClass, T value) {
  if constexpr (kIsManagedReference<T>) {
    (void)elementClass;
    return value;
  } else {
    return RuntimeApi::Box(const_cast<ManagedClass*>(elementClass), &value);
  }
}
}  // namespace detail

namespace detail {
/// The default order of items: numbers and enums by value, strings ordinally; other items
/// cannot be compared (System.InvalidOperationException, as a comparer that fails).
template <class T>
int32_t DefaultCompare(T a, T b) {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return a < b ? -1 : (b < a ? 1 : 0);
  } else if constexpr (kIsManagedReference<T>) {
    auto* stringClass = ClassOf<ManagedString>();
    if ((!a || a->m_Class == stringClass) && (!b || b->m_Class == stringClass))
      return ManagedStrings::CompareOrdinal(reinterpret_cast<ManagedString*>(a), reinterpret_cast<ManagedString*>(b));
    RuntimeApi::RaiseInvalidOperationException("Failed to compare two elements in the array.");
  } else {
    RuntimeApi::RaiseInvalidOperationException("Failed to compare two elements in the array.");
  }
}
}  // namespace detail

/// The five entry tables of a Dictionary<K,V>, made together so that a failed allocation
/// leaves the dictionary as it was.
template <class K, class V>
struct DictionaryTables {
  ManagedArrayOf<int32_t>* buckets;
  ManagedArrayOf<int32_t>* hashes;
  ManagedArrayOf<int32_t>* next;
  ManagedArrayOf<K>* keys;
  ManagedArrayOf<V>* values;
};

}  // namespace System::Collections::Generic
