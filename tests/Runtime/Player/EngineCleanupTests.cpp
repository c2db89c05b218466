/*
 * Tests the order and the locking of CleanupAllObjects. A test puts labelled managers into slots
 * and game objects with a recorder component into the world, clears the shared journal, runs the
 * cleanup, then reads the journal as one text and compares where the entries stand. The fake
 * persistent manager adds a second record, of the modes it was asked for. Both fakes probe the
 * object lock from a second thread, one expecting it held, the other expecting it free.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/PersistentManagerInterface.h"

#include "Runtime/Player/EngineInitialization.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

namespace {

// A global manager that notes when it is deleted.
class NotingManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(NotingManager, GlobalGameManager, 1010)

 public:
  NotingManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
  ~NotingManager() override {
    Journal().push_back(m_Label + ".deleted");
    // Another thread cannot take the object lock while cleanup deletes.
    bool free = false;
    // The probe needs a thread of its own, since what the deleting thread can take says nothing
    // about other threads. The join comes before free is read, so the flag is already written and
    // the captured reference is still alive.
    std::thread([&free] {
      free = GetObjectLock().TryLock();
      if (free) GetObjectLock().Unlock();
    }).join();
    if (free) Journal().push_back(m_Label + ".unlocked");
  }
  std::string m_Label;
};

// A persistent manager that notes how it is asked to forget objects.
class NotingFiles final : public IPersistentManager {
 public:
  bool IsObjectAvailable(int32_t) override { return false; }
  Object* GetQueuedObjectIfCompleted(int32_t) override { return nullptr; }
  Object* FindOrProduceObject(int32_t) override { return nullptr; }
  Object* LoadObjectGuarded(int32_t) override { return nullptr; }
  // A call that finds the object lock held is counted rather than failed here, so that the test
  // can report it after the cleanup has finished.
  void MakeObjectUnpersistent(int32_t, int32_t mode) override {
    modes.push_back(mode);
    // Another thread can take the object lock: the files' lock is never taken inside it.
    bool free = false;
    std::thread([&free] {
      free = GetObjectLock().TryLock();
      if (free) GetObjectLock().Unlock();
    }).join();
    if (!free) ++askedUnderTheObjectLock;
  }
  std::vector<int32_t> modes;
  int askedUnderTheObjectLock = 0;
};

class EngineCleanupTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    // Manager creates its objects by class ID, so the type has to be registered before a test body
    // runs.
    RegisterClassTypeInfo<NotingManager>();
  }
  // The label is set after creation because the class ID factory passes on no arguments of the
  // test's own. Nothing here deletes the manager: the cleanup under test does.
  NotingManager* Manager(const char* label, int32_t slot) {
    auto* manager = static_cast<NotingManager*>(
        CreateObjectFromClassID(NotingManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->m_Label = label;
    SetManagerInSlot(slot, manager);
    return manager;
  }
  // The label goes to the recorder component, so the journal entries to look for start with it, as
  // in "plain.WillDestroy".
  void Noted(const char* label, uint32_t hideFlags = 0) {
    GameObject* gameObject = Make(label, {RecorderComponent::kClassID});
    static_cast<RecorderComponent*>(gameObject->QueryComponentDerivedFrom(RecorderComponent::kClassID))->m_Label =
        label;
    if (hideFlags) gameObject->SetHideFlags(hideFlags);
  }
};

}  // namespace

TEST_F(EngineCleanupTest, GameObjectsGoFirstDontSaveOnesLastAndManagersFromSlot26Down) {
  Manager("settings", kPlayerSettingsSlot);
  Manager("tags", kTagManagerSlot);
  Manager("analytics", kVeltoAnalyticsManagerSlot);
  // The marked object is made before the plain one, so destroying in order of creation would fail
  // the test.
  Noted("kept", 4);
  Noted("plain");
  Journal().clear();
  CleanupAllObjects();
  const std::string text = JournalText();
  const size_t plain = text.find("plain.WillDestroy");
  const size_t kept = text.find("kept.WillDestroy");
  const size_t analytics = text.find("analytics.deleted");
  const size_t tags = text.find("tags.deleted");
  const size_t settings = text.find("settings.deleted");
  ASSERT_NE(plain, std::string::npos) << text;
  ASSERT_NE(kept, std::string::npos) << text;
  ASSERT_NE(settings, std::string::npos) << text;
  // The comparisons form a chain up to settings, which is known to be found. A missing analytics
  // or tags entry would be npos, the largest size_t, and fail the comparison in which it stands on
  // the left.
  EXPECT_LT(plain, kept) << "an object marked don't-save is destroyed after the others";
  EXPECT_LT(kept, analytics);
  EXPECT_LT(analytics, tags) << "slot 21 before slot 2";
  EXPECT_LT(tags, settings) << "the player settings go in the last sweep";
  dynamic_array<Object*> left(kMemTempAlloc);
  FindObjectsOfClass(0, left, false);
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(GetManagerBySlot(kTagManagerSlot), nullptr);
}

TEST_F(EngineCleanupTest, ObjectsOfFilesAreDeletedUnderTheObjectLockWithoutReopeningTheirFiles) {
  NotingFiles files;
  SetPersistentManagerInterface(&files);
  NotingManager* time = Manager("time", kTimeManagerSlot);
  time->SetPersistent(true);
  Noted("level");
  dynamic_array<Object*> all(kMemTempAlloc);
  FindObjectsOfClass(0, all, false);
  for (Object* object : all) object->SetPersistent(true);  // as if loaded from a scene file
  Journal().clear();
  CleanupAllObjects();
  // The fake lives on this test's stack, so the global pointer has to be reset before the test
  // returns.
  SetPersistentManagerInterface(nullptr);
  const std::string text = JournalText();
  EXPECT_NE(text.find("time.deleted"), std::string::npos) << text;
  EXPECT_EQ(text.find("time.unlocked"), std::string::npos) << "the object lock is held while deleting";
  // Only the managers are detached from their files, and so that they stay loadable: a destroy
  // mode would reopen the file to exclude the object.
  EXPECT_EQ(files.modes, std::vector<int32_t>(1, kMakeUnpersistentKeepLoadable));
  EXPECT_EQ(files.askedUnderTheObjectLock, 0) << "the files are asked before the object lock is taken";
  dynamic_array<Object*> left(kMemTempAlloc);
  FindObjectsOfClass(0, left, false);
  EXPECT_TRUE(left.empty());
}
