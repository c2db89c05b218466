/*
 * Keeps one process-wide table that gives each shader keyword name a small index, and converts
 * keyword sets to and from text through it. The table is made on first use or by the startup
 * callback, starts with the built-in names, and is guarded by one mutex that every public
 * ShaderKeywords call takes. The set functions hold no lock of their own and reach the table only
 * through GetOrCreate and GetName. Indices stay fixed until Cleanup, which drops the table.
 */
#include "Runtime/ShaderValues/ShaderKeywords.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace {

// Only the names are taken from the include; the position in this array becomes the index, since
// EnsureTable adds them in order to an empty table. The entries must therefore stand in index
// order.
const char* const kBuiltinKeywords[] = {
#define VELTO_BUILTIN_KEYWORD(index, name) name,
#include "Runtime/ShaderValues/BuiltinKeywords.inc"
#undef VELTO_BUILTIN_KEYWORD
};
static_assert(sizeof(kBuiltinKeywords) / sizeof(kBuiltinKeywords[0]) == kBuiltinShaderKeywordCount);

struct NameLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Name copies are owned by the table; `names` maps an index back to its copy.
struct KeywordTable {
  std::map<const char*, int32_t, NameLess, StlAllocator<std::pair<const char* const, int32_t>, kMemShader>> map;
  const char* names[kMaxShaderKeywords] = {};
  int32_t count = 0;
};

KeywordTable* s_Table = nullptr;

Mutex& TableMutex() {
  static Mutex mutex;
  return mutex;
}

// Needs the lock held, a free slot and a name not yet in the table. The copy serves as both the
// map key and the names entry, so it must live as long as the table.
int32_t Add(KeywordTable& table, const char* name) {
  size_t length = std::strlen(name);
  char* copy = static_cast<char*>(AllocateMemory(length + 1, kMemShader, 16, __FILE__, __LINE__));
  std::memcpy(copy, name, length + 1);
  int32_t index = table.count++;
  table.names[index] = copy;
  table.map.emplace(copy, index);
  return index;
}

KeywordTable& EnsureTable() {
  if (!s_Table) {
    s_Table = NewWithLabel<KeywordTable>(kMemShader);
    for (const char* name : kBuiltinKeywords) Add(*s_Table, name);
  }
  return *s_Table;
}

void InitializeCallback(void*) { ShaderKeywords::Initialize(); }
void CleanupCallback(void*) { ShaderKeywords::Cleanup(); }
StartupCallbackRegistration s_KeywordsRegistration(&InitializeCallback, &CleanupCallback, 0);

}  // namespace

void ShaderKeywords::Initialize() {
  MutexLock lock(TableMutex());
  EnsureTable();
}

void ShaderKeywords::Cleanup() {
  MutexLock lock(TableMutex());
  if (!s_Table) return;
  for (int32_t i = 0; i < s_Table->count; ++i) FreeMemory(const_cast<char*>(s_Table->names[i]), kMemShader);
  DeleteWithLabel(s_Table, kMemShader);
  s_Table = nullptr;
}

int32_t ShaderKeywords::GetOrCreate(const char* name) {
  // The text is built under the lock, because that walks the map, but it is logged after the lock
  // is released, so other threads do not wait for the logging.
  std::string message;
  {
    MutexLock lock(TableMutex());
    KeywordTable& table = EnsureTable();
    auto found = table.map.find(name);
    // Known names are found before the limit is tested, so they keep working in a full table.
    // After the 32 built-ins, new names get 32 up to 127.
    if (found != table.map.end()) return found->second;
    if (table.count < kMaxShaderKeywords) return Add(table, name);
    message = FormatString(
        "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
        "You will have to delete some shaders or make them use less keywords.\n"
        "Keywords used in project now:",
        kMaxShaderKeywords, name);
    for (const auto& entry : table.map) {
      message += ' ';
      message += entry.first;
    }
  }
  // The keyword is left out of every set, as the message says, rather than taking over the
  // last keyword's index.
  EmitLogEntryOnce(message, kLogModeError, 0);
  return -1;
}

const char* ShaderKeywords::GetName(int32_t index) {
  MutexLock lock(TableMutex());
  KeywordTable& table = EnsureTable();
  return index >= 0 && index < table.count ? table.names[index] : "";
}

int32_t ShaderKeywords::GetCount() {
  MutexLock lock(TableMutex());
  return EnsureTable().count;
}

void ShaderKeywordSet::FromString(const char* text, ShaderKeywordSet& out) {
  out.Reset();
  if (!text) return;
  // Tokens are copied so each can be looked up as a terminated name.
  const size_t length = std::strlen(text);
  char inlineToken[1984];
  // No token is longer than the text, so one buffer of length + 1 bytes serves every token and its
  // terminator.
  char* token = length < sizeof(inlineToken)
                    ? inlineToken
                    : static_cast<char*>(AllocateMemory(length + 1, kMemTempAlloc, 1, __FILE__, __LINE__));
  for (size_t at = 0; at < length;) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < length && text[end] != ' ') ++end;
    std::memcpy(token, text + at, end - at);
    token[end - at] = '\0';
    out.Enable(ShaderKeywords::GetOrCreate(token));
    at = end;
  }
  if (token != inlineToken) FreeMemory(token, kMemTempAlloc);
}

void ShaderKeywordSet::ToNames(const ShaderKeywordSet& set, dynamic_array<CoreString>& out) {
  out.clear();
  int32_t count = 0;
  for (uint64_t word : set.bits) count += __builtin_popcountll(word);
  out.reserve(size_t(count));
  for (int32_t i = 0; i < kMaxShaderKeywords; ++i)
    if (set.IsEnabled(i)) out.push_back(CoreString(ShaderKeywords::GetName(i)));
  // Sorting by name makes the result independent of the indices, which depend on the order in
  // which keywords were first seen.
  std::sort(out.begin(), out.end(),
            [](const CoreString& a, const CoreString& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
}

void ShaderKeywordSet::ToString(const ShaderKeywordSet& set, CoreString& out) {
  dynamic_array<CoreString> names(kMemTempAlloc);
  ToNames(set, names);
  // One space fewer than names: A and BC give 1 + 3 = 4 characters. The empty case is split off
  // because size() - 1 would wrap.
  size_t length = names.empty() ? 0 : names.size() - 1;
  for (const CoreString& name : names) length += name.size();
  std::string joined;
  joined.reserve(length);
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) joined += ' ';
    joined += names[i].c_str();
  }
  out.assign(joined.data(), joined.size());
}
