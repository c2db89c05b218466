/*
 * Maps built-in shader names to indices and back for four families. One include list is expanded
 * twice through macros, into canonical names and into aliases, and compile-time checks tie the
 * names to the counts in the header. Index to name reads the constant array directly, while name
 * to index searches a sorted table per family, built on first use. An atomic flag tells lookups
 * that the tables are ready, and a mutex serialises building and releasing.
 */
#include "Runtime/ShaderValues/BuiltinShaderNames.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "Runtime/Core/Threads/Mutex.h"

namespace {

struct NameAlias {
  const char* name;
  int index;
};

// One array per family, in index order, and one per family of (alias, index) pairs.
#define VELTO_FAMILY_objectmatrix 0
#define VELTO_FAMILY_vector 1
#define VELTO_FAMILY_matrix 2
#define VELTO_FAMILY_texture 3
#define VELTO_FAMILY(family) VELTO_FAMILY_##family

// Alias lines expand to nothing in this pass and name lines to nothing in the next, so one list
// feeds both arrays.
#define VELTO_BUILTIN_ALIAS(family, index, name)
struct FamilyEntry {
  int family;
  const char* name;
  int index;
};
#define VELTO_BUILTIN_NAME(family, index, name) {VELTO_FAMILY(family), name, index},
constexpr FamilyEntry kNames[] = {
#include "Runtime/ShaderValues/BuiltinShaderNames.inc"
};
#undef VELTO_BUILTIN_NAME
#undef VELTO_BUILTIN_ALIAS
#define VELTO_BUILTIN_NAME(family, index, name)
#define VELTO_BUILTIN_ALIAS(family, index, name) {VELTO_FAMILY(family), name, index},
constexpr FamilyEntry kAliases[] = {
#include "Runtime/ShaderValues/BuiltinShaderNames.inc"
};
#undef VELTO_BUILTIN_NAME
#undef VELTO_BUILTIN_ALIAS

constexpr int kFamilyCounts[4] = {kBuiltinObjectMatrixCount, kBuiltinVectorCount, kBuiltinMatrixCount,
                                  kBuiltinTextureCount};
// Sums the counts of the families before this one: with 6, 118, 17 and 24 names they start at 0,
// 6, 124 and 141, and FamilyStart(4) is the total, 165.
constexpr int FamilyStart(int family) {
  int start = 0;
  for (int f = 0; f < family; ++f) start += kFamilyCounts[f];
  return start;
}
// Adding a name to the list without raising its count in the header stops the build here.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == size_t(FamilyStart(4)));
// NameOf takes a name's position as its index, so two swapped lines in the list would give wrong
// names.
constexpr bool TableInIndexOrder() {
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < kFamilyCounts[f]; ++i)
      if (kNames[FamilyStart(f) + i].family != f || kNames[FamilyStart(f) + i].index != i) return false;
  return true;
}
static_assert(TableInIndexOrder(), "BuiltinShaderNames.inc lists each family in index order");

constexpr size_t kAliasCount = sizeof(kAliases) / sizeof(kAliases[0]);

// One sorted lookup array per family: the family's names, then its aliases.
struct NameTable {
  // Vectors are the largest family and no family has more aliases than the whole list, so this
  // size fits each of the four.
  NameAlias entries[kBuiltinVectorCount + kAliasCount];
  size_t count = 0;

  void Build(int family) {
    count = 0;
    for (int i = 0; i < kFamilyCounts[family]; ++i) entries[count++] = {kNames[FamilyStart(family) + i].name, i};
    for (const FamilyEntry& alias : kAliases)
      if (alias.family == family) entries[count++] = {alias.name, alias.index};
    // Find's binary search relies on this same strcmp order.
    std::sort(entries, entries + count,
              [](const NameAlias& a, const NameAlias& b) { return std::strcmp(a.name, b.name) < 0; });
  }

  bool Find(const char* name, int& index) const {
    const NameAlias* end = entries + count;
    const NameAlias* it = std::lower_bound(
        entries, end, name, [](const NameAlias& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    // lower_bound gives the first entry not below the name, which may be a different one, so
    // equality is tested here. On failure index keeps its old value.
    if (it == end || std::strcmp(it->name, name) != 0) return false;
    index = it->index;
    return true;
  }
};

NameTable s_Tables[4];
std::atomic<bool> s_TablesReady{false};

Mutex& TableMutex() {
  static Mutex mutex;
  return mutex;
}

void EnsureTables() {
  // The acquire load pairs with the release store in InitBuiltinNameTables: a thread that sees
  // true also sees the filled tables without taking the mutex.
  if (!s_TablesReady.load(std::memory_order_acquire)) InitBuiltinNameTables();
}

const char* NameOf(int family, int index) {
  return index >= 0 && index < kFamilyCounts[family] ? kNames[FamilyStart(family) + index].name : "";
}

bool FindIn(int family, const char* name, int& index) {
  EnsureTables();
  return name && s_Tables[family].Find(name, index);
}

}  // namespace

const char* GetBuiltinObjectMatrixName(int index) { return NameOf(VELTO_FAMILY(objectmatrix), index); }
const char* GetBuiltinVectorName(int index) { return NameOf(VELTO_FAMILY(vector), index); }
const char* GetBuiltinMatrixName(int index) { return NameOf(VELTO_FAMILY(matrix), index); }
const char* GetBuiltinTextureName(int index) { return NameOf(VELTO_FAMILY(texture), index); }

void InitBuiltinNameTables() {
  MutexLock lock(TableMutex());
  // Another thread may have built the tables while this one waited for the mutex. The mutex
  // already orders the two, so a relaxed load is enough.
  if (s_TablesReady.load(std::memory_order_relaxed)) return;
  for (int family = 0; family < 4; ++family) s_Tables[family].Build(family);
  s_TablesReady.store(true, std::memory_order_release);
}

void ReleaseBuiltinNameTables() {
  MutexLock lock(TableMutex());
  // The entries point at string constants, so there is nothing to free. A later lookup finds the
  // flag false and builds again.
  for (NameTable& table : s_Tables) table.count = 0;
  s_TablesReady.store(false, std::memory_order_release);
}

bool FindBuiltinObjectMatrix(const char* name, int& index) { return FindIn(VELTO_FAMILY(objectmatrix), name, index); }
bool FindBuiltinVector(const char* name, int& index) { return FindIn(VELTO_FAMILY(vector), name, index); }
bool FindBuiltinMatrix(const char* name, int& index) { return FindIn(VELTO_FAMILY(matrix), name, index); }
bool FindBuiltinTexture(const char* name, int& index) { return FindIn(VELTO_FAMILY(texture), name, index); }
