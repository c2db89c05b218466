#pragma once
// Classes and helpers of the serialized-file and persistent-manager tests: a small asset class
// with a reference, global-manager stand-ins for the start-up slots, an awake journal, and a
// fixture with a scratch folder and the object model brought up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Files/FilesTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

/// Every OnLoadComplete of the test classes, as (instance id, mode).
std::vector<std::pair<int32_t, int32_t>>& AwakeJournal();

/// An asset with a number, a scale and a reference (class id 400, outside the class list).
class TestAsset : public EditorExtension {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestAsset, EditorExtension, 400)

 public:
  TestAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
  VELTO_INLINE_TRANSFER_SLOTS
  void OnLoadComplete(int32_t mode) override {
    AwakeJournal().emplace_back(GetInstanceID(), mode);
    if (m_DestroyOnAwake) DestroyObject(InstanceIDToObjectIfLive(m_DestroyOnAwake));
  }
  /// An object destroyed when this one wakes.
  int32_t m_DestroyOnAwake = 0;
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
    if constexpr (TransferFunction::IsReading()) {
      if (s_DereferenceWhileReading == kLoadWhileReading)
        m_Seen = LoadObjectByInstanceID(m_Reference.GetInstanceID());
      else if (s_DereferenceWhileReading == kLookupFromLoadingThread)
        m_Seen = LookupObjectFromLoadingThread(m_Reference.GetInstanceID(), true);
    }
  }

  /// What the read of a TestAsset does with its reference once read.
  enum : int { kIgnoreWhileReading, kLoadWhileReading, kLookupFromLoadingThread };
  static inline int s_DereferenceWhileReading = kIgnoreWhileReading;

  Object* m_Seen = nullptr;
  int32_t m_Value = 0;
  float m_Scale = 1.0f;
  PPtr<Object> m_Reference;
  int m_CompleteCalls = 0;
};

/// What every global-manager stand-in holds: one number.
class TestManagerBase : public GlobalGameManager {
 public:
  TestManagerBase(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
  void OnLoadComplete(int32_t mode) override { AwakeJournal().emplace_back(GetInstanceID(), mode); }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Object::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
  }
  int32_t m_Value = 0;
};

/// A global manager stand-in for the class id of a manager slot.
template <int32_t ID>
class TestGlobalManager : public TestManagerBase {
 public:
  using Super = TestManagerBase;
  using ThisClass = TestGlobalManager;
  static constexpr int32_t kClassID = ID;
  static constexpr int32_t GetClassIDStatic() { return ID; }
  int32_t GetClassID() const override { return ID; }
  static const char* GetClassStringStatic() { return "TestGlobalManager"; }

  TestGlobalManager(MemoryLabel label, ObjectCreationMode mode) : TestManagerBase(label, mode) {}
  VELTO_INLINE_TRANSFER_SLOTS
};

/// A stand-in for a listed class (Texture2D 28, GameBehaviour 114, GameScript 115): a number and a
/// list of references.
template <int32_t ID>
class TestListedAsset : public EditorExtension {
 public:
  using Super = EditorExtension;
  using ThisClass = TestListedAsset;
  static constexpr int32_t kClassID = ID;
  static constexpr int32_t GetClassIDStatic() { return ID; }
  int32_t GetClassID() const override { return ID; }
  static const char* GetClassStringStatic() { return "TestListedAsset"; }

  TestListedAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
  VELTO_INLINE_TRANSFER_SLOTS
  void OnLoadComplete(int32_t mode) override { AwakeJournal().emplace_back(GetInstanceID(), mode); }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Assets, "m_Assets");
  }
  int32_t m_Value = 0;
  std::vector<PPtr<Object>> m_Assets;
};
using TestTexture = TestListedAsset<28>;
using TestScript = TestListedAsset<115>;
using TestListedBehaviour = TestListedAsset<114>;

/// Whether one captured log line contains the text.
inline bool LinesContain(const LogCapture& log, const std::string& text) {
  for (const std::string& line : log.Lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

inline PersistentManager& Manager() { return *GetPersistentManager(); }

/// The object model with TestAsset, the loading classes and a stand-in for every global manager
/// class of the build that has no implementation here.
void InitializeClassesForSerializedTests();

/// Writes the writer's file into the scratch folder.
class SerializedFileTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    InitializeClassesForSerializedTests();
    AwakeJournal().clear();
    TestAsset::s_DereferenceWhileReading = TestAsset::kIgnoreWhileReading;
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
  /// Writes the objects (path ids 1, 2, ...) into a file of the scratch folder.
  std::string WriteAssets(const std::string& name, const std::vector<TestAsset*>& assets, int32_t version = 15,
                          ByteOrder order = ByteOrder::kLittle) {
    SerializedFileWriter writer(version, order);
    for (size_t i = 0; i < assets.size(); ++i) writer.AddObject(int64_t(i + 1), *assets[i]);
    return Write(name, writer);
  }
  static TestAsset* NewAsset(int32_t value, float scale = 1.0f) {
    TestAsset* asset = NewTestObject<TestAsset>();
    asset->m_Value = value;
    asset->m_Scale = scale;
    return asset;
  }
};

/// A persistent manager for the test, destroyed after the test's objects.
class PersistentManagerTest : public SerializedFileTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};
