/*
 * Checks what the reflection objects for Gadget report and do. Field and property objects come
 * from the type object by name, parameter objects from a method's record, and their answers are
 * compared with tables of expected rows. Values travel boxed, so the tests set a member one way,
 * by reflection or in C++, and read it back to see that both reach the same storage. Tests that
 * need an instance make their own Gadget, but the static s_Scale belongs to the process and keeps
 * what a test writes to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/Reflection.h"
#include "tests/Platform/ManagedRuntime/ReflectionClasses.h"
#include "tests/TestSupport/ManagedExpect.h"

using namespace Reflected;
using System::Reflection::FieldInfo;
using System::Reflection::ParameterInfo;
using System::Reflection::PropertyInfo;

namespace {
ManagedTypeObject* GadgetType() { return RuntimeApi::GetTypeObject(ClassOf<Gadget>()); }
// Asks the type object anew on each call, so comparing two results shows whether the same object
// comes back. An unknown name gives null, and most callers here dereference the result at once, so
// pass them names that Gadget has.
FieldInfo* Field(const char* name) { return GadgetType()->GetField(MakeManagedString(name)); }
std::string Text(ManagedString* s) { return RuntimeApi::StringToUTF8(s); }
// The class of the box is taken from T, and the type checks on writes go by that class. Spell T
// out where the literal's own type might not be the one meant; Boxed(1.0f) deduces float, which
// the refused writes below depend on.
template <class T>
ManagedObject* Boxed(T value) {
  return RuntimeApi::Box(ClassOf<T>(), &value);
}
}  // namespace

TEST(ReflectionObjects, FieldInfoDescribesTheFieldRecord) {
  struct Row {
    const char* name;
    ManagedClass* type;
    bool isPublic, isStatic, notSerialized;
  };
  // The rows differ so that each flag is seen both set and clear: label is the one private field,
  // tag the one not serialized and s_Scale the one static. Private is expected to be the exact
  // opposite of public.
  const Row rows[] = {
      {"count", ClassOf<int32_t>(), true, false, false},       {"label", ClassOf<ManagedString>(), false, false, false},
      {"spot", ClassOf<TestGame::Vec2>(), true, false, false}, {"tag", ClassOf<ManagedObject>(), true, false, true},
      {"s_Scale", ClassOf<float>(), true, true, false},
  };
  for (const Row& row : rows) {
    FieldInfo* f = Field(row.name);
    ASSERT_NE(f, nullptr) << row.name;
    EXPECT_EQ(Text(f->get_Name()), row.name);
    EXPECT_EQ(RuntimeApi::TypeObjectGetClass(f->get_FieldType()), row.type) << row.name;
    EXPECT_EQ(RuntimeApi::TypeObjectGetClass(f->get_DeclaringType()), ClassOf<Gadget>());
    EXPECT_EQ(f->get_IsPublic(), row.isPublic) << row.name;
    EXPECT_EQ(f->get_IsPrivate(), !row.isPublic) << row.name;
    EXPECT_EQ(f->get_IsStatic(), row.isStatic) << row.name;
    EXPECT_EQ(f->get_IsNotSerialized(), row.notSerialized) << row.name;
    EXPECT_EQ(f, Field(row.name)) << "one object per field";
  }
  EXPECT_EQ(Field("missing"), nullptr);
  // Public fields only, the static one included.
  std::vector<std::string> names;
  // The comparison covers order as well as content. The private label drops out from between count
  // and spot, and the static s_Scale comes last.
  ManagedArrayOf<FieldInfo*>* fields = GadgetType()->GetFields();
  for (int32_t i = 0; i < fields->Length(); ++i) names.push_back(Text(fields->Data()[i]->get_Name()));
  EXPECT_EQ(names, (std::vector<std::string>{"count", "spot", "tag", "s_Scale"}));
}

TEST(ReflectionObjects, FieldValuesAreReadAndWrittenWithTypeChecks) {
  auto* g = RuntimeApi::New<Gadget>();
  Field("count")->SetValue(g, Boxed<int32_t>(7));
  EXPECT_EQ(g->count, 7);
  EXPECT_EQ(*UnboxedValue<int32_t>(Field("count")->GetValue(g)), 7);
  Field("label")->SetValue(g, MakeManagedString("lamp"));
  EXPECT_EQ(Text(g->label), "lamp");
  TestGame::Vec2 spot{1.5f, -2.0f};
  Field("spot")->SetValue(g, Boxed(spot));
  EXPECT_FLOAT_EQ(g->spot.y, -2.0f);
  EXPECT_FLOAT_EQ(UnboxedValue<TestGame::Vec2>(Field("spot")->GetValue(g))->x, 1.5f);
  // The earlier write left x at 1.5, so reading 0 shows that null was stored as a zeroed struct
  // and not ignored.
  Field("spot")->SetValue(g, nullptr);
  EXPECT_FLOAT_EQ(g->spot.x, 0.0f) << "null clears a value-type field";
  // A static field has no target, so null is passed for it here, while the same null is refused
  // below for the instance field count.
  Field("s_Scale")->SetValue(nullptr, Boxed(2.5f));
  EXPECT_FLOAT_EQ(Gadget::s_Scale, 2.5f);
  EXPECT_FLOAT_EQ(*UnboxedValue<float>(Field("s_Scale")->GetValue(nullptr)), 2.5f);

  struct Bad {
    const char* what;
    FieldInfo* field;
    ManagedObject* target;
    ManagedObject* value;
  };
  // Each row breaks one rule, either the value's class against the field's or the target against
  // the declaring class. Lookups and boxing happen while the table is built, outside the raising
  // check, so an exception counted below can come only from SetValue.
  const Bad bad[] = {
      {"an int into a string field", Field("label"), g, Boxed<int32_t>(1)},
      {"a float into an int field", Field("count"), g, Boxed(1.0f)},
      {"a string into an int field", Field("count"), g, MakeManagedString("1")},
      {"no target for an instance field", Field("count"), nullptr, Boxed<int32_t>(1)},
      {"a target of another class", Field("count"), MakeManagedString("x"), Boxed<int32_t>(1)},
  };
  for (const Bad& b : bad)
    EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { b.field->SetValue(b.target, b.value); })) << b.what;
  // The refused values for count were all some form of 1, so anything but the 7 written at the top
  // would mean that a write took effect before or despite its check.
  EXPECT_EQ(g->count, 7) << "refused writes change nothing";
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { Field("count")->GetValue(MakeManagedString("x")); }));
}

TEST(ReflectionObjects, FieldAttributesAreEachTheirOwnInstance) {
  FieldInfo* tag = Field("tag");
  ManagedArrayOf<ManagedObject*>* attributes = tag->GetCustomAttributes(true);
  ASSERT_EQ(attributes->Length(), 2);
  // Both attributes have the same class, so their levels tell them apart. The expected 2 then 5
  // also fixes their order.
  std::vector<int32_t> levels;
  for (int32_t i = 0; i < attributes->Length(); ++i)
    levels.push_back(ManagedCastChecked<TestGame::MarkerAttribute>(attributes->Data()[i])->level);
  EXPECT_EQ(levels, (std::vector<int32_t>{2, 5}));
  // Compares the attribute and not the array: a second call, even with the other flag, must hand
  // out the same instance.
  EXPECT_EQ(tag->GetCustomAttributes(false)->Data()[1], attributes->Data()[1]) << "created once";
  EXPECT_TRUE(tag->IsDefined(RuntimeApi::GetTypeObject(ClassOf<TestGame::MarkerAttribute>()), true));
  EXPECT_FALSE(Field("count")->IsDefined(RuntimeApi::GetTypeObject(ClassOf<TestGame::MarkerAttribute>()), true));
  // A field without attributes gives an empty array and not null, so callers can loop over it
  // unchecked.
  EXPECT_EQ(Field("count")->GetCustomAttributes(true)->Length(), 0);
}

TEST(ReflectionObjects, PropertyInfoReadsAndWritesThroughItsAccessors) {
  auto* g = RuntimeApi::New<Gadget>();
  PropertyInfo* doubled = GadgetType()->GetProperty(MakeManagedString("doubled"));
  PropertyInfo* title = GadgetType()->GetProperty(MakeManagedString("title"));
  ASSERT_NE(doubled, nullptr);
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(doubled->get_CanRead() && doubled->get_CanWrite());
  EXPECT_TRUE(title->get_CanRead());
  EXPECT_FALSE(title->get_CanWrite());
  EXPECT_EQ(RuntimeApi::TypeObjectGetClass(doubled->get_PropertyType()), ClassOf<int32_t>());
  EXPECT_EQ(RuntimeApi::TypeObjectGetClass(title->get_PropertyType()), ClassOf<ManagedString>());
  // Writing 10 must leave count at 5 and reading must give 10 again, which shows that the
  // accessors' own arithmetic ran in both directions. The last argument is for index values, and
  // this property takes none.
  doubled->SetValue(g, Boxed<int32_t>(10), nullptr);
  EXPECT_EQ(g->count, 5);
  EXPECT_EQ(*UnboxedValue<int32_t>(doubled->GetValue(g, nullptr)), 10);
  EXPECT_EQ(Text(doubled->GetGetMethod()->get_Name()), "get_doubled");
  EXPECT_EQ(title->GetSetMethod(), nullptr);
  // The string offered to title has the right type, so the missing setter is the only reason to
  // refuse it. The next check is the reverse: doubled has a setter, but the value has the wrong
  // class.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { title->SetValue(g, MakeManagedString("t"), nullptr); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { doubled->SetValue(g, MakeManagedString("t"), nullptr); }));
  ManagedArrayOf<PropertyInfo*>* all = GadgetType()->GetProperties();
  ASSERT_EQ(all->Length(), 2);
  EXPECT_EQ(all->Data()[0], doubled);
  EXPECT_EQ(GadgetType()->GetProperty(MakeManagedString("nothing")), nullptr);
}

TEST(ReflectionObjects, ParametersCarryTheirInAndOutFlags) {
  ManagedMethodInfo* exchange = GetMethodInfo(RuntimeApi::ClassGetMethodFromName(ClassOf<Gadget>(), "Exchange", 4));
  ASSERT_NE(exchange, nullptr);
  ManagedArrayOf<ParameterInfo*>* parameters = exchange->GetParameters();
  ASSERT_EQ(parameters->Length(), 4);
  struct Row {
    const char* name;
    bool in, out;
    int32_t attributes;
  };
  // The last column is the flags word behind the two booleans: 1 for in alone, 2 for out alone.
  // The parameter called both is expected to carry neither flag, so its word is 0 like that of
  // plain.
  const Row rows[] = {
      {"plain", false, false, 0}, {"both", false, false, 0}, {"result", false, true, 2}, {"seen", true, false, 1}};
  for (int32_t i = 0; i < 4; ++i) {
    ParameterInfo* p = parameters->Data()[i];
    EXPECT_EQ(Text(p->get_Name()), rows[i].name);
    EXPECT_EQ(p->get_Position(), i);
    EXPECT_EQ(p->get_IsIn(), rows[i].in) << rows[i].name;
    EXPECT_EQ(p->get_IsOut(), rows[i].out) << rows[i].name;
    EXPECT_EQ(p->get_Attributes(), rows[i].attributes) << rows[i].name;
    EXPECT_FALSE(p->get_IsOptional());
    EXPECT_EQ(p->get_Member(), exchange);
  }
  // Index 2 is result, the out parameter; its type object must lead to the string class itself.
  EXPECT_EQ(RuntimeApi::TypeObjectGetClass(parameters->Data()[2]->get_ParameterType()), ClassOf<ManagedString>());
}
