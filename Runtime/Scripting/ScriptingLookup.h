#pragma once
// Finding managed classes and methods by name at run time, the record of well-known
// base-library classes, and the callback lists through which modules rebuild their own
// tables of managed classes when the assemblies are (re)loaded.

#include "Runtime/Core/Callbacks/CallbackList.h"
#include "Runtime/Scripting/ScriptingBridge.h"

// --- the loaded assembly images ------------------------------------------------------------------
// The images the class search walks after the base library, in list order. The scripting
// manager fills the list when it opens the game's assemblies; empty entries are skipped.
void SetScriptingAssemblyImages(const ScriptingImagePtr* images, int count);
int GetScriptingAssemblyImageCount();
/// The image at that index, or null.
ScriptingImagePtr GetScriptingAssemblyImage(int index);
/// The base-library image first, then each loaded assembly image; the first class of that
/// namespace and name.
ScriptingClassPtr FindClassInScriptingImages(const char* nameSpace, const char* className);

// --- classes -------------------------------------------------------------------------------------
/// The class of that namespace and name in any searched image (the assembly name takes no
/// part in the search).
ScriptingClassPtr FindScriptingClass(const char* assemblyName, const char* nameSpace, const char* className);
/// The same; a missing class logs "Unable to find type [%s]%s.%s".
ScriptingClassPtr FindScriptingClassOrError(const char* assemblyName, const char* nameSpace, const char* className);
/// The class in "VeltoEngine.dll" under VeltoEngine, VeltoEngine.Audio or
/// VeltoEngine.Experimental.Director (first hit wins).
ScriptingClassPtr FindEngineScriptingClass(const char* className);
ScriptingClassPtr FindClassInImage(ScriptingImagePtr image, const char* nameSpace, const char* className);

// --- methods -------------------------------------------------------------------------------------
/// Filter bits of the method searches.
enum ScriptingMethodFlags : int {
  kScriptingMethodInstanceOnly = 1,  // rejects static methods
  kScriptingMethodStaticOnly = 2,    // rejects instance methods
  kScriptingMethodNoParameters = 4,  // rejects methods that take parameters
  kScriptingMethodDontSearchBases = 8,
};

// ScriptingClass::FindMethodWithFlags, FindMethod, FindMethodByName and
// SkipGenericDefinitions are declared with the class operations (ScriptingBridge.h).

/// FindScriptingClass, then FindMethod with any count; nothing is logged.
ScriptingMethodPtr FindScriptingMethod(const char* assemblyName, const char* nameSpace, const char* className,
                                       const char* methodName);
/// The same; a missing method (or class) logs "Unable to find method %s in [%s]%s.%s".
ScriptingMethodPtr FindScriptingMethodOrError(const char* assemblyName, const char* nameSpace, const char* className,
                                              const char* methodName);
/// The class's own methods, then each base's, up to (not including) the stop class.
ScriptingMethodPtr FindScriptingMethodInHierarchy(const char* methodName, ScriptingClassPtr klass,
                                                  ScriptingClassPtr stopClass);

// --- the common base-library classes -------------------------------------------------------------
struct CommonScriptingClasses {
  ScriptingImagePtr engineImage = nullptr;
  ScriptingClassPtr enumClass = nullptr;
  ScriptingClassPtr iEnumerator = nullptr;
  ScriptingClassPtr systemObject = nullptr;
  ScriptingClassPtr intPtr = nullptr;
  ScriptingClassPtr uInt16 = nullptr;
  ScriptingClassPtr uInt32 = nullptr;
  ScriptingClassPtr int16 = nullptr;
  ScriptingClassPtr int64 = nullptr;
  ScriptingClassPtr boolean = nullptr;
  ScriptingClassPtr multicastDelegate = nullptr;
  ScriptingClassPtr hashtable = nullptr;
  ScriptingClassPtr arrayList = nullptr;
  ScriptingClassPtr dateTime = nullptr;
  ScriptingClassPtr iDictionary = nullptr;
  ScriptingClassPtr iList = nullptr;
  ScriptingClassPtr byteClass = nullptr;
  ScriptingClassPtr charClass = nullptr;
  ScriptingClassPtr int32 = nullptr;
  ScriptingClassPtr string = nullptr;
  ScriptingClassPtr floatClass = nullptr;
  ScriptingClassPtr floatSingleArray = nullptr;
  ScriptingClassPtr doubleClass = nullptr;
  ScriptingMethodPtr iEnumeratorMoveNext;
  ScriptingMethodPtr iEnumeratorGetCurrent;
  ScriptingMethodPtr iDisposableDispose;
};

using ModuleScriptingClassCallback = void (*)();
CallbackList<void()>& GetModuleScriptingClassSetupCallbacks();
CallbackList<void()>& GetModuleScriptingClassCleanupCallbacks();
/// Appends the set-up and tear-down functions of a module's class table.
void RegisterModuleScriptingClassCallbacks(ModuleScriptingClassCallback setup, ModuleScriptingClassCallback cleanup);
/// Runs every set-up callback in order, then fills the record.
void InitializeCommonScriptingClasses(CommonScriptingClasses& record);
