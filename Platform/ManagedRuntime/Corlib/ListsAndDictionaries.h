/*
 * Keeps collection items in garbage-collected arrays and offers the same methods to C++ callers
 * and, through the DescribeManagedClass functions, to managed code. List<T> grows one array, while
 * Dictionary<K,V> links the entries of parallel arrays into bucket chains by index. Both use the
 * helpers in detail for equality, unless a dictionary was given a comparer, and both advance
 * _version when their contents change, so that an enumerator can notice. The enumerators that
 * serve any element type read the object through one placeholder instantiation, so the order and
 * size of the fields must not depend on the type arguments.
 */
#pragma once
// The base-class library's collections written in C++ (included by the header generated
// from Collections.managed, which describes KeyValuePair<K,V>, HashSet<T>, Queue<T> and
// Stack<T>; their interfaces are in CollectionInterfaces.managed): List<T> (with sorting and
// searching through Comparison<T> and Predicate<T>), Dictionary<K,V>, the ordinal string
// comparers, and the non-generic ArrayList and Hashtable.
//
// Reference-type arguments share one instantiation (over GenericArg placeholders) for
// classes made by reflection; shared code asks its own class for element classes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Platform/ManagedRuntime/Corlib/CollectionInterfaces.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/Corlib/System.h"

namespace System::Collections::Generic {

namespace detail {
// Equality for list searches and for dictionary keys without a comparer. The branch is chosen at
// compile time from T, and ElementHash must stay in step with it, or equal keys would land in
// different buckets.
template <class T>
bool ElementEquals(T a, T b) {
  if constexpr (kIsManagedReference<T>) {
    return ObjectStaticEquals(a, b);
  } else if constexpr (std::is_floating_point_v<T>) {
    // A NaN is unequal to itself under ==, so without the second test a NaN item could be added to
    // a list but never found again.
    return a == b || (std::isnan(a) && std::isnan(b));
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>) {
    return a == b;
  } else {
    // Structs compare as raw bytes, padding included; ElementHash reads the same bytes.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  }
}

// The hash for keys without a comparer. Null gives 0, strings skip the general object call, and
// integers of up to 4 bytes are their own hash, so results can be negative; Dictionary::Hash
// removes the sign.
template <class T>
int32_t ElementHash(T value) {
  if constexpr (kIsManagedReference<T>) {
    if (!value) return 0;
    if (value->m_Class == ClassOf<ManagedString>()) return RuntimeApi::StringHash(reinterpret_cast<ManagedString*>(value));
    return ObjectGetHashCode(value);
  } else if constexpr (std::is_same_v<T, float>) {
    return RuntimeApi::FloatHash(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return RuntimeApi::DoubleHash(value);
  } else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
    return static_cast<int32_t>(value);
  } else {
    // 64-bit integers, enums, pointers and structs come here. Each byte is xored in before a
    // multiply that wraps in 32 bits, so the position of a byte affects the result.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < sizeof(T); ++i) h = (h ^ p[i]) * 16777619u;
    return static_cast<int32_t>(h);
  }
}

/// The boxed form of an element (references as they are).
template <class T>
ManagedObject* BoxElement(const ManagedClass* elementClass, T value) {
  if constexpr (kIsManagedReference<T>) {
    (void)elementClass;
    return value;
  } else {
    return RuntimeApi::Box(const_cast<ManagedClass*>(elementClass), &value);
  }
}
}  // namespace detail

namespace detail {
/// The default order of items: numbers and enums by value, strings ordinally; other items
/// cannot be compared (System.InvalidOperationException, as a comparer that fails).
template <class T>
int32_t DefaultCompare(T a, T b) {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    // Two comparisons instead of a subtraction, which could overflow for integers far apart. With
    // a NaN both tests fail and the result is 0.
    return a < b ? -1 : (b < a ? 1 : 0);
  } else if constexpr (kIsManagedReference<T>) {
    auto* stringClass = ClassOf<ManagedString>();
    // Null passes as a string here, so a list of strings with gaps can be sorted.
    if ((!a || a->m_Class == stringClass) && (!b || b->m_Class == stringClass))
      return ManagedStrings::CompareOrdinal(reinterpret_cast<ManagedString*>(a), reinterpret_cast<ManagedString*>(b));
    RuntimeApi::RaiseInvalidOperationException("Failed to compare two elements in the array.");
  } else {
    RuntimeApi::RaiseInvalidOperationException("Failed to compare two elements in the array.");
  }
}
}  // namespace detail

template <class T>
struct ListEnumeratorOf;
// Declared only, because the generated header that includes this one describes it.
// Dictionary::GetEnumerator needs the full type just when it is instantiated.
template <class K, class V>
struct KeyValuePair;

/// List<T>: items array then the int32 size (the layout serialization reads).
template <class T>
struct List : ManagedObject {
  VELTO_MANAGED_GENERIC_BODY(List, "mscorlib.dll", "System.Collections.Generic", "List`1");

  static inline ManagedArrayOf<T>* s_EmptyArray = nullptr;
  ManagedArrayOf<T>* _items;
  // The number of items in use; the array may be longer. Removals zero the slots they vacate, so
  // that the collector does not keep dropped objects alive through them.
  int32_t _size;
  // Advanced by changes to the contents. set_Capacity leaves it alone: it moves the items without
  // changing them.
  int32_t _version;

  void Ctor() { _items = NewItems(0); }
  void Ctor(int32_t capacity) {
    if (capacity < 0) RuntimeApi::RaiseArgumentOutOfRangeException("capacity");
    _items = NewItems(capacity);
  }
  int32_t get_Count() { return _size; }
  // A missing array counts as capacity 0, so the first Add makes one even if no constructor ran.
  int32_t get_Capacity() { return _items ? _items->Length() : 0; }
  void set_Capacity(int32_t capacity) {
    // A capacity below the size would cut off items, so it is refused instead of truncating.
    if (capacity < _size) RuntimeApi::RaiseArgumentOutOfRangeException("value");
    if (capacity == get_Capacity()) return;
    // The new array is made before _items changes, so a failed allocation leaves the list as it
    // was.
    ManagedArrayOf<T>* items = NewItems(capacity);
    if (_size) std::memcpy(items->Data(), _items->Data(), sizeof(T) * static_cast<size_t>(_size));
    _items = items;
  }
  T get_Item(int32_t index) {
    // The unsigned casts fold both bounds into one test: -1 becomes 4294967295, which is beyond
    // any size.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size)) RuntimeApi::RaiseArgumentOutOfRangeException("index");
    return _items->Data()[index];
  }
  void set_Item(int32_t index, T value) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size)) RuntimeApi::RaiseArgumentOutOfRangeException("index");
    _items->Data()[index] = value;
    ++_version;
  }
  void Add(T item) {
    // Growing replaces _items, so the data pointer is taken only afterwards.
    if (_size == get_Capacity()) Grow(_size + 1);
    _items->Data()[_size++] = item;
    ++_version;
  }
  void Insert(int32_t index, T item) {
    // An index equal to the size is allowed and appends.
    if (static_cast<uint32_t>(index) > static_cast<uint32_t>(_size)) RuntimeApi::RaiseArgumentOutOfRangeException("index");
    if (_size == get_Capacity()) Grow(_size + 1);
    T* d = _items->Data();
    // The ranges overlap, hence memmove. With 3 items and index 1, items 1 and 2 move to slots 2
    // and 3, which leaves slot 1 free.
    std::memmove(d + index + 1, d + index, sizeof(T) * static_cast<size_t>(_size - index));
    d[index] = item;
    ++_size;
    ++_version;
  }
  int32_t IndexOf(T item) {
    for (int32_t i = 0; i < _size; ++i)
      if (detail::ElementEquals<T>(_items->Data()[i], item)) return i;
    return -1;
  }
  bool Contains(T item) { return IndexOf(item) >= 0; }
  void RemoveAt(int32_t index) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size)) RuntimeApi::RaiseArgumentOutOfRangeException("index");
    T* d = _items->Data();
    // The size drops first so that it counts the items to move: removing index 1 of 5 leaves size
    // 4 and moves 4 - 1 = 3 items down.
    --_size;
    std::memmove(d + index, d + index + 1, sizeof(T) * static_cast<size_t>(_size - index));
    // The last item was copied down, and its old slot would otherwise still refer to it.
    std::memset(static_cast<void*>(d + _size), 0, sizeof(T));
    ++_version;
  }
  bool Remove(T item) {
    const int32_t index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }
  /// Removes every element for which `match` holds; returns how many went.
  template <class Predicate>
  int32_t RemoveAllWhere(Predicate match) {
    // Kept items slide down over removed ones in a single pass. Removing the even numbers from 1,
    // 2, 3, 4 gives 1, 3, 3, 4 with kept = 2, and then the last two slots are zeroed. The version
    // advances even when nothing was removed.
    int32_t kept = 0;
    T* d = _items ? _items->Data() : nullptr;
    for (int32_t i = 0; i < _size; ++i)
      if (!match(d[i])) d[kept++] = d[i];
    const int32_t removed = _size - kept;
    if (removed) std::memset(static_cast<void*>(d + kept), 0, sizeof(T) * static_cast<size_t>(removed));
    _size = kept;
    ++_version;
    return removed;
  }
  void Clear() {
    // Only the used slots are zeroed; the array and its capacity stay for reuse.
    if (_size) std::memset(static_cast<void*>(_items->Data()), 0, sizeof(T) * static_cast<size_t>(_size));
    _size = 0;
    ++_version;
  }
  ManagedArrayOf<T>* ToArray() {
    // Made with the list's own element class and exactly as long as its size, so later changes to
    // either side do not show in the other.
    ManagedArrayOf<T>* array = NewItems(_size);
    if (_size) std::memcpy(array->Data(), _items->Data(), sizeof(T) * static_cast<size_t>(_size));
    return array;
  }
  /// Sorts by the items' default order (numbers, enums, strings ordinally).
  void Sort() {
    // Items without a default order raise only when two are compared, so a list of zero or one
    // item sorts without an error.
    SortWith([](T a, T b) { return detail::DefaultCompare<T>(a, b); });
  }
  /// Sorts by a comparison (stable: equal items keep their order). A comparison that raises
  /// leaves the list as it was.
  void Sort(System::Comparison<T>* comparison) {
    if (!comparison) RuntimeApi::RaiseArgumentNullException("comparison");
    SortWith([comparison](T a, T b) { return comparison->Invoke(a, b); });
  }
  /// The first item that matches, or the default value.
  T Find(System::Predicate<T>* match) {
    const int32_t i = FindIndex(match);
    // A miss and a matching default value look alike here; FindIndex tells them apart.
    return i >= 0 ? _items->Data()[i] : T{};
  }
  /// The last item that matches, or the default value.
  T FindLast(System::Predicate<T>* match) {
    CheckMatch(match);
    for (int32_t i = _size - 1; i >= 0; --i)
      if (match->Invoke(_items->Data()[i])) return _items->Data()[i];
    return T{};
  }
  /// The index of the first item that matches, or -1.
  int32_t FindIndex(System::Predicate<T>* match) {
    CheckMatch(match);
    for (int32_t i = 0; i < _size; ++i)
      if (match->Invoke(_items->Data()[i])) return i;
    return -1;
  }
  /// A new list of the items that match, in order.
  List* FindAll(System::Predicate<T>* match) {
    CheckMatch(match);
    // Created from this object's class rather than from T, because shared code knows only
    // placeholders for its type arguments.
    auto* found = static_cast<List*>(RuntimeApi::NewObject(m_Class));
    found->Ctor();
    for (int32_t i = 0; i < _size; ++i)
      if (match->Invoke(_items->Data()[i])) found->Add(_items->Data()[i]);
    return found;
  }
  bool Exists(System::Predicate<T>* match) { return FindIndex(match) >= 0; }
  bool TrueForAll(System::Predicate<T>* match) {
    // The null check comes before the loop, so a null predicate raises on an empty list too. An
    // empty list gives true.
    CheckMatch(match);
    for (int32_t i = 0; i < _size; ++i)
      if (!match->Invoke(_items->Data()[i])) return false;
    return true;
  }
  /// Removes every item that matches; returns how many went.
  int32_t RemoveAll(System::Predicate<T>* match) {
    CheckMatch(match);
    return RemoveAllWhere([match](T item) { return match->Invoke(item); });
  }
  /// Calls the action with every item, in order; a list changed meanwhile raises
  /// System.InvalidOperationException.
  void ForEach(System::ActionOf<T>* action) {
    if (!action) RuntimeApi::RaiseArgumentNullException("action");
    // Compared after each call, so a change made while the last item is handled raises as well.
    const int32_t version = _version;
    for (int32_t i = 0; i < _size; ++i) {
      action->Invoke(_items->Data()[i]);
      if (version != _version)
        RuntimeApi::RaiseInvalidOperationException("Collection was modified; enumeration operation may not execute.");
    }
  }
  void Reverse() {
    T* d = begin();
    // A null array goes with a size of 0, so the loop does not touch it.
    for (int32_t i = 0, j = _size - 1; i < j; ++i, --j) std::swap(d[i], d[j]);
    ++_version;
  }
  System::Collections::IEnumerator* GetEnumerator();
  /// IEnumerable<T>: an enumerator of typed items.
  IEnumerator<T>* GetTypedEnumerator();
  // IList over boxed elements.
  ManagedObject* ListGetItem(int32_t index) { return detail::BoxElement<T>(ElementClass(), get_Item(index)); }
  // The value's type is checked before the index, and a refused value changes nothing.
  void ListSetItem(int32_t index, ManagedObject* value) { set_Item(index, Unboxed(value)); }
  int32_t ListAdd(ManagedObject* value) {
    Add(Unboxed(value));
    // The index at which the item was placed.
    return _size - 1;
  }

  T* begin() { return _items ? _items->Data() : nullptr; }
  T* end() { return _items ? _items->Data() + _size : nullptr; }
  // Read from the object's class, since T may be a placeholder in code shared by reference types.
  ManagedClass* ElementClass() const { return ClassOfArgument<T>(m_Class); }

 private:
  void CheckMatch(System::Predicate<T>* match) {
    if (!match) RuntimeApi::RaiseArgumentNullException("match");
  }
  /// A stable merge sort into scratch arrays in the collector's heap (they hold the items
  /// while the comparison runs); the items are written back only once it succeeded, and a
  /// comparison that is inconsistent cannot lead outside the arrays.
  template <class Compare>
  void SortWith(Compare compare) {
    const int32_t n = _size;
    if (n > 1) {
      ManagedArrayOf<T>* from = NewItems(n);
      ManagedArrayOf<T>* to = NewItems(n);
      std::memcpy(from->Data(), _items->Data(), sizeof(T) * static_cast<size_t>(n));
      // Sorted runs double in width on each pass: 5 items take passes of width 1, 2 and 4. The
      // 64-bit counters keep low + 2 * width from overflowing on long lists.
      for (int64_t width = 1; width < n; width *= 2) {
        const T* src = from->Data();
        T* dst = to->Data();
        for (int64_t low = 0; low < n; low += 2 * width) {
          // The limits are clamped for the last runs. With 5 items and width 2, low = 4 gives
          // middle = high = 5, so the right run is empty and the item is just copied.
          const int64_t middle = std::min<int64_t>(low + width, n);
          const int64_t high = std::min<int64_t>(low + 2 * width, n);
          // The right item is taken only when it is strictly smaller, which is what makes the sort
          // stable. The bounds tests do not depend on the comparison, so each pass writes every
          // slot once whatever it returns.
          int64_t i = low, j = middle, k = low;
          while (i < middle && j < high) dst[k++] = compare(src[j], src[i]) < 0 ? src[j++] : src[i++];
          while (i < middle) dst[k++] = src[i++];
          while (j < high) dst[k++] = src[j++];
        }
        // Now from holds the result of the pass, and the other array is overwritten by the next
        // one.
        std::swap(from, to);
      }
      std::memcpy(_items->Data(), from->Data(), sizeof(T) * static_cast<size_t>(n));
    }
    ++_version;
  }
  ManagedArrayOf<T>* NewItems(int32_t length) {
    return static_cast<ManagedArrayOf<T>*>(RuntimeApi::NewArrayOfElementClass(ElementClass(), length));
  }
  void Grow(int32_t minimum) {
    // Doubling keeps repeated adds cheap: the capacity goes 0, 4, 8, 16. It is computed in 64 bits
    // so that the doubling cannot wrap before the clamp.
    int64_t capacity = get_Capacity() == 0 ? 4 : static_cast<int64_t>(get_Capacity()) * 2;
    if (capacity < minimum) capacity = minimum;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    set_Capacity(static_cast<int32_t>(capacity));
  }
  T Unboxed(ManagedObject* value) {
    if constexpr (kIsManagedReference<T>) {
      // Null is a valid reference element, and an instance of a derived class is accepted.
      if (value && !RuntimeApi::IsInstance(value, ElementClass())) RuntimeApi::RaiseArgumentException("value", "The value is of the wrong type.");
      return static_cast<T>(value);
    } else {
      // A value element needs a box of exactly the element class: neither null nor another numeric
      // type is converted.
      if (!value || value->m_Class != ElementClass()) RuntimeApi::RaiseArgumentException("value", "The value is of the wrong type.");
      return *UnboxedValue<T>(value);
    }
  }
};

/// Enumerates any List<T> (boxing value elements); a changed list ends it with
/// System.InvalidOperationException.
struct ListEnumerator : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(ListEnumerator);
  ManagedObject* m_ListObject;  // a List<T> of any T: only the shared layout is read
  // The cast works only while List<T> has the same field layout for each T. Items must not be read
  // through this view unless they are references, because element sizes differ.
  Generic::List<GenericArg<0>*>* Shared() const {
    return reinterpret_cast<Generic::List<GenericArg<0>*>*>(m_ListObject);
  }
  int32_t m_Index;
  int32_t m_Version;
  ManagedObject* m_Current;
  bool MoveNext();
  ManagedObject* get_Current();
  void Reset();
  void Dispose() {}
};

template <class T>
System::Collections::IEnumerator* List<T>::GetEnumerator() {
  auto* e = static_cast<ListEnumerator*>(RuntimeApi::NewObject(ClassOf<ListEnumerator>()));
  e->m_ListObject = this;
  e->m_Index = 0;
  // Saved so that a later change to the list can be noticed.
  e->m_Version = _version;
  return reinterpret_cast<System::Collections::IEnumerator*>(e);
}

/// Enumerates a List<T> with typed items; a changed list ends it with
/// System.InvalidOperationException.
template <class T>
struct ListEnumeratorOf : ManagedObject {
  VELTO_MANAGED_GENERIC_BODY(ListEnumeratorOf, "mscorlib.dll", "System.Collections.Generic", "ListEnumerator`1") {
    builder.Sealed();
    builder.template Implements<IEnumerator<T>>();
    VELTO_FIELD(m_List).Private();
    VELTO_FIELD(m_Index).Private();
    VELTO_FIELD(m_Version).Private();
    VELTO_FIELD(m_Current).Private();
    VELTO_METHOD(MoveNext);
    VELTO_METHOD(get_Current);
    // Registered under the interface's name because it differs from get_Current only in its return
    // type.
    builder.template Method<&ListEnumeratorOf::BoxedCurrent>("System.Collections.IEnumerator.get_Current").Private();
    VELTO_METHOD(Reset);
    VELTO_METHOD(Dispose);
  }
  List<T>* m_List;
  // 0 before the first item, 1 to the size while an item is current, and size + 1 after the end.
  int32_t m_Index;
  int32_t m_Version;
  T m_Current;

  bool MoveNext() {
    CheckVersion();
    if (m_Index < m_List->_size) {
      // The index moves past the item as it is read, so it already names the next one while
      // m_Current holds this one.
      m_Current = m_List->_items->Data()[m_Index++];
      return true;
    }
    // One beyond the size marks the end; the size itself still means that the last item is
    // current, and BoxedCurrent relies on the difference.
    m_Index = m_List->_size + 1;
    m_Current = T{};
    return false;
  }
  // Makes no check, unlike BoxedCurrent: after the end it returns the default value that MoveNext
  // stored.
  T get_Current() { return m_Current; }
  ManagedObject* BoxedCurrent() {
    if (m_Index == 0 || m_Index > m_List->_size)
      RuntimeApi::RaiseInvalidOperationException("Enumeration has either not started or has already finished.");
    return detail::BoxElement<T>(m_List->ElementClass(), m_Current);
  }
  void Reset() {
    CheckVersion();
    m_Index = 0;
    m_Current = T{};
  }
  void Dispose() {}

 private:
  void CheckVersion() {
    if (m_Version != m_List->_version)
      RuntimeApi::RaiseInvalidOperationException("Collection was modified; enumeration operation may not execute.");
  }
};

template <class T>
IEnumerator<T>* List<T>::GetTypedEnumerator() {
  // The enumerator's class is worked out from the list's class, so a list running shared code
  // still gets an enumerator for its real element type.
  auto* e = static_cast<ListEnumeratorOf<T>*>(RuntimeApi::NewObject(ClassOfArgument<ListEnumeratorOf<T>>(m_Class)));
  e->m_List = this;
  e->m_Version = _version;
  return reinterpret_cast<IEnumerator<T>*>(e);
}

template <class T>
void List<T>::DescribeManagedClass(ManagedClassBuilder<List>& builder) {
  builder.Serializable();
  builder.template Implements<System::Collections::IEnumerable>();
  builder.template Implements<System::Collections::ICollection>();
  builder.template Implements<System::Collections::IList>();
  builder.template Implements<IList<T>>();
  VELTO_STATIC_FIELD(s_EmptyArray).Private();
  VELTO_FIELD(_items).Private();
  VELTO_FIELD(_size).Private();
  VELTO_FIELD(_version).Private();
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void());
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void(int32_t));
  VELTO_METHOD(get_Count);
  VELTO_METHOD(get_Capacity);
  VELTO_METHOD(set_Capacity);
  VELTO_METHOD(get_Item);
  VELTO_METHOD(set_Item);
  VELTO_METHOD(Add);
  VELTO_METHOD(Insert);
  VELTO_METHOD(IndexOf);
  VELTO_METHOD(Contains);
  VELTO_METHOD(RemoveAt);
  VELTO_METHOD(Remove);
  VELTO_METHOD(Clear);
  VELTO_METHOD(ToArray);
  VELTO_METHOD_OVERLOAD(Sort, void());
  VELTO_METHOD_OVERLOAD(Sort, void(System::Comparison<T>*));
  VELTO_METHOD(Find);
  VELTO_METHOD(FindLast);
  VELTO_METHOD(FindIndex);
  VELTO_METHOD(FindAll);
  VELTO_METHOD(Exists);
  VELTO_METHOD(TrueForAll);
  VELTO_METHOD(RemoveAll);
  VELTO_METHOD(ForEach);
  VELTO_METHOD(Reverse);
  VELTO_METHOD(GetEnumerator);
  // The interface forms get qualified names and are private, which keeps them apart from the
  // public methods that take typed items.
  builder.template Method<&List::GetTypedEnumerator>("System.Collections.Generic.IEnumerable`1.GetEnumerator").Private();
  builder.template Method<&List::ListGetItem>("System.Collections.IList.get_Item").Private();
  builder.template Method<&List::ListSetItem>("System.Collections.IList.set_Item").Private();
  builder.template Method<&List::ListAdd>("System.Collections.IList.Add").Private();
  builder.template Property<&List::get_Count>("Count");
}

/// Dictionary<K,V>: entries in parallel arrays, chained through bucket heads. Enumeration
/// follows the entries (insertion order until a removal frees a slot for reuse).
template <class K, class V>
struct Dictionary : ManagedObject {
  VELTO_MANAGED_GENERIC_BODY(Dictionary, "mscorlib.dll", "System.Collections.Generic", "Dictionary`2");

  // Storing index + 1 lets a newly made, zeroed array stand for empty buckets and ended chains
  // without being filled.
  ManagedArrayOf<int32_t>* _buckets;  // entry index + 1, 0 for none
  // The full hash is kept so that Resize can place entries again without calling the comparer.
  ManagedArrayOf<int32_t>* _hashes;   // -1 for a free entry
  ManagedArrayOf<int32_t>* _next;     // entry index + 1 of the next in the chain
  ManagedArrayOf<K>* _keys;
  ManagedArrayOf<V>* _values;
  // Entries handed out so far, freed ones included; it bounds every scan of the arrays.
  int32_t _count;
  // Head of the chain of freed entries, linked through _next. The entry freed last is reused
  // first.
  int32_t _freeList;  // entry index + 1
  int32_t _freeCount;
  int32_t _version;
  // Null means that the detail helpers hash and compare the keys.
  IEqualityComparer<K>* _comparer;

  // Makes no tables: lookups treat null buckets as an empty dictionary, and the first Insert
  // creates them.
  void Ctor() {}
  void Ctor(IEqualityComparer<K>* comparer) { _comparer = comparer; }
  void Ctor(int32_t capacity) {
    if (capacity < 0) RuntimeApi::RaiseArgumentOutOfRangeException("capacity");
    if (capacity > 0) Initialize(capacity);
  }
  // After 5 adds and 2 removals _count is still 5 and _freeCount is 2, which gives 3.
  int32_t get_Count() { return _count - _freeCount; }
  V get_Item(K key) {
    const int32_t i = FindEntry(key);
    if (i < 0) RuntimeApi::RaiseKeyNotFoundException();
    return _values->Data()[i];
  }
  void set_Item(K key, V value) { Insert(key, value, false); }
  void Add(K key, V value) { Insert(key, value, true); }
  bool ContainsKey(K key) { return FindEntry(key) >= 0; }
  bool TryGetValue(K key, V& value) {
    const int32_t i = FindEntry(key);
    if (i >= 0) {
      value = _values->Data()[i];
      return true;
    }
    // The output is written on a miss too, so the caller never sees its old value.
    value = V{};
    return false;
  }
  bool Remove(K key);
  void Clear() {
    // Also covers a dictionary whose tables were never made.
    if (_count == 0) return;
    // _hashes and _next can keep old data: entries are reached through the buckets or below
    // _count, and Insert writes both fields before it links an entry.
    std::memset(static_cast<void*>(_buckets->Data()), 0, sizeof(int32_t) * static_cast<size_t>(_buckets->Length()));
    std::memset(static_cast<void*>(_keys->Data()), 0, sizeof(K) * static_cast<size_t>(_count));
    std::memset(static_cast<void*>(_values->Data()), 0, sizeof(V) * static_cast<size_t>(_count));
    _count = 0;
    _freeList = 0;
    _freeCount = 0;
    ++_version;
  }
  System::Collections::ICollection* get_Keys();
  System::Collections::ICollection* get_Values();
  System::Collections::IEnumerator* GetEnumerator();

  /// Calls fn(key, value) for every entry in enumeration order.
  template <class Fn>
  void ForEach(Fn fn) {
    for (int32_t i = 0; i < _count; ++i)
      if (_hashes->Data()[i] >= 0) fn(_keys->Data()[i], _values->Data()[i]);
  }
  ManagedClass* KeyClass() const { return ClassOfArgument<K>(m_Class); }
  ManagedClass* ValueClass() const { return ClassOfArgument<V>(m_Class); }

 private:
  int32_t Hash(K key) {
    if constexpr (kIsManagedReference<K>) {
      // Hash runs before the bucket check in the callers, so a null key raises even on an empty
      // dictionary.
      if (!key) RuntimeApi::RaiseArgumentNullException("key");
    }
    const int32_t h = _comparer ? _comparer->GetHashCode(key) : detail::ElementHash<K>(key);
    // Clearing the sign bit keeps the bucket remainder from being negative and leaves -1 free to
    // mark an unused entry.
    return h & 0x7FFFFFFF;
  }
  bool KeysEqual(K a, K b) {
    if (_comparer) return _comparer->Equals(a, b);
    return detail::ElementEquals<K>(a, b);
  }
  /// The five entry tables, made together so that a failed allocation leaves the
  /// dictionary as it was.
  struct Tables {
    ManagedArrayOf<int32_t>* buckets;
    ManagedArrayOf<int32_t>* hashes;
    ManagedArrayOf<int32_t>* next;
    ManagedArrayOf<K>* keys;
    ManagedArrayOf<V>* values;
  };
  Tables NewTables(int32_t size) {
    Tables t;
    t.buckets = ManagedArrayOf<int32_t>::New(size);
    t.hashes = ManagedArrayOf<int32_t>::New(size);
    t.next = ManagedArrayOf<int32_t>::New(size);
    t.keys = static_cast<ManagedArrayOf<K>*>(RuntimeApi::NewArrayOfElementClass(KeyClass(), size));
    t.values = static_cast<ManagedArrayOf<V>*>(RuntimeApi::NewArrayOfElementClass(ValueClass(), size));
    return t;
  }
  // Only assigns, and so cannot stop halfway with tables of different sizes in use.
  void UseTables(const Tables& t) {
    _buckets = t.buckets;
    _hashes = t.hashes;
    _next = t.next;
    _keys = t.keys;
    _values = t.values;
  }
  void Initialize(int32_t capacity) {
    // Sizes run 3, 7, 15 and so on: a capacity of 10 gives 15, and 0 gives 3, so the remainder by
    // the bucket count is always defined.
    int32_t size = 3;
    while (size < capacity) size = size * 2 + 1;
    UseTables(NewTables(size));
  }
  int32_t FindEntry(K key) {
    const int32_t h = Hash(key);
    if (!_buckets) return -1;
    // Subtracting 1 turns the stored 0 into -1, which ends the loop. The stored hashes are
    // compared first to spare most calls to KeysEqual, which may run a managed comparer.
    for (int32_t i = _buckets->Data()[h % _buckets->Length()] - 1; i >= 0; i = _next->Data()[i] - 1)
      if (_hashes->Data()[i] == h && KeysEqual(_keys->Data()[i], key)) return i;
    return -1;
  }
  void Resize();
  void Insert(K key, V value, bool add);
};

template <class K, class V>
void Dictionary<K, V>::Resize() {
  const int32_t oldSize = _hashes->Length();
  // One more than double: 3 becomes 7, then 15. The sum is made in 64 bits and clamped to fit an
  // int32.
  int64_t wanted = static_cast<int64_t>(oldSize) * 2 + 1;
  if (wanted > INT32_MAX) wanted = INT32_MAX;
  const int32_t size = static_cast<int32_t>(wanted);
  // Everything below fills the new tables, and the dictionary switches to them only at the end.
  Tables t = NewTables(size);
  std::memcpy(t.hashes->Data(), _hashes->Data(), sizeof(int32_t) * static_cast<size_t>(_count));
  std::memcpy(static_cast<void*>(t.keys->Data()), _keys->Data(), sizeof(K) * static_cast<size_t>(_count));
  std::memcpy(static_cast<void*>(t.values->Data()), _values->Data(), sizeof(V) * static_cast<size_t>(_count));
  // Chains are rebuilt, not copied, because the bucket depends on the size: a hash of 10 is in
  // bucket 1 of 3 but in bucket 3 of 7. Entries keep their indices, so the enumeration order
  // survives. Insert resizes only when no freed entry is left, so there is no free chain to carry
  // over.
  for (int32_t i = 0; i < _count; ++i) {
    if (t.hashes->Data()[i] < 0) continue;
    const int32_t b = t.hashes->Data()[i] % size;
    t.next->Data()[i] = t.buckets->Data()[b];
    t.buckets->Data()[b] = i + 1;
  }
  UseTables(t);
}

template <class K, class V>
void Dictionary<K, V>::Insert(K key, V value, bool add) {
  const int32_t h = Hash(key);
  if (!_buckets) Initialize(0);
  for (int32_t i = _buckets->Data()[h % _buckets->Length()] - 1; i >= 0; i = _next->Data()[i] - 1) {
    if (_hashes->Data()[i] != h || !KeysEqual(_keys->Data()[i], key)) continue;
    // Raised before any entry is changed.
    if (add) RuntimeApi::RaiseArgumentException(nullptr, "An element with the same key already exists in the dictionary.");
    // Only the value is replaced; the key stored first stays, even if the comparer merely
    // considers the two equal.
    _values->Data()[i] = value;
    ++_version;
    return;
  }
  int32_t index;
  if (_freeCount > 0) {
    // Takes the head off the free chain, so a new key can appear in the middle of the enumeration
    // order.
    index = _freeList - 1;
    _freeList = _next->Data()[index];
    --_freeCount;
  } else {
    // With no freed entry, a full table must grow before the next index is handed out.
    if (_count == _hashes->Length()) Resize();
    index = _count++;
  }
  // Computed after the possible Resize, which changes the number of buckets.
  const int32_t b = h % _buckets->Length();
  _hashes->Data()[index] = h;
  // The new entry goes to the front of its chain: it points at the old head here, and the bucket
  // is pointed at it below.
  _next->Data()[index] = _buckets->Data()[b];
  _keys->Data()[index] = key;
  _values->Data()[index] = value;
  _buckets->Data()[b] = index + 1;
  ++_version;
}

template <class K, class V>
bool Dictionary<K, V>::Remove(K key) {
  const int32_t h = Hash(key);
  if (!_buckets) return false;
  const int32_t b = h % _buckets->Length();
  // The previous entry in the chain, or -1 while the current one is the head; a singly linked
  // chain needs it for unlinking.
  int32_t last = -1;
  for (int32_t i = _buckets->Data()[b] - 1; i >= 0; last = i, i = _next->Data()[i] - 1) {
    if (_hashes->Data()[i] != h || !KeysEqual(_keys->Data()[i], key)) continue;
    // The head is unlinked through its bucket, a later entry through its predecessor. This must
    // come before _next is reused for the free chain, or the rest of the bucket's chain would be
    // lost.
    if (last < 0) {
      _buckets->Data()[b] = _next->Data()[i];
    } else {
      _next->Data()[last] = _next->Data()[i];
    }
    // Marks the entry as free for scans such as ForEach, which do not follow the chains.
    _hashes->Data()[i] = -1;
    _next->Data()[i] = _freeList;
    // Key and value are zeroed so that the freed entry keeps no object alive.
    std::memset(static_cast<void*>(&_keys->Data()[i]), 0, sizeof(K));
    std::memset(static_cast<void*>(&_values->Data()[i]), 0, sizeof(V));
    _freeList = i + 1;
    ++_freeCount;
    ++_version;
    return true;
  }
  return false;
}

/// Enumerates a dictionary's keys, values or boxed pairs (mode 0, 1, 2) over the shared
/// layout; a changed dictionary ends it with System.InvalidOperationException.
struct DictionaryEnumerator : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(DictionaryEnumerator);
  ManagedObject* m_DictionaryObject;  // a Dictionary<K,V> of any K, V: only the shared layout is read
  // Works because the counters and array pointers lie at the same offsets for any K and V. Keys
  // and values that are not references have other sizes and cannot be read through this type.
  Dictionary<GenericArg<0>*, GenericArg<1>*>* Shared() const {
    return reinterpret_cast<Dictionary<GenericArg<0>*, GenericArg<1>*>*>(m_DictionaryObject);
  }
  ManagedClass* m_PairClass;
  int32_t m_Mode;
  int32_t m_Index;
  int32_t m_Version;
  ManagedObject* m_Current;
  bool MoveNext();
  ManagedObject* get_Current();
  void Reset();
  void Dispose() {}
};

/// The keys or the values of a dictionary as a collection (ICollection, IEnumerable).
struct DictionaryView : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(DictionaryView);
  ManagedObject* m_Dictionary;
  // The same numbers as the enumerator's mode: get_Keys passes 0 and get_Values passes 1.
  int32_t m_Mode;
  int32_t get_Count();
  System::Collections::IEnumerator* GetEnumerator();
};

/// Makes enumerators and views of a dictionary object (any instantiation).
System::Collections::IEnumerator* NewDictionaryEnumerator(ManagedObject* dictionary, int32_t mode,
                                                          ManagedClass* pairClass);
System::Collections::ICollection* NewDictionaryView(ManagedObject* dictionary, int32_t mode);

template <class K, class V>
System::Collections::ICollection* Dictionary<K, V>::get_Keys() {
  // The view is given the dictionary itself; no keys are copied here.
  return NewDictionaryView(this, 0);
}
template <class K, class V>
System::Collections::ICollection* Dictionary<K, V>::get_Values() {
  return NewDictionaryView(this, 1);
}
template <class K, class V>
System::Collections::IEnumerator* Dictionary<K, V>::GetEnumerator() {
  // The pair class is worked out here, where K and V are known, because the enumerator is not
  // generic.
  return NewDictionaryEnumerator(this, 2, ClassOfArgument<KeyValuePair<K, V>>(m_Class));
}

template <class K, class V>
void Dictionary<K, V>::DescribeManagedClass(ManagedClassBuilder<Dictionary>& builder) {
  builder.Serializable();
  builder.template Implements<IDictionary<K, V>>();
  builder.template Implements<System::Collections::IEnumerable>();
  VELTO_FIELD(_buckets).Private();
  VELTO_FIELD(_hashes).Private();
  VELTO_FIELD(_next).Private();
  VELTO_FIELD(_keys).Private();
  VELTO_FIELD(_values).Private();
  VELTO_FIELD(_count).Private();
  VELTO_FIELD(_freeList).Private();
  VELTO_FIELD(_freeCount).Private();
  VELTO_FIELD(_version).Private();
  VELTO_FIELD(_comparer).Private();
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void());
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void(IEqualityComparer<K>*));
  VELTO_CONSTRUCTOR_OVERLOAD(Ctor, void(int32_t));
  VELTO_METHOD(get_Count);
  VELTO_METHOD(get_Item);
  VELTO_METHOD(set_Item);
  VELTO_METHOD(Add);
  VELTO_METHOD(ContainsKey);
  VELTO_METHOD(TryGetValue);
  VELTO_METHOD(Remove);
  VELTO_METHOD(Clear);
  VELTO_METHOD(get_Keys);
  VELTO_METHOD(get_Values);
  VELTO_METHOD(GetEnumerator);
  builder.template Property<&Dictionary::get_Count>("Count");
}

}  // namespace System::Collections::Generic

namespace System {

/// StringComparer: Ordinal and OrdinalIgnoreCase equality for string keys.
struct StringComparer : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(StringComparer);
  bool m_IgnoreCase;
  bool Equals(ManagedString* a, ManagedString* b) {
    // Equals and GetHashCode follow the same flag. If they differed, keys equal but for case would
    // hash apart and lookups would miss them.
    return m_IgnoreCase ? ManagedStrings::EqualsIgnoreCase(a, b) : ManagedStrings::Equals(a, b);
  }
  int32_t GetHashCode(ManagedString* s) {
    if (!s) RuntimeApi::RaiseArgumentNullException("obj");
    return m_IgnoreCase ? ManagedStrings::HashIgnoreCase(s) : RuntimeApi::StringHash(s);
  }
  int32_t Compare(ManagedString* a, ManagedString* b) {
    return m_IgnoreCase ? ManagedStrings::CompareOrdinalIgnoreCase(a, b) : ManagedStrings::CompareOrdinal(a, b);
  }
  static StringComparer* get_Ordinal();
  static StringComparer* get_OrdinalIgnoreCase();
  /// The comparer as the key comparer of a string dictionary.
  Collections::Generic::IEqualityComparer<ManagedString*>* AsEqualityComparer() {
    // Only the pointer's type changes, so the result is this same object and no wrapper is made.
    return reinterpret_cast<Collections::Generic::IEqualityComparer<ManagedString*>*>(this);
  }
};

namespace Collections {
/// ArrayList: a list of objects.
struct ArrayList : Generic::List<ManagedObject*> {
  // Inherits the list code with object references as items, so searches use object equality and
  // null is a valid item.
  VELTO_MANAGED_CLASS_BODY(ArrayList);
};
/// Hashtable: a dictionary of objects.
struct Hashtable : Generic::Dictionary<ManagedObject*, ManagedObject*> {
  // Inherits the dictionary code; without a comparer, keys are matched by object equality, and a
  // null key raises.
  VELTO_MANAGED_CLASS_BODY(Hashtable);
};
}  // namespace Collections

}  // namespace System
