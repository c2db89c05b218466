// A downloaded bundle from bytes to loaded assets: a serialized file written by the tools'
// writer, packed in an archive of streamed LZMA blocks, fed in chunks, converted into the
// download cache, mounted, read through a persistent-manager stand-in over the real
// serialized-file reader (through the read thread), registered, its assets loaded by name,
// and unloaded again.

#include <zlib.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleTransfer.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/AssetBundles/AssetBundleTestSupport.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {
// A named asset of the bundle (a class outside the class list).
class TestPrefab : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(TestPrefab, NamedObject, 16)

 public:
  TestPrefab(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
  template <class T>
  void Transfer(T& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_Health, "m_Health");
  }
  int32_t m_Health = 0;
};

// The persistent manager's share for one bundle: serialized files opened through the file
// system (so through the mounted archive), instance ids 10000 + 2 x path id.
class SerializedFilePersistence : public FakePersistence,
                                  public IPersistentManager,
                                  public LocalIdentifierResolver {
 public:
  SerializedFilePersistence() {
    SetPersistentManagerInterface(this);
    SetLocalIdentifierResolver(this);
  }
  ~SerializedFilePersistence() override {
    SetLocalIdentifierResolver(nullptr);
    SetPersistentManagerInterface(nullptr);
    for (auto& [path, file] : m_Files) file->Release();
  }
  static int32_t IdOf(int64_t pathID) { return int32_t(10000 + 2 * pathID); }

  bool LoadExternalStream(const CoreString& path) override {
    SerializedFile* file = NewWithLabel<SerializedFile>(kMemFile);
    ResourceImage* const images[3] = {nullptr, nullptr, nullptr};
    if (file->Open(path.c_str(), images, kSerializedFileBlockSize, 0) != kSerializedFileOpenSuccess) {
      ADD_FAILURE() << path.c_str() << ": " << file->GetFailureReason();
      file->Release();
      return false;
    }
    m_Files[path.c_str()] = file;
    m_Current = file;
    open.insert(path.c_str());
    loads.push_back(path.c_str());
    return true;
  }
  void UnloadFile(const CoreString& path) override {
    auto it = m_Files.find(path.c_str());
    if (it != m_Files.end()) {
      it->second->Release();
      m_Files.erase(it);
    }
    open.erase(path.c_str());
    unloads.push_back(path.c_str());
  }
  bool FileHasTypeTrees(const CoreString& path) override { return File(path)->HasTypeTrees(); }
  int32_t GetSerializedClassIDForPath(const CoreString& path, int64_t pathID) override {
    return File(path)->GetClassID(pathID);
  }
  int32_t InstanceIDFromPathAndLocalID(const CoreString&, int64_t pathID) override { return IdOf(pathID); }
  std::vector<int32_t> CollectLoadedObjectsOfFile(const CoreString&) override {
    std::vector<int32_t> ids;
    for (int64_t pathID : {1, 2})
      if (InstanceIDToObjectIfLive(IdOf(pathID))) ids.push_back(IdOf(pathID));
    return ids;
  }

  // IPersistentManager
  bool IsObjectAvailable(int32_t id) override { return m_Current && m_Current->HasObject((id - 10000) / 2); }
  Object* GetQueuedObjectIfCompleted(int32_t) override { return nullptr; }
  Object* FindOrProduceObject(int32_t id) override { return LoadObjectGuarded(id); }
  Object* LoadObjectGuarded(int32_t id) override {
    if (!IsObjectAvailable(id)) return nullptr;
    int64_t pathID = (id - 10000) / 2;
    Object* object =
        CreateObjectFromClassID(m_Current->GetClassID(pathID), id, kMemBaseObject, kCreateObjectDefault);
    if (object) m_Current->ReadObject(pathID, true, *object);
    return object;
  }
  void MakeObjectUnpersistent(int32_t, int32_t) override {}

  // LocalIdentifierResolver: references inside the one file.
  int32_t LocalIdentifierToInstanceID(const LocalIdentifier& identifier) override {
    return identifier.pathID ? IdOf(identifier.pathID) : 0;
  }
  LocalIdentifier InstanceIDToLocalIdentifier(int32_t id) override {
    return LocalIdentifier{0, (id - 10000) / 2};
  }

 private:
  SerializedFile* File(const CoreString& path) { return m_Files.at(path.c_str()); }
  std::map<std::string, SerializedFile*> m_Files;
  SerializedFile* m_Current = nullptr;
};

class BundleEndToEnd : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    InitializeBundleClasses();
    if (!FindTypeInfo(TestPrefab::kClassID)) RegisterClassTypeInfo<TestPrefab>();
    m_Root = Path("VeltoCache");
    GetCachingManager().Init(m_Root.c_str());
  }
  void TearDown() override {
    GetCachingManager().Init(m_Root.c_str());
    FilesTest::TearDown();
  }

  // The bundle's serialized file: the AssetBundle at path id 1, one prefab at path id 2.
  static std::vector<uint8_t> WriteBundleFile() {
    AssetBundle bundle(kMemBaseObject, kCreateObjectDefault);
    bundle.SetName("units");
    bundle.m_PreloadTable.push_back(PPtr<Object>(SerializedFilePersistence::IdOf(2)));
    bundle.m_Container.emplace("assets/units/tank.prefab",
                               MakeAssetInfo(0, 1, SerializedFilePersistence::IdOf(2)));
    bundle.m_MainAsset = MakeAssetInfo(0, 1, SerializedFilePersistence::IdOf(2));
    bundle.m_AssetBundleName.Assign("units");
    TestPrefab tank(kMemBaseObject, kCreateObjectDefault);
    tank.SetName("Tank");
    tank.m_Health = 250;
    SerializedFileWriter writer;
    writer.MapReference(SerializedFilePersistence::IdOf(2), 0, 2);
    writer.AddObject(1, bundle);
    writer.AddObject(2, tank);
    return writer.Build();
  }

  std::string m_Root;
};

struct OperationDeleter {
  void operator()(AssetBundleLoadFromStreamAsyncOperation* op) const {
    op->Release();
    op->Release();
  }
};
using OperationPtr = std::unique_ptr<AssetBundleLoadFromStreamAsyncOperation, OperationDeleter>;

uint64_t g_FakeNow = 0;
uint64_t FakeClock() { return g_FakeNow += 1000000; }
void NoSleep(double) {}
}  // namespace

VELTO_IMPLEMENT_TRANSFER_SLOTS(TestPrefab)

TEST_F(BundleEndToEnd, DownloadedBundleLoadsItsAssetsByNameAndUnloads) {
  std::vector<uint8_t> file = WriteBundleFile();
  ASSERT_FALSE(file.empty());
  std::vector<uint8_t> padding = RandomBytes(200000, 9);  // a second, incompressible block
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("CAB-units", 0, file.size(), 4));
  nodes.push_back(MakeNode("CAB-units.resS", file.size(), padding.size(), 0));
  BuiltArchive archive = BuildArchive({{1, true, file}, {1, true, padding}}, nodes, true);
  uint32_t crc = uint32_t(crc32(0, archive.dataSpace.data(), uInt(archive.dataSpace.size())));

  // Serialized files are read through the read thread, which reaches "archive:/" paths.
  CreateAsyncReadManager();
  struct StopReads {
    ~StopReads() { DestroyAsyncReadManager(); }
  } stopReads;
  SerializedFilePersistence persistence;
  OperationPtr op(new AssetBundleLoadFromStreamAsyncOperation("http://host/units", "units-entry", true));
  op->SetExpectedCRC(crc);
  ASSERT_TRUE(op->FeedData(nullptr, 0));
  for (size_t done = 0; done < archive.bytes.size(); done += 4096)
    ASSERT_TRUE(
        op->FeedData(archive.bytes.data() + done, std::min<size_t>(4096, archive.bytes.size() - done)));
  ASSERT_TRUE(op->FinishData()) << op->GetErrorMessage();

  // Integrated by the preload manager on this (main) thread.
  {
    PreloadManager preload;
    preload.SetClock(&FakeClock);
    preload.SetSleepFunction(&NoSleep);
    preload.AddOperation(op.get());
    preload.WaitForAllOperations();
    preload.Stop();
  }
  ASSERT_TRUE(op->IsDone());
  EXPECT_EQ(op->GetResultCode(), kAssetBundleLoadOK) << op->GetErrorMessage();
  AssetBundle* bundle = op->GetAssetBundle();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->GetInstanceID(), SerializedFilePersistence::IdOf(1));
  EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("units"), bundle);
  EXPECT_EQ(persistence.loads, (std::vector<std::string>{"archive:/CAB-units/CAB-units"}));
  EXPECT_TRUE(FileEntry("archive:/CAB-units/CAB-units.resS").Exists());
  EXPECT_TRUE(bundle->m_DataInCache);
  EXPECT_EQ(std::string(bundle->m_DataPath.c_str()), m_Root + "/Shared/units-entry");
  EXPECT_TRUE(op->GetDataPath().empty());  // handed to the bundle

  auto found = bundle->m_NameLookup.find("tank");
  ASSERT_NE(found, bundle->m_NameLookup.end());
  Object* loaded = PPtrDereference(found->second.asset.GetInstanceID());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetClassID(), TestPrefab::kClassID);
  TestPrefab* tank = static_cast<TestPrefab*>(loaded);
  EXPECT_STREQ(tank->GetName(), "Tank");
  EXPECT_EQ(tank->m_Health, 250);
  dynamic_array<int32_t> preloads(kMemTempAlloc);
  EXPECT_TRUE(bundle->CollectPreloadInstanceIDs(tank->GetInstanceID(), preloads));

  // The same files again: refused, the first stays loaded.
  OperationPtr again(new AssetBundleLoadFromStreamAsyncOperation("http://host/units-again", "", false));
  ASSERT_TRUE(again->FeedData(archive.bytes.data(), archive.bytes.size()));
  ASSERT_TRUE(again->FinishData());
  EXPECT_FALSE(again->LoadArchiveContents());
  EXPECT_EQ(again->GetResultCode(), kAssetBundleLoadAlreadyLoaded);
  EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("units"), bundle);

  CoreString entry = bundle->m_DataPath;
  UnloadAssetBundleContents(*bundle, true);
  EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("units"), nullptr);
  EXPECT_EQ(InstanceIDToObjectIfLive(SerializedFilePersistence::IdOf(1)), nullptr);
  EXPECT_EQ(InstanceIDToObjectIfLive(SerializedFilePersistence::IdOf(2)), nullptr);
  EXPECT_FALSE(FileEntry("archive:/CAB-units/CAB-units").Exists());
  EXPECT_FALSE(GetCachingManager().GetCurrentCache().IsEntryLocked(entry));
  EXPECT_TRUE(FileEntry(JoinPath(entry, "__data").c_str()).Exists());  // stays cached
}
