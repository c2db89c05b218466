// Sections: paths, instance ids and dereferences; batches and whole files; reloads, failed opens
// and built-in files; external streams, the loading thread and behaviours; awake order; a read that
// misses its stored size.

#include <algorithm>
#include <thread>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/InstanceIDRemapper.h"
#include "tests/Runtime/Files/Serialized/SerializedTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

// --- paths, instance ids and dereferences --------------------------------------------------------

namespace {

// Null covers both a failed load and an object of another class, so tests that need to tell them
// apart must check the log or the id.
TestAsset* Deref(int32_t instanceID) { return dynamic_object_cast<TestAsset>(PPtrDereference(instanceID)); }

}  // namespace

TEST_F(PersistentManagerTest, PathsAreCaseInsensitiveAndKeepTheirFirstForm) {
  int32_t index = Manager().FindOrCreatePathIndex(std::string("Data/Level0"), true);
  EXPECT_EQ(Manager().FindOrCreatePathIndex(std::string("data/LEVEL0"), true), index);
  EXPECT_EQ(Manager().GetPathForIndex(index), "Data/Level0");
  // With false the path is just looked up: an unknown one gives -1 and no index is created for it.
  EXPECT_EQ(Manager().FindOrCreatePathIndex(std::string("other"), false), -1);

  Manager().SetPathRemap("Shared", "/first");
  Manager().SetPathRemap("shared", "/second");
  // The first target set for a path stays. Setting it again in other letter case does not replace
  // "/first" with "/second".
  EXPECT_EQ(Manager().ResolvePath("SHARED"), "/first");
  // An empty target drops the remap, after which the path no longer leads to "/first".
  Manager().SetPathRemap("shared", "");
  EXPECT_NE(Manager().ResolvePath("shared"), "/first");
}

TEST_F(PersistentManagerTest, InstanceIDsAreEvenAndReservedAboveTenThousand) {
  // Ids go up by two in the order of asking, whatever the path id: path id 1 gets 2, path id 7
  // gets 4. Asking again for a known pair, in any letter case of the path, returns the id it
  // already has.
  EXPECT_EQ(Manager().InstanceIDFromPathAndLocalID("a", 1), 2);
  EXPECT_EQ(Manager().InstanceIDFromPathAndLocalID("a", 7), 4);
  EXPECT_EQ(Manager().InstanceIDFromPathAndLocalID("A", 1), 2);
  Manager().ReserveInstanceIDs();
  // The next id would have been 6; after the reservation counting goes on from 10000, giving
  // 10002.
  EXPECT_EQ(Manager().InstanceIDFromPathAndLocalID("b", 1), 10002);
  EXPECT_LE(GetNextRunTimeInstanceID(), -10000);
  int32_t fileIndex = -1;
  int64_t pathID = 0;
  EXPECT_TRUE(Manager().LookupInstanceID(4, fileIndex, pathID));
  EXPECT_EQ(pathID, 7);
  // The reverse lookup knows just the ids that were mapped to a file; -12 was not.
  EXPECT_FALSE(Manager().LookupInstanceID(-12, fileIndex, pathID));
}

TEST_F(PersistentManagerTest, DereferencesLoadObjectsAndResolveCrossFileReferences) {
  // Runs the whole case once per byte order, with separate file names so that neither round meets
  // the paths and ids of the other.
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    std::string suffix = order == ByteOrder::kBig ? "-big" : "-little";
    // "shared" holds a texture-like asset; "scene" refers to it through its external.
    TestAsset* shared = NewAsset(500);
    std::string sharedPath = WriteAssets("shared" + suffix, {shared}, 9, order);
    TestAsset* owner = NewAsset(7, 3.0f);
    owner->m_Reference = shared;
    SerializedFileWriter writer(14, order);
    int32_t external = writer.AddExternal(sharedPath);
    // The writer cannot store an in-memory id, so it is told where the referenced asset lives:
    // path id 1 of the external, because WriteAssets numbers its objects from 1.
    writer.MapReference(shared->GetInstanceID(), external, 1);
    writer.AddObject(3, *owner);
    std::string scenePath = Write("scene" + suffix, writer);

    int32_t ownerID = Manager().InstanceIDFromPathAndLocalID(scenePath, 3);
    AwakeJournal().clear();
    TestAsset* loaded = Deref(ownerID);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Value, 7);
    EXPECT_EQ(loaded->m_Scale, 3.0f);
    EXPECT_TRUE(loaded->IsPersistent());
    EXPECT_EQ(loaded->m_CompleteCalls, 1);
    // One entry means that the owner alone woke. Reading a reference does not load its target;
    // that happens at the Dereference call below.
    EXPECT_EQ(AwakeJournal(), (std::vector<std::pair<int32_t, int32_t>>{{ownerID, kLoadCompleteAfterFileLoad}}));
    // The stored file index and path id were turned into the same instance id that a direct lookup
    // gives, which lets references from different files meet in one object.
    EXPECT_EQ(loaded->m_Reference.GetInstanceID(), Manager().InstanceIDFromPathAndLocalID(sharedPath, 1));
    TestAsset* target = dynamic_object_cast<TestAsset>(loaded->m_Reference.Dereference());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_Value, 500);
    EXPECT_EQ(Manager().GetSerializedClassID(ownerID), TestAsset::kClassID);
    EXPECT_TRUE(Manager().IsObjectAvailable(ownerID));
    // Path id 4 has no row in the scene. Asking for its id still maps one, so having an id does
    // not mean that an object exists.
    EXPECT_FALSE(Manager().IsObjectAvailable(Manager().InstanceIDFromPathAndLocalID(scenePath, 4)));
  }
}

TEST_F(PersistentManagerTest, DereferenceWhileReadingIsRefusedAndLoadingThreadLookupsQueue) {
  TestAsset* target = NewAsset(2);
  TestAsset* source = NewAsset(1);
  source->m_Reference = target;
  std::string path = WriteAssets("pair", {source, target});
  int32_t sourceID = Manager().InstanceIDFromPathAndLocalID(path, 1);
  int32_t targetID = Manager().InstanceIDFromPathAndLocalID(path, 2);

  // Makes the test asset follow its reference from inside its own read, which is the nested load
  // that the manager must refuse.
  TestAsset::s_DereferenceWhileReading = TestAsset::kLoadWhileReading;
  {
    LogCapture log;
    TestAsset* loaded = Deref(sourceID);
    ASSERT_NE(loaded, nullptr);
    // The outer object still loads; the nested dereference alone gave null.
    EXPECT_EQ(loaded->m_Seen, nullptr);
    EXPECT_TRUE(LinesContain(log, "Recursive Serialization is not supported."));
  }
  // Both the object and the file's ids have to go before the second half, otherwise the source
  // would still be live and would not be read again. The ids are therefore asked for anew below.
  UnloadObjectByInstanceID(sourceID);
  Manager().ForgetFileInstanceIDs(path);

  // From the loading thread the reference is produced and queued unread, then read by the
  // drain before anything wakes.
  TestAsset::s_DereferenceWhileReading = TestAsset::kLookupFromLoadingThread;
  sourceID = Manager().InstanceIDFromPathAndLocalID(path, 1);
  targetID = Manager().InstanceIDFromPathAndLocalID(path, 2);
  AwakeJournal().clear();
  TestAsset* loaded = Deref(sourceID);
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->m_Seen, nullptr);
  EXPECT_EQ(loaded->m_Seen->GetInstanceID(), targetID);
  EXPECT_EQ(static_cast<TestAsset*>(loaded->m_Seen)->m_Value, 2) << "read before the batch woke";
  EXPECT_EQ(InstanceIDToObjectIfLive(targetID), loaded->m_Seen);
  // The source and the target it looked up both woke in the one dereference, and nothing is left
  // in the queue.
  EXPECT_EQ(AwakeJournal().size(), 2u);
  EXPECT_EQ(Manager().GetQueuedCount(), 0u);
}

// --- batches and whole files ---------------------------------------------------------------------

TEST_F(PersistentManagerTest, BatchesStayQueuedUntilIntegrated) {
  std::string path = WriteAssets("batch", {NewAsset(1), NewAsset(2), NewAsset(3)});
  int32_t ids[4] = {Manager().InstanceIDFromPathAndLocalID(path, 1), Manager().InstanceIDFromPathAndLocalID(path, 2),
                    Manager().InstanceIDFromPathAndLocalID(path, 3), 0};
  ids[3] = ids[2];  // listed twice: read twice into the same object
  TestAsset* live = Deref(ids[0]);
  ASSERT_NE(live, nullptr);
  // A mark that the file does not contain: reading the object again would set the value back to 1.
  live->m_Value = 100;
  AwakeJournal().clear();

  float progressValue = -1.0f;
  LoadProgress progress;
  progress.output = &progressValue;
  // Counts the four listed ids, including the live one. Progress reaches 1.0 although that object
  // is skipped, so skipped entries count as done.
  progress.total = 4;
  int notified = 0;
  // The lambda captures nothing and gets its counter through the user pointer, which must outlive
  // the load.
  progress.callbacks.push_back({[](Object*, void* count) { ++*static_cast<int*>(count); }, &notified});
  Manager().LoadObjectsBatch(ids, 4, &progress);
  EXPECT_EQ(live->m_Value, 100) << "a live object is not read again";
  EXPECT_EQ(progressValue, 1.0f);
  // The live object gives no notification; the three come from the second id once and the third id
  // twice.
  EXPECT_EQ(notified, 3) << "an id listed twice is read twice";
  // A batch reads objects without registering them, so an id lookup misses them while the queue
  // can already hand them out.
  EXPECT_EQ(InstanceIDToObjectIfLive(ids[1]), nullptr) << "batched objects wait in the queue";
  Object* queued = Manager().GetQueuedObjectIfCompleted(ids[1]);
  ASSERT_NE(queued, nullptr);
  EXPECT_TRUE(AwakeJournal().empty());

  // A dereference of a completed queued object takes it out alone and wakes it.
  EXPECT_EQ(PPtrDereference(ids[1]), queued);
  EXPECT_EQ(AwakeJournal(), (std::vector<std::pair<int32_t, int32_t>>{{ids[1], kLoadCompleteAfterFileLoad}}));
  // Taking one object out of the queue leaves the others waiting until they are integrated.
  EXPECT_NE(Manager().GetQueuedObject(ids[2]), nullptr);
  Manager().IntegrateAllQueued();
  EXPECT_NE(InstanceIDToObjectIfLive(ids[2]), nullptr);
  EXPECT_EQ(Manager().GetQueuedCount(), 0u);
}

TEST_F(PersistentManagerTest, WholeFilesLoadWithContiguousIDsWhereTheyFit) {
  SerializedFileWriter writer(15);
  writer.AddObject(1, *NewAsset(10));
  writer.AddObject(2, *NewAsset(20));
  writer.AddObject(5, *NewAsset(50));
  std::string path = Write("scene", writer);
  // Raises the highest id to 200 so that the expected ids below are known. Each round asks for a
  // path id one above the current highest id, which has not been used before, and so maps a new id
  // two higher.
  while (Manager().GetRemapper().GetHighestInstanceID() < 200)
    Manager().InstanceIDFromPathAndLocalID("padding", Manager().GetRemapper().GetHighestInstanceID() + 1);

  int32_t ids[3] = {0, 0, 0};
  int64_t pathIDs[3] = {1, 2, 5};
  EXPECT_EQ(Manager().LoadFileCompletely(path, pathIDs, ids, 3, true, nullptr), 0);
  // Contiguous ids are a base plus twice the path id. With base 202, path ids 1, 2 and 5 become
  // 204, 206 and 212; the gap between path ids 2 and 5 stays as a gap in the ids.
  EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{204, 206, 212}));
  // The highest id moves past the range, so ids mapped later cannot fall inside it. The range
  // itself lasts no longer than the load.
  EXPECT_EQ(Manager().GetRemapper().GetHighestInstanceID(), 212);
  EXPECT_FALSE(Manager().GetRemapper().HasContiguousRange());
  // LoadFileCompletely reads and queues; the objects can be found by id after this call.
  Manager().AwakeQueuedObjects();
  TestAsset* third = dynamic_object_cast<TestAsset>(InstanceIDToObjectIfLive(212));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->m_Value, 50);
  // Objects loaded through a contiguous range are not tied to their file, unlike the one with a
  // mapped id below.
  EXPECT_FALSE(third->IsPersistent());

  // Path ids whose range would pass 32 bits get mapped ids instead.
  SerializedFileWriter far(15);
  // Twice this path id is 2 to the power 41, far outside a 32-bit id. The object gets the next
  // mapped id instead, 212 + 2 = 214, and is persistent.
  far.AddObject(int64_t(1) << 40, *NewAsset(1));
  std::string farPath = Write("far", far);
  int32_t farID = 0;
  int64_t farPathID = int64_t(1) << 40;
  EXPECT_EQ(Manager().LoadFileCompletely(farPath, &farPathID, &farID, 1, true, nullptr), 0);
  Manager().AwakeQueuedObjects();
  EXPECT_EQ(farID, 214);
  ASSERT_NE(InstanceIDToObjectIfLive(farID), nullptr);
  EXPECT_TRUE(InstanceIDToObjectIfLive(farID)->IsPersistent());

  // Null arrays with a count of -1 ask for all objects of the file. The result is 0 on success and
  // 1 here, where the file cannot be opened.
  EXPECT_EQ(Manager().LoadFileCompletely(Path("missing"), nullptr, nullptr, -1, false, nullptr), 1);
  EXPECT_EQ(Manager().LoadFileCompletelyAndAwake(path), 0);
}

// The queue hands out its entries in hash order; a file's objects still wake once each, in
// ascending id order, whichever way their ids were given out.
TEST_F(PersistentManagerTest, WholeFileObjectsWakeOnceInAscendingIDOrder) {
  std::vector<TestAsset*> assets;
  for (int32_t i = 0; i < 600; ++i) assets.push_back(NewAsset(i));
  std::string path = WriteAssets("many", assets);
  for (bool contiguous : {true, false}) {
    // With a count of -1 the load writes one id per object in the file, so the buffer must already
    // have room for all 600.
    std::vector<int32_t> ids(assets.size());
    AwakeJournal().clear();
    EXPECT_EQ(Manager().LoadFileCompletely(path, nullptr, ids.data(), -1, contiguous, nullptr), 0);
    Manager().AwakeQueuedObjects();
    std::vector<int32_t> woken;
    for (const auto& [id, mode] : AwakeJournal()) woken.push_back(id);
    std::vector<int32_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    // Comparing the full lists catches an object that woke twice or not at all, as well as a wrong
    // order.
    EXPECT_EQ(woken, sorted) << "contiguous " << contiguous;
    for (int32_t id : ids) {
      TestAsset* asset = dynamic_object_cast<TestAsset>(InstanceIDToObjectIfLive(id));
      ASSERT_NE(asset, nullptr) << id;
      // Removes this pass's objects, so the next pass starts with none of them live.
      DestroyObject(asset);
    }
  }
}

// --- reloads, failed opens and built-in files ----------------------------------------------------

TEST_F(PersistentManagerTest, ReloadAndDetachment) {
  std::string path = WriteAssets("assets", {NewAsset(1), NewAsset(2)});
  std::string other = WriteAssets("other", {NewAsset(3)});
  TestAsset* first = Deref(Manager().InstanceIDFromPathAndLocalID(path, 1));
  ASSERT_NE(first, nullptr);
  // Changed in memory only, so getting 1 back shows that the stored data was read into the same
  // object.
  first->m_Value = 99;
  EXPECT_TRUE(Manager().ReloadFromDisk(*first));
  EXPECT_EQ(first->m_Value, 1);
  {
    LogCapture log;
    // A newly made asset has no file behind it, so the reload is refused and the object is named
    // in no file lookup.
    EXPECT_FALSE(Manager().ReloadFromDisk(*NewAsset(5)));
    EXPECT_TRUE(LinesContain(log, "Trying to reload asset from disk that is not stored on disk"));
  }

  // Destroying a persistent object excludes it from its file; that file then stays open.
  ASSERT_NE(Deref(Manager().InstanceIDFromPathAndLocalID(other, 1)), nullptr);
  DestroyObject(first);
  dynamic_array<int64_t> listed(kMemTempAlloc);
  Manager().ListFileObjects(path, listed);
  // Path id 1 is gone from the listing because its object was destroyed; the file on disk is
  // unchanged.
  EXPECT_EQ(std::vector<int64_t>(listed.begin(), listed.end()), (std::vector<int64_t>{2}));
  LogCapture log;
  Manager().UnloadUnusedSerializedFiles();
  // Two files were open. The one with a destroyed object is kept, since closing it would lose the
  // record that the object is excluded, and the other is closed although its object is still live.
  EXPECT_TRUE(LinesContain(log, "Unloading 1 Unused Serialized files (Serialized files now loaded: 1)"));
  EXPECT_TRUE(Manager().IsFileOpen(path));
  EXPECT_FALSE(Manager().IsFileOpen(other));

  // A closed file opens again and keeps its ids; an unloaded object loads again.
  int32_t secondID = Manager().InstanceIDFromPathAndLocalID(path, 2);
  ASSERT_NE(Deref(secondID), nullptr);
  Manager().UnloadFile(path, false);
  EXPECT_FALSE(Manager().IsFileOpen(path));
  EXPECT_EQ(Manager().InstanceIDFromPathAndLocalID(path, 2), secondID);
  // Unlike DestroyObject above, this does not exclude the object from its file, so the same id can
  // load it again.
  DestroyObjectLocked(InstanceIDToObjectIfLive(secondID));
  ASSERT_NE(Deref(secondID), nullptr);
  EXPECT_EQ(Deref(secondID)->m_Value, 2);
}

TEST_F(PersistentManagerTest, FailedOpensExplainThemselves) {
  SerializedFileWriter writer(15);
  writer.AddObject(1, *NewAsset(1));
  std::vector<uint8_t> bytes = writer.Build();
  bytes[11] = 16;  // format version 16
  WriteAll(Path("newer"), std::string(bytes.begin(), bytes.end()));
  WriteAll(Path("garbage"), std::string(64, '\0'));
  EXPECT_EQ(Manager().GetLoadErrorText(Path("newer")),
            "Failed to load '" + Path("newer") +
                "' because its serialized file version is higher than what this version of Velto supports.");
  // Content that is not recognised gets the general text, while a path with no file behind it
  // gives an empty one.
  EXPECT_EQ(Manager().GetLoadErrorText(Path("garbage")),
            "Unknown error occurred while loading '" + Path("garbage") + "'.");
  EXPECT_EQ(Manager().GetLoadErrorText(Path("missing")), "");
  EXPECT_EQ(Deref(Manager().InstanceIDFromPathAndLocalID(Path("garbage"), 1)), nullptr);
}

// Every use of a damaged file's objects used to open it again, and its reader logged the same
// error each time (the GUI asked for the default skin every frame). The failure is kept until
// the file is unloaded.
TEST_F(PersistentManagerTest, AFileThatFailedToOpenIsNotReadAgainUntilItIsUnloaded) {
  const std::string path = WriteAssets("typetrees", {NewAsset(11), NewAsset(22)});
  // Kept to build each damaged variant from, and to mend the file at the end.
  const std::string sound = ReadAll(path);
  DestroyAllObjectsForTests();
  // The first metadata byte whose change makes the type-tree reader refuse the file.
  constexpr char kInvalidHeader[] = "Fatal error while reading file. Header is invalid!";
  std::string damaged;
  // Tries one changed byte at a time, starting each round from the sound bytes, until a variant is
  // refused in the wanted way.
  for (size_t at = 20; at < sound.size() && damaged.empty(); ++at) {
    std::string bytes = sound;
    bytes[at] = char(bytes[at] ^ 0x7F);
    WriteAll(path, bytes);
    LogCapture probe;
    // Opened directly instead of through the manager, which would remember the first failure and
    // not read the later variants.
    SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
    // A failed open is not enough: the message must appear exactly once, because the count further
    // down relies on one read logging one line.
    if (file->Open(path.c_str(), nullptr, kSerializedFileBlockSize, 0, 0, -1) != kSerializedFileOpenSuccess &&
        probe.Count(kInvalidHeader) == 1)
      damaged = bytes;
    // The reader has to be released whether or not the open succeeded.
    file->Release();
  }
  ASSERT_FALSE(damaged.empty());
  WriteAll(path, damaged);

  LogCapture log;
  const int32_t first = Manager().InstanceIDFromPathAndLocalID(path, 1);
  const int32_t second = Manager().InstanceIDFromPathAndLocalID(path, 2);
  // Three rounds of two dereferences and a class lookup make nine uses of the damaged file,
  // against a single logged error.
  for (int use = 0; use < 3; ++use) {
    EXPECT_EQ(Deref(first), nullptr);
    EXPECT_EQ(Deref(second), nullptr);
    EXPECT_EQ(Manager().GetSerializedClassID(first), -1);
  }
  EXPECT_EQ(log.Count(kInvalidHeader), 1u) << "the reader ran once";
  // The error text remains available from the kept failure.
  EXPECT_EQ(Manager().GetLoadErrorText(path), "Unknown error occurred while loading '" + path + "'.");

  // Unloading lets the next use read the file again: the mended file then loads.
  WriteAll(path, sound);
  // Forgets the failure but not the ids: the id obtained while the file was damaged now loads its
  // object.
  Manager().UnloadFile(path, true);
  TestAsset* loaded = Deref(second);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->m_Value, 22);
  // The same capture is still running, so an unchanged count means that the mended file was read
  // without the error.
  EXPECT_EQ(log.Count(kInvalidHeader), 1u);
}

TEST_F(PersistentManagerTest, BuiltinResourceFilesSkipTheVersionCheckAndHideTheirObjects) {
  // The builtin file is asked for by a relative path, which must resolve inside the test folder.
  SetCurrentDirectory(Path("").c_str());
  ASSERT_EQ(mkdir(Path("Library").c_str(), 0755), 0);
  SerializedFileWriter writer(15);
  writer.SetTypeTrees(false);
  // An engine version of another build, together with the missing type trees, is what the version
  // check would refuse in an ordinary file.
  writer.SetEngineVersion("0.1.0");
  writer.AddObject(1, *NewAsset(4));
  // The builtin name in other letter case.
  Write("Library/Velto Default Resources", writer);
  TestAsset* builtin = Deref(Manager().InstanceIDFromPathAndLocalID("Library/Velto Default Resources", 1));
  // Put back before the next ASSERT, which would leave the test early on failure.
  ResetCurrentDirectory();
  ASSERT_NE(builtin, nullptr);
  EXPECT_EQ(builtin->m_Value, 4);
  // The hide flags mark the object as builtin, which shows that the file name was recognised in
  // spite of its letter case.
  EXPECT_EQ(builtin->GetHideFlags(), 0x3Fu);
}

// --- external streams, the loading thread and behaviours -----------------------------------------

TEST_F(PersistentManagerTest, ExternalStreamsOpenAtAnOffset) {
  std::vector<uint8_t> bytes = [&] {
    SerializedFileWriter writer(15);
    writer.AddObject(1, *NewAsset(77));
    return writer.Build();
  }();
  // The serialized file starts 100 bytes into the container, so it can be read just by honouring
  // the offset passed below.
  std::string container(100, '\0');
  container.append(bytes.begin(), bytes.end());
  WriteAll(Path("bundle"), container);
  EXPECT_TRUE(Manager().LoadExternalStream("archive:/CAB-1/CAB-1", Path("bundle"), 0, 100, int64_t(container.size())));
  EXPECT_TRUE(Manager().IsExternalStreamLoaded("archive:/CAB-1/CAB-1"));
  {
    LogCapture log;
    // The name is the key: loading a second stream under it is refused, and the first one stays
    // usable.
    EXPECT_FALSE(Manager().LoadExternalStream("archive:/CAB-1/CAB-1", Path("bundle"), 0, 100, -1));
    EXPECT_TRUE(LinesContain(log, "Tryng to load a stream which is already loaded."));
  }
  // After loading, the stream's name works like a file path for id lookups.
  TestAsset* asset = Deref(Manager().InstanceIDFromPathAndLocalID("archive:/CAB-1/CAB-1", 1));
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->m_Value, 77);
  LogCapture log;
  Manager().UnloadUnusedSerializedFiles();
  // External streams are passed over when unused files are closed; it takes an explicit unload to
  // remove one.
  EXPECT_TRUE(Manager().IsFileOpen("archive:/CAB-1/CAB-1"));
  Manager().UnloadFile("archive:/CAB-1/CAB-1", true);
  EXPECT_FALSE(Manager().IsExternalStreamLoaded("archive:/CAB-1/CAB-1"));
}

TEST_F(PersistentManagerTest, TheLoadingThreadQueuesWhileTheMainThreadLoads) {
  std::vector<TestAsset*> first;
  std::vector<TestAsset*> second;
  // Values 0 to 199 belong to the first file and 1000 to 1199 to the second, so an object that
  // came from the wrong file is noticed.
  for (int i = 0; i < 200; ++i) {
    first.push_back(NewAsset(i));
    second.push_back(NewAsset(1000 + i));
  }
  std::string firstPath = WriteAssets("first", first);
  std::string secondPath = WriteAssets("second", second);
  DestroyAllObjectsForTests();
  std::vector<int32_t> secondIDs;
  // All ids are mapped before the thread starts, which leaves the loop below with nothing but
  // dereferences to run against the loader.
  for (int i = 1; i <= 200; ++i) secondIDs.push_back(Manager().InstanceIDFromPathAndLocalID(secondPath, i));

  std::thread loader([&] { Manager().LoadFileCompletely(firstPath, nullptr, nullptr, -1, false, nullptr); });
  int loaded = 0;
  for (int32_t id : secondIDs) {
    TestAsset* asset = Deref(id);
    if (asset && asset->m_Value >= 1000) ++loaded;
  }
  // The loader must have finished queueing before the queue is integrated, or some of its objects
  // would be left behind.
  loader.join();
  Manager().IntegrateAllQueued();
  EXPECT_EQ(loaded, 200);
  int fromFirst = 0;
  for (int i = 1; i <= 200; ++i)
    if (Deref(Manager().InstanceIDFromPathAndLocalID(firstPath, i))) ++fromFirst;
  EXPECT_EQ(fromFirst, 200);
}

TEST_F(PersistentManagerTest, BehavioursAreBoundToTheirScriptsWhenProduced) {
  // Static so that the binder, a lambda without captures, can reach it. It outlives the test body
  // and is therefore cleared first.
  static std::vector<std::pair<int32_t, Object*>> bindings;
  bindings.clear();
  SetBehaviourScriptBinder([](Object&, int32_t scriptID, Object* script) { bindings.emplace_back(scriptID, script); });
  SerializedFileWriter scripts(15);
  scripts.AddObject(5, *NewTestObject<TestScript>());
  std::string scriptsPath = Write("scripts", scripts);
  SerializedFileWriter writer(15);
  // Returns the index of the script entry (external file, path id 5). Both behaviour rows store
  // this index to name their script.
  int16_t script = writer.AddScriptType(writer.AddExternal(scriptsPath), 5);
  writer.AddObject(1, *NewTestObject<TestListedBehaviour>(), script);
  writer.AddObject(2, *NewTestObject<TestListedBehaviour>(), script);
  std::string path = Write("behaviours", writer);
  DestroyAllObjectsForTests();

  int32_t scriptID = Manager().InstanceIDFromPathAndLocalID(scriptsPath, 5);
  ASSERT_NE(PPtrDereference(Manager().InstanceIDFromPathAndLocalID(path, 1)), nullptr);
  ASSERT_EQ(bindings.size(), 1u);
  // Producing a behaviour does not load its script: the binder gets the script's id with a null
  // object. Once the script is live, the second behaviour is bound with the object itself.
  EXPECT_EQ(bindings[0], (std::pair<int32_t, Object*>{scriptID, nullptr})) << "the script is not loaded: no class";
  Object* scriptObject = PPtrDereference(scriptID);
  ASSERT_NE(scriptObject, nullptr);
  ASSERT_NE(PPtrDereference(Manager().InstanceIDFromPathAndLocalID(path, 2)), nullptr);
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[1], (std::pair<int32_t, Object*>{scriptID, scriptObject}));
  // The binder is shared by the whole process, so it must not stay set for later tests.
  SetBehaviourScriptBinder(nullptr);
}

// --- awake order ---------------------------------------------------------------------------------

TEST(AwakeFromLoadQueueBuckets, ClassesWakeInTheFixedOrder) {
  // This test has no fixture to register the classes, so it does it here before asking for
  // buckets.
  InitializeClassesForSerializedTests();
  struct Case {
    int32_t classID;
    int bucket;
  } cases[] = {{95, 8},  {114, 9}, {156, 1}, {50, 5},  {54, 5}, {61, 6}, {1, 7},
               {223, 3}, {224, 4}, {4, 7},   {129, 0}, {78, 0}, {28, 2}, {400, 2}};
  // Lower buckets wake first. Classes 129 and 78 share bucket 0 at the front, 28 and the test
  // asset's 400 share bucket 2, and behaviours (114) come last in bucket 9.
  for (const Case& c : cases) EXPECT_EQ(AwakeFromLoadQueue::BucketOfClass(c.classID), c.bucket) << c.classID;
}

TEST_F(SerializedFileTest, AwakeQueueWakesManagersThenAssetsThenComponentsAndSkipsDestroyedObjects) {
  auto* manager =
      static_cast<Object*>(CreateObjectFromClassID(129, 30, kMemBaseObject, kCreateObjectFromNonMainThread));
  TestAsset* asset =
      static_cast<TestAsset*>(CreateObjectFromClassID(400, 40, kMemBaseObject, kCreateObjectFromNonMainThread));
  TestAsset* victim =
      static_cast<TestAsset*>(CreateObjectFromClassID(400, 42, kMemBaseObject, kCreateObjectFromNonMainThread));
  Object* transform = CreateObjectFromClassID(kTransformClassID, 10, kMemBaseObject, kCreateObjectFromNonMainThread);
  ASSERT_TRUE(manager && asset && victim && transform);
  // When asset 40 wakes it destroys object 42, which is in the same bucket and still waiting. The
  // queue must notice this and not touch the destroyed object.
  asset->m_DestroyOnAwake = 42;
  AwakeFromLoadQueue queue(kMemTempAlloc);
  // Added in the reverse of the expected order, so the result cannot come from insertion order.
  queue.Add(*transform);
  queue.Add(*victim);
  queue.Add(*asset);
  queue.Add(*manager);
  queue.RegisterAll();
  // Objects made with the non-main-thread flag are found by id after the queue has registered
  // them.
  EXPECT_EQ(InstanceIDToObjectIfLive(10), transform);
  AwakeJournal().clear();
  queue.AwakeAllByInstanceID();
  queue.Free();
  EXPECT_EQ(AwakeJournal(), (std::vector<std::pair<int32_t, int32_t>>{{30, 3}, {40, 3}}))
      << "the transform keeps no journal; the asset destroyed by the one before it is skipped";
  EXPECT_EQ(InstanceIDToObjectIfLive(42), nullptr);
}

// A whole file's worth of assets reaches the queue in hash order: the bucket is sorted by id
// however many there are and whatever bytes of the ids differ, negative ids first; ids close
// together (a file's consecutive even ids) and ids spread wide take different ways.
TEST_F(SerializedFileTest, LargeAwakeBucketWakesInAscendingIDOrder) {
  std::vector<int32_t> wide, dense, denseNegative;
  // 100003 is prime and larger than the 700 factors, so no two results are equal. For example i =
  // 1 gives 2 + 2 * 7919 = 15840.
  for (int32_t i = 0; i < 700; ++i) wide.push_back(2 + 2 * ((i * 7919) % 100003));  // scattered, distinct
  // Negative ids and ids with a set top byte make every byte matter, the sign included. The large
  // ones lie above 200006, the highest value the scattered ids can reach, so nothing is listed
  // twice.
  for (int32_t id : {-4, -1000, -70000, 1 << 24, (1 << 24) + 6, 0x7ffffff0}) wide.push_back(id);
  // 293 shares no factor with 700, so this is a shuffled run of every even id from 20000 to 21398.
  for (int32_t i = 0; i < 700; ++i) dense.push_back(20000 + 2 * ((i * 293) % 700));
  dense.push_back(23000);  // a gap at the end
  // Adds one for odd i, so this range has odd ids too. The steps stay distinct because the
  // shuffled number is unique for each i.
  for (int32_t i = 0; i < 700; ++i) denseNegative.push_back(-60000 + 2 * ((i * 293) % 700) + (i % 2));
  for (const std::vector<int32_t>* ids : {&wide, &dense, &denseNegative}) {
    std::vector<Object*> objects;
    for (int32_t id : *ids) {
      objects.push_back(CreateObjectFromClassID(400, id, kMemBaseObject, kCreateObjectFromNonMainThread));
      ASSERT_NE(objects.back(), nullptr) << id;
    }
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (Object* object : objects) queue.Add(*object);
    queue.RegisterAll();
    AwakeJournal().clear();
    queue.AwakeAllByInstanceID();
    queue.Free();
    std::vector<int32_t> sorted = *ids;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int32_t> woken;
    for (const auto& [id, mode] : AwakeJournal()) woken.push_back(id);
    // The ids are compared as signed numbers, so -70000 must come first in the wide set.
    EXPECT_EQ(woken, sorted) << "ids from " << sorted.front() << " to " << sorted.back();
    for (Object* object : objects) DestroyObject(object);
  }
}

TEST_F(SerializedFileTest, BehavioursWakeByExecutionOrderThenDescendingID) {
  auto make = [](int32_t id) {
    return CreateObjectFromClassID(114, id, kMemBaseObject, kCreateObjectFromNonMainThread);
  };
  Object* a = make(50);
  Object* b = make(52);
  Object* early = make(54);
  ASSERT_TRUE(a && b && early);
  SetScriptExecutionOrderFunction([](Object& behaviour) { return behaviour.GetInstanceID() == 54 ? -1 : 0; });
  AwakeFromLoadQueue queue(kMemTempAlloc);
  queue.Add(*a);
  queue.Add(*b);
  queue.Add(*early);
  queue.RegisterAll();
  AwakeJournal().clear();
  queue.AwakeAll(kLoadCompleteAfterActivation, true);
  // Ids 50 and 52 share execution order 0, and between equals the higher id wakes first. Mode 8 is
  // the kLoadCompleteAfterActivation passed in.
  EXPECT_EQ(AwakeJournal(), (std::vector<std::pair<int32_t, int32_t>>{{54, 8}, {52, 8}, {50, 8}}));
  AwakeJournal().clear();
  queue.AwakeAllByInstanceID();
  // Waking by instance id pays no heed to execution order, so 54 comes last. It also shows that
  // AwakeAll leaves the objects in the queue until Free.
  EXPECT_EQ(AwakeJournal(), (std::vector<std::pair<int32_t, int32_t>>{{50, 3}, {52, 3}, {54, 3}}));
  queue.Free();
  // The order function is process-wide and would otherwise affect later tests.
  SetScriptExecutionOrderFunction(nullptr);
}

// --- a read that misses its stored size ----------------------------------------------------------

TEST_F(PersistentManagerTest, AnObjectWhoseReadMissesItsStoredSizeIsLeftOutOnce) {
  // Object 1's row claims 4 bytes fewer than its fields take: its read runs past the row.
  TestAsset* damaged = NewAsset(11);
  TestAsset* owner = NewAsset(22);
  owner->m_Reference = damaged;
  std::string path = WriteAssets("damaged", {damaged, owner});
  std::string bytes = ReadAll(path);
  uint32_t start = 0;
  uint32_t size = 0;
  {
    // The sound file is opened directly to learn where object 1 lies and how long it is, and
    // released before its bytes are changed.
    SerializedFile* file = NewWithLabel<SerializedFile>(kMemSerialization);
    ASSERT_EQ(file->Open(path.c_str(), nullptr, kSerializedFileBlockSize, 0, 0, -1), kSerializedFileOpenSuccess);
    start = file->GetObjects()[0].byteStart;
    size = file->GetObjects()[0].byteSize;
    file->Release();
  }
  // The row, after the type trees: path id 1 (64 bits), the start within the data, the size.
  const int64_t one = 1;
  // Takes the host's byte order, so the search works when that is also the order of the file.
  const std::string id(reinterpret_cast<const char*>(&one), 8);
  const std::string stored(reinterpret_cast<const char*>(&size), 4);
  // Searches backwards from the object's start. The bytes of the id may occur elsewhere, so a
  // match counts only if the stored size follows 12 bytes on: 8 for the id and 4 for the start.
  size_t at = bytes.rfind(id, start);
  while (at != std::string::npos && bytes.compare(at + 12, 4, stored) != 0)
    at = at ? bytes.rfind(id, at - 1) : std::string::npos;
  ASSERT_NE(at, std::string::npos);
  // Shortens the claimed size by four; the object's data and the other row stay as they were.
  const uint32_t shorter = size - 4;
  bytes.replace(at + 12, 4, std::string(reinterpret_cast<const char*>(&shorter), 4));
  DestroyAllObjectsForTests();
  WriteAll(path, bytes);

  LogCapture log;
  const int32_t damagedID = Manager().InstanceIDFromPathAndLocalID(path, 1);
  const int32_t ownerID = Manager().InstanceIDFromPathAndLocalID(path, 2);
  TestAsset* loaded = Deref(ownerID);
  ASSERT_NE(loaded, nullptr);
  // The owner refers to the damaged object and still loads in full.
  EXPECT_EQ(loaded->m_Value, 22);
  EXPECT_EQ(Deref(damagedID), nullptr);
  // The second dereference also gives null but adds no log line, which the count of one at the end
  // confirms.
  EXPECT_EQ(Deref(damagedID), nullptr);
  // The reference keeps its id even though the target cannot be loaded.
  EXPECT_EQ(loaded->m_Reference.GetInstanceID(), damagedID);
  EXPECT_EQ(Manager().GetQueuedCount(), 0u);
  size_t mismatches = 0;
  for (const std::string& line : log.Lines())
    mismatches += line.find("Mismatched serialization in the builtin class 'TestAsset'") != std::string::npos;
  EXPECT_EQ(mismatches, 1u);
}
