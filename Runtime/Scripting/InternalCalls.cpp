/*
 * Builds two intrusive linked lists while static objects are constructed: the native functions to
 * register and the signatures the managed side declares. RegisterAllInternalCalls hands the first
 * list to the runtime, and ResolveDeclaredInternalCalls then looks up the second and fills the
 * wrappers' slots. Registration has to run first, or the lookups find nothing and every call is
 * logged as missing.
 */
#include "Runtime/Scripting/InternalCalls.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"

namespace {
// Filled by static initialisers before main; read once by RegisterAllInternalCalls.
InternalCallRegistration* g_First = nullptr;
// Address of the link the next entry is written to, so appending needs no empty-list case.
InternalCallRegistration** g_Last = &g_First;
DeclaredInternalCallList* g_FirstDeclared = nullptr;
DeclaredInternalCallList** g_LastDeclared = &g_FirstDeclared;

// "VeltoEngine.Time::get_deltaTime" gives "VeltoEngine.Time"; a name without "::" is returned
// whole.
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

void RegisterInternalCall(const char* name, const void* function) { RuntimeApi::AddInternalCall(name, function); }

int GetQueuedInternalCallCount() {
  int n = 0;
  for (InternalCallRegistration* r = g_First; r; r = r->m_Next) ++n;
  return n;
}

void RegisterAllInternalCalls() {
  // Sorted by class name (ignoring case), each name's class part taken once.
  std::vector<std::pair<std::string, const InternalCallRegistration*>> entries;
  for (InternalCallRegistration* r = g_First; r; r = r->m_Next) entries.emplace_back(ClassPart(r->m_Name), r);
  // Stability matters beyond tidy order: a repeated name replaces the earlier one, so the entry
  // queued last still wins.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
  for (const auto& entry : entries) RegisterInternalCall(entry.second->m_Name, entry.second->m_Function);
}

const void* ResolveInternalCallOrRaise(const char* signature) {
  if (const void* f = ResolveInternalCall(signature)) return f;
  // Must not return, since no value follows it.
  RuntimeApi::RaiseMissingMethodException(signature);
}

DeclaredInternalCallList::DeclaredInternalCallList(const char* description, const DeclaredInternalCall* calls,
                                                   int count)
    : m_Description(description), m_Calls(calls), m_Count(count), m_Next(nullptr) {
  *g_LastDeclared = this;
  g_LastDeclared = &m_Next;
}

DeclaredInternalCallList::~DeclaredInternalCallList() {
  for (DeclaredInternalCallList** link = &g_FirstDeclared; *link; link = &(*link)->m_Next) {
    if (*link != this) continue;
    *link = m_Next;
    // When the last list goes, the tail would point into the destroyed object; it moves back to
    // the link that led here.
    if (g_LastDeclared == &m_Next) g_LastDeclared = link;
    return;
  }
}

const DeclaredInternalCallList* GetDeclaredInternalCallLists() { return g_FirstDeclared; }

int ResolveDeclaredInternalCalls() {
  int missing = 0;
  for (const DeclaredInternalCallList* list = g_FirstDeclared; list; list = list->m_Next) {
    for (int i = 0; i < list->m_Count; ++i) {
      const DeclaredInternalCall& call = list->m_Calls[i];
      if (const void* f = ResolveInternalCall(call.m_Signature)) {
        call.m_Slot->Set(f);
        continue;
      }
      // The slot stays null, so the wrapper's Get looks the call up again on use.
      ++missing;
      ErrorString(std::string("Internal call ") + call.m_Signature + " declared in " + list->m_Description +
                  " is not registered");
    }
  }
  return missing;
}
