#pragma once
// The root of every engine object: game objects, components, assets and managers.
//
// An object carries its instance id, a packed word (memory label in bits 0-11, hide flags in
// bits 14-19, the persistent flag in bit 20, the class id of its dynamic type in bits 21-31),
// the head of its event list and its cached managed wrapper. Everything else in the engine
// reaches objects through the virtual operations below, declared in the fixed order that
// every subclass keeps; subclasses append their own operations after EmptyHook.
//
// Objects are never copied. They are created by class id (ClassRegistry.h), registered in
// the instance-id map (ObjectRegistry.h) and destroyed through the teardown sequence there,
// which frees them under the label in their packed word.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class BinaryWriteTransfer;
class BinaryReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class SwappedBinaryReadTransfer;
class SafeReadTransfer;
class Object;
/// A managed object of the scripting runtime (opaque to the object model).
struct ScriptingObject;

/// Modes of OnLoadComplete.
enum : int32_t {
  kLoadCompleteAfterCreation = 0,
  kLoadCompleteAfterFileLoad = 3,
  kLoadCompleteAfterCopy = 4,
  kLoadCompleteAfterActivation = 8,
  // After the animation system wrote an object's animated properties.
  kLoadCompleteAfterAnimation = 16,
  // The bit every file-load mode carries.
  kLoadCompleteFileLoadBit = 1,
};

/// How an object is created by class id: 0 on the main thread (registered under the object
/// lock), 1 from another thread (registered later by the caller), 2 with the object lock
/// already held by the caller.
enum ObjectCreationMode : int32_t {
  kCreateObjectDefault = 0,
  kCreateObjectFromNonMainThread = 1,
  kCreateObjectDefaultNoLock = 2,
};

/// Event codes passed to object event callbacks; other codes belong to the classes that send them.
enum : int32_t {
  kObjectEventBecameVisible = 0,
  kObjectEventBecameInvisible = 1,
  kObjectEventWillDestroy = 2,
  kObjectEventAnimatorChanged = 3,
};

/// Called with (user data, object, event code). A callback may remove its own registration.
using ObjectEventCallback = void (*)(void* userData, Object* object, int32_t eventCode);

/// One registration in an object's event list (pooled).
struct ObjectEventNode {
  void* userData;
  ObjectEventNode* next;
  ObjectEventCallback callback;
};

class Object {
 public:
  explicit Object(MemoryLabel label);
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // --- virtual operations, in slot order ---------------------------------------------------------
  /// Runs after the object left the instance-id map; frees none of the object's own memory.
  virtual ~Object();
  /// Once, after removal from the instance-id map and before the instance id is cleared.
  virtual void OnBeforeDestroy();
  /// On the main thread once the object's data is complete (kLoadComplete* modes).
  virtual void OnLoadComplete(int32_t mode);
  /// Right after the fields were read from a file, on the reading thread.
  virtual void CompleteLoadedData();
  /// Repairs inconsistent references after load.
  virtual void CheckConsistency();
  virtual void ResetToDefaults();
  virtual void OnReset();
  /// The object's name; "" for objects without one.
  virtual const char* GetName() const;
  virtual void SetName(const char* name);
  /// True for classes whose objects hold no references the unused-asset scan must follow.
  virtual bool SkipInUnusedAssetScan() const;
  /// Stores the low 6 bits in the hide-flag bits.
  virtual void SetHideFlags(uint32_t flags);
  /// Run-time memory size estimate in bytes.
  virtual size_t EstimateMemoryUsage() const;
  virtual int32_t GetClassID() const { return 0; }
  /// Non-null: keeps the wrapper alive through a strong handle. Null: detaches a cached
  /// wrapper from this object and frees its handle.
  virtual void SetCachedScriptingObject(ScriptingObject* object);
  /// Whether two objects of this class may have different serialized layouts, so copying
  /// data between them must compare their type trees first.
  virtual bool NeedsTypeTreeComparison(const Object& other) const;

  virtual void TransferWrite(BinaryWriteTransfer& transfer);
  virtual void TransferRead(BinaryReadTransfer& transfer);
  virtual void TransferRemapPPtrs(PPtrRemapTransfer& transfer);
  virtual void TransferGenerateTypeTree(TypeTreeBuildTransfer& transfer);
  virtual void TransferReadSwapped(SwappedBinaryReadTransfer& transfer);
  virtual void TransferSafeRead(SafeReadTransfer& transfer);
  virtual void EmptyHook();

  // --- identity and packed word ------------------------------------------------------------------
  int32_t GetInstanceID() const { return m_InstanceID; }
  void SetInstanceID(int32_t id) { m_InstanceID = id; }
  MemoryLabel GetMemoryLabel() const { return MemoryLabel(m_PackedWord & kLabelMask); }
  uint32_t GetHideFlags() const { return (m_PackedWord >> kHideFlagsShift) & 0x3Fu; }
  bool IsPersistent() const { return (m_PackedWord & kPersistentBit) != 0; }
  /// Sets or clears the persistent bit and nothing else.
  void SetPersistent(bool persistent) {
    m_PackedWord = persistent ? (m_PackedWord | kPersistentBit) : (m_PackedWord & ~kPersistentBit);
  }
  /// Writes GetClassID() into bits 21-31 (done when the object is registered).
  void StoreClassIDBits() { m_PackedWord = (m_PackedWord & 0x1FFFFFu) | ((uint32_t(GetClassID()) & 0x7FFu) << 21); }
  /// The class id recorded at registration (0 before).
  int32_t GetClassIDBits() const { return int32_t(m_PackedWord >> 21); }
  uint32_t GetPackedWord() const { return m_PackedWord; }
  /// Whether the registered class derives from classID (constant-time test, ClassRegistry.h).
  bool IsDerivedFromClassID(int32_t classID) const;
  /// The registered name of the object's class; "" when unknown.
  const char* GetClassName() const;

  // --- managed wrapper ---------------------------------------------------------------------------
  ScriptingObject* GetCachedScriptingObject() const { return m_ScriptingObject; }
  uint32_t GetScriptingHandle() const { return m_ScriptingHandle; }

  // --- instance ids and teardown (ObjectRegistry.cpp) --------------------------------------------
  /// Under the object lock: the next run-time id, the class-id bits, insertion into the map.
  void AssignNewInstanceID();
  /// Tells the event list, leaves the map, runs OnBeforeDestroy, clears the id and releases
  /// the managed wrapper. The deleting callers hold the object lock.
  void UnregisterAndCleanup();
  /// UnregisterAndCleanup, then the destructor and the free under the object's label. Null: nothing.
  static void DeleteAndFree(Object* object);

  // --- event list (main thread only) -------------------------------------------------------------
  /// Adds at the head, so the newest registration is called first; duplicates are allowed.
  void AddEvent(ObjectEventCallback callback, void* userData);
  /// Removes the first matching registration; nothing when absent.
  void RemoveEvent(ObjectEventCallback callback, void* userData);
  bool HasEvent(ObjectEventCallback callback, void* userData) const;
  /// Calls every registration with the code, in list order.
  void InvokeEvent(int32_t eventCode);
  bool HasEventList() const { return m_EventList != nullptr; }

  /// Field walk of the base: no fields.
  template <class TransferFunction>
  void Transfer(TransferFunction&) {}
  static const char* GetClassStringStatic() { return "Object"; }
  using ThisClass = Object;
  static constexpr int32_t kClassID = 0;
  static constexpr int32_t GetClassIDStatic() { return 0; }

  static constexpr uint32_t kLabelMask = 0xFFFu;
  static constexpr int kHideFlagsShift = 14;
  static constexpr uint32_t kPersistentBit = 1u << 20;

 protected:
  int32_t m_InstanceID = 0;
  uint32_t m_PackedWord;
  ObjectEventNode* m_EventList = nullptr;
  uint32_t m_ScriptingHandle = 0;
  ScriptingObject* m_ScriptingObject = nullptr;
};

/// Object lookup behind PPtr dereference. By default the instance-id map with loading on
/// demand (ObjectRegistry.h); a replacement may be installed (tests use one), and null puts
/// the default back.
using ObjectLookupFunction = Object* (*)(int32_t instanceID);
void SetObjectLookupFunction(ObjectLookupFunction function);
/// The dereference of a reference: null for id 0 or when no object is live or loadable.
Object* LookupObjectByInstanceID(int32_t instanceID);

/// What the object model needs of the scripting host; installed by it. Without it objects
/// hold no handles (0) and wrappers are not told anything.
struct ScriptingObjectHooks {
  uint32_t (*createStrongHandle)(ScriptingObject* object);
  void (*freeHandle)(uint32_t handle);
  /// Points the wrapper at a native object (null: scripts see a destroyed object).
  void (*setNativeObject)(ScriptingObject* object, Object* native);
};
void SetScriptingObjectHooks(const ScriptingObjectHooks* hooks);

// --- class declaration helpers -------------------------------------------------------------------
// Inside the class body of every persistent engine class:
//
//   VELTO_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)
//
// gives the class its id (k<Name>ClassID from ClassIDs.h; the _WITH_ID form takes an explicit
// one), `Super`, the class-id override, the class name and the six transfer slots, which
// VELTO_IMPLEMENT_TRANSFER_SLOTS (ObjectTransferSlots.h) wires to the class's Transfer template.
// A class that adds no serialized fields and keeps its base's slots uses
// VELTO_DECLARE_OBJECT_IDENTITY instead.
#define VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(ClassName, BaseClass, ClassIDValue) \
 public:                                                                          \
  using Super = BaseClass;                                                        \
  using ThisClass = ClassName;                                                    \
  static constexpr int32_t kClassID = (ClassIDValue);                             \
  static constexpr int32_t GetClassIDStatic() { return (ClassIDValue); }          \
  int32_t GetClassID() const override { return (ClassIDValue); }                  \
  static const char* GetClassStringStatic() { return #ClassName; }

#define VELTO_DECLARE_OBJECT_CLASS_WITH_ID(ClassName, BaseClass, ClassIDValue) \
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(ClassName, BaseClass, ClassIDValue)    \
  void TransferWrite(BinaryWriteTransfer& transfer) override;                  \
  void TransferRead(BinaryReadTransfer& transfer) override;                    \
  void TransferRemapPPtrs(PPtrRemapTransfer& transfer) override;               \
  void TransferGenerateTypeTree(TypeTreeBuildTransfer& transfer) override;     \
  void TransferReadSwapped(SwappedBinaryReadTransfer& transfer) override;      \
  void TransferSafeRead(SafeReadTransfer& transfer) override;

#define VELTO_DECLARE_OBJECT_IDENTITY(ClassName, BaseClass) \
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(ClassName, BaseClass, k##ClassName##ClassID)
#define VELTO_DECLARE_OBJECT_CLASS(ClassName, BaseClass) \
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(ClassName, BaseClass, k##ClassName##ClassID)
