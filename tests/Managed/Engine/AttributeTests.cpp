/*
 * Checks attributes from two sides: queries that read the recorded data of fields and classes, and
 * GetAttribute, which hands out an attribute instance. The tests find a field or class of the
 * sample types, compare its marks, names and arguments with the record, and then check that the
 * instance carries matching values. The two can differ: a record holds only the arguments that
 * were written, while the instance also has what its constructor fills in.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/Engine/Attributes.h"
#include "Managed/Engine/Serialization/FormerlySerializedAs.h"
#include "Platform/ManagedRuntime/AttributeQueries.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "tests/Managed/Engine/AttributeTestClasses.h"

using namespace AttributeTests;

namespace {

// Returns the runtime's own field record by const reference, not a copy; tests that pass its
// attributes on to GetAttribute cast the const away.
const ManagedField& FieldOf(ManagedClass* klass, const char* name) {
  const ManagedField* f = RuntimeApi::ClassGetFieldFromName(klass, name);
  EXPECT_NE(f, nullptr) << name;
  return *f;
}

// Copies the C strings into std::string, so that comparing lists compares text and not pointers.
std::vector<std::string> Texts(const RuntimeVector<const char*>& texts) { return {texts.begin(), texts.end()}; }

}  // namespace

TEST(EngineAttributes, SerializationMarksOfFieldsAreReadFromTheRecords) {
  ManagedClass* k = ClassOf<Settings>();
  struct Row {
    const char* field;
    bool serializeField, hidden, nonSerialized;
  };
  // The marks are independent of each other and of the field's name: "hidden" is only marked for
  // serialization, while "tucked" carries both that mark and the inspector one.
  const Row rows[] = {
      {"publicValue", false, false, false}, {"hidden", true, false, false},  {"tucked", true, true, false},
      {"speed", false, false, false},       {"scratch", false, false, true}, {"plain", false, false, false},
  };
  for (const Row& row : rows) {
    const ManagedField& f = FieldOf(k, row.field);
    EXPECT_EQ(IsFieldMarkedSerializeField(f), row.serializeField) << row.field;
    EXPECT_EQ(IsFieldHiddenInInspector(f), row.hidden) << row.field;
    EXPECT_EQ(IsFieldNonSerialized(f), row.nonSerialized) << row.field;
  }
  // The two class questions are separate as well: Settings is serializable without exposing
  // private fields, and OpenBook is the reverse.
  EXPECT_TRUE(IsClassSerializable(k));
  EXPECT_FALSE(IsClassSerializable(ClassOf<OpenBook>()));
  EXPECT_TRUE(ClassSerializesPrivateFields(ClassOf<OpenBook>()));
  EXPECT_FALSE(ClassSerializesPrivateFields(k));
}

TEST(EngineAttributes, FormerNamesComeInDeclarationOrderAndAnswerForTheField) {
  const ManagedField& speed = FieldOf(ClassOf<Settings>(), "speed");
  EXPECT_EQ(Texts(GetFieldFormerNames(speed)), (std::vector<std::string>{"oldSpeed", "speedV1"}));
  // The current name counts along with both former ones.
  for (const char* name : {"speed", "oldSpeed", "speedV1"}) EXPECT_TRUE(FieldAnswersToSerializedName(speed, name));
  // Matching is exact: "Speed" fails on case alone, the empty name matches nothing, and "hidden"
  // belongs to another field.
  for (const char* name : {"Speed", "", "hidden"}) EXPECT_FALSE(FieldAnswersToSerializedName(speed, name)) << name;
  // A null name is answered with false, so callers needn't check for it first.
  EXPECT_FALSE(FieldAnswersToSerializedName(speed, nullptr));
  EXPECT_TRUE(GetFieldFormerNames(FieldOf(ClassOf<Settings>(), "hidden")).empty());

  // The instance the reflection API hands out holds the same name.
  auto* former = static_cast<VeltoEngine::Serialization::FormerlySerializedAsAttribute*>(
      RuntimeApi::GetAttribute(const_cast<ManagedField&>(speed).m_Attributes,
                               ClassOf<VeltoEngine::Serialization::FormerlySerializedAsAttribute>()));
  ASSERT_NE(former, nullptr);
  // The field has two former names, and asking for one instance yields the first declared.
  EXPECT_EQ(RuntimeApi::StringToUTF8(former->get_oldName()), "oldSpeed");
}

TEST(EngineAttributes, ConstructorArgumentsAreRecordedAndReachTheInstance) {
  ManagedClass* k = ClassOf<Settings>();
  ManagedField& spaced = const_cast<ManagedField&>(FieldOf(k, "spaced"));
  ManagedField& interactable = const_cast<ManagedField&>(FieldOf(k, "interactable"));
  ManagedField& placed = const_cast<ManagedField&>(FieldOf(k, "placed"));
  ManagedField& notes = const_cast<ManagedField&>(FieldOf(k, "notes"));

  // Default constructor: no arguments recorded, the constructor's own value on the instance.
  auto* space = static_cast<VeltoEngine::InspectorSpaceAttribute*>(
      RuntimeApi::GetAttribute(spaced.m_Attributes, ClassOf<VeltoEngine::InspectorSpaceAttribute>()));
  ASSERT_NE(space, nullptr);
  EXPECT_FLOAT_EQ(space->height, 8.0f);
  const ManagedAttribute* range = FindAttributeNamed(spaced.m_Attributes, {"VeltoEngine", "ValueRangeAttribute"});
  ASSERT_NE(range, nullptr);
  // Argument 1 can exist only if argument 0 does, so this one check covers the reads of both
  // below.
  ASSERT_NE(GetAttributeArgument(*range, 1), nullptr);
  EXPECT_EQ(GetAttributeArgument(*range, 0)->m_Kind, kAttributeArgumentReal);
  EXPECT_DOUBLE_EQ(GetAttributeArgument(*range, 0)->m_Real, 0.0);
  EXPECT_DOUBLE_EQ(GetAttributeArgument(*range, 1)->m_Real, 2.5);
  // An index past the last argument gives null, which is how a caller can tell that two were
  // recorded.
  EXPECT_EQ(GetAttributeArgument(*range, 2), nullptr);

  auto* spaced6 = static_cast<VeltoEngine::InspectorSpaceAttribute*>(
      RuntimeApi::GetAttribute(interactable.m_Attributes, ClassOf<VeltoEngine::InspectorSpaceAttribute>()));
  ASSERT_NE(spaced6, nullptr);
  // The same attribute type with a height given: 6 replaces the 8 that the default constructor
  // sets.
  EXPECT_FLOAT_EQ(spaced6->height, 6.0f);
  const ManagedAttribute* hover =
      FindAttributeNamed(interactable.m_Attributes, {"VeltoEngine", "FieldDisplayAttribute"});
  ASSERT_NE(hover, nullptr) << "a subclass answers for its base";
  // The lookup went by the base's name but returns the subclass's record, so argument 0 is the
  // text written on the subclass.
  EXPECT_STREQ(GetAttributeArgument(*hover, 0)->m_Text, "Can the Selectable be interacted with?");

  // An enum constant and a named string argument holding a comma.
  const ManagedAttribute* placement = FindAttributeNamed(placed.m_Attributes, {"AttributeTests", "PlacementAttribute"});
  ASSERT_NE(placement, nullptr);
  // An enum argument keeps both forms, the number 5 and the constant's name "Right", so a reader
  // of the record doesn't need the enum type.
  EXPECT_EQ(GetAttributeArgument(*placement, 0)->m_Kind, kAttributeArgumentEnum);
  EXPECT_EQ(GetAttributeArgument(*placement, 0)->m_Integer, 5);
  EXPECT_STREQ(GetAttributeArgument(*placement, 0)->m_Text, "Right");
  ASSERT_NE(GetAttributeNamedArgument(*placement, "label"), nullptr);
  EXPECT_STREQ(GetAttributeNamedArgument(*placement, "label")->m_Text, "edge, right");
  // Positional and named arguments are looked up separately: the placement is recorded at index 0,
  // so asking for it by name finds nothing.
  EXPECT_EQ(GetAttributeNamedArgument(*placement, "placement"), nullptr);
  auto* p =
      static_cast<PlacementAttribute*>(RuntimeApi::GetAttribute(placed.m_Attributes, ClassOf<PlacementAttribute>()));
  ASSERT_NE(p, nullptr);
  // On the instance both kinds of argument end up as ordinary members, and the label is still one
  // text, not split at its comma.
  EXPECT_EQ(p->placement, Placement::Right);
  EXPECT_EQ(RuntimeApi::StringToUTF8(p->label), "edge, right");

  auto* lines = static_cast<VeltoEngine::MultiLineTextAttribute*>(
      RuntimeApi::GetAttribute(notes.m_Attributes, ClassOf<VeltoEngine::MultiLineTextAttribute>()));
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->minLines, 3);
  EXPECT_EQ(lines->maxLines, 10);
}

TEST(EngineAttributes, ClassAttributesAreFoundOnTheClassOrItsBases) {
  ManagedClass* both = ClassOf<NeedsBoth>();
  ManagedClass* one = ClassOf<NeedsSettings>();
  const ManagedAttributeName required{"VeltoEngine", "RequiredComponentAttribute"};
  // The last argument says whether base classes are searched too; with false the attribute must be
  // on the class itself.
  EXPECT_TRUE(ClassHasAttribute(one, required, false));
  EXPECT_TRUE(ClassHasAttribute(both, required, false));
  EXPECT_TRUE(ClassHasAttribute(both, {"VeltoEngine", "TypeRuleAttribute"}, false));
  // Fails even with the bases searched, so neither NeedsSettings nor a base of it carries the
  // rule.
  EXPECT_FALSE(ClassHasAttribute(one, {"VeltoEngine", "TypeRuleAttribute"}, true));
  EXPECT_TRUE(ClassHasAttribute(ClassOf<OpenBook>(), {"VeltoEngine", "ComponentRuleAttribute"}, false));

  // The nearest declaration wins; the base's is reached only when asked for.
  const ManagedAttribute* own = FindClassAttribute(both, required, true);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(GetAttributeArgument(*own, 1), nullptr);
  // A type argument is recorded as a function, which has to be called to get the class. Having an
  // argument at index 1 also tells this declaration from the one-type form on NeedsSettings.
  EXPECT_EQ(GetAttributeArgument(*own, 1)->m_Type(nullptr), ClassOf<OpenBook>());

  // The one-type constructor fills the first type and leaves the others null.
  auto* r = static_cast<VeltoEngine::RequiredComponentAttribute*>(
      RuntimeApi::GetAttribute(one->m_Attributes, ClassOf<VeltoEngine::RequiredComponentAttribute>()));
  ASSERT_NE(r, nullptr);
  // The instance holds type objects, not classes, so the member is converted before comparing.
  EXPECT_EQ(RuntimeApi::TypeObjectGetClass(r->m_Type0), ClassOf<Settings>());
  EXPECT_EQ(r->m_Type1, nullptr);
  EXPECT_EQ(r->m_Type2, nullptr);

  auto* menu = static_cast<VeltoEngine::ComponentMenuAttribute*>(
      RuntimeApi::GetAttribute(both->m_Attributes, ClassOf<VeltoEngine::ComponentMenuAttribute>()));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(RuntimeApi::StringToUTF8(menu->get_componentMenu()), "UI/Button");
  EXPECT_EQ(menu->get_componentOrder(), 30);
  // Kept as a plain managed object, so its text is read through ObjectToString and not a typed
  // getter.
  auto* rule = RuntimeApi::GetAttribute(both->m_Attributes, ClassOf<VeltoEngine::TypeRuleAttribute>());
  EXPECT_EQ(RuntimeApi::StringToUTF8(ObjectToString(rule)), "strict");
}

TEST(EngineAttributes, ParameterDefaultEqualityFollowsItsText) {
  // Builds a new attribute on each call, so two equal results are equal by text and not by
  // identity. A null text stays null and isn't turned into an empty string.
  auto make = [](const char* text) {
    auto* a = RuntimeApi::New<VeltoEngine::ParameterDefaultAttribute>(text ? MakeManagedString(text) : nullptr);
    return static_cast<ManagedObject*>(a);
  };
  ManagedObject* falseText = make("false");
  EXPECT_TRUE(ObjectEquals(falseText, make("false")));
  EXPECT_FALSE(ObjectEquals(falseText, make("true")));
  // A null default differs from any text, yet two null defaults are equal to each other.
  EXPECT_FALSE(ObjectEquals(falseText, make(nullptr)));
  EXPECT_TRUE(ObjectEquals(make(nullptr), make(nullptr)));
  // The other object's type counts too: a null default doesn't equal an attribute of another
  // class.
  EXPECT_FALSE(ObjectEquals(make(nullptr), RuntimeApi::New<VeltoEngine::HideInInspector>()));
  // The hash is that of the text itself, so attributes with equal texts also hash alike, as
  // equality requires.
  EXPECT_EQ(ObjectGetHashCode(falseText), ObjectGetHashCode(MakeManagedString("false")));
}
