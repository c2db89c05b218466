/*
 * Checks the table that maps manager slots to class IDs and live managers, and how a manager
 * without fields is serialized. The tests initialize the classes first, since the lookups and
 * object creation that follow go by class ID. Objects placed in the table belong to shared state,
 * so one test destroys its manager and confirms that the slots no longer point to it.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/Runtime/Objects/SerializationTestHelpers.h"

namespace {

// Adds no data of its own; its Transfer only passes on to the base class, so whatever the type
// tree shows comes from the bases.
class FieldlessManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(FieldlessManager, GlobalGameManager, 14)

 public:
  FieldlessManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
  }
};

}  // namespace

VELTO_IMPLEMENT_TRANSFER_SLOTS(FieldlessManager)

TEST(ManagerTable, SlotsExpectTheirClassesOfTheBuild) {
  InitializeClassesForTests();
  InitializeManagerTable();
  const ManagerTable& table = GetManagerTable();
  // Indexed by slot, with -1 where no class is expected. Slot 15 is such a case: it has a name but
  // no class ID.
  const int32_t expected[kManagerSlotCount] = {129, 13, 78, 11,  94, 116, 30,  5,   98,  55, 141, 47,  147, 149,
                                               155, -1, 19, 292, -1, 300, 301, 303, 310, -1, 104, 157, -1};
  for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
    EXPECT_EQ(table.classIDs[slot], expected[slot]) << GetManagerSlotClassName(slot);
  EXPECT_STREQ(GetManagerSlotClassName(15), "NavMeshAreas");
  // The slots run from 0 to 26, so 27 and -1 lie just outside and give an empty name or null.
  EXPECT_STREQ(GetManagerSlotClassName(27), "");
  EXPECT_EQ(GetManagerBySlot(27), nullptr);
  EXPECT_EQ(GetManagerBySlot(-1), nullptr);
}

TEST(ManagerTable, DestroyingAManagerEmptiesItsSlots) {
  InitializeClassesForTests();
  Object* created = CreateObjectFromClassID(kTagManagerClassID, 0, kMemBaseObject, kCreateObjectDefault);
  ASSERT_NE(created, nullptr);
  TagManager* tags = static_cast<TagManager*>(created);
  SetManagerInSlot(kTagManagerSlot, tags);
  // The same manager goes into a second slot, so that its destruction must clear every slot
  // holding it and not just the first match.
  SetManagerInSlot(kTimeManagerSlot, tags);
  EXPECT_EQ(GetTagManager(), tags);
  EXPECT_TRUE(HasManagerInSlot(kTagManagerSlot));
  EXPECT_STREQ(tags->GetName(), "TagManager") << "a manager's name is its class name";
  EXPECT_TRUE(tags->IsManagerQuery());
  DestroyObject(tags);
  EXPECT_EQ(GetManagerBySlot(kTagManagerSlot), nullptr);
  EXPECT_EQ(FindManagerBySlot(kTimeManagerSlot), nullptr);

  // Both are base classes that cannot be created themselves, so the result is null.
  EXPECT_EQ(CreateObjectFromClassID(kGlobalGameManagerClassID, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
  EXPECT_EQ(CreateObjectFromClassID(kLevelGameManagerClassID, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
}

TEST(ManagerTransfer, AManagerWithoutFieldsIsOneBaseNode) {
  InitializeClassesForTests();
  RegisterClassTypeInfo<FieldlessManager>();
  FieldlessManager manager(kMemBaseObject, kCreateObjectDefault);
  TypeTree tree;
  BuildTypeTreeForObject(manager, tree, 0);
  EXPECT_EQ(tree.GetNodeCount(), 1u);
  EXPECT_STREQ(tree.Root().GetName(), "Base");
  EXPECT_STREQ(tree.Root().GetTypeName(), "FieldlessManager");
  EXPECT_STREQ(manager.GetName(), "FieldlessManager");

  SerializedByteBuffer buffer;
  EXPECT_TRUE(WriteObjectToBuffer(manager, buffer, 0));
  // Writing succeeds with zero bytes, so an empty buffer is no sign of failure.
  EXPECT_TRUE(buffer.empty());

  // A plain EditorExtension transfers nothing at all, not even a root node.
  EditorExtension plain(kMemBaseObject, kCreateObjectDefault);
  TypeTree none;
  BuildTypeTreeForObject(plain, none, 0);
  // The tree has one node even when nothing was transferred. Only the missing "Base" name tells
  // this case from the manager's.
  EXPECT_EQ(none.GetNodeCount(), 1u);
  EXPECT_STRNE(none.Root().GetName(), "Base");
  EXPECT_TRUE(WriteObjectToBuffer(plain, buffer, 0));
  EXPECT_TRUE(buffer.empty());
}
