/*
 * Checks the layer where native code handles managed strings, arrays, objects, exceptions, threads
 * and handles. A case usually makes a managed value through the bridge and reads it back by a
 * second route, such as a field, a raw offset or another accessor, so that both sides have to
 * agree on the layout. The thread table and the map from class ids to managed classes are shared
 * by the whole process. Cases that touch them therefore pair each successful attach with a detach
 * and set the map entries back to null.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Runtime/Objects/TypeInfo.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "tests/Runtime/Scripting/Turret.h"

using namespace TestGame;

namespace {
// Runs the body and returns the message of the managed exception it raises. An exception of
// another managed type fails the test but still gives its message, and a body that raises nothing
// fails it and gives an empty string. Neither failure stops the calling test. C++ exceptions of
// other types pass through.
template <class E, class Body>
std::string RaisedMessage(Body body) {
  try {
    body();
  } catch (const ManagedException& e) {
    EXPECT_TRUE(e.Is<E>()) << e.what();
    return ScriptingStringToUTF8(System::GetExceptionMessage(e.GetObject()));
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}
}  // namespace

TEST(ScriptingBridge, StringsConvertBothWays) {
  EXPECT_EQ(ScriptingStringToUTF8(nullptr), "");
  const std::string text = "g\xC3\xA9o \xF0\x9F\x99\x82";  // e-acute and a character outside the basic plane
  ScriptingStringPtr s = CreateScriptingString(text);
  // The g, e-acute, o and space take one unit each and the last character a surrogate pair, so 4 +
  // 2 = 6, while the UTF-8 text has 9 bytes.
  EXPECT_EQ(RuntimeApi::GetStringLength(s), 6u) << "UTF-16 code units";
  EXPECT_EQ(ScriptingStringToUTF8(s), text);
  EXPECT_EQ(ScriptingStringToUTF8(CreateScriptingStringFromUTF8("abcdef", 3)), "abc");
  ICallString argument{s};
  EXPECT_EQ(argument.GetLength(), 6);
  EXPECT_FALSE(argument.IsNull());
  EXPECT_EQ(ICallString{}.GetLength(), 0);
  ScriptingStringPtr slot = nullptr;
  // The reference wrapper holds the address of the slot, so Assign changes the caller's variable.
  ICallStringRef{&slot}.Assign(s);
  EXPECT_EQ(slot, s);
}

TEST(ScriptingBridge, ArraysObjectsAndWrappers) {
  EXPECT_EQ(ScriptingArray::GetLength(nullptr), 0);
  ScriptingArrayPtr strings = ScriptingArray::New(ClassOf<ManagedString>(), 8, 3);
  ScriptingArray::SetObjectElement(strings, 2, CreateScriptingString("c"));
  EXPECT_EQ(ScriptingStringToUTF8(ScriptingArray::GetStringElement(strings, 2)), "c");
  // Element 1 of 8-byte elements lies at 32 + 1 * 8 = 40.
  EXPECT_EQ(static_cast<char*>(ScriptingArray::ElementAddress(strings, 1, 8)), reinterpret_cast<char*>(strings) + 40)
      << "elements start 32 bytes past the array";
  // A value type is stored inline and takes its own size, here two floats. A class such as Turret
  // takes one pointer, whatever the size of its instances.
  EXPECT_EQ(ScriptingClass::GetArrayElementSize(ClassOf<Aim>()), 8);
  EXPECT_EQ(ScriptingClass::GetArrayElementSize(ClassOf<Team>()), 4);
  EXPECT_EQ(ScriptingClass::GetArrayElementSize(ClassOf<Turret>()), 8);

  auto* turret = static_cast<Turret*>(ScriptingObject::New(ClassOf<Turret>()));
  EXPECT_EQ(turret->ammo, 0) << "no constructor runs";
  ScriptingObject::SetInstanceID(turret, -42);
  // The address of the local is just a recognisable pointer value: it is stored and compared, not
  // followed.
  ScriptingObject::SetCachedNativePtr(turret, &turret);
  EXPECT_EQ(turret->instanceId, -42);
  EXPECT_EQ(ScriptingObject::GetInstanceID(turret), -42);
  EXPECT_EQ(ScriptingObject::GetCachedNativePtr(turret), &turret);
  EXPECT_EQ(ScriptingObject::GetInstanceID(nullptr), 0);
  EXPECT_EQ(ScriptingObject::New(ClassOf<System::Collections::IEnumerator>()), nullptr) << "null, not an exception";

  Aim aim{1, 2};
  ScriptingObjectPtr boxed = ScriptingObject::Box(ClassOf<Aim>(), &aim);
  // Unbox gives the address of the value inside the box, so the field is read in place.
  EXPECT_EQ(static_cast<Aim*>(ScriptingObject::Unbox(boxed))->y, 2.0f);

  auto* list = RuntimeApi::New<System::Collections::Generic::List<int32_t>>();
  ScriptingClassPtr listClass = ScriptingObject::GetClass(list);
  EXPECT_TRUE(ScriptingClass::IsGenericList(listClass));
  EXPECT_FALSE(ScriptingClass::IsGenericList(ClassOf<Turret>()));
  ScriptingFieldPtr items = ScriptingClass::GetListItemsField(listClass);
  ASSERT_NE(items, nullptr);
  EXPECT_STREQ(ScriptingField::GetName(items), "_items");
  EXPECT_EQ(ScriptingField::GetOffset(items), 16) << "the items array, then the int32 size";
  // The array reference at 16 is 8 bytes wide, which puts the size at 16 + 8 = 24.
  EXPECT_EQ(ScriptingField::GetOffset(ScriptingClass::FindField(listClass, "_size")), 24);
}

TEST(ScriptingBridge, RaiseFamilyThrowsManagedExceptions) {
  const std::string longText(6000, 'x');
  const std::string cut =
      RaisedMessage<VeltoEngine::VeltoException>([&] { RaiseVeltoException("%s", longText.c_str()); });
  // A formatted message is cut at 5119 characters, so 881 of the 6000 are dropped.
  EXPECT_EQ(cut.size(), 5119u);
  try {
    RaiseVeltoException("coded");
  } catch (const ManagedException& e) {
    // The field is a signed int32, so the code has to be converted before the comparison:
    // 0x80004003 reads as -2147467261.
    EXPECT_EQ(static_cast<System::Exception*>(e.GetObject())->_HResult, int32_t(0x80004003u))
        << "the engine's result code";
  }
  EXPECT_EQ(
      RaisedMessage<System::NullReferenceException>([] { RaiseNullReferenceIfNull(ScriptingObjectPtr(nullptr)); }),
      "(null)");
  EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([] { RaiseInvalidOperationException("step %d", 2); }),
            "step 2");
  EXPECT_EQ(RaisedMessage<System::Security::SecurityException>([] { RaiseSecurityException("no"); }), "no");
  // Here and in the next check the message is dropped, as RaisedMessage has already tested the
  // exception type.
  RaisedMessage<System::ArgumentNullException>([] { RaiseArgumentNullException("target"); });
  RaisedMessage<System::IndexOutOfRangeException>(
      [] { RaiseScriptingException("System", "IndexOutOfRangeException", "i"); });
  auto* turret = RuntimeApi::New<Turret>();
  // An object that is not null comes back unchanged, so the check can be used inside an
  // expression.
  EXPECT_EQ(RaiseNullReferenceIfNull(ScriptingObjectPtr(turret)), turret);
}

TEST(ScriptingBridge, ThreadTableCountsNestedUsesAndRefusesAFifthThread) {
  // Two attaches count as two uses by this thread. The detaches take the count from 2 to 1 to 0,
  // and a third has nothing left to give back.
  EXPECT_NE(AttachCurrentThreadToScripting(GetScriptingDomain()), nullptr);
  EXPECT_NE(AttachCurrentThreadToScripting(GetScriptingDomain()), nullptr);
  EXPECT_TRUE(DetachCurrentThreadFromScripting());
  EXPECT_NE(GetCurrentScriptingThread(), nullptr);
  EXPECT_TRUE(DetachCurrentThreadFromScripting());
  EXPECT_FALSE(DetachCurrentThreadFromScripting());
  EXPECT_NE(GetCurrentScriptingThread(), nullptr) << "the main thread stays attached";

  // The holders raise this once they have attached, so 4 means the table is full. They then keep
  // their entries until release is set.
  std::atomic<int> attached{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> holders;
  for (int i = 0; i < 4; ++i)
    holders.emplace_back([&] {
      EXPECT_NE(AttachCurrentThreadToScripting(GetScriptingDomain()), nullptr);
      attached.fetch_add(1);
      while (!release.load()) std::this_thread::yield();
      EXPECT_TRUE(DetachCurrentThreadFromScripting());
    });
  while (attached.load() < 4) std::this_thread::yield();
  // A full table refuses the attach, yet the thread can still allocate and convert strings.
  std::thread fifth([] {
    EXPECT_EQ(AttachCurrentThreadToScripting(GetScriptingDomain()), nullptr);
    EXPECT_NE(GetCurrentScriptingThread(), nullptr) << "still known to the collector";
    auto* turret = RuntimeApi::New<Turret>();
    turret->label = CreateScriptingString("fifth");
    // The turret is held by nothing but this thread's stack, so it survives the collection only if
    // the collector scans that stack.
    CollectScriptingGarbage();
    EXPECT_EQ(turret->ammo, 3);
    EXPECT_EQ(ScriptingStringToUTF8(turret->label), "fifth") << "conversions work on foreign threads";
  });
  // The fifth thread has to finish before the holders are released, or a freed entry could let it
  // in.
  fifth.join();
  release.store(true);
  for (auto& t : holders) t.join();
}

TEST(ScriptingBridge, HandleTiedObjectsAndClassIdWrappers) {
  HandleTiedRecord record;
  // The record keeps a handle to its object, through which the next call finds the same one.
  ScriptingObjectPtr first = GetOrCreateHandleObject(&record, ClassOf<Turret>());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetOrCreateHandleObject(&record, ClassOf<Turret>()), first);
  // The pointer back to the record is the first field after the 16-byte object header.
  EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(first) + 16), &record);
  FreeScriptingGCHandle(record.m_Handle);  // as if the collector had freed the object
  EXPECT_NE(GetOrCreateHandleObject(&record, ClassOf<Turret>()), nullptr);
  EXPECT_EQ(GetOrCreateHandleObject(nullptr, ClassOf<Turret>()), nullptr);
  FreeScriptingGCHandle(record.m_Handle);

  // A native class without a managed counterpart gets its base's.
  RegisterTypeInfo(2000, 0, "TestNativeBase", 64, nullptr, true, false);
  RegisterTypeInfo(2001, 2000, "TestNativeDerived", 64, nullptr, false, false);
  SetScriptingClassForClassID(2000, ClassOf<Turret>());
  // 2001 has no entry of its own, so the search moves on to its base 2000 and finds Turret there.
  // Clearing the entry of 2000 below makes the same request give null.
  EXPECT_EQ(ScriptingObject::GetClass(CreateScriptingWrapperForClassID(2001)), ClassOf<Turret>());
  SetScriptingClassForClassID(2000, nullptr);
  EXPECT_EQ(CreateScriptingWrapperForClassID(2001), nullptr);
  SetScriptingClassForClassID(0, ClassOf<VeltoEngine::Object>());
  EXPECT_EQ(ScriptingObject::GetClass(CreateScriptingWrapperForClassID(0)), ClassOf<VeltoEngine::Object>());
  EXPECT_EQ(CreateScriptingWrapperForClassID(987654), nullptr) << "the root class is not tried for others";
  SetScriptingClassForClassID(0, nullptr);
}
