#include "Runtime/Serialization/SafeReadRegistries.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/CommonString.h"
#include "Runtime/Serialization/SafeReadTransfer.h"

namespace {

int ComparePair(const char* a1, const char* a2, const char* b1, const char* b2) {
  int c = strcmp(a1, b1);
  return c != 0 ? c : strcmp(a2, b2);
}

// Position of the first entry not ordered before (k1, k2) in a sorted array.
template <class Array>
size_t LowerBound(const Array& entries, const char* k1, const char* k2) {
  size_t lo = 0, hi = entries.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (ComparePair(entries[mid].first, entries[mid].second, k1, k2) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

struct ConverterEntry {
  const char* first;   // stored type
  const char* second;  // expected type
  SafeReadConverter converter;
};

struct ConverterRegistry {
  dynamic_array<ConverterEntry> entries = dynamic_array<ConverterEntry>(kMemSerialization);
};

ConverterRegistry* g_Converters = nullptr;

}  // namespace

struct RenamedFieldEntry {
  const char* first;   // class type name
  const char* second;  // current field name
  RenamedFieldSet oldNames;
};

class RenamedFieldRegistry {
 public:
  dynamic_array<RenamedFieldEntry> entries = dynamic_array<RenamedFieldEntry>(kMemSerialization);
};

static RenamedFieldRegistry* g_RenamedFields = nullptr;

static void CreateSafeReadRegistries(void*) {
  if (!g_Converters) g_Converters = NewWithLabel<ConverterRegistry>(kMemSerialization);
  if (!g_RenamedFields) g_RenamedFields = NewWithLabel<RenamedFieldRegistry>(kMemSerialization);
}
static void DestroySafeReadRegistries(void*) {
  DeleteWithLabel(g_Converters, kMemSerialization);
  g_Converters = nullptr;
  DeleteWithLabel(g_RenamedFields, kMemSerialization);
  g_RenamedFields = nullptr;
}
static StartupCallbackRegistration g_SafeReadRegistriesRegistration(&CreateSafeReadRegistries,
                                                                    &DestroySafeReadRegistries, 0);

void RegisterSafeReadConverter(const char* storedType, const char* expectedType, SafeReadConverter converter) {
  if (!g_Converters) CreateSafeReadRegistries(nullptr);
  dynamic_array<ConverterEntry>& entries = g_Converters->entries;
  size_t at = LowerBound(entries, storedType, expectedType);
  if (at < entries.size() && ComparePair(entries[at].first, entries[at].second, storedType, expectedType) == 0) {
    entries[at].converter = converter;
    return;
  }
  entries.insert(entries.begin() + at, ConverterEntry{storedType, expectedType, converter});
}

SafeReadConverter FindSafeReadConverter(const char* storedType, const char* expectedType) {
  if (!g_Converters || !storedType || !expectedType) return nullptr;
  const dynamic_array<ConverterEntry>& entries = g_Converters->entries;
  size_t at = LowerBound(entries, storedType, expectedType);
  if (at < entries.size() && ComparePair(entries[at].first, entries[at].second, storedType, expectedType) == 0)
    return entries[at].converter;
  return nullptr;
}

void ClearSafeReadConverters() {
  if (g_Converters) g_Converters->entries.clear_dealloc();
}

size_t GetSafeReadConverterCount() { return g_Converters ? g_Converters->entries.size() : 0; }

namespace {

template <class To, class From>
To ConvertValue(From value) {
  if constexpr (std::is_same_v<To, bool>) {
    return value != 0;
  } else if constexpr (std::is_floating_point_v<To> && std::is_floating_point_v<From>) {
    if constexpr (sizeof(To) < sizeof(From)) {
      // Narrowing keeps infinities and NaN; values beyond the range become infinite.
      if (std::isfinite(value) && std::fabs(value) > From(FLT_MAX)) return value > 0 ? INFINITY : -INFINITY;
    }
    return To(value);
  } else {
    // Integers: widened by the stored type's signedness, cut to the expected width
    // (two's-complement truncation).
    return static_cast<To>(value);
  }
}

template <class Stored, class Expected>
bool ConvertField(void* destination, SafeReadTransfer& transfer) {
  Stored stored{};
  transfer.ReadValueAtCurrent(stored);
  Expected converted = ConvertValue<Expected>(stored);
  memcpy(destination, &converted, sizeof(Expected));
  return true;
}

template <class Stored>
void RegisterIntegerSources(const char* storedName) {
  RegisterSafeReadConverter(storedName, CommonString::UInt64, &ConvertField<Stored, uint64_t>);
  RegisterSafeReadConverter(storedName, CommonString::SInt64, &ConvertField<Stored, int64_t>);
  RegisterSafeReadConverter(storedName, CommonString::int_, &ConvertField<Stored, int32_t>);
  RegisterSafeReadConverter(storedName, CommonString::unsigned_int, &ConvertField<Stored, uint32_t>);
  RegisterSafeReadConverter(storedName, CommonString::UInt16, &ConvertField<Stored, uint16_t>);
  RegisterSafeReadConverter(storedName, CommonString::SInt16, &ConvertField<Stored, int16_t>);
  RegisterSafeReadConverter(storedName, CommonString::UInt8, &ConvertField<Stored, uint8_t>);
  RegisterSafeReadConverter(storedName, CommonString::SInt8, &ConvertField<Stored, int8_t>);
  RegisterSafeReadConverter(storedName, CommonString::bool_, &ConvertField<Stored, bool>);
}

}  // namespace

void RegisterSafeReadConversions() {
  RegisterSafeReadConverter(CommonString::float_, CommonString::double_, &ConvertField<float, double>);
  RegisterSafeReadConverter(CommonString::double_, CommonString::float_, &ConvertField<double, float>);
  RegisterSafeReadConverter(CommonString::int_, CommonString::float_, &ConvertField<int32_t, float>);
  RegisterIntegerSources<uint64_t>(CommonString::UInt64);
  RegisterIntegerSources<int32_t>(CommonString::int_);
  RegisterIntegerSources<uint32_t>(CommonString::unsigned_int);
  RegisterIntegerSources<uint16_t>(CommonString::UInt16);
  RegisterIntegerSources<int16_t>(CommonString::SInt16);
  RegisterIntegerSources<uint8_t>(CommonString::UInt8);
  RegisterIntegerSources<int8_t>(CommonString::SInt8);
  RegisterIntegerSources<bool>(CommonString::bool_);
}

bool RenamedFieldSet::Contains(const char* name) const {
  for (const char* n : names)
    if (strcmp(n, name) == 0) return true;
  return false;
}

void RegisterRenamedSerializedField(const char* classTypeName, const char* oldName, const char* newName) {
  if (!g_RenamedFields) CreateSafeReadRegistries(nullptr);
  dynamic_array<RenamedFieldEntry>& entries = g_RenamedFields->entries;
  size_t at = LowerBound(entries, classTypeName, newName);
  if (at == entries.size() || ComparePair(entries[at].first, entries[at].second, classTypeName, newName) != 0) {
    RenamedFieldEntry entry{classTypeName, newName, {}};
    entries.insert(entries.begin() + at, entry);
  }
  RenamedFieldSet& set = entries[at].oldNames;
  if (!set.Contains(oldName)) set.names.push_back(oldName);
}

const RenamedFieldSet* LookupRenamedField(const RenamedFieldRegistry* registry, const char* classTypeName,
                                          const char* fieldName) {
  if (!registry || !classTypeName || !fieldName) return nullptr;
  const dynamic_array<RenamedFieldEntry>& entries = registry->entries;
  size_t at = LowerBound(entries, classTypeName, fieldName);
  if (at < entries.size() && ComparePair(entries[at].first, entries[at].second, classTypeName, fieldName) == 0)
    return &entries[at].oldNames;
  return nullptr;
}

RenamedFieldRegistry* GetRenamedFieldRegistry() { return g_RenamedFields; }
