#include "Runtime/ShaderValues/FastPropertyName.h"

#include <cstring>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/ShaderValues/BuiltinShaderNames.h"

namespace {

struct NameLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
using NameMap =
    std::map<const char*, int32_t, NameLess, StlAllocator<std::pair<const char* const, int32_t>, kMemShader>>;

// The table owns its name copies (map keys) until shutdown; the array maps a dynamic id to
// its copy.
struct NameTable {
  NameMap map;
  dynamic_array<const char*> names = dynamic_array<const char*>(kMemDynamicArray);
};

// Requests made before the table exists. Constant-initialised storage, usable during static
// construction; it grows past its first 500 slots instead of running off their end.
struct PendingRequest {
  int32_t* id;
  const char* name;
};
constexpr uint32_t kInlinePendingCount = 500;
PendingRequest s_InlinePending[kInlinePendingCount];
PendingRequest* s_Pending = nullptr;
uint32_t s_PendingCount = 0;
uint32_t s_PendingCapacity = 0;

NameTable* s_Table = nullptr;

// Device programs may be created on the render thread, which names their parameters too.
Mutex& TableMutex() {
  static Mutex mutex;
  return mutex;
}

void QueueRequest(int32_t* id, const char* name) {
  if (!s_Pending) {
    s_Pending = s_InlinePending;
    s_PendingCapacity = kInlinePendingCount;
  }
  if (s_PendingCount == s_PendingCapacity) {
    uint32_t capacity = s_PendingCapacity * 2;
    auto* grown = static_cast<PendingRequest*>(
        AllocateMemory(sizeof(PendingRequest) * capacity, kMemShader, alignof(PendingRequest), __FILE__, __LINE__));
    std::memcpy(grown, s_Pending, sizeof(PendingRequest) * s_PendingCount);
    if (s_Pending != s_InlinePending) FreeMemory(s_Pending, kMemShader);
    s_Pending = grown;
    s_PendingCapacity = capacity;
  }
  s_Pending[s_PendingCount++] = {id, name};
}

// Resolves a name against an existing table (the lock held).
int32_t Resolve(NameTable& table, const char* name) {
  NameMap::iterator found = table.map.find(name);
  if (found != table.map.end()) return found->second;
  size_t length = std::strlen(name);
  char* copy = static_cast<char*>(AllocateMemory(length + 1, kMemShader, 16, __FILE__, __LINE__));
  std::memcpy(copy, name, length + 1);
  int index;
  int32_t id;
  if (FindBuiltinVector(name, index))
    id = MakeBuiltinVectorId(index);
  else if (FindBuiltinMatrix(name, index))
    id = MakeBuiltinMatrixId(index);
  else if (FindBuiltinTexture(name, index))
    id = MakeBuiltinTextureId(index);
  else {
    id = int32_t(table.names.size());
    table.names.push_back(copy);
  }
  // Built-in names go into the map as well, so the next request and the hash search find them.
  table.map.emplace(copy, id);
  return id;
}

void InitializeNamesCallback(void*) { InitializeFastPropertyNames(); }
void CleanupNamesCallback(void*) { CleanupFastPropertyNames(); }
StartupCallbackRegistration s_NamesRegistration(&InitializeNamesCallback, &CleanupNamesCallback, 0);

}  // namespace

void FastPropertyName::Init(int32_t& id, const char* name) {
  MutexLock lock(TableMutex());
  if (!s_Table) {
    QueueRequest(&id, name);
    return;
  }
  id = Resolve(*s_Table, name);
}

int32_t FastPropertyName::IdForName(const char* name) {
  // Callers ask with names taken from programs and text; an empty one names nothing.
  if (!name || !*name) return -1;
  MutexLock lock(TableMutex());
  return s_Table ? Resolve(*s_Table, name) : -1;
}

const char* FastPropertyName::GetName(int32_t id) {
  constexpr const char* kNoName = "<noninit>";
  if (id == -1) return kNoName;
  int index = GetBuiltinIndex(id);
  if (IsBuiltinMatrixId(id)) return index < kBuiltinMatrixCount ? GetBuiltinMatrixName(index) : kNoName;
  if (IsBuiltinTextureId(id)) return index < kBuiltinTextureCount ? GetBuiltinTextureName(index) : kNoName;
  if (IsBuiltinVectorId(id)) return index < kBuiltinVectorCount ? GetBuiltinVectorName(index) : kNoName;
  MutexLock lock(TableMutex());
  if (!s_Table || size_t(id) >= s_Table->names.size()) return kNoName;
  return s_Table->names[size_t(id)];
}

uint32_t FastPropertyName::HashName(const char* name) {
  return CRC32End(CRC32Update(CRC32Begin(), name, std::strlen(name))) & 0x0FFFFFFFu;
}

void FastPropertyName::FindByNameHash(int32_t& id, uint32_t hash) {
  id = -1;
  MutexLock lock(TableMutex());
  if (!s_Table) return;
  for (const auto& [name, nameId] : s_Table->map)
    if (HashName(name) == hash) id = nameId;
}

void InitializeFastPropertyNames() {
  BuiltinShaderParamNames::Create();
  {
    MutexLock lock(TableMutex());
    if (s_Table) return;
    s_Table = NewWithLabel<NameTable>(kMemShader);
  }
  // In queueing order, so dynamic ids follow static construction. The count stays: a later
  // start-up (after a shutdown) resolves the same requests again against its new table.
  for (uint32_t i = 0; i < s_PendingCount; ++i) {
    MutexLock lock(TableMutex());
    *s_Pending[i].id = Resolve(*s_Table, s_Pending[i].name);
  }
}

void CleanupFastPropertyNames() {
  {
    MutexLock lock(TableMutex());
    if (s_Table) {
      for (const auto& entry : s_Table->map) FreeMemory(const_cast<char*>(entry.first), kMemShader);
      s_Table->map.clear();
      s_Table->names.clear_dealloc();
      DeleteWithLabel(s_Table, kMemShader);
      s_Table = nullptr;
    }
  }
  BuiltinShaderParamNames::Destroy();
}
