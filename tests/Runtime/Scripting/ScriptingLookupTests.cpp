/*
 * Checks how methods and classes are found by name, and the tables that keep the results. Method
 * searches start at the given class and climb to its bases, narrowed by parameter count, flags or
 * a stop class. Class searches come in a silent form and a form that logs what is missing. The
 * last case fills the common table, then rebuilds the core one under a log capture and compares
 * the messages with the list the table is made from.
 */
#include <gtest/gtest.h>

#include "Managed/Engine/Math/Color.h"
#include "Managed/Engine/Math/Vector.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "tests/Runtime/Scripting/LookupClasses.h"
#include "tests/Runtime/Scripting/Turret.h"
#include "tests/TestSupport/LogCapture.h"

using namespace LookupCases;

TEST(ScriptingLookup, MethodSearchWalksTheHierarchyWithFilters) {
  ScriptingClassPtr derived = ClassOf<Derived>();
  // Derived has a Pick with two parameters, which does not hide the one with a single parameter in
  // Base: a wrong count sends the search on to the base class.
  EXPECT_EQ(ScriptingMethod::GetClass(ScriptingClass::FindMethod(derived, "Pick", 1)), ClassOf<Base>());
  EXPECT_EQ(ScriptingMethod::GetClass(ScriptingClass::FindMethod(derived, "Pick", 2)), derived);
  EXPECT_TRUE(ScriptingClass::FindMethodWithFlags(derived, "Pick", 1, kScriptingMethodDontSearchBases).IsNull());
  // Overloads of one arity: the first the runtime lists.
  ScriptingMethodPtr over = ScriptingClass::FindMethod(derived, "Over", 1);
  // The parameter type shows which overload was chosen: the one that takes an int32.
  EXPECT_EQ(ScriptingType::GetKind(ScriptingMethod::GetParameterType(over, 0)), kManagedTypeI4);
  // The open generic definition is skipped.
  ScriptingMethodPtr generic = ScriptingClass::FindMethod(derived, "Generic", -1);
  EXPECT_EQ(ScriptingMethod::GetParameterCount(generic), 0);
  EXPECT_TRUE(ScriptingClass::FindMethodWithFlags(derived, "Static", -1, kScriptingMethodInstanceOnly).IsNull());
  EXPECT_FALSE(ScriptingClass::FindMethodWithFlags(derived, "Static", -1, kScriptingMethodStaticOnly).IsNull());
  // The flag still filters when the count is -1, and both forms of Pick take parameters.
  EXPECT_TRUE(ScriptingClass::FindMethodWithFlags(derived, "Pick", -1, kScriptingMethodNoParameters).IsNull());
  EXPECT_TRUE(ScriptingClass::FindMethodByName(nullptr, "Pick", 0).IsNull());
  // The stop class ends the walk before it is searched.
  EXPECT_EQ(ScriptingMethod::GetClass(FindScriptingMethodInHierarchy("Same", derived, ClassOf<Base>())), derived);
  EXPECT_TRUE(FindScriptingMethodInHierarchy("Static", derived, ClassOf<Base>()).IsNull());
  // With no stop class the walk goes past Derived and reaches Static in its bases.
  EXPECT_FALSE(FindScriptingMethodInHierarchy("Static", derived, nullptr).IsNull());
}

TEST(ScriptingLookup, ClassesByNameAndTheirErrorReports) {
  EXPECT_EQ(FindScriptingClass("Wrong.dll", "LookupCases", "Derived"), ClassOf<Derived>())
      << "the assembly name takes no part in the search";
  EXPECT_EQ(FindScriptingClass("", "System", "String"), ClassOf<ManagedString>()) << "the base library first";
  EXPECT_EQ(FindEngineScriptingClass("Object"), ClassOf<VeltoEngine::Object>());
  LogCapture log;
  EXPECT_EQ(FindScriptingClass("Game.dll", "Nowhere", "Thing"), nullptr);
  EXPECT_FALSE(log.Contains("Unable to find")) << "the plain search logs nothing";
  EXPECT_EQ(FindScriptingClassOrError("Game.dll", "Nowhere", "Thing"), nullptr);
  EXPECT_TRUE(log.Contains("Unable to find type [Game.dll]Nowhere.Thing")) << log.Text();
  // When the class itself is missing, the message still names the method along with the class.
  EXPECT_TRUE(FindScriptingMethodOrError("Game.dll", "Nowhere", "Thing", "Run").IsNull());
  EXPECT_TRUE(log.Contains("Unable to find method Run in [Game.dll]Nowhere.Thing")) << log.Text();
}

TEST(ScriptingLookup, CommonClassesAndTheCoreTable) {
  CommonScriptingClasses common;
  InitializeCommonScriptingClasses(common);
  EXPECT_EQ(common.string, ClassOf<ManagedString>());
  EXPECT_EQ(common.int32, ClassOf<int32_t>());
  EXPECT_EQ(common.floatSingleArray, RuntimeApi::ArrayClassOf(ClassOf<float>()));
  EXPECT_FALSE(common.iEnumeratorMoveNext.IsNull());
  EXPECT_FALSE(common.iDisposableDispose.IsNull());
  EXPECT_EQ(common.engineImage, RuntimeApi::OpenAssembly("VeltoEngine.dll"));

  // This reference is taken before the rebuild and used after it, so the rebuild has to fill the
  // same table in place.
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  EXPECT_EQ(core.object, ClassOf<VeltoEngine::Object>());
  EXPECT_EQ(core.color, ClassOf<VeltoEngine::Color>());
  EXPECT_EQ(core.vector2, ClassOf<VeltoEngine::Vector2>());
  EXPECT_FALSE(core.stackTraceUtilityExtractStackTrace.IsNull());
  // A rebuild reports what is missing: a stripped class is silent, a reported one named; a
  // class that is there is not named.
  LogCapture log;
  BuildCoreScriptingClasses();
  struct Entry {
    const char* nameSpace;
    const char* name;
    bool report;
  };
  // The list is included with its macros defined for this use: a class line becomes one entry and
  // a method line becomes nothing. The array thus follows the list without a second copy to
  // maintain.
  const Entry entries[] = {
#define VELTO_CORE_CLASS(field, nameSpace, name, report) {nameSpace, name, report},
#define VELTO_CORE_METHOD(field, nameSpace, name, method, report)
#include "Runtime/Scripting/CoreScriptingClassList.inc"
#undef VELTO_CORE_CLASS
#undef VELTO_CORE_METHOD
  };
  for (const Entry& entry : entries) {
    const std::string line = std::string("Unable to find type [VeltoEngine.dll]") + entry.nameSpace + "." + entry.name;
    // The plain search logs nothing, so asking here does not disturb the captured text.
    const bool missing = FindScriptingClass("VeltoEngine.dll", entry.nameSpace, entry.name) == nullptr;
    // The name has to be followed by a newline or a space. Otherwise a report on a longer name
    // that begins with this one would count as a match. A message is expected exactly when the
    // class is missing and its entry asks for a report.
    EXPECT_EQ(log.Contains(line + "\n") || log.Contains(line + " "), missing && entry.report) << line;
  }
  EXPECT_FALSE(log.Contains("VeltoEngine.SendMouseEvents")) << "both of its methods exist";
  EXPECT_FALSE(core.sendMouseEventsDoSendMouseEvents.IsNull());
  EXPECT_FALSE(core.sendMouseEventsSetMouseMoved.IsNull());
  EXPECT_EQ(&GetCoreScriptingClasses(), &GetCoreScriptingClasses());
}
