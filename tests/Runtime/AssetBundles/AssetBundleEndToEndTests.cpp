// A downloaded bundle from bytes to loaded assets: a serialized file written by the tools'
// writer, packed in an archive of streamed LZMA blocks, fed in chunks, converted into the
// download cache, mounted, opened by the persistent manager through the read thread,
// registered, its assets loaded by name, and unloaded again.

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleTransfer.h"
#include "Runtime/AssetBundles/PersistentManagerBundleServices.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/Runtime/AssetBundles/BundleCacheTestSupport.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"

namespace {
class BundleEndToEnd : public BundleCacheTest {
 protected:
  BundleEndToEnd() : BundleCacheTest(true) {}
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

TEST_F(BundleEndToEnd, DownloadedBundleLoadsItsAssetsByNameAndUnloads) {
  std::vector<uint8_t> file = WriteUnitsBundleFile();
  ASSERT_FALSE(file.empty());
  std::vector<uint8_t> padding = RandomBytes(200000, 9);  // a second, incompressible block
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("CAB-units", 0, file.size(), 4));
  nodes.push_back(MakeNode("CAB-units.resS", file.size(), padding.size(), 0));
  BuiltArchive archive = BuildArchive({{1, true, file}, {1, true, padding}}, nodes, true);
  uint32_t crc = uint32_t(crc32(0, archive.dataSpace.data(), uInt(archive.dataSpace.size())));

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
  const std::string serializedPath = "archive:/CAB-units/CAB-units";
  EXPECT_TRUE(GetPersistentManager()->IsFileOpen(serializedPath));
  EXPECT_EQ(bundle->GetInstanceID(), GetPersistentManager()->InstanceIDFromPathAndLocalID(serializedPath, 1));
  EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("units"), bundle);
  EXPECT_TRUE(FileEntry("archive:/CAB-units/CAB-units.resS").Exists());
  EXPECT_TRUE(bundle->m_DataInCache);
  EXPECT_EQ(std::string(bundle->m_DataPath.c_str()), m_Root + "/Shared/units-entry");
  EXPECT_TRUE(op->GetDataPath().empty());  // handed to the bundle

  auto found = bundle->m_NameLookup.find("tank");
  ASSERT_NE(found, bundle->m_NameLookup.end());
  int32_t tankID = found->second.asset.GetInstanceID();
  EXPECT_EQ(tankID, GetPersistentManager()->InstanceIDFromPathAndLocalID(serializedPath, 2));
  Object* loaded = PPtrDereference(tankID);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetClassID(), TestTextAsset::kClassID);
  TestTextAsset* tank = static_cast<TestTextAsset*>(loaded);
  EXPECT_STREQ(tank->GetName(), "Tank");
  EXPECT_EQ(tank->m_Health, 250);
  dynamic_array<int32_t> preloads(kMemTempAlloc);
  EXPECT_TRUE(bundle->CollectPreloadInstanceIDs(tankID, preloads));
  EXPECT_EQ(std::vector<int32_t>(preloads.begin(), preloads.end()), (std::vector<int32_t>{tankID}));

  // The same files again: refused, the first stays loaded.
  OperationPtr again(new AssetBundleLoadFromStreamAsyncOperation("http://host/units-again", "", false));
  ASSERT_TRUE(again->FeedData(archive.bytes.data(), archive.bytes.size()));
  ASSERT_TRUE(again->FinishData());
  EXPECT_FALSE(again->LoadArchiveContents());
  EXPECT_EQ(again->GetResultCode(), kAssetBundleLoadAlreadyLoaded);
  EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("units"), bundle);

  CoreString entry = bundle->m_DataPath;
  int32_t bundleID = bundle->GetInstanceID();
  UnloadAssetBundleContents(*bundle, true);
  EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("units"), nullptr);
  EXPECT_EQ(InstanceIDToObjectIfLive(bundleID), nullptr);
  EXPECT_EQ(InstanceIDToObjectIfLive(tankID), nullptr);
  EXPECT_FALSE(GetPersistentManager()->IsFileOpen(serializedPath));
  EXPECT_FALSE(FileEntry(serializedPath.c_str()).Exists());
  EXPECT_FALSE(GetCachingManager().GetCurrentCache().IsEntryLocked(entry));
  EXPECT_TRUE(FileEntry(JoinPath(entry, "__data").c_str()).Exists());  // stays cached
}

namespace {
// The build's hashes: one class of the bundle file has changed since it was built.
struct ChangedClassHashes : IBuildTypeHashes {
  ChangedClassHashes() { SetBuildTypeHashes(this); }
  ~ChangedClassHashes() override { SetBuildTypeHashes(nullptr); }
  void FindRuntimeClassHash(int32_t classID, uint8_t (&hash)[16]) override {
    std::memset(hash, 0, sizeof hash);
    if (classID == TestTextAsset::kClassID) hash[3] = 1;
  }
  void FindScriptHash(const uint8_t (&)[16], uint8_t (&hash)[16]) override {
    std::memset(hash, 0, sizeof hash);
  }
};
}  // namespace

TEST_F(BundleEndToEnd, FilesWithoutTypeTreesAreCheckedAgainstTheBuildsHashes) {
  std::vector<uint8_t> file = WriteUnitsBundleFile(false);
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("CAB-plain", 0, file.size(), 4));
  BuiltArchive archive = BuildArchive({{2, false, file}}, nodes, false);
  for (bool changed : {true, false}) {
    std::unique_ptr<ChangedClassHashes> hashes(changed ? new ChangedClassHashes : nullptr);
    OperationPtr op(new AssetBundleLoadFromStreamAsyncOperation("plain", "", false));
    ASSERT_TRUE(op->FeedData(archive.bytes.data(), archive.bytes.size()));
    ASSERT_TRUE(op->FinishData()) << op->GetErrorMessage();
    bool loaded = op->LoadArchiveContents();
    EXPECT_EQ(loaded, !changed);
    if (changed) {
      EXPECT_EQ(op->GetResultCode(), kAssetBundleLoadWrongVersion);
      EXPECT_NE(op->GetErrorMessage().find("contains run-time classes of incompatible version"),
                std::string::npos)
          << op->GetErrorMessage();
      EXPECT_FALSE(GetPersistentManager()->IsFileOpen("archive:/CAB-plain/CAB-plain"));
      EXPECT_FALSE(FileEntry("archive:/CAB-plain/CAB-plain").Exists());
    } else {
      ASSERT_NE(op->GetAssetBundle(), nullptr) << op->GetErrorMessage();
      UnloadAssetBundleContents(*op->GetAssetBundle(), true);
    }
  }
}
