#include "Runtime/Scripting/ScriptingLookup.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"

// --- the loaded assembly images ------------------------------------------------------------------
namespace {
// Written during start-up on the main thread, read afterwards.
RuntimeVector<ScriptingImagePtr>& AssemblyImages() {
  static RuntimeVector<ScriptingImagePtr>* images = new RuntimeVector<ScriptingImagePtr>();
  return *images;
}
}  // namespace

void SetScriptingAssemblyImages(const ScriptingImagePtr* images, int count) {
  AssemblyImages().assign(images, images + (count > 0 ? count : 0));
}
int GetScriptingAssemblyImageCount() { return static_cast<int>(AssemblyImages().size()); }
ScriptingImagePtr GetScriptingAssemblyImage(int index) {
  if (index < 0 || index >= GetScriptingAssemblyImageCount()) return nullptr;
  return AssemblyImages()[index];
}

ScriptingClassPtr FindClassInScriptingImages(const char* nameSpace, const char* className) {
  if (ScriptingClassPtr k = RuntimeApi::ClassFromName(RuntimeApi::GetCorlibImage(), nameSpace, className)) return k;
  for (ScriptingImagePtr image : AssemblyImages()) {
    if (!image) continue;
    if (ScriptingClassPtr k = RuntimeApi::ClassFromName(image, nameSpace, className)) return k;
  }
  return nullptr;
}

// --- classes -------------------------------------------------------------------------------------
ScriptingClassPtr FindScriptingClass(const char*, const char* nameSpace, const char* className) {
  return FindClassInScriptingImages(nameSpace, className);
}

ScriptingClassPtr FindScriptingClassOrError(const char* assemblyName, const char* nameSpace, const char* className) {
  ScriptingClassPtr k = FindScriptingClass(assemblyName, nameSpace, className);
  if (!k) {
    const std::string message = FormatString("Unable to find type [%s]%s.%s", assemblyName, nameSpace, className);
    EmitLogEntry(message.c_str(), 0, "", 42, kLogModeError, 0, 0, 0);
  }
  return k;
}

ScriptingClassPtr FindEngineScriptingClass(const char* className) {
  static const char* const kNamespaces[] = {"VeltoEngine", "VeltoEngine.Audio", "VeltoEngine.Experimental.Director"};
  for (const char* ns : kNamespaces)
    if (ScriptingClassPtr k = FindScriptingClass("VeltoEngine.dll", ns, className)) return k;
  return nullptr;
}

ScriptingClassPtr FindClassInImage(ScriptingImagePtr image, const char* nameSpace, const char* className) {
  return image ? RuntimeApi::ClassFromName(image, nameSpace, className) : nullptr;
}

// --- methods -------------------------------------------------------------------------------------
namespace {
bool PassesFilter(const ManagedMethod* m, int flags) {
  if ((flags & kScriptingMethodInstanceOnly) && m->IsStatic()) return false;
  if ((flags & kScriptingMethodStaticOnly) && !m->IsStatic()) return false;
  if ((flags & kScriptingMethodNoParameters) && m->GetParameterCount() != 0) return false;
  return true;
}
}  // namespace

ScriptingMethodPtr ScriptingClass::FindMethodWithFlags(ScriptingClassPtr klass, const char* name, int parameterCount,
                                                       int flags) {
  if (!name) return {};
  for (const ManagedClass* k = klass; k; k = k->m_Parent) {
    size_t iterator = 0;
    while (const ManagedMethod* m = RuntimeApi::ClassNextMethod(k, &iterator)) {
      if (std::strcmp(m->m_Name, name) != 0) continue;
      if (parameterCount != -1 && m->GetParameterCount() != parameterCount) continue;
      if (m->m_IsGenericDefinition) continue;
      if (PassesFilter(m, flags)) return MakeScriptingMethod(m);
    }
    if (flags & kScriptingMethodDontSearchBases) break;
  }
  return {};
}

ScriptingMethodPtr ScriptingClass::FindMethod(ScriptingClassPtr klass, const char* name, int parameterCount) {
  return FindMethodWithFlags(klass, name, parameterCount, 0);
}

ScriptingMethodPtr ScriptingClass::FindMethodByName(ScriptingClassPtr klass, const char* name, int flags) {
  if (!klass) return {};
  return FindMethodWithFlags(klass, name, -1, flags);
}

ScriptingClassPtr ScriptingClass::SkipGenericDefinitions(ScriptingClassPtr klass, ScriptingClassPtr stopClass) {
  while (klass && klass != stopClass && klass->m_IsGenericDefinition) klass = klass->m_Parent;
  return klass;
}

ScriptingMethodPtr FindScriptingMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                       const char* methodName) {
  ScriptingClassPtr k = FindScriptingClass(assemblyName, nameSpace, className);
  if (!k) return {};
  return ScriptingClass::FindMethod(k, methodName, -1);
}

ScriptingMethodPtr FindScriptingMethodOrError(const char* assemblyName, const char* nameSpace, const char* className,
                                              const char* methodName) {
  ScriptingMethodPtr m = FindScriptingMethod(assemblyName, nameSpace, className, methodName);
  if (!m) {
    const std::string message =
        FormatString("Unable to find method %s in [%s]%s.%s", methodName, assemblyName, nameSpace, className);
    EmitLogEntry(message.c_str(), 0, "", 28, kLogModeError, 0, 0, 0);
  }
  return m;
}

ScriptingMethodPtr FindScriptingMethodInHierarchy(const char* methodName, ScriptingClassPtr klass,
                                                  ScriptingClassPtr stopClass) {
  for (ScriptingClassPtr k = klass; k && k != stopClass; k = k->m_Parent) {
    ScriptingMethodPtr m = ScriptingClass::FindMethodWithFlags(k, methodName, -1, kScriptingMethodDontSearchBases);
    if (m) return m;
  }
  return {};
}

// --- the common base-library classes -------------------------------------------------------------
namespace {
CallbackList<void()> g_SetupCallbacks;
CallbackList<void()> g_CleanupCallbacks;
}  // namespace

CallbackList<void()>& GetModuleScriptingClassSetupCallbacks() { return g_SetupCallbacks; }
CallbackList<void()>& GetModuleScriptingClassCleanupCallbacks() { return g_CleanupCallbacks; }

void RegisterModuleScriptingClassCallbacks(ModuleScriptingClassCallback setup, ModuleScriptingClassCallback cleanup) {
  g_SetupCallbacks.Register(setup);
  g_CleanupCallbacks.Register(cleanup);
}

void InitializeCommonScriptingClasses(CommonScriptingClasses& r) {
  g_SetupCallbacks.Invoke();
  ScriptingClassPtr object = GetCoreScriptingClasses().object;
  r.engineImage = object ? object->m_Image : nullptr;
  const char* kCorlib = "mscorlib.dll";
  r.iEnumerator = FindScriptingClassOrError(kCorlib, "System.Collections", "IEnumerator");
  r.systemObject = FindScriptingClassOrError(kCorlib, "System", "Object");
  r.string = FindScriptingClassOrError(kCorlib, "System", "String");
  r.int32 = FindScriptingClassOrError(kCorlib, "System", "Int32");
  r.floatClass = FindScriptingClassOrError(kCorlib, "System", "Single");
  r.doubleClass = FindScriptingClassOrError(kCorlib, "System", "Double");
  r.byteClass = FindScriptingClassOrError(kCorlib, "System", "Byte");
  r.charClass = FindScriptingClassOrError(kCorlib, "System", "Char");
  r.intPtr = FindScriptingClassOrError(kCorlib, "System", "IntPtr");
  r.uInt16 = FindScriptingClassOrError(kCorlib, "System", "UInt16");
  r.uInt32 = FindScriptingClassOrError(kCorlib, "System", "UInt32");
  r.int16 = FindScriptingClassOrError(kCorlib, "System", "Int16");
  r.int64 = FindScriptingClassOrError(kCorlib, "System", "Int64");
  r.boolean = FindScriptingClassOrError(kCorlib, "System", "Boolean");
  r.multicastDelegate = FindScriptingClassOrError(kCorlib, "System", "MulticastDelegate");
  r.hashtable = FindScriptingClassOrError(kCorlib, "System.Collections", "Hashtable");
  r.arrayList = FindScriptingClassOrError(kCorlib, "System.Collections", "ArrayList");
  r.iList = FindScriptingClassOrError(kCorlib, "System.Collections", "IList");
  r.iDictionary = FindScriptingClassOrError(kCorlib, "System.Collections", "IDictionary");
  r.dateTime = FindScriptingClassOrError(kCorlib, "System", "DateTime");
  r.iEnumeratorMoveNext = FindScriptingMethodOrError(kCorlib, "System.Collections", "IEnumerator", "MoveNext");
  r.iEnumeratorGetCurrent = FindScriptingMethodOrError(kCorlib, "System.Collections", "IEnumerator", "get_Current");
  r.iDisposableDispose = FindScriptingMethodOrError(kCorlib, "System", "IDisposable", "Dispose");
  r.enumClass = FindScriptingClassOrError(kCorlib, "System", "Enum");
  r.floatSingleArray = r.floatClass ? RuntimeApi::ArrayClassOf(r.floatClass) : nullptr;
}
