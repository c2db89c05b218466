/*
 * Writes a small data folder with a global-manager file and its asset file, runs both load phases
 * over it, and checks the manager slots, the logged errors and the answers of the resource manager
 * and builtin table. The fixture writes the files and makes its folder the current directory,
 * because the start-up helper opens them by relative name. A manager's path id is its slot plus
 * one, which the writer and the checks both rely on. Slots and the builtin table are process-wide
 * state, so tear-down empties the slots and the never-filled table is checked in a separate
 * process.
 */
#include <cstdio>

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/GlobalManagers.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadData.h"
#include "Runtime/Files/ResourceManager.h"
#include "Runtime/Objects/TagManager.h"
#include "tests/Runtime/Files/Serialized/SerializedTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"
#include "tools/SerializedFileWriter/ObjectRows.h"

namespace {

/// The player's start-up phases as far as files are concerned, until the player core exists:
/// the first phase of the global managers, the builtin resources, the second phase.
bool RunStartupPhases() {
  // Tested before any loading so that a missing file gets its own message.
  // LoadGlobalManagersNoGraphics given a missing file reports the manager in slot 0 as failed
  // instead.
  if (!FileExists("globalgamemanagers")) {
    PrintLog("No GlobalGameManagers file was found, quitting player!\n");
    return false;
  }
  // An empty string means the phase succeeded; otherwise the text is the reason, and the second
  // phase is not tried.
  CoreString error = LoadGlobalManagersNoGraphics("globalgamemanagers");
  if (!error.empty()) {
    PrintLog("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
    return false;
  }
  InitializeBuiltinResourceTable();
  error = LoadGlobalManagersGraphics("globalgamemanagers", "globalgamemanagers.assets", -1);
  if (!error.empty()) {
    PrintLog("PlayerInitEngineGraphics: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

/// A data folder as the current directory: "globalgamemanagers" with a manager for every slot
/// whose class is in the build (object slot + 1), "globalgamemanagers.assets" with its preload
/// data, and the builtin resource file.
class GlobalManagersTest : public PersistentManagerTest {
 protected:
  /// Managers of this build's own classes have their own layouts; the stand-ins share one.
  static bool IsStandIn(int32_t classID) {
    return classID != kTagManagerClassID && classID != kDelayedCallManagerClassID && classID != kResourceManagerClassID;
  }
  void SetUp() override {
    PersistentManagerTest::SetUp();
    // From here on "globalgamemanagers" and the other relative names resolve inside the test
    // folder, where Write puts its files.
    SetCurrentDirectory(Path("").c_str());
  }
  void TearDown() override {
    // Runs over every slot, not just the ones the writer fills, so that no manager of this test is
    // found by the next one.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot) SetManagerInSlot(slot, nullptr);
    ResetCurrentDirectory();
    PersistentManagerTest::TearDown();
  }

  /// Writes the managers; `replace` swaps in another object for one slot.
  void WriteGlobalManagers(int32_t skipSlot = -1, Object* replacement = nullptr) {
    SerializedFileWriter writer(15);
    std::vector<Object*> made;
    for (int32_t slot = 0; slot < kFirstLevelManagerSlot; ++slot) {
      int32_t classID = GetManagerTable().classIDs[slot];
      // Class id -1 marks a slot without a class in this build. Skipping a slot without giving a
      // replacement leaves the file with no row for it; with a replacement, the same path id gets
      // a row of another class.
      if (classID == -1 || slot == skipSlot) continue;
      // Written after the loop, since its row needs an external file and mapped references first.
      if (slot == kResourceManagerSlot) continue;
      Object* manager = CreateObjectFromClassID(classID, 0, kMemBaseObject, kCreateObjectDefault);
      ASSERT_NE(manager, nullptr) << slot;
      // A value that differs per slot shows whether a manager ended up in the right place: slot 7
      // is expected to come back with 1007.
      if (IsStandIn(classID)) static_cast<TestManagerBase*>(manager)->m_Value = 1000 + slot;
      SerializedByteBuffer bytes(kMemTempAlloc);
      WriteObjectToBuffer(*manager, bytes, kTransferPersistentFile);
      writer.AddObjectBytes(slot + 1, classID, std::vector<uint8_t>(bytes.begin(), bytes.end()));
      made.push_back(manager);
    }
    // Just the class id is taken from the replacement; its body is four zero bytes. The caller
    // must pass a real slot along with it, since the default of -1 would give path id 0.
    if (replacement) writer.AddObjectBytes(skipSlot + 1, replacement->GetClassID(), std::vector<uint8_t>(4));
    writer.SetTypeTrees(false);
    // The resource manager: two resources stored out of order, and a script dependency.
    m_Resources = NewTestObject<ResourceManager>();
    ResourceManager::ContainerEntry texture{"textures/stone", PPtr<Object>()};
    texture.second.SetInstanceID(-100);  // mapped below to asset 3
    ResourceManager::ContainerEntry asset{"assets/hero", PPtr<Object>()};
    asset.second.SetInstanceID(-102);
    m_Resources->m_Container.push_back(texture);
    m_Resources->m_Container.push_back(asset);
    // No live object stands behind -100 and -102; they are keys that the writer turns into a file
    // index and a path id. Index 1 is the first external, so "globalgamemanagers.assets" has to
    // stay the first one added. The texture becomes path id 3 there and the asset path id 2.
    writer.MapReference(-100, 1, 3);
    writer.MapReference(-102, 1, 2);
    writer.AddExternal("globalgamemanagers.assets");
    writer.AddObject(kResourceManagerSlot + 1, *m_Resources);
    Write("globalgamemanagers", writer);
    // The rows already hold the serialized bytes, so the source managers can go. The resource
    // manager is not in this list.
    for (Object* object : made) DestroyObject(object);
  }

  /// The asset file: preload data (1) listing assets 2 and 3; asset 4 listed by no one.
  void WriteAssets(bool withPreload = true) {
    SerializedFileWriter writer(15);
    auto* preload = static_cast<PreloadData*>(
        CreateObjectFromClassID(kPreloadDataClassID, 0, kMemBaseObject, kCreateObjectDefault));
    TestAsset* hero = NewAsset(2);
    TestTexture* stone = NewTestObject<TestTexture>();
    // Values equal path ids in this file (2, 3 and 4), so a loaded object's value tells which row
    // it came from.
    stone->m_Value = 3;
    TestAsset* extra = NewAsset(4);
    preload->m_Assets.push_back(PPtr<Object>(hero));
    preload->m_Assets.push_back(PPtr<Object>(stone));
    ObjectPlaces places;
    // File index 0 means the file being written, so the preload data's references stay local.
    places.Map(*hero, 0, 2);
    places.Map(*stone, 0, 3);
    // Without this row the first phase still succeeds and the second one stops with its preload
    // message.
    if (withPreload) AddObjectRow(writer, 1, *preload, places);
    writer.AddObject(2, *hero);
    writer.AddObject(3, *stone);
    writer.AddObject(4, *extra);
    Write("globalgamemanagers.assets", writer);
  }

  ResourceManager* m_Resources = nullptr;
};

// The objects used for writing are destroyed before start-up, so whatever is live afterwards was
// read from the files.
TEST_F(GlobalManagersTest, StartupLoadsBothPhasesIntoTheirSlots) {
  WriteGlobalManagers();
  WriteAssets();
  DestroyAllObjectsForTests();
  LogCapture log;
  ASSERT_TRUE(RunStartupPhases()) << (log.Lines().empty() ? "" : log.Lines()[0]);

  for (int32_t slot = 0; slot < kFirstLevelManagerSlot; ++slot) {
    int32_t classID = GetManagerTable().classIDs[slot];
    GameManager* manager = GetManagerBySlot(slot);
    if (classID == -1) {
      EXPECT_EQ(manager, nullptr) << slot;
      continue;
    }
    ASSERT_NE(manager, nullptr) << slot;
    // Compares ids as well as values: the object in the slot must be the one stored at path id
    // slot + 1.
    EXPECT_EQ(manager->GetInstanceID(), Manager().InstanceIDFromPathAndLocalID("globalgamemanagers", slot + 1));
    if (IsStandIn(classID)) {
      EXPECT_EQ(static_cast<TestManagerBase*>(manager)->m_Value, 1000 + slot);
    }
  }
  // Every object of the asset file is live, the listed ones and the rest.
  for (int64_t pathID = 1; pathID <= 4; ++pathID)
    EXPECT_NE(InstanceIDToObjectIfLive(Manager().InstanceIDFromPathAndLocalID("globalgamemanagers.assets", pathID)),
              nullptr)
        << pathID;
  EXPECT_EQ(Manager().GetQueuedCount(), 0u);
  // Start-up reserves the ids up to 10000: a file object mapped later gets a higher id, and
  // run-time objects count down from -10000.
  EXPECT_GT(Manager().InstanceIDFromPathAndLocalID("later", 1), 10000);
  EXPECT_LE(GetNextRunTimeInstanceID(), -10000);

  // The resource manager's container came back sorted and answers case-insensitively.
  ResourceManager* resources = GetResourceManager();
  ASSERT_NE(resources, nullptr);
  ASSERT_EQ(resources->m_Container.size(), 2u);
  EXPECT_EQ(resources->m_Container[0].first, "assets/hero");
  ResourceManager::Range range = resources->GetPathRange("Assets/HERO");
  ASSERT_EQ(range.second - range.first, 1);
  // The container entry holds a reference into the asset file. Value 2 shows that external index
  // and path id were both resolved.
  auto* hero = dynamic_object_cast<TestAsset>(range.first->second.Dereference());
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->m_Value, 2);
  // A path that is not in the container gives an empty range, both ends equal, so callers need no
  // separate "not found" value.
  EXPECT_EQ(resources->GetPathRange("assets/none").first, resources->GetPathRange("assets/none").second);
}

TEST_F(GlobalManagersTest, FirstPhaseNamesTheManagerThatFailed) {
  TagManager* tags = NewTestObject<TagManager>();
  // The row for slot 1 exists but is of the tag manager's class. The number in the message is the
  // slot, not the path id, which would be 2.
  WriteGlobalManagers(kInputManagerSlot, tags);
  WriteAssets();
  LogCapture log;
  EXPECT_FALSE(RunStartupPhases());
  EXPECT_TRUE(LinesContain(log,
                           "PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1).\r\n"
                           "Most likely data file is corrupted, or built with mismatching\r\neditor and platform "
                           "support versions."));
  EXPECT_EQ(GetManagerBySlot(kInputManagerSlot), nullptr);
  // Slot 0 was loaded before the failure and stays filled; a failed phase does not take back the
  // managers it already set.
  EXPECT_NE(GetManagerBySlot(kPlayerSettingsSlot), nullptr);
}

TEST_F(GlobalManagersTest, MissingFilesAndPreloadDataStopTheStartup) {
  {
    LogCapture log;
    EXPECT_FALSE(RunStartupPhases());
    EXPECT_TRUE(LinesContain(log, "No GlobalGameManagers file was found, quitting player!"));
  }
  WriteGlobalManagers();
  // Both files exist this time, so the first phase passes and the missing preload row is what
  // stops the second.
  WriteAssets(false);
  LogCapture log;
  EXPECT_FALSE(RunStartupPhases());
  EXPECT_TRUE(LinesContain(log, "PlayerInitEngineGraphics: PreloadData is missing. It should always be there."));
  EXPECT_EQ(LoadGlobalManagersNoGraphics("missing file"),
            CoreString("Failed to load PlayerSettings (internal index #0).\r\nMost likely data file is corrupted, or "
                       "built with mismatching\r\neditor and platform support versions."));
}

TEST_F(GlobalManagersTest, ASecondPhaseManagerTheFileListsButCannotGiveStopsTheStartup) {
  // Slot 7 holds another class's object: a damaged file, not a missing manager.
  TagManager* tags = NewTestObject<TagManager>();
  // Slot 7 belongs to the second phase, so the same mismatch as with the input manager is now
  // reported under the graphics prefix.
  WriteGlobalManagers(kTimeManagerSlot, tags);
  WriteAssets();
  LogCapture log;
  EXPECT_FALSE(RunStartupPhases());
  EXPECT_TRUE(LinesContain(log,
                           "PlayerInitEngineGraphics: Failed to load TimeManager (internal index #7).\r\n"
                           "Most likely data file is corrupted"));
  EXPECT_EQ(GetManagerBySlot(kTimeManagerSlot), nullptr);
}

TEST_F(GlobalManagersTest, ASecondPhaseManagerTheFileDoesNotListStaysMissing) {
  // No replacement is given, so path id 8 has no row at all. The second phase accepts that and
  // leaves the slot empty.
  WriteGlobalManagers(kTimeManagerSlot);
  WriteAssets();
  LogCapture log;
  EXPECT_TRUE(RunStartupPhases());
  EXPECT_EQ(GetManagerBySlot(kTimeManagerSlot), nullptr);
}

// --- resources -----------------------------------------------------------------------------------

TEST_F(GlobalManagersTest, DependenciesLoadScriptsFirstAndCyclesEnd) {
  // Assets: 1 an asset depending on 2 (a texture, depending back on 1) and 3 (a script).
  SerializedFileWriter writer(15);
  writer.AddObject(1, *NewAsset(1));
  TestTexture* texture = NewTestObject<TestTexture>();
  writer.AddObject(2, *texture);
  writer.AddObject(3, *NewTestObject<TestScript>());
  Write("resources.assets", writer);
  DestroyAllObjectsForTests();
  // Ids grow in the order they are asked for, so the asset has to be looked up before the texture
  // for the dependency list below to be sorted.
  int32_t asset = Manager().InstanceIDFromPathAndLocalID("resources.assets", 1);
  int32_t textureID = Manager().InstanceIDFromPathAndLocalID("resources.assets", 2);
  int32_t script = Manager().InstanceIDFromPathAndLocalID("resources.assets", 3);

  ResourceManager* resources = NewTestObject<ResourceManager>();
  ResourceManager::Dependency first;
  first.m_Object.SetInstanceID(asset);
  first.m_Dependencies = {PPtr<Object>(textureID), PPtr<Object>(script)};
  ResourceManager::Dependency second;
  second.m_Object.SetInstanceID(textureID);
  second.m_Dependencies = {PPtr<Object>(asset)};
  resources->m_DependentAssets = {first, second};  // sorted: the asset's id is the lower
  AwakeJournal().clear();
  resources->PreloadDependencies(asset);
  std::vector<int32_t> order;
  for (const auto& [id, mode] : AwakeJournal()) order.push_back(id);
  // The asset lists the texture and then the script, yet the script wakes first. The texture's
  // dependency back on the asset ends there instead of recursing, and the asset itself wakes last.
  EXPECT_EQ(order, (std::vector<int32_t>{script, textureID, asset})) << "the script first, then in recorded order";
}

TEST_F(GlobalManagersTest, BuiltinResourcesAreFoundByClassAndName) {
  BuiltinResourceTable& table = *GetBuiltinResourceTable();
  // The table is filled once per process (emptying it keeps all names allowed), so the
  // never-filled table is checked in a process of its own.
  RunInFreshProcess(
      [&table] {
        LogCapture log;
        EXPECT_EQ(table.GetResource(28, "Cube.fbx"), nullptr);
        EXPECT_TRUE(log.Lines().empty()) << "names outside the early list fail quietly before the table is filled";
        EXPECT_EQ(table.GetResource(28, "Soft.psd"), nullptr);
        EXPECT_TRUE(LinesContain(log, "The resource Soft.psd could not be loaded from the resource file!"));
      },
      [this] { TearDown(); });
  ASSERT_EQ(mkdir(Path("Library").c_str(), 0755), 0);
  SerializedFileWriter writer(15);
  TestTexture* arial = NewTestObject<TestTexture>();
  arial->m_Value = 10103;
  writer.AddObject(10103, *arial);
  writer.AddObject(10102, *NewAsset(1));  // the font's place holds an object of another class
  Write("Library/velto default resources", writer);
  DestroyAllObjectsForTests();
  InitializeBuiltinResourceTable();
  ASSERT_TRUE(IsBuiltinResourceTableInitialized());
  // The file holds two objects, so the 70 entries do not depend on what it contains; a lookup can
  // know a name and still find nothing stored for it.
  EXPECT_EQ(table.GetEntries().size(), 70u);

  auto* texture = static_cast<TestTexture*>(table.GetResource(28, "Arial.ttf"));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->m_Value, 10103);
  EXPECT_EQ(texture->GetHideFlags(), 0x3Fu);
  EXPECT_NE(table.GetResourceInstanceID(21, "Arial.ttf"), table.GetResourceInstanceID(28, "Arial.ttf"));
  EXPECT_EQ(table.GetResourceInstanceID(27, "Arial.ttf"), 0) << "the key includes the class id";
  LogCapture log;
  EXPECT_EQ(table.GetResource(128, "Arial.ttf"), nullptr);
  EXPECT_TRUE(LinesContain(log, "The resource Arial.ttf could not be loaded from the resource file!"));
  // Taken while the texture is alive; after the table destroys its resources the pointer must not
  // be used, but the id can still be looked up.
  int32_t textureID = texture->GetInstanceID();
  table.DestroyLoadedResources();
  EXPECT_EQ(InstanceIDToObjectIfLive(textureID), nullptr);
  EXPECT_TRUE(table.GetEntries().empty());
  EXPECT_FALSE(IsBuiltinResourceTableInitialized());
}
