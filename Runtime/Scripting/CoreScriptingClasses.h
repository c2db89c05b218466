#pragma once
// The engine assembly's classes and methods that native code calls, looked up by name once
// and kept in named slots (entries in CoreScriptingClassList.inc). Users test an entry
// before calling through it: a missing class or method leaves it null. Names are found with
// FindScriptingClass (ScriptingLookup.h): the base library first, then the loaded assembly
// images in order.

#include "Runtime/Scripting/ScriptingTypes.h"

struct CoreScriptingClasses {
#define VELTO_CORE_CLASS(field, nameSpace, className, report) ScriptingClassPtr field;
#define VELTO_CORE_METHOD(field, nameSpace, className, methodName, report) ScriptingMethodPtr field;
#include "Runtime/Scripting/CoreScriptingClassList.inc"
#undef VELTO_CORE_CLASS
#undef VELTO_CORE_METHOD
};

/// The current table; the first call builds it and registers its rebuild with the module
/// class-table callbacks.
const CoreScriptingClasses& GetCoreScriptingClasses();
/// Builds a fresh table and makes it the current one at once.
void BuildCoreScriptingClasses();
/// Frees the current table; the next GetCoreScriptingClasses builds anew.
void FreeCoreScriptingClasses();
