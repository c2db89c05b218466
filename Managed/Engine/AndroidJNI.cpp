// The Android bridge: the inert JNI internal calls (each returns its zero value and does
// nothing), the guarded calls and their exception check, argument marshalling and signatures,
// and the Java object, class and proxy wrappers.
//
// Sections: helpers; guarded calls; wrappers; marshalling and signatures; the inert internal calls.
#include "Managed/Engine/AndroidJNI.h"

#include <cstring>
#include <exception>
#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/ManagedClass.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

// --- helpers -------------------------------------------------------------------------------------

namespace {

// The literal texts of the bridge: Java names and descriptors.
constexpr const char* kThrowableClass = "java/lang/Throwable";
// Names handed to FindClass are bare and use slashes. The two class names are used together when a
// Java exception is turned into a managed one.
constexpr const char* kLogClass = "android/util/Log";
constexpr const char* kToStringName = "toString";
// A JNI signature lists the parameters in brackets and then the result: this one takes nothing and
// returns a String.
constexpr const char* kToStringSignature = "()Ljava/lang/String;";
constexpr const char* kStackTraceName = "getStackTraceString";
constexpr const char* kStackTraceSignature = "(Ljava/lang/Throwable;)Ljava/lang/String;";
constexpr const char* kStringClass = "java/lang/String";
constexpr const char* kObjectClass = "java/lang/Object";
constexpr const char* kClassClass = "java/lang/Class";
constexpr const char* kForNameSignature = "(Ljava/lang/String;)Ljava/lang/Class;";
constexpr const char* kGetNameSignature = "()Ljava/lang/String;";
// In a signature a class name stands between L and a semicolon. The bare form is for FindClass,
// this form for signatures, and the two are not interchangeable. This descriptor is also the
// answer for a null argument, whose real type cannot be known.
constexpr const char* kObjectDescriptor = "Ljava/lang/Object;";
constexpr const char* kStringDescriptor = "Ljava/lang/String;";
// Stands for a managed delegate argument, which reaches Java as a proxy object.
constexpr const char* kRunnableDescriptor = "Ljava/lang/Runnable;";
constexpr const char* kClassDescriptor = "Ljava/lang/Class;";
// Void result: every signature built from arguments closes with it.
constexpr const char* kSignatureClose = ")V";

ManagedString* Text(const std::string& text) { return CreateScriptingStringFromUTF8(text.data(), text.size()); }
// Null becomes an empty string, so callers can join names and traces without testing them first.
std::string Utf8(ManagedString* text) { return text ? RuntimeApi::StringToUTF8(text) : std::string(); }

/// Runs the raw call, then the exception check, also when the call raised (its exception wins).
template <class Call>
decltype(auto) Guarded(Call call) {
  // The check must follow the raw call at once, because JNI permits very few calls while a Java
  // exception is pending. Every guarded method below is a single raw call run through here.
  try {
    // A void call has no result to hold across the check, so it needs its own branch.
    if constexpr (std::is_void_v<decltype(call())>) {
      call();
      AndroidJNIGuarded::CheckException();
    } else {
      // The result is stored so that the check can run between the call and the return. If the
      // check raises, the result is never handed out.
      decltype(auto) result = call();
      AndroidJNIGuarded::CheckException();
      return result;
    }
  } catch (...) {
    // If the check above raised, it had already cleared the Java exception, so this one finds
    // nothing. If the call itself raised, this clears a Java exception left pending, and anything
    // raised while doing so is dropped.
    try {
      AndroidJNIGuarded::CheckException();
    } catch (...) {
    }
    // The inner handler has ended by now, so the bare throw passes on the first exception, not one
    // swallowed just above.
    throw;
  }
}

// Accepts derived classes as well, and answers false for null.
template <class T>
bool Is(ManagedObject* object) {
  return object && RuntimeApi::IsInstance(object, ClassOf<T>()) != nullptr;
}
// Compares the class itself, so an instance of a derived class does not match.
bool IsExactly(ManagedObject* object, ManagedClass* type) { return object && object->m_Class == type; }

// The first text opens the message and the type name follows it. An argument of type
// System.Decimal gives "JNI; Unknown argument type System.Decimal is not supported by the JNI
// bridge." As this never returns, callers may end on it without a return value.
[[noreturn]] void RaiseUnsupported(const char* what, const std::string& typeName) {
  RaiseVeltoException("%s %s is not supported by the JNI bridge.", what, typeName.c_str());
}
std::string NameOf(ManagedClass* type) { return Utf8(RuntimeApi::GetTypeObject(type)->get_FullName()); }

// The JNI descriptor of a primitive class, "" for one JNI has none of; null for a non-primitive.
const char* PrimitiveDescriptor(ManagedClass* type) {
  // The letters are fixed by JNI. Two are not initials: bool is Z because B is byte, and the
  // 64-bit integer is J because L opens a class name.
  if (type == ClassOf<int32_t>()) return "I";
  if (type == ClassOf<bool>()) return "Z";
  if (type == ClassOf<uint8_t>()) return "B";
  if (type == ClassOf<int16_t>()) return "S";
  if (type == ClassOf<int64_t>()) return "J";
  if (type == ClassOf<float>()) return "F";
  if (type == ClassOf<double>()) return "D";
  if (type == ClassOf<char16_t>()) return "C";
  // The empty text and null mean different things to TypeSignature: uint32_t is primitive and
  // gives "", which ends the search there, while a string gives null and goes on to the tests for
  // reference types.
  return RuntimeApi::GetTypeObject(type)->get_IsPrimitive() ? "" : nullptr;
}

std::string TypeSignature(ManagedClass* type, ManagedObject* object);

}  // namespace

// The Java trace comes first, as the failure began there, and the managed trace follows. Either
// may be null and then adds nothing.
ManagedString* JavaCallException::get_StackTraceBody() {
  return Text(Utf8(javaStackTrace) + Utf8(System::Exception::get_StackTrace()));
}

// --- guarded calls -------------------------------------------------------------------------------

void AndroidJNIGuarded::CheckException() {
  // This method uses the raw AndroidJNI calls throughout. The guarded ones end in this very check,
  // so using them here would make it call itself.
  void* thrown = AndroidJNI::ExceptionOccurred();
  if (!thrown) return;
  // The exception must be cleared before the lookups below, since JNI does not allow FindClass or
  // method calls while one is pending. The local reference in thrown stays valid after the
  // clearing.
  AndroidJNI::ExceptionClear();
  // Both start as null and live outside the try block, so the handler can release them however far
  // the lookups got.
  void* throwable = nullptr;
  void* log = nullptr;
  try {
    throwable = AndroidJNI::FindClass(MakeManagedString(kThrowableClass));
    log = AndroidJNI::FindClass(MakeManagedString(kLogClass));
    // The method is looked up on Throwable but called on the thrown object, so an override in the
    // exception's own class supplies the message.
    void* toString =
        AndroidJNI::GetMethodID(throwable, MakeManagedString(kToStringName), MakeManagedString(kToStringSignature));
    // getStackTraceString is static and takes the throwable as its one argument, hence the class
    // as the call's target and the array of one value below.
    void* stackTrace =
        AndroidJNI::GetStaticMethodID(log, MakeManagedString(kStackTraceName), MakeManagedString(kStackTraceSignature));
    ManagedString* message = AndroidJNI::CallStringMethod(thrown, toString, ManagedArrayOf<jvalue>::New(0));
    auto* argument = ManagedArrayOf<jvalue>::New(1);
    (*argument)[0].l = thrown;
    ManagedString* trace = AndroidJNI::CallStaticStringMethod(log, stackTrace, argument);
    // Raising inside the try block is deliberate in effect: success also leaves through the
    // handler, which makes it the one place where the three local references are released.
    RuntimeApi::RaiseException(RuntimeApi::New<JavaCallException>(message, trace));
  } catch (...) {
    AndroidJNI::DeleteLocalRef(thrown);
    AndroidJNI::DeleteLocalRef(throwable);
    AndroidJNI::DeleteLocalRef(log);
    // Passes on either the finished JavaCallException or whatever failed while it was being built.
    throw;
  }
}

// The lambda may capture by reference because Guarded runs it before returning. A class that Java
// cannot find leaves an exception pending, which reaches the caller as a JavaCallException. The
// result is a local reference that the caller has to delete.
void* AndroidJNIGuarded::FindClass(ManagedString* name) {
  return Guarded([&] { return AndroidJNI::FindClass(name); });
}
// Turns a java.lang.reflect Method or Constructor object into the method ID that the call
// functions need. _AndroidJNIHelper::GetMethodID uses it on the member found by reflection.
void* AndroidJNIGuarded::FromReflectedMethod(void* refMethod) {
  return Guarded([&] { return AndroidJNI::FromReflectedMethod(refMethod); });
}
// Makes a new Java string and returns a local reference to it, so each use below is paired with a
// DeleteLocalRef.
void* AndroidJNIGuarded::NewStringUTF(ManagedString* bytes) {
  return Guarded([&] { return AndroidJNI::NewStringUTF(bytes); });
}
ManagedString* AndroidJNIGuarded::GetStringUTFChars(void* str) {
  return Guarded([&] { return AndroidJNI::GetStringUTFChars(str); });
}
void* AndroidJNIGuarded::GetObjectClass(void* obj) {
  return Guarded([&] { return AndroidJNI::GetObjectClass(obj); });
}
// For instance methods only; static ones are found by the next method. JNI keeps the two lookups
// apart and raises NoSuchMethodError in Java when the name and signature do not match.
void* AndroidJNIGuarded::GetMethodID(void* clazz, ManagedString* name, ManagedString* sig) {
  return Guarded([&] { return AndroidJNI::GetMethodID(clazz, name, sig); });
}
void* AndroidJNIGuarded::GetStaticMethodID(void* clazz, ManagedString* name, ManagedString* sig) {
  return Guarded([&] { return AndroidJNI::GetStaticMethodID(clazz, name, sig); });
}
// The target is an object here and a class in the static variant. The arguments must match the
// signature the method ID was looked up with, as JNI does not check them.
ManagedString* AndroidJNIGuarded::CallStringMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStringMethod(obj, methodID, args); });
}
void* AndroidJNIGuarded::CallObjectMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallObjectMethod(obj, methodID, args); });
}
// Has no result, so it takes the void branch of Guarded; an exception thrown by the Java method
// still surfaces through the check.
void AndroidJNIGuarded::CallVoidMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  Guarded([&] { AndroidJNI::CallVoidMethod(obj, methodID, args); });
}
ManagedString* AndroidJNIGuarded::CallStaticStringMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticStringMethod(clazz, methodID, args); });
}
void* AndroidJNIGuarded::CallStaticObjectMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticObjectMethod(clazz, methodID, args); });
}
// This and the following To methods each build a new Java array from a managed one.
// ConvertToJNIArray picks among them by element class.
void* AndroidJNIGuarded::ToBooleanArray(ManagedArrayOf<bool>* array) {
  return Guarded([&] { return AndroidJNI::ToBooleanArray(array); });
}
void* AndroidJNIGuarded::ToByteArray(ManagedArrayOf<uint8_t>* array) {
  return Guarded([&] { return AndroidJNI::ToByteArray(array); });
}
void* AndroidJNIGuarded::ToCharArray(ManagedArrayOf<char16_t>* array) {
  return Guarded([&] { return AndroidJNI::ToCharArray(array); });
}
void* AndroidJNIGuarded::ToShortArray(ManagedArrayOf<int16_t>* array) {
  return Guarded([&] { return AndroidJNI::ToShortArray(array); });
}
void* AndroidJNIGuarded::ToIntArray(ManagedArrayOf<int32_t>* array) {
  return Guarded([&] { return AndroidJNI::ToIntArray(array); });
}
void* AndroidJNIGuarded::ToLongArray(ManagedArrayOf<int64_t>* array) {
  return Guarded([&] { return AndroidJNI::ToLongArray(array); });
}
void* AndroidJNIGuarded::ToFloatArray(ManagedArrayOf<float>* array) {
  return Guarded([&] { return AndroidJNI::ToFloatArray(array); });
}
void* AndroidJNIGuarded::ToDoubleArray(ManagedArrayOf<double>* array) {
  return Guarded([&] { return AndroidJNI::ToDoubleArray(array); });
}
// The class given here becomes the element type of the Java array, so each handle has to be an
// instance of it or null.
void* AndroidJNIGuarded::ToObjectArray(ManagedArrayOf<void*>* array, void* arrayClass) {
  return Guarded([&] { return AndroidJNI::ToObjectArray(array, arrayClass); });
}
int32_t AndroidJNIGuarded::GetArrayLength(void* array) {
  return Guarded([&] { return AndroidJNI::GetArrayLength(array); });
}
// The last argument is the value every element starts with; null leaves the elements empty until
// SetObjectArrayElement fills them.
void* AndroidJNIGuarded::NewObjectArray(int32_t size, void* clazz, void* obj) {
  return Guarded([&] { return AndroidJNI::NewObjectArray(size, clazz, obj); });
}
// An index out of range or an element of the wrong class raises in Java, and the check turns that
// into a managed exception. The array holds its own reference to the element, so the caller may
// delete its local one afterwards.
void AndroidJNIGuarded::SetObjectArrayElement(void* array, int32_t index, void* obj) {
  Guarded([&] { AndroidJNI::SetObjectArrayElement(array, index, obj); });
}

// From here on there is one group per primitive type: an instance call, a static call and a
// conversion from a Java array. The variant must agree with the result type in the method's
// signature.
int32_t AndroidJNIGuarded::CallIntMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallIntMethod(obj, methodID, args); });
}
int32_t AndroidJNIGuarded::CallStaticIntMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticIntMethod(clazz, methodID, args); });
}
ManagedArrayOf<int32_t>* AndroidJNIGuarded::FromIntArray(void* array) {
  return Guarded([&] { return AndroidJNI::FromIntArray(array); });
}
// When the Java method throws, the caller gets an exception and never a false that might be taken
// for an answer.
bool AndroidJNIGuarded::CallBooleanMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallBooleanMethod(obj, methodID, args); });
}
bool AndroidJNIGuarded::CallStaticBooleanMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticBooleanMethod(clazz, methodID, args); });
}
ManagedArrayOf<bool>* AndroidJNIGuarded::FromBooleanArray(void* array) {
  return Guarded([&] { return AndroidJNI::FromBooleanArray(array); });
}
int16_t AndroidJNIGuarded::CallShortMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallShortMethod(obj, methodID, args); });
}
int16_t AndroidJNIGuarded::CallStaticShortMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticShortMethod(clazz, methodID, args); });
}
ManagedArrayOf<int16_t>* AndroidJNIGuarded::FromShortArray(void* array) {
  return Guarded([&] { return AndroidJNI::FromShortArray(array); });
}
uint8_t AndroidJNIGuarded::CallByteMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallByteMethod(obj, methodID, args); });
}
uint8_t AndroidJNIGuarded::CallStaticByteMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticByteMethod(clazz, methodID, args); });
}
ManagedArrayOf<uint8_t>* AndroidJNIGuarded::FromByteArray(void* array) {
  return Guarded([&] { return AndroidJNI::FromByteArray(array); });
}
char16_t AndroidJNIGuarded::CallCharMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallCharMethod(obj, methodID, args); });
}
char16_t AndroidJNIGuarded::CallStaticCharMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticCharMethod(clazz, methodID, args); });
}
// Takes a Java char array; both sides use 16-bit units, so no text conversion is involved in the
// element type.
ManagedArrayOf<char16_t>* AndroidJNIGuarded::FromCharArray(void* array) {
  return Guarded([&] { return AndroidJNI::FromCharArray(array); });
}
float AndroidJNIGuarded::CallFloatMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallFloatMethod(obj, methodID, args); });
}
float AndroidJNIGuarded::CallStaticFloatMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticFloatMethod(clazz, methodID, args); });
}
ManagedArrayOf<float>* AndroidJNIGuarded::FromFloatArray(void* array) {
  return Guarded([&] { return AndroidJNI::FromFloatArray(array); });
}
double AndroidJNIGuarded::CallDoubleMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallDoubleMethod(obj, methodID, args); });
}
double AndroidJNIGuarded::CallStaticDoubleMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticDoubleMethod(clazz, methodID, args); });
}
ManagedArrayOf<double>* AndroidJNIGuarded::FromDoubleArray(void* array) {
  return Guarded([&] { return AndroidJNI::FromDoubleArray(array); });
}
int64_t AndroidJNIGuarded::CallLongMethod(void* obj, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallLongMethod(obj, methodID, args); });
}
int64_t AndroidJNIGuarded::CallStaticLongMethod(void* clazz, void* methodID, ManagedArrayOf<jvalue>* args) {
  return Guarded([&] { return AndroidJNI::CallStaticLongMethod(clazz, methodID, args); });
}
ManagedArrayOf<int64_t>* AndroidJNIGuarded::FromLongArray(void* array) {
  return Guarded([&] { return AndroidJNI::FromLongArray(array); });
}
// Each element read is a new local reference for the caller to release; an index outside the array
// raises.
void* AndroidJNIGuarded::GetObjectArrayElement(void* array, int32_t index) {
  return Guarded([&] { return AndroidJNI::GetObjectArrayElement(array, index); });
}

// --- wrappers ------------------------------------------------------------------------------------

void JavaObjectWrapper::Ctor(void* obj) {
  // A wrapper without an object is refused here, so the methods below can use javaObject and
  // javaClass without testing them.
  if (!obj) RaiseVeltoException("JNI: Init'd JavaObjectWrapper with null ptr!");
  void* clazz = AndroidJNIGuarded::GetObjectClass(obj);
  // JNI local references end with the native call that made them, while a wrapper lives as long as
  // managed code holds it, hence the global ones. The local class reference made here is deleted
  // again; the one passed in still belongs to the caller.
  javaObject = AndroidJNI::NewGlobalRef(obj);
  javaClass = AndroidJNI::NewGlobalRef(clazz);
  AndroidJNIGuarded::DeleteLocalRef(clazz);
}

void JavaObjectWrapper::Call(ManagedString* methodName, ManagedArrayOf<ManagedObject*>* args) {
  // A null array counts as one null argument, not as none. The signature then becomes
  // "(Ljava/lang/Object;)V"; a call without arguments needs an empty array, which gives "()V".
  if (!args) args = ManagedArrayOf<ManagedObject*>::New(1);
  // The lookup comes before the arguments are converted, so when it fails there are no argument
  // references to release yet.
  void* method =
      _AndroidJNIHelper::GetMethodID(javaClass, methodName, _AndroidJNIHelper::GetArgumentsSignature(args), false);
  ManagedArrayOf<jvalue>* values = _AndroidJNIHelper::CreateJNIArgArray(args);
  try {
    AndroidJNIGuarded::CallVoidMethod(javaObject, method, values);
  } catch (...) {
    // The references made for the arguments are released on both paths, here when the Java method
    // throws and below when it returns.
    _AndroidJNIHelper::DeleteJNIArgArray(args, values);
    throw;
  }
  _AndroidJNIHelper::DeleteJNIArgArray(args, values);
}

void JavaObjectWrapper::DisposeBody(bool) {
  if (disposed) return;
  // Set before the references go, so a second disposal returns at once and no global reference is
  // deleted twice. The bool parameter plays no part.
  disposed = true;
  AndroidJNIGuarded::DeleteGlobalRef(javaObject);
  AndroidJNIGuarded::DeleteGlobalRef(javaClass);
  javaObject = nullptr;
  javaClass = nullptr;
}

void JavaObjectWrapper::Dispose() {
  Dispose(true);
  // The references are gone, so the collector need not run the finalizer for this object any more.
  RuntimeApi::SuppressFinalize(this);
}

// Covers wrappers that nobody disposed of, so their global references are still given back.
void JavaObjectWrapper::Finalize() { Dispose(true); }

JavaClassWrapper* JavaObjectWrapper::get_JavaLangClass() {
  // Looked up on first use and then shared. If the lookup or the wrapper's constructor raises, the
  // field stays null and the next call tries again.
  if (!classOfClasses) {
    void* found = AndroidJNIGuarded::FindClass(MakeManagedString(kClassClass));
    // A void pointer selects the constructor that takes a handle. The constructor taking a name
    // calls this method itself, so using it here would never end.
    classOfClasses = RuntimeApi::New<JavaClassWrapper>(found);
  }
  return classOfClasses;
}

// For handles the caller has just received from JNI. The wrapper takes global references of its
// own, and the local one is deleted whether or not construction succeeds. A null handle raises
// from the constructor.
JavaObjectWrapper* JavaObjectWrapper::WrapAndDeleteLocalRef(void* obj) {
  try {
    auto* wrapper = RuntimeApi::New<JavaObjectWrapper>(obj);
    AndroidJNIGuarded::DeleteLocalRef(obj);
    return wrapper;
  } catch (...) {
    AndroidJNIGuarded::DeleteLocalRef(obj);
    throw;
  }
}

void JavaClassWrapper::Ctor(ManagedString* className) {
  DebugPrint(Text("JNI: looking up the Java class " + Utf8(className)));
  std::string dotted = Utf8(className);
  // Class.forName expects dots where JNI uses slashes, so both spellings are accepted:
  // "java/lang/String" becomes "java.lang.String", and a dotted name passes unchanged.
  for (char& c : dotted)
    if (c == '/') c = '.';
  JavaClassWrapper* classes = get_JavaLangClass();
  // forName is a static method of java.lang.Class, so the shared wrapper's javaClass is both where
  // it is looked up and what it is called on.
  void* forName = AndroidJNIGuarded::GetStaticMethodID(classes->javaClass, MakeManagedString("forName"),
                                                       MakeManagedString(kForNameSignature));
  auto* argument = ManagedArrayOf<jvalue>::New(1);
  (*argument)[0].l = AndroidJNIGuarded::NewStringUTF(Text(dotted));
  void* found = AndroidJNIGuarded::CallStaticObjectMethod(classes->javaClass, forName, argument);
  // The Java string served only the call above and is released as soon as the call returns.
  AndroidJNIGuarded::DeleteLocalRef((*argument)[0].l);
  JavaObjectWrapper* result = WrapAndDeleteLocalRef(found);
  // The object found is itself the Java class, so the temporary wrapper's javaObject is what
  // belongs in javaClass. The new global reference must be taken before the temporary is disposed
  // of, as disposal deletes the one it is copied from.
  javaClass = AndroidJNI::NewGlobalRef(result->javaObject);
  result->Dispose();
}

// Takes its own global reference and leaves the given handle to the caller. Like the constructor
// by name, it sets only javaClass and not javaObject.
void JavaClassWrapper::Ctor(void* clazz) {
  if (!clazz) RaiseVeltoException("JNI: Init'd JavaClassWrapper with null ptr!");
  javaClass = AndroidJNI::NewGlobalRef(clazz);
}

namespace {
// Written with slashes because it goes to FindClass. The Java side has to provide this class with
// the static methods looked up below.
constexpr const char* kReflectionClass = "com/velto/player/ReflectionHelper";
void* StaticMethodOfClass(void* clazz, const char* name, const char* signature) {
  return AndroidJNIGuarded::GetStaticMethodID(clazz, MakeManagedString(name), MakeManagedString(signature));
}
}  // namespace

void AndroidReflectionHelper::StaticCtor() {
  void* found = AndroidJNIGuarded::FindClass(MakeManagedString(kReflectionClass));
  // The class is kept as a global reference because later calls use it as their target. Holding it
  // also keeps the class loaded, and JNI method IDs are valid only that long.
  reflectionClass = AndroidJNI::NewGlobalRef(found);
  AndroidJNIGuarded::DeleteLocalRef(found);
  getConstructorMember = StaticMethodOfClass(reflectionClass, "getConstructorID",
                                             "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/reflect/Constructor;");
  // The parameters are the class, the method name, the signature and whether the method is static;
  // GetMethodMemberBody fills its four values in this order.
  getMethodMember =
      StaticMethodOfClass(reflectionClass, "getMethodID",
                          "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Method;");
  getFieldMember =
      StaticMethodOfClass(reflectionClass, "getFieldID",
                          "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Field;");
  // Takes an int and the class of an interface, and returns the proxy as a plain Object.
  newProxyInstance = StaticMethodOfClass(reflectionClass, "newProxyInstance", "(ILjava/lang/Class;)Ljava/lang/Object;");
}

void* AndroidReflectionHelper::GetMethodMemberBody(void* javaClass, ManagedString* methodName, ManagedString* signature,
                                                   bool isStatic) {
  // The values must stand in the order and with the types of getMethodID's signature: class, name,
  // signature, flag. The flag is stored as 0 or 1 in a byte, the size of a JNI boolean.
  auto* arguments = ManagedArrayOf<jvalue>::New(4);
  (*arguments)[0].l = javaClass;
  (*arguments)[1].l = AndroidJNIGuarded::NewStringUTF(methodName);
  (*arguments)[2].l = AndroidJNIGuarded::NewStringUTF(signature);
  (*arguments)[3].Set(uint8_t(isStatic ? 1 : 0));
  // Only the two strings were made here, so only they are released, on success and on failure. The
  // class handle stays with the caller, and the returned member is a local reference for the
  // caller to delete.
  try {
    void* member = AndroidJNIGuarded::CallStaticObjectMethod(reflectionClass, getMethodMember, arguments);
    AndroidJNIGuarded::DeleteLocalRef((*arguments)[1].l);
    AndroidJNIGuarded::DeleteLocalRef((*arguments)[2].l);
    return member;
  } catch (...) {
    AndroidJNIGuarded::DeleteLocalRef((*arguments)[1].l);
    AndroidJNIGuarded::DeleteLocalRef((*arguments)[2].l);
    throw;
  }
}

// --- marshalling and signatures ------------------------------------------------------------------

ManagedArrayOf<jvalue>* _AndroidJNIHelper::CreateJNIArgArray(ManagedArrayOf<ManagedObject*>* args) {
  if (!args) RuntimeApi::RaiseNullReferenceException();
  // The values run parallel to the arguments, one slot for each. DeleteJNIArgArray relies on equal
  // positions to find the references again.
  auto* values = ManagedArrayOf<jvalue>::New(int32_t(args->Length()));
  for (int32_t position = 0; position < args->Length(); ++position) {
    const size_t index = size_t(position);
    ManagedObject* arg = (*args)[index];
    jvalue& value = (*values)[index];
    // The slot is cleared first, so a null argument is passed as a null reference, and so is a
    // primitive that has no case below.
    value.l = nullptr;
    if (!arg) continue;
    ManagedClass* type = arg->m_Class;
    // The kind is chosen by the argument's runtime class. Boxed primitives are copied into the
    // slot by value; each other kind leaves a reference in it.
    if (RuntimeApi::GetTypeObject(type)->get_IsPrimitive()) {
      if (type == ClassOf<int32_t>())
        value.Set(*UnboxedValue<int32_t>(arg));
      else if (type == ClassOf<bool>())
        value.Set(uint8_t(*UnboxedValue<bool>(arg) ? 1 : 0));
      else if (type == ClassOf<uint8_t>())
        value.Set(*UnboxedValue<uint8_t>(arg));
      else if (type == ClassOf<int16_t>())
        value.Set(*UnboxedValue<int16_t>(arg));
      else if (type == ClassOf<int64_t>())
        value.Set(*UnboxedValue<int64_t>(arg));
      else if (type == ClassOf<float>())
        value.Set(*UnboxedValue<float>(arg));
      else if (type == ClassOf<double>())
        value.Set(*UnboxedValue<double>(arg));
      else if (type == ClassOf<char16_t>())
        value.Set(*UnboxedValue<char16_t>(arg));
    } else if (type == ClassOf<ManagedString>()) {
      // Creates a local reference that OwnsLocalRef must know about. The same holds for arrays,
      // proxies and runnables below, so a new case that creates a reference needs an entry there
      // too.
      value.l = AndroidJNIGuarded::NewStringUTF(static_cast<ManagedString*>(arg));
    } else if (Is<JavaClassWrapper>(arg)) {
      // Tested before the object wrapper, from which it derives: a class wrapper holds its Java
      // class in javaClass, and its constructors do not fill javaObject. The handle stays the
      // wrapper's own and is not released after the call.
      value.l = static_cast<JavaClassWrapper*>(arg)->javaClass;
    } else if (Is<JavaObjectWrapper>(arg)) {
      value.l = static_cast<JavaObjectWrapper*>(arg)->javaObject;
    } else if (type->IsArray()) {
      value.l = ConvertToJNIArray(static_cast<ManagedArray*>(arg));
    } else if (Is<AndroidJavaProxy>(arg)) {
      value.l = AndroidJNIHelper::CreateJavaProxy(static_cast<AndroidJavaProxy*>(arg));
    } else if (Is<JavaRunnableDelegate>(arg)) {
      value.l = CreateJavaRunnable(static_cast<JavaRunnableDelegate*>(arg));
    } else {
      // Anything else is refused with its type's name instead of being passed as null.
      RaiseUnsupported("JNI; Unknown argument type", NameOf(type));
    }
  }
  return values;
}

void _AndroidJNIHelper::DeleteJNIArgArray(ManagedArrayOf<ManagedObject*>* args, ManagedArrayOf<jvalue>* values) {
  // Either array may be null, and the loop stops at the shorter one, so a partial pair is
  // accepted.
  if (!args || !values) return;
  for (int32_t index = 0; index < args->Length() && index < values->Length(); ++index) {
    // For the arguments "hi", 5 and an object wrapper only the first slot is released. The second
    // holds the number 5, which must not be read as a reference, and the third holds the wrapper's
    // own global reference.
    if (OwnsLocalRef((*args)[size_t(index)])) AndroidJNIGuarded::DeleteLocalRef((*values)[size_t(index)].l);
  }
}

// Must mirror CreateJNIArgArray: true for exactly the kinds that get a new reference there. Null
// gives false, as do boxed primitives and both wrappers.
bool _AndroidJNIHelper::OwnsLocalRef(ManagedObject* arg) {
  return IsExactly(arg, ClassOf<ManagedString>()) || Is<JavaRunnableDelegate>(arg) || Is<AndroidJavaProxy>(arg) ||
         (arg && arg->m_Class->IsArray());
}

void* _AndroidJNIHelper::ConvertToJNIArray(ManagedArray* array) {
  if (!array) return nullptr;
  // The choice goes by the declared element class, not by the contents, so an object array full of
  // strings is not treated as a string array.
  ManagedClass* element = array->m_Class->m_ElementClass;
  // The casts below only give the array its element type back; each follows an exact comparison of
  // the element class.
  if (RuntimeApi::GetTypeObject(element)->get_IsPrimitive()) {
    if (element == ClassOf<int32_t>())
      return AndroidJNIGuarded::ToIntArray(reinterpret_cast<ManagedArrayOf<int32_t>*>(array));
    if (element == ClassOf<bool>())
      return AndroidJNIGuarded::ToBooleanArray(reinterpret_cast<ManagedArrayOf<bool>*>(array));
    if (element == ClassOf<uint8_t>())
      return AndroidJNIGuarded::ToByteArray(reinterpret_cast<ManagedArrayOf<uint8_t>*>(array));
    if (element == ClassOf<int16_t>())
      return AndroidJNIGuarded::ToShortArray(reinterpret_cast<ManagedArrayOf<int16_t>*>(array));
    if (element == ClassOf<int64_t>())
      return AndroidJNIGuarded::ToLongArray(reinterpret_cast<ManagedArrayOf<int64_t>*>(array));
    if (element == ClassOf<float>())
      return AndroidJNIGuarded::ToFloatArray(reinterpret_cast<ManagedArrayOf<float>*>(array));
    if (element == ClassOf<double>())
      return AndroidJNIGuarded::ToDoubleArray(reinterpret_cast<ManagedArrayOf<double>*>(array));
    if (element == ClassOf<char16_t>())
      return AndroidJNIGuarded::ToCharArray(reinterpret_cast<ManagedArrayOf<char16_t>*>(array));
    // Other primitive elements, such as uint32_t, give a null array and no exception, unlike
    // unknown reference types, which raise at the end.
    return nullptr;
  }
  const int32_t length = int32_t(array->GetLength());
  if (element == ClassOf<ManagedString>()) {
    auto* strings = reinterpret_cast<ManagedArrayOf<ManagedString*>*>(array);
    void* stringClass = AndroidJNIGuarded::FindClass(MakeManagedString(kStringClass));
    // The array starts with null elements and is filled one by one below.
    void* result = AndroidJNIGuarded::NewObjectArray(length, stringClass, nullptr);
    for (int32_t i = 0; i < length; ++i) {
      void* text = AndroidJNIGuarded::NewStringUTF((*strings)[size_t(i)]);
      AndroidJNIGuarded::SetObjectArrayElement(result, i, text);
      // The Java array keeps the string alive, so the local reference can go at once. Otherwise a
      // long array would pile up one for each element, and the room for local references is
      // limited.
      AndroidJNIGuarded::DeleteLocalRef(text);
    }
    AndroidJNIGuarded::DeleteLocalRef(stringClass);
    return result;
  }
  if (RuntimeApi::IsSubclassOf(element, ClassOf<JavaObjectWrapper>(), false)) {
    auto* wrappers = reinterpret_cast<ManagedArrayOf<JavaObjectWrapper*>*>(array);
    // The wrappers' handles are gathered first. They remain the wrappers' property, so nothing in
    // this list is released.
    auto* handles = ManagedArrayOf<void*>::New(length);
    void* arrayClass = nullptr;
    bool lookedUp = false;
    for (int32_t i = 0; i < length; ++i) {
      JavaObjectWrapper* item = (*wrappers)[size_t(i)];
      (*handles)[size_t(i)] = item ? item->javaObject : nullptr;
      // The handle is stored before this test, so elements after the class is settled are still
      // passed on. Null items stay null and say nothing about the class.
      if (!item || lookedUp) continue;
      void* itemClass = AndroidJNIGuarded::GetObjectClass(item->javaObject);
      // The first item that is not null proposes the element class, and that class reference is
      // kept until the array has been built.
      if (!arrayClass) {
        arrayClass = itemClass;
      } else if (itemClass != arrayClass) {
        AndroidJNIGuarded::DeleteLocalRef(itemClass);
        AndroidJNIGuarded::DeleteLocalRef(arrayClass);
        // With handles of different classes the array falls back to java.lang.Object, which can
        // hold them all. No later item can change that, so the flag ends the class lookups.
        arrayClass = AndroidJNIGuarded::FindClass(MakeManagedString(kObjectClass));
        lookedUp = true;
      } else {
        AndroidJNIGuarded::DeleteLocalRef(itemClass);
      }
    }
    // An empty array, or one with only null items, arrives here with a null class.
    void* result = AndroidJNIGuarded::ToObjectArray(handles, arrayClass);
    AndroidJNIGuarded::DeleteLocalRef(arrayClass);
    return result;
  }
  RaiseUnsupported("JNI; Unknown array type", NameOf(element));
}

namespace {

std::string TypeSignature(ManagedClass* type, ManagedObject* object) {
  // With no type known, the most general descriptor is used.
  if (!type) return kObjectDescriptor;
  // Tests the pointer and not the text, so the empty descriptor of an unsupported primitive is
  // returned here as well.
  if (const char* primitive = PrimitiveDescriptor(type)) return primitive;
  if (type == ClassOf<ManagedString>()) return kStringDescriptor;
  // Needs the instance, because the interface is held by each proxy and cannot be read from the
  // managed type.
  if (object && Is<AndroidJavaProxy>(object)) {
    JavaClassWrapper* javaInterface = static_cast<AndroidJavaProxy*>(object)->javaInterface;
    // A proxy made without an interface: the name is asked of a null class wrapper.
    if (!javaInterface) RuntimeApi::RaiseNullReferenceException();
    void* getName = AndroidJNIGuarded::GetMethodID(javaInterface->javaClass, MakeManagedString("getName"),
                                                   MakeManagedString(kGetNameSignature));
    ManagedString* name =
        AndroidJNIGuarded::CallStringMethod(javaInterface->javaClass, getName, ManagedArrayOf<jvalue>::New(0));
    return "L" + Utf8(name) + ";";
  }
  // Exact comparison: only this delegate type maps to Runnable.
  if (type == ClassOf<JavaRunnableDelegate>()) return kRunnableDescriptor;
  if (type == ClassOf<JavaClassWrapper>()) return kClassDescriptor;
  if (type == ClassOf<JavaObjectWrapper>()) {
    // Without an instance, as for the elements of an array, the real Java class is unknown and
    // Object is used.
    if (!object) return kObjectDescriptor;
    auto* wrapper = static_cast<JavaObjectWrapper*>(object);
    // GetObjectClass returns a local reference, which the temporary wrapper replaces with global
    // ones.
    JavaObjectWrapper* clazz =
        JavaObjectWrapper::WrapAndDeleteLocalRef(AndroidJNIGuarded::GetObjectClass(wrapper->javaObject));
    void* getName = AndroidJNIGuarded::GetMethodID(clazz->javaObject, MakeManagedString("getName"),
                                                   MakeManagedString(kGetNameSignature));
    ManagedString* name =
        AndroidJNIGuarded::CallStringMethod(clazz->javaObject, getName, ManagedArrayOf<jvalue>::New(0));
    // Releases the temporary wrapper's two global references now; otherwise they would wait for
    // its finalizer.
    clazz->Dispose();
    return "L" + Utf8(name) + ";";
  }
  if (type->IsArray()) {
    // Only arrays of one dimension are accepted. An array of arrays is fine, since each level has
    // rank 1.
    if (type->m_Rank != 1) RaiseUnsupported("JNI: System.Array in n dimensions is not allowed:", NameOf(type));
    // One bracket for each level, then the element: int32_t[] gives "[I", an array of such arrays
    // "[[I", and a string array "[Ljava/lang/String;". The element gets no object, so an array of
    // object wrappers gives "[Ljava/lang/Object;" whatever it holds.
    return "[" + TypeSignature(type->m_ElementClass, nullptr);
  }
  // The closing sign tells whether the type came from the object itself (==) or differs from its
  // class or has no object (!=).
  RaiseVeltoException("JNI: Unknown signature for type '%s' (obj = %s) %s", NameOf(type).c_str(),
                      object ? NameOf(object->m_Class).c_str() : "null",
                      object && object->m_Class == type ? "==" : "!=");
}

}  // namespace

// The delegate is put into a JavaRunnableProxy and then takes the same way as any other proxy. The
// result counts as a reference to release after the call.
void* _AndroidJNIHelper::CreateJavaRunnable(JavaRunnableDelegate* runnable) {
  return AndroidJNIHelper::CreateJavaProxy(RuntimeApi::New<JavaRunnableProxy>(runnable));
}

ManagedString* _AndroidJNIHelper::GetSignature(ManagedObject* obj) {
  if (!obj) return Text(kObjectDescriptor);
  // A type object stands for the type it names, not for itself: the type of int32_t gives "I",
  // just as the boxed number 5 does.
  if (obj->m_Class == ClassOf<ManagedTypeObject>())
    return Text(TypeSignature(static_cast<ManagedTypeObject*>(obj)->m_Klass, nullptr));
  return Text(TypeSignature(obj->m_Class, obj));
}

// Joins the descriptors without separators, as JNI requires. The arguments 5, "hi" and null give
// "(ILjava/lang/String;Ljava/lang/Object;)V", and an empty array gives "()V".
ManagedString* _AndroidJNIHelper::GetArgumentsSignature(ManagedArrayOf<ManagedObject*>* args) {
  if (!args) RuntimeApi::RaiseNullReferenceException();
  std::string signature = "(";
  for (int32_t index = 0; index < args->Length(); ++index) signature += Utf8(GetSignature((*args)[size_t(index)]));
  return Text(signature + kSignatureClose);
}

void* _AndroidJNIHelper::GetMethodID(void* javaClass, ManagedString* methodName, ManagedString* signature,
                                     bool isStatic) {
  void* member = nullptr;
  try {
    // Reflection is tried first: the Java helper returns a Method object, which is then turned
    // into an ID. The object is needed only for that step and is released right after it.
    member = AndroidReflectionHelper::GetMethodMember(javaClass, methodName, signature, isStatic);
    void* id = AndroidJNIGuarded::FromReflectedMethod(member);
    AndroidJNIGuarded::DeleteLocalRef(member);
    return id;
  } catch (...) {
    // The first failure is kept while the plain JNI lookup is tried with the same name and
    // signature. If that lookup raises too, its own exception is the one that leaves; the kept one
    // is rethrown only when the lookup quietly returns null.
    std::exception_ptr first = std::current_exception();
    // Still null when the reflection call itself failed, otherwise the member whose conversion
    // failed.
    AndroidJNIGuarded::DeleteLocalRef(member);
    void* id = isStatic ? AndroidJNIGuarded::GetStaticMethodID(javaClass, methodName, signature)
                        : AndroidJNIGuarded::GetMethodID(javaClass, methodName, signature);
    if (id) return id;
    std::rethrow_exception(first);
  }
}

}  // namespace VeltoEngine

// --- the inert internal calls --------------------------------------------------------------------

namespace {

using VeltoEngine::jvalue;
// With no class to be found, making a JavaClassWrapper by name stops in get_JavaLangClass, where
// the wrapper's constructor refuses the null handle and raises.
void* AndroidJNI_CUSTOM_FindClass(ManagedString*) { return nullptr; }
// In _AndroidJNIHelper::GetMethodID a null ID from here is returned as it is, because the second
// lookup runs only after an exception.
void* AndroidJNI_CUSTOM_FromReflectedMethod(void*) { return nullptr; }
// Null means that no Java exception is pending, so CheckException returns at its first test and
// each guarded call simply hands on the zero value.
void* AndroidJNI_CUSTOM_ExceptionOccurred() { return nullptr; }
void AndroidJNI_CUSTOM_ExceptionClear() {}
void* AndroidJNI_CUSTOM_NewGlobalRef(void*) { return nullptr; }
void AndroidJNI_CUSTOM_DeleteGlobalRef(void*) {}
void AndroidJNI_CUSTOM_DeleteLocalRef(void*) {}
void* AndroidJNI_CUSTOM_GetObjectClass(void*) { return nullptr; }
void* AndroidJNI_CUSTOM_GetMethodID(void*, ManagedString*, ManagedString*) { return nullptr; }
void* AndroidJNI_CUSTOM_GetStaticMethodID(void*, ManagedString*, ManagedString*) { return nullptr; }
void* AndroidJNI_CUSTOM_NewStringUTF(ManagedString*) { return nullptr; }
ManagedString* AndroidJNI_CUSTOM_GetStringUTFChars(void*) { return nullptr; }
ManagedString* AndroidJNI_CUSTOM_CallStringMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) {
  return nullptr;
}
void* AndroidJNI_CUSTOM_CallObjectMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return nullptr; }
int32_t AndroidJNI_CUSTOM_CallIntMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
bool AndroidJNI_CUSTOM_CallBooleanMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
int16_t AndroidJNI_CUSTOM_CallShortMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
uint8_t AndroidJNI_CUSTOM_CallByteMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
char16_t AndroidJNI_CUSTOM_CallCharMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
float AndroidJNI_CUSTOM_CallFloatMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
double AndroidJNI_CUSTOM_CallDoubleMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
int64_t AndroidJNI_CUSTOM_CallLongMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
// Does nothing, so a JavaObjectWrapper::Call that got this far would return normally without any
// effect.
void AndroidJNI_CUSTOM_CallVoidMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) {}
ManagedString* AndroidJNI_CUSTOM_CallStaticStringMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) {
  return nullptr;
}
void* AndroidJNI_CUSTOM_CallStaticObjectMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return nullptr; }
int32_t AndroidJNI_CUSTOM_CallStaticIntMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
bool AndroidJNI_CUSTOM_CallStaticBooleanMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
int16_t AndroidJNI_CUSTOM_CallStaticShortMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
uint8_t AndroidJNI_CUSTOM_CallStaticByteMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
char16_t AndroidJNI_CUSTOM_CallStaticCharMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
float AndroidJNI_CUSTOM_CallStaticFloatMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
double AndroidJNI_CUSTOM_CallStaticDoubleMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
int64_t AndroidJNI_CUSTOM_CallStaticLongMethod(void*, void*, ManagedArrayOf<VeltoEngine::jvalue>*) { return {}; }
void* AndroidJNI_CUSTOM_ToBooleanArray(ManagedArrayOf<bool>*) { return nullptr; }
void* AndroidJNI_CUSTOM_ToByteArray(ManagedArrayOf<uint8_t>*) { return nullptr; }
void* AndroidJNI_CUSTOM_ToCharArray(ManagedArrayOf<char16_t>*) { return nullptr; }
void* AndroidJNI_CUSTOM_ToShortArray(ManagedArrayOf<int16_t>*) { return nullptr; }
void* AndroidJNI_CUSTOM_ToIntArray(ManagedArrayOf<int32_t>*) { return nullptr; }
void* AndroidJNI_CUSTOM_ToLongArray(ManagedArrayOf<int64_t>*) { return nullptr; }
void* AndroidJNI_CUSTOM_ToFloatArray(ManagedArrayOf<float>*) { return nullptr; }
void* AndroidJNI_CUSTOM_ToDoubleArray(ManagedArrayOf<double>*) { return nullptr; }
void* AndroidJNI_CUSTOM_ToObjectArray(ManagedArrayOf<void*>*, void*) { return nullptr; }
ManagedArrayOf<bool>* AndroidJNI_CUSTOM_FromBooleanArray(void*) { return nullptr; }
ManagedArrayOf<uint8_t>* AndroidJNI_CUSTOM_FromByteArray(void*) { return nullptr; }
ManagedArrayOf<char16_t>* AndroidJNI_CUSTOM_FromCharArray(void*) { return nullptr; }
ManagedArrayOf<int16_t>* AndroidJNI_CUSTOM_FromShortArray(void*) { return nullptr; }
ManagedArrayOf<int32_t>* AndroidJNI_CUSTOM_FromIntArray(void*) { return nullptr; }
ManagedArrayOf<int64_t>* AndroidJNI_CUSTOM_FromLongArray(void*) { return nullptr; }
ManagedArrayOf<float>* AndroidJNI_CUSTOM_FromFloatArray(void*) { return nullptr; }
ManagedArrayOf<double>* AndroidJNI_CUSTOM_FromDoubleArray(void*) { return nullptr; }
// Zero, so a loop over the reported length runs no rounds.
int32_t AndroidJNI_CUSTOM_GetArrayLength(void*) { return {}; }
void* AndroidJNI_CUSTOM_NewObjectArray(int32_t, void*, void*) { return nullptr; }
void* AndroidJNI_CUSTOM_GetObjectArrayElement(void*, int32_t) { return nullptr; }
void AndroidJNI_CUSTOM_SetObjectArrayElement(void*, int32_t, void*) {}
// Proxy and runnable arguments thus become null references; the later release passes that null to
// DeleteLocalRef, which ignores its argument here.
void* AndroidJNIHelper_CUSTOM_CreateJavaProxy(VeltoEngine::AndroidJavaProxy*) { return nullptr; }

}  // namespace

// The one entry that belongs to AndroidJNIHelper; the others below belong to AndroidJNI. Each text
// must equal the managed type and method name, because that is what ties the method to its
// function.
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNIHelper::CreateJavaProxy", AndroidJNIHelper_CUSTOM_CreateJavaProxy);
// A call added to the bridge needs both a function above and an entry in this list.
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FindClass", AndroidJNI_CUSTOM_FindClass);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FromReflectedMethod", AndroidJNI_CUSTOM_FromReflectedMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ExceptionOccurred", AndroidJNI_CUSTOM_ExceptionOccurred);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ExceptionClear", AndroidJNI_CUSTOM_ExceptionClear);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::NewGlobalRef", AndroidJNI_CUSTOM_NewGlobalRef);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::DeleteGlobalRef", AndroidJNI_CUSTOM_DeleteGlobalRef);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::DeleteLocalRef", AndroidJNI_CUSTOM_DeleteLocalRef);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::GetObjectClass", AndroidJNI_CUSTOM_GetObjectClass);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::GetMethodID", AndroidJNI_CUSTOM_GetMethodID);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::GetStaticMethodID", AndroidJNI_CUSTOM_GetStaticMethodID);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::NewStringUTF", AndroidJNI_CUSTOM_NewStringUTF);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::GetStringUTFChars", AndroidJNI_CUSTOM_GetStringUTFChars);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStringMethod", AndroidJNI_CUSTOM_CallStringMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallObjectMethod", AndroidJNI_CUSTOM_CallObjectMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallIntMethod", AndroidJNI_CUSTOM_CallIntMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallBooleanMethod", AndroidJNI_CUSTOM_CallBooleanMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallShortMethod", AndroidJNI_CUSTOM_CallShortMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallByteMethod", AndroidJNI_CUSTOM_CallByteMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallCharMethod", AndroidJNI_CUSTOM_CallCharMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallFloatMethod", AndroidJNI_CUSTOM_CallFloatMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallDoubleMethod", AndroidJNI_CUSTOM_CallDoubleMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallLongMethod", AndroidJNI_CUSTOM_CallLongMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallVoidMethod", AndroidJNI_CUSTOM_CallVoidMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticStringMethod", AndroidJNI_CUSTOM_CallStaticStringMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticObjectMethod", AndroidJNI_CUSTOM_CallStaticObjectMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticIntMethod", AndroidJNI_CUSTOM_CallStaticIntMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticBooleanMethod", AndroidJNI_CUSTOM_CallStaticBooleanMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticShortMethod", AndroidJNI_CUSTOM_CallStaticShortMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticByteMethod", AndroidJNI_CUSTOM_CallStaticByteMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticCharMethod", AndroidJNI_CUSTOM_CallStaticCharMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticFloatMethod", AndroidJNI_CUSTOM_CallStaticFloatMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticDoubleMethod", AndroidJNI_CUSTOM_CallStaticDoubleMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::CallStaticLongMethod", AndroidJNI_CUSTOM_CallStaticLongMethod);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ToBooleanArray", AndroidJNI_CUSTOM_ToBooleanArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ToByteArray", AndroidJNI_CUSTOM_ToByteArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ToCharArray", AndroidJNI_CUSTOM_ToCharArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ToShortArray", AndroidJNI_CUSTOM_ToShortArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ToIntArray", AndroidJNI_CUSTOM_ToIntArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ToLongArray", AndroidJNI_CUSTOM_ToLongArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ToFloatArray", AndroidJNI_CUSTOM_ToFloatArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ToDoubleArray", AndroidJNI_CUSTOM_ToDoubleArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::ToObjectArray", AndroidJNI_CUSTOM_ToObjectArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FromBooleanArray", AndroidJNI_CUSTOM_FromBooleanArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FromByteArray", AndroidJNI_CUSTOM_FromByteArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FromCharArray", AndroidJNI_CUSTOM_FromCharArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FromShortArray", AndroidJNI_CUSTOM_FromShortArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FromIntArray", AndroidJNI_CUSTOM_FromIntArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FromLongArray", AndroidJNI_CUSTOM_FromLongArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FromFloatArray", AndroidJNI_CUSTOM_FromFloatArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::FromDoubleArray", AndroidJNI_CUSTOM_FromDoubleArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::GetArrayLength", AndroidJNI_CUSTOM_GetArrayLength);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::NewObjectArray", AndroidJNI_CUSTOM_NewObjectArray);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::GetObjectArrayElement", AndroidJNI_CUSTOM_GetObjectArrayElement);
VELTO_INTERNAL_CALL("VeltoEngine.AndroidJNI::SetObjectArrayElement", AndroidJNI_CUSTOM_SetObjectArrayElement);
