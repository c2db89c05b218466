// The toolkit list: appending grows the buffer, clearing keeps it, removing takes the first
// equal item, and the to-array operation hands out the trimmed buffer the list keeps using.
#include <gc.h>

#include "Game/Toolkits/Widgets/Core/TarqList.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using IntList = Tarq::TarqList<int32_t>;

// Exercises the toolkit's growable list through its public size and buffer as well as its methods.
// The size says how many items are valid, while the buffer may be longer or, before the first
// item, null. Each case carries one list through a sequence of changes, so every expectation
// depends on the steps before it.
class TarqListTest : public WidgetToolkitTest {};

TEST_F(TarqListTest, AddRemoveAndIndexing) {
  auto* list = RuntimeApi::New<IntList>();
  EXPECT_EQ(list->size, 0);
  EXPECT_EQ(list->buffer, nullptr);
  for (int32_t v : {4, 7, 4, 9}) list->Add(v);
  EXPECT_EQ(list->get_Count(), 4);
  EXPECT_GE(list->buffer->Length(), 4);
  // The contents go from 4, 7, 4, 9 to 7, 4, 9, then 1, 7, 4, 9 after the insertion, 1, 7, 4 after
  // the pop and finally 1, 8, 4.
  EXPECT_TRUE(list->Remove(4));
  ASSERT_EQ(list->size, 3);
  EXPECT_EQ(list->get_Item(0), 7) << "the first equal item goes";
  EXPECT_EQ(list->get_Item(1), 4);
  EXPECT_FALSE(list->Remove(5));
  list->Insert(0, 1);
  EXPECT_EQ(list->get_Item(0), 1);
  EXPECT_EQ(list->IndexOf(9), 3);
  EXPECT_EQ(list->Pop(), 9);
  list->set_Item(1, 8);
  EXPECT_EQ(list->get_Item(1), 8);
  // Index 3 is refused because the size is 3, even though the buffer has room for at least four
  // items.
  EXPECT_THROW(list->get_Item(3), ManagedException);
  EXPECT_THROW(list->set_Item(-1, 0), ManagedException);
}

TEST_F(TarqListTest, ClearKeepsTheBufferAndToArrayTrimsIt) {
  auto* list = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  for (int32_t i = 0; i < 40; ++i) list->Add(VE::Vector3{float(i), 0, 0});
  ManagedArrayOf<VE::Vector3>* grown = list->buffer;
  list->Clear();
  EXPECT_EQ(list->size, 0);
  EXPECT_EQ(list->buffer, grown);
  // Refilling to the same size allocates nothing.
  const size_t before = GC_get_total_bytes();
  for (int32_t i = 0; i < 40; ++i) list->Add(VE::Vector3{float(i), 1, 0});
  // The collector's total only counts upwards, so a difference of zero proves that the refill
  // allocated nothing.
  EXPECT_EQ(GC_get_total_bytes() - before, 0u);
  list->Clear();
  list->Add(VE::Vector3{1, 2, 3});
  list->Add(VE::Vector3{4, 5, 6});
  ManagedArrayOf<VE::Vector3>* array = list->ToArray();
  ASSERT_EQ(array->Length(), 2);
  EXPECT_EQ(array, list->buffer) << "the list keeps using the trimmed buffer";
  EXPECT_EQ((*array)[1].y, 5.0f);
  // The trimmed buffer is exactly full with two items, so this addition has to grow it again.
  list->Add(VE::Vector3{7, 8, 9});
  EXPECT_EQ(list->get_Item(2).z, 9.0f);
  // A list that was never filled has a null buffer, yet yields an empty array and not null.
  EXPECT_EQ(RuntimeApi::New<IntList>()->ToArray()->Length(), 0);
}

}  // namespace
}  // namespace widget_toolkit_tests
