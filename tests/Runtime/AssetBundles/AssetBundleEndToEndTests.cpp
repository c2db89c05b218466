// A downloaded bundle from bytes to loaded assets: a serialized file written by the tools'
// writer, packed in an archive of streamed LZMA blocks, fed in chunks, converted into the
// download cache, mounted, opened by the persistent manager through the read thread,
// registered, its assets loaded by name (natively and through the managed requests), and
// unloaded again.

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Managed/Engine/AsyncOperation.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/AssetBundleRequest.h"
#include "Runtime/AssetBundles/AssetBundleTransfer.h"
#include "Runtime/AssetBundles/PersistentManagerBundleServices.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Runtime/AssetBundles/BundleCacheTestSupport.h"
#include "tests/Runtime/Files/ArchiveTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/Runtime/AssetBundles/BundleTestClasses.h"
#include "tests/TestSupport/ManagedExpect.h"
#include "tests/TestSupport/ScriptingTestRuntime.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {
class BundleEndToEnd : public BundleCacheTest {
 protected:
  BundleEndToEnd() : BundleCacheTest(true) {}
};

using OperationPtr = LoadOperationPtr<AssetBundleLoadFromStreamAsyncOperation>;
}  // namespace

TEST_F(BundleEndToEnd, DownloadedBundleLoadsItsAssetsByNameAndUnloads) {
  std::vector<uint8_t> file = WriteUnitsBundleFile();
  ASSERT_FALSE(file.empty());
  std::vector<uint8_t> padding = RandomBytes(200000, 9);  // a second, incompressible block
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("CAB-units", 0, file.size(), 4));
  // Node offsets count within the joined contents of the blocks, so the second node starts where
  // the serialized file ends.
  nodes.push_back(MakeNode("CAB-units.resS", file.size(), padding.size(), 0));
  BuiltArchive archive = BuildArchive({{1, true, file}, {1, true, padding}}, nodes, true);
  // The expected CRC is taken over the data space, not over the archive bytes that are fed in
  // below.
  uint32_t crc = uint32_t(crc32(0, archive.dataSpace.data(), uInt(archive.dataSpace.size())));

  OperationPtr op(new AssetBundleLoadFromStreamAsyncOperation("http://host/units", "units-entry", true));
  op->SetExpectedCRC(crc);
  // Feeding zero bytes from a null pointer is accepted and must not end the download.
  ASSERT_TRUE(op->FeedData(nullptr, 0));
  // The chunks of 4096 bytes ignore block borders, so the operation has to carry partial blocks
  // from one call to the next; the last chunk is cut to what remains.
  for (size_t done = 0; done < archive.bytes.size(); done += 4096)
    ASSERT_TRUE(op->FeedData(archive.bytes.data() + done, std::min<size_t>(4096, archive.bytes.size() - done)));
  ASSERT_TRUE(op->FinishData()) << op->GetErrorMessage();

  // Integrated by the preload manager on this (main) thread.
  RunPreloadOperations({op.get()});
  ASSERT_TRUE(op->IsDone());
  EXPECT_EQ(op->GetResultCode(), kAssetBundleLoadOK) << op->GetErrorMessage();
  AssetBundle* bundle = op->GetAssetBundle();
  ASSERT_NE(bundle, nullptr);
  const std::string serializedPath = "archive:/CAB-units/CAB-units";
  EXPECT_TRUE(GetPersistentManager()->IsFileOpen(serializedPath));
  // Local ID 1 in the serialized file is the bundle itself; 2 is the tank asset checked further
  // down.
  EXPECT_EQ(bundle->GetInstanceID(), GetPersistentManager()->InstanceIDFromPathAndLocalID(serializedPath, 1));
  EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("units"), bundle);
  EXPECT_TRUE(FileEntry("archive:/CAB-units/CAB-units.resS").Exists());
  EXPECT_TRUE(bundle->m_DataInCache);
  EXPECT_EQ(std::string(bundle->m_DataPath.c_str()), m_Root + "/Shared/units-entry");
  EXPECT_TRUE(op->GetDataPath().empty());  // handed to the bundle

  // The lookup key is lower case while the asset's own name is \"Tank\".
  auto found = bundle->m_NameLookup.find("tank");
  ASSERT_NE(found, bundle->m_NameLookup.end());
  int32_t tankID = found->second.asset.GetInstanceID();
  EXPECT_EQ(tankID, GetPersistentManager()->InstanceIDFromPathAndLocalID(serializedPath, 2));
  // The instance ID is known from the lookup before the asset is in memory; dereferencing it
  // brings the asset in through the persistent manager.
  Object* loaded = PPtrDereference(tankID);
  ASSERT_NE(loaded, nullptr);
  // The class is checked first because the static_cast below does no check of its own.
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
  // FinishData succeeds for the duplicate; the refusal comes only when its contents are loaded.
  // The call is made directly, without the preload manager, so that its return value can be
  // checked.
  EXPECT_FALSE(again->LoadArchiveContents());
  EXPECT_EQ(again->GetResultCode(), kAssetBundleLoadAlreadyLoaded);
  EXPECT_EQ(GetAssetBundleManager()->FindBundleByName("units"), bundle);

  // The path and the ID are copied out now because unloading destroys the bundle they are read
  // from.
  CoreString entry = bundle->m_DataPath;
  int32_t bundleID = bundle->GetInstanceID();
  // Passing true also destroys the assets loaded from the bundle, which is why the tank's ID no
  // longer finds an object. The file is closed, the archive unmounted and the cache entry
  // unlocked, but the cached data stays on disk.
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
  // Registration lasts as long as the object: the constructor installs it and the destructor puts
  // null back, so later tests do not see it.
  ChangedClassHashes() { SetBuildTypeHashes(this); }
  ~ChangedClassHashes() override { SetBuildTypeHashes(nullptr); }
  void FindRuntimeClassHash(int32_t classID, uint8_t (&hash)[16]) override {
    // The parameter is a reference to an array, so sizeof gives the full 16 bytes and not the size
    // of a pointer. Only the text asset's hash then gets a differing byte.
    std::memset(hash, 0, sizeof hash);
    if (classID == TestTextAsset::kClassID) hash[3] = 1;
  }
  void FindScriptHash(const uint8_t (&)[16], uint8_t (&hash)[16]) override { std::memset(hash, 0, sizeof hash); }
};
}  // namespace

TEST_F(BundleEndToEnd, FilesWithoutTypeTreesAreCheckedAgainstTheBuildsHashes) {
  std::vector<uint8_t> file = WriteUnitsBundleFile(false);
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("CAB-plain", 0, file.size(), 4));
  BuiltArchive archive = BuildArchive({{2, false, file}}, nodes, false);
  // The refused load runs first and the same archive is loaded again afterwards. Had the failure
  // left the file open or the archive mounted, the second pass would be refused as already loaded.
  for (bool changed : {true, false}) {
    // In the second pass the pointer is null and no hashes are registered. Declared before op, the
    // object is destroyed after it, so the hashes stay registered for the whole life of the
    // operation.
    std::unique_ptr<ChangedClassHashes> hashes(changed ? new ChangedClassHashes : nullptr);
    OperationPtr op(new AssetBundleLoadFromStreamAsyncOperation("plain", "", false));
    ASSERT_TRUE(op->FeedData(archive.bytes.data(), archive.bytes.size()));
    ASSERT_TRUE(op->FinishData()) << op->GetErrorMessage();
    bool loaded = op->LoadArchiveContents();
    EXPECT_EQ(loaded, !changed);
    if (changed) {
      EXPECT_EQ(op->GetResultCode(), kAssetBundleLoadWrongVersion);
      EXPECT_NE(op->GetErrorMessage().find("contains run-time classes of incompatible version"), std::string::npos)
          << op->GetErrorMessage();
      EXPECT_FALSE(GetPersistentManager()->IsFileOpen("archive:/CAB-plain/CAB-plain"));
      EXPECT_FALSE(FileEntry("archive:/CAB-plain/CAB-plain").Exists());
    } else {
      ASSERT_NE(op->GetAssetBundle(), nullptr) << op->GetErrorMessage();
      UnloadAssetBundleContents(*op->GetAssetBundle(), true);
    }
  }
}

// --- asset requests through the managed getters --------------------------------------------------

VELTO_SCRIPTING_TEST_RUNTIME("BundleTests.dll");

namespace {
/// The managed classes of the engine classes the bundle holds, for one test.
struct ManagedClassMapping {
  // Wrappers for native objects are created from this mapping, so it has to be in place before a
  // getter returns one. The destructor sets the entries back to null.
  ManagedClassMapping() {
    SetScriptingClassForClassID(0, ClassOf<VeltoEngine::Object>());
    SetScriptingClassForClassID(kAssetBundleClassID, ClassOf<VeltoEngine::AssetBundle>());
    SetScriptingClassForClassID(TestTextAsset::kClassID, ClassOf<BundleTests::TextAsset>());
  }
  ~ManagedClassMapping() {
    // The cast matters: a range-based for over a braced list needs all elements to have one type.
    for (int32_t id : {0, int32_t(kAssetBundleClassID), TestTextAsset::kClassID})
      SetScriptingClassForClassID(id, nullptr);
  }
};

// Keeps the array's order and writes 0 for a null wrapper, so a missing asset shows up as a
// mismatch and not as a crash.
std::vector<int32_t> InstanceIDs(ManagedArrayOf<VeltoEngine::Object*>* array) {
  std::vector<int32_t> ids;
  for (VeltoEngine::Object* wrapper : *array) ids.push_back(wrapper ? wrapper->instanceId : 0);
  return ids;
}
}  // namespace

TEST_F(BundleEndToEnd, AssetRequestsAnswerThroughTheManagedGetters) {
  ManagedClassMapping mapping;
  std::vector<uint8_t> file = WriteUnitsBundleFile();
  ArchiveNodeList nodes(kMemFile);
  nodes.push_back(MakeNode("CAB-units", 0, file.size(), 4));
  BuiltArchive archive = BuildArchive({{1, true, file}}, nodes, true);
  OperationPtr load(new AssetBundleLoadFromStreamAsyncOperation("units", "", false));
  ASSERT_TRUE(load->FeedData(archive.bytes.data(), archive.bytes.size()));
  ASSERT_TRUE(load->FinishData()) << load->GetErrorMessage();
  // The managed request is wrapped before the load is integrated, so the same object can be asked
  // both before and after; its bundle getter answers null until then.
  auto* create = VeltoEngine::AssetBundleCreateRequest::Wrap(load.get());
  EXPECT_EQ(create->get_assetBundle(), nullptr) << "not loaded yet";
  RunPreloadOperations({load.get()});
  EXPECT_TRUE(create->get_isDone());
  AssetBundle* bundle = load->GetAssetBundle();
  ASSERT_NE(bundle, nullptr) << load->GetErrorMessage();
  VeltoEngine::AssetBundle* managedBundle = create->get_assetBundle();
  ASSERT_NE(managedBundle, nullptr);
  EXPECT_EQ(managedBundle->instanceId, bundle->GetInstanceID());
  EXPECT_EQ(managedBundle->NativePointer(), bundle);

  const std::string serializedPath = "archive:/CAB-units/CAB-units";
  const int32_t tank = GetPersistentManager()->InstanceIDFromPathAndLocalID(serializedPath, 2);
  const int32_t notes = GetPersistentManager()->InstanceIDFromPathAndLocalID(serializedPath, 3);
  using Range = std::pair<AssetBundle::AssetMap::const_iterator, AssetBundle::AssetMap::const_iterator>;
  // Several assets can share one name, so a lookup yields a range. Both assets answer to \"tank\"
  // by name, while the path belongs to the notes asset alone.
  const Range byName = bundle->m_NameLookup.equal_range("tank");
  const Range byPath = bundle->m_Container.equal_range("assets/units/tank.txt");
  const Range none = bundle->m_NameLookup.equal_range("jeep");
  struct Case {
    const char* what;
    ScriptingClassPtr klass;
    Range range;
    bool mainAsset;
    std::vector<int32_t> expected;
  };
  // The class filters the range and accepts derived classes: asking for the base class returns
  // both text assets, asking for the bundle class returns none. The main asset request takes
  // neither a class nor a range, so those fields are only placeholders there.
  const Case cases[] = {
      {"both of the name, in key order", ClassOf<BundleTests::TextAsset>(), byName, false, {tank, notes}},
      {"a base class takes them too", ClassOf<VeltoEngine::Object>(), byName, false, {tank, notes}},
      {"another class takes none", ClassOf<VeltoEngine::AssetBundle>(), byName, false, {}},
      {"by path", ClassOf<BundleTests::TextAsset>(), byPath, false, {notes}},
      {"an empty range", ClassOf<VeltoEngine::Object>(), none, false, {}},
      {"main asset", nullptr, none, true, {tank}},
  };
  // Neither asset may be in memory yet, or the first case could not show that the request itself
  // loads them. Later cases find them already loaded.
  ASSERT_EQ(InstanceIDToObjectIfLive(tank), nullptr);
  ASSERT_EQ(InstanceIDToObjectIfLive(notes), nullptr);
  std::vector<VeltoEngine::Object*> assetWrappers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* native = c.mainAsset ? new AssetBundleRequest(*bundle)
                               : new AssetBundleRequest(*bundle, c.klass, c.range.first, c.range.second);
    auto* request = VeltoEngine::AssetBundleRequest::Wrap(native);
    EXPECT_FALSE(request->get_isDone());
    EXPECT_EQ(request->get_asset(), nullptr) << "nothing before the request is done";
    // Before completion the asset list is an empty array, not null, while the single asset is
    // null.
    EXPECT_EQ(request->get_allAssets()->Length(), 0);
    {
      LogCapture log;
      // A negative priority is logged and the value ends up at 0 instead of -3. The capture is
      // limited to this block.
      request->set_priority(-3);
      EXPECT_TRUE(log.Contains("Priority can't be set to negative value"));
      EXPECT_EQ(request->get_priority(), 0);
    }

    RunPreloadOperations({native});
    ASSERT_TRUE(request->get_isDone());
    for (int32_t id : c.expected) EXPECT_NE(InstanceIDToObjectIfLive(id), nullptr) << "loaded by the request";
    // The order counts as well: the lookup's key order puts the tank before the notes.
    EXPECT_EQ(InstanceIDs(request->get_allAssets()), c.expected);
    VeltoEngine::Object* first = request->get_asset();
    EXPECT_EQ(first != nullptr, !c.expected.empty());
    if (first && !c.expected.empty()) {
      EXPECT_EQ(first->instanceId, c.expected[0]);
      EXPECT_EQ(first, GetOrCreateScriptingWrapper(PPtrDereference(c.expected[0]))) << "one wrapper per asset";
      EXPECT_EQ(ScriptingObject::GetClass(first), ClassOf<BundleTests::TextAsset>());
      // The health value proves which native object the wrapper points at: 250 for the tank, 300
      // for the notes.
      EXPECT_EQ(static_cast<TestTextAsset*>(first->NativePointer())->m_Health, c.expected[0] == tank ? 250 : 300);
      // Wrappers are kept past their request to be checked again once the bundle is unloaded.
      assetWrappers.push_back(first);
    }
    // The finalizer drops the managed reference, the creator's remains.
    request->Finalize();
    EXPECT_EQ(native->GetRetainCount(), 1);
    // Wrapping took a reference of its own, so after the finalizer one is left, and this call
    // gives it up.
    native->Release();
  }
  // A managed request made without a native one behind it has nothing to read from; the getter
  // raises a managed exception instead of following a null pointer.
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>(
                [] { RuntimeApi::New<VeltoEngine::AssetBundleRequest>()->get_asset(); }),
            "GetRef");

  create->Finalize();
  // Unloading destroys the native objects but not the managed wrappers. Those can still be tested
  // and convert to false from then on, the bundle's own wrapper included.
  UnloadAssetBundleContents(*bundle, true);
  EXPECT_FALSE(VeltoEngine::Object::ImplicitToBool(managedBundle));
  for (VeltoEngine::Object* wrapper : assetWrappers)
    EXPECT_FALSE(VeltoEngine::Object::ImplicitToBool(wrapper)) << "the unloaded assets read as destroyed";
}
