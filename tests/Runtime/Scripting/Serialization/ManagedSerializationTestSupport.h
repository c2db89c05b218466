/*
 * Lets a test check a script class by its raw stream: WriteFields turns an object's fields into
 * bytes and ReadFields fills another object from bytes, both through the class's transfer cache
 * record. Ints and Concat assemble expected streams by hand, while the array, list and cargo
 * builders supply managed values to put into fields. Those builders create managed objects, so
 * they belong in a test body, between the fixture's SetUp and TearDown. NewBehaviour ties a native
 * behaviour to a script class and hands back both the behaviour and its managed instance.
 */
#pragma once
// What the managed-serialization test programs share: the class world fixture, byte helpers
// and builders of managed arrays, lists and nested objects.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/GameBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Scripting/Serialization/SerializedScripts.h"
#include "tests/TestSupport/ObjectTeardown.h"

namespace {

using namespace TestGame;

using Bytes = std::vector<uint8_t>;

template <class T>
ScriptTransferCacheRecord* RecordOf() {
  return GetScriptTransferCacheRecord(ClassOf<T>());
}

template <class T>
Bytes WriteFields(T* object, TransferOptions options = 0) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  MemoryCacheWriter writer(buffer);
  BinaryWriteTransfer transfer(options);
  transfer.GetCache().Init(&writer);
  TransferScriptingObjectWrite(transfer, object, ClassOf<T>(), RecordOf<T>());
  // The cache is closed before the buffer is copied, so the copy is taken only once writing has
  // finished.
  transfer.GetCache().End();
  return Bytes(buffer.begin(), buffer.end());
}

/// Reads the fields; false when the stream was refused. `consumed` is the read position after.
template <class T>
bool ReadFields(T* object, const Bytes& bytes, uint64_t* consumed = nullptr) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(bytes.begin(), bytes.end());
  MemoryCacheReader reader(buffer);
  BinaryReadTransfer transfer(0, kMemDefault);
  transfer.GetCache().Init(&reader, 0, buffer.size());
  bool accepted = TransferScriptingObjectRead(transfer, object, ClassOf<T>(), RecordOf<T>());
  // End runs for refused streams too, so `consumed` is set whichever way the read went.
  uint64_t end = transfer.GetCache().End();
  if (consumed) *consumed = end;
  return accepted;
}

// Copies each value's memory as it lies, adding neither a count nor padding; callers spell those
// out as further values.
template <class T>
Bytes Ints(std::initializer_list<T> values) {
  Bytes bytes;
  for (T value : values) {
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
  }
  return bytes;
}

[[maybe_unused]] Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

[[maybe_unused]] std::string Text(ManagedString* string) { return ScriptingStringToUTF8(string); }

template <class T>
ManagedArrayOf<T>* ArrayOf(std::initializer_list<T> values) {
  ManagedArrayOf<T>* array = ManagedArrayOf<T>::New(int32_t(values.size()));
  size_t i = 0;
  for (const T& value : values) array->Data()[i++] = value;
  return array;
}

template <class T>
System::Collections::Generic::List<T>* ListOf(std::initializer_list<T> values) {
  auto* list = RuntimeApi::New<System::Collections::Generic::List<T>>();
  for (const T& value : values) list->Add(value);
  return list;
}

// The spot's y follows from x: NewCargo("crate", 12, 3) gives the spot {3, 4}, which is what the
// round-trip test expects to read back.
[[maybe_unused]] Cargo* NewCargo(const char* label, int32_t weight, int32_t x) {
  Cargo* cargo = RuntimeApi::New<Cargo>();
  cargo->label = MakeManagedString(label);
  cargo->weight = weight;
  cargo->spot.x = x;
  cargo->spot.y = int16_t(x + 1);
  return cargo;
}

}  // namespace

/// The class world of these tests: the listed classes with the script behaviour. Outside the
/// anonymous namespace: the test files sharing it may land in different units of one program.
class ManagedSerialization : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterScriptingClasses();
    RegisterAllNativeClasses();
    InitializeAllClasses();
    SetScriptingClassForClassID(0, ClassOf<VeltoEngine::Object>());
  }
  void TearDown() override {
    // Objects go first, while their classes still exist; class id 0 then loses its scripting class
    // before the class tables are cleaned up.
    DestroyEveryObject();
    SetScriptingClassForClassID(0, nullptr);
    CleanupAllClasses();
  }
  template <class T>
  GameBehaviour* NewBehaviour(T** instance) {
    auto* behaviour = static_cast<GameBehaviour*>(
        CreateObjectFromClassID(kGameBehaviourClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The script class is set before the instance is fetched, because the cast to T below is right
    // only for an instance of that class.
    behaviour->SetScriptClass(ClassOf<T>());
    *instance = static_cast<T*>(behaviour->GetInstance());
    return behaviour;
  }
};
