/*
 * Checks the class records of a managed runtime, and the calls, boxes, casts and arrays built on
 * them, against a few small worked classes. The bodies at the top give those classes results that
 * are easy to observe: one turns its arguments into a single string, another hands out boxed
 * counts. The tests reach records through ClassOf and MethodOf and compare them by address, since
 * one class or method has one record. Later tests lean on the same records to invoke methods,
 * catch managed exceptions and read raw object layouts. Static members such as Animal::s_Created
 * outlive a single test, so the check on it compares against a value read beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "tests/Platform/ManagedRuntime/TestClasses.h"
#include "tests/TestSupport/ManagedTestRuntime.h"

VELTO_MANAGED_TEST_RUNTIME();

using namespace TestGame;

// --- the worked classes --------------------------------------------------------------------------
void Finalizable::Finalize() {
  ++s_Finalized;
  // An object whose payload is kSuppressed is counted in both totals, so the second count singles
  // out finalizers that ran for such objects.
  if (payload == kSuppressed) ++s_SuppressedFinalized;
}

void Animal::Fail(ManagedString* message) {
  // The first argument is the parameter's name and the second the text; the invoke test below
  // relies on that order when it expects "bad legs" followed by "Parameter name: message". The
  // temporary UTF-8 string lives until the end of this statement.
  RuntimeApi::RaiseArgumentException("message", RuntimeApi::StringToUTF8(message).c_str());
}

// Puts each argument into its own part of one string, with bars between them, so a single
// comparison shows which argument was lost, shifted or misread on its way through an invoke.
ManagedString* Animal::Describe(bool b, int32_t i, float f, ManagedString* s, ManagedObject* o, Vec2 v,
                                ManagedArrayOf<int32_t>* a, Mood m, int64_t l, void* p) {
  std::string text = b ? "T" : "F";
  // Scaling by ten before the cut to int keeps one decimal without depending on float formatting:
  // 2.5 becomes 25.
  text += "|" + std::to_string(i) + "|" + std::to_string(static_cast<int>(f * 10));
  // Null references are accepted: a null string adds an empty part, and a null object adds the
  // word null instead of having its class read.
  text += "|" + RuntimeApi::StringToUTF8(s) + "|" + (o ? RuntimeApi::GetClassFullName(o->m_Class) : "null");
  text += "|" + std::to_string(static_cast<int>(v.x)) + "," + std::to_string(static_cast<int>(v.y));
  // A null array gives -1, which keeps it apart from an empty one, whose length is 0.
  text += "|" + std::to_string(a ? a->Length() : -1) + "|" + std::to_string(static_cast<int>(m));
  text += "|" + std::to_string(l) + "|" + std::to_string(reinterpret_cast<uintptr_t>(p));
  return MakeManagedString(text);
}

// The one field `state` is both the progress and the value handed out: the steps box 1, 2 and 3,
// and the fourth call returns false, leaving `current` on the last box.
bool CountingEnumerator::MoveNext() {
  if (state >= 3) return false;
  ++state;
  current = RuntimeApi::Box(ClassOf<int32_t>(), &state);
  return true;
}

System::Collections::IEnumerator* Counter::Run() {
  return ManagedCast<System::Collections::IEnumerator>(RuntimeApi::New<CountingEnumerator>());
}

// --- tests ---------------------------------------------------------------------------------------
namespace {

// Hands back the record itself, so a check can read an offset, type or flag straight from the
// call; the name goes into the failure text because many checks share this helper.
const ManagedField& FieldNamed(const ManagedClass* k, const char* name) {
  const ManagedField* f = RuntimeApi::ClassGetFieldFromName(k, name);
  EXPECT_NE(f, nullptr) << name;
  return *f;
}

}  // namespace

TEST(ManagedClass, RecordNamesImageParentAndLayout) {
  ManagedImage* image = RuntimeApi::OpenAssembly("TestGame.dll");
  ASSERT_NE(image, nullptr);
  ManagedClass* animal = RuntimeApi::ClassFromName(image, "TestGame", "Animal");
  // The lookup by name and the compile-time ClassOf must reach the same record, because classes
  // are compared by address throughout.
  ASSERT_EQ(animal, ClassOf<Animal>());
  EXPECT_STREQ(animal->m_Image->GetName(), "TestGame.dll");
  EXPECT_EQ(animal->m_Parent, ClassOf<ManagedObject>());
  EXPECT_EQ(ClassOf<Dog>()->m_Parent, animal);
  EXPECT_EQ(animal->m_Flags & kTypeAttrSerializable, kTypeAttrSerializable);
  EXPECT_EQ(animal->m_InstanceSize, sizeof(Animal));
  EXPECT_EQ(RuntimeApi::OpenAssembly("Missing.dll"), nullptr);
  // Only the last part of a path selects the image, so the same assembly opened through a folder
  // yields the same pointer.
  EXPECT_EQ(RuntimeApi::OpenAssembly("/some/Data/Managed/TestGame.dll"), image);
  EXPECT_EQ(RuntimeApi::ClassFromName(image, "TestGame", "Cat"), nullptr);
  EXPECT_EQ(RuntimeApi::GetClassFullName(ClassOf<Dog>()), "TestGame.Dog");
}

TEST(ManagedClass, FieldsKeepDeclarationOrderOffsetsKindsAndFlags) {
  const ManagedClass* animal = ClassOf<Animal>();
  // The static s_Created shares the list with the instance fields and takes its place in
  // declaration order.
  const char* expected[] = {"legs", "name", "position", "scores", "friendAnimal", "s_Created"};
  ASSERT_EQ(animal->m_Fields.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_STREQ(animal->m_Fields[i].m_Name, expected[i]);
  // Offsets count the 16-byte header: the first field sits right after it.
  EXPECT_EQ(FieldNamed(animal, "legs").m_Offset, 16);
  // Offsets in the record must equal those of the C++ members, since native code and the runtime
  // reach the same memory by these two routes.
  EXPECT_EQ(FieldNamed(animal, "legs").m_Offset, static_cast<int32_t>(ManagedMemberOffset(&Animal::legs)));
  EXPECT_EQ(FieldNamed(animal, "scores").m_Offset, static_cast<int32_t>(ManagedMemberOffset(&Animal::scores)));
  EXPECT_EQ(FieldNamed(animal, "legs").m_Type->m_Kind, kManagedTypeI4);
  EXPECT_EQ(FieldNamed(animal, "name").m_Type->m_Kind, kManagedTypeString);
  EXPECT_EQ(FieldNamed(animal, "friendAnimal").m_Type->m_Kind, kManagedTypeClass);
  EXPECT_EQ(FieldNamed(animal, "name").m_Type->m_Class, ClassOf<ManagedString>());
  // Strings and plain objects have kinds of their own, while other reference classes such as
  // Animal use the general class kind.
  EXPECT_EQ(ClassOf<ManagedString>()->m_ByValArg.m_Kind, kManagedTypeString);
  EXPECT_EQ(ClassOf<ManagedObject>()->m_ByValArg.m_Kind, kManagedTypeObject);
  EXPECT_EQ(FieldNamed(animal, "position").m_Type->m_Kind, kManagedTypeValueType);
  EXPECT_EQ(FieldNamed(animal, "scores").m_Type->m_Kind, kManagedTypeSZArray);
  EXPECT_EQ(FieldNamed(animal, "scores").m_Type->m_Class->m_ElementClass, ClassOf<int32_t>());
  EXPECT_EQ(FieldNamed(animal, "friendAnimal").m_Type->m_Class, animal);
  EXPECT_EQ(FieldNamed(animal, "legs").m_Flags & kFieldAttrAccessMask, kFieldAttrPublic);
  EXPECT_EQ(FieldNamed(animal, "name").m_Flags & kFieldAttrAccessMask, kFieldAttrPrivate);
  EXPECT_TRUE(FieldNamed(animal, "scores").m_Flags & kFieldAttrNotSerialized);
  EXPECT_TRUE(FieldNamed(animal, "s_Created").IsStatic());
  // A static field is found through its address rather than an offset into an object.
  EXPECT_EQ(FieldNamed(animal, "s_Created").m_StaticAddress, &Animal::s_Created);
  // Struct fields count the header too; inline in a parent they lie 16 bytes lower.
  EXPECT_EQ(FieldNamed(ClassOf<Vec2>(), "x").m_Offset, 16);
  EXPECT_EQ(FieldNamed(ClassOf<Vec2>(), "y").m_Offset, 20);
  // The element size is that of the bare value without the header: two 4-byte members give 8,
  // although y is at offset 20 when boxed.
  EXPECT_EQ(ClassOf<Vec2>()->m_ElementSize, sizeof(Vec2));
  EXPECT_TRUE(ClassOf<Vec2>()->m_IsValueType);
  EXPECT_EQ(ClassOf<Vec2>()->m_Parent, ClassOf<System::ValueType>());
}

TEST(ManagedClass, DerivedFieldsStartAfterTheParentsPaddedSize) {
  // The C++ struct would put `extra` into Tally's tail padding; the runtime places it after.
  const ManagedClass* wide = ClassOf<WideTally>();
  EXPECT_EQ(ClassOf<Tally>()->m_InstanceSize, sizeof(Tally));
  EXPECT_EQ(FieldNamed(wide, "extra").m_Offset, static_cast<int32_t>(sizeof(Tally)));
  EXPECT_EQ(FieldNamed(wide, "extra").m_Offset, static_cast<int32_t>(ManagedMemberOffset(&WideTally::extra)));
  // Writing both fields before reading either would expose an overlap between the inherited field
  // and the added one.
  WideTally* t = RuntimeApi::New<WideTally>();
  t->count = 3;
  t->extra = 5;
  EXPECT_EQ(t->count, 3);
  EXPECT_EQ(t->extra, 5);
}

TEST(ManagedClass, MethodsKeepOrderParametersAndReturnTypes) {
  const ManagedClass* animal = ClassOf<Animal>();
  // Positions in this list serve as indexes below: 2 is AddLegs, 3 the first Count, 6 Describe and
  // 7 TakeOut. Registering a method earlier in the class shifts them.
  const char* order[] = {".ctor", "Speak", "AddLegs", "Count", "Count", "Fail", "Describe", "TakeOut"};
  ASSERT_EQ(animal->m_Methods.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_STREQ(animal->m_Methods[i]->m_Name, order[i]);
  const ManagedMethod* addLegs = animal->m_Methods[2];
  EXPECT_EQ(addLegs->GetParameterCount(), 1);
  EXPECT_STREQ(addLegs->m_Parameters[0].m_Name, "count");
  EXPECT_EQ(addLegs->m_ReturnType->m_Kind, kManagedTypeI4);
  EXPECT_FALSE(addLegs->IsStatic());
  const ManagedMethod* describe = animal->m_Methods[6];
  EXPECT_TRUE(describe->IsStatic());
  // Kinds follow Describe's parameter order. An enum has no kind of its own: Mood, at index 7,
  // reports the value-type kind, and its class record tells it apart, with the underlying integer
  // as element class.
  const ManagedTypeKind kinds[] = {
      kManagedTypeBoolean,   kManagedTypeI4,      kManagedTypeR4,        kManagedTypeString, kManagedTypeObject,
      kManagedTypeValueType, kManagedTypeSZArray, kManagedTypeValueType, kManagedTypeI8,     kManagedTypeI};
  ASSERT_EQ(describe->GetParameterCount(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(describe->m_Parameters[i].m_Type->m_Kind, kinds[i]) << i;
  EXPECT_TRUE(describe->m_Parameters[7].m_Type->m_Class->m_IsEnum);
  EXPECT_EQ(describe->m_Parameters[7].m_Type->m_Class->m_ElementClass, ClassOf<int32_t>());
  const ManagedMethod* takeOut = animal->m_Methods[7];
  // Passing by reference is a flag on the parameter's type, separate from its kind.
  EXPECT_TRUE(takeOut->m_Parameters[0].m_Type->m_ByRef);
  EXPECT_EQ(takeOut->m_ReturnType->m_Kind, kManagedTypeVoid);
  // Nearest declaring class wins; within a class the registration order breaks ties.
  EXPECT_EQ(RuntimeApi::ClassGetMethodFromName(ClassOf<Puppy>(), "Count", 1), animal->m_Methods[3]);
}

TEST(ManagedClass, VirtualOverridesDispatchOnTheObjectsClass) {
  Animal* animal = RuntimeApi::New<Animal>();
  Dog* dog = RuntimeApi::New<Dog>();
  Puppy* puppy = RuntimeApi::New<Puppy>();
  const ManagedMethod* speak = MethodOf<&Animal::SpeakBody>();
  ASSERT_NE(speak, nullptr);
  EXPECT_EQ(RuntimeApi::GetVirtualMethod(dog, speak), MethodOf<&Dog::SpeakBody>());
  // Puppy has no Speak of its own, so the lookup lands on the nearest override above it, Dog's.
  EXPECT_EQ(RuntimeApi::GetVirtualMethod(puppy, speak), MethodOf<&Dog::SpeakBody>());
  EXPECT_EQ(RuntimeApi::GetVirtualMethod(animal, speak), speak);
  // An override takes over the slot of the method it replaces; that shared number lets a call
  // named through Animal find Dog's body.
  EXPECT_EQ(MethodOf<&Dog::SpeakBody>()->m_Slot, speak->m_Slot);
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(RuntimeApi::VirtualCall<&Animal::SpeakBody>(puppy), "Woof"));
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(RuntimeApi::VirtualCall<&Animal::SpeakBody>(animal), "..."));
  // Object's own virtuals: ToString falls back to the class name.
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(ObjectToString(dog), "TestGame.Dog"));
  EXPECT_EQ(dog->legs, 4) << "New<Dog> runs the constructor Dog inherits";
  EXPECT_EQ(animal->legs, 4);
}

TEST(ManagedClass, InterfacesBindImplementationsByNameAndSignature) {
  auto* enumerator = Counter::Run();
  ASSERT_NE(enumerator, nullptr);
  EXPECT_TRUE(
      RuntimeApi::IsSubclassOf(ClassOf<CountingEnumerator>(), ClassOf<System::Collections::IEnumerator>(), true));
  // With the last argument false only the chain of parent classes counts, so an implemented
  // interface is not found.
  EXPECT_FALSE(
      RuntimeApi::IsSubclassOf(ClassOf<CountingEnumerator>(), ClassOf<System::Collections::IEnumerator>(), false));
  std::string seen;
  while (enumerator->MoveNext()) seen += RuntimeApi::StringToUTF8(ObjectToString(enumerator->get_Current()));
  EXPECT_EQ(seen, "123");
  // The casts here assume that an interface pointer is the object's own address, so moving between
  // interfaces or back to the class needs no adjustment.
  reinterpret_cast<System::IDisposable*>(enumerator)->Dispose();
  EXPECT_TRUE(reinterpret_cast<CountingEnumerator*>(enumerator)->disposed);
  // A cast to an interface the object lacks yields null and does not throw.
  EXPECT_EQ(ManagedCast<System::IDisposable>(RuntimeApi::New<Animal>()), nullptr);
}

TEST(ManagedClass, AttributesAreFoundAndCarryTheirFields) {
  ManagedClass* animal = ClassOf<Animal>();
  EXPECT_TRUE(RuntimeApi::HasAttribute(animal->m_Attributes, ClassOf<MarkerAttribute>()));
  // Asking for a base class matches attributes derived from it, so MarkerAttribute answers for
  // System::Attribute too.
  EXPECT_TRUE(RuntimeApi::HasAttribute(animal->m_Attributes, ClassOf<System::Attribute>()));
  // Dog derives from Animal, yet the marker on Animal does not show up in Dog's own attributes.
  EXPECT_FALSE(RuntimeApi::HasAttribute(ClassOf<Dog>()->m_Attributes, ClassOf<MarkerAttribute>()));
  auto* marker =
      static_cast<MarkerAttribute*>(RuntimeApi::GetAttribute(animal->m_Attributes, ClassOf<MarkerAttribute>()));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->level, 3);
  EXPECT_EQ(RuntimeApi::GetAttribute(animal->m_Attributes, ClassOf<MarkerAttribute>()), marker) << "created once";
  EXPECT_TRUE(RuntimeApi::HasAttribute(animal->m_Fields[1].m_Attributes, ClassOf<MarkerAttribute>()));
}

TEST(ManagedClass, RuntimeInvokePassesEveryArgumentKindAndBoxesResults) {
  bool b = true;
  int32_t i = -7;
  float f = 2.5f;
  ManagedString* s = MakeManagedString("txt");
  Dog* o = RuntimeApi::New<Dog>();
  Vec2 v{3, 4};
  auto* a = ManagedArrayOf<int32_t>::New(5);
  Mood m = Mood::Angry;
  int64_t l = 1LL << 40;
  void* p = reinterpret_cast<void*>(uintptr_t{0x1234});
  // Value arguments, the raw pointer `p` included, are passed as the address of a variable;
  // strings, objects and arrays are passed as the reference itself. Mixing the two up would make
  // the callee read an address as a value.
  void* args[] = {&b, &i, &f, s, o, &v, a, &m, &l, &p};
  ManagedObject* exception = nullptr;
  ManagedObject* result = RuntimeInvoke(MethodOf<&Animal::Describe>(), nullptr, args, &exception);
  ASSERT_EQ(exception, nullptr);
  // The parts trace back to the inputs: 2.5 times 10 is 25, the array has length 5, Angry is 7, 1
  // shifted left by 40 is 1099511627776, and 0x1234 is 4660 in decimal.
  EXPECT_EQ(RuntimeApi::StringToUTF8(static_cast<ManagedString*>(result)),
            "T|-7|25|txt|TestGame.Dog|3,4|5|7|1099511627776|4660");

  Animal* animal = RuntimeApi::New<Animal>();
  int32_t count = 3;
  void* addArgs[] = {&count};
  ManagedObject* boxed = RuntimeInvoke(MethodOf<&Animal::AddLegs>(), animal, addArgs, &exception);
  ASSERT_NE(boxed, nullptr);
  EXPECT_EQ(boxed->m_Class, ClassOf<int32_t>());
  // The constructor gives 4 legs and the call adds 3; the int result comes back boxed.
  EXPECT_EQ(*UnboxedValue<int32_t>(boxed), 7);

  int32_t out = 0;
  ManagedString* text = nullptr;
  // By-reference parameters take the variable's address even for a string, because the callee has
  // to replace the reference held there.
  void* outArgs[] = {&out, &text};
  RuntimeInvoke(MethodOf<&Animal::TakeOut>(), nullptr, outArgs, &exception);
  EXPECT_EQ(out, 42);
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(text, "out"));

  // A value-type method runs on the unboxed value of a boxed receiver.
  Vec2 w{1, 2};
  ManagedObject* boxedVec = RuntimeApi::Box(ClassOf<Vec2>(), &v);
  void* dotArgs[] = {&w};
  ManagedObject* dot = RuntimeInvoke(MethodOf<&Vec2::Dot>(), boxedVec, dotArgs, &exception);
  // With v = {3, 4} as receiver and w = {1, 2} as argument, the product is 3*1 + 4*2 = 11.
  EXPECT_FLOAT_EQ(*UnboxedValue<float>(dot), 11.0f);
}

TEST(ManagedClass, InvokeReportsExceptionsThroughTheOutParameter) {
  Animal* animal = RuntimeApi::New<Animal>();
  ManagedString* message = MakeManagedString("bad legs");
  void* args[] = {message};
  ManagedObject* exception = nullptr;
  EXPECT_EQ(RuntimeInvoke(MethodOf<&Animal::Fail>(), animal, args, &exception), nullptr);
  ASSERT_NE(exception, nullptr);
  EXPECT_EQ(exception->m_Class, ClassOf<System::ArgumentException>());
  auto* e = static_cast<System::ArgumentException*>(exception);
  EXPECT_EQ(RuntimeApi::StringToUTF8(e->_message), "bad legs");
  // The stored message keeps the raw text; the parameter name is added only when the full message
  // is asked for.
  EXPECT_EQ(RuntimeApi::StringToUTF8(System::GetExceptionMessage(e)), "bad legs\nParameter name: message");
  EXPECT_NE(RuntimeApi::StringToUTF8(e->_stackTraceString).find("TestGame.Animal:Fail(String)"), std::string::npos);

  // An instance method without a target raises the null-reference exception.
  RuntimeInvoke(MethodOf<&Animal::Fail>(), nullptr, args, &exception);
  ASSERT_NE(exception, nullptr);
  EXPECT_EQ(exception->m_Class, ClassOf<System::NullReferenceException>());
  // A null method does nothing.
  EXPECT_EQ(RuntimeInvoke(nullptr, animal, args, &exception), nullptr);
  // The variable still held the exception of the call before, so null here shows that even an
  // invoke without a method clears it.
  EXPECT_EQ(exception, nullptr);
}

TEST(ManagedClass, MethodWithoutCodeRaisesTheAheadOfTimeMessage) {
  // This is the interface's own record, which has no body. Invoking it runs exactly the given
  // record and does not look for the target's implementation, so it fails although
  // CountingEnumerator has a get_Current.
  const ManagedMethod* current = MethodOf<&System::Collections::IEnumerator::get_Current>();
  ManagedObject* exception = nullptr;
  RuntimeInvoke(current, RuntimeApi::New<CountingEnumerator>(), nullptr, &exception);
  ASSERT_NE(exception, nullptr);
  EXPECT_EQ(exception->m_Class, ClassOf<System::ExecutionEngineException>());
  EXPECT_EQ(RuntimeApi::StringToUTF8(static_cast<System::Exception*>(exception)->_message),
            "Attempting to call method 'System.Collections.IEnumerator::get_Current' for which no ahead of time "
            "(AOT) code was generated.");
}

TEST(ManagedClass, NewObjectZeroesFieldsAndRunsNoConstructor) {
  const int32_t before = Animal::s_Created;
  auto* animal = static_cast<Animal*>(RuntimeApi::NewObject(ClassOf<Animal>()));
  EXPECT_EQ(animal->legs, 0);
  EXPECT_EQ(animal->name, nullptr);
  EXPECT_EQ(Animal::s_Created, before);
  // Runs the constructor on the object already allocated and returns the exception it raised, or
  // null on success; that is when legs goes from 0 to 4.
  EXPECT_EQ(RuntimeApi::InitObjectCatching(animal), nullptr);
  EXPECT_EQ(animal->legs, 4);
  EXPECT_EQ(RuntimeApi::NewObjectOrNull(ClassOf<System::Collections::IEnumerator>()), nullptr)
      << "interfaces have no instances";
}

TEST(ManagedClass, BoxingEnumsAndPrimitivesKeepValuesAndText) {
  Mood m = Mood::Happy;
  ManagedObject* boxed = RuntimeApi::Box(ClassOf<Mood>(), &m);
  EXPECT_EQ(boxed->m_Class, ClassOf<Mood>());
  // The box is labelled with the enum's class but holds the underlying integer, so it can be read
  // as an int32_t; the text comes from the member's name.
  EXPECT_EQ(*UnboxedValue<int32_t>(boxed), 3);
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(ObjectToString(boxed), "Happy"));
  float f = 0.1f;
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(ObjectToString(RuntimeApi::Box(ClassOf<float>(), &f)), "0.1"));
  double d = 1.0 / 3.0;
  // A double is printed with 15 significant digits and a float with fewer, so 0.1f does not reveal
  // its rounding error.
  EXPECT_TRUE(ManagedStrings::EqualsUTF8(ObjectToString(RuntimeApi::Box(ClassOf<double>(), &d)), "0.333333333333333"));
  int32_t x = 5, y = 5;
  // Two separate boxes are equal because their values are compared, not their addresses.
  EXPECT_TRUE(ObjectEquals(RuntimeApi::Box(ClassOf<int32_t>(), &x), RuntimeApi::Box(ClassOf<int32_t>(), &y)));
  EXPECT_EQ(ObjectGetHashCode(RuntimeApi::Box(ClassOf<int32_t>(), &x)), 5);
}

TEST(ManagedClass, StringsAndArraysHaveTheEngineLayouts) {
  ManagedString* s = MakeManagedString("h\xC3\xA9\xF0\x9F\x98\x80");  // h, e-acute, an emoji
  // Length counts UTF-16 units, not characters: one for h, one for the accented e and two for the
  // emoji's surrogate pair make 4. It lies right after the 16-byte header, with the characters
  // from offset 20.
  EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + 16), 4);
  EXPECT_EQ(reinterpret_cast<char16_t*>(reinterpret_cast<char*>(s) + 20)[1], u'\u00e9');
  EXPECT_EQ(RuntimeApi::StringToUTF8(s), "h\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(RuntimeApi::StringToUTF8(nullptr), "");

  auto* ints = ManagedArrayOf<int32_t>::New(3);
  EXPECT_EQ(static_cast<void*>(ints->Data()), reinterpret_cast<char*>(ints) + 32);
  EXPECT_EQ(ints->m_Class->m_ElementSize, 4u);
  auto* vecs = ManagedArrayOf<Vec2>::New(2);
  EXPECT_EQ(vecs->m_Class->m_ElementSize, 8u);
  auto* refs = ManagedArrayOf<ManagedString*>::New(2);
  // Arrays of references store pointers, so the element size is 8 whatever the size of the
  // objects.
  EXPECT_EQ(refs->m_Class->m_ElementSize, 8u);
  EXPECT_EQ(refs->m_Class->m_ElementClass, ClassOf<ManagedString>());
  // Index 3 is one past the end of a three-element array, and it raises a managed exception
  // instead of writing.
  EXPECT_THROW((*ints)[3] = 1, ManagedException);
  try {
    // A negative length must be refused by a throw; FAIL is reached only if the call returns.
    RuntimeApi::NewArrayOfElementClass(ClassOf<int32_t>(), -1);
    FAIL();
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is<System::OverflowException>());
  }
}

TEST(ManagedClass, CastsFollowClassesInterfacesAndArrayCovariance) {
  Dog* dog = RuntimeApi::New<Dog>();
  EXPECT_EQ(ManagedCast<Animal>(dog), dog);
  EXPECT_EQ(ManagedCast<Dog>(RuntimeApi::New<Animal>()), nullptr);
  EXPECT_THROW(ManagedCastChecked<Dog>(RuntimeApi::New<Animal>()), ManagedException);
  EXPECT_TRUE(RuntimeApi::IsAssignableFrom(RuntimeApi::ArrayClassOf(ClassOf<Animal>()),
                                           RuntimeApi::ArrayClassOf(ClassOf<Dog>())));
  // Covariance holds for reference elements such as Dog and Animal, but not for numbers: int32
  // elements are 4 bytes wide, and reading them as int64 would run two together.
  EXPECT_FALSE(RuntimeApi::IsAssignableFrom(RuntimeApi::ArrayClassOf(ClassOf<int64_t>()),
                                            RuntimeApi::ArrayClassOf(ClassOf<int32_t>())));
  EXPECT_TRUE(RuntimeApi::IsAssignableFrom(ClassOf<System::Collections::IList>(), ClassOf<ManagedArrayOf<int32_t>>()));
}
