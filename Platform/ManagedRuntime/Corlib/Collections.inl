// Bodies of the generic collections described in Collections.managed, included by its header.
// List<T>.Sort is a stable merge sort through collector-heap scratch arrays.
//
// Sections: List<T>; ListEnumerator<T>; Dictionary<K,V>; HashSet<T>; Queue<T>; Stack<T>.

namespace System::Collections::Generic {

// --- List<T> -------------------------------------------------------------------------------------
template <class T>
void List<T>::Ctor(int32_t capacity) {
  if (capacity < 0) RuntimeApi::RaiseArgumentOutOfRangeException("capacity");
  _items = NewItems(capacity);
}

template <class T>
void List<T>::set_Capacity(int32_t capacity) {
  if (capacity < _size) RuntimeApi::RaiseArgumentOutOfRangeException("value");
  if (capacity == get_Capacity()) return;
  ManagedArrayOf<T>* items = NewItems(capacity);
  if (_size) std::memcpy(items->Data(), _items->Data(), sizeof(T) * static_cast<size_t>(_size));
  _items = items;
}

template <class T>
T List<T>::get_Item(int32_t index) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
    RuntimeApi::RaiseArgumentOutOfRangeException("index");
  return _items->Data()[index];
}

template <class T>
void List<T>::set_Item(int32_t index, T value) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
    RuntimeApi::RaiseArgumentOutOfRangeException("index");
  _items->Data()[index] = value;
  ++_version;
}

template <class T>
void List<T>::Add(T item) {
  if (_size == get_Capacity()) Grow(_size + 1);
  _items->Data()[_size++] = item;
  ++_version;
}

template <class T>
void List<T>::Insert(int32_t index, T item) {
  if (static_cast<uint32_t>(index) > static_cast<uint32_t>(_size))
    RuntimeApi::RaiseArgumentOutOfRangeException("index");
  if (_size == get_Capacity()) Grow(_size + 1);
  T* d = _items->Data();
  std::memmove(d + index + 1, d + index, sizeof(T) * static_cast<size_t>(_size - index));
  d[index] = item;
  ++_size;
  ++_version;
}

template <class T>
int32_t List<T>::IndexOf(T item) {
  for (int32_t i = 0; i < _size; ++i)
    if (detail::ElementEquals<T>(_items->Data()[i], item)) return i;
  return -1;
}

template <class T>
void List<T>::RemoveAt(int32_t index) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_size))
    RuntimeApi::RaiseArgumentOutOfRangeException("index");
  T* d = _items->Data();
  --_size;
  std::memmove(d + index, d + index + 1, sizeof(T) * static_cast<size_t>(_size - index));
  std::memset(static_cast<void*>(d + _size), 0, sizeof(T));
  ++_version;
}

template <class T>
bool List<T>::Remove(T item) {
  const int32_t index = IndexOf(item);
  if (index < 0) return false;
  RemoveAt(index);
  return true;
}

template <class T>
template <class Predicate>
int32_t List<T>::RemoveAllWhere(Predicate match) {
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

template <class T>
void List<T>::Clear() {
  if (_size) std::memset(static_cast<void*>(_items->Data()), 0, sizeof(T) * static_cast<size_t>(_size));
  _size = 0;
  ++_version;
}

template <class T>
ManagedArrayOf<T>* List<T>::ToArray() {
  ManagedArrayOf<T>* array = NewItems(_size);
  if (_size) std::memcpy(array->Data(), _items->Data(), sizeof(T) * static_cast<size_t>(_size));
  return array;
}

template <class T>
void List<T>::Sort() {
  SortWith([](T a, T b) { return detail::DefaultCompare<T>(a, b); });
}

template <class T>
void List<T>::Sort(System::Comparison<T>* comparison) {
  if (!comparison) RuntimeApi::RaiseArgumentNullException("comparison");
  SortWith([comparison](T a, T b) { return comparison->Invoke(a, b); });
}

template <class T>
T List<T>::Find(System::Predicate<T>* match) {
  const int32_t i = FindIndex(match);
  return i >= 0 ? _items->Data()[i] : T{};
}

template <class T>
T List<T>::FindLast(System::Predicate<T>* match) {
  CheckMatch(match);
  for (int32_t i = _size - 1; i >= 0; --i)
    if (match->Invoke(_items->Data()[i])) return _items->Data()[i];
  return T{};
}

template <class T>
int32_t List<T>::FindIndex(System::Predicate<T>* match) {
  CheckMatch(match);
  for (int32_t i = 0; i < _size; ++i)
    if (match->Invoke(_items->Data()[i])) return i;
  return -1;
}

template <class T>
List<T>* List<T>::FindAll(System::Predicate<T>* match) {
  CheckMatch(match);
  auto* found = static_cast<List*>(RuntimeApi::NewObject(m_Class));
  found->Ctor();
  for (int32_t i = 0; i < _size; ++i)
    if (match->Invoke(_items->Data()[i])) found->Add(_items->Data()[i]);
  return found;
}

template <class T>
bool List<T>::TrueForAll(System::Predicate<T>* match) {
  CheckMatch(match);
  for (int32_t i = 0; i < _size; ++i)
    if (!match->Invoke(_items->Data()[i])) return false;
  return true;
}

template <class T>
int32_t List<T>::RemoveAll(System::Predicate<T>* match) {
  CheckMatch(match);
  return RemoveAllWhere([match](T item) { return match->Invoke(item); });
}

template <class T>
void List<T>::ForEach(System::ActionOf<T>* action) {
  if (!action) RuntimeApi::RaiseArgumentNullException("action");
  const int32_t version = _version;
  for (int32_t i = 0; i < _size; ++i) {
    action->Invoke(_items->Data()[i]);
    if (version != _version)
      RuntimeApi::RaiseInvalidOperationException("Collection was modified; enumeration operation may not execute.");
  }
}

template <class T>
void List<T>::Reverse() {
  T* d = begin();
  for (int32_t i = 0, j = _size - 1; i < j; ++i, --j) std::swap(d[i], d[j]);
  ++_version;
}

template <class T>
System::Collections::IEnumerator* List<T>::GetEnumerator() {
  auto* e = static_cast<ListEnumerator*>(RuntimeApi::NewObject(ClassOf<ListEnumerator>()));
  e->m_ListObject = this;
  e->m_Index = 0;
  e->m_Version = _version;
  return reinterpret_cast<System::Collections::IEnumerator*>(e);
}

template <class T>
IEnumerator<T>* List<T>::GetTypedEnumerator() {
  auto* e = static_cast<ListEnumeratorOf<T>*>(RuntimeApi::NewObject(ClassOfArgument<ListEnumeratorOf<T>>(m_Class)));
  e->m_List = this;
  e->m_Version = _version;
  return reinterpret_cast<IEnumerator<T>*>(e);
}

template <class T>
ManagedObject* List<T>::ListGetItem(int32_t index) {
  return detail::BoxElement<T>(ElementClass(), get_Item(index));
}

template <class T>
void List<T>::ListSetItem(int32_t index, ManagedObject* value) {
  set_Item(index, Unboxed(value));
}

template <class T>
int32_t List<T>::ListAdd(ManagedObject* value) {
  Add(Unboxed(value));
  return _size - 1;
}

template <class T>
template <class Compare>
void List<T>::SortWith(Compare compare) {
  const int32_t n = _size;
  if (n > 1) {
    ManagedArrayOf<T>* from = NewItems(n);
    ManagedArrayOf<T>* to = NewItems(n);
    std::memcpy(from->Data(), _items->Data(), sizeof(T) * static_cast<size_t>(n));
    for (int64_t width = 1; width < n; width *= 2) {
      const T* src = from->Data();
      T* dst = to->Data();
      for (int64_t low = 0; low < n; low += 2 * width) {
        const int64_t middle = std::min<int64_t>(low + width, n);
        const int64_t high = std::min<int64_t>(low + 2 * width, n);
        int64_t i = low, j = middle, k = low;
        while (i < middle && j < high) dst[k++] = compare(src[j], src[i]) < 0 ? src[j++] : src[i++];
        while (i < middle) dst[k++] = src[i++];
        while (j < high) dst[k++] = src[j++];
      }
      std::swap(from, to);
    }
    std::memcpy(_items->Data(), from->Data(), sizeof(T) * static_cast<size_t>(n));
  }
  ++_version;
}

template <class T>
void List<T>::Grow(int32_t minimum) {
  int64_t capacity = get_Capacity() == 0 ? 4 : static_cast<int64_t>(get_Capacity()) * 2;
  if (capacity < minimum) capacity = minimum;
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  set_Capacity(static_cast<int32_t>(capacity));
}

template <class T>
T List<T>::Unboxed(ManagedObject* value) {
  if constexpr (kIsManagedReference<T>) {
    if (value && !RuntimeApi::IsInstance(value, ElementClass()))
      RuntimeApi::RaiseArgumentException("value", "The value is of the wrong type.");
    return static_cast<T>(value);
  } else {
    if (!value || value->m_Class != ElementClass())
      RuntimeApi::RaiseArgumentException("value", "The value is of the wrong type.");
    return *UnboxedValue<T>(value);
  }
}

// --- ListEnumerator<T> ---------------------------------------------------------------------------
template <class T>
bool ListEnumeratorOf<T>::MoveNext() {
  CheckVersion();
  if (m_Index < m_List->_size) {
    m_Current = m_List->_items->Data()[m_Index++];
    return true;
  }
  m_Index = m_List->_size + 1;
  m_Current = T{};
  return false;
}

template <class T>
ManagedObject* ListEnumeratorOf<T>::BoxedCurrent() {
  if (m_Index == 0 || m_Index > m_List->_size)
    RuntimeApi::RaiseInvalidOperationException("Enumeration has either not started or has already finished.");
  return detail::BoxElement<T>(m_List->ElementClass(), m_Current);
}

template <class T>
void ListEnumeratorOf<T>::CheckVersion() {
  if (m_Version != m_List->_version)
    RuntimeApi::RaiseInvalidOperationException("Collection was modified; enumeration operation may not execute.");
}

// --- Dictionary<K,V> -----------------------------------------------------------------------------
template <class K, class V>
void Dictionary<K, V>::Ctor(int32_t capacity) {
  if (capacity < 0) RuntimeApi::RaiseArgumentOutOfRangeException("capacity");
  if (capacity > 0) Initialize(capacity);
}

template <class K, class V>
V Dictionary<K, V>::get_Item(K key) {
  const int32_t i = FindEntry(key);
  if (i < 0) RuntimeApi::RaiseKeyNotFoundException();
  return _values->Data()[i];
}

template <class K, class V>
bool Dictionary<K, V>::TryGetValue(K key, V& value) {
  const int32_t i = FindEntry(key);
  if (i >= 0) {
    value = _values->Data()[i];
    return true;
  }
  value = V{};
  return false;
}

template <class K, class V>
void Dictionary<K, V>::Clear() {
  if (_count == 0) return;
  std::memset(static_cast<void*>(_buckets->Data()), 0, sizeof(int32_t) * static_cast<size_t>(_buckets->Length()));
  std::memset(static_cast<void*>(_keys->Data()), 0, sizeof(K) * static_cast<size_t>(_count));
  std::memset(static_cast<void*>(_values->Data()), 0, sizeof(V) * static_cast<size_t>(_count));
  _count = 0;
  _freeList = 0;
  _freeCount = 0;
  ++_version;
}

template <class K, class V>
int32_t Dictionary<K, V>::Hash(K key) {
  if constexpr (kIsManagedReference<K>) {
    if (!key) RuntimeApi::RaiseArgumentNullException("key");
  }
  const int32_t h = _comparer ? _comparer->GetHashCode(key) : detail::ElementHash<K>(key);
  return h & 0x7FFFFFFF;
}

template <class K, class V>
typename Dictionary<K, V>::Tables Dictionary<K, V>::NewTables(int32_t size) {
  Tables t;
  t.buckets = ManagedArrayOf<int32_t>::New(size);
  t.hashes = ManagedArrayOf<int32_t>::New(size);
  t.next = ManagedArrayOf<int32_t>::New(size);
  t.keys = static_cast<ManagedArrayOf<K>*>(RuntimeApi::NewArrayOfElementClass(KeyClass(), size));
  t.values = static_cast<ManagedArrayOf<V>*>(RuntimeApi::NewArrayOfElementClass(ValueClass(), size));
  return t;
}

template <class K, class V>
int32_t Dictionary<K, V>::FindEntry(K key) {
  const int32_t h = Hash(key);
  if (!_buckets) return -1;
  for (int32_t i = _buckets->Data()[h % _buckets->Length()] - 1; i >= 0; i = _next->Data()[i] - 1)
    if (_hashes->Data()[i] == h && KeysEqual(_keys->Data()[i], key)) return i;
  return -1;
}

template <class K, class V>
void Dictionary<K, V>::Resize() {
  const int32_t oldSize = _hashes->Length();
  int64_t wanted = static_cast<int64_t>(oldSize) * 2 + 1;
  if (wanted > INT32_MAX) wanted = INT32_MAX;
  const int32_t size = static_cast<int32_t>(wanted);
  Tables t = NewTables(size);
  std::memcpy(t.hashes->Data(), _hashes->Data(), sizeof(int32_t) * static_cast<size_t>(_count));
  std::memcpy(static_cast<void*>(t.keys->Data()), _keys->Data(), sizeof(K) * static_cast<size_t>(_count));
  std::memcpy(static_cast<void*>(t.values->Data()), _values->Data(), sizeof(V) * static_cast<size_t>(_count));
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
    if (add)
      RuntimeApi::RaiseArgumentException(nullptr, "An element with the same key already exists in the dictionary.");
    _values->Data()[i] = value;
    ++_version;
    return;
  }
  int32_t index;
  if (_freeCount > 0) {
    index = _freeList - 1;
    _freeList = _next->Data()[index];
    --_freeCount;
  } else {
    if (_count == _hashes->Length()) Resize();
    index = _count++;
  }
  const int32_t b = h % _buckets->Length();
  _hashes->Data()[index] = h;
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
  int32_t last = -1;
  for (int32_t i = _buckets->Data()[b] - 1; i >= 0; last = i, i = _next->Data()[i] - 1) {
    if (_hashes->Data()[i] != h || !KeysEqual(_keys->Data()[i], key)) continue;
    if (last < 0) {
      _buckets->Data()[b] = _next->Data()[i];
    } else {
      _next->Data()[last] = _next->Data()[i];
    }
    _hashes->Data()[i] = -1;
    _next->Data()[i] = _freeList;
    std::memset(static_cast<void*>(&_keys->Data()[i]), 0, sizeof(K));
    std::memset(static_cast<void*>(&_values->Data()[i]), 0, sizeof(V));
    _freeList = i + 1;
    ++_freeCount;
    ++_version;
    return true;
  }
  return false;
}

// --- HashSet<T> ----------------------------------------------------------------------------------
template <class T>
bool HashSet<T>::Add(T item) {
  if (GetTable()->ContainsKey(item)) return false;
  m_Table->Add(item, nullptr);
  return true;
}

template <class T>
int32_t HashSet<T>::RemoveWhere(System::Predicate<T>* match) {
  if (!match) RuntimeApi::RaiseArgumentNullException("match");
  List<T>* doomed = RuntimeApi::New<List<T>>();
  GetTable()->ForEach([&](T item, ManagedObject*) {
    if (match->Invoke(item)) doomed->Add(item);
  });
  for (T item : *doomed) m_Table->Remove(item);
  return doomed->get_Count();
}

template <class T>
typename HashSet<T>::Table* HashSet<T>::GetTable() {
  if (!m_Table) {
    m_Table = static_cast<Table*>(RuntimeApi::NewObject(ClassOfArgument<Table>(m_Class)));
    m_Table->Ctor();
  }
  return m_Table;
}

// --- Queue<T> ------------------------------------------------------------------------------------
template <class T>
void Queue<T>::Enqueue(T item) {
  const int32_t capacity = _array ? _array->Length() : 0;
  if (_size == capacity) {
    const int32_t grown = capacity ? capacity * 2 : 4;
    auto* array =
        static_cast<ManagedArrayOf<T>*>(RuntimeApi::NewArrayOfElementClass(ClassOfArgument<T>(m_Class), grown));
    for (int32_t i = 0; i < _size; ++i) array->Data()[i] = _array->Data()[(_head + i) % capacity];
    _array = array;
    _head = 0;
  }
  _array->Data()[(_head + _size) % _array->Length()] = item;
  ++_size;
}

template <class T>
T Queue<T>::Peek() {
  if (_size == 0) RuntimeApi::RaiseInvalidOperationException("Queue empty.");
  return _array->Data()[_head];
}

template <class T>
T Queue<T>::Dequeue() {
  T item = Peek();
  std::memset(static_cast<void*>(&_array->Data()[_head]), 0, sizeof(T));
  _head = (_head + 1) % _array->Length();
  --_size;
  return item;
}

template <class T>
void Queue<T>::Clear() {
  if (_array) std::memset(static_cast<void*>(_array->Data()), 0, sizeof(T) * static_cast<size_t>(_array->Length()));
  _head = 0;
  _size = 0;
}

// --- Stack<T> ------------------------------------------------------------------------------------
template <class T>
void Stack<T>::Push(T item) {
  const int32_t capacity = _array ? _array->Length() : 0;
  if (_size == capacity) {
    auto* array = static_cast<ManagedArrayOf<T>*>(
        RuntimeApi::NewArrayOfElementClass(ClassOfArgument<T>(m_Class), capacity ? capacity * 2 : 4));
    if (_size) std::memcpy(static_cast<void*>(array->Data()), _array->Data(), sizeof(T) * static_cast<size_t>(_size));
    _array = array;
  }
  _array->Data()[_size++] = item;
}

template <class T>
T Stack<T>::Peek() {
  if (_size == 0) RuntimeApi::RaiseInvalidOperationException("Stack empty.");
  return _array->Data()[_size - 1];
}

template <class T>
T Stack<T>::Pop() {
  T item = Peek();
  std::memset(static_cast<void*>(&_array->Data()[--_size]), 0, sizeof(T));
  return item;
}

template <class T>
void Stack<T>::Clear() {
  if (_array) std::memset(static_cast<void*>(_array->Data()), 0, sizeof(T) * static_cast<size_t>(_size));
  _size = 0;
}

}  // namespace System::Collections::Generic
