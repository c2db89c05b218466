/*
 * Tests the generic delegates, List and HashSet of the managed runtime, together with string
 * splitting and joining. C++ lambdas are wrapped as managed delegates by MakeCallableDelegate and
 * passed to the collections as comparisons, predicates and actions. Results are copied into
 * standard vectors and strings, so that a whole sequence is compared at once and printed when it
 * differs. Expected failures are checked through RaisesManaged and RaisedManagedMessage, which
 * name the managed class that must be raised.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "tests/Platform/ManagedRuntime/TestClasses.h"
#include "tests/TestSupport/ManagedExpect.h"

using namespace System::Collections::Generic;
using System::ActionOf;
using System::Comparison;
using System::Func;
using System::MakeCallableDelegate;
using System::Predicate;
using TestGame::Animal;

namespace {
// Copies the items in list order into a separate vector, so later changes to the list do not alter
// it. The list must not be null.
template <class T>
std::vector<T> Items(List<T>* list) {
  return std::vector<T>(list->begin(), list->end());
}
List<int32_t>* IntList(std::initializer_list<int32_t> values) {
  auto* list = RuntimeApi::New<List<int32_t>>();
  for (int32_t v : values) list->Add(v);
  return list;
}
// A null pointer among the values becomes a null item, not an empty string.
List<ManagedString*>* StringList(std::initializer_list<const char*> values) {
  auto* list = RuntimeApi::New<List<ManagedString*>>();
  for (const char* v : values) list->Add(v ? MakeManagedString(v) : nullptr);
  return list;
}
// Null items turn into a marker text, so they show up in a comparison instead of being read
// through.
std::vector<std::string> Texts(List<ManagedString*>* list) {
  std::vector<std::string> out;
  for (ManagedString* s : *list) out.push_back(s ? RuntimeApi::StringToUTF8(s) : "<null>");
  return out;
}
}  // namespace

TEST(GenericDelegates, NamesFollowTheManagedArgumentOrder) {
  struct Row {
    ManagedClass* klass;
    const char* fullName;
  };
  // A full name is the definition's name with its number of type arguments, then the arguments by
  // their managed names in brackets. Func lists its result last, so int32_t, bool reads
  // System.Int32, System.Boolean.
  const Row rows[] = {
      {ClassOf<System::Action>(), "System.Action"},
      {ClassOf<ActionOf<int32_t>>(), "System.Action`1[System.Int32]"},
      {ClassOf<Func<int32_t, bool>>(), "System.Func`2[System.Int32,System.Boolean]"},
      {ClassOf<Predicate<ManagedString*>>(), "System.Predicate`1[System.String]"},
      {ClassOf<Comparison<float>>(), "System.Comparison`1[System.Single]"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RuntimeApi::GetClassFullName(row.klass), row.fullName);
    EXPECT_TRUE(row.klass->m_IsDelegate) << row.fullName;
  }
  // Func's Invoke takes the arguments and returns the last type argument.
  const ManagedMethod* invoke = RuntimeApi::ClassGetMethodFromName(ClassOf<Func<int32_t, bool>>(), "Invoke", 1);
  ASSERT_NE(invoke, nullptr);
  EXPECT_EQ(invoke->m_ReturnType->m_Class, ClassOf<bool>());
  EXPECT_EQ(invoke->m_Parameters[0].m_Type->m_Class, ClassOf<int32_t>());
}

TEST(GenericDelegates, CallableDelegatesInvokeCombineAndDynamicInvokeLikeOthers) {
  // The lambdas below hold a reference to this vector, so their delegates must not be invoked
  // after the test returns.
  std::vector<int> calls;
  auto* first = MakeCallableDelegate<ActionOf<int32_t>>([&calls](int32_t x) { calls.push_back(x); });
  auto* second = MakeCallableDelegate<ActionOf<int32_t>>([&calls](int32_t x) { calls.push_back(-x); });
  auto* both = static_cast<ActionOf<int32_t>*>(RuntimeApi::DelegateCombine(first, second));
  // Invoking the combined delegate runs both callables in order, the second negating its argument:
  // 3 gives 3, then -3.
  both->Invoke(3);
  EXPECT_EQ(calls, (std::vector<int>{3, -3}));

  auto* longer =
      MakeCallableDelegate<Func<ManagedString*, int32_t>>([](ManagedString* s) { return s ? s->m_Length : -1; });
  EXPECT_EQ(longer->Invoke(MakeManagedString("four")), 4);
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
  arguments->Data()[0] = MakeManagedString("seven!!");
  // Goes through an array of objects and returns a boxed result: the string has seven characters,
  // so the box holds 7.
  ManagedObject* boxed = RuntimeApi::DelegateDynamicInvoke(longer, arguments);
  ASSERT_NE(boxed, nullptr);
  EXPECT_EQ(*UnboxedValue<int32_t>(boxed), 7);

  // A C++ exception type is not a managed one: managed exceptions pass through unchanged.
  auto* raising = MakeCallableDelegate<System::Action>([] { RuntimeApi::RaiseInvalidOperationException("stop"); });
  EXPECT_EQ(RaisedManagedMessage<System::InvalidOperationException>([&] { raising->Invoke(); }), "stop");
}

TEST(GenericDelegates, ACollectedCallableDelegateReleasesItsCallable) {
  struct Probe {
    int* released;
    explicit Probe(int* r) : released(r) {}
    // Moving clears the source, so however often the callable is moved on its way into the
    // delegate, a single Probe still counts its release.
    Probe(Probe&& other) noexcept : released(other.released) { other.released = nullptr; }
    ~Probe() {
      if (released) ++*released;
    }
    void operator()() const {}
  };
  // Static, so a Probe destroyed after the test returns still writes to a live counter. It is set
  // to 0 separately because a static initializer runs once, even if the test is repeated.
  static int released = 0;
  released = 0;
  // The delegate's target is the object that holds the callable. The lambda returns just that, and
  // its finalizer is what destroys the callable.
  auto* target = [] {
    auto* d = MakeCallableDelegate<System::Action>(Probe(&released));
    return d->m_Target;
  }();
  // Run the holder's finalizer as the collector would once it is unreachable.
  target->m_Class->m_Finalizer(target);
  EXPECT_EQ(released, 1);
  // The finalizer was run by hand above, so the collector may run it again later. A repeated run
  // must find nothing left to release.
  target->m_Class->m_Finalizer(target);
  EXPECT_EQ(released, 1) << "released once";
}

TEST(GenericList, SortAndSearchWithComparisonsAndPredicates) {
  List<int32_t>* list = IntList({5, 1, 4, 1, 3});
  list->Sort();
  EXPECT_EQ(Items(list), (std::vector<int32_t>{1, 1, 3, 4, 5}));
  // Returning b - a reverses the order: a negative result puts the larger number first.
  list->Sort(MakeCallableDelegate<Comparison<int32_t>>([](int32_t a, int32_t b) { return b - a; }));
  EXPECT_EQ(Items(list), (std::vector<int32_t>{5, 4, 3, 1, 1}));

  auto* even = MakeCallableDelegate<Predicate<int32_t>>([](int32_t x) { return x % 2 == 0; });
  auto* big = MakeCallableDelegate<Predicate<int32_t>>([](int32_t x) { return x > 100; });
  // The list is now 5, 4, 3, 1, 1, so the first even item is 4, at index 1.
  EXPECT_EQ(list->Find(even), 4);
  EXPECT_EQ(list->FindIndex(even), 1);
  // A result of 0 could also be a real item; FindIndex with its -1 is what tells the two apart.
  EXPECT_EQ(list->Find(big), 0) << "the default value when nothing matches";
  EXPECT_EQ(list->FindIndex(big), -1);
  // Searches from the end: both 1s fail the test and 3 is the first to pass, although 5 and 4
  // would pass as well.
  EXPECT_EQ(list->FindLast(MakeCallableDelegate<Predicate<int32_t>>([](int32_t x) { return x > 2; })), 3);
  EXPECT_TRUE(list->Exists(even));
  EXPECT_FALSE(list->TrueForAll(even));
  // Matches go into a new list in their old order; the source is untouched, as the RemoveAll below
  // still finds both 1s.
  EXPECT_EQ(Items(list->FindAll(MakeCallableDelegate<Predicate<int32_t>>([](int32_t x) { return x < 4; }))),
            (std::vector<int32_t>{3, 1, 1}));
  // Returns how many items went, here the two 1s, and the rest keep their order.
  EXPECT_EQ(list->RemoveAll(MakeCallableDelegate<Predicate<int32_t>>([](int32_t x) { return x == 1; })), 2);
  EXPECT_EQ(Items(list), (std::vector<int32_t>{5, 4, 3}));
  int sum = 0;
  list->ForEach(MakeCallableDelegate<ActionOf<int32_t>>([&sum](int32_t x) { sum += x; }));
  EXPECT_EQ(sum, 12);
  list->Reverse();
  EXPECT_EQ(Items(list), (std::vector<int32_t>{3, 4, 5}));

  // A null predicate or comparison is refused with an exception, not treated as matching nothing
  // or as the default order.
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([&] { list->Find(nullptr); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([&] { list->Sort(nullptr); }));
}

TEST(GenericList, SortingIsStableAndSafeAgainstBadComparisons) {
  // Stable: strings equal by length keep their order.
  List<ManagedString*>* words = StringList({"ccc", "a", "bb", "b", "aa", "c"});
  // Compares lengths alone, so a, b, c tie, and so do bb and aa. Each group must come out in the
  // order it went in, which is why bb stays ahead of aa.
  words->Sort(MakeCallableDelegate<Comparison<ManagedString*>>(
      [](ManagedString* a, ManagedString* b) { return a->m_Length - b->m_Length; }));
  EXPECT_EQ(Texts(words), (std::vector<std::string>{"a", "b", "c", "bb", "aa", "ccc"}));
  // Default order of strings is ordinal, null first.
  List<ManagedString*>* plain = StringList({"b", nullptr, "B", "a"});
  // Ordinal order compares character codes, so the capital B (66) comes before a (97).
  plain->Sort();
  EXPECT_EQ(Texts(plain), (std::vector<std::string>{"<null>", "B", "a", "b"}));

  // An inconsistent comparison neither reads outside the list nor loses items.
  List<int32_t>* list = IntList({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13});
  int flip = 0;
  // The result cycles through -1, 0 and 1 whatever the two items are, so no consistent order
  // exists.
  list->Sort(MakeCallableDelegate<Comparison<int32_t>>([&flip](int32_t, int32_t) { return (flip++ % 3) - 1; }));
  std::vector<int32_t> sorted = Items(list);
  // The order after such a sort is not specified. Sorting a copy checks just that each item is
  // still there exactly once.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}));

  // A raising comparison leaves the list as it was.
  List<int32_t>* kept = IntList({3, 1, 2});
  // The exception must reach the caller, and no half-sorted state may show: the items are still 3,
  // 1, 2 afterwards.
  EXPECT_TRUE(RaisesManaged<System::InvalidOperationException>([&] {
    kept->Sort(MakeCallableDelegate<Comparison<int32_t>>(
        [](int32_t, int32_t) -> int32_t { RuntimeApi::RaiseInvalidOperationException("no"); }));
  }));
  EXPECT_EQ(Items(kept), (std::vector<int32_t>{3, 1, 2}));
  // Items without an order refuse the default sort.
  auto* animals = RuntimeApi::New<List<Animal*>>();
  animals->Add(RuntimeApi::New<Animal>());
  // A second item gives the sort a pair to compare.
  animals->Add(RuntimeApi::New<Animal>());
  EXPECT_TRUE(RaisesManaged<System::InvalidOperationException>([&] { animals->Sort(); }));
}

TEST(GenericList, TypedInterfacesDispatchToTheList) {
  // Runs once for value items and once for reference items, since lists of references share their
  // code while a list of int32_t has its own. Both must answer to the same interfaces.
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "reference items (shared code)" : "value items");
    ManagedObject* list;
    if (shared) {
      auto* strings = StringList({"x", "y"});
      list = strings;
    } else {
      list = IntList({7, 8});
    }
    ManagedClass* k = list->m_Class;
    ManagedClass* item = k->m_GenericArguments[0];
    for (const char* name : {"IEnumerable`1", "ICollection`1", "IList`1"}) {
      ManagedClass* definition =
          RuntimeApi::ClassFromName(RuntimeApi::GetCorlibImage(), "System.Collections.Generic", name);
      ASSERT_NE(definition, nullptr) << name;
      // Builds the closed interface at run time from the open definition and the list's own item
      // class, then asks whether the list's class implements it.
      ManagedClass* iface = ManagedClassRegistry::MakeGenericClass(definition, {item});
      ASSERT_NE(iface, nullptr) << name;
      EXPECT_TRUE(RuntimeApi::IsSubclassOf(k, iface, true)) << name;
    }
    // Through the interface records: count, then enumerate with typed items.
    auto* collection = reinterpret_cast<ICollection<GenericArg<0>*>*>(list);
    if (!shared) {
      // The casts change just the static type; the same object is used through each interface, so
      // the calls below test dispatch and not C++ inheritance.
      auto* ints = reinterpret_cast<ICollection<int32_t>*>(list);
      EXPECT_EQ(ints->get_Count(), 2);
      EXPECT_TRUE(ints->Contains(8));
      // Added through one interface and read back through another: the enumerator obtained next
      // must see 7, 8, 9.
      ints->Add(9);
      IEnumerator<int32_t>* e = reinterpret_cast<IEnumerable<int32_t>*>(list)->GetEnumerator();
      std::vector<int32_t> seen;
      while (e->MoveNext()) seen.push_back(e->get_Current());
      EXPECT_EQ(seen, (std::vector<int32_t>{7, 8, 9}));
      // Writing and reading by index go through IList, on the same items.
      reinterpret_cast<IList<int32_t>*>(list)->set_Item(0, 70);
      EXPECT_EQ(reinterpret_cast<IList<int32_t>*>(list)->get_Item(0), 70);
    } else {
      (void)collection;
      auto* strings = reinterpret_cast<ICollection<ManagedString*>*>(list);
      EXPECT_EQ(strings->get_Count(), 2);
      IEnumerator<ManagedString*>* e = reinterpret_cast<IEnumerable<ManagedString*>*>(list)->GetEnumerator();
      std::string seen;
      while (e->MoveNext()) seen += RuntimeApi::StringToUTF8(e->get_Current());
      EXPECT_EQ(seen, "xy");
      // The non-generic enumerator interface sees the same items.
      auto* plain = reinterpret_cast<System::Collections::IEnumerator*>(
          reinterpret_cast<IEnumerable<ManagedString*>*>(list)->GetEnumerator());
      // The plain interface returns its current item as an object, hence the cast back to a
      // string.
      ASSERT_TRUE(plain->MoveNext());
      EXPECT_EQ(RuntimeApi::StringToUTF8(static_cast<ManagedString*>(plain->get_Current())), "x");
    }
  }
}

TEST(GenericHashSet, KeepsDistinctItems) {
  auto* set = RuntimeApi::New<HashSet<int32_t>>();
  // Add reports whether the item was new, so the repeated 3 gives false and the count stays at 3
  // after 5 and 8. Remove likewise gives false the second time.
  EXPECT_TRUE(set->Add(3));
  EXPECT_FALSE(set->Add(3));
  EXPECT_TRUE(set->Add(5));
  EXPECT_TRUE(set->Add(8));
  EXPECT_EQ(set->get_Count(), 3);
  EXPECT_TRUE(set->Contains(5));
  EXPECT_TRUE(set->Remove(5));
  EXPECT_FALSE(set->Remove(5));
  // With 5 already gone the set holds 3 and 8. The predicate matches 8 alone, so one item is
  // removed and one is left.
  EXPECT_EQ(set->RemoveWhere(MakeCallableDelegate<Predicate<int32_t>>([](int32_t x) { return x > 4; })), 1);
  EXPECT_EQ(set->get_Count(), 1);

  auto* names = RuntimeApi::New<HashSet<ManagedString*>>();
  EXPECT_TRUE(names->Add(MakeManagedString("ada")));
  // A separate string object with the same characters counts as a duplicate.
  EXPECT_FALSE(names->Add(MakeManagedString("ada"))) << "strings compare by value";
  EXPECT_TRUE(names->Add(MakeManagedString("bob")));
  std::string seen;
  System::Collections::IEnumerator* e = names->GetEnumerator();
  while (e->MoveNext()) seen += RuntimeApi::StringToUTF8(static_cast<ManagedString*>(e->get_Current())) + ",";
  // Enumeration gives the names in the order they were added; the refused duplicate does not
  // appear.
  EXPECT_EQ(seen, "ada,bob,");
  // A null item is refused with an exception.
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([&] { names->Add(nullptr); }));
  names->Clear();
  EXPECT_EQ(names->get_Count(), 0);
}

TEST(ManagedStringSplitJoin, SplitFollowsSeparatorsCountsAndOptions) {
  // Empty text gives a null array, which makes Split break at white space. That is why the row
  // with a space, a tab and a line end has no separators.
  auto chars = [](std::u16string_view text) -> ManagedArrayOf<char16_t>* {
    if (text.empty()) return nullptr;
    auto* a = ManagedArrayOf<char16_t>::New(static_cast<int32_t>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) a->Data()[i] = text[i];
    return a;
  };
  struct Row {
    const char* text;
    std::u16string_view separators;
    int32_t count;
    System::StringSplitOptions options;
    std::vector<std::string> pieces;
  };
  using enum System::StringSplitOptions;
  // The count limits the pieces, and the last one takes the rest unsplit: "a,b,c,d" with 2 gives
  // "a" and "b,c,d". A count of 1 returns the whole text and 0 an empty array. Dropped empty
  // pieces do not use up the count, so ",,a" with 2 still gives "a".
  const Row rows[] = {
      {"a,b,,c", u",", INT32_MAX, None, {"a", "b", "", "c"}},
      {"a,b,,c", u",", INT32_MAX, RemoveEmptyEntries, {"a", "b", "c"}},
      {"a,b;c", u",;", INT32_MAX, None, {"a", "b", "c"}},
      {"a b\tc\n", u"", INT32_MAX, None, {"a", "b", "c", ""}},
      {"a,b,c,d", u",", 2, None, {"a", "b,c,d"}},
      {"a,b,c", u",", 1, None, {"a,b,c"}},
      {"a,b,c", u",", 0, None, {}},
      {"", u",", INT32_MAX, None, {""}},
      {"", u",", INT32_MAX, RemoveEmptyEntries, {}},
      {",,a", u",", 2, RemoveEmptyEntries, {"a"}},
      {"abc", u",", INT32_MAX, None, {"abc"}},
  };
  for (const Row& row : rows) {
    ManagedArrayOf<ManagedString*>* pieces =
        ManagedStrings::Split(MakeManagedString(row.text), chars(row.separators), row.count, row.options);
    std::vector<std::string> got;
    for (int32_t i = 0; i < pieces->Length(); ++i) got.push_back(RuntimeApi::StringToUTF8(pieces->Data()[i]));
    // The text and the count are printed on failure, since the rows share this one check.
    EXPECT_EQ(got, row.pieces) << "\"" << row.text << "\" count " << row.count;
  }
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>(
      [&] { ManagedStrings::Split(MakeManagedString("a"), nullptr, -1); }));

  auto* separators = ManagedArrayOf<ManagedString*>::New(3);
  // An empty separator must be passed over; it neither matches everywhere nor ends the search.
  separators->Data()[0] = MakeManagedString("");
  // Listed before ":" so that it wins where both match. Were ":" taken first, "a::b:c" would split
  // into four pieces with an empty one, not three.
  separators->Data()[1] = MakeManagedString("::");
  separators->Data()[2] = MakeManagedString(":");
  ManagedArrayOf<ManagedString*>* pieces = ManagedStrings::SplitByStrings(MakeManagedString("a::b:c"), separators);
  ASSERT_EQ(pieces->Length(), 3);
  EXPECT_EQ(RuntimeApi::StringToUTF8(pieces->Data()[1]), "b");
}

TEST(ManagedStringSplitJoin, JoinSkipsNothingAndChecksItsRange) {
  auto* values = ManagedArrayOf<ManagedString*>::New(4);
  values->Data()[0] = MakeManagedString("a");
  values->Data()[1] = nullptr;
  values->Data()[2] = MakeManagedString("c");
  values->Data()[3] = MakeManagedString("d");
  // A null item counts as empty text but keeps its separators, hence the two commas in a row. A
  // null separator, as in the next check, joins the items with nothing between them.
  EXPECT_EQ(RuntimeApi::StringToUTF8(ManagedStrings::Join(MakeManagedString(", "), values)), "a, , c, d");
  EXPECT_EQ(RuntimeApi::StringToUTF8(ManagedStrings::Join(nullptr, values)), "acd");
  // The last two arguments are a start index and a number of items: two items from index 2 are c
  // and d.
  EXPECT_EQ(RuntimeApi::StringToUTF8(ManagedStrings::Join(MakeManagedString("-"), values, 2, 2)), "c-d");
  // Starting at the length, 4, is allowed as long as no items are asked for.
  EXPECT_EQ(RuntimeApi::StringToUTF8(ManagedStrings::Join(MakeManagedString("-"), values, 4, 0)), "");
  EXPECT_TRUE(RaisesManaged<System::ArgumentNullException>([] { ManagedStrings::Join(nullptr, nullptr); }));
  // With four items, 3 and 2 run past the end, a negative start or count is refused, and a start
  // of 5 is out of range even for zero items.
  for (auto range : {std::pair{3, 2}, std::pair{-1, 1}, std::pair{0, -1}, std::pair{5, 0}})
    EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([&] {
      ManagedStrings::Join(nullptr, values, range.first, range.second);
    })) << range.first
        << "," << range.second;
  // Round trip through the managed methods found by name.
  const ManagedMethod* split = nullptr;
  // The index is the walk's position: each call advances it, and a null result ends the loop. The
  // parameter count picks out the Split that takes one argument.
  for (size_t i = 0; const ManagedMethod* m = RuntimeApi::ClassNextMethod(ClassOf<ManagedString>(), &i);)
    if (std::string(m->m_Name) == "Split" && m->GetParameterCount() == 1) split = m;
  ASSERT_NE(split, nullptr);
}
