#pragma once
// Classes and helpers of the serialized-file and persistent-manager tests: a small asset class
// with a reference, global-manager stand-ins for the start-up slots, an awake journal, and a
// fixture with a scratch folder and the object model brought up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Files/FilesTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

/// Every OnLoadComplete of the test classes, as (instance id, mode).
std::vector<std::pair<int32_t, int32_t>>& AwakeJournal();

#define VELTO_TEST_INLINE_TRANSFER_SLOTS                                                                     \
  void TransferWrite(BinaryWriteTransfer& t) override { Transfer(t); }                                       \
  void TransferRead(BinaryReadTransfer& t) override { Transfer(t); }                                         \
  void TransferRemapPPtrs(PPtrRemapTransfer& t) override { Transfer(t); }                                    \
  void TransferGenerateTypeTree(TypeTreeBuildTransfer& t) override { TransferObjectTypeTreeRoot(*this, t); } \
  void TransferReadSwapped(SwappedBinaryReadTransfer& t) override { Transfer(t); }                           \
  void TransferSafeRead(SafeReadTransfer& t) override { TransferObjectSafeReadRoot(*this, t); }              \
  void OnLoadComplete(int32_t mode) override { AwakeJournal().emplace_back(GetInstanceID(), mode); }

/// An asset with a number, a scale and a reference (class id 400, outside the class list).
class TestAsset : public EditorExtension {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestAsset, EditorExtension, 400)

 public:
  TestAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
  VELTO_TEST_INLINE_TRANSFER_SLOTS
  void ResetToDefaults() override {
    m_Value = 0;
    m_Scale = 1.0f;
    m_Reference = PPtr<Object>();
  }
  void CompleteLoadedData() override { ++m_CompleteCalls; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Reference, "m_Reference");
  }

  int32_t m_Value = 0;
  float m_Scale = 1.0f;
  PPtr<Object> m_Reference;
  int m_CompleteCalls = 0;
};

/// A global manager stand-in for the class id of a manager slot, with one number.
template <int32_t ID>
class TestGlobalManager : public GlobalGameManager {
 public:
  using Super = GlobalGameManager;
  using ThisClass = TestGlobalManager;
  static constexpr int32_t kClassID = ID;
  static constexpr int32_t GetClassIDStatic() { return ID; }
  int32_t GetClassID() const override { return ID; }
  static const char* GetClassStringStatic() { return "TestGlobalManager"; }

  TestGlobalManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
  VELTO_TEST_INLINE_TRANSFER_SLOTS

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Object::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
  }
  int32_t m_Value = 0;
};

/// The object model with TestAsset and a stand-in for every global manager class of the
/// build that has no implementation here.
void InitializeClassesForSerializedTests();

/// Writes the writer's file into the scratch folder.
class SerializedFileTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    InitializeClassesForSerializedTests();
    AwakeJournal().clear();
  }
  void TearDown() override {
    DestroyAllObjectsForTests();
    FilesTest::TearDown();
  }
  std::string Write(const std::string& name, SerializedFileWriter& writer) {
    std::string path = Path(name);
    EXPECT_TRUE(writer.WriteToFile(path));
    return path;
  }
  static TestAsset* NewAsset(int32_t value, float scale = 1.0f) {
    TestAsset* asset = NewTestObject<TestAsset>();
    asset->m_Value = value;
    asset->m_Scale = scale;
    return asset;
  }
};
