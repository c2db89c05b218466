// The Android bridge on a platform without Java: every JNI internal call answers its zero value
// and leaves no trace, while the managed marshalling and signature logic runs on zero handles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/Engine/AndroidJNI.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;
using JNI = VE::AndroidJNI;

class AndroidBridge : public BindingTest {
 protected:
  static std::string Utf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string("<null>"); }
  template <class T>
  static ManagedObject* Boxed(T value) {
    return RuntimeApi::Box(ClassOf<T>(), &value);
  }
  static ManagedArrayOf<ManagedObject*>* Objects(std::initializer_list<ManagedObject*> items) {
    auto* array = ManagedArrayOf<ManagedObject*>::New(int32_t(items.size()));
    size_t index = 0;
    for (ManagedObject* item : items) (*array)[index++] = item;
    return array;
  }
};

}  // namespace

TEST_F(AndroidBridge, EveryJNICallAnswersZeroForAnyArguments) {
  void* handle = reinterpret_cast<void*>(uintptr_t(0x1234));
  ManagedString* text = MakeManagedString("java/lang/Object");
  auto* values = ManagedArrayOf<VE::jvalue>::New(2);
  auto* handles = ManagedArrayOf<void*>::New(1);
  LogCapture log;
  const std::vector<std::function<bool()>> calls = {
      [&] { return JNI::FindClass(text) == nullptr; },
      [&] { return JNI::FindClass(nullptr) == nullptr; },
      [&] { return JNI::FromReflectedMethod(handle) == nullptr; },
      [&] { return JNI::FromReflectedMethod(nullptr) == nullptr; },
      [&] { return JNI::ExceptionOccurred() == nullptr; },
      [&] { return JNI::ExceptionOccurred() == nullptr; },
      [&] {
        JNI::ExceptionClear();
        return true;
      },
      [&] {
        JNI::ExceptionClear();
        return true;
      },
      [&] { return JNI::NewGlobalRef(handle) == nullptr; },
      [&] { return JNI::NewGlobalRef(nullptr) == nullptr; },
      [&] {
        JNI::DeleteGlobalRef(handle);
        return true;
      },
      [&] {
        JNI::DeleteGlobalRef(nullptr);
        return true;
      },
      [&] {
        JNI::DeleteLocalRef(handle);
        return true;
      },
      [&] {
        JNI::DeleteLocalRef(nullptr);
        return true;
      },
      [&] { return JNI::GetObjectClass(handle) == nullptr; },
      [&] { return JNI::GetObjectClass(nullptr) == nullptr; },
      [&] { return JNI::GetMethodID(handle, text, text) == nullptr; },
      [&] { return JNI::GetMethodID(nullptr, nullptr, nullptr) == nullptr; },
      [&] { return JNI::GetStaticMethodID(handle, text, text) == nullptr; },
      [&] { return JNI::GetStaticMethodID(nullptr, nullptr, nullptr) == nullptr; },
      [&] { return JNI::NewStringUTF(text) == nullptr; },
      [&] { return JNI::NewStringUTF(nullptr) == nullptr; },
      [&] { return JNI::GetStringUTFChars(handle) == nullptr; },
      [&] { return JNI::GetStringUTFChars(nullptr) == nullptr; },
      [&] { return JNI::CallStringMethod(handle, handle, values) == nullptr; },
      [&] { return JNI::CallStringMethod(nullptr, nullptr, nullptr) == nullptr; },
      [&] { return JNI::CallObjectMethod(handle, handle, values) == nullptr; },
      [&] { return JNI::CallObjectMethod(nullptr, nullptr, nullptr) == nullptr; },
      [&] { return JNI::CallIntMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallIntMethod(nullptr, nullptr, nullptr) == 0; },
      [&] { return !JNI::CallBooleanMethod(handle, handle, values); },
      [&] { return !JNI::CallBooleanMethod(nullptr, nullptr, nullptr); },
      [&] { return JNI::CallShortMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallShortMethod(nullptr, nullptr, nullptr) == 0; },
      [&] { return JNI::CallByteMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallByteMethod(nullptr, nullptr, nullptr) == 0; },
      [&] { return JNI::CallCharMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallCharMethod(nullptr, nullptr, nullptr) == 0; },
      [&] { return JNI::CallFloatMethod(handle, handle, values) == 0.0; },
      [&] { return JNI::CallFloatMethod(nullptr, nullptr, nullptr) == 0.0; },
      [&] { return JNI::CallDoubleMethod(handle, handle, values) == 0.0; },
      [&] { return JNI::CallDoubleMethod(nullptr, nullptr, nullptr) == 0.0; },
      [&] { return JNI::CallLongMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallLongMethod(nullptr, nullptr, nullptr) == 0; },
      [&] {
        JNI::CallVoidMethod(handle, handle, values);
        return true;
      },
      [&] {
        JNI::CallVoidMethod(nullptr, nullptr, nullptr);
        return true;
      },
      [&] { return JNI::CallStaticStringMethod(handle, handle, values) == nullptr; },
      [&] { return JNI::CallStaticStringMethod(nullptr, nullptr, nullptr) == nullptr; },
      [&] { return JNI::CallStaticObjectMethod(handle, handle, values) == nullptr; },
      [&] { return JNI::CallStaticObjectMethod(nullptr, nullptr, nullptr) == nullptr; },
      [&] { return JNI::CallStaticIntMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallStaticIntMethod(nullptr, nullptr, nullptr) == 0; },
      [&] { return !JNI::CallStaticBooleanMethod(handle, handle, values); },
      [&] { return !JNI::CallStaticBooleanMethod(nullptr, nullptr, nullptr); },
      [&] { return JNI::CallStaticShortMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallStaticShortMethod(nullptr, nullptr, nullptr) == 0; },
      [&] { return JNI::CallStaticByteMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallStaticByteMethod(nullptr, nullptr, nullptr) == 0; },
      [&] { return JNI::CallStaticCharMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallStaticCharMethod(nullptr, nullptr, nullptr) == 0; },
      [&] { return JNI::CallStaticFloatMethod(handle, handle, values) == 0.0; },
      [&] { return JNI::CallStaticFloatMethod(nullptr, nullptr, nullptr) == 0.0; },
      [&] { return JNI::CallStaticDoubleMethod(handle, handle, values) == 0.0; },
      [&] { return JNI::CallStaticDoubleMethod(nullptr, nullptr, nullptr) == 0.0; },
      [&] { return JNI::CallStaticLongMethod(handle, handle, values) == 0; },
      [&] { return JNI::CallStaticLongMethod(nullptr, nullptr, nullptr) == 0; },
      [&] { return JNI::ToBooleanArray(nullptr) == nullptr; },
      [&] { return JNI::ToBooleanArray(nullptr) == nullptr; },
      [&] { return JNI::ToByteArray(nullptr) == nullptr; },
      [&] { return JNI::ToByteArray(nullptr) == nullptr; },
      [&] { return JNI::ToCharArray(nullptr) == nullptr; },
      [&] { return JNI::ToCharArray(nullptr) == nullptr; },
      [&] { return JNI::ToShortArray(nullptr) == nullptr; },
      [&] { return JNI::ToShortArray(nullptr) == nullptr; },
      [&] { return JNI::ToIntArray(nullptr) == nullptr; },
      [&] { return JNI::ToIntArray(nullptr) == nullptr; },
      [&] { return JNI::ToLongArray(nullptr) == nullptr; },
      [&] { return JNI::ToLongArray(nullptr) == nullptr; },
      [&] { return JNI::ToFloatArray(nullptr) == nullptr; },
      [&] { return JNI::ToFloatArray(nullptr) == nullptr; },
      [&] { return JNI::ToDoubleArray(nullptr) == nullptr; },
      [&] { return JNI::ToDoubleArray(nullptr) == nullptr; },
      [&] { return JNI::ToObjectArray(handles, handle) == nullptr; },
      [&] { return JNI::ToObjectArray(nullptr, nullptr) == nullptr; },
      [&] { return JNI::FromBooleanArray(handle) == nullptr; },
      [&] { return JNI::FromBooleanArray(nullptr) == nullptr; },
      [&] { return JNI::FromByteArray(handle) == nullptr; },
      [&] { return JNI::FromByteArray(nullptr) == nullptr; },
      [&] { return JNI::FromCharArray(handle) == nullptr; },
      [&] { return JNI::FromCharArray(nullptr) == nullptr; },
      [&] { return JNI::FromShortArray(handle) == nullptr; },
      [&] { return JNI::FromShortArray(nullptr) == nullptr; },
      [&] { return JNI::FromIntArray(handle) == nullptr; },
      [&] { return JNI::FromIntArray(nullptr) == nullptr; },
      [&] { return JNI::FromLongArray(handle) == nullptr; },
      [&] { return JNI::FromLongArray(nullptr) == nullptr; },
      [&] { return JNI::FromFloatArray(handle) == nullptr; },
      [&] { return JNI::FromFloatArray(nullptr) == nullptr; },
      [&] { return JNI::FromDoubleArray(handle) == nullptr; },
      [&] { return JNI::FromDoubleArray(nullptr) == nullptr; },
      [&] { return JNI::GetArrayLength(handle) == 0; },
      [&] { return JNI::GetArrayLength(nullptr) == 0; },
      [&] { return JNI::NewObjectArray(7, handle, handle) == nullptr; },
      [&] { return JNI::NewObjectArray(0, nullptr, nullptr) == nullptr; },
      [&] { return JNI::GetObjectArrayElement(handle, 7) == nullptr; },
      [&] { return JNI::GetObjectArrayElement(nullptr, 0) == nullptr; },
      [&] {
        JNI::SetObjectArrayElement(handle, 7, handle);
        return true;
      },
      [&] {
        JNI::SetObjectArrayElement(nullptr, 0, nullptr);
        return true;
      },
      [&] { return VE::AndroidJNIHelper::CreateJavaProxy(nullptr) == nullptr; },
  };
  EXPECT_EQ(calls.size(), 109u) << "54 calls of AndroidJNI with and without arguments, and CreateJavaProxy";
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_TRUE(calls[i]()) << "call " << i;
  EXPECT_TRUE(log.Text().empty()) << "no trace: " << log.Text();
  // With no pending exception the guarded calls raise nothing.
  VE::AndroidJNIGuarded::CheckException();
  EXPECT_EQ(VE::AndroidJNIGuarded::FindClass(text), nullptr);
  EXPECT_EQ(VE::AndroidJNIGuarded::CallStaticLongMethod(handle, handle, values), 0);
  EXPECT_FALSE(VE::AndroidJNIGuarded::CallBooleanMethod(handle, handle, values));
  EXPECT_EQ(VE::AndroidJNIGuarded::FromDoubleArray(handle), nullptr);
  EXPECT_EQ(VE::AndroidJNIGuarded::GetArrayLength(handle), 0);
  EXPECT_NE(GetCoreScriptingClasses().androidJNIHelper, nullptr);
  EXPECT_NE(GetCoreScriptingClasses().androidJNIHelperInternal, nullptr);
}

TEST_F(AndroidBridge, ArgumentArraysAndSignatures) {
  using Helper = VE::_AndroidJNIHelper;
  auto* args = Objects({nullptr, Boxed<int32_t>(5), Boxed<bool>(true), MakeManagedString("a")});
  ManagedArrayOf<VE::jvalue>* values = VE::AndroidJNIHelper::CreateJNIArgArray(args);
  ASSERT_EQ(values->Length(), 4);
  EXPECT_EQ((*values)[0].l, nullptr);
  EXPECT_EQ((*values)[1].i(), 5);
  EXPECT_TRUE((*values)[2].z());
  EXPECT_EQ((*values)[2].As<uint8_t>(), 1);
  EXPECT_EQ((*values)[3].l, nullptr) << "the inert NewStringUTF's handle";
  // Only the string's value holds a local reference of the array's making.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Helper::OwnsLocalRef((*args)[i]), i == 3) << i;
  VE::AndroidJNIHelper::DeleteJNIArgArray(args, values);
  auto* more = Objects({Boxed<int64_t>(-2), Boxed<double>(0.25), Boxed<char16_t>(u'x'), Boxed<float>(1.5f)});
  ManagedArrayOf<VE::jvalue>* other = Helper::CreateJNIArgArray(more);
  EXPECT_EQ((*other)[0].j(), -2);
  EXPECT_EQ((*other)[1].d(), 0.25);
  EXPECT_EQ((*other)[2].As<char16_t>(), u'x');
  EXPECT_EQ((*other)[3].f(), 1.5f);

  struct SignatureCase {
    ManagedArrayOf<ManagedObject*>* args;
    const char* signature;
  };
  auto* ints = ManagedArrayOf<int32_t>::New(2);
  auto* strings = ManagedArrayOf<ManagedString*>::New(1);
  const SignatureCase cases[] = {
      {Objects({}), "()V"},
      {Objects({nullptr, Boxed<int32_t>(1), Boxed<bool>(false), MakeManagedString("s")}),
       "(Ljava/lang/Object;IZLjava/lang/String;)V"},
      {Objects({Boxed<int64_t>(1), Boxed<float>(1), Boxed<double>(1), Boxed<char16_t>(u'c'), Boxed<int16_t>(1),
                Boxed<uint8_t>(1)}),
       "(JFDCSB)V"},
      {Objects({ints, strings}), "([I[Ljava/lang/String;)V"},
      {Objects({RuntimeApi::GetTypeObject(ClassOf<VE::JavaRunnableDelegate>()),
                RuntimeApi::GetTypeObject(ClassOf<VE::JavaClassWrapper>()),
                RuntimeApi::GetTypeObject(ClassOf<VE::JavaObjectWrapper>())}),
       "(Ljava/lang/Runnable;Ljava/lang/Class;Ljava/lang/Object;)V"},
  };
  for (const SignatureCase& c : cases) EXPECT_EQ(Utf8(Helper::GetArgumentsSignature(c.args)), c.signature);
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([] { Helper::GetArgumentsSignature(nullptr); }));
  EXPECT_EQ(Utf8(Helper::GetSignature(nullptr)), "Ljava/lang/Object;");

  // A two-dimensional (jagged) array argument: no JNI form.
  auto* jagged = ManagedArrayOf<ManagedArrayOf<int32_t>*>::New(1);
  (*jagged)[0] = ints;
  EXPECT_TRUE(RaisesManaged<System::Exception>([&] { Helper::CreateJNIArgArray(Objects({jagged})); }));
  EXPECT_TRUE(RaisesManaged<System::Exception>([&] {
    Helper::CreateJNIArgArray(Objects({RuntimeApi::New<ManagedObject>()}));
  })) << "an unsupported argument type";
  EXPECT_EQ(Helper::ConvertToJNIArray(ints), nullptr) << "the inert conversion";
}

TEST_F(AndroidBridge, WrappersRefuseZeroHandlesAndAClassByNameFails) {
  EXPECT_TRUE(
      RaisesManaged<System::Exception>([] { RuntimeApi::New<VE::JavaObjectWrapper>(static_cast<void*>(nullptr)); }));
  EXPECT_TRUE(
      RaisesManaged<System::Exception>([] { RuntimeApi::New<VE::JavaClassWrapper>(static_cast<void*>(nullptr)); }));
  EXPECT_TRUE(RaisesManaged<System::Exception>([] {
    RuntimeApi::New<VE::JavaClassWrapper>(MakeManagedString("java/lang/String"));
  })) << "the class of classes comes from a zero handle here";
  auto* wrapper = RuntimeApi::New<VE::JavaObjectWrapper>();
  wrapper->javaObject = reinterpret_cast<void*>(uintptr_t(8));
  wrapper->Dispose();
  EXPECT_EQ(wrapper->javaObject, nullptr);
  wrapper->javaObject = reinterpret_cast<void*>(uintptr_t(8));
  wrapper->Dispose();
  EXPECT_NE(wrapper->javaObject, nullptr) << "disposed once only";
  auto* failure = RuntimeApi::New<VE::JavaCallException>(MakeManagedString("boom"), MakeManagedString("at Java.run\n"));
  EXPECT_EQ(Utf8(failure->get_StackTrace()).rfind("at Java.run\n", 0), 0u) << "the Java trace comes first";
  EXPECT_EQ(Utf8(failure->get_Message()), "boom");
  EXPECT_EQ(VE::_AndroidJNIHelper::GetMethodID(nullptr, MakeManagedString("run"), MakeManagedString("()V"), false),
            nullptr);
}

TEST_F(AndroidBridge, AProxyMadeWithoutAnInterfacePassesAsAnArgumentButHasNoSignature) {
  auto* proxy = RuntimeApi::New<VE::AndroidJavaProxy>();
  EXPECT_EQ(proxy->javaInterface, nullptr) << "only the base construction ran";
  proxy->Invoke(MakeManagedString("run"), Objects({Boxed<int32_t>(1)}));
  proxy->Invoke(nullptr, nullptr);
  auto* args = Objects({proxy});
  ManagedArrayOf<VE::jvalue>* values = VE::AndroidJNIHelper::CreateJNIArgArray(args);
  EXPECT_EQ((*values)[0].l, nullptr) << "the inert CreateJavaProxy's handle";
  EXPECT_TRUE(VE::_AndroidJNIHelper::OwnsLocalRef(proxy));
  VE::AndroidJNIHelper::DeleteJNIArgArray(args, values);
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { VE::_AndroidJNIHelper::GetSignature(proxy); }))
      << "its interface's name is asked of no class";
}
