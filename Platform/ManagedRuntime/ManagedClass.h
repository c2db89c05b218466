#pragma once
// Reflection records of the managed runtime: images (assemblies), classes, fields, methods,
// parameters, properties and custom attributes. Records are built once from the class
// descriptions (ManagedClassBuilder.h) and never freed; they are read without locks.
//
// A class record holds its name, namespace, outer class, parent, image and flags; fields in
// declaration order with their ECMA-335 type codes, offsets, flags and attributes; methods in
// declaration order with parameters, return type and a call thunk (shared by the functions of
// one C++ signature: it calls the method's direct body); virtual-table slots, interfaces and
// properties; and its bases by depth (m_Ancestors), so derives-from tests need no walk.
// Attributes keep the constant arguments their description wrote (ManagedAttributeArgument:
// constructor arguments in order, then `field = value` ones), which AttributeQueries.h reads.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "Platform/ManagedRuntime/ManagedObject.h"
#include "Runtime/Core/Memory/StlAllocator.h"

/// Containers of the runtime's own records (label ScriptingNativeRuntime).
template <class T>
using RuntimeVector = std::vector<T, StlAllocator<T, kMemScriptingNativeRuntime>>;

class ManagedClass;
class ManagedImage;
struct ManagedMethod;

/// ECMA-335 element-type codes.
enum ManagedTypeKind : uint8_t {
  kManagedTypeEnd = 0x00,
  kManagedTypeVoid = 0x01,
  kManagedTypeBoolean = 0x02,
  kManagedTypeChar = 0x03,
  kManagedTypeI1 = 0x04,
  kManagedTypeU1 = 0x05,
  kManagedTypeI2 = 0x06,
  kManagedTypeU2 = 0x07,
  kManagedTypeI4 = 0x08,
  kManagedTypeU4 = 0x09,
  kManagedTypeI8 = 0x0a,
  kManagedTypeU8 = 0x0b,
  kManagedTypeR4 = 0x0c,
  kManagedTypeR8 = 0x0d,
  kManagedTypeString = 0x0e,
  kManagedTypePtr = 0x0f,
  kManagedTypeByRef = 0x10,
  kManagedTypeValueType = 0x11,
  kManagedTypeClass = 0x12,
  kManagedTypeVar = 0x13,
  kManagedTypeArray = 0x14,
  kManagedTypeGenericInst = 0x15,
  kManagedTypeI = 0x18,
  kManagedTypeU = 0x19,
  kManagedTypeObject = 0x1c,
  kManagedTypeSZArray = 0x1d,
};

/// ECMA-335 TypeAttributes bits used here.
enum ManagedTypeAttributes : uint32_t {
  kTypeAttrVisibilityMask = 0x7,
  kTypeAttrNotPublic = 0x0,
  kTypeAttrPublic = 0x1,
  kTypeAttrNestedPublic = 0x2,
  kTypeAttrNestedPrivate = 0x3,
  kTypeAttrNestedFamily = 0x4,
  kTypeAttrNestedAssembly = 0x5,
  kTypeAttrInterface = 0x20,
  kTypeAttrAbstract = 0x80,
  kTypeAttrSealed = 0x100,
  kTypeAttrSerializable = 0x2000,
  kTypeAttrBeforeFieldInit = 0x100000,
};

/// ECMA-335 FieldAttributes bits: access in the low 3 bits.
enum ManagedFieldAttributes : uint16_t {
  kFieldAttrAccessMask = 0x7,
  kFieldAttrPrivate = 0x1,
  kFieldAttrFamily = 0x4,
  kFieldAttrPublic = 0x6,
  kFieldAttrStatic = 0x10,
  kFieldAttrInitOnly = 0x20,
  kFieldAttrLiteral = 0x40,
  kFieldAttrNotSerialized = 0x80,
  kFieldAttrHasDefault = 0x8000,
};

/// ECMA-335 MethodAttributes bits.
enum ManagedMethodAttributes : uint16_t {
  kMethodAttrAccessMask = 0x7,
  kMethodAttrPrivate = 0x1,
  kMethodAttrFamily = 0x4,
  kMethodAttrPublic = 0x6,
  kMethodAttrStatic = 0x10,
  kMethodAttrFinal = 0x20,
  kMethodAttrVirtual = 0x40,
  kMethodAttrHideBySig = 0x80,
  kMethodAttrNewSlot = 0x100,
  kMethodAttrAbstract = 0x400,
  kMethodAttrSpecialName = 0x800,
  kMethodAttrRTSpecialName = 0x1000,
};

/// How a method's result comes back from a call, read from its return type when the class is
/// ready (so that callers need not walk the type on every call).
enum ManagedResultKind : uint8_t {
  kManagedResultUnknown = 0,    // not resolved yet, or returned by reference
  kManagedResultNothing = 1,    // void
  kManagedResultReference = 2,  // an object reference
  kManagedResultValue = 3,      // a value of m_ResultSize bytes
};

/// A type as it appears in a signature: its kind, its class and whether it is by reference.
struct ManagedType {
  ManagedTypeKind m_Kind = kManagedTypeEnd;
  bool m_ByRef = false;
  ManagedClass* m_Class = nullptr;
};

/// Finds a class when records are built; `context` is the class being built, whose type
/// arguments stand in for the placeholders of shared generic code.
using ManagedClassGetter = ManagedClass* (*)(const ManagedClass* context);

/// How a description names a member's type before classes are built.
struct ManagedTypeRef {
  ManagedClassGetter m_Getter = nullptr;
  bool m_ByRef = false;
};

/// What a constant attribute argument is.
enum ManagedAttributeArgumentKind : uint8_t {
  kAttributeArgumentNull = 0,
  kAttributeArgumentString = 1,   // m_Text (UTF-8)
  kAttributeArgumentInteger = 2,  // m_Integer
  kAttributeArgumentReal = 3,     // m_Real
  kAttributeArgumentBoolean = 4,  // m_Integer (0 or 1)
  kAttributeArgumentType = 5,     // m_Type (a System.Type argument)
  kAttributeArgumentEnum = 6,     // m_Integer, and the constant's name in m_Text
};

/// One constant argument of an attribute as its description wrote it: readable without
/// creating the attribute instance (the serializer asks for former field names this way).
struct ManagedAttributeArgument {
  /// Null for a constructor argument; the field's name for a "field = value" argument.
  const char* m_Name = nullptr;
  ManagedAttributeArgumentKind m_Kind = kAttributeArgumentNull;
  const char* m_Text = nullptr;
  int64_t m_Integer = 0;
  double m_Real = 0;
  ManagedClassGetter m_Type = nullptr;
};

/// One custom attribute on a class, field or method: the attribute class and how to fill a
/// new instance (after its parameterless constructor, or instead of it when the description
/// passes constructor arguments).
struct ManagedAttribute {
  ManagedClassGetter m_ClassGetter = nullptr;
  void (*m_Initialize)(ManagedObject* attribute) = nullptr;
  ManagedClass* m_Class = nullptr;
  uint32_t m_Handle = 0;  // strong GC handle of the created instance, 0 until asked for
  /// The constant arguments, constructor arguments first in order, then named ones.
  RuntimeVector<ManagedAttributeArgument> m_Arguments;
  /// Whether m_Initialize runs a constructor with arguments (the parameterless one is skipped).
  bool m_InitializeConstructs = false;
};

struct ManagedField {
  const char* m_Name = nullptr;
  ManagedClass* m_Parent = nullptr;
  const ManagedType* m_Type = nullptr;
  ManagedTypeRef m_TypeRef;
  int32_t m_Offset = 0;
  uint16_t m_Flags = kFieldAttrPublic;
  void* m_StaticAddress = nullptr;
  int64_t m_LiteralValue = 0;
  RuntimeVector<ManagedAttribute> m_Attributes;

  bool IsStatic() const { return (m_Flags & kFieldAttrStatic) != 0; }
};

/// ECMA-335 ParamAttributes bits.
enum ManagedParameterAttributes : uint16_t {
  kParamAttrIn = 0x1,
  kParamAttrOut = 0x2,
  kParamAttrOptional = 0x10,
};

struct ManagedParameter {
  const char* m_Name = nullptr;
  const ManagedType* m_Type = nullptr;
  ManagedTypeRef m_TypeRef;
  /// kParamAttrIn, kParamAttrOut ("out T" is by reference and Out; "in T" by reference and In).
  uint16_t m_Flags = 0;
};

/// Calls a method with argument pointers: a by-value argument is the address of its value, a
/// reference argument the object itself, a by-reference argument the address of its slot.
/// Returns the result, value results boxed; managed exceptions propagate as ManagedException.
using ManagedInvoker = ManagedObject* (*)(const ManagedMethod* method, void* self, void** arguments);
/// The same call with the result stored unboxed at `result` (room for one value of the
/// return type; ignored for void methods): the path of calls whose result native code reads.
using ManagedRawInvoker = void (*)(const ManagedMethod* method, void* self, void** arguments, void* result);

struct ManagedMethod {
  const char* m_Name = nullptr;
  ManagedClass* m_Class = nullptr;
  const ManagedType* m_ReturnType = nullptr;
  ManagedTypeRef m_ReturnTypeRef;
  RuntimeVector<ManagedParameter> m_Parameters;
  uint16_t m_Flags = kMethodAttrPublic | kMethodAttrHideBySig;
  int32_t m_Slot = -1;
  /// Virtual methods of classes: the method that introduced the slot (the method itself, or
  /// the base method it overrides, transitively). A class's slot holds an implementation of
  /// this method exactly when the entry's root is the same. Null for other methods.
  const ManagedMethod* m_SlotRoot = nullptr;
  ManagedInvoker m_Invoker = nullptr;
  ManagedRawInvoker m_RawInvoker = nullptr;
  /// The compiled body as a plain function: instance methods take the object (or, for value
  /// types, the value's address) first.
  void (*m_DirectCall)() = nullptr;
  /// Identifies the C++ signature (parameters and result); overrides must share it.
  const void* m_SignatureId = nullptr;
  bool m_IsGenericDefinition = false;
  bool m_IsInflated = false;
  /// An instance method of a value type: it runs on the value inside a boxed receiver.
  bool m_ThisIsValue = false;
  ManagedResultKind m_ResultKind = kManagedResultUnknown;
  uint32_t m_ResultSize = 0;
  RuntimeVector<ManagedAttribute> m_Attributes;
  /// The System.Reflection.MethodInfo object of the method (uncollectable), 0 until asked.
  std::atomic<ManagedObject*> m_ReflectionObject{nullptr};
  /// A generic method definition's type-parameter count (0 when unknown or not generic);
  /// last, away from what calls read.
  int32_t m_GenericParameterCount = 0;

  ManagedMethod() = default;
  ManagedMethod(const ManagedMethod&) = delete;
  ManagedMethod& operator=(const ManagedMethod&) = delete;

  bool IsStatic() const { return (m_Flags & kMethodAttrStatic) != 0; }
  bool IsVirtual() const { return (m_Flags & kMethodAttrVirtual) != 0; }
  bool IsAbstract() const { return (m_Flags & kMethodAttrAbstract) != 0; }
  int32_t GetParameterCount() const { return static_cast<int32_t>(m_Parameters.size()); }
};

struct ManagedProperty {
  const char* m_Name = nullptr;
  ManagedClass* m_Parent = nullptr;
  const ManagedMethod* m_Get = nullptr;
  const ManagedMethod* m_Set = nullptr;
};

/// An assembly image: a file name ("VeltoEngine.dll") and the classes it defines.
class ManagedImage {
 public:
  explicit ManagedImage(const char* fileName);
  const char* GetName() const { return m_FileName; }
  /// The assembly name: the file name without ".dll".
  const char* GetAssemblyName() const { return m_AssemblyName; }
  const RuntimeVector<ManagedClass*>& GetClasses() const { return m_Classes; }

 private:
  friend class ManagedClassRegistry;
  const char* m_FileName;
  const char* m_AssemblyName;
  RuntimeVector<ManagedClass*> m_Classes;
};

/// Building state of a class record.
enum ManagedClassState : uint8_t {
  kClassDescribing = 0,
  kClassLaidOut = 1,  // parent, flags, fields, methods and virtual table are in place
  kClassReady = 2,    // member types resolved
};

class ManagedClass {
 public:
  const char* m_Name = "";
  const char* m_Namespace = "";
  ManagedImage* m_Image = nullptr;
  ManagedClass* m_Parent = nullptr;
  ManagedClass* m_DeclaringType = nullptr;
  ManagedClassGetter m_ParentGetter = nullptr;
  ManagedClassGetter m_DeclaringTypeGetter = nullptr;
  ManagedClassGetter m_ElementClassGetter = nullptr;
  uint32_t m_Flags = kTypeAttrPublic | kTypeAttrBeforeFieldInit;
  ManagedType m_ByValArg;
  ManagedType m_ThisArg;
  uint32_t m_InstanceSize = kManagedObjectHeaderSize;
  /// Value types: size of the value; arrays: size of one element; others: 8.
  uint32_t m_ElementSize = sizeof(void*);
  /// Arrays: the element class; enums: the underlying integer class.
  ManagedClass* m_ElementClass = nullptr;
  uint8_t m_Rank = 0;
  bool m_IsValueType = false;
  bool m_IsEnum = false;
  bool m_IsPrimitive = false;
  bool m_IsGenericDefinition = false;
  bool m_IsInflated = false;
  /// Whether instances (values, for structs; elements, for arrays) hold managed references
  /// the collector must scan; derived from the fields when the class is ready.
  bool m_HasReferences = true;
  bool m_IsDelegate = false;
  /// The runtime's own layouts (strings, arrays, delegates, ...): storage that no field describes.
  bool m_HasOpaqueLayout = false;
  std::atomic<uint8_t> m_State{kClassDescribing};

  RuntimeVector<ManagedField> m_Fields;
  RuntimeVector<ManagedMethod*> m_Methods;
  RuntimeVector<ManagedProperty> m_Properties;
  RuntimeVector<ManagedAttribute> m_Attributes;
  RuntimeVector<ManagedClass*> m_Interfaces;
  RuntimeVector<ManagedClassGetter> m_InterfaceGetters;
  RuntimeVector<const ManagedMethod*> m_VTable;
  /// The class and its bases, the root first: m_Ancestors[b->m_Depth] == b for every base b,
  /// so that a derives-from test and a virtual dispatch need no walk up the parent chain.
  RuntimeVector<const ManagedClass*> m_Ancestors;
  uint32_t m_Depth = 0;
  /// (interface, first virtual-table slot of its methods) for every interface implemented,
  /// inherited ones included.
  RuntimeVector<std::pair<ManagedClass*, int32_t>> m_InterfaceOffsets;

  /// Generic definitions: the type-parameter count and the builder of shared instances;
  /// instances: their definition and type arguments.
  int32_t m_GenericParameterCount = 0;
  void (*m_SharedDescribe)(ManagedClass* instance) = nullptr;
  ManagedClass* m_GenericDefinition = nullptr;
  RuntimeVector<ManagedClass*> m_GenericArguments;
  RuntimeVector<ManagedClass*> m_GenericInstances;

  /// Method slots of the C++ functions described here, published once the class is ready.
  RuntimeVector<std::pair<std::atomic<const ManagedMethod*>*, ManagedMethod*>> m_PendingSlots;
  /// Set by a description that found its generic instance already made by reflection.
  ManagedClass* m_ReplacedBy = nullptr;

  void (*m_Finalizer)(ManagedObject* object) = nullptr;
  void (*m_ClassConstructor)() = nullptr;
  std::atomic<uint8_t> m_ClassConstructorState{0};  // 0 not run, 1 running, 2 done
  std::atomic<ManagedClass*> m_ArrayClass{nullptr};
  std::atomic<ManagedObject*> m_TypeObject{nullptr};

  bool IsInterface() const { return (m_Flags & kTypeAttrInterface) != 0; }
  bool IsAbstract() const { return (m_Flags & kTypeAttrAbstract) != 0; }
  bool IsArray() const { return m_Rank > 0; }
  bool IsReady() const { return m_State.load(std::memory_order_acquire) == kClassReady; }
  /// Whether `base` is this class or one of its bases (interfaces not counted).
  bool DerivesFrom(const ManagedClass* base) const {
    return base->m_Depth < m_Ancestors.size() && m_Ancestors[base->m_Depth] == base;
  }
};

/// A queued class: its record getter, or a generic definition with its shared builder.
struct ManagedClassRegistration {
  ManagedClass* (*m_Get)() = nullptr;
  const char* m_Image = nullptr;
  const char* m_Namespace = nullptr;
  const char* m_Name = nullptr;
  int32_t m_GenericParameterCount = 0;
  void (*m_SharedDescribe)(ManagedClass* instance) = nullptr;
  ManagedClassGetter m_DefinitionParentGetter = nullptr;
  ManagedClassRegistration* m_Next = nullptr;
};

/// Registration and lookup of images and class records (RuntimeApi.h forwards to it).
class ManagedClassRegistry {
 public:
  using DescribeFunction = void (*)(ManagedClass* record);

  /// The image of that file name, created on first use.
  static ManagedImage* GetOrCreateImage(const char* fileName);
  /// The image of that file name, or null.
  static ManagedImage* FindImage(const char* fileName);
  static RuntimeVector<ManagedImage*> GetImages();

  /// Queues a class for building (from static initialisers; nothing is allocated) and builds
  /// the queued ones when the runtime starts, so that they can be found by name.
  static void Register(struct ManagedClassRegistration* registration);
  static void BuildRegisteredClasses();

  /// Builds one class record: runs the description, lays the class out and resolves its
  /// member types. Re-entrant on the building thread (returns the record in progress).
  static ManagedClass* Build(ManagedClass*& record, std::atomic<ManagedClass*>& ready, DescribeFunction describe);

  /// Adds a described class to its image (called by the builder).
  static void AddToImage(ManagedClass* klass);
  /// The generic instance of a definition for these arguments, made by reflection from the
  /// shared instantiation when all arguments are reference types; null when impossible.
  static ManagedClass* MakeGenericClass(ManagedClass* definition, const RuntimeVector<ManagedClass*>& arguments);
  /// The instances of a generic definition made so far (a copy).
  static RuntimeVector<ManagedClass*> GetGenericInstances(const ManagedClass* definition);
  /// The existing instance of the definition for these arguments, or null.
  static ManagedClass* FindGenericInstance(ManagedClass* definition, const RuntimeVector<ManagedClass*>& arguments);
  /// The generic definition with that image, namespace and name, created on first use.
  static ManagedClass* GetOrCreateGenericDefinition(const char* image, const char* nameSpace, const char* name,
                                                    int32_t parameterCount);
  static ManagedClass* ArrayClassOf(ManagedClass* element);
};
