#include "Runtime/Scripting/InternalCalls.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace {
// Filled by static initialisers before main; read once by RegisterAllInternalCalls.
InternalCallRegistration* g_First = nullptr;
InternalCallRegistration** g_Last = &g_First;

std::string ClassPart(const char* name) {
  const char* colons = std::strstr(name, "::");
  return colons ? std::string(name, colons) : std::string(name);
}
}  // namespace

InternalCallRegistration::InternalCallRegistration(const char* name, const void* function)
    : m_Name(name), m_Function(function), m_Next(nullptr) {
  *g_Last = this;
  g_Last = &m_Next;
}

void RegisterInternalCall(const char* name, const void* function) {
  RuntimeApi::AddInternalCall(name, function);
}

int GetQueuedInternalCallCount() {
  int n = 0;
  for (InternalCallRegistration* r = g_First; r; r = r->m_Next) ++n;
  return n;
}

void RegisterAllInternalCalls() {
  std::vector<const InternalCallRegistration*> entries;
  for (InternalCallRegistration* r = g_First; r; r = r->m_Next) entries.push_back(r);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const InternalCallRegistration* a, const InternalCallRegistration* b) {
                     return strcasecmp(ClassPart(a->m_Name).c_str(), ClassPart(b->m_Name).c_str()) < 0;
                   });
  for (const InternalCallRegistration* r : entries) RegisterInternalCall(r->m_Name, r->m_Function);
}

const void* ResolveInternalCallOrRaise(const char* signature) {
  if (const void* f = ResolveInternalCall(signature)) return f;
  RuntimeApi::RaiseMissingMethodException(signature);
}
