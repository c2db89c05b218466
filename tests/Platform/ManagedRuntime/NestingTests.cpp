// Nested classes and generic methods written in descriptions: their records, their names
// from C++ and by lookup, and the start-up check over a nested class's fields.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/Platform/ManagedRuntime/NestingClasses.h"

using namespace TestGame;

TEST(NestedClasses, RecordsNameTheirDeclaringClassAndVisibility) {
  ManagedImage* image = ClassOf<Roster>()->m_Image;
  struct Case {
    const char* lookup;
    ManagedClass* expected;
    uint32_t visibility;
  };
  const Case cases[] = {
      {"Roster/Slot", ClassOf<Roster::Slot>(), kTypeAttrNestedPublic},
      {"Roster/Walker", ClassOf<Roster::Walker>(), kTypeAttrNestedPrivate},
      {"Roster+Walker/Mark", ClassOf<Roster::Walker::Mark>(), kTypeAttrNestedPublic},
      {"Roster/Drill", ClassOf<Roster::Drill>(), kTypeAttrNestedFamily},
      {"Roster/Rank", ClassOf<Roster::Rank>(), kTypeAttrNestedPublic},
      {"Roster/Changed", ClassOf<Roster::Changed>(), kTypeAttrNestedPublic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookup);
    EXPECT_EQ(RuntimeApi::ClassFromName(image, "TestGame", c.lookup), c.expected);
    EXPECT_EQ(c.expected->m_Flags & kTypeAttrVisibilityMask, c.visibility);
    EXPECT_NE(c.expected->m_DeclaringType, nullptr);
  }
  EXPECT_EQ(ClassOf<Roster::Walker::Mark>()->m_DeclaringType, ClassOf<Roster::Walker>());
  EXPECT_EQ(ClassOf<Roster::Slot>()->m_DeclaringType, ClassOf<Roster>());
  EXPECT_EQ(RuntimeApi::GetClassFullName(ClassOf<Roster::Walker::Mark>()), "TestGame.Roster+Walker+Mark");
  // A nested class is not found by its short name at the top level.
  EXPECT_EQ(RuntimeApi::ClassFromName(image, "TestGame", "Walker"), nullptr);
  EXPECT_EQ(RuntimeApi::ClassFromName(image, "TestGame", "Roster/Walker/Nothing"), nullptr);
  EXPECT_EQ(RuntimeApi::ClassFromName(image, "TestGame", "Roster/Nothing/Mark"), nullptr);
  EXPECT_TRUE(ClassOf<Roster::Changed>()->m_IsDelegate);
  EXPECT_TRUE(ClassOf<Roster::Rank>()->m_IsEnum);
}

TEST(NestedClasses, HoldAndAreHeldLikeTopLevelOnes) {
  // The nested struct lies in its holder by value, with its fields tiled as described.
  const ManagedField* first = RuntimeApi::ClassGetFieldFromName(ClassOf<Roster>(), "first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_Type->m_Class, ClassOf<Roster::Slot>());
  EXPECT_TRUE(ClassOf<Roster::Slot>()->m_HasReferences);
  EXPECT_EQ(RuntimeApi::ClassGetFieldFromName(ClassOf<Barracks>(), "drill")->m_Type->m_Class,
            ClassOf<Roster::FastDrill>());
  // A nested class's inline bodies read its declaring class's fields; virtuals dispatch.
  auto* roster = RuntimeApi::New<Roster>();
  roster->count = 2;
  System::Collections::IEnumerator* walker = roster->GetEnumerator();
  EXPECT_EQ(reinterpret_cast<ManagedObject*>(walker)->m_Class, ClassOf<Roster::Walker>());
  EXPECT_TRUE(walker->MoveNext());
  EXPECT_TRUE(walker->MoveNext());
  EXPECT_FALSE(walker->MoveNext());
  Roster::Drill* drill = RuntimeApi::New<Roster::FastDrill>();
  EXPECT_EQ(drill->Pace(), 3);
  EXPECT_EQ(ClassOf<Roster::FastDrill>()->m_Parent, ClassOf<Roster::Drill>());
}

TEST(GenericMethods, AreMemberTemplatesRecordedAsDefinitions) {
  // C++ callers instantiate them for any argument.
  auto* roster = RuntimeApi::New<Roster>();
  auto* numbers = ManagedArrayOf<int32_t>::New(2);
  numbers->Data()[0] = 7;
  EXPECT_EQ(roster->FirstOf<int32_t>(numbers), 7);
  EXPECT_EQ((Roster::CountOf<int32_t, ManagedString*>(numbers, nullptr)), 2);
  EXPECT_EQ(roster->Pick<Roster*>(roster), roster);
  EXPECT_EQ(roster->Pick<Roster*>(MakeManagedString("x")), nullptr);
  // The records: definitions with their type-parameter counts, skipped by overload lookups
  // that want a plain method; a non-generic overload of the same name is its own record.
  struct Case {
    const char* name;
    int parameters;
    int typeParameters;
  };
  const Case cases[] = {{"FirstOf", 1, 1}, {"CountOf", 2, 2}, {"CountOf", 1, 0}, {"Pick", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ManagedMethod* m = RuntimeApi::ClassGetMethodFromName(ClassOf<Roster>(), c.name, c.parameters);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_IsGenericDefinition, c.typeParameters > 0);
    EXPECT_EQ(m->m_GenericParameterCount, c.typeParameters);
  }
  // The shared form runs over the constraint (System.Object without one).
  const ManagedMethod* pick = RuntimeApi::ClassGetMethodFromName(ClassOf<Roster>(), "Pick", 1);
  EXPECT_EQ(pick->m_ReturnType->m_Class, ClassOf<Roster>());
  void* arguments[] = {roster};
  ManagedObject* exception = nullptr;
  EXPECT_EQ(RuntimeInvoke(pick, roster, arguments, &exception), roster);
  EXPECT_EQ(exception, nullptr);
  const ManagedMethod* firstOf = RuntimeApi::ClassGetMethodFromName(ClassOf<Roster>(), "FirstOf", 1);
  EXPECT_EQ(firstOf->m_Parameters[0].m_Type->m_Class, RuntimeApi::ArrayClassOf(ClassOf<ManagedObject>()));
}
