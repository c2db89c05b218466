// The UI's object and list pools, the indexed set and the property and object helpers.
#include <cmath>
#include <limits>

#include "Managed/Engine/Math/Color.h"
#include "Managed/UI/Core/UIHelpers.h"
#include "Managed/UI/Core/UIPools.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;
using StringList = System::Collections::Generic::List<ManagedString*>;
using Set = UIC::UIIndexedSet<ManagedString*>;

ManagedString* S(const char* text) { return MakeManagedString(text); }

using UIPools = UITest;

TEST_F(UIPools, ObjectPoolCountsAndHandsBackTheLastReleased) {
  // Both callbacks are null, so the pool has to work without a get or release action.
  auto* pool = RuntimeApi::New<UIC::UIObjectPool<StringList*>>(static_cast<System::ActionOf<StringList*>*>(nullptr),
                                                               static_cast<System::ActionOf<StringList*>*>(nullptr));
  StringList* first = pool->Get();
  ASSERT_NE(first, nullptr);
  // countAll counts the objects ever made, and the active count is what remains of it after taking
  // off those on the stack.
  EXPECT_EQ(pool->countAll, 1);
  EXPECT_EQ(pool->get_countActive(), 1);
  EXPECT_EQ(pool->get_countInactive(), 0);
  pool->Release(first);
  EXPECT_EQ(pool->get_countInactive(), 1);
  EXPECT_EQ(pool->get_countActive(), 0);
  EXPECT_EQ(pool->Get(), first) << "the released object comes back";
  EXPECT_EQ(pool->countAll, 1) << "without making another";
  // The first list is out again and the stack is empty, so this call has to make a new one.
  StringList* second = pool->Get();
  EXPECT_NE(second, first);
  pool->Release(first);
  pool->Release(second);
  EXPECT_EQ(pool->Get(), second) << "last released, first handed out";
}

TEST_F(UIPools, ASecondReleaseAnywhereInTheStackIsReportedAndRefused) {
  auto* pool = RuntimeApi::New<UIC::UIObjectPool<StringList*>>(static_cast<System::ActionOf<StringList*>*>(nullptr),
                                                               static_cast<System::ActionOf<StringList*>*>(nullptr));
  StringList* list = pool->Get();
  StringList* other = pool->Get();
  pool->Release(list);
  // In the first round the list is on top of the stack; in the second the other list lies above
  // it. A check of the top entry alone would miss the second case.
  for (bool otherOnTop : {false, true}) {
    if (otherOnTop) pool->Release(other);
    // The capture starts after the legitimate release and is new in each round, so the text can
    // only come from the refused one.
    LogCapture log;
    pool->Release(list);
    EXPECT_NE(log.Text().find("already been released to the pool"), std::string::npos) << log.Text();
  }
  EXPECT_EQ(pool->get_countInactive(), 2) << "the stack holds each once";
  EXPECT_EQ(pool->Get(), other);
  EXPECT_EQ(pool->Get(), list);
  // Both pooled lists are out by now. If a refused release had pushed the list again, this call
  // would return it instead of making a third object.
  StringList* fresh = pool->Get();
  EXPECT_NE(fresh, list) << "not handed out twice";
  EXPECT_NE(fresh, other);
  EXPECT_EQ(pool->countAll, 3);
}

TEST_F(UIPools, ListPoolHandsOutEmptyListsThatKeepTheirCapacity) {
  StringList* list = UIC::UIListPool<ManagedString*>::Get();
  ASSERT_NE(list, nullptr);
  // Forty items make the storage grow, so the capacity compared later belongs to a list that was
  // cleared and not to a fresh one.
  for (int i = 0; i < 40; ++i) list->Add(S("x"));
  const int32_t capacity = list->get_Capacity();
  UIC::UIListPool<ManagedString*>::Release(list);
  StringList* again = UIC::UIListPool<ManagedString*>::Get();
  EXPECT_EQ(again, list);
  EXPECT_EQ(again->get_Count(), 0) << "released full, handed out empty";
  EXPECT_EQ(again->get_Capacity(), capacity);
  // The list pool is reached through static calls and is shared beyond this test, so the list is
  // handed back.
  UIC::UIListPool<ManagedString*>::Release(again);
}

// Members are initialised in the order they are declared, so the set and the four strings exist
// before the constructor adds them. Items a to d then sit at positions 0 to 3.
struct SetFixture {
  Set* set = RuntimeApi::New<Set>();
  ManagedString* a = S("a");
  ManagedString* b = S("b");
  ManagedString* c = S("c");
  ManagedString* d = S("d");
  SetFixture() {
    for (ManagedString* item : {a, b, c, d}) set->Add(item);
  }
  // Reads by position, so a comparison with the result checks the order as well as the membership.
  std::vector<ManagedString*> Items() const {
    std::vector<ManagedString*> out;
    for (int32_t i = 0; i < set->get_Count(); ++i) out.push_back(set->get_Item(i));
    return out;
  }
};

TEST_F(UIPools, IndexedSetRemovalMovesTheLastItemIntoTheGap) {
  SetFixture f;
  // Item b leaves position 1 and d moves there from 3, which gives a, d, c. The lookup from item
  // to position must be updated for d too, as the IndexOf check shows. Callers cannot rely on
  // order after a removal.
  EXPECT_TRUE(f.set->Remove(f.b));
  EXPECT_EQ(f.Items(), (std::vector<ManagedString*>{f.a, f.d, f.c}));
  EXPECT_EQ(f.set->IndexOf(f.d), 1);
  EXPECT_FALSE(f.set->Remove(f.b)) << "absent";
  EXPECT_EQ(f.set->IndexOf(f.b), -1);

  SetFixture g;
  g.set->RemoveAt(3);
  EXPECT_EQ(g.Items(), (std::vector<ManagedString*>{g.a, g.b, g.c})) << "the last position moves nothing";
  EXPECT_EQ(g.set->IndexOf(g.c), 2);
}

TEST_F(UIPools, IndexedSetMembershipSortAndPredicateRemoval) {
  SetFixture f;
  // AddUnique answers false for an item already held, where Add raises an exception.
  EXPECT_FALSE(f.set->AddUnique(f.c));
  EXPECT_EQ(f.set->get_Count(), 4);
  EXPECT_TRUE(f.set->Contains(f.c));
  ManagedString* e = S("e");
  EXPECT_TRUE(f.set->AddUnique(e));
  EXPECT_EQ(f.set->IndexOf(e), 4);

  // The negated comparison sorts in descending order, so each item but the middle one, c, changes
  // its position.
  f.set->Sort(System::MakeCallableDelegate<System::Comparison<ManagedString*>>([](ManagedString* x, ManagedString* y) {
    return -RuntimeApi::StringToUTF8(x).compare(RuntimeApi::StringToUTF8(y));
  }));
  EXPECT_EQ(f.Items(), (std::vector<ManagedString*>{e, f.d, f.c, f.b, f.a}));
  // Sorting moves the items in the list, so the stored positions have to be rebuilt; a stale one
  // would show up here.
  for (int32_t i = 0; i < f.set->get_Count(); ++i) EXPECT_EQ(f.set->IndexOf(f.set->get_Item(i)), i);

  auto* three = RuntimeApi::New<Set>();
  ManagedString* x = S("a");
  ManagedString* y = S("b");
  ManagedString* z = S("c");
  for (ManagedString* item : {x, y, z}) three->Add(item);
  // Taking out x at position 0 by moving the last item brings z to that position. A walk that
  // stepped on after the removal would skip z, so the same position has to be tested again. Once z
  // goes too, y ends up at 0.
  three->RemoveAll(System::MakeCallableDelegate<System::Predicate<ManagedString*>>(
      [x, z](ManagedString* item) { return item == x || item == z; }));
  ASSERT_EQ(three->get_Count(), 1);
  EXPECT_EQ(three->get_Item(0), y);
  EXPECT_EQ(three->IndexOf(y), 0);
}

TEST_F(UIPools, IndexedSetRefusesInsertionEnumerationAndDuplicates) {
  auto* empty = RuntimeApi::New<Set>();
  EXPECT_TRUE(RaisesManaged<System::NotSupportedException>([&] { empty->Insert(0, S("a")); }));
  EXPECT_TRUE(RaisesManaged<System::NotImplementedException>([&] { empty->GetEnumerator(); }));
  SetFixture f;
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { f.set->Add(f.a); }));
  EXPECT_EQ(f.set->get_Count(), 4) << "a refused duplicate changes nothing";
  // Item b already sits at position 1. Writing it to 0 as well would give one item two positions,
  // so the write is refused and the order stays a, b, c, d.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { f.set->set_Item(0, f.b); }));
  EXPECT_EQ(f.Items(), (std::vector<ManagedString*>{f.a, f.b, f.c, f.d}));
  // With four items the valid positions are 0 to 3, so 4 is the first one out of range.
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([&] { f.set->RemoveAt(4); }));
  ManagedString* e = S("e");
  // Replacing an item must drop the old one from the lookup as well as enter the new one;
  // otherwise b would still be found at 1.
  f.set->set_Item(1, e);
  EXPECT_EQ(f.set->IndexOf(e), 1);
  EXPECT_EQ(f.set->IndexOf(f.b), -1);
  // Four items copied from index 1 fill slots 1 to 4, exactly to the end of the array.
  auto* array = ManagedArrayOf<ManagedString*>::New(5);
  f.set->CopyTo(array, 1);
  EXPECT_EQ((*array)[1], f.a);
  EXPECT_EQ((*array)[4], f.d);
}

TEST_F(UIPools, PropertySettersStoreOnlyChanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float value = 0.0f;
  EXPECT_FALSE(UIC::UIPropertySetter::SetValue(value, -0.0f)) << "0 equals -0";
  value = nan;
  // With a plain == a NaN never equals itself, and storing it again would count as a change each
  // time; this setter has to treat the two as equal.
  EXPECT_FALSE(UIC::UIPropertySetter::SetValue(value, nan)) << "NaN equals NaN";
  EXPECT_TRUE(UIC::UIPropertySetter::SetValue(value, 2.0f));
  EXPECT_EQ(value, 2.0f);
  int32_t number = 3;
  EXPECT_FALSE(UIC::UIPropertySetter::SetValue(number, 3));
  EXPECT_TRUE(UIC::UIPropertySetter::SetValue(number, 4));
  bool flag = false;
  EXPECT_TRUE(UIC::UIPropertySetter::SetValue(flag, true));

  VE::Color colour{1, 0, 0, 1};
  EXPECT_FALSE(UIC::UIPropertySetter::SetColor(colour, VE::Color{1, 0, 0, 1}));
  EXPECT_TRUE(UIC::UIPropertySetter::SetColor(colour, VE::Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(colour.a, 0.5f);
  colour.g = nan;
  // The same colour is passed on both sides and still counts as changed, since its components are
  // compared with plain equality. This differs from the float setter above.
  EXPECT_TRUE(UIC::UIPropertySetter::SetColor(colour, colour)) << "a NaN component always counts as a change";

  ManagedString* stored = nullptr;
  // Null against null is no change, and with nothing stored there is no object whose equality
  // could be asked.
  EXPECT_FALSE(UIC::UIPropertySetter::SetReference(stored, static_cast<ManagedString*>(nullptr)));
  ManagedString* text = S("t");
  EXPECT_TRUE(UIC::UIPropertySetter::SetReference(stored, text));
  EXPECT_EQ(stored, text);
  EXPECT_FALSE(UIC::UIPropertySetter::SetReference(stored, S("t"))) << "equal under the stored one's equality";

  VE::GameObject* first = Make("First");
  VE::GameObject* held = first;
  EXPECT_FALSE(UIC::UIPropertySetter::SetReference(held, first));
  VE::GameObject* second = Make("Second");
  EXPECT_TRUE(UIC::UIPropertySetter::SetReference(held, second));
  EXPECT_EQ(held, second);
}

TEST_F(UIPools, ObjectHelpersDestroyAtTheEndOfTheFrameInThePlayer) {
  VE::GameObject* parent = Make("Parent");
  VE::GameObject* child = Make("Child", parent);
  UIC::UIObjectHelpers::DestroyImmediate(child);
  // Despite its name, the call only schedules the destruction here, so the object still converts
  // to true.
  EXPECT_TRUE(VE::Object::ImplicitToBool(child)) << "not destroyed before the end of the frame";
  UIC::UIObjectHelpers::Destroy(child);
  // Detaching happens at once while the destruction waits, so the parent no longer lists the child
  // during the rest of the frame.
  EXPECT_EQ(child->get_transform()->get_parent(), nullptr) << "detached from its parent first";
  UIC::UIObjectHelpers::Destroy(nullptr);
  UIC::UIObjectHelpers::DestroyImmediate(nullptr);
}

}  // namespace
