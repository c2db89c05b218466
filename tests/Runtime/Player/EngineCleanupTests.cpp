#include <gtest/gtest.h>

#include <string>

#include "Runtime/Player/EngineInitialization.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"

namespace {

// A global manager that notes when it is deleted.
class NotingManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(NotingManager, GlobalGameManager, 1010)

 public:
  NotingManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
  ~NotingManager() override { Journal().push_back(m_Label + ".deleted"); }
  std::string m_Label;
};

class EngineCleanupTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    RegisterClassTypeInfo<NotingManager>();
  }
  NotingManager* Manager(const char* label, int32_t slot) {
    auto* manager = static_cast<NotingManager*>(
        CreateObjectFromClassID(NotingManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->m_Label = label;
    SetManagerInSlot(slot, manager);
    return manager;
  }
  void Noted(const char* label, uint32_t hideFlags = 0) {
    GameObject* gameObject = Make(label, {RecorderComponent::kClassID});
    static_cast<RecorderComponent*>(gameObject->QueryComponentDerivedFrom(RecorderComponent::kClassID))
        ->m_Label = label;
    if (hideFlags) gameObject->SetHideFlags(hideFlags);
  }
};

}  // namespace

TEST_F(EngineCleanupTest, GameObjectsGoFirstDontSaveOnesLastAndManagersFromSlot26Down) {
  Manager("settings", kPlayerSettingsSlot);
  Manager("tags", kTagManagerSlot);
  Manager("analytics", kVeltoAnalyticsManagerSlot);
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
  EXPECT_LT(plain, kept) << "an object marked don't-save is destroyed after the others";
  EXPECT_LT(kept, analytics);
  EXPECT_LT(analytics, tags) << "slot 21 before slot 2";
  EXPECT_LT(tags, settings) << "the player settings go in the last sweep";
  dynamic_array<Object*> left(kMemTempAlloc);
  FindObjectsOfClass(0, left, false);
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(GetManagerBySlot(kTagManagerSlot), nullptr);
}
