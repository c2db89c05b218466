/*
 * Maps pairs of name and class id from a compiled-in list to instance ids and loads the objects on
 * demand. Start-up callbacks create and free the table; InitializeBuiltinResourceTable must then
 * fill and sort it before lookups can succeed. GetResource searches the sorted entries,
 * dereferences the id it finds and checks the object's class, while ReportUnloadable logs failures
 * without repeating them. g_Initialized tells whether the table was filled, not whether it exists.
 */
#include "Runtime/Files/BuiltinResourceTable.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {

struct ListedResource {
  int64_t localID;
  const char* name;
  int32_t classID;
};

// The include expands the macro for each listed resource, so a resource is added in the .inc file
// alone. The names have static storage, which lets the table entries keep bare pointers to them.
constexpr ListedResource kBuiltinResources[] = {
#define VELTO_BUILTIN_RESOURCE(localID, name, classID) {localID, name, classID},
#include "Runtime/Files/BuiltinResourceList.inc"
#undef VELTO_BUILTIN_RESOURCE
};

// Names a lookup may ask for before the table is filled (they then still log their failure).
constexpr const char* kEarlyNames[] = {"Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
                                       "UI/UI-Default.shader", "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader"};

BuiltinResourceTable* g_Table = nullptr;
bool g_Initialized = false;

// Orders by name, then by class id, so one name can serve several classes: ("A", 10) sorts before
// ("A", 20), and both before ("B", 5). Sorting and searching must use the same order.
bool EntryLess(const BuiltinResourceEntry& a, const BuiltinResourceEntry& b) {
  int order = strcmp(a.name, b.name);
  return order != 0 ? order < 0 : a.classID < b.classID;
}

void CreateBuiltinResourceTable(void*) {
  g_Table = NewWithLabel<BuiltinResourceTable>(kMemResource);
  g_Initialized = false;
}

void DestroyBuiltinResourceTable(void*) {
  DeleteWithLabel(g_Table, kMemResource);
  g_Table = nullptr;
  g_Initialized = false;
}

StartupCallbackRegistration g_BuiltinResourceTableStartup(&CreateBuiltinResourceTable, &DestroyBuiltinResourceTable);

}  // namespace

BuiltinResourceTable::BuiltinResourceTable() = default;

void BuiltinResourceTable::Initialize() {
  m_ResourceFilePath = "Library/velto default resources";
  m_AllNamesAllowed = true;
  // Running this again also forgets what was reported, so lasting faults are logged once more.
  m_Entries.clear();
  m_ReportedNames.clear();
  m_ReportedFile = false;
  PersistentManager* manager = GetPersistentManager();
  for (const ListedResource& listed : kBuiltinResources) {
    BuiltinResourceEntry entry;
    entry.name = listed.name;
    entry.classID = listed.classID;
    entry.localID = listed.localID;
    // Without a manager the id is 0, which GetResource does not try to dereference.
    entry.instanceID = manager ? manager->InstanceIDFromPathAndLocalID(m_ResourceFilePath.c_str(), listed.localID) : 0;
    m_Entries.push_back(entry);
  }
  std::sort(m_Entries.begin(), m_Entries.end(), EntryLess);
}

int32_t BuiltinResourceTable::GetResourceInstanceID(int32_t classID, const char* name) const {
  BuiltinResourceEntry key;
  key.name = name;
  key.classID = classID;
  // lower_bound gives the first entry not below the key, which may be another resource, so class
  // and name are compared again.
  auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, EntryLess);
  return found != m_Entries.end() && found->classID == classID && strcmp(found->name, name) == 0 ? found->instanceID
                                                                                                 : 0;
}

Object* BuiltinResourceTable::GetResource(int32_t classID, const char* name) {
  if (!name) return nullptr;
  // Until Initialize has run, other names return null silently. The early ones go on to search a
  // table that is still empty.
  if (!m_AllNamesAllowed && std::none_of(std::begin(kEarlyNames), std::end(kEarlyNames),
                                         [&](const char* early) { return strcmp(early, name) == 0; }))
    return nullptr;
  int32_t instanceID = GetResourceInstanceID(classID, name);
  Object* object = instanceID ? PPtrDereference(instanceID) : nullptr;
  // The loaded object may be of a class derived from the requested one.
  if (object && IsDerivedFrom(object->GetClassID(), classID)) return object;
  ReportUnloadable(name);
  return nullptr;
}

void BuiltinResourceTable::ReportUnloadable(const char* name) {
  // Callers ask again every frame: each fault is said once.
  PersistentManager* manager = GetPersistentManager();
  const std::string path(m_ResourceFilePath.c_str());
  const std::string file = manager ? manager->ResolvePath(path) : path;
  if (!m_ReportedFile && manager && !FileExists(file.c_str())) {
    ErrorString("The default resource file '" + file + "' is missing: the built-in resources are left out.");
    m_ReportedFile = true;
  }
  if (m_ReportedNames.insert(name).second)
    ErrorString(std::string("The resource ") + name + " could not be loaded from the resource file!");
}

void BuiltinResourceTable::DestroyLoadedResources() {
  // Only live objects are looked up, so nothing is loaded just to be destroyed.
  for (const BuiltinResourceEntry& entry : m_Entries)
    if (Object* object = InstanceIDToObjectIfLive(entry.instanceID)) DestroyObject(object);
  m_Entries.clear();
  g_Initialized = false;
}

BuiltinResourceTable* GetBuiltinResourceTable() { return g_Table; }

void InitializeBuiltinResourceTable() {
  if (!g_Table) return;
  g_Table->Initialize();
  g_Initialized = true;
}

bool IsBuiltinResourceTableInitialized() { return g_Initialized; }
