/*
 * Drives the base library's collections from C++ and checks both what they do and what their class
 * records tell reflection. Contents are mostly compared as text: a collection is cast to the
 * non-generic IEnumerable, then walked through its enumerator, so these checks cover the interface
 * path and boxing as well as the stored order. Misuse such as a bad index, a duplicate key or a
 * change during enumeration must surface as a ManagedException. Most tests build their own
 * collections, but generic class records are shared by the whole process, so reflection and C++
 * must arrive at the same record for the same arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "tests/Platform/ManagedRuntime/TestClasses.h"

using namespace System::Collections::Generic;
using TestGame::Animal;
using TestGame::Vec2;

namespace {
// Puts a comma after each item, the last one included, so a list of 1 and 2 gives "1,2," and an
// empty one gives an empty string. MoveNext comes before the first get_Current, as an enumerator
// starts ahead of its first item.
std::string Joined(System::Collections::IEnumerable* items) {
  std::string text;
  System::Collections::IEnumerator* e = items->GetEnumerator();
  while (e->MoveNext()) text += RuntimeApi::StringToUTF8(ManagedStrings::ToText(e->get_Current())) + ",";
  return text;
}
template <class T>
System::Collections::IEnumerable* AsEnumerable(T* object) {
  return ManagedCastChecked<System::Collections::IEnumerable>(object);
}
}  // namespace

// The squares 0 to 81 go in, -1 goes in front, then 4 and the last item, 81, are removed, which
// leaves nine items. That puts 9 at index 3 and makes index 9 the first one out of range.
TEST(ManagedList, ItemsArrayThenSizeAndGrowthKeepOrder) {
  auto* list = RuntimeApi::New<List<int32_t>>();
  const ManagedClass* k = list->m_Class;
  EXPECT_TRUE(std::string(k->m_Name) == "List`1" && k->m_Image == RuntimeApi::GetCorlibImage());
  EXPECT_EQ(k->m_GenericArguments.size(), 1u);
  EXPECT_EQ(k->m_GenericArguments[0], ClassOf<int32_t>());
  EXPECT_EQ(k->m_ByValArg.m_Kind, kManagedTypeGenericInst);
  // Serialization reads the items array from the second field and the size right after it.
  ASSERT_GE(k->m_Fields.size(), 3u);
  EXPECT_STREQ(k->m_Fields[1].m_Name, "_items");
  EXPECT_EQ(k->m_Fields[1].m_Type->m_Kind, kManagedTypeSZArray);
  // A reference takes 8 bytes, so an offset difference of 8 means nothing lies between the array
  // and the size.
  EXPECT_EQ(k->m_Fields[2].m_Offset, k->m_Fields[1].m_Offset + 8);
  for (int i = 0; i < 10; ++i) list->Add(i * i);
  list->Insert(0, -1);
  EXPECT_TRUE(list->Remove(4));
  list->RemoveAt(list->get_Count() - 1);
  EXPECT_EQ(list->get_Count(), 9);
  EXPECT_EQ(list->get_Item(0), -1);
  EXPECT_EQ(list->IndexOf(9), 3);
  EXPECT_FALSE(list->Contains(4));
  EXPECT_EQ(Joined(AsEnumerable(list)), "-1,0,1,9,16,25,36,49,64,");
  EXPECT_THROW(list->get_Item(9), ManagedException);
  // The even values 0, 16, 36 and 64 go, leaving five. -1 stays because -1 % 2 is -1 in C++, not
  // 0.
  EXPECT_EQ(list->RemoveAllWhere([](int32_t v) { return v % 2 == 0; }), 4);
  EXPECT_EQ(list->ToArray()->Length(), 5);
}

// The second MoveNext has an item to move to, "b", but must throw because the list changed after
// the enumerator was made.
TEST(ManagedList, EnumerationFailsAfterAChange) {
  auto* list = RuntimeApi::New<List<ManagedString*>>();
  list->Add(MakeManagedString("a"));
  System::Collections::IEnumerator* e = AsEnumerable(list)->GetEnumerator();
  ASSERT_TRUE(e->MoveNext());
  list->Add(MakeManagedString("b"));
  EXPECT_THROW(e->MoveNext(), ManagedException);
}

// The record is made through reflection before C++ first asks for List<Animal*> here, so the later
// ClassOf has an existing record to find. Were the order turned round, the test would no longer
// show that C++ adopts a record made by reflection.
TEST(ManagedList, ReflectionMakesSharedInstancesForReferenceArguments) {
  ManagedClass* definition =
      RuntimeApi::ClassFromName(RuntimeApi::GetCorlibImage(), "System.Collections.Generic", "List`1");
  ASSERT_NE(definition, nullptr);
  EXPECT_TRUE(definition->m_IsGenericDefinition);
  ManagedClass* ofAnimals = ManagedClassRegistry::MakeGenericClass(definition, {ClassOf<Animal>()});
  ASSERT_NE(ofAnimals, nullptr);
  // Asking again with the same arguments must give the same record, as classes are compared by
  // pointer.
  EXPECT_EQ(ManagedClassRegistry::MakeGenericClass(definition, {ClassOf<Animal>()}), ofAnimals);
  EXPECT_EQ(ofAnimals->m_Fields[1].m_Type->m_Class->m_ElementClass, ClassOf<Animal>()) << "Animal[] items";
  EXPECT_EQ(RuntimeApi::GetClassFullName(ofAnimals), "System.Collections.Generic.List`1[TestGame.Animal]");
  // A C++ instantiation over the same argument finds the record reflection made.
  EXPECT_EQ(ClassOf<List<Animal*>>(), ofAnimals);
  auto* list = static_cast<List<Animal*>*>(RuntimeApi::NewObject(ofAnimals));
  ASSERT_EQ(RuntimeApi::InitObjectCatching(list), nullptr);
  Animal* a = RuntimeApi::New<Animal>();
  list->Add(a);
  EXPECT_EQ(list->get_Item(0), a);
  // The items array must carry the real argument as its element class, even though the list was
  // created from a record made at run time.
  EXPECT_EQ(list->_items->m_Class->m_ElementClass, ClassOf<Animal>());
  auto* ilist = ManagedCastChecked<System::Collections::IList>(list);
  EXPECT_EQ(ilist->get_Item(0), a);
  // IList takes any object, so the element type can only be checked at run time; a string is
  // refused by a list of Animal.
  EXPECT_THROW(ilist->Add(MakeManagedString("not an animal")), ManagedException);
  EXPECT_EQ(ManagedClassRegistry::MakeGenericClass(definition, {ClassOf<Vec2>()}), nullptr)
      << "value-type arguments need a C++ instantiation";
}

// Replacing a value keeps the key's place, so "one" stays first after its value becomes 10. Order
// follows insertion only until something is removed: "four" takes the slot "two" left and so
// enumerates between "one" and "three".
TEST(ManagedDictionary, KeepsInsertionOrderReplacesAndReusesFreedSlots) {
  auto* d = RuntimeApi::New<Dictionary<ManagedString*, int32_t>>();
  d->Add(MakeManagedString("one"), 1);
  d->Add(MakeManagedString("two"), 2);
  d->set_Item(MakeManagedString("three"), 3);
  d->set_Item(MakeManagedString("one"), 10);
  EXPECT_THROW(d->Add(MakeManagedString("two"), 22), ManagedException);
  EXPECT_EQ(d->get_Count(), 3);
  EXPECT_EQ(d->get_Item(MakeManagedString("one")), 10);
  EXPECT_EQ(Joined(AsEnumerable(d->get_Keys())), "one,two,three,");
  EXPECT_EQ(Joined(AsEnumerable(d->get_Values())), "10,2,3,");
  EXPECT_TRUE(d->Remove(MakeManagedString("two")));
  d->Add(MakeManagedString("four"), 4);
  EXPECT_EQ(Joined(AsEnumerable(d->get_Keys())), "one,four,three,") << "the freed slot is reused";
  // Starts at -1 to show that a failed lookup overwrites the output with the default value, 0.
  int32_t value = -1;
  EXPECT_FALSE(d->TryGetValue(MakeManagedString("two"), value));
  EXPECT_EQ(value, 0);
  // Managed exceptions of different classes all arrive as the C++ type ManagedException, so the
  // managed class has to be tested on the caught object.
  try {
    d->get_Item(MakeManagedString("two"));
    FAIL();
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is<KeyNotFoundException>());
  }
  // None of the keys "0" to "199" exists yet, so 200 entries join the three already there, giving
  // 203. Looking up "150" afterwards shows that entries are still found once the table has grown.
  for (int i = 0; i < 200; ++i) d->set_Item(MakeManagedString(std::to_string(i)), i);
  EXPECT_EQ(d->get_Item(MakeManagedString("150")), 150);
  EXPECT_EQ(d->get_Count(), 203);
  EXPECT_THROW(d->Add(nullptr, 1), ManagedException);
}

TEST(ManagedDictionary, OrdinalIgnoreCaseComparerFoldsKeys) {
  auto* d = RuntimeApi::New<Dictionary<ManagedString*, ManagedObject*>>(
      System::StringComparer::get_OrdinalIgnoreCase()->AsEqualityComparer());
  d->Add(MakeManagedString("Content-Type"), MakeManagedString("json"));
  EXPECT_TRUE(d->ContainsKey(MakeManagedString("CONTENT-TYPE")));
  // The comparer decides what counts as a duplicate, so a key that differs only in case is refused
  // and the count stays at 1.
  EXPECT_THROW(d->Add(MakeManagedString("content-type"), nullptr), ManagedException);
  auto* plain = RuntimeApi::New<Dictionary<ManagedString*, ManagedObject*>>();
  plain->Add(MakeManagedString("Content-Type"), nullptr);
  EXPECT_FALSE(plain->ContainsKey(MakeManagedString("content-type")));
  // The dictionary is reached through its generic interface as well.
  auto* asInterface = ManagedCastChecked<IDictionary<ManagedString*, ManagedObject*>>(d);
  EXPECT_EQ(asInterface->get_Count(), 1);
  ManagedObject* found = nullptr;
  // The lookup through the interface must use the same comparer as the direct one.
  EXPECT_TRUE(asInterface->TryGetValue(MakeManagedString("content-TYPE"), found));
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(static_cast<ManagedString*>(found), "json"));
}

TEST(ManagedDictionary, PairsEnumerateAsBoxedKeyValuePairs) {
  auto* d = RuntimeApi::New<Dictionary<int32_t, ManagedString*>>();
  d->Add(7, MakeManagedString("seven"));
  System::Collections::IEnumerator* e = AsEnumerable(d)->GetEnumerator();
  ASSERT_TRUE(e->MoveNext());
  ManagedObject* pair = e->get_Current();
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ(pair->m_Class, (ClassOf<KeyValuePair<int32_t, ManagedString*>>()));
  auto* kv = UnboxedValue<KeyValuePair<int32_t, ManagedString*>>(pair);
  EXPECT_EQ(kv->key, 7);
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(kv->value, "seven"));
  EXPECT_FALSE(e->MoveNext());
}

// After one Dequeue the queue holds 1 and 2, and six more items bring it to eight, so its order
// must hold both when it wraps and when it moves to larger storage. The stack gives its items back
// last first.
TEST(ManagedQueueAndStack, KeepTheirOrdersAcrossGrowth) {
  auto* q = RuntimeApi::New<Queue<int32_t>>();
  auto* s = RuntimeApi::New<Stack<int32_t>>();
  for (int i = 0; i < 3; ++i) q->Enqueue(i);
  EXPECT_EQ(q->Dequeue(), 0);
  for (int i = 3; i < 9; ++i) q->Enqueue(i);  // wraps, then grows
  std::string order;
  while (q->get_Count()) order += std::to_string(q->Dequeue());
  EXPECT_EQ(order, "12345678");
  EXPECT_THROW(q->Peek(), ManagedException);
  for (int i = 0; i < 6; ++i) s->Push(i);
  order.clear();
  while (s->get_Count()) order += std::to_string(s->Pop());
  EXPECT_EQ(order, "543210");
}

TEST(ManagedCollections, HashtableAndArrayListHoldObjects) {
  auto* table = RuntimeApi::New<System::Collections::Hashtable>();
  auto* idict = ManagedCastChecked<System::Collections::IDictionary>(table);
  idict->set_Item(MakeManagedString("k"), MakeManagedString("v"));
  EXPECT_TRUE(idict->Contains(MakeManagedString("k")));
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(static_cast<ManagedString*>(idict->get_Item(MakeManagedString("k"))), "v"));
  // A missing key gives null here, unlike the generic Dictionary, whose get_Item throws.
  EXPECT_EQ(idict->get_Item(MakeManagedString("missing")), nullptr);
  auto* list = RuntimeApi::New<System::Collections::ArrayList>();
  auto* ilist = ManagedCastChecked<System::Collections::IList>(list);
  int32_t three = 3;
  // IList.Add returns the index of the new item, 0 for the first. The integer is boxed because an
  // ArrayList holds objects.
  EXPECT_EQ(ilist->Add(RuntimeApi::Box(ClassOf<int32_t>(), &three)), 0);
  EXPECT_EQ(Joined(AsEnumerable(list)), "3,");
}

TEST(ManagedCollections, RecordsComeFromTheirDescriptions) {
  // What the descriptions state: interfaces, sealing, access, parameter names and the
  // explicit interface methods, the same for every collection the base library has.
  ManagedImage* corlib = RuntimeApi::GetCorlibImage();
  struct Case {
    const char* nameSpace;
    const char* name;
    const char* interfaceName;  // one interface it implements
    bool isSealed;
    const char* method;  // one method and its first parameter's name
    const char* parameter;
  };
  const Case cases[] = {
      {"System.Collections.Generic", "ListEnumerator", "IEnumerator", true, "MoveNext", nullptr},
      {"System.Collections.Generic", "DictionaryEnumerator", "IDisposable", true, "Reset", nullptr},
      {"System.Collections.Generic", "DictionaryView", "ICollection", true, "get_Count", nullptr},
      {"System", "StringComparer", "IEqualityComparer`1", false, "Compare", "a"},
      {"System.Collections", "ArrayList", "IList", false, "set_Item", "index"},
      {"System.Collections", "Hashtable", "IDictionary", false, "Contains", "key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagedClass* k = RuntimeApi::ClassFromName(corlib, c.nameSpace, c.name);
    ASSERT_NE(k, nullptr);
    bool found = false;
    for (ManagedClass* i : k->m_Interfaces) {
      // A generic interface is matched by its definition's name, such as IEqualityComparer`1, so
      // the check doesn't depend on its arguments.
      const char* n = i->m_GenericDefinition ? i->m_GenericDefinition->m_Name : i->m_Name;
      found = found || std::string(n) == c.interfaceName;
    }
    EXPECT_TRUE(found) << c.interfaceName;
    EXPECT_EQ((k->m_Flags & kTypeAttrSealed) != 0, c.isSealed);
    // -1 accepts any number of parameters; the methods in the table take from none to two.
    const ManagedMethod* m = RuntimeApi::ClassGetMethodFromName(k, c.method, -1);
    ASSERT_NE(m, nullptr);
    if (c.parameter) {
      EXPECT_STREQ(m->m_Parameters[0].m_Name, c.parameter);
    }
    for (const ManagedField& f : k->m_Fields)
      EXPECT_EQ(f.m_Flags & kFieldAttrAccessMask, kFieldAttrPrivate) << f.m_Name;
  }
  // The generic ones, through an instance.
  ManagedClass* list = ClassOf<List<int32_t>>();
  const ManagedMethod* insert = RuntimeApi::ClassGetMethodFromName(list, "Insert", 2);
  ASSERT_NE(insert, nullptr);
  EXPECT_STREQ(insert->m_Parameters[1].m_Name, "item");
  // The explicit interface method is found under its full interface name, which keeps it apart
  // from the public GetEnumerator, and it is private.
  const ManagedMethod* typed =
      RuntimeApi::ClassGetMethodFromName(list, "System.Collections.Generic.IEnumerable`1.GetEnumerator", 0);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->m_Flags & kMethodAttrAccessMask, kMethodAttrPrivate);
  ManagedClass* dictionary = ClassOf<Dictionary<ManagedString*, int32_t>>();
  const ManagedMethod* tryGet = RuntimeApi::ClassGetMethodFromName(dictionary, "TryGetValue", 2);
  ASSERT_NE(tryGet, nullptr);
  // An out parameter shows in two places: the flag on the parameter and a by-reference type.
  EXPECT_EQ(tryGet->m_Parameters[1].m_Flags, kParamAttrOut);
  EXPECT_TRUE(tryGet->m_Parameters[1].m_Type->m_ByRef);
  // The typed enumerator has a record of its own, told apart from the plain ListEnumerator in the
  // table above by the `1 in its name.
  ManagedClass* typedEnumerator = ClassOfArgument<ListEnumeratorOf<int32_t>>(list);
  EXPECT_STREQ(typedEnumerator->m_Name, "ListEnumerator`1");
  EXPECT_NE(typedEnumerator->m_Flags & kTypeAttrSealed, 0u);
}
