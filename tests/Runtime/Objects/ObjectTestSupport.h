#pragma once
// Small engine classes for the object-model tests and the start-up steps they need.

#include <string>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/TestSupport/ObjectTeardown.h"

/// A concrete class outside the class list (id 10, base EditorExtension) that records its
/// teardown calls.
class TestObject : public EditorExtension {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestObject, EditorExtension, 10)

 public:
  TestObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
  ~TestObject() override {
    if (m_Journal) m_Journal->push_back("destructor");
  }
  void OnBeforeDestroy() override {
    if (m_Journal) m_Journal->push_back("OnBeforeDestroy id " + std::to_string(GetInstanceID()));
  }
  std::vector<std::string>* m_Journal = nullptr;
};

/// Derives from TestObject (id 12).
class TestLeaf : public TestObject {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestLeaf, TestObject, 12)

 public:
  TestLeaf(MemoryLabel label, ObjectCreationMode mode) : TestObject(label, mode) {}
};

/// The start-up steps of the class registry: the generated list, the test classes, the records
/// and the derived-from matrix.
inline void InitializeClassesForTests() {
  RegisterAllNativeClasses();
  RegisterClassCallbacks(
      TestObject::kClassID, [] { RegisterClassTypeInfo<TestObject>(); }, nullptr, nullptr, nullptr);
  RegisterClassCallbacks(
      TestLeaf::kClassID, [] { RegisterClassTypeInfo<TestLeaf>(); }, nullptr, nullptr, nullptr);
  InitializeAllClasses();
}

/// Destroys every live object, so a test leaves nothing behind.
inline void DestroyAllObjectsForTests() { DestroyEveryObject(); }

template <class T>
T* NewTestObject(MemoryLabel label = kMemBaseObject) {
  return static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, label, kCreateObjectDefault));
}
